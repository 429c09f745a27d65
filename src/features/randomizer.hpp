#pragma once
// The randomizer: for every chosen group of interchangeable mods (a hero's skins, a single-slot
// category) one mod is switched on at random in the active profile and the group's others off.
// Request methods `randomInfo`, `randomSet`, `randomRoll`; the same roll runs quietly before a
// launch and when the game exits.
#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"
#include "core/library/records.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// The randomizer record of the state, or the default one while none is stored.
library::RandomState random_state(const library::State& state);

// {enabled, groups: [{key, mods, pools, label, on}], last, clean}: the sections that have at least
// one group ("heroes" first, then by label), the settings and the last roll.
json::Value random_info(controller::ControllerState& ctl);
// Changes `enabled` and/or `groups` (at most 60 keys, each kept as text) from an object, stores the
// record and saves in every case, requests a view and answers random_info.
json::Value random_set(controller::ControllerState& ctl, const json::Value& settings);
// Rolls every chosen group under the action lock: {ok: true, picks}, {ok: false, picks: []} when
// nothing could be rolled, {ok: false} while the built-in profile is active. `quiet` only leaves
// the toasts out; the history entry and the sync come either way.
json::Value random_roll(controller::ControllerState& ctl, bool quiet);

// Called by the tick on the tick that sees the game gone: rolls quietly when the randomizer is on
// and the active profile is not built-in, and then remembers it, so the next launch keeps this
// look instead of rolling again. True when it rolled.
bool roll_after_game_exit(controller::ControllerState& ctl);

// The order of two sections of random_info: "heroes" first, then by lower-cased label, byte by byte.
bool random_group_less(const json::Value& a, const json::Value& b);

void register_randomizer_methods(controller::MethodTable& table);

}  // namespace zelv::features

#pragma once
// The view: the one JSON object the page draws everything from, rebuilt from scratch whenever
// something changed (the method `view`, and the event "view" behind the 16 ms view deadline).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "controller/game/game_status.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"

namespace zelv::controller {

class ControllerState;

// {version, mods, profiles, activeProfile, settings, status, tasks, wardrobe, undo, random, update,
// install, trash, categories, totals}, written as compact JSON text: the form the scheduler emits
// after every change, built without a tree however large the library. Holds the state lock for
// the whole build and takes the task-list, updater-status and install-record locks inside it;
// never the action lock.
std::string view_text(ControllerState& ctl);
// The same view as a tree (the method `view`).
json::Value build_view(ControllerState& ctl);

// The game status as the view and the tick see it: {gameDir, found, running, patched, pending,
// syncing, error, launchOptions, launch, connected, mount?, folderName?, gameLang?, englishFix}.
json::Value status_to_json(const GameStatus& status);
// Each writes its key and value into `object`.
void english_fix_to_json(json::Value& object, const std::optional<library::EnglishFix>& fix);
void launch_field_to_json(json::Value& object, const std::optional<language::LaunchState>& launch);
void launch_options_to_json(json::Value& object, std::span<const language::LaunchOptionsEntry> entries);
// The status as compact JSON text (without `modFolder`), compared by the tick to notice a change;
// the empty text when it cannot be written. Takes only the state lock.
std::string status_fingerprint(ControllerState& ctl);

// [{id, name, builtin, count}]: a built-in profile's name and the untouched name of "main"
// ("Основной") translated, every other name as stored.
json::Value profiles_json(const library::State& state);
// {order, heroCats, info} with the category images under `asset_base`.
json::Value wardrobe_json(std::string_view asset_base);
// Category key -> translated label, in table order.
json::Value categories_json();
// {id, label, at} of the newest history entry; null without history.
json::Value undo_json(const std::vector<library::HistoryEntry>& history);
// {enabled, last} of the randomizer record (its defaults when the state has none).
json::Value random_json(const library::State& state);

void register_view_methods(MethodTable& table);

}  // namespace zelv::controller

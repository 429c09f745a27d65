#pragma once
// Records of game integration and tools kept in state.json: what was placed in the game, the
// English-text fix, the add-on texts, the health check, the text replacements, the randomizer and
// the console options. None keeps undeclared keys; each may also be stored as an array of its
// values in declared order.
#include <optional>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

[[nodiscard]] json::Result<DeployedFile> read_deployed_file(const json::Value& value);
// A stored `folder` that is not a plain game subfolder name reads as unset (the mount folder
// setting is used instead).
[[nodiscard]] json::Result<Deployed> read_deployed(const json::Value& value);
[[nodiscard]] json::Result<EnglishFix> read_english_fix(const json::Value& value);
// The recorded files are deleted later: a `folder` that is not a plain game subfolder name, or no
// folder, reads as nothing recorded, and a file that is not a plain relative path is dropped; so is
// a made folder that is not a plain path under a game subfolder. A record without `dirs` (an earlier
// version's) reads with them unset.
[[nodiscard]] json::Result<AddonTexts> read_addon_texts(const json::Value& value);
[[nodiscard]] json::Result<HealthRec> read_health_rec(const json::Value& value);
[[nodiscard]] json::Result<HealthState> read_health_state(const json::Value& value);
[[nodiscard]] json::Result<TextItem> read_text_item(const json::Value& value);
[[nodiscard]] json::Result<TextsBuilt> read_texts_built(const json::Value& value);
[[nodiscard]] json::Result<TextsState> read_texts_state(const json::Value& value);
// Missing keys take default_random_groups().
[[nodiscard]] json::Result<RandomState> read_random_state(const json::Value& value);
[[nodiscard]] json::Result<ConsoleState> read_console_state(const json::Value& value);

// The same readers over a parsed tape.
[[nodiscard]] json::Result<Deployed> read_deployed(json::Node value);
[[nodiscard]] json::Result<EnglishFix> read_english_fix(json::Node value);
[[nodiscard]] json::Result<AddonTexts> read_addon_texts(json::Node value);
[[nodiscard]] json::Result<HealthState> read_health_state(json::Node value);
[[nodiscard]] json::Result<TextsState> read_texts_state(json::Node value);
[[nodiscard]] json::Result<RandomState> read_random_state(json::Node value);
[[nodiscard]] json::Result<ConsoleState> read_console_state(json::Node value);

json::Value deployed_to_value(const Deployed& deployed);
json::Value english_fix_to_value(const EnglishFix& fix);
json::Value addon_texts_to_value(const AddonTexts& texts);
json::Value health_to_value(const HealthState& health);
json::Value texts_to_value(const TextsState& texts);
json::Value random_to_value(const RandomState& random);
json::Value console_to_value(const ConsoleState& console);

// Each appends its member (`health`, `texts`, `random`, `console`) to `object`: the record, or
// null when it is unset.
void write_health(json::Value& object, const std::optional<HealthState>& health);
void write_texts(json::Value& object, const std::optional<TextsState>& texts);
void write_random(json::Value& object, const std::optional<RandomState>& random);
void write_console(json::Value& object, const std::optional<ConsoleState>& console);

}  // namespace zelv::library

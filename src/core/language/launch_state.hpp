#pragma once
// The outcome of checking Steam's launch option for the language mount: the game loads the mods
// of the carrier language's folder only when Steam starts it in that language.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::language {

struct LaunchState {
  std::string required;              // "-language <carrier>"
  std::string current;               // the newest user's launch options as read, untrimmed
  std::optional<std::string> given;  // the word after the first "-language", lower-cased
  bool ok = false;                   // the game will run in the carrier language
  bool viaSteam = false;             // ok because Steam's own language for the game is the carrier
};

// One Steam user's settings file as the check read it.
struct LaunchOptionsEntry {
  std::string user;           // the folder under "userdata"
  std::string launchOptions;  // "" when the file holds none for the game
  double mtimeMs = 0;
};

// The option the mount needs: "-language <carrier>".
std::string required_launch_option(std::string_view carrier);

// Compares launch options with the carrier language. The first word "-language" (ASCII letters in
// any case) followed by another word decides alone: ok when that word, lower-cased, is the carrier.
// Without such an option Steam's own language for the game (`manifest_language`) decides.
LaunchState evaluate_launch_options(std::string_view current, std::string_view carrier,
                                    const std::optional<std::string>& manifest_language);

// The language mount counts as connected only with a check whose `ok` holds.
inline bool launch_connected(const std::optional<LaunchState>& s) { return s && s->ok; }

// null before the first check; else {ok, given (null when absent), viaSteam (only when true),
// required, current}.
json::Value launch_state_to_json(const std::optional<LaunchState>& state);
// Writes the key "current" into `object`.
void launch_current_to_json(json::Value& object, const LaunchState& state);

// [{user, launchOptions, mtimeMs (null when not finite)}, ...]
json::Value launch_options_to_json(std::span<const LaunchOptionsEntry> entries);

}  // namespace zelv::language

#pragma once
// The `settings` record: the program's whole configuration, inside state.json and as a free-standing
// JSON object (the view, updateSettings, backups).
#include <optional>
#include <string_view>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

enum class SettingsField {
  gameDir,
  modFolder,
  mount,
  gameLang,
  autoRepair,
  notifications,
  theme,
  ui,
  wallpaper,
  liquid,
  closeToTray,
  newsNotify,
  uiLang,
  autostart,
  autoUpdate,
  updateUrl,
};

// The declared field a key names (exact, case-sensitive), or nothing for an undeclared key (the
// empty key included).
std::optional<SettingsField> settings_field_key(std::string_view key);

// Reads a settings object, strictly and whole: a declared key of the wrong type (or given twice)
// fails; undeclared keys are kept in order; missing keys take the defaults. A stored `modFolder`
// that is not a valid mount folder name reads as the default.
[[nodiscard]] json::Result<Settings> settings_from_value(const json::Value& value);
[[nodiscard]] json::Result<Settings> settings_from_value(json::Node value);

// The sixteen declared keys in order (unset texts as null), then the undeclared keys.
json::Value settings_to_value(const Settings& settings);

// Appends the member `settings` to `object` holding `map` (an object; its members in its order).
void write_settings_entry(json::Value& object, const json::Value& map);

}  // namespace zelv::library

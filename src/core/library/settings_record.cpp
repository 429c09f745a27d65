/*
 * Converts the settings record between JSON and the `Settings` struct. Reading goes through
 * `read_object` with the key list `kKeys`, whose positions are cast straight to `SettingsField`,
 * so the list and the enum must stay in the same order. Each declared key is sent to `read_field`;
 * undeclared keys are collected in `other_keys`. After reading, `modFolder` and `gameLang` are
 * checked and reset to their defaults when refused. Writing puts the declared keys first and then
 * the undeclared ones.
 */
#include "core/library/settings_record.hpp"

#include "core/language/language.hpp"

#include "core/library/names.hpp"
#include "core/library/record_io.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// Position i in this list is `SettingsField(i)`. Inserting or moving a key here without the same
// change in the enum makes every later key fill the wrong field.
const std::initializer_list<std::string_view> kKeys = {
    "gameDir",   "modFolder", "mount",       "gameLang",   "autoRepair", "notifications", "theme",      "ui",
    "wallpaper", "liquid",    "closeToTray", "newsNotify", "uiLang",     "autostart",     "autoUpdate", "updateUrl"};

// Sets the one field an index names from the node. `set` reports a value of the wrong type as a
// failure, and `read_object` passes that failure out.
template <class N>
Result<void> read_field(Settings& s, SettingsField f, const N& v) {
  switch (f) {
    case SettingsField::gameDir: return set(s.gameDir, v);
    case SettingsField::modFolder: return set(s.modFolder, v);
    case SettingsField::mount: return set(s.mount, v);
    case SettingsField::gameLang: return set(s.gameLang, v);
    case SettingsField::autoRepair: return set(s.autoRepair, v);
    case SettingsField::notifications: return set(s.notifications, v);
    case SettingsField::theme: return set(s.theme, v);
    case SettingsField::ui: return set(s.ui, v);
    case SettingsField::wallpaper: return set(s.wallpaper, v);
    case SettingsField::liquid: return set(s.liquid, v);
    case SettingsField::closeToTray: return set(s.closeToTray, v);
    case SettingsField::newsNotify: return set(s.newsNotify, v);
    case SettingsField::uiLang: return set(s.uiLang, v);
    case SettingsField::autostart: return set(s.autostart, v);
    case SettingsField::autoUpdate: return set(s.autoUpdate, v);
    case SettingsField::updateUrl: return set(s.updateUrl, v);
  }
  // Reached only for a value outside the enum; the settings are left unchanged.
  return {};
}

template <class N>
Result<Settings> read_settings(const N& value) {
  // Starting from the defaults is what lets a missing key keep its default value.
  Settings s = default_settings();
  auto r = read_object(value, kKeys, &s.other_keys,
                       [&](std::size_t i, const auto& v) { return read_field(s, static_cast<SettingsField>(i), v); });
  if (!r) return std::unexpected(r.error());
  // The mount folder becomes a folder of the game that the program fills and empties: a stored
  // name that is not one plain folder of its own kind falls back to the default.
  if (!is_valid_mod_folder(s.modFolder)) s.modFolder = default_settings().modFolder;
  // The game language reaches Steam's launch option and folder names: only a table id is kept.
  if (!language::is_game_language(s.gameLang)) s.gameLang = default_settings().gameLang;
  return s;
}

}  // namespace

// `key_index` returns `kKeys.size()` for a key that is not in the list. For example, "theme" gives
// 6 and becomes `SettingsField::theme`, while an unknown key gives 16 and becomes nullopt.
std::optional<SettingsField> settings_field_key(std::string_view key) {
  std::size_t i = key_index(kKeys, key);
  if (i == kKeys.size()) return std::nullopt;
  return static_cast<SettingsField>(i);
}

// The tree is wrapped in a `ValueNode` so that one template reads both the tree and the tape's
// `Node`.
Result<Settings> settings_from_value(const json::Value& value) { return read_settings(json::ValueNode(value)); }
Result<Settings> settings_from_value(json::Node value) { return read_settings(value); }

// The output's key order follows these `put` calls, not `kKeys`. Texts that may be unset go
// through `optional_string`. The reserve makes room for the declared keys plus the kept undeclared
// ones.
json::Value settings_to_value(const Settings& s) {
  Value o = Value::object();
  auto& m = o.get_ref<json::Object&>();
  m.reserve(kKeys.size() + s.other_keys.size());
  put(o, "gameDir", optional_string(s.gameDir));
  put(o, "modFolder", s.modFolder);
  put(o, "mount", s.mount);
  put(o, "gameLang", s.gameLang);
  put(o, "autoRepair", s.autoRepair);
  put(o, "notifications", s.notifications);
  put(o, "theme", s.theme);
  put(o, "ui", s.ui);
  put(o, "wallpaper", s.wallpaper);
  put(o, "liquid", s.liquid);
  put(o, "closeToTray", s.closeToTray);
  put(o, "newsNotify", s.newsNotify);
  put(o, "uiLang", optional_string(s.uiLang));
  put(o, "autostart", s.autostart);
  put(o, "autoUpdate", s.autoUpdate);
  put(o, "updateUrl", optional_string(s.updateUrl));
  put_other(o, s.other_keys, kKeys);
  return o;
}

// A map that is not an object is written as an empty object, so the `settings` member is always an
// object.
void write_settings_entry(json::Value& object, const json::Value& map) {
  put(object, "settings", map.is_object() ? map : Value::object());
}

}  // namespace zelv::library

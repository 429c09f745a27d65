#pragma once
// Changing the configuration while the program runs (the request method `updateSettings` and the
// tray's automatic-repair item): a partial settings object is cleaned to the keys and values the
// program accepts, merged into the settings and saved, and then applied outside the record.
#include <memory>
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// What a settings change means for the window shell. Each operation is fire-and-forget.
class SettingsEffects {
 public:
  virtual ~SettingsEffects() = default;
  // Puts the theme on the main window and its web view: "light", "dark", anything else follows the
  // desktop.
  virtual void apply_theme(std::string_view theme) = 0;
  // The update server changed: the updater's address is refreshed and one check runs on a thread of
  // its own.
  virtual void update_server_changed() = 0;
  // The interface language changed (the message language is switched already): the tray is rebuilt
  // from the next view and the page reloads shortly after.
  virtual void ui_lang_changed() = 0;
};

// The patch reduced to the accepted keys and values, in the order they are examined: the switches
// (any value, stored as its truth value), the choices (one of the listed strings), `updateUrl`
// (trimmed; empty gives null; https, or plain http to a loopback host only), `favorites` (up to
// 2000 strings of 1 to 200 bytes) and `gameLang` (a language of the languages table).
json::Value clean_settings_patch(const json::Value& patch);

// Whether an update server address is accepted as it is (already trimmed, not empty).
bool update_url_allowed(std::string_view url);

// Merges the cleaned patch into the settings and saves them; then sets the notification switch,
// re-checks the connection and syncs at once when the mount method or the game language changed,
// requests a view, and applies the keys the patch names (theme, autostart, update server,
// interface language) from the value now stored. Calls are serialised, effects included. Answers
// the whole settings object; when the save fails, an "error" toast and {error}.
json::Value update_settings(ControllerState& ctl, const json::Value& patch);

// Switches the message language to `lang` when it differs from the current one and lets the shell
// follow (tray, page reload); a status message on show is made again by a sync. True when it changed.
bool switch_ui_lang(ControllerState& ctl, std::string_view lang);

// `updateSettings`.
void register_settings_methods(MethodTable& table);

}  // namespace zelv::controller

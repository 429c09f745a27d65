#pragma once
// What a settings change means beyond the stored record: the window shell's part, and the message
// language.
#include <string_view>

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

// Switches the message language to `lang` when it differs from the current one and lets the shell
// follow (tray, page reload); a status message on show is made again by a sync. True when it changed.
bool switch_ui_lang(ControllerState& ctl, std::string_view lang);

}  // namespace zelv::controller

#pragma once
// The tray's behaviour over a small port: the tooltip and the menu follow the "view" payloads (rebuilt
// only when what they show changed), and the menu's items run their actions off the event loop.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/tray_model.hpp"
#include "core/json/json.hpp"

namespace zelv::app {

// What the tray logic asks of the icon. The native icon implements it; calls come from any thread and
// return without waiting for the toolkit.
class TrayPort {
 public:
  virtual ~TrayPort() = default;
  // Replaces the whole menu.
  virtual void set_menu(std::vector<TrayItem> menu) = 0;
  virtual void set_tooltip(std::string text) = 0;
};

// Builds the tooltip and the menu from a "view" payload when its key differs from the stored one.
// Nothing without a tray icon.
void refresh_tray(App& app, const json::Value& view);
// The same from the payload's text, as the host sends it; only the members the tray reads are kept.
void refresh_tray_text(App& app, std::string_view view_text);

// The members of a view text the tray reads (status, totals, profiles, ...); the rest is skipped
// while parsing, so a large mod list costs no copy. Null when the text is not JSON.
json::Value tray_view_members(std::string_view view_text);

// A menu item was chosen: its action runs on a thread of its own, so the event loop never waits.
void on_tray_menu(App& app, std::string id);

// One menu action; afterwards the tray key is emptied and a view requested, so the next view rebuilds
// the menu (putting back the check marks the toolkit toggled by itself) and shows the outcome.
void tray_action(App& app, const std::string& id);

}  // namespace zelv::app

/*
 * Feeds view payloads to the tray port and rebuilds the menu and tooltip only when the tray key
 * changes. Menu choices go to background threads. Each one runs its action, clears the key and
 * asks for a new view, and that view rebuilds the menu.
 */
#include "app/tray.hpp"

#include <array>
#include <mutex>

#include "app/updates.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/launch.hpp"
#include "controller/library/profiles.hpp"
#include "controller/wiring/settings_change.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

namespace {

constexpr std::array<std::string_view, 6> kTrayMembers = {"status",   "totals",   "activeProfile",
                                                          "profiles", "settings", "update"};

}  // namespace

json::Value tray_view_members(std::string_view view_text) {
  // Only the top-level members the tray reads are built; the mod list is skipped as it is parsed.
  const json::Value::parser_callback_t keep = [](int depth, json::Value::parse_event_t event, json::Value& parsed) {
    if (depth != 1 || event != json::Value::parse_event_t::key) return true;
    const auto& key = parsed.get_ref<const std::string&>();
    for (auto m : kTrayMembers)
      if (key == m) return true;
    return false;
  };
  // The last argument turns exceptions off, so malformed text gives a discarded value instead of
  // throwing; it is mapped to null here.
  json::Value v = json::Value::parse(view_text.begin(), view_text.end(), keep, false);
  return v.is_discarded() ? json::Value() : v;
}

void refresh_tray(App& app, const json::Value& view) {
  auto tray = app.tray.get();
  if (!tray) return;
  // The key is built outside the lock, which guards only the compare and store, so two threads
  // with an equal view rebuild the menu once.
  std::string key = tray_key(view, i18n::current_lang());
  {
    std::lock_guard lock(app.state.tray_mutex);
    if (key == app.state.tray_key) return;
    app.state.tray_key = std::move(key);
  }
  tray->set_menu(tray_menu(view));
  tray->set_tooltip(tray_tooltip(view));
}

void refresh_tray_text(App& app, std::string_view view_text) {
  // Without a tray the text is not even parsed.
  if (!app.tray.get()) return;
  refresh_tray(app, tray_view_members(view_text));
}

void on_tray_menu(App& app, std::string id) {
  controller::background().spawn("tray", [&app, id = std::move(id)] { tray_action(app, id); });
}

void tray_action(App& app, const std::string& id) {
  auto ctl = app.state.controller.get();
  if (id == "open") {
    show_main_window(app);
  } else if (id == "quit") {
    quit(app);
  } else if (id == "update") {
    (void)install_update(app);
  } else if (ctl && id == "launch") {
    (void)controller::launch_game(*ctl);
  } else if (ctl && id == "openMods") {
    if (app.dispatcher) (void)app.dispatcher->api_task("openModFolder", json::Value::array());
  } else if (ctl && id == "autoRepair") {
    // The current setting is read under the state lock and its opposite is written through
    // update_settings, like any other settings change.
    bool on = false;
    {
      auto st = ctl->lock_state();
      on = st->library.state.settings.autoRepair;
    }
    json::Value patch = json::Value::object();
    patch["autoRepair"] = !on;
    (void)controller::update_settings(*ctl, patch);
  } else if (ctl && id.starts_with("profile:")) {
    // The rest of the id is the profile id exactly as tray_menu wrote it after "profile:".
    controller::activate_profile(*ctl, id.substr(std::string_view("profile:").size()));
  }
  {
    // Cleared after every action, an unknown id included, so the requested view always rebuilds
    // the menu.
    std::lock_guard lock(app.state.tray_mutex);
    app.state.tray_key.clear();
  }
  if (ctl) controller::request_view(*ctl);
}

}  // namespace zelv::app

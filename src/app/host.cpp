/*
 * Implements the controller's host for the shell. A `view` event first refreshes the tray, then
 * every event reaches the page through `app.window` as JSON text. Notifications go through
 * libnotify, which is set up on the first one. Links go to `xdg-open`, started detached.
 * `make_host` hands out the host as a shared pointer.
 */
#include "app/host.hpp"

#include <libnotify/notify.h>

#include <mutex>

#include "app/config.hpp"
#include "app/gobject_ref.hpp"
#include "app/tray.hpp"
#include "core/json/json.hpp"
#include "platform/process.hpp"

namespace zelv::app {

namespace {

class ShellHost final : public controller::AppHost {
 public:
  explicit ShellHost(App& app) : app_(app) {}

  void emit(std::string_view event, json::Value payload) override {
    if (event == "view") refresh_tray(app_, payload);
    send(event, json::dump_compact(payload));
  }
  void emit_text(std::string_view event, std::string json_text) override {
    // The tray follows every view, before the page gets it.
    if (event == "view") refresh_tray_text(app_, json_text);
    send(event, std::move(json_text));
  }
  void notify(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    // libnotify is set up only once, under the lock; if that fails, every later notification is
    // dropped without trying again.
    if (!inited_) {
      inited_ = true;
      ok_ = notify_init(std::string(kProductName).c_str());
    }
    if (!ok_) return;
    const auto n = adopt(notify_notification_new(std::string(title).c_str(), std::string(body).c_str(), nullptr));
    notify_notification_set_app_name(n.get(), std::string(kProductName).c_str());
    // An error from showing the notification is ignored.
    g_autoptr(GError) err = nullptr;
    (void)notify_notification_show(n.get(), &err);
  }
  void open_url(std::string_view url) override { (void)open_with_system(url); }

 private:
  // Without a window the event is simply dropped.
  void send(std::string_view event, std::string json_text) {
    if (auto w = app_.window) w->emit_text(event, std::move(json_text));
  }

  App& app_;
  std::mutex mutex_;
  bool inited_ = false;
  bool ok_ = false;
};

}  // namespace

bool open_with_system(std::string_view target) { return platform::spawn_detached("xdg-open", {std::string(target)}); }

std::shared_ptr<controller::AppHost> make_host(App& app) { return std::make_shared<ShellHost>(app); }

}  // namespace zelv::app

#include "app/settings_effects.hpp"

#include "app/updates.hpp"
#include "controller/runtime/job_group.hpp"
#include "updater/updater.hpp"

#include <mutex>
#include <thread>

namespace zelv::app {
namespace {

class ShellSettingsEffects final : public controller::SettingsEffects {
 public:
  explicit ShellSettingsEffects(App& app) : app_(app) {}

  void apply_theme(std::string_view theme) override {
    if (app_.window) app_.window->set_theme(theme);
  }
  // The updater refreshes its address and checks once.
  void update_server_changed() override { app::update_server_changed(app_); }
  void ui_lang_changed() override {
    {
      // The next view rebuilds the tray's tooltip and menu in the new language.
      std::lock_guard lock(app_.state.tray_mutex);
      app_.state.tray_key.clear();
    }
    if (auto u = app_.state.updater.get()) u->language_changed();
    controller::background().spawn("reload", [&app = app_] {
      std::this_thread::sleep_for(kReloadDelay);
      if (app.window) app.window->reload_page();
    });
  }

 private:
  App& app_;
};

}  // namespace

std::shared_ptr<controller::SettingsEffects> make_settings_effects(App& app) {
  return std::make_shared<ShellSettingsEffects>(app);
}

}  // namespace zelv::app

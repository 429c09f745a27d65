// What a settings change does to the window: the theme, the tray's rebuild and the page's reload.
#include "app/settings_effects.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace zelv::app {
namespace {

class EffectsWindow : public WindowPort {
 public:
  void show() override {}
  void command(std::string_view) override {}
  void emit_text(std::string_view, std::string) override {}
  void quit() override {}
  void set_theme(std::string_view theme) override { add("theme " + std::string(theme)); }
  void reload_page() override { add("reload"); }

  // Waits until `n` calls were made (the reload comes from a thread of its own).
  std::vector<std::string> calls(std::size_t n) {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::seconds(120), [&] { return calls_.size() >= n; });
    return calls_;
  }

 private:
  void add(std::string s) {
    std::lock_guard l(m_);
    calls_.push_back(std::move(s));
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

TEST(SettingsEffects, ThemeAndLanguageReachTheWindow) {
  App app;
  auto window = std::make_shared<EffectsWindow>();
  app.window = window;
  app.state.tray_key = "ru|found";
  auto effects = make_settings_effects(app);
  effects->apply_theme("dark");
  effects->ui_lang_changed();
  EXPECT_EQ(window->calls(2), (std::vector<std::string>{"theme dark", "reload"}));
  std::lock_guard l(app.state.tray_mutex);
  EXPECT_EQ(app.state.tray_key, "");
}

}  // namespace
}  // namespace zelv::app

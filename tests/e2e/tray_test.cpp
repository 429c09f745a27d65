// The real program without a tray host (the virtual display has none): closing the window ends the
// program whatever the close-to-tray setting says, since a hidden window could not come back.
#include <gtest/gtest.h>

#include <thread>

#include "core/library/records.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

constexpr const char* kBooted = "window.zelv && document.documentElement.lang === 'en' && "
                                "document.querySelector('.brand-sub').textContent === 'mods for Dota 2'";

// True once the driver no longer reaches the program.
bool ended(E2eApp& app) {
  for (int i = 0; i < 200; ++i) {
    if (app.url().empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(TrayE2e, WithoutATrayHostClosingQuits) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close_to_tray : {true, false}) {
    SCOPED_TRACE(close_to_tray);
    TempDir dir;
    library::State state = library::default_state();
    state.settings.uiLang = "en";
    state.settings.closeToTray = close_to_tray;
    write_data_dir(dir / "data", state);
    E2eApp app(ZELV_EXE, dir / "data", dir / "home");
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted), true);
    app.execute("window.zelv.call('win', 'close'); return null;");
    EXPECT_TRUE(ended(app)) << app.log();
  }
}

}  // namespace
}  // namespace zelv::test

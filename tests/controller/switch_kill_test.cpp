// Switches of mods killed right after their answer. The test program runs itself again as the
// child that makes the switches; the child kills itself with SIGKILL the moment it has the answer
// to the last one, so nothing it could still do after answering gets the chance. The next start
// must find every answered switch in state.json, and its undo step in history.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/library/history.hpp"
#include "core/library/operations.hpp"
#include "data_fixture.hpp"
#include "support/child_process.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;
using Strings = std::vector<std::string>;

constexpr const char* kDataEnv = "ZELV_TEST_SWITCH_DATA";
constexpr const char* kCountEnv = "ZELV_TEST_SWITCH_COUNT";

struct Switch {
  const char* id;
  bool on;
};

// Quick switches on and off, some of the same mod, none of a single-slot category.
const std::vector<Switch> kSwitches = {{"m_a", true}, {"m_b", true},  {"m_a", false}, {"m_c", true},
                                       {"m_d", true}, {"m_b", false}, {"m_e", true},  {"m_a", true}};

library::State five_mods() {
  std::vector<library::ModRec> mods;
  for (const std::string id : {"m_a", "m_b", "m_c", "m_d", "m_e"}) mods.push_back(test::store_mod(id, "Mod " + id));
  return test::state_with(std::move(mods));
}

// The active profile's mods after the first `count` switches.
Strings enabled_after(std::size_t count) {
  Strings on;
  for (std::size_t i = 0; i < count; ++i) {
    const Switch& s = kSwitches[i];
    std::erase(on, s.id);
    if (s.on) on.push_back(s.id);
  }
  std::sort(on.begin(), on.end());
  return on;
}

// The switching the test kills: a child of its own, never a test of its own.
TEST(KilledSwitcher, MakesSwitchesUntilKilled) {
  const char* data = std::getenv(kDataEnv);
  const char* count_text = std::getenv(kCountEnv);
  if (!data || !count_text) GTEST_SKIP() << "runs only as the child of the switch kill test";
  const std::size_t count = std::stoul(count_text);
  auto ctl = controller::new_controller(data, nullptr, "2.2.2");
  const controller::Dispatcher d(controller::build_method_table(), [ctl] { return ctl; });
  for (std::size_t i = 0; i < count; ++i) {
    const auto answer = d.api_task("toggle", test::args(kSwitches[i].id, kSwitches[i].on));
    if (!answer || answer->contains("error")) {
      ADD_FAILURE() << "switch " << i << " failed: " << (answer ? answer->dump() : answer.error());
      return;
    }
  }
  std::raise(SIGKILL);
}

TEST(SwitchesKilledRightAfterTheirAnswer, AreAllInTheFilesAtTheNextStart) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}, kSwitches.size()}) {
    SCOPED_TRACE(count);
    test::TempDir dir;
    const fs::path data = dir / "data";
    test::write_data_dir(data, five_mods());
    test::ChildProcess child({self.string(), "--gtest_filter=KilledSwitcher.*"},
                             {{kDataEnv, data.string()}, {kCountEnv, std::to_string(count)}},
                             (dir / "child.log").string());
    ASSERT_TRUE(child.started());
    // No exit code: it ended by its own kill (a time-out only catches a hang).
    EXPECT_EQ(child.wait(300'000), std::nullopt) << test::read_file(dir / "child.log");
    ASSERT_FALSE(child.running());

    const library::State saved = test::saved_state(data);
    Strings enabled;
    for (const auto& p : saved.profiles)
      if (p.id == saved.activeProfile) enabled = p.enabled;
    std::sort(enabled.begin(), enabled.end());
    EXPECT_EQ(enabled, enabled_after(count));
    const auto history = library::read_history(test::read_file(data / "history.json"));
    ASSERT_TRUE(history) << history.error();
    EXPECT_EQ(history->size(), count);

    // The program started again holds them too.
    auto ctl = controller::new_controller(data, nullptr, "2.2.2");
    auto st = ctl->lock_state();
    Strings loaded = library::active_profile(st->library).enabled;
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, enabled_after(count));
    EXPECT_EQ(st->library.history.size(), count);
  }
}

}  // namespace

// Writes into the game killed half-way: the program rewriting gameinfo.gi, and copying an add-on
// text (at its rename, right after it made the folder for it, right after the rename put it in
// place; and, as an earlier version copied, into a folder it recorded nowhere). The test program
// runs itself again as the child that does the work; the child kills itself with SIGKILL at the
// point. Then `--cleanup-game` must leave the game as the game had it, and a start right after the
// kill must clear what the write left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controller/game/sync.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/texts/addon_texts.hpp"
#include "core/texts/english_fix.hpp"
#include "features/cleanup_game.hpp"
#include "features/language_texts.hpp"
#include "support/child_process.hpp"
#include "support/fake_host.hpp"
#include "support/game_fixture.hpp"
#include "support/generated_mods.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"
#include "support/temp_dir.hpp"

namespace zelv::features {
namespace {

namespace fs = std::filesystem;
using fsutil::test_hooks::Op;

constexpr const char* kPointEnv = "ZELV_TEST_GAME_KILL_AT";
constexpr const char* kDataEnv = "ZELV_TEST_GAME_KILL_DATA";
constexpr const char* kGameEnv = "ZELV_TEST_GAME_KILL_GAME";
constexpr const char* kAddonsFolder = "dota_dutch_addons";  // the carrier's, for the game language English

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The kill points: the write they stop, and whether the kill comes before the operation on that
// path or right after it.
constexpr const char* kGameinfo = "gameinfo";                          // before the rename of gameinfo.gi
constexpr const char* kUnrecordedAddonText = "unrecorded addon text";  // before the rename, no record saved
constexpr const char* kAddonText = "addon text";                       // before the rename
constexpr const char* kAddonFolderMade = "addon folder made";          // after the first folder made for it
constexpr const char* kAddonTextPlaced = "addon text placed";          // after the rename

bool in_addons(const fs::path& p) { return p.string().find(kAddonsFolder) != std::string::npos; }

bool before_op(const std::string& point, Op op, const fs::path& p) {
  if (op != Op::Rename) return false;
  if (point == kGameinfo) return p.filename() == "gameinfo.gi";
  return (point == kUnrecordedAddonText || point == kAddonText) && in_addons(p);
}

bool after_op(const std::string& point, Op op, const fs::path& p) {
  if (point == kAddonFolderMade) return op == Op::MakeDir && in_addons(p);
  return point == kAddonTextPlaced && op == Op::Rename && in_addons(p);
}

// The work the tests below kill: a child of theirs, never a test of its own.
TEST(KilledGameWriter, WritesIntoTheGameUntilItsKill) {
  const std::string point = env(kPointEnv);
  if (point.empty()) GTEST_SKIP() << "runs only as the child of the kill tests";
  const fs::path data = env(kDataEnv), game = env(kGameEnv);
  fsutil::test_hooks::set_fault_hook([point](Op op, const fs::path& p) {
    if (before_op(point, op, p)) std::raise(SIGKILL);
    return std::error_code{};
  });
  fsutil::test_hooks::set_done_hook([point](Op op, const fs::path& p) {
    if (after_op(point, op, p)) std::raise(SIGKILL);
  });
  if (point == kGameinfo) {
    // The sync puts the mods in place and then writes the mount line into gameinfo.gi.
    auto ctl = controller::new_controller(data, std::make_shared<test::FakeHost>(), "2.2.2");
    {
      auto st = ctl->lock_state();
      st->status.gameDir = game.string();
      st->status.found = true;
    }
    auto action = ctl->lock_action();
    controller::run_sync(*ctl, false, true);
  } else if (point == kUnrecordedAddonText) {
    // The language mount's English add-on texts, copied for the first time as an earlier version
    // copied them: with no record saved before.
    texts::AddonSyncInputs in;
    in.gameDir = game;
    in.gameLang = "english";
    in.needed = true;
    (void)texts::sync_addon_texts(data, in, true, [](const library::AddonTexts&) { return fsutil::FsResult<void>{}; });
  } else {
    // The language mount's English add-on texts, copied for the first time.
    auto ctl = controller::new_controller(data, std::make_shared<test::FakeHost>(), "2.2.2");
    {
      auto st = ctl->lock_state();
      st->status.gameDir = game.string();
      st->status.found = true;
      st->library.state.settings.mount = "language";
    }
    auto action = ctl->lock_action();
    (void)sync_language_addons(*ctl, true);
  }
  fsutil::test_hooks::set_fault_hook({});
  fsutil::test_hooks::set_done_hook({});
  ADD_FAILURE() << "the kill point was never reached: " << point;
}

class KilledGameWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    write_state();
    before_ = game_tree();
  }

  void write_state() {
    library::State state = library::default_state();
    state.settings.mount = "gameinfo";
    state.settings.gameLang = "english";
    state.settings.gameDir = f.game().string();
    library::ModRec mod = test::write_generated_mod(f.data() / "library", "m_one");
    const std::string id = mod.id;
    state.order.push_back(id);
    state.profiles[0].enabled.push_back(id);
    state.mods.insert_or_assign(id, std::move(mod));
    test::write_data_dir(f.data(), state);
    test::write_file(texts::english_fix_addons_path(f.data()) / "pack" / "resource" / "addon_dutch.txt", "addon en");
  }

  // Runs the child until the point kills it; what the write had done by then stays in the game.
  void kill_at(const std::string& point) {
    SCOPED_TRACE(point);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    const fs::path log = f.data().parent_path() / "child.log";
    test::ChildProcess child({self.string(), "--gtest_filter=KilledGameWriter.*"},
                             {{kPointEnv, point}, {kDataEnv, f.data().string()}, {kGameEnv, f.game().string()}},
                             log.string());
    ASSERT_TRUE(child.started());
    // No exit code: it ended by the signal (a time-out only catches a hang).
    EXPECT_EQ(child.wait(300'000), std::nullopt) << test::read_file(log);
    ASSERT_FALSE(child.running());
  }

  void kill_both_writes() {
    kill_at(kGameinfo);
    kill_at(kUnrecordedAddonText);
    const std::vector<std::string> left = temp_files_in_game();
    ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
    EXPECT_TRUE(left[0].starts_with("dota/gameinfo.gi.zelv-")) << left[0];
    EXPECT_TRUE(left[1].starts_with(std::string(kAddonsFolder) + "/pack/resource/addon_dutch.txt.zelv-")) << left[1];
  }

  std::map<std::string, std::string> game_tree() const { return test::tree_of(f.game()); }

  // `--cleanup-game` run next, with no start in between (the game found through the setting, as
  // without a window), succeeds and leaves the game folder as it was before the kill.
  void expect_cleanup_leaves_the_game_as_it_was() {
    f.resume(/*with_game=*/false);
    testing::internal::CaptureStderr();
    const CleanupGameOutcome outcome = cleanup_game(*f.ctl);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << err;
    EXPECT_EQ(game_tree(), before_);
  }

  // The files of the game whose names are the atomic write's temporary ones, in path order.
  std::vector<std::string> temp_files_in_game() const {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : game_tree())
      if (fsutil::own_temp_file_time(fs::path(path).filename().string())) out.push_back(path);
    return out;
  }

  test::GameFixture f;
  std::map<std::string, std::string> before_;
};

struct KillCase {
  const char* point;
  bool game_has_addons = false;  // the game's own add-on texts folder, with a text of its own
};

void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.point << (c.game_has_addons ? ", the game's own add-on texts folder" : "");
}

class KilledGameWriteAt : public KilledGameWrite, public ::testing::WithParamInterface<KillCase> {
 protected:
  void SetUp() override {
    write_state();
    if (GetParam().game_has_addons)
      test::write_file(f.game() / kAddonsFolder / "game_pack" / "resource" / "addon_dutch.txt", "the game's");
    before_ = game_tree();
  }
};

// Whatever point the kill came at, the cleanup right after it takes out all the program made.
TEST_P(KilledGameWriteAt, TheCleanupOfTheGameLeavesItAsTheGameHadIt) {
  kill_at(GetParam().point);
  expect_cleanup_leaves_the_game_as_it_was();
}

INSTANTIATE_TEST_SUITE_P(Points, KilledGameWriteAt,
                         ::testing::Values(KillCase{kGameinfo}, KillCase{kUnrecordedAddonText}, KillCase{kAddonText},
                                           KillCase{kAddonFolderMade}, KillCase{kAddonTextPlaced},
                                           KillCase{kAddonFolderMade, true}, KillCase{kAddonTextPlaced, true}));

TEST_F(KilledGameWrite, TheCleanupOfTheGameLeavesItAsTheGameHadIt) {
  kill_both_writes();
  expect_cleanup_leaves_the_game_as_it_was();
}

TEST_F(KilledGameWrite, AStartRightAfterTheKillClearsWhatTheWritesLeft) {
  kill_both_writes();
  f.resume();
  {
    auto action = f.ctl->lock_action();
    ASSERT_TRUE(controller::run_sync(*f.ctl, false, false));
  }
  EXPECT_EQ(temp_files_in_game(), std::vector<std::string>{});
  // The add-on texts are not wanted in the gameinfo mount: the folder made for them went too.
  EXPECT_FALSE(fs::exists(f.game() / kAddonsFolder));
}

}  // namespace
}  // namespace zelv::features

/*
 * Tests "repairNow" for both mount modes. In the language mount, repair rebuilds the English-text
 * fix, syncs the mod into the game and picks its toast from whether the Steam launch options
 * already begin with "-language dutch". In the gameinfo mount, it restores the mount line and
 * schedules an immediate sync, but refuses while the game runs and reports busy files. The file
 * helpers compare inodes to tell a rebuilt file from a kept one.
 */
#include "controller/game/repair.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;
using test::localconfig_vdf;

using test::toast;

// Sets up a default state with a single enabled mod, m_one, and the mount mode given.
library::State one_mod(const char* mount) {
  auto state = library::default_state();
  state.mods.insert_or_assign("m_one", test::store_mod("m_one", "One"));
  state.order.push_back("m_one");
  state.profiles[0].enabled.push_back("m_one");
  state.settings.mount = mount;
  return state;
}

std::uint64_t inode_of(const fs::path& p) {
  struct stat st {};
  // lstat does not follow symlinks; a failed call yields 0, so a missing file reads as inode 0.
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Every file under the data folder's English-text fix, with its inode: a rebuilt file is a new one.
std::map<std::string, std::uint64_t> english_fix_files(const fs::path& data) {
  std::map<std::string, std::uint64_t> out;
  std::error_code ec;
  // The error-code overloads make a missing english-fix folder give an empty map instead of
  // throwing, and iteration stops at the first error.
  for (fs::recursive_directory_iterator it(data / "english-fix", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[it->path().lexically_relative(data).generic_string()] = inode_of(it->path());
  return out;
}

TEST(RepairLanguageMount, TellsWhetherSteamStillNeedsTheOption) {
  struct Case {
    const char* name;
    std::optional<std::string> options;  // none: no Steam user at all
    json::Value toast;
  };
  const Case cases[] = {
      {"option in place", "-language dutch -novid", toast("Всё готово: моды подключаются через язык игры", "success")},
      {"option missing", "-novid", toast("Осталось поставить в Steam параметр запуска «-language dutch»", "info")},
      {"no Steam user", std::nullopt, toast("Осталось поставить в Steam параметр запуска «-language dutch»", "info")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::GameFixture f(test::game_with_sample_texts());
    test::SimulatedSteam steam(f.steam());
    // The options go into a local config under Steam user "100"; the no-user case adds no user at
    // all.
    if (c.options) f.steam().add_user("100", localconfig_vdf(*c.options));
    f.start(one_mod("language"));

    // The call answers null, and its outcome shows only through the toasts, the status and the
    // deadlines.
    EXPECT_EQ(f.call("repairNow"), json::Value());
    EXPECT_EQ(f.toasts(), std::vector{c.toast});
    // The English-text fix and the mod reached the game through the repair's own sync.
    EXPECT_TRUE(fs::exists(f.game() / "dota_dutch" / "pak03_dir.vpk"));
    EXPECT_FALSE(english_fix_files(f.data()).empty());
    auto st = f.ctl->lock_state();
    EXPECT_FALSE(st->status.pending);
    // The mount counts as connected only when the launch options begin with the language option.
    EXPECT_EQ(st->status.connected, c.options && c.options->starts_with("-language dutch"));
    EXPECT_TRUE(st->status.englishFix);
    EXPECT_TRUE(f.ctl->deadlines.get().view);
  }
}

TEST(RepairLanguageMount, RebuildsTheEnglishFixThoughItIsCurrent) {
  test::GameFixture f(test::game_with_sample_texts());
  f.start(one_mod("language"));
  f.call("repairNow");
  const auto first = english_fix_files(f.data());
  ASSERT_FALSE(first.empty());

  f.call("repairNow");
  const auto second = english_fix_files(f.data());
  ASSERT_EQ(second.size(), first.size());
  // Every file must have a new inode, which proves the repair rebuilt the fix even though nothing
  // had changed.
  for (const auto& [file, inode] : second) EXPECT_NE(inode, first.at(file)) << file;
}

class RepairGameinfoMount : public ::testing::Test {
 protected:
  void TearDown() override {
    fsutil::test_hooks::set_fault_hook(nullptr);
    fsutil::test_hooks::set_sleep_hook(nullptr);
  }
  std::string gameinfo() const { return test::read_file(f.game() / "dota" / "gameinfo.gi"); }
  // Reads gameinfo.gi from disk and checks it for the dota_123 mount line.
  bool mounted() const { return gameinfo::is_mounted_text(gameinfo(), "dota_123"); }

  test::GameFixture f;
};

TEST_F(RepairGameinfoMount, PutsTheLineBackAndSchedulesASync) {
  f.start(one_mod("gameinfo"));
  // The fixture starts with no mount line, so the repair is what adds it.
  ASSERT_FALSE(mounted());

  EXPECT_EQ(f.call("repairNow"), json::Value());
  EXPECT_TRUE(mounted());
  EXPECT_EQ(f.toasts(), std::vector{toast("Подключение модов проверено", "success")});
  const auto deadlines = f.ctl->deadlines.get();
  ASSERT_TRUE(deadlines.sync);
  // The sync is due now, stays silent and is marked pass-through.
  EXPECT_LE(deadlines.sync->at, f.ctl->now());
  EXPECT_FALSE(deadlines.sync->notify);
  EXPECT_TRUE(deadlines.sync->pass_through);
  EXPECT_TRUE(deadlines.view);
  auto st = f.ctl->lock_state();
  EXPECT_TRUE(st->status.patched);
  EXPECT_TRUE(st->status.pending);
}

TEST_F(RepairGameinfoMount, NeverWritesGameinfoWhileTheGameRuns) {
  f.start(one_mod("gameinfo"));
  const std::string before = gameinfo();
  f.set_running(true);

  EXPECT_EQ(f.call("repairNow"), json::Value());
  EXPECT_EQ(gameinfo(), before);
  EXPECT_EQ(f.toasts(), std::vector{toast("Сначала закрой Dota", "error")});
  // Refusing leaves no sync scheduled, and patched stays false.
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
  EXPECT_FALSE(f.ctl->lock_state()->status.patched);
}

TEST_F(RepairGameinfoMount, ABusyGameinfoIsReportedWithItsText) {
  f.start(one_mod("gameinfo"));
  const std::string before = gameinfo();
  fsutil::test_hooks::set_sleep_hook([](int) {});
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path& p) {
    // Every operation except removal fails for names beginning with gameinfo.gi, which also covers
    // its temporary copies, so neither the write nor the rename can succeed.
    if (op != fsutil::test_hooks::Op::Remove && p.filename().string().starts_with("gameinfo.gi"))
      return std::make_error_code(std::errc::device_or_resource_busy);
    return std::error_code();
  });

  f.call("repairNow");
  EXPECT_EQ(gameinfo(), before);
  EXPECT_EQ(f.toasts(),
            std::vector{toast(i18n::tr("Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) "
                                       "и попробуй ещё раз."),
                              "error")});
  // After the failure no sync is scheduled, but the view is still refreshed.
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
  EXPECT_TRUE(f.ctl->deadlines.get().view);
}

TEST(Repair, WithoutAGameFolderOnlySaysSo) {
  test::GameFixture f;
  f.start(one_mod("gameinfo"), /*with_game=*/false);
  // The fixture's gameinfo.gi exists even with no game found, and the repair must leave it as it
  // is.
  const std::string before = test::read_file(f.game() / "dota" / "gameinfo.gi");
  EXPECT_EQ(f.call("repairNow"), json::Value());
  EXPECT_EQ(f.toasts(), std::vector{toast("Dota 2 не найдена", "error")});
  EXPECT_EQ(test::read_file(f.game() / "dota" / "gameinfo.gi"), before);
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
}

}  // namespace
}  // namespace zelv::controller

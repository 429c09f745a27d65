// The sync step's wiring: the deadline, the English texts and their notification, and the gameinfo
// mount with its follow-up.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "controller/wiring/deadline_wiring.hpp"
#include "controller/runtime/deadlines.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "features/gameinfo_mount.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "support/library_store.hpp"

namespace zelv::test {
namespace {

using Note = std::pair<std::string, std::string>;

TEST_F(ApplyTest, ADueSyncDeadlineAppliesOnAThreadOfItsOwn) {
  ctl->set_deadline_actions(controller::program_deadline_actions());
  add_mods(1);
  controller::schedule_sync(*ctl, 0, false, true);
  EXPECT_TRUE(status().pending);
  const auto due = controller::run_due_deadlines(ctl, ctl->now() + std::chrono::milliseconds(1));
  EXPECT_TRUE(due.sync);
  ctl->jobs().join_all();
  EXPECT_TRUE(fs::exists(mods_dir() / "pak02_dir.vpk"));
  EXPECT_FALSE(status().pending);
}

TEST_F(ApplyTest, EnglishTextsRebuiltAfterAGameUpdateAreAnnounced) {
  edit_settings([](library::Settings& s) { s.gameLang = "english"; });
  add_mods(1);
  const Note rebuilt{i18n::tr("Английский текст обновлён"),
                     i18n::tr("Dota обновилась — Zelvora пересобрал английский текст для модов.")};

  // The first build takes the slot after the mods and is not announced.
  ASSERT_TRUE(sync());
  const fs::path dutch = mods_dir("dota_dutch");
  EXPECT_EQ(state().deployed->files.find("pak03_dir.vpk")->modId, "__english");
  EXPECT_TRUE(state().englishFix);
  EXPECT_TRUE(status().englishFix);
  EXPECT_TRUE(host->notifications().empty());

  // The game updated its texts: rebuilt and announced.
  shift_mtime(game / "dota" / "pak01_dir.vpk", std::chrono::seconds(60));
  ASSERT_TRUE(sync());
  EXPECT_EQ(host->notifications(), std::vector<Note>{rebuilt});

  // With notifications off it is rebuilt silently.
  ctl->notifications = false;
  shift_mtime(game / "dota" / "pak01_dir.vpk", std::chrono::seconds(60));
  ASSERT_TRUE(sync());
  EXPECT_EQ(host->notifications().size(), 1u);

  // The game's texts gone: the sync still succeeds, without the package, and says why.
  fs::remove(game / "dota" / "pak01_dir.vpk");
  ASSERT_TRUE(sync());
  const auto error = status().error;
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with(i18n::tr("Не получилось собрать английский текст: {0}", {""}))) << *error;
  EXPECT_FALSE(fs::exists(dutch / "pak03_dir.vpk"));
  EXPECT_TRUE(fs::exists(dutch / "pak02_dir.vpk"));
}

TEST_F(ApplyTest, MountGameinfoRecordsTheFirstMountAndAnnouncesARestoredOne) {
  edit_settings([](library::Settings& s) { s.mount = "gameinfo"; });
  const fs::path file = game / "dota" / "gameinfo.gi";
  const std::string original = read_file(file);
  const Note restored{i18n::tr("Моды снова подключены"),
                      i18n::tr("Dota обновилась и сбросила подключение — Zelvora всё вернул.")};

  auto written = features::mount_gameinfo(*ctl);
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_TRUE(*written);
  EXPECT_TRUE(gameinfo::is_mounted_text(read_file(file), "dota_123"));
  EXPECT_TRUE(status().patched);
  EXPECT_TRUE(saved_state(data).everPatched);
  ctl->flush_host();
  EXPECT_TRUE(host->notifications().empty());

  // Already mounted: not written again.
  const auto mounted = stamp_of(file);
  written = features::mount_gameinfo(*ctl);
  ASSERT_TRUE(written);
  EXPECT_FALSE(*written);
  EXPECT_EQ(stamp_of(file), mounted);

  // A game update wrote the file anew: the line comes back and the user is told.
  write_file(file, original);
  written = features::mount_gameinfo(*ctl);
  ASSERT_TRUE(written && *written);
  ctl->flush_host();
  EXPECT_EQ(host->notifications(), std::vector<Note>{restored});

  // While the game runs the file is never written.
  write_file(file, original);
  write_file(running_marker, "1");
  written = features::mount_gameinfo(*ctl);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, i18n::tr("Сначала закрой Dota"));
  EXPECT_EQ(read_file(file), original);
  fs::remove(running_marker);

  // A folder of the game's own is never put into the line.
  edit_settings([](library::Settings& s) { s.modFolder = "dota"; });
  written = features::mount_gameinfo(*ctl);
  ASSERT_FALSE(written);
  EXPECT_EQ(read_file(file), original);

  ctl->lock_state()->status.gameDir.reset();
  written = features::mount_gameinfo(*ctl);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, i18n::tr("Dota 2 не найдена"));
}

}  // namespace
}  // namespace zelv::test

// The library reaching the game through the sync step: pak numbers, archives, foreign files, the
// merged package, maps, the mount folder and gameinfo.gi, busy files and failures half-way.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/gameinfo/gameinfo.hpp"
#include "core/vpk/archive.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "platform/process.hpp"
#include "support/child_process.hpp"
#include "support/library_store.hpp"

namespace zelv::test {
namespace {

using Names = std::vector<std::string>;

Names record_names(const library::Deployed& d) {
  Names out;
  for (const auto& [name, file] : d.files) out.push_back(name);
  return out;
}

TEST_F(ApplyTest, ModsLandInOrderWithTheirArchivesAndOnlyForeignPakNumbersGo) {
  const auto a = add_mods(1);
  const auto b = add_mods(1, {.units = 2, .archive_bytes = 4096});
  const auto c = add_mods(1);
  for (const char* name : {"pak01_dir.vpk", "pak01_000.vpk", "pak02_dir.vpk.bak", "readme.txt"})
    write_file(mods_dir() / name, "not the program's");
  write_file(mods_dir() / "pak09_dir.vpk", "another tool");
  write_file(mods_dir() / "PAK07_003.VPK", "another tool");

  ASSERT_TRUE(sync());

  EXPECT_EQ(names_in(mods_dir()),
            (Names{"pak01_000.vpk", "pak01_dir.vpk", "pak02_dir.vpk", "pak02_dir.vpk.bak", "pak03_000.vpk",
                   "pak03_dir.vpk", "pak04_000.vpk", "pak04_dir.vpk", "pak05_dir.vpk", "readme.txt"}));
  EXPECT_EQ(read_file(mods_dir() / "pak02_dir.vpk"), read_file(library_file(a[0], "u1_dir.vpk")));
  EXPECT_EQ(read_file(mods_dir() / "pak04_000.vpk"), read_file(library_file(b[0], "u2_000.vpk")));
  EXPECT_EQ(read_file(mods_dir() / "pak05_dir.vpk"), read_file(library_file(c[0], "u1_dir.vpk")));
  EXPECT_EQ(read_file(mods_dir() / "pak01_dir.vpk"), "not the program's");
  EXPECT_FALSE(fs::exists(mods_dir() / ".zelv-staging"));

  const auto st = state();
  ASSERT_TRUE(st.deployed);
  EXPECT_EQ(st.deployed->folder, "dota_russian");
  EXPECT_EQ(record_names(*st.deployed), (Names{"pak02_dir.vpk", "pak03_dir.vpk", "pak03_000.vpk", "pak04_dir.vpk",
                                               "pak04_000.vpk", "pak05_dir.vpk"}));
  const auto* archive = st.deployed->files.find("pak03_000.vpk");
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->modId, b[0]);
  EXPECT_EQ(fs::path(archive->src), library_file(b[0], "u1_000.vpk"));
  EXPECT_EQ(archive->size, 4096u);
  EXPECT_EQ(archive->mtimeMs, fsutil::mtime_ms(library_file(b[0], "u1_000.vpk")));
  EXPECT_FALSE(st.deployed->mapsModId);
  EXPECT_EQ(saved_state(data).deployed, st.deployed);

  const auto s = status();
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(s.syncing);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.folderName, "dota_russian");
}

// The program places files, never links. A link under a planned pak name is replaced by the file
// even when what it leads to has the recorded size; one under another pak name, and a staging
// folder that is a link, are deleted as links. What they lead to, outside the game, stays.
TEST_F(ApplyTest, LinksInTheMountFolderAreReplacedOrDeletedNeverFollowed) {
  add_mods(1);
  ASSERT_TRUE(sync());
  const std::string ours = read_file(mods_dir() / "pak02_dir.vpk");
  const fs::path theirs = dir / "theirs";
  write_file(theirs / "same_size.vpk", std::string(ours.size(), 'x'));
  write_file(theirs / "pak09_dir.vpk", "theirs");
  write_file(theirs / "staging" / "pak02_dir.vpk", "theirs");
  fs::remove(mods_dir() / "pak02_dir.vpk");
  fs::create_symlink(theirs / "same_size.vpk", mods_dir() / "pak02_dir.vpk");
  fs::create_symlink(theirs / "pak09_dir.vpk", mods_dir() / "pak09_dir.vpk");
  fs::create_directory_symlink(theirs / "staging", mods_dir() / ".zelv-staging");
  const auto before = tree_stamps(theirs);

  ASSERT_TRUE(sync());
  EXPECT_EQ(names_in(mods_dir()), Names{"pak02_dir.vpk"});
  EXPECT_FALSE(fs::is_symlink(mods_dir() / "pak02_dir.vpk"));
  EXPECT_EQ(read_file(mods_dir() / "pak02_dir.vpk"), ours);
  EXPECT_EQ(tree_stamps(theirs), before);
}

TEST_F(ApplyTest, AnUnchangedSecondSyncRewritesNothingButTheStateFile) {
  // Everything that can take part: both program packages and the English add-on texts.
  write_file(game / "dota_addons" / "pack" / "resource" / "addon_english.txt", "addon en");
  edit_settings([](library::Settings& s) { s.gameLang = "english"; });
  ctl->lock_state()->library.state.texts = library::TextsState{{{"dota", "DOTA_Hello", "Hi there", "Hello"}}, {}};
  add_mods(2, {.archive_bytes = 1024});

  ASSERT_TRUE(sync());
  const auto st = state();
  ASSERT_TRUE(st.deployed);
  EXPECT_EQ(st.deployed->files.find("pak04_dir.vpk")->modId, "__texts");
  EXPECT_EQ(st.deployed->files.find("pak05_dir.vpk")->modId, "__english");
  EXPECT_EQ(read_file(game / "dota_dutch_addons" / "pack" / "resource" / "addon_dutch.txt"), "addon en");

  const auto game_before = tree_stamps(game);
  auto data_before = tree_stamps(data);
  ASSERT_TRUE(sync());
  EXPECT_EQ(tree_stamps(game), game_before);
  auto data_after = tree_stamps(data);
  EXPECT_NE(data_after["state.json"], data_before["state.json"]);
  data_before.erase("state.json");
  data_after.erase("state.json");
  EXPECT_EQ(data_after, data_before);
  EXPECT_EQ(state().deployed, st.deployed);
}

TEST_F(ApplyTest, OnlyWhatChangedIsCopied) {
  const auto ids = add_mods(3);
  ASSERT_TRUE(sync());
  auto before = tree_stamps(mods_dir());

  // A newer copy of the middle mod: only its pak file is replaced.
  shift_mtime(library_file(ids[1], "u1_dir.vpk"), std::chrono::seconds(5));
  ASSERT_TRUE(sync());
  auto after = tree_stamps(mods_dir());
  EXPECT_EQ(after["pak02_dir.vpk"], before["pak02_dir.vpk"]);
  EXPECT_NE(after["pak03_dir.vpk"].inode, before["pak03_dir.vpk"].inode);
  EXPECT_EQ(after["pak04_dir.vpk"], before["pak04_dir.vpk"]);

  // A placed copy of the wrong size is replaced although the record matches the source.
  fs::resize_file(mods_dir() / "pak04_dir.vpk", 3);
  // The recorded folder name differing in letter case only is the same folder.
  ctl->lock_state()->library.state.deployed->folder = "DOTA_Russian";
  before = tree_stamps(mods_dir());
  ASSERT_TRUE(sync());
  after = tree_stamps(mods_dir());
  EXPECT_EQ(after["pak02_dir.vpk"], before["pak02_dir.vpk"]);
  EXPECT_EQ(read_file(mods_dir() / "pak04_dir.vpk"), read_file(library_file(ids[2], "u1_dir.vpk")));

  // The first mod switched off: the others move up a number, the last number goes.
  set_enabled(ids[0], false);
  ASSERT_TRUE(sync());
  EXPECT_EQ(names_in(mods_dir()), (Names{"pak02_dir.vpk", "pak03_dir.vpk"}));
  EXPECT_EQ(read_file(mods_dir() / "pak02_dir.vpk"), read_file(library_file(ids[1], "u1_dir.vpk")));
  EXPECT_EQ(read_file(mods_dir() / "pak03_dir.vpk"), read_file(library_file(ids[2], "u1_dir.vpk")));
}

TEST_F(ApplyTest, NinetyNineModsOverflowIntoOneMergedPackageAtPak99) {
  const auto ids = add_mods(99);
  ASSERT_TRUE(sync());

  const auto st = state();
  ASSERT_TRUE(st.deployed);
  ASSERT_EQ(st.deployed->files.size(), 97u + 2u);
  EXPECT_EQ(st.deployed->files.find("pak02_dir.vpk")->modId, ids[0]);
  EXPECT_EQ(st.deployed->files.find("pak98_dir.vpk")->modId, ids[96]);
  EXPECT_EQ(st.deployed->files.find("pak99_dir.vpk")->modId, "__merged");
  EXPECT_EQ(st.deployed->files.find("pak99_000.vpk")->modId, "__merged");

  auto merged = vpk::open_archive(mods_dir() / "pak99_dir.vpk");
  ASSERT_TRUE(merged) << merged.error().text;
  Names paths;
  for (const auto& e : merged->entries) paths.emplace_back(e.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Names{"materials/gen_0097/u1.vmat_c", "materials/gen_0098/u1.vmat_c"}));
  EXPECT_EQ(*vpk::read_entry(*merged, merged->entries[0]), "gen_0097 unit 1");

  // The merge ran under a task that is gone again.
  const auto tasks = host->payloads("tasks");
  ASSERT_FALSE(tasks.empty());
  EXPECT_EQ(tasks.front().at(0).at("title"), i18n::tr("Склеиваю {0} модов в один файл", {"2"}));
  EXPECT_TRUE(tasks.back().empty());

  // Unchanged: the merged package is reused and stays in place.
  const auto before = tree_stamps(mods_dir());
  ASSERT_TRUE(sync());
  EXPECT_EQ(tree_stamps(mods_dir()), before);
}

TEST_F(ApplyTest, TheFirstMapsModsMapsArePlacedAndForeignMapsMovedAside) {
  add_mods(1);
  const auto first = add_mods(1, {.maps = true});
  const auto second = add_mods(1, {.maps = true});
  write_file(mods_dir() / "maps" / "theirs.vpk", "foreign");

  ASSERT_TRUE(sync());
  EXPECT_EQ(read_file(mods_dir() / "maps" / (first[0] + ".vpk")), "maps of " + first[0]);
  EXPECT_FALSE(fs::exists(mods_dir() / "maps" / "theirs.vpk"));
  auto names = names_in(mods_dir());
  ASSERT_EQ(names.size(), 5u);         // three pak files, maps and the folder moved aside
  const std::string aside = names[1];  // after "maps"
  EXPECT_TRUE(aside.starts_with("maps.backup-")) << aside;
  EXPECT_EQ(read_file(mods_dir() / aside / "theirs.vpk"), "foreign");
  EXPECT_EQ(state().deployed->mapsModId, first[0]);
  EXPECT_EQ(state().deployed->mapsKey, first[0] + ":1700000000000");

  // The maps mod switched off: its maps go, the next maps mod's come; the foreign folder stays.
  set_enabled(first[0], false);
  ASSERT_TRUE(sync());
  EXPECT_EQ(names_in(mods_dir() / "maps"), Names{second[0] + ".vpk"});
  EXPECT_EQ(read_file(mods_dir() / aside / "theirs.vpk"), "foreign");

  // Maps deleted behind the program's back come again.
  fs::remove_all(mods_dir() / "maps");
  ASSERT_TRUE(sync());
  EXPECT_EQ(names_in(mods_dir() / "maps"), Names{second[0] + ".vpk"});

  // No maps mod left: the program's maps are removed, nothing else.
  set_enabled(second[0], false);
  ASSERT_TRUE(sync());
  EXPECT_FALSE(fs::exists(mods_dir() / "maps"));
  EXPECT_EQ(names_in(mods_dir()), (Names{aside, "pak02_dir.vpk"}));
  EXPECT_FALSE(state().deployed->mapsModId);
}

TEST_F(ApplyTest, SwitchingTheMountMethodMovesTheModsAndEditsGameinfo) {
  const std::string original = read_file(game / "dota" / "gameinfo.gi");
  add_mods(2);
  write_file(mods_dir() / "pak01_dir.vpk", "the game's own");
  ASSERT_TRUE(sync());

  edit_settings([](library::Settings& s) { s.mount = "gameinfo"; });
  ASSERT_TRUE(sync());
  EXPECT_EQ(names_in(mods_dir()), Names{"pak01_dir.vpk"});
  EXPECT_EQ(names_in(mods_dir("dota_123")), (Names{"pak02_dir.vpk", "pak03_dir.vpk"}));
  EXPECT_TRUE(gameinfo::is_mounted_text(read_file(game / "dota" / "gameinfo.gi"), "dota_123"));
  EXPECT_EQ(state().deployed->folder, "dota_123");
  EXPECT_TRUE(state().everPatched);
  const auto s = status();
  EXPECT_TRUE(s.patched);
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.mount, "gameinfo");
  EXPECT_TRUE(host->notifications().empty()) << "the first mount is not announced";

  edit_settings([](library::Settings& s) { s.mount = "language"; });
  ASSERT_TRUE(sync());
  EXPECT_EQ(read_file(game / "dota" / "gameinfo.gi"), original);
  EXPECT_TRUE(names_in(mods_dir("dota_123")).empty());
  EXPECT_EQ(names_in(mods_dir()), (Names{"pak01_dir.vpk", "pak02_dir.vpk", "pak03_dir.vpk"}));
  EXPECT_FALSE(status().patched);
}

TEST_F(ApplyTest, TheStartUpSyncLeavesGameinfoAloneWhileALaterSyncMounts) {
  const std::string original = read_file(game / "dota" / "gameinfo.gi");
  edit_settings([](library::Settings& s) {
    s.mount = "gameinfo";
    s.autoRepair = false;
  });
  const auto ids = add_mods(1);

  ASSERT_TRUE(sync(false, /*pass_through=*/false));
  EXPECT_EQ(read_file(game / "dota" / "gameinfo.gi"), original);
  EXPECT_TRUE(fs::exists(mods_dir("dota_123") / "pak02_dir.vpk"));
  EXPECT_FALSE(status().patched);

  ASSERT_TRUE(sync(false, /*pass_through=*/true));
  EXPECT_TRUE(gameinfo::is_mounted_text(read_file(game / "dota" / "gameinfo.gi"), "dota_123"));
  EXPECT_TRUE(status().connected);

  // With no mod switched on the line is left as it is, forced or not.
  write_file(game / "dota" / "gameinfo.gi", original);
  set_enabled(ids[0], false);
  ASSERT_TRUE(sync(false, true));
  EXPECT_EQ(read_file(game / "dota" / "gameinfo.gi"), original);
}

TEST_F(ApplyTest, WhileTheGameRunsTheChangeWaitsForItsExit) {
  add_mods(1);
  write_file(running_marker, "1");
  EXPECT_FALSE(sync());
  auto s = status();
  EXPECT_TRUE(s.running);
  EXPECT_TRUE(s.pending);
  EXPECT_FALSE(s.syncing);
  EXPECT_FALSE(fs::exists(mods_dir()));

  // The game exits; the tick's sync asks for the notification.
  fs::remove(running_marker);
  EXPECT_TRUE(sync(/*notify=*/true));
  s = status();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.pending);
  EXPECT_TRUE(fs::exists(mods_dir() / "pak02_dir.vpk"));
  using Note = std::pair<std::string, std::string>;
  EXPECT_EQ(host->notifications(), (std::vector<Note>{{i18n::tr("Изменения применены"),
                                                       i18n::tr("Dota закрыта — моды обновлены, можно запускать.")}}));

  ctl->notifications = false;
  EXPECT_TRUE(sync(/*notify=*/true));
  EXPECT_EQ(host->notifications().size(), 1u);
}

TEST_F(ApplyTest, WithoutAGameFolderTheChangeStaysPending) {
  add_mods(1);
  ctl->lock_state()->status.gameDir.reset();
  EXPECT_FALSE(sync());
  const auto s = status();
  EXPECT_TRUE(s.pending);
  EXPECT_FALSE(s.syncing);
  EXPECT_FALSE(state().deployed);
  EXPECT_FALSE(fs::exists(mods_dir()));
}

TEST_F(ApplyTest, ALockedPakFileIsRetriedUntilItIsFree) {
  const auto ids = add_mods(2);
  ASSERT_TRUE(sync());
  set_enabled(ids[0], false);

  std::vector<int> sleeps;
  fsutil::test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
  int attempts = 0;
  const fs::path locked = mods_dir() / "pak03_dir.vpk";
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op == fsutil::test_hooks::Op::Remove && p == locked && attempts++ < 3)
      return std::make_error_code(std::errc::device_or_resource_busy);
    return {};
  });

  ASSERT_TRUE(sync());
  EXPECT_EQ(sleeps, (std::vector<int>{60, 120, 180}));
  EXPECT_EQ(names_in(mods_dir()), Names{"pak02_dir.vpk"});
  EXPECT_EQ(read_file(mods_dir() / "pak02_dir.vpk"), read_file(library_file(ids[1], "u1_dir.vpk")));
}

TEST_F(ApplyTest, AFailureWhileMovingInKeepsTheRecordTrueToTheDiskAndTheNextSyncRepairs) {
  const auto ids = add_mods(3);  // the packages of the first two have the same size
  ASSERT_TRUE(sync());
  set_enabled(ids[0], false);  // both remaining mods move up a number: two files to move in

  std::vector<int> sleeps;
  fsutil::test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
  const fs::path held = mods_dir() / "pak03_dir.vpk";
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op == fsutil::test_hooks::Op::Rename && p == held)
      return std::make_error_code(std::errc::device_or_resource_busy);
    return {};
  });

  EXPECT_FALSE(sync());
  EXPECT_EQ(sleeps.size(), 5u);
  const std::string busy =
      i18n::tr("Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) и попробуй ещё раз.");
  EXPECT_EQ(status().error, busy);
  EXPECT_TRUE(status().pending);
  EXPECT_EQ(error_toasts(), Names{busy});
  EXPECT_EQ(names_in(mods_dir()), Names{"pak02_dir.vpk"});

  // The record holds what lies there: the second mod at pak02, nothing else.
  const auto record = *state().deployed;
  EXPECT_EQ(record_names(record), Names{"pak02_dir.vpk"});
  EXPECT_EQ(fs::path(record.files.find("pak02_dir.vpk")->src), library_file(ids[1], "u1_dir.vpk"));
  EXPECT_EQ(saved_state(data).deployed, record);

  // Back to the old plan with the file free again: pak02 must hold the first mod once more, though
  // its copy there once matched it in source, size and time.
  fsutil::test_hooks::set_fault_hook({});
  set_enabled(ids[0], true);
  ASSERT_TRUE(sync());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_file(mods_dir() / fmt::format("pak0{}_dir.vpk", i + 2)),
              read_file(library_file(ids[i], "u1_dir.vpk")));
  EXPECT_FALSE(status().error);
}

// A run killed while it wrote into the game left its staged copy in the mount folder and temporary
// files of gameinfo.gi and autoexec.cfg beside them. The next run's sync clears them, however
// shortly before it they were made; a temporary file of a write another running program has under
// way stays.
TEST_F(ApplyTest, WhatAKilledRunLeftInTheGameGoesWithTheNextSync) {
  add_mods(1);
  ChildProcess ended({"true"});
  ASSERT_TRUE(ended.started());
  ASSERT_EQ(ended.wait(300'000), 0);
  ChildProcess runs({"sleep", "600"});
  ASSERT_TRUE(runs.started());
  const std::string dead = std::to_string(ended.pid());
  const std::string self = std::to_string(platform::process_id());
  const std::string now = std::to_string(fsutil::now_ms());
  struct Case {
    fs::path path;
    bool stays;
  };
  const std::vector<Case> cases = {
      {mods_dir() / ".zelv-staging" / "pak02_dir.vpk", false},
      {game / "dota" / ("gameinfo.gi.zelv-" + dead + "-1000.tmp"), false},
      {game / "dota" / "cfg" / ("autoexec.cfg.zelv-" + dead + "-1000.tmp"), false},
      {game / "dota" / ("gameinfo.gi.zelv-" + dead + "-" + now + ".tmp"), false},  // killed a moment ago
      {game / "dota" / ("gameinfo.gi.zelv-" + self + "-" + now + ".tmp"), false},  // an earlier process of this id
      {game / "dota" / ("gameinfo.gi.zelv-" + std::to_string(runs.pid()) + "-" + now + ".tmp"), true},
      {game / "dota" / "gameinfo.gi.zelv-x.tmp", true},  // not a name the program makes
  };
  for (const Case& c : cases) write_file(c.path, "left");
  ASSERT_TRUE(sync());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
  EXPECT_EQ(names_in(mods_dir()), Names{"pak02_dir.vpk"});
}

TEST_F(ApplyTest, TheGamesOwnFoldersAreNeverAMountFolder) {
  add_mods(1);
  write_file(game / "dota" / "pak02_dir.vpk", "the game's");
  write_file(game / "core" / "pak02_dir.vpk", "the game's");
  struct Case {
    const char* mount;
    const char* modFolder;
    const char* gameLang;
    const char* folder;  // the name refused
  };
  const Case cases[] = {
      {"gameinfo", "dota", "russian", "dota"},
      {"gameinfo", "Core", "russian", "Core"},
      {"gameinfo", "../dota", "russian", "../dota"},
      {"gameinfo", "", "russian", ""},
      {"gameinfo", "dota_russian", "russian", "dota_russian"},
      {"language", "dota_123", "../../x", "dota_../../x"},
  };
  for (const auto& c : cases) {
    edit_settings([&](library::Settings& s) {
      s.mount = c.mount;
      s.modFolder = c.modFolder;
      s.gameLang = c.gameLang;
    });
    EXPECT_FALSE(sync()) << c.modFolder << " " << c.gameLang;
    EXPECT_EQ(status().error, i18n::tr("Папка «{0}» не подходит для модов — выбери другую в настройках", {c.folder}));
  }
  EXPECT_FALSE(state().deployed);

  // A stored record naming the game's own folder: that folder is never emptied.
  edit_settings([](library::Settings& s) {
    s.mount = "gameinfo";
    s.modFolder = "dota_123";
    s.gameLang = "russian";
  });
  library::Deployed stored;
  stored.folder = "core";
  stored.mapsModId = "gen_0000";
  ctl->lock_state()->library.state.deployed = stored;
  ASSERT_TRUE(sync());
  EXPECT_EQ(read_file(game / "core" / "pak02_dir.vpk"), "the game's");
  EXPECT_EQ(read_file(game / "dota" / "pak02_dir.vpk"), "the game's");
  EXPECT_TRUE(fs::exists(game / "dota_123" / "pak02_dir.vpk"));
}

}  // namespace
}  // namespace zelv::test

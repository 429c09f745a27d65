#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "core/fsutil/fsutil.hpp"
#include "core/language/language.hpp"
#include "core/texts/addon_texts.hpp"
#include "core/texts/english_fix.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "support/child_process.hpp"
#include "support/placed_game.hpp"

namespace zelv::texts {
namespace {
namespace fs = std::filesystem;

class EnglishFixTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path game = tmp / "game";
  fs::path data = tmp / "data";
  fs::path vpk = english_fix_path(data);

  void SetUp() override {
    i18n::set_lang("ru");
    test::write_pak(game, {
                              {"resource/localization/dota_english.txt", "pak dota en"},
                              {"resource/localization/dota_russian.txt", "pak dota ru"},
                              {"resource/localization/abilities_english.txt", "pak abilities en"},
                              {"resource/subtitles/hero_english.vtt", "pak vtt"},
                              {"resource/localization/english.txt", "no underscore: not a text of the fix"},
                              {"scripts/npc/npc_heroes.txt", "heroes"},
                          });
    test::write_file(game / "core/Resource/Subtitles/Intro_English.vtt", "core vtt");
    test::write_file(game / "core/resource/localization/dota_english.txt", "core dota en");
    test::write_file(game / "core/resource/localization/core_russian.txt", "not English");
    test::write_file(game / "dota_addons/pack/resource/addon_english.txt", "addon en");
    test::write_file(game / "dota_addons/pack/Resource/Deep/Other_ENGLISH.TXT", "addon en 2");
    test::write_file(game / "dota_addons/pack/readme.txt", "not English");
  }
  EnglishFixInputs needed(std::optional<library::EnglishFix> stored = {}) { return {game, true, std::move(stored)}; }
};

TEST_F(EnglishFixTest, NeededOnlyForEnglishInALanguageFolder) {
  EXPECT_TRUE(english_fix_needed("language", "english"));
  EXPECT_TRUE(english_fix_needed("", "english"));
  EXPECT_FALSE(english_fix_needed("gameinfo", "english"));
  EXPECT_FALSE(english_fix_needed("language", "English"));
  EXPECT_FALSE(english_fix_needed("language", "russian"));

  const library::EnglishFix stored{"old", 1, 0, 1, 1};
  for (const EnglishFixInputs& in :
       {EnglishFixInputs{game, false, stored}, EnglishFixInputs{std::nullopt, true, stored}}) {
    auto run = run_english_fix(data, in, /*force=*/true);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->outcome.vpk);
    EXPECT_FALSE(run->record);
  }
  EXPECT_FALSE(fs::exists(data / "english-fix"));
}

TEST_F(EnglishFixTest, BuildsTheCarrierPackageAndAddonCopy) {
  auto run = run_english_fix(data, needed(), false);
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(run->outcome.vpk, vpk);
  EXPECT_TRUE(run->outcome.rebuilt);
  EXPECT_TRUE(run->outcome.first);
  ASSERT_TRUE(run->record);

  const auto files = test::package_files(vpk);
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"resource/localization/dota_dutch.txt", "core dota en"},  // the core file replaces the entry
                       {"resource/localization/abilities_dutch.txt", "pak abilities en"},
                       {"resource/subtitles/hero_dutch.vtt", "pak vtt"},
                       {"resource/subtitles/intro_dutch.vtt", "core vtt"},
                   }));
  EXPECT_EQ(test::read_file(data / "english-fix/addons/pack/resource/addon_dutch.txt"), "addon en");
  EXPECT_EQ(test::read_file(data / "english-fix/addons/pack/Resource/Deep/Other_dutch.TXT"), "addon en 2");
  EXPECT_FALSE(fs::exists(data / "english-fix/addons/pack/readme.txt"));
  EXPECT_FALSE(fs::exists(data / "english-fix/.stage"));

  const library::EnglishFix& r = *run->record;
  EXPECT_EQ(r.sig, language::game_texts_sig(game));
  EXPECT_EQ(r.addons, 2u);
  EXPECT_EQ(r.files, 4u + 2u);
  EXPECT_EQ(r.size, fs::file_size(vpk));
  EXPECT_GT(r.builtAt, 0);
}

TEST_F(EnglishFixTest, RebuiltOnlyWhenTheGamePackageChanges) {
  auto first = run_english_fix(data, needed(), false);
  ASSERT_TRUE(first && first->record);
  test::set_mtime_ms(vpk, 1'000'000'000'000);  // to see whether the file is written again
  const auto built_time = fs::last_write_time(vpk);

  auto reused = run_english_fix(data, needed(first->record), false);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->outcome.vpk, vpk);
  EXPECT_FALSE(reused->outcome.rebuilt);
  EXPECT_FALSE(reused->record);
  EXPECT_EQ(fs::last_write_time(vpk), built_time);

  // A game update: the package's time changes, so does the signature.
  test::set_mtime_ms(game / "dota/pak01_dir.vpk", 1'700'000'000'000);
  auto updated = run_english_fix(data, needed(first->record), false);
  ASSERT_TRUE(updated && updated->record);
  EXPECT_TRUE(updated->outcome.rebuilt);
  EXPECT_FALSE(updated->outcome.first);
  EXPECT_NE(updated->record->sig, first->record->sig);
  EXPECT_NE(fs::last_write_time(vpk), built_time);

  // Forced, or the package file deleted: built again with a current signature.
  auto forced = run_english_fix(data, needed(updated->record), true);
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->outcome.rebuilt);
  fs::remove(vpk);
  auto restored = run_english_fix(data, needed(updated->record), false);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->outcome.rebuilt);
  EXPECT_TRUE(fs::exists(vpk));
}

TEST_F(EnglishFixTest, NoEnglishTextsAndBrokenGame) {
  auto first = run_english_fix(data, needed(), false);
  ASSERT_TRUE(first);
  const std::string before = test::read_file(vpk);

  // A broken game package: its error, the previous package left in place.
  test::write_file(game / "dota/pak01_dir.vpk", "broken");
  auto broken = run_english_fix(data, needed(first->record), true);
  ASSERT_FALSE(broken);
  EXPECT_EQ(test::read_file(vpk), before);

  // Neither the package nor the core folder holds an English text.
  test::write_pak(game, {{"resource/localization/dota_russian.txt", "ru"}});
  fs::remove_all(game / "core");
  auto none = run_english_fix(data, needed(first->record), true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "В файлах Dota не нашлось английских текстов");
  EXPECT_EQ(test::read_file(vpk), before);

  // No add-on folder: no add-on files, and the old copy is gone.
  test::write_pak(game, {{"resource/localization/dota_english.txt", "en"}});
  fs::remove_all(game / "dota_addons");
  auto bare = run_english_fix(data, needed(first->record), true);
  ASSERT_TRUE(bare && bare->record);
  EXPECT_EQ(bare->record->addons, 0u);
  EXPECT_EQ(bare->record->files, 1u);
  EXPECT_FALSE(fs::exists(data / "english-fix/addons"));
}

class AddonSync : public EnglishFixTest {
 protected:
  fs::path dutch = game / "dota_dutch_addons";
  AddonSyncInputs inputs(std::string lang, std::optional<library::AddonTexts> stored) {
    return {game, lang, english_fix_needed("language", lang), std::move(stored)};
  }
  // The sync, with the records it saves before writing kept in `saved`.
  fsutil::FsResult<std::optional<library::AddonTexts>> sync(const AddonSyncInputs& in, bool install) {
    return sync_addon_texts(data, in, install, [this](const library::AddonTexts& r) -> fsutil::FsResult<void> {
      saved.push_back(r);
      return {};
    });
  }
  std::vector<library::AddonTexts> saved;
};

TEST_F(AddonSync, CopiesRefreshesAndRemoves) {
  ASSERT_TRUE(run_english_fix(data, needed(), false));
  EXPECT_EQ(addon_texts_folder("english"), "dota_dutch_addons");
  EXPECT_EQ(addon_texts_folder("russian"), "dota_russian_addons");

  test::write_file(dutch / "foreign.txt", "not ours");
  auto placed = sync(inputs("english", std::nullopt), true);
  ASSERT_TRUE(placed && *placed) << (placed ? "" : placed.error().text);
  const library::AddonTexts record = **placed;
  EXPECT_EQ(record.folder, "dota_dutch_addons");
  std::vector<std::string> files = record.files;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"pack/Resource/Deep/Other_dutch.TXT", "pack/resource/addon_dutch.txt"}));
  EXPECT_EQ(test::read_file(dutch / "pack/resource/addon_dutch.txt"), "addon en");
  // The folders made for the copies, not the one that was there.
  ASSERT_TRUE(record.dirs);
  std::vector<std::string> dirs = *record.dirs;
  std::sort(dirs.begin(), dirs.end());
  EXPECT_EQ(dirs,
            (std::vector<std::string>{"dota_dutch_addons/pack", "dota_dutch_addons/pack/Resource",
                                      "dota_dutch_addons/pack/Resource/Deep", "dota_dutch_addons/pack/resource"}));
  EXPECT_EQ(saved, std::vector<library::AddonTexts>{record});

  // Again with the same state: the copies are refreshed, nothing is lost; the record already said
  // so and is not saved again.
  test::write_file(dutch / "pack/resource/addon_dutch.txt", "stale");
  auto again = sync(inputs("english", record), true);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, record);
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(test::read_file(dutch / "pack/resource/addon_dutch.txt"), "addon en");

  // Another game language: the copies are removed, the folders they leave empty pruned, files of
  // others kept.
  auto removed = sync(inputs("russian", record), true);
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ(**removed, library::AddonTexts{});
  EXPECT_FALSE(fs::exists(dutch / "pack"));
  EXPECT_EQ(test::read_file(dutch / "foreign.txt"), "not ours");
  EXPECT_FALSE(fs::exists(game / "dota_russian_addons"));

  // Back to English, then placing switched off (removal from the game): all gone, with the folders
  // made for the copies; the folder that was there before them stays.
  fs::remove(dutch / "foreign.txt");
  auto back = sync(inputs("english", **removed), true);
  ASSERT_TRUE(back && *back);
  auto off = sync(inputs("english", **back), false);
  ASSERT_TRUE(off && *off);
  EXPECT_EQ(**off, library::AddonTexts{});
  EXPECT_TRUE(fs::is_directory(dutch));
  EXPECT_TRUE(fs::is_empty(dutch));

  // Without a game folder nothing happens.
  auto no_game = sync({std::nullopt, "english", true, record}, true);
  ASSERT_TRUE(no_game);
  EXPECT_FALSE(*no_game);
}

TEST_F(AddonSync, StoredNamesStayInsideTheGameAndCopyFailuresKeepTheRecord) {
  test::write_file(tmp / "outside.txt", "keep");
  test::write_file(game / "outside2.txt", "keep");
  const library::AddonTexts hostile{"..", {"outside.txt"}, std::nullopt};
  const library::AddonTexts hostile_files{"dota_dutch_addons", {"../outside2.txt", "/etc/hostname"}, std::nullopt};
  ASSERT_TRUE(sync(inputs("english", hostile), false));
  ASSERT_TRUE(sync(inputs("english", hostile_files), false));
  EXPECT_TRUE(fs::exists(tmp / "outside.txt"));
  EXPECT_TRUE(fs::exists(game / "outside2.txt"));

  ASSERT_TRUE(run_english_fix(data, needed(), false));
  test::write_file(dutch, "a file where the folder should be");
  auto failed = sync(inputs("english", std::nullopt), true);
  EXPECT_FALSE(failed);
}

// The record of the copy is saved before the copy makes a folder or puts a file in place: a kill at
// any point leaves nothing that no record names. A text the game has at one of the copies' places
// is its own: never replaced, never recorded, so never removed.
TEST_F(AddonSync, TheRecordIsSavedBeforeTheCopyWritesAndTheGamesOwnTextsStay) {
  ASSERT_TRUE(run_english_fix(data, needed(), false));
  test::write_file(dutch / "pack/Resource/Deep/Other_dutch.TXT", "the game's");
  const auto before = test::tree_of(game);

  auto refused = sync_addon_texts(data, inputs("english", std::nullopt), true,
                                  [](const library::AddonTexts&) -> fsutil::FsResult<void> {
                                    return std::unexpected(fsutil::FsError::other("no space"));
                                  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "no space");
  EXPECT_EQ(test::tree_of(game), before);

  std::optional<library::AddonTexts> planned;
  auto placed = sync_addon_texts(data, inputs("english", std::nullopt), true,
                                 [&](const library::AddonTexts& r) -> fsutil::FsResult<void> {
                                   EXPECT_EQ(test::tree_of(game), before) << "written before the record was saved";
                                   planned = r;
                                   return {};
                                 });
  ASSERT_TRUE(placed && *placed) << (placed ? "" : placed.error().text);
  EXPECT_EQ(planned, **placed);
  EXPECT_EQ((**placed).files, std::vector<std::string>{"pack/resource/addon_dutch.txt"});
  EXPECT_EQ((**placed).dirs, std::vector<std::string>{"dota_dutch_addons/pack/resource"});
  EXPECT_EQ(test::read_file(dutch / "pack/resource/addon_dutch.txt"), "addon en");
  EXPECT_EQ(test::read_file(dutch / "pack/Resource/Deep/Other_dutch.TXT"), "the game's");

  // Taken out again: the game's folders and its text stay as they were.
  auto off = sync(inputs("english", **placed), false);
  ASSERT_TRUE(off && *off);
  EXPECT_EQ(**off, library::AddonTexts{});
  EXPECT_EQ(test::tree_of(game), before);
}

// A made folder that someone else put a file into is left with it, and no longer the program's;
// one that cannot be removed stays recorded and is named. A record of an earlier version, without
// the list, takes its folder and the folders on the way to its files for the program's.
TEST_F(AddonSync, RemovalTakesOnlyTheFoldersTheProgramMadeWhenEmpty) {
  test::write_file(dutch / "a" / "x_dutch.txt", "ours");
  test::write_file(dutch / "b" / "y_dutch.txt", "ours");
  test::write_file(dutch / "b" / "user.txt", "someone else's");
  test::write_file(dutch / "c" / "z_dutch.txt", "ours");
  fs::create_directories(dutch / "d");  // the game's own empty folder
  library::AddonTexts stored{
      "dota_dutch_addons",
      {"a/x_dutch.txt", "b/y_dutch.txt", "c/z_dutch.txt"},
      std::vector<std::string>{"dota_dutch_addons/a", "dota_dutch_addons/b", "dota_dutch_addons/c"}};
  fsutil::test_hooks::set_sleep_hook([](int) {});
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Remove && p == dutch / "c")
      return std::make_error_code(std::errc::permission_denied);
    return std::error_code();
  });
  const AddonRemoval removal = remove_addon_texts(game, stored);
  fsutil::test_hooks::set_fault_hook({});
  ASSERT_TRUE(removal.error);
  EXPECT_EQ(removal.error->kind, fsutil::FsErrorKind::Busy);
  EXPECT_EQ(removal.failed, dutch / "c");
  EXPECT_EQ(removal.record, (library::AddonTexts{std::nullopt, {}, std::vector<std::string>{"dota_dutch_addons/c"}}));
  EXPECT_FALSE(fs::exists(dutch / "a"));
  EXPECT_EQ(test::tree_of(dutch),
            (std::map<std::string, std::string>{
                {"b", "<dir>"}, {"b/user.txt", "someone else's"}, {"c", "<dir>"}, {"d", "<dir>"}}));

  // Again, now that it can go: nothing of the program's is left.
  EXPECT_EQ(remove_addon_texts(game, removal.record).record, library::AddonTexts{});
  EXPECT_FALSE(fs::exists(dutch / "c"));

  test::write_file(dutch / "e" / "f" / "w_dutch.txt", "ours");
  const AddonRemoval legacy =
      remove_addon_texts(game, library::AddonTexts{"dota_dutch_addons", {"e/f/w_dutch.txt"}, std::nullopt});
  EXPECT_FALSE(legacy.error);
  EXPECT_EQ(legacy.record, library::AddonTexts{});
  EXPECT_FALSE(fs::exists(dutch / "e"));
  EXPECT_TRUE(fs::is_directory(dutch / "d")) << "on the way to none of its files: the game's";
}

// A copy killed before its rename left its temporary file in the folder it made, which no record
// names yet (a first copy), or in the recorded folder. The next sync removes such files, and the
// folders they alone kept; a file another running program is writing stays.
TEST_F(AddonSync, WhatKilledCopiesLeftGoesWithTheFoldersItAloneKept) {
  test::ChildProcess ended({"true"});
  ASSERT_TRUE(ended.started());
  ASSERT_EQ(ended.wait(300'000), 0);
  test::ChildProcess runs({"sleep", "600"});
  ASSERT_TRUE(runs.started());
  auto temp_name = [](pid_t pid) { return fmt::format("addon_dutch.txt.zelv-{}-{}.tmp", pid, fsutil::now_ms()); };
  const fs::path killed = dutch / "pack" / "resource" / temp_name(ended.pid());

  // Not placing (the gameinfo mount): the unrecorded folder of the carrier goes whole.
  test::write_file(killed, "half");
  ASSERT_TRUE(sync(inputs("english", std::nullopt), false));
  EXPECT_FALSE(fs::exists(dutch));

  // Another game language now: the recorded folder is cleared; another program's write stays.
  test::write_file(killed, "half");
  const fs::path under_way = dutch / temp_name(runs.pid());
  test::write_file(under_way, "being written");
  ASSERT_TRUE(sync(inputs("russian", library::AddonTexts{"dota_dutch_addons", {}, std::nullopt}), true));
  EXPECT_FALSE(fs::exists(dutch / "pack"));
  EXPECT_TRUE(fs::exists(under_way));
}

}  // namespace
}  // namespace zelv::texts

namespace zelv::texts {
namespace {

TEST(EnglishFixState, AddonFoldersTheProgramMayHaveWrittenInto) {
  struct Case {
    std::optional<std::string> stored;
    const char* lang;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {std::nullopt, "english", {"dota_dutch_addons"}},
      {"dota_dutch_addons", "english", {"dota_dutch_addons"}},
      {"dota_dutch_addons", "russian", {"dota_dutch_addons", "dota_russian_addons"}},
      {"dota", "russian", {"dota_russian_addons"}},  // never one of the game's own folders
      {"..", "russian", {"dota_russian_addons"}},
      {"a/b", "russian", {"dota_russian_addons"}},
  };
  for (const auto& c : cases) {
    library::State s = library::default_state();
    s.settings.gameLang = c.lang;
    if (c.stored) s.addonTexts = library::AddonTexts{*c.stored, {"x.txt"}, std::nullopt};
    EXPECT_EQ(addon_texts_folders(s), c.folders) << c.stored.value_or("none") << " " << c.lang;
  }
}

TEST(EnglishFixState, InputsFromTheSettings) {
  library::State s = library::default_state();
  s.settings.gameDir = "/g";
  s.englishFix = library::EnglishFix{"sig", 1, 0, 2, 3};
  s.addonTexts = library::AddonTexts{"dota_dutch_addons", {"a.txt"}, std::nullopt};
  auto fix = english_fix_inputs(s);
  EXPECT_EQ(fix.gameDir, std::filesystem::path("/g"));
  EXPECT_TRUE(fix.needed);
  EXPECT_EQ(fix.stored, s.englishFix);
  auto addons = addon_sync_inputs(s);
  EXPECT_EQ(addons.gameLang, "english");
  EXPECT_TRUE(addons.needed);
  EXPECT_EQ(addons.stored, s.addonTexts);

  s.settings.mount = "gameinfo";
  s.settings.gameDir = "";
  fix = english_fix_inputs(s);
  EXPECT_FALSE(fix.gameDir);
  EXPECT_FALSE(fix.needed);
  EXPECT_FALSE(addon_sync_inputs(s).needed);
}

}  // namespace
}  // namespace zelv::texts

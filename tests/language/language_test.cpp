/*
 * Tests the game-language helpers: the fixed language table and its JSON list, the mapping of
 * English to the carrier language, and reading the language from a Steam app manifest. It also
 * covers the size-and-time signature of the game's text packages, renaming English file names to
 * the carrier's, and the directory walks that find such files. FakeSteam and TempDir build real
 * files for each test, so the file cases go through the filesystem.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/language/language.hpp"
#include "features/game_fingerprint.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::language {
namespace {
namespace fs = std::filesystem;

TEST(Languages, TableInItsFixedOrder) {
  const auto table = game_languages();
  ASSERT_EQ(table.size(), 27u);
  const json::Value list = list_languages();
  ASSERT_EQ(list.size(), 27u);
  // Entries are objects with an id and a label, in the table's order, and the label is the
  // language's own name.
  EXPECT_EQ(json::dump_compact(list[0]), R"j({"id":"english","label":"English"})j");
  EXPECT_EQ(json::dump_compact(list[26]), R"j({"id":"bulgarian","label":"Български"})j");
  EXPECT_EQ(json::dump_compact(list[6]), R"j({"id":"latam","label":"Español (Latinoamérica)"})j");
  EXPECT_EQ(list[13]["label"], "简体中文");
  // Ids in the list match the table position by position.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(list[i]["id"], std::string(table[i].id));
  EXPECT_TRUE(is_game_language("koreana"));
  EXPECT_FALSE(is_game_language("dutch"));
  // Ids match case-sensitively, so "English" is not a game language.
  EXPECT_FALSE(is_game_language("English"));
  EXPECT_FALSE(is_game_language(""));
}

TEST(Languages, CarrierLanguage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"english", "dutch"}, {"russian", "russian"}, {"dutch", "dutch"}, {"", ""}, {"English", "English"}};
  for (const auto& [lang, carrier] : cases) EXPECT_EQ(carrier_language(lang), carrier) << lang;
}

TEST(Languages, ManifestLanguage) {
  test::TempDir tmp;
  test::FakeSteam steam(tmp / "disk");
  test::FakeGameOptions opts;
  opts.manifest_language = "russian";
  const fs::path game = steam.install_game(steam.dir(), opts);
  EXPECT_EQ(game_language_from_manifest(game), "russian");
  // A trailing slash on the game path gives the same result.
  EXPECT_EQ(game_language_from_manifest(game.string() + "/"), "russian");

  // The manifest lies under steamapps of the library that install_game used, and each case below
  // overwrites it.
  const fs::path manifest = steam.dir() / "steamapps/appmanifest_570.acf";
  // Keys match regardless of case, and a leading byte-order mark is skipped. An empty value, a
  // block in place of a value, text that is not UTF-8, a cut-off file and an empty file all give
  // no language.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {test::appmanifest_570(""), std::nullopt},
      {test::appmanifest_570("schinese", "\r\n"), "schinese"},
      {"\xEF\xBB\xBF" + test::appmanifest_570("german"), "german"},
      {"\"appstate\" { \"userconfig\" { \"LANGUAGE\" \"polish\" } }", "polish"},
      {"\"AppState\" { \"UserConfig\" { \"language\" { } } }", std::nullopt},
      {test::appmanifest_570("german\xFF"), std::nullopt},  // not UTF-8
      {"\"AppState\" { \"UserConfig\" { \"lang", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    test::write_file(manifest, text);
    EXPECT_EQ(game_language_from_manifest(game), want) << text;
  }
  fs::remove(manifest);
  // With no manifest file there is no language.
  EXPECT_EQ(game_language_from_manifest(game), std::nullopt);
  // Fewer than three parents.
  EXPECT_EQ(game_language_from_manifest("/game"), std::nullopt);
  EXPECT_EQ(game_language_from_manifest("a/game"), std::nullopt);
}

TEST(Languages, TextsSignatureAndFingerprint) {
  test::TempDir tmp;
  const fs::path game = tmp / "game";
  // Without dota/pak01_dir.vpk the signature is "-". The fingerprint joins the dota and core
  // package signatures with "|".
  EXPECT_EQ(game_texts_sig(game), "-");
  EXPECT_EQ(features::game_fingerprint(game), "-|-");

  const fs::path pak = game / "dota/pak01_dir.vpk";
  test::write_file(pak, "12345");
  using namespace std::chrono;
  // 1'700'000'000'123'600 microseconds is 1700000000123.6 ms, which the signature writes as
  // 1700000000124, so the time is rounded to the nearest millisecond. The part before the colon is
  // the file size, 5 bytes.
  const auto when = sys_time<microseconds>(microseconds(1'700'000'000'123'600));
  fs::last_write_time(pak, file_clock::from_sys(when));
  EXPECT_EQ(game_texts_sig(game), "5:1700000000124");
  EXPECT_EQ(features::game_fingerprint(game), "5:1700000000124|-");

  const fs::path core = game / "core/pak01_dir.vpk";
  test::write_file(core, "");
  // An empty core package with a time of 86'400'000 ms gives "0:86400000" as the second half.
  fs::last_write_time(core, file_clock::from_sys(sys_time<milliseconds>(milliseconds(86'400'000))));
  EXPECT_EQ(features::game_fingerprint(game), "5:1700000000124|0:86400000");

  // A game update that replaces the package changes the signature.
  test::write_file(pak, "123456");
  EXPECT_NE(game_texts_sig(game), "5:1700000000124");
  // Removing the dota package returns its half to "-" while the core half stays.
  fs::remove(pak);
  EXPECT_EQ(features::game_fingerprint(game), "-|0:86400000");
}

TEST(Languages, EnglishNamesToTheCarrier) {
  // Only an _english right before the final extension of the last path component changes. The
  // match ignores case while the rest keeps its own case. "english" without an underscore, or
  // before a second extension, stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"resource/localization/abilities_english.txt", "resource/localization/abilities_dutch.txt"},
      {"ABILITIES_ENGLISH.TXT", "ABILITIES_dutch.TXT"},
      {"sub_English.VTT", "sub_dutch.VTT"},
      {"dota_english.txt.bak", "dota_english.txt.bak"},
      {"english.txt", "english.txt"},
      {"a_english.txt/b_english.txt", "a_english.txt/b_dutch.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(english_to_carrier_name(in), out) << in;
}

TEST(Languages, FindEnglishFilesSixLevelsDeep) {
  test::TempDir tmp;
  const fs::path root = tmp / "addons";
  test::write_file(root / "a_english.txt", "");
  test::write_file(root / "a_russian.txt", "");
  test::write_file(root / "1/2/3/4/5/6/deep_english.vtt", "");
  test::write_file(root / "1/2/3/4/5/6/7/deeper_english.txt", "");
  test::write_file(tmp / "outside/x_english.txt", "");
  // The link inside the root leads to a file that is not in the result, so directory links are not
  // followed.
  fs::create_directory_symlink(tmp / "outside", root / "link");
  auto found = find_english_files(root);
  std::sort(found.begin(), found.end());
  // deep_english.vtt lies six folders down and is found, while deeper_english.txt lies seven down
  // and is skipped, and a_russian.txt does not match. The result is sorted because the walk gives
  // no fixed order.
  EXPECT_EQ(found, (std::vector<fs::path>{root / "1/2/3/4/5/6/deep_english.vtt", root / "a_english.txt"}));
  EXPECT_TRUE(find_english_files(tmp / "absent").empty());
}

TEST(Languages, WalkFilesGivesSlashSeparatedNames) {
  test::TempDir tmp;
  const fs::path root = tmp / "w";
  test::write_file(root / "a/b.txt", "");
  fs::create_directories(root / "empty/deeper");
  // Names are relative and use / separators, folders holding no files add nothing, and a prefix is
  // joined in front with /.
  EXPECT_EQ(walk_files(root), std::vector<std::string>{"a/b.txt"});
  EXPECT_EQ(walk_files(root, "x"), std::vector<std::string>{"x/a/b.txt"});
  test::write_file(root / "c.txt", "");
  auto all = walk_files(root);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"a/b.txt", "c.txt"}));
  // A missing root gives an empty list.
  EXPECT_TRUE(walk_files(tmp / "absent").empty());
}

}  // namespace
}  // namespace zelv::language

#include <gtest/gtest.h>

#include "core/fsutil/fsutil.hpp"
#include "core/fsutil/inside.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::gameinfo {
namespace {
namespace fs = std::filesystem;
using test::default_search_paths;
using test::gameinfo_text;
using test::kGameLineIndex;

constexpr std::string_view kFolder = "dota_123";
const std::string kOurs = "\t\t\tGame\t\t\t\tdota_123";  // the line the mount writes for the game's shape

// The game's SearchPaths lines with `line` put in at `at`.
std::vector<std::string> with_line(std::size_t at, const std::string& line,
                                   std::vector<std::string> lines = default_search_paths()) {
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return lines;
}

class GameinfoFileTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path game = tmp / "game";
  fs::path file = game / "dota/gameinfo.gi";

  void put(std::string_view text) { test::write_file(file, text); }
  std::string bytes() const { return test::read_file(file); }
  fsutil::FsResult<bool> do_mount(bool running = false) {
    return mount(game, kFolder, [running] { return running; });
  }
};

TEST(GameinfoAnalyze, FindsTheBlockTheGameLineAndTheProgramLines) {
  auto lines = with_line(kGameLineIndex, kOurs);
  lines.push_back("\t\t\tgame \"DOTA_123\"  // quoted, other case");
  lines.push_back("\t\t\tGame dota_1234");
  lines.push_back("\t\t\t// Game dota_123");
  const GameinfoLayout l = analyze(gameinfo_text(lines), kFolder);
  ASSERT_TRUE(l.found);
  EXPECT_EQ(l.lines[l.first - 1], "\t\tSearchPaths");
  EXPECT_EQ(l.lines[l.first], "\t\t{");
  EXPECT_EQ(l.lines[l.last], "\t\t}");
  ASSERT_TRUE(l.dota);
  EXPECT_EQ(l.lines[*l.dota], "\t\t\tGame\t\t\t\tdota");
  ASSERT_EQ(l.ours.size(), 2u);
  EXPECT_EQ(l.lines[l.ours[0]], kOurs);
  EXPECT_EQ(l.ours[1], l.last - 3);
  EXPECT_EQ(l.lines.back(), "");  // the final line break gives a final empty line
}

TEST(GameinfoAnalyze, BraceCountingAndUnderstoodShapes) {
  struct Case {
    const char* name;
    std::string text;
    bool found;
    bool dota;
  };
  const std::vector<Case> cases = {
      {"no SearchPaths", "\"GameInfo\"\n{\n\tGame dota\n}\n", false, false},
      {"SearchPaths is the last line", "x\nSearchPaths", false, false},
      {"block never closes", "SearchPaths\n{\n\tGame dota\n", false, false},
      {"comment brace not counted", "SearchPaths\n{\n\tGame dota\n} // }\nGame dota_123\n", true, true},
      {"quoted brace ends the block early", "SearchPaths\n{\n\t\"x\" \"}\"\n\tGame dota\n}\n", true, false},
      {"keywords in any case", "searchPATHS // paths\n{\n\tgAME \"DOTA\" // own\n}", true, true},
      {"no-break space as separator",
       "SearchPaths\n{\n\tGame\xC2\xA0"
       "dota\n}",
       true, true},
      {"Game dota outside the block", "SearchPaths\n{\n}\nGame dota\n", true, false},
      {"empty text", "", false, false},
  };
  for (const auto& c : cases) {
    const GameinfoLayout l = analyze(c.text, kFolder);
    EXPECT_EQ(l.found, c.found) << c.name;
    EXPECT_EQ(l.dota.has_value(), c.dota) << c.name;
    EXPECT_FALSE(is_mounted_text(c.text, kFolder)) << c.name;
  }
  EXPECT_EQ(analyze("", kFolder).lines, std::vector<std::string>{""});
  // The first "Game dota" of the block is the game's own line.
  EXPECT_EQ(analyze("SearchPaths\n{\nGame dota\nGame dota\n}", kFolder).dota, 2u);
}

TEST(GameinfoAnalyze, MountedOnlyWithAProgramLineAboveTheGameLine) {
  EXPECT_FALSE(is_mounted_text(gameinfo_text(), kFolder));
  EXPECT_TRUE(is_mounted_text(gameinfo_text(with_line(kGameLineIndex, kOurs)), kFolder));
  EXPECT_FALSE(is_mounted_text(gameinfo_text(with_line(kGameLineIndex + 1, kOurs)), kFolder));
  EXPECT_TRUE(is_mounted_text(gameinfo_text(with_line(0, "Game \"dota_123\"")), kFolder));
  EXPECT_FALSE(is_mounted_text(gameinfo_text(with_line(0, "Game dota_123")), "other"));
}

TEST_F(GameinfoFileTest, MountInsertsOneLineAboveTheGameLineInEveryLineEnding) {
  struct Case {
    std::string_view eol;
    bool final_eol;
  };
  for (const Case c : {Case{"\n", true}, Case{"\r\n", true}, Case{"\n", false}, Case{"\r\n", false}}) {
    put(gameinfo_text(default_search_paths(), c.eol, c.final_eol));
    auto r = do_mount();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_TRUE(*r);
    EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs), c.eol, c.final_eol));
    EXPECT_TRUE(read_gameinfo(game, kFolder).mounted);
    // A second mount finds it mounted and leaves every byte alone.
    r = do_mount();
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
    EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs), c.eol, c.final_eol));
  }
}

TEST_F(GameinfoFileTest, MixedLineEndingsComeOutAsCrLf) {
  std::string text = gameinfo_text();
  text.replace(text.find("\n"), 1, "\r\n");
  put(text);
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs), "\r\n"));
}

TEST_F(GameinfoFileTest, MountKeepsFilesThatAlreadyMountByteForByte) {
  const std::vector<std::vector<std::string>> mounted = {
      with_line(kGameLineIndex, kOurs), with_line(0, "\t\t\tgame\t\"dota_123\"\t// ours, quoted"),
      with_line(kGameLineIndex, kOurs, with_line(0, "Game dota_123")),         // two above
      with_line(kGameLineIndex + 1, kOurs, with_line(kGameLineIndex, kOurs)),  // above and below
  };
  for (const auto& lines : mounted) {
    for (std::string_view eol : {"\n", "\r\n"}) {
      const std::string text = gameinfo_text(lines, eol);
      put(text);
      auto r = do_mount(/*running=*/true);  // nothing to write, so a running game is no obstacle
      ASSERT_TRUE(r.has_value());
      EXPECT_FALSE(*r);
      EXPECT_EQ(bytes(), text);
    }
  }
}

TEST_F(GameinfoFileTest, ProgramLinesBelowTheGameLineAreMovedAboveIt) {
  put(gameinfo_text(with_line(kGameLineIndex + 1, "\t\t\tgame \"DOTA_123\" // below")));
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs)));

  put(gameinfo_text(
      with_line(kGameLineIndex + 2, "GAME  dota_123", with_line(kGameLineIndex + 1, "\t\t\tGame dota_123"))));
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs)));
}

TEST_F(GameinfoFileTest, NewLineCopiesTheGameLinesIndentationAndSeparator) {
  put("SearchPaths\r\n{\r\n\tGame\t\tdota // the game\r\n\tGame core\r\n}\r\n");
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), "SearchPaths\r\n{\r\n\tGame\t\tdota_123\r\n\tGame\t\tdota // the game\r\n\tGame core\r\n}\r\n");

  put("  searchpaths\n  {\n    GAME \"dota\"\n  }");
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), "  searchpaths\n  {\n    Game dota_123\n    GAME \"dota\"\n  }");
}

TEST_F(GameinfoFileTest, FilesNotUnderstoodAreNeverRewritten) {
  const std::vector<std::string> texts = {
      "\"GameInfo\"\n{\n\tGame dota\n}\n",                        // no SearchPaths block
      "SearchPaths\n{\n\tGame dota\n",                            // never closes
      "SearchPaths\n{\n\tGame core\n}\nGame dota\n",              // the game line outside the block
      gameinfo_text({"\t\t\t\"x\"\t\"}\"", "\t\t\tGame\tdota"}),  // a quoted brace closes the block early
      "",
  };
  for (const auto& text : texts) {
    put(text);
    auto r = do_mount();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Other);
    EXPECT_EQ(r.error().text, "Не нашёл строку «Game dota» в gameinfo.gi — формат файла изменился");
    EXPECT_EQ(bytes(), text);
  }
}

TEST_F(GameinfoFileTest, MountFailures) {
  auto r = mount(std::nullopt, kFolder, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "Dota 2 не найдена");

  r = do_mount();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "gameinfo.gi не найден — проверь папку Dota в настройках");

  // While the game runs a file that needs the line is not written.
  put(gameinfo_text());
  r = do_mount(/*running=*/true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "Сначала закрой Dota");
  EXPECT_EQ(bytes(), gameinfo_text());

  // A file the game holds: the write's own error comes back, the file stays whole.
  fsutil::test_hooks::set_sleep_hook([](int) {});
  fsutil::test_hooks::set_fault_hook(
      [](fsutil::test_hooks::Op, const fs::path&) { return std::make_error_code(std::errc::device_or_resource_busy); });
  r = do_mount();
  fsutil::test_hooks::set_fault_hook({});
  fsutil::test_hooks::set_sleep_hook({});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, fsutil::FsErrorKind::Busy);
  EXPECT_EQ(bytes(), gameinfo_text());
}

// The game's "dota" folder as a link to a copy outside the game folder: that copy is not written,
// neither by the mount nor by the unmount, and the refusal names the folder, also when the copy
// already mounts the folder. A gameinfo.gi that is
// itself a link is replaced by the edited file; what it led to stays as it was.
TEST_F(GameinfoFileTest, NothingIsWrittenOutsideTheGameFolderThroughALink) {
  const fs::path theirs = tmp / "elsewhere" / "dota";
  test::write_file(theirs / "gameinfo.gi", gameinfo_text());
  fs::create_directories(game);
  fs::create_directory_symlink(theirs, game / "dota");
  auto mounted = do_mount();
  ASSERT_FALSE(mounted);
  EXPECT_EQ(mounted.error().text, fsutil::check_in_game(game, game / "dota").error().text);
  EXPECT_NE(mounted.error().text.find(fsutil::path_string(game / "dota")), std::string::npos) << mounted.error().text;
  test::write_file(theirs / "gameinfo.gi", gameinfo_text(with_line(kGameLineIndex, kOurs)));
  auto unmounted = unmount(game, kFolder);
  ASSERT_FALSE(unmounted);
  EXPECT_EQ(unmounted.error(), mounted.error());
  // A file there that already mounts the folder is refused too, not taken for the program's mount.
  auto already = do_mount();
  ASSERT_FALSE(already);
  EXPECT_EQ(already.error(), mounted.error());
  EXPECT_EQ(test::names_in(theirs), std::vector<std::string>{"gameinfo.gi"});
  EXPECT_EQ(test::read_file(theirs / "gameinfo.gi"), gameinfo_text(with_line(kGameLineIndex, kOurs)));

  fs::remove(game / "dota");
  fs::create_directories(game / "dota");
  fs::create_symlink(theirs / "gameinfo.gi", file);
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(bytes(), gameinfo_text());
  EXPECT_EQ(test::read_file(theirs / "gameinfo.gi"), gameinfo_text(with_line(kGameLineIndex, kOurs)));
}

TEST_F(GameinfoFileTest, BytesThatAreNotUtf8SurviveMountAndUnmount) {
  auto lines = default_search_paths();
  lines.push_back("\t\t\t// caf\xE9 \xFF");
  const std::string text = gameinfo_text(lines, "\r\n");
  put(text);
  ASSERT_TRUE(do_mount().value());
  EXPECT_EQ(bytes(), gameinfo_text(with_line(kGameLineIndex, kOurs, lines), "\r\n"));
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), text);
}

TEST_F(GameinfoFileTest, UnmountRemovesEveryProgramLineOfTheBlock) {
  // Above the game line, in CRLF: exactly that line goes, CRLF and the final break stay.
  put(gameinfo_text(with_line(kGameLineIndex, kOurs), "\r\n"));
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), gameinfo_text(default_search_paths(), "\r\n"));
  EXPECT_FALSE(unmount(game, kFolder).value());

  // Two lines, one quoted and one with a comment, one of them below the game line; a commented
  // line and a line outside the block stay.
  auto lines = with_line(kGameLineIndex + 1, "\tgame \"dota_123\"",
                         with_line(kGameLineIndex, "\t\tGame dota_123 // mods", with_line(0, "// Game dota_123")));
  std::string text = gameinfo_text(lines) + "Game dota_123\n";
  put(text);
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), gameinfo_text(with_line(0, "// Game dota_123")) + "Game dota_123\n");
}

TEST_F(GameinfoFileTest, UnmountLineEndings) {
  // Mixed endings: rewritten all CRLF when a line was removed, untouched otherwise.
  std::string mixed = gameinfo_text(with_line(kGameLineIndex, kOurs));
  mixed.replace(mixed.find("\n"), 1, "\r\n");
  put(mixed);
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), gameinfo_text(default_search_paths(), "\r\n"));

  mixed = gameinfo_text();
  mixed.replace(mixed.find("\n"), 1, "\r\n");
  put(mixed);
  EXPECT_FALSE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), mixed);

  put(gameinfo_text(with_line(kGameLineIndex, kOurs), "\n", false));
  EXPECT_TRUE(unmount(game, kFolder).value());
  EXPECT_EQ(bytes(), gameinfo_text(default_search_paths(), "\n", false));
}

TEST_F(GameinfoFileTest, UnmountLeavesFilesWithoutABlockAndMissingFilesAlone) {
  EXPECT_FALSE(unmount(game, kFolder).value());
  EXPECT_FALSE(fs::exists(file));
  for (std::string text : {"Game dota_123\nGame dota\n", "SearchPaths\n{\nGame dota_123\nGame dota\n"}) {
    put(text);
    EXPECT_FALSE(unmount(game, kFolder).value());
    EXPECT_EQ(bytes(), text);
  }
}

TEST_F(GameinfoFileTest, ReadGameinfo) {
  GameinfoFile f = read_gameinfo(game, kFolder);
  EXPECT_EQ(f.path, file);
  EXPECT_FALSE(f.exists);
  EXPECT_FALSE(f.mounted);
  EXPECT_EQ(f.text, "");

  put(gameinfo_text(with_line(kGameLineIndex, kOurs)) + "\xFF");
  f = read_gameinfo(game, kFolder);
  EXPECT_TRUE(f.exists);
  EXPECT_TRUE(f.mounted);
  EXPECT_TRUE(f.text.ends_with("}\n\xEF\xBF\xBD"));

  // A folder where the file should be is no file.
  fs::remove(file);
  fs::create_directories(file);
  EXPECT_FALSE(read_gameinfo(game, kFolder).exists);
}

TEST(GameinfoMount, FollowUpRecordsTheFirstMountAndAnnouncesLaterRewrites) {
  struct Case {
    bool written, ever, save, notify;
  };
  for (const Case c : {Case{false, false, true, false}, Case{true, false, true, false}, Case{false, true, false, false},
                       Case{true, true, true, true}}) {
    const MountFollowUp f = mount_follow_up(c.written, c.ever);
    EXPECT_EQ(f.save_ever_patched, c.save) << c.written << c.ever;
    EXPECT_EQ(f.notify_restored, c.notify) << c.written << c.ever;
  }
  EXPECT_EQ(restored_notice().title, "Моды снова подключены");
}

}  // namespace
}  // namespace zelv::gameinfo

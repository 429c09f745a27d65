/*
 * Tests how Dota's launch options in Steam's localconfig.vdf are changed. wanted_launch_options
 * computes the new option text, and edit_launch_options splices it into the file while keeping
 * every other byte. set_language_option applies this to each user's file, keeping a dated copy
 * before writing and reporting one LaunchOptionChange per file. find_localconfigs chooses which
 * users' files are edited. The fixture builds an isolated environment and a fake Steam folder, and
 * passes a clock that tests move by hand, so copy names can be predicted.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/fsutil/fsutil.hpp"
#include "core/steamconfig/launch_option.hpp"
#include "core/steamconfig/localconfig.hpp"
#include "core/steamconfig/vdf_spans.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace zelv::steamconfig {
namespace {
namespace fs = std::filesystem;
using test::localconfig_vdf;

// kDutch asks for "-language dutch", and kNone asks for the option to be removed.
const std::optional<std::string> kDutch = std::string("dutch");
const std::optional<std::string> kNone;

TEST(WantedLaunchOptions, LanguageOptionTakenOutAndPutFirst) {
  // Every "-language" and its value is taken out, whatever its case or place, and the wanted one
  // goes first. A quoted value is removed whole, while a following token starting with '-' or '+'
  // is not taken as the value. Other tokens keep their order, separated by single spaces, and
  // "-languagex" or "x-language" are no match.
  struct Case {
    std::string_view before;
    std::optional<std::string> language;
    std::string_view after;
  } cases[] = {
      {"-novid -language russian -high", kDutch, "-language dutch -novid -high"},
      {"-language english", kNone, ""},
      {"", kDutch, "-language dutch"},
      {"+exec autoexec -LANGUAGE \"schinese\"", kDutch, "-language dutch +exec autoexec"},
      {"-language \"traditional chinese\" -novid", kNone, "-novid"},
      {"-language -novid", kNone, "-novid"},
      {"-language +exec x", kNone, "+exec x"},
      {"-languagex", kNone, "-languagex"},
      {"x-language y", kNone, "x-language y"},
      {"-novid  -high", kNone, "-novid -high"},
      {"  -novid\t", kNone, "-novid"},
      {"-language dutch -language english -novid", kDutch, "-language dutch -novid"},
      {"-language\xC2\xA0russian\xE2\x80\x83-high", kNone, "-high"},  // Unicode white space
      {"-Language", kDutch, "-language dutch"},
      {"-language dutch", kDutch, "-language dutch"},
  };
  // Streaming `c.before` names the failing case in the output.
  for (const Case& c : cases) EXPECT_EQ(wanted_launch_options(c.before, c.language), c.after) << c.before;
}

TEST(EditLaunchOptions, ValueReplacedInPlace) {
  // Only the quoted value changes; the expected text is the same file built with the new value.
  EXPECT_EQ(edit_launch_options(localconfig_vdf("-novid -language russian -high"), "-language dutch -novid -high"),
            localconfig_vdf("-language dutch -novid -high"));
  EXPECT_EQ(edit_launch_options(localconfig_vdf("-language english"), ""), localconfig_vdf(""));
  // Quoted values with escapes, and a bare value, are replaced by a quoted, escaped one.
  EXPECT_EQ(edit_launch_options(localconfig_vdf("+name \"a\\b\""), "-language dutch +name \"a\\b\""),
            localconfig_vdf("-language dutch +name \"a\\b\""));
  std::string bare = localconfig_vdf("X");
  // 3 is the length of "\"X\"", so the value becomes the bare token -novid.
  bare.replace(bare.find("\"X\""), 3, "-novid");
  // A bare value is replaced by a quoted one, written the same way localconfig_vdf writes "say
  // \"hi\"".
  EXPECT_EQ(edit_launch_options(bare, "say \"hi\""), localconfig_vdf("say \"hi\""));
}

TEST(EditLaunchOptions, EverythingOutsideTheValueKeptByteForByte) {
  // CRLF, a comment, odd spacing and bytes that are not UTF-8 around the value.
  std::string before = localconfig_vdf("-novid", true, "\r\n");
  // A comment line with bytes that are not UTF-8, placed before everything.
  before.insert(0, "// written by Steam \xff\xfe\r\n");
  // 17 is the length of "\"LastPlayed\"\t\t\"0\"" (12 + 2 tabs + 3).
  before.replace(before.find("\"LastPlayed\"\t\t\"0\""), 17, "\"LastPlayed\"   \"\xC3\x28\"  // \x80\x81");
  // The offset is taken before editing. 8 is the length of "\"-novid\"", so the expected text
  // differs only by that value swapped at the same place.
  const std::size_t at = before.find("\"-novid\"");
  const std::optional<std::string> after = edit_launch_options(before, "-language dutch -novid");
  ASSERT_TRUE(after);
  std::string expected = before;
  expected.replace(at, 8, "\"-language dutch -novid\"");
  EXPECT_EQ(*after, expected);
}

TEST(EditLaunchOptions, MissingLaunchOptionsLineInsertedAboveTheBrace) {
  // Steam's layout: the line goes above the 570 block's closing brace, one tab deeper.
  EXPECT_EQ(edit_launch_options(localconfig_vdf(std::nullopt), "-language dutch"), localconfig_vdf("-language dutch"));
  // With CRLF line ends the inserted line uses CRLF too.
  EXPECT_EQ(edit_launch_options(localconfig_vdf(std::nullopt, true, "\r\n"), "-language dutch"),
            localconfig_vdf("-language dutch", true, "\r\n"));
}

TEST(EditLaunchOptions, MissingAppBlockInsertedInTheFileLineEnding) {
  for (std::string_view eol : {"\n", "\r\n"}) {
    // false builds the file without a 570 block.
    const std::string before = localconfig_vdf(std::nullopt, false, std::string(eol));
    std::string expected = before;
    // The closing brace of apps (four tabs) followed by the next one out (three tabs). In fmt, {{
    // and }} are literal braces and {0} is the line ending.
    const std::string apps_close = fmt::format("\t\t\t\t}}{0}\t\t\t}}{0}", eol);
    const std::size_t at = expected.find(apps_close);
    ASSERT_NE(at, std::string::npos);
    // The new block goes right before apps closes: "570" and its braces five tabs deep,
    // LaunchOptions six tabs deep, each line ended as the file ends its lines.
    expected.insert(
        at, fmt::format("\t\t\t\t\t\"570\"{0}\t\t\t\t\t{{{0}\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-language dutch\"{0}"
                        "\t\t\t\t\t}}{0}",
                        eol));
    EXPECT_EQ(edit_launch_options(before, "-language dutch"), expected);
    // The inserted value must read back as written.
    EXPECT_EQ(read_launch_options(expected), "-language dutch");
  }
}

TEST(EditLaunchOptions, BraceAtTheStartOfItsLineGetsTheNewLinesAboveIt) {
  // No indentation: the new lines go to the start of the brace's own line, not into the line above.
  const std::string no_app =
      "UserLocalConfigStore\n{\nSoftware\n{\nValve\n{\nSteam\n{\napps\n{\n\"1\" \"2\"\n}\n}\n}\n}\n}\n";
  // With the brace at column 0, "570" and its braces are indented one tab and LaunchOptions two
  // tabs.
  EXPECT_EQ(edit_launch_options(no_app, "-x"),
            "UserLocalConfigStore\n{\nSoftware\n{\nValve\n{\nSteam\n{\napps\n{\n\"1\" \"2\"\n"
            "\t\"570\"\n\t{\n\t\t\"LaunchOptions\"\t\t\"-x\"\n\t}\n}\n}\n}\n}\n}\n");
  const std::string no_opts =
      "UserLocalConfigStore\n{\nSoftware\n{\nValve\n{\nSteam\n{\napps\n{\n570\n{\nLastPlayed 1\n}\n}\n}\n}\n}\n}\n";
  // The block key 570 is bare here, and the LaunchOptions line is still written quoted, one tab
  // deeper than the brace.
  const auto edited = edit_launch_options(no_opts, "-x");
  EXPECT_EQ(edited,
            "UserLocalConfigStore\n{\nSoftware\n{\nValve\n{\nSteam\n{\napps\n{\n570\n{\nLastPlayed 1\n"
            "\t\"LaunchOptions\"\t\t\"-x\"\n}\n}\n}\n}\n}\n}\n");
}

TEST(EditLaunchOptions, BraceAfterOtherTextOnItsLineMovesToALineOfItsOwn) {
  const std::string text =
      "UserLocalConfigStore { Software { Valve { Steam {\n  apps { \"570\" { \"LastPlayed\" \"1\" } }\n} } } }";
  // Everything before the brace stays on its line, including the space after "1". The new line
  // takes the line's leading "  " plus a tab, and the brace then starts its own line with the same
  // "  ".
  const auto edited = edit_launch_options(text, "-x");
  ASSERT_TRUE(edited);
  EXPECT_EQ(*edited,
            "UserLocalConfigStore { Software { Valve { Steam {\n  apps { \"570\" { \"LastPlayed\" \"1\" \n"
            "  \t\"LaunchOptions\"\t\t\"-x\"\n  } }\n} } } }");
  EXPECT_EQ(read_launch_options(*edited), "-x");
}

TEST(EditLaunchOptions, NoClosedAppsBlockIsNotEdited) {
  // No apps key at all gives std::nullopt, so callers can tell a file that was not edited.
  EXPECT_EQ(edit_launch_options("\"UserLocalConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { } } } }", "-x"),
            std::nullopt);
  // "apps" followed by a value instead of a block also gives std::nullopt.
  EXPECT_EQ(edit_launch_options("UserLocalConfigStore { Software { Valve { Steam { apps \"1\" } } } }", "-x"),
            std::nullopt);
  // Braces that never close also give std::nullopt, not a partial edit.
  EXPECT_EQ(edit_launch_options("UserLocalConfigStore { Software { Valve { Steam { apps { 570 { ", "-x"), std::nullopt);
}

TEST(CopyName, UtcTimeInTheName) {
  // 1714566645000 ms is 2024-05-01 12:30:45 UTC. The colons of the time become hyphens in the file
  // name.
  EXPECT_EQ(copy_name("123", 1714566645000), "123-localconfig-2024-05-01T12-30-45.vdf");
  // 999 ms rounds down to second 0, so only whole seconds reach the name.
  EXPECT_EQ(copy_name("9", 999), "9-localconfig-1970-01-01T00-00-00.vdf");
}

class SetLanguageOption : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::IsolatedSteamEnv env{tmp / "home"};
  test::FakeSteam steam{tmp / "disk"};
  // The folder for dated copies. Tests that need its creation to fail put a file here.
  fs::path copies = tmp / "data" / "steam-backup";
  // Each run asks the lambda for this value at call time, so a test moves the clock by assigning
  // between runs.
  std::int64_t clock = 1714566645000;  // 2024-05-01T12:30:45Z

  std::vector<LaunchOptionChange> run(const std::vector<LocalConfigFile>& files,
                                      const std::optional<std::string>& lang) {
    return set_language_option(files, lang, copies, [this] { return clock; });
  }
  // Pairs a user id with that user's localconfig.vdf path in the fake Steam folder.
  LocalConfigFile file(std::string_view user) const { return {std::string(user), steam.localconfig_path(user)}; }
  // Sorted names in the copy folder; an empty list when the folder does not exist yet.
  std::vector<std::string> copy_names() const {
    std::vector<std::string> out;
    if (!fs::exists(copies)) return out;
    for (const auto& e : fs::directory_iterator(copies)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SetLanguageOption, RewritesAndKeepsADatedCopyOfTheOldFile) {
  const std::string old = localconfig_vdf("-novid -language russian");
  steam.add_user("111", old);
  const auto changes = run({file("111")}, kDutch);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].user, "111");
  EXPECT_EQ(changes[0].before, "-novid -language russian");
  EXPECT_EQ(changes[0].after, "-language dutch -novid");
  EXPECT_TRUE(changes[0].changed);
  EXPECT_EQ(changes[0].skipped, std::nullopt);
  EXPECT_EQ(test::read_file(steam.localconfig_path("111")), localconfig_vdf("-language dutch -novid"));
  // The copy is named after the user and the clock's time, and holds the old bytes unchanged.
  EXPECT_EQ(copy_names(), std::vector<std::string>{"111-localconfig-2024-05-01T12-30-45.vdf"});
  EXPECT_EQ(test::read_file(copies / "111-localconfig-2024-05-01T12-30-45.vdf"), old);

  // Removing gives back a file without the option (the value left empty).
  clock += 1000;
  const auto removed = run({file("111")}, kNone);
  EXPECT_TRUE(removed[0].changed);
  EXPECT_EQ(removed[0].after, "-novid");
  EXPECT_EQ(test::read_file(steam.localconfig_path("111")), localconfig_vdf("-novid"));
  EXPECT_EQ(copy_names().size(), 2u);
}

TEST_F(SetLanguageOption, FileAlreadyAsWantedIsNotTouched) {
  steam.add_user("111", localconfig_vdf("-language dutch -novid"));
  // The time is in seconds and is read back at 795 in milliseconds. An unchanged time shows the
  // file was never rewritten.
  steam.set_localconfig_time("111", 1600000000);
  const auto changes = run({file("111")}, kDutch);
  EXPECT_FALSE(changes[0].changed);
  EXPECT_EQ(changes[0].skipped, std::nullopt);
  EXPECT_EQ(changes[0].before, changes[0].after);
  EXPECT_TRUE(copy_names().empty());
  EXPECT_EQ(fsutil::mtime_ms(steam.localconfig_path("111")), 1600000000000.0);
  // "-languagex" is no option: nothing to remove.
  steam.add_user("222", localconfig_vdf("-languagex"));
  // "-languagex" is not the option, so removal finds nothing to change.
  EXPECT_FALSE(run({file("222")}, kNone)[0].changed);
}

TEST_F(SetLanguageOption, FiveNewestCopiesPerUserRemain) {
  steam.add_user("111", localconfig_vdf(""));
  steam.add_user("222", localconfig_vdf(""));
  // Another user's copies and unrelated files are left alone.
  test::write_file(copies / "222-localconfig-2000-01-01T00-00-00.vdf", "old");
  test::write_file(copies / "notes.txt", "keep");
  // Runs alternate between Dutch and none, so each one really changes the file. The clock goes
  // from 12:30:46 to 12:30:51, making six copies, and the oldest (46) is removed.
  for (int i = 0; i < 6; ++i) {
    clock += 1000;
    ASSERT_TRUE(run({file("111")}, i % 2 ? kNone : kDutch)[0].changed);
  }
  EXPECT_EQ(copy_names(),
            (std::vector<std::string>{
                "111-localconfig-2024-05-01T12-30-47.vdf", "111-localconfig-2024-05-01T12-30-48.vdf",
                "111-localconfig-2024-05-01T12-30-49.vdf", "111-localconfig-2024-05-01T12-30-50.vdf",
                "111-localconfig-2024-05-01T12-30-51.vdf", "222-localconfig-2000-01-01T00-00-00.vdf", "notes.txt"}));
  // Two edits within one second: the second copy replaces the first.
  run({file("111")}, kDutch);
  EXPECT_EQ(test::read_file(copies / "111-localconfig-2024-05-01T12-30-51.vdf"), localconfig_vdf(""));
  EXPECT_EQ(copy_names().size(), 7u);
}

TEST_F(SetLanguageOption, SkippedReasons) {
  // No apps block: the wanted value is still reported in "after", but nothing is written.
  steam.add_user("noapps", "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t}\n}\n");
  // A LaunchOptions block: the inserted value would not be the one read back.
  steam.add_user("block",
                 "UserLocalConfigStore{Software{Valve{Steam{apps{\"570\"{\"LaunchOptions\"{}\n}\n}\n}\n}\n}\n}\n");
  steam.add_user("good", localconfig_vdf("-novid"));
  // "gone" was never added, so its file cannot be read and both "before" and "after" stay empty.
  const auto changes = run({file("gone"), file("noapps"), file("block"), file("good")}, kDutch);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].skipped, "unreadable");
  EXPECT_EQ(changes[0].before, "");
  EXPECT_EQ(changes[0].after, "");
  EXPECT_EQ(changes[1].skipped, "no-apps");
  EXPECT_EQ(changes[1].after, "-language dutch");
  EXPECT_EQ(changes[2].skipped, "verify");
  EXPECT_EQ(changes[3].skipped, std::nullopt);
  EXPECT_TRUE(changes[3].changed);
  EXPECT_FALSE(changes[1].changed);
  // Only the edited file was copied.
  EXPECT_EQ(copy_names(), std::vector<std::string>{"good-localconfig-2024-05-01T12-30-45.vdf"});
  // The "block" user's file is left as it was when the check fails.
  EXPECT_EQ(test::read_file(steam.localconfig_path("block")).find("dutch"), std::string::npos);

  // The "skipped" key is omitted from the JSON when there is no reason.
  EXPECT_EQ(launch_change_to_json(changes).dump(),
            R"([{"user":"gone","before":"","after":"","changed":false,"skipped":"unreadable"},)"
            R"({"user":"noapps","before":"","after":"-language dutch","changed":false,"skipped":"no-apps"},)"
            R"({"user":"block","before":"","after":"-language dutch","changed":false,"skipped":"verify"},)"
            R"({"user":"good","before":"-novid","after":"-language dutch -novid","changed":true}])");
}

TEST_F(SetLanguageOption, CopyOrWriteFailureLeavesTheFileAlone) {
  const std::string old = localconfig_vdf("-novid");
  steam.add_user("111", old);
  // The copy folder cannot be made: no copy, so no write.
  test::write_file(copies, "a file where the folder belongs");
  // The copy fails, so the file is never written, and the failure is reported as "write".
  EXPECT_EQ(run({file("111")}, kDutch)[0].skipped, "write");
  EXPECT_EQ(test::read_file(steam.localconfig_path("111")), old);
  // Removes the file so the second half can create the copy folder.
  fs::remove(copies);

  // The file itself cannot be written: the copy exists, the file is unchanged.
  fsutil::test_hooks::set_fault_hook([&](fsutil::test_hooks::Op op, const fs::path& p) {
    if (op == fsutil::test_hooks::Op::Write && p.parent_path() == steam.localconfig_path("111").parent_path())
      return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });
  const auto changes = run({file("111")}, kDutch);
  // The hook is cleared right after the run, so it cannot affect the checks or later tests.
  fsutil::test_hooks::set_fault_hook(nullptr);
  EXPECT_EQ(changes[0].skipped, "write");
  EXPECT_FALSE(changes[0].changed);
  EXPECT_EQ(test::read_file(steam.localconfig_path("111")), old);
  EXPECT_EQ(copy_names().size(), 1u);
}

TEST_F(SetLanguageOption, NonUtf8BytesOfTheValueAreReplacedOnlyThere) {
  // One byte of the value and one of the comment line are not UTF-8.
  std::string old = localconfig_vdf("-novid \xff");
  old.insert(0, "// \xfe\n");
  steam.add_user("111", old);
  const auto changes = run({file("111")}, kDutch);
  EXPECT_TRUE(changes[0].changed);
  // Only the value's invalid byte is replaced, by the three bytes expected here. The comment line
  // keeps its byte.
  EXPECT_EQ(changes[0].after, "-language dutch -novid \xEF\xBF\xBD");
  std::string expected = localconfig_vdf("-language dutch -novid \xEF\xBF\xBD");
  expected.insert(0, "// \xfe\n");
  EXPECT_EQ(test::read_file(steam.localconfig_path("111")), expected);
  // The reported text must be dumpable as JSON without an exception.
  EXPECT_NO_THROW((void)launch_change_to_json(changes).dump());
}

class FindLocalConfigs : public SetLanguageOption {};

TEST_F(FindLocalConfigs, NewestAlwaysOthersOnlyWithTheGame) {
  // With no userdata folder the answer is empty.
  EXPECT_TRUE(find_localconfigs(steam.dir()).empty());  // no userdata
  steam.add_user("100", localconfig_vdf("-a"));
  steam.add_user("200", localconfig_vdf(std::nullopt, false));
  steam.add_user("300", localconfig_vdf(std::nullopt, true));
  // A user folder without a localconfig.vdf is not listed.
  fs::create_directories(steam.dir() / "userdata" / "400" / "config");  // no file
  steam.set_localconfig_time("100", 1700000100);
  steam.set_localconfig_time("200", 1700000300);
  // Times in seconds: 200 is the newest, then 300, then 100.
  steam.set_localconfig_time("300", 1700000200);

  auto users = [&] {
    std::vector<std::string> out;
    for (const auto& f : find_localconfigs(steam.dir())) out.push_back(f.user);
    return out;
  };
  // 200 is the newest and stays although it has no 570 block.
  EXPECT_EQ(users(), (std::vector<std::string>{"200", "300", "100"}));
  const auto files = find_localconfigs(steam.dir());
  EXPECT_EQ(files[0].path, steam.localconfig_path("200"));
  // mtimeMs is in milliseconds.
  EXPECT_EQ(files[0].mtimeMs, 1700000300000.0);

  // When it is older, the file without the game is left out.
  steam.set_localconfig_time("200", 1600000000);
  EXPECT_EQ(users(), (std::vector<std::string>{"300", "100"}));
}

TEST_F(FindLocalConfigs, TwoUsersEditedTogether) {
  steam.add_user("100", localconfig_vdf("-novid -language english", true, "\r\n"));
  steam.add_user("200", localconfig_vdf(std::nullopt, false));
  steam.set_localconfig_time("100", 1700000000);
  steam.set_localconfig_time("200", 1700000500);
  // Newest first: 200, which has no 570 block, then 100.
  const auto files = find_localconfigs(steam.dir());
  ASSERT_EQ(files.size(), 2u);
  const auto changes = run(files, kDutch);
  EXPECT_EQ(changes[0].user, "200");
  EXPECT_TRUE(changes[0].changed);
  EXPECT_TRUE(changes[1].changed);
  // User 200 gets a new block. User 100 keeps its CRLF line ends with the option moved first.
  EXPECT_EQ(read_launch_options(test::read_file(steam.localconfig_path("200"))), "-language dutch");
  EXPECT_EQ(test::read_file(steam.localconfig_path("100")), localconfig_vdf("-language dutch -novid", true, "\r\n"));
  // Both copies are made in the same clock second, but the user id keeps their names apart.
  EXPECT_EQ(copy_names(), (std::vector<std::string>{"100-localconfig-2024-05-01T12-30-45.vdf",
                                                    "200-localconfig-2024-05-01T12-30-45.vdf"}));
}

}  // namespace
}  // namespace zelv::steamconfig

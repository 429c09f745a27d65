// What the run step settles from the command line and the environment.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>

#include "app/file_args.hpp"
#include "app/run_config.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

using test::env_of;

// Gives the home folder from the account entry of the real user id, or an empty string when there
// is none. It builds the expected folder for the case without `HOME`.
std::string account_home() {
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// An absolute `XDG_DATA_HOME` moves the data folder; a relative one is ignored. Any
// `ZELV_DATA_DIR` that is set and valid, even an empty one, turns off single-instance mode. An
// empty one still falls back to the default folder. An invalid value counts as unset, so
// single-instance mode stays on. Switches match only in exact spelling and case.
TEST(RunConfig, DataFolderGameOverrideAndSwitches) {
  struct Case {
    std::string what;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string data_dir;
    std::optional<std::string> game;
    bool cleanup, hidden, single;
  };
  const std::vector<Case> cases = {
      {"defaults", {"zelvora"}, {{"HOME", "/home/u"}}, "/home/u/.local/share/Zelvora", {}, false, false, true},
      {"xdg data home",
       {"zelvora"},
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}},
       "/x/data/Zelvora",
       {},
       false,
       false,
       true},
      {"relative xdg ignored",
       {"zelvora"},
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}},
       "/h/.local/share/Zelvora",
       {},
       false,
       false,
       true},
      {"data override", {"zelvora"}, {{"HOME", "/h"}, {"ZELV_DATA_DIR", "/d"}}, "/d", {}, false, false, false},
      {"empty data override: default folder, no hand-over",
       {"zelvora"},
       {{"HOME", "/h"}, {"ZELV_DATA_DIR", ""}},
       "/h/.local/share/Zelvora",
       {},
       false,
       false,
       false},
      {"invalid data override counts as unset",
       {"zelvora"},
       {{"HOME", "/h"}, {"ZELV_DATA_DIR", "\xff"}},
       "/h/.local/share/Zelvora",
       {},
       false,
       false,
       true},
      {"no HOME: the account's home folder",
       {"zelvora"},
       {},
       account_home() + "/.local/share/Zelvora",
       {},
       false,
       false,
       true},
      {"game override",
       {"zelvora"},
       {{"HOME", "/h"}, {"ZELV_GAME_DIR", "/g"}},
       "/h/.local/share/Zelvora",
       "/g",
       false,
       false,
       true},
      {"empty game override",
       {"zelvora"},
       {{"HOME", "/h"}, {"ZELV_GAME_DIR", ""}},
       "/h/.local/share/Zelvora",
       {},
       false,
       false,
       true},
      {"switches",
       {"zelvora", "--hidden", "--cleanup-game"},
       {{"HOME", "/h"}},
       "/h/.local/share/Zelvora",
       {},
       true,
       true,
       true},
      {"switch case and dashes matter",
       {"zelvora", "--Hidden", "-hidden", "--cleanup-Game"},
       {{"HOME", "/h"}},
       "/h/.local/share/Zelvora",
       {},
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file check always says no, so no argument here is taken as a file.
    const auto cfg = parse_run_config(c.argv, env_of(c.env), [](const std::string&) { return false; });
    EXPECT_EQ(cfg.data_dir, c.data_dir);
    EXPECT_EQ(cfg.game_dir_override, c.game);
    EXPECT_EQ(cfg.cleanup_game, c.cleanup);
    EXPECT_EQ(cfg.hidden, c.hidden);
    EXPECT_EQ(cfg.single_instance, c.single);
  }
}

// The file that answers the file choosers is a test's only: without --automation it is never read.
TEST(RunConfig, DialogAnswersOnlyUnderAutomation) {
  // The answers file is taken only with `--automation` and only when its path is absolute and not
  // empty.
  struct Case {
    std::string what;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> answers;
  };
  const std::vector<Case> cases = {
      {"automation", {"zelvora", "--automation"}, {{"ZELV_DIALOG_ANSWERS", "/t/answers"}}, "/t/answers"},
      {"no automation", {"zelvora"}, {{"ZELV_DIALOG_ANSWERS", "/t/answers"}}, std::nullopt},
      {"relative path", {"zelvora", "--automation"}, {{"ZELV_DIALOG_ANSWERS", "answers"}}, std::nullopt},
      {"empty", {"zelvora", "--automation"}, {{"ZELV_DIALOG_ANSWERS", ""}}, std::nullopt},
      {"unset", {"zelvora", "--automation"}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cfg = parse_run_config(c.argv, env_of(c.env), [](const std::string&) { return false; });
    EXPECT_EQ(cfg.dialog_answers, c.answers);
  }
}

// Only the variables that change are returned, as name and new value. A relative value is joined
// to the working folder, dropping `.` steps but keeping `..`. `ZELV_SCAN_DIRS` is split on `;` and
// each piece is made absolute, with empty pieces kept. `ZELV_DIALOG_ANSWERS` and `HOME` are never
// touched.
TEST(RunConfig, RelativeFolderVariablesAreMadeAbsoluteAgainstTheWorkingFolder) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string what;
    std::map<std::string, std::string> env;
    Vars changed;
  };
  const std::vector<Case> cases = {
      {"relative data folder", {{"ZELV_DATA_DIR", "data"}}, {{"ZELV_DATA_DIR", "/w/data"}}},
      {"dot steps dropped, .. kept",
       {{"ZELV_DATA_DIR", "./a/./b"}, {"ZELV_GAME_DIR", "../game"}},
       {{"ZELV_DATA_DIR", "/w/a/b"}, {"ZELV_GAME_DIR", "/w/../game"}}},
      {"every folder and file variable",
       {{"ZELV_STEAM_DIR", "s"},
        {"ZELV_FAKE_RUNNING", "r"},
        {"ZELV_FAKE_STEAM_RUNNING", "sr"},
        {"ZELV_SCREENSHOT", "shots"},
        {"ZELV_TIMINGS", "t.txt"}},
       {{"ZELV_STEAM_DIR", "/w/s"},
        {"ZELV_FAKE_RUNNING", "/w/r"},
        {"ZELV_FAKE_STEAM_RUNNING", "/w/sr"},
        {"ZELV_SCREENSHOT", "/w/shots"},
        {"ZELV_TIMINGS", "/w/t.txt"}}},
      {"scan list piece by piece", {{"ZELV_SCAN_DIRS", "/abs;rel;;x/y"}}, {{"ZELV_SCAN_DIRS", "/abs;/w/rel;;/w/x/y"}}},
      {"absolute, empty and other values stay",
       {{"ZELV_DATA_DIR", ""},
        {"ZELV_GAME_DIR", "/g"},
        {"ZELV_SCAN_DIRS", "/a;/b"},
        {"ZELV_DIALOG_ANSWERS", "answers"},
        {"HOME", "h"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected list in the third case is not in the map's sorted order. Because vectors
    // compare in order, the result must follow the function's own order of variables, not the
    // environment's.
    EXPECT_EQ(absolute_folder_variables(env_of(c.env), "/w"), c.changed);
  }
  // Without a known working folder nothing is guessed.
  EXPECT_EQ(absolute_folder_variables(env_of({{"ZELV_DATA_DIR", "data"}}), ""), Vars{});
}

// Relative arguments are resolved against the given folder. `.vpk`, `.zip` and `.zelvbak` are
// accepted in any case, as long as something exists at that path, even a folder. Missing paths,
// other extensions, empty arguments and anything starting with `-` are refused, even when such a
// file exists.
TEST(RunConfig, FileArgumentsKeepOrderAndSkipTheProgram) {
  test::TempDir dir;
  test::write_file(dir / "a.vpk", "x");
  test::write_file(dir / "B.ZIP", "x");
  test::write_file(dir / "c.zelvbak", "x");
  test::write_file(dir / "d.txt", "x");
  test::write_file(dir / "-e.vpk", "x");
  std::filesystem::create_directories(dir / "folder.vpk");
  struct Case {
    std::string arg;
    bool file;
  };
  for (const auto& c : {Case{"a.vpk", true}, Case{"B.ZIP", true}, Case{"c.zelvbak", true}, Case{"folder.vpk", true},
                        Case{(dir / "a.vpk").string(), true}, Case{"d.txt", false}, Case{"missing.vpk", false},
                        Case{"-e.vpk", false}, Case{"--hidden", false}, Case{"", false}}) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(is_file_arg(c.arg, dir.path()), c.file);
  }
  // The first element stands for the program. It is skipped even though it names a real `.vpk`,
  // while the later relative `a.vpk` is kept in its position.
  const std::vector<std::string> argv = {(dir / "a.vpk").string(), "c.zelvbak", "--hidden", "d.txt", "a.vpk"};
  EXPECT_EQ(file_args(argv, dir.path()), (std::vector<std::string>{"c.zelvbak", "a.vpk"}));
  // `parse_run_config` gives the same list when it is handed the same check.
  const auto cfg = parse_run_config(argv, env_of({{"HOME", "/h"}}),
                                    [&](const std::string& a) { return is_file_arg(a, dir.path()); });
  EXPECT_EQ(cfg.files, (std::vector<std::string>{"c.zelvbak", "a.vpk"}));
}

}  // namespace
}  // namespace zelv::app

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "core/fsutil/fsutil.hpp"
#include "platform/process.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv::fsutil;
using zelv::test::TempDir;

using zelv::test::write_file;

namespace {

// Makes the first `n` attempts of `op` on any path fail with `err`, and records the retry sleeps.
struct FaultScope {
  int fails_left;
  int attempts = 0;
  std::vector<int> sleeps;
  FaultScope(test_hooks::Op op, int n, int err) : fails_left(n) {
    test_hooks::set_sleep_hook([this](int ms) { sleeps.push_back(ms); });
    test_hooks::set_fault_hook([this, op, err](test_hooks::Op o, const fs::path&) -> std::error_code {
      if (o != op) return {};
      ++attempts;
      if (fails_left == 0) return {};
      --fails_left;
      return {err, std::generic_category()};
    });
  }
  ~FaultScope() {
    test_hooks::set_fault_hook(nullptr);
    test_hooks::set_sleep_hook(nullptr);
  }
};

}  // namespace

TEST(BusyRetry, AttemptsAndSleeps) {
  struct Case {
    int fails;
    int err;
    int attempts;
    std::vector<int> sleeps;
    bool ok;
  };
  const Case cases[] = {
      {0, EBUSY, 1, {}, true},
      {2, EBUSY, 3, {60, 120}, true},
      {5, EACCES, 6, {60, 120, 180, 240, 300}, true},
      {6, EBUSY, 6, {60, 120, 180, 240, 300}, false},
      {3, EIO, 1, {}, false},  // not Busy: no retry
  };
  for (const auto& c : cases) {
    int attempts = 0, fails = c.fails;
    std::vector<int> sleeps;
    test_hooks::set_sleep_hook([&](int ms) { sleeps.push_back(ms); });
    auto ec = with_busy_retry([&]() -> std::error_code {
      ++attempts;
      if (fails-- > 0) return {c.err, std::generic_category()};
      return {};
    });
    test_hooks::set_sleep_hook(nullptr);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(!ec, c.ok);
  }
}

TEST(WriteAtomic, WritesAndLeavesNoTemporaryFile) {
  TempDir t;
  auto target = t / "state.json";
  write_file(target, "old");
  ASSERT_TRUE(write_atomic(target, "new content"));
  EXPECT_EQ(zelv::test::read_file(target), "new content");
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"state.json"});
}

// Whether a temporary file is a killed write's leftover is told by the process its name names, not
// by comparing times: a write that ended a moment before this process started is a leftover, and a
// write of another running program never is.
TEST(TempFiles, WhichAreLeftovers) {
  const std::string made = "gameinfo.gi.zelv-4242-1700000000000.tmp";
  const std::int64_t at = 1'700'000'000'000;
  struct Case {
    const char* what;
    std::string name;
    TempWriter writer;
    bool sole;
    bool leftover;
  };
  const Case cases[] = {
      {"its process ended", made, {}, false, true},
      {"its process ended, alone in the folder", made, {}, true, true},
      {"another process runs it", made, {.alive = true, .started_ms = at - 60'000}, false, false},
      {"another process of unknown start", made, {.alive = true}, false, false},
      {"a start read late by a few seconds", made, {.alive = true, .started_ms = at + 5'000}, false, false},
      {"the id was taken by a process started later", made, {.alive = true, .started_ms = at + 60'000}, false, true},
      {"another process, but alone in the folder", made, {.alive = true, .started_ms = at - 1}, true, true},
      {"this process, under way", made, {.self = true, .writing = true}, false, false},
      {"this process, under way, alone in the folder", made, {.self = true, .writing = true}, true, false},
      {"this process's id, no write has it", made, {.self = true}, false, true},
      {"not the program's name", "gameinfo.gi.zelv-4242.tmp", {}, true, false},
      {"no time", "gameinfo.gi.zelv-4242-.tmp", {}, true, false},
      {"no target", ".zelv-4242-1.tmp", {}, true, false},
      {"a letter in the id", "gameinfo.gi.zelv-42x-1.tmp", {}, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_leftover_temp_file(c.name, c.writer, c.sole), c.leftover) << c.what;
}

// Bytes held in pieces land as if joined: empty pieces, more pieces than one system call takes, no
// pieces at all; the direct write of a target that cannot be replaced writes them the same way.
TEST(WriteAtomic, PiecesLandAsTheirJoinedText) {
  TempDir t;
  std::vector<std::string> texts;
  for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + std::string(i % 13, 'x'));
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string joined;
  for (const auto& s : texts) joined += s;
  ASSERT_TRUE(write_atomic(t / "many.json", pieces));
  EXPECT_EQ(zelv::test::read_file(t / "many.json"), joined);
  ASSERT_TRUE(write_atomic(t / "none.json", std::span<const std::string_view>()));
  EXPECT_EQ(zelv::test::read_file(t / "none.json"), "");
  {
    FaultScope refused(test_hooks::Op::Rename, 100, EIO);
    ASSERT_TRUE(write_atomic(t / "direct.json", pieces));
  }
  EXPECT_EQ(zelv::test::read_file(t / "direct.json"), joined);
  EXPECT_EQ(zelv::test::names_in(t.path()), (std::vector<std::string>{"direct.json", "many.json", "none.json"}));
}

// What a killed write left in a folder goes with the run's first write into it (the game's and
// Steam's folders are written only now and then), however shortly before the kill it was made.
// Names of other forms, and files of a process that runs, stay.
TEST(WriteAtomic, TheFirstWriteIntoAFolderRemovesKilledWritesLeftovers) {
  TempDir dir;
  zelv::test::ChildProcess ended({"true"});
  ASSERT_TRUE(ended.started());
  ASSERT_EQ(ended.wait(300'000), 0);
  zelv::test::ChildProcess runs({"sleep", "600"});
  ASSERT_TRUE(runs.started());
  const std::string dead = std::to_string(ended.pid());
  const std::string now = std::to_string(now_ms());
  const std::string self = std::to_string(zelv::platform::process_id());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"localconfig.vdf.zelv-" + dead + "-1000.tmp", false},
      {"other.txt.zelv-" + dead + "-1000.tmp", false},
      {"localconfig.vdf.zelv-" + dead + "-" + now + ".tmp", false},  // killed a moment ago
      {"localconfig.vdf.zelv-" + dead + "-" + std::to_string(now_ms() + 60'000) + ".tmp", false},
      {"localconfig.vdf.zelv-" + self + "-1000.tmp", false},  // an earlier process of this id
      {"localconfig.vdf.zelv-1-1000.tmp", false},             // made long before that process started
      {"localconfig.vdf.zelv-" + std::to_string(runs.pid()) + "-" + now + ".tmp", true},
      {"localconfig.vdf.zelv-" + dead + ".tmp", true},
      {"localconfig.vdf.tmp", true},
  };
  for (const auto& [name, stays] : cases) write_file(dir / name, "left");
  ASSERT_TRUE(write_atomic(dir / "localconfig.vdf", "new"));
  for (const auto& [name, stays] : cases) EXPECT_EQ(fs::exists(dir / name), stays) << name;
  // Once per folder: a later leftover waits for the next run.
  write_file(dir / cases[0].first, "left");
  ASSERT_TRUE(write_atomic(dir / "localconfig.vdf", "newer"));
  EXPECT_TRUE(fs::exists(dir / cases[0].first));
}

// A sweep running while this process writes (another thread's save, or the sweep of a first write
// into a folder) leaves the write's temporary file alone, also with the folder's lock held, and
// names it among the files that stay; the write then finishes as usual.
TEST(TempFiles, ASweepLeavesThisProcessesWritesUnderWay) {
  TempDir dir;
  const std::string self = std::to_string(zelv::platform::process_id());
  std::vector<fs::path> seen_kept;
  std::vector<std::string> seen_removed;
  int sweeps = 0;
  test_hooks::set_fault_hook([&](test_hooks::Op op, const fs::path& p) -> std::error_code {
    if (op != test_hooks::Op::Rename || p.filename() != "state.json" || sweeps++ > 0) return {};
    // Beside the write's own file: leftovers of writes that will never finish.
    write_file(dir / "sub" / "deeper" / "a.txt.zelv-4242-1.tmp", "a killed write of a process gone");
    write_file(dir / ("state.json.zelv-" + self + "-1.tmp"), "an earlier process of this id");
    for (const auto& swept : {remove_stale_temp_files(dir.path(), true), remove_stale_temp_files_tree(dir.path())}) {
      seen_kept.insert(seen_kept.end(), swept.kept.begin(), swept.kept.end());
      for (const auto& r : swept.removed) seen_removed.push_back(file_name_string(r));
    }
    return {};
  });
  const auto written = write_atomic(dir / "state.json", "new");
  test_hooks::set_fault_hook(nullptr);
  ASSERT_TRUE(written);
  ASSERT_EQ(sweeps, 1);
  ASSERT_EQ(seen_kept.size(), 2u);
  EXPECT_EQ(seen_kept[0], seen_kept[1]);
  EXPECT_TRUE(file_name_string(seen_kept[0]).starts_with("state.json.zelv-" + self + "-"));
  EXPECT_EQ(seen_removed, (std::vector<std::string>{"state.json.zelv-" + self + "-1.tmp", "a.txt.zelv-4242-1.tmp"}));
  EXPECT_EQ(zelv::test::read_file(dir / "state.json"), "new");
  EXPECT_EQ(zelv::test::names_in(dir.path()), (std::vector<std::string>{"state.json", "sub"}));
}

TEST(WriteAtomic, MissingFolderFailsAtOnce) {
  TempDir t;
  FaultScope scope(test_hooks::Op::Rename, 0, 0);
  auto r = write_atomic(t / "nope/state.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::NotFound);
  EXPECT_EQ(scope.attempts, 0);  // no rename tried
  EXPECT_TRUE(scope.sleeps.empty());
}

TEST(WriteAtomic, BusyRenameIsRetried) {
  TempDir t;
  auto target = t / "gameinfo.gi";
  write_file(target, "old");
  FaultScope scope(test_hooks::Op::Rename, 2, EBUSY);
  ASSERT_TRUE(write_atomic(target, "new"));
  EXPECT_EQ(scope.attempts, 3);
  EXPECT_EQ(zelv::test::read_file(target), "new");
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"gameinfo.gi"});
}

TEST(WriteAtomic, FailingRenameFallsBackToDirectWrite) {
  TempDir t;
  auto target = t / "localconfig.vdf";
  write_file(target, "old");
  FaultScope scope(test_hooks::Op::Rename, 100, EACCES);
  ASSERT_TRUE(write_atomic(target, "new"));
  EXPECT_EQ(scope.attempts, 6);
  EXPECT_EQ(scope.sleeps, (std::vector<int>{60, 120, 180, 240, 300}));
  EXPECT_EQ(zelv::test::read_file(target), "new");
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"localconfig.vdf"});
}

// A link at the target is replaced by the file, also when the rename keeps failing: the in-place
// write would go where the link leads.
TEST(WriteAtomic, NeverWritesThroughALinkAtTheTarget) {
  TempDir t;
  write_file(t / "elsewhere" / "gameinfo.gi", "theirs");
  fs::create_directories(t / "game");
  const fs::path target = t / "game" / "gameinfo.gi";
  fs::create_symlink(t / "elsewhere" / "gameinfo.gi", target);
  {
    FaultScope scope(test_hooks::Op::Rename, 100, EACCES);
    EXPECT_FALSE(write_atomic(target, "new"));
    EXPECT_TRUE(fs::is_symlink(target));
  }
  EXPECT_EQ(zelv::test::names_in(t / "game"), std::vector<std::string>{"gameinfo.gi"});
  ASSERT_TRUE(write_atomic(target, "new"));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(zelv::test::read_file(target), "new");
  EXPECT_EQ(zelv::test::read_file(t / "elsewhere" / "gameinfo.gi"), "theirs");
}

TEST(WriteAtomic, FailedTemporaryWriteIsCleanedUp) {
  TempDir t;
  auto target = t / "state.json";
  write_file(target, "old");
  FaultScope scope(test_hooks::Op::Write, 100, ENOSPC);
  auto r = write_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::DiskFull);
  EXPECT_EQ(zelv::test::read_file(target), "old");
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"state.json"});
}

TEST(RemovePath, FilesTreesAndMissing) {
  TempDir t;
  EXPECT_TRUE(remove_path(t / "missing"));
  write_file(t / "tree/a/b/c.txt", "x");
  write_file(t / "tree/d.txt", "y");
  EXPECT_TRUE(remove_path(t / "tree"));
  EXPECT_FALSE(fs::exists(t / "tree"));

  // A link to a folder is removed as a link: its target survives.
  write_file(t / "keep/file", "z");
  fs::create_directory_symlink(t / "keep", t / "link");
  EXPECT_TRUE(remove_path(t / "link"));
  EXPECT_TRUE(fs::exists(t / "keep/file"));
}

TEST(RemovePath, BusyThenFree) {
  TempDir t;
  write_file(t / "pak02_dir.vpk", "x");
  FaultScope scope(test_hooks::Op::Remove, 3, EBUSY);
  EXPECT_TRUE(remove_path(t / "pak02_dir.vpk"));
  EXPECT_EQ(scope.attempts, 4);
  EXPECT_FALSE(fs::exists(t / "pak02_dir.vpk"));
}

TEST(RemovePath, BusyForeverReportsBusy) {
  TempDir t;
  write_file(t / "f", "x");
  FaultScope scope(test_hooks::Op::Remove, 100, EACCES);
  auto r = remove_path(t / "f");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::Busy);
  EXPECT_EQ(scope.attempts, 6);
}

TEST(ReadJsonFile, BomAndTrailingText) {
  TempDir t;
  struct Case {
    const char* bytes;
    bool ok;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", true}, {"{\"a\": [1]}\n", true}, {"\xEF\xBB\xBF", false}, {"{} stray", false}, {"", false},
  };
  for (const auto& c : cases) {
    write_file(t / "f.json", c.bytes);
    auto v = read_json_file(t / "f.json");
    EXPECT_EQ(v.has_value(), c.ok) << c.bytes;
  }
  EXPECT_FALSE(read_json_file(t / "missing.json"));
}

TEST(Sha256File, KnownDigests) {
  TempDir t;
  write_file(t / "empty", "");
  write_file(t / "abc", "abc");
  // Spans more than one read buffer.
  write_file(t / "big", std::string((1 << 20) + 3, 'a'));
  EXPECT_EQ(sha256_file(t / "empty").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_file(t / "abc").value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_file(t / "big").value().size(), 64u);
  auto missing = sha256_file(t / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FsErrorKind::NotFound);
}

TEST(Time, FiletimeToMs) {
  EXPECT_EQ(filetime_to_ms(0, 0), 0.0);
  constexpr std::uint64_t epoch = 116444736000000000ULL;
  EXPECT_EQ(filetime_to_ms(static_cast<std::uint32_t>(epoch), epoch >> 32), 0.0);
  EXPECT_DOUBLE_EQ(filetime_to_ms(static_cast<std::uint32_t>(epoch + 1), (epoch + 1) >> 32), 0.0001);
  // A value above the signed range reads as negative: 0.
  EXPECT_EQ(filetime_to_ms(0, 0x80000000u), 0.0);
  constexpr std::uint64_t later = epoch + 17000000000000000ULL + 5;  // 1.7e12 ms + 500 ns
  EXPECT_DOUBLE_EQ(filetime_to_ms(static_cast<std::uint32_t>(later), later >> 32), 1700000000000.0005);
}

TEST(Time, MtimeMsMatchesFileTime) {
  TempDir t;
  write_file(t / "f", "x");
  auto when = fs::file_time_type::clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(1700000000123456789LL)));
  fs::last_write_time(t / "f", when);
  EXPECT_DOUBLE_EQ(mtime_ms(t / "f"), 1700000000123.456789);
  EXPECT_EQ(mtime_ms(t / "missing"), 0.0);
}

// The one-look stamp gives exactly what the two separate looks give: stored records and the merge
// key compare them with values taken the other way.
TEST(Time, SizeAndMtimeEqualsTheSeparateLooks) {
  TempDir t;
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t ns;  // since 1970
  } cases[] = {
      {"nanoseconds kept", "abc", 1700000000123456789LL},
      {"whole second", std::string(5000, 'x'), 1600000000000000000LL},
      {"empty file", "", 1},
      {"before 1970 reads as 0", "y", -5000000000LL},
  };
  for (const Case& c : cases) {
    const fs::path f = t / "f";
    write_file(f, c.bytes);
    fs::last_write_time(f, fs::file_time_type::clock::from_sys(
                               std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(c.ns))));
    auto got = size_and_mtime(f);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->size, fs::file_size(f)) << c.what;
    EXPECT_EQ(got->mtimeMs, file_time_to_ms(fs::last_write_time(f))) << c.what;
  }
  fs::create_directory(t / "dir");
  EXPECT_EQ(size_and_mtime(t / "dir").error(), std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(size_and_mtime(t / "missing").error(), std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(NewId, Form) {
  EXPECT_EQ(base36(1700000000000ULL), "loyw3v28");
  EXPECT_EQ(base36(0), "0");
  auto id = new_id("h");
  EXPECT_TRUE(std::regex_match(id, std::regex("h_[0-9a-z]{8}[0-9a-f]{6}"))) << id;
  EXPECT_NE(new_id("m"), new_id("m"));
}

TEST(Walks, DirSizeListAndPrune) {
  TempDir t;
  write_file(t / "d/a", std::string(10, 'x'));
  write_file(t / "d/b", std::string(20, 'x'));
  fs::create_directories(t / "d/empty");
  EXPECT_EQ(dir_size(t / "d"), 30u);
  EXPECT_EQ(dir_size(t / "d/a"), 10u);
  EXPECT_EQ(dir_size(t / "missing"), 0u);

  write_file(t / "r/a.txt", "1");
  write_file(t / "r/sub/b.vpk", "2");
  fs::create_directories(t / "r/sub/empty");
  std::vector<std::string> list;
  ASSERT_TRUE(list_files_relative(t / "r", "", list));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"a.txt", "sub/b.vpk"}));
  list.clear();
  ASSERT_TRUE(list_files_relative(t / "r", "sub", list));
  EXPECT_EQ(list, std::vector<std::string>{"sub/b.vpk"});
  EXPECT_FALSE(list_files_relative(t / "r", "nope", list));

  fs::create_directories(t / "x/y/z");
  prune_empty_dirs(t / "x");
  EXPECT_FALSE(fs::exists(t / "x"));
  fs::create_directories(t / "p/y/z");
  write_file(t / "p/y/file", "k");
  prune_empty_dirs(t / "p");
  EXPECT_TRUE(fs::exists(t / "p/y/file"));
  EXPECT_FALSE(fs::exists(t / "p/y/z"));
}

TEST(CopyDir, CopiesTreeAndKeepsLinksInside) {
  TempDir t;
  write_file(t / "outside/secret", "s");
  write_file(t / "src/a.txt", "a");
  write_file(t / "src/sub/b.txt", "b");
  fs::create_symlink(t / "outside/secret", t / "src/link");
  ASSERT_TRUE(copy_dir(t / "src", t / "dst/deep"));
  EXPECT_EQ(zelv::test::read_file(t / "dst/deep/a.txt"), "a");
  EXPECT_EQ(zelv::test::read_file(t / "dst/deep/sub/b.txt"), "b");
  // The link is copied as a link, not as the outside file's content.
  EXPECT_TRUE(fs::is_symlink(t / "dst/deep/link"));
  EXPECT_FALSE(copy_dir(t / "missing", t / "dst2"));
}

TEST(FileNameString, LastComponent) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/games/dota 2 beta", "dota 2 beta"},
      {"/games/dota 2 beta/", "dota 2 beta"},
      {"/", ""},
      {"/games/..", ""},
      {"a.vpk", "a.vpk"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_string(c.path), c.name) << c.path;
  EXPECT_EQ(file_name_string(fs::path(std::string("/x/bad\xff.vpk"))), "bad\xEF\xBF\xBD.vpk");
}

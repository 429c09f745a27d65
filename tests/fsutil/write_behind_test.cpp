#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/runtime/job_group.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/fsutil/write_behind.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv::fsutil;

using zelv::test::TempDir;
using zelv::test::write_file;

namespace {

// Keeps the jobs it is asked to start; the test runs them when it chooses.
struct HeldJobs {
  std::vector<std::function<void()>> jobs;
  SpawnJob spawn() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void run_all() {
    auto taken = std::move(jobs);
    jobs.clear();
    for (auto& job : taken) job();
  }
};

// Bytes that count how often they were made.
MakeBytes counted(std::string text, int& made) {
  return [text = std::move(text), &made] {
    ++made;
    return text;
  };
}

// The names of the files the writes began, in order (from the temporary files' names).
struct WriteLog {
  std::mutex mutex;
  std::vector<std::string> targets;
  WriteLog() {
    test_hooks::set_fault_hook([this](test_hooks::Op op, const fs::path& p) -> std::error_code {
      if (op == test_hooks::Op::Write) {
        std::lock_guard lock(mutex);
        const std::string name = p.filename().string();
        targets.push_back(name.substr(0, name.find(".zelv-")));
      }
      return {};
    });
  }
  ~WriteLog() { test_hooks::set_fault_hook(nullptr); }
};

TEST(WriteBehind, TheNewestVersionOfEachFileIsWrittenOnceInTheOrderTheyBeganToWait) {
  TempDir dir;
  const fs::path history = dir / "history.json", state = dir / "state.json";
  write_file(state, "old state");
  HeldJobs held;
  WriteLog log;
  int made[4] = {};
  write_later(history, counted("h1", made[0]), held.spawn());
  write_later(state, counted("s1", made[1]), held.spawn());
  write_later(history, counted("h2", made[2]), held.spawn());
  write_later(state, counted("s2", made[3]), held.spawn());
  ASSERT_EQ(held.jobs.size(), 1u);  // one job for the whole run of changes
  // Nothing is on disk before the job runs: the old file stays whole.
  EXPECT_EQ(fs::exists(history), false);

  held.run_all();
  EXPECT_EQ(zelv::test::read_file(history), "h2");
  EXPECT_EQ(zelv::test::read_file(state), "s2");
  EXPECT_EQ(made[0] + made[1], 0);  // replaced before their turn: never made
  EXPECT_EQ(made[2] + made[3], 2);
  EXPECT_EQ(log.targets, (std::vector<std::string>{"history.json", "state.json"}));
  EXPECT_EQ(zelv::test::names_in(dir.path()), (std::vector<std::string>{"history.json", "state.json"}));

  // Once the job has ended, the next version starts a new one.
  write_later(state, counted("s3", made[0]), held.spawn());
  ASSERT_EQ(held.jobs.size(), 1u);
  held.run_all();
  EXPECT_EQ(zelv::test::read_file(state), "s3");
}

TEST(WriteBehind, AWriteMadeAtOnceDropsTheWaitingVersionAndLandsAfterTheOneInProgress) {
  TempDir dir;
  const fs::path a = dir / "a.json";

  // Waiting, not begun: the write made at once replaces it, and it is never made.
  HeldJobs held;
  int made = 0;
  write_later(a, counted("waiting", made), held.spawn());
  ASSERT_TRUE(write_now(a, "now"));
  held.run_all();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(zelv::test::read_file(a), "now");

  // Being written: the write made at once waits for it, so its newer bytes land last.
  std::promise<void> making, release;
  auto released = release.get_future().share();
  write_later(
      a,
      [&making, released] {
        making.set_value();
        released.wait();
        return std::string("in progress");
      },
      held.spawn());
  std::thread job([&] { held.run_all(); });
  making.get_future().wait();
  auto now = std::async(std::launch::async, [&] { return write_now(a, "newest"); });
  release.set_value();
  job.join();
  EXPECT_TRUE(now.get());
  EXPECT_EQ(zelv::test::read_file(a), "newest");
}

TEST(WriteBehind, AFailedWriteLeavesTheOldFileWholeAndIsReported) {
  TempDir dir;
  const fs::path a = dir / "state.json";
  write_file(a, "old");
  test_hooks::set_fault_hook([](test_hooks::Op op, const fs::path&) -> std::error_code {
    return op == test_hooks::Op::Write ? std::error_code(ENOSPC, std::generic_category()) : std::error_code{};
  });
  HeldJobs held;
  std::vector<bool> results;
  write_later(
      a, [] { return std::string("new"); }, held.spawn(),
      [&results](const FsResult<void>& r) { results.push_back(r.has_value()); });
  held.run_all();
  test_hooks::set_fault_hook(nullptr);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(zelv::test::read_file(a), "old");
  EXPECT_EQ(zelv::test::names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteBehind, WaitingForTheProgramsJobsWaitsForTheNewestBytes) {
  TempDir dir;
  const fs::path a = dir / "state.json";
  write_file(a, "old");
  zelv::controller::JobGroup group;
  const SpawnJob spawn = [&group](std::function<void()> job) { group.spawn("save", std::move(job)); };
  for (int i = 1; i <= 20; ++i)
    write_later(
        a, [i] { return "version " + std::to_string(i); }, spawn);
  group.join_all();     // as the exit does
  std::ifstream in(a);  // read directly: nothing may be left waiting
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "version 20");
}

}  // namespace

// Background work: failures are reported rather than ending the process, and waiting for the
// jobs (with or without a deadline) covers jobs started meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/runtime/job_group.hpp"

namespace zelv::controller {
namespace {

using Clock = std::chrono::steady_clock;

struct Reports {
  std::mutex mutex;
  std::vector<std::string> lines;
  JobGroup::Report sink() {
    return [this](std::string_view job, std::string_view what) {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(job) + ": " + std::string(what));
    };
  }
};

TEST(JobGroup, FailureLeavingAJobIsReportedUnderItsName) {
  Reports reports;
  {
    JobGroup group(reports.sink());
    group.spawn("import", [] { throw std::runtime_error("disk gone"); });
    group.spawn("tray", [] { throw 42; });
    group.spawn("fine", [] {});
    group.join_all();
    // The group goes on taking work after a failure.
    bool ran = false;
    group.spawn("after", [&ran] { ran = true; });
    group.join_all();
    EXPECT_TRUE(ran);
  }
  std::sort(reports.lines.begin(), reports.lines.end());
  EXPECT_EQ(reports.lines, (std::vector<std::string>{"import: disk gone", "tray: unknown failure"}));
}

TEST(JobGroup, WaitingCoversJobsStartedByJobs) {
  JobGroup group;
  std::latch gate(1);
  bool inner_done = false;
  group.spawn([&] {
    group.spawn([&] {
      gate.wait();
      inner_done = true;
    });
  });
  // Opened from another job, so the wait below is already under way or about to be.
  group.spawn([&] { gate.count_down(); });
  EXPECT_TRUE(group.join_until(Clock::now() + std::chrono::hours(1)));
  EXPECT_TRUE(inner_done);
  EXPECT_EQ(group.size(), 0u);
}

TEST(JobGroup, DeadlineEndsTheWaitAndLeavesTheJobRunning) {
  JobGroup group;
  std::latch gate(1);
  bool done = false;
  group.spawn([&] {
    gate.wait();
    done = true;
  });
  // A deadline already passed: the wait returns at once, the job is neither cut off nor lost.
  EXPECT_FALSE(group.join_until(Clock::now()));
  EXPECT_EQ(group.size(), 1u);
  gate.count_down();
  EXPECT_TRUE(group.join_until(Clock::now() + std::chrono::hours(1)));
  EXPECT_TRUE(done);
}

TEST(JobGroup, EndedJobsAreJoinedOnTheWay) {
  JobGroup group;
  for (int i = 0; i < 3; ++i) group.spawn([] {});
  EXPECT_TRUE(group.join_until(Clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(group.size(), 0u);
}

}  // namespace
}  // namespace zelv::controller

// Linked into every test program: the program-wide background group is waited for when the tests
// end, as the program's exit does, so no job's thread outlives the run unjoined.
#include <gtest/gtest.h>

#include <chrono>

#include "controller/runtime/job_group.hpp"

namespace {

class JoinBackground : public ::testing::Environment {
 public:
  // The limit only keeps a job that never ends from hanging the test program.
  void TearDown() override {
    (void)zelv::controller::background().join_until(std::chrono::steady_clock::now() + std::chrono::minutes(2));
  }
};

[[maybe_unused]] ::testing::Environment* const kJoinBackground =
    ::testing::AddGlobalTestEnvironment(new JoinBackground);

}  // namespace

// Linked into every test program: what the program's own start and exit do around its work, done
// around the tests, so no test depends on those run before it in the same process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "controller/runtime/job_group.hpp"
#include "i18n/i18n.hpp"

namespace {

// The program-wide background group is waited for when the tests end, as the program's exit does,
// so no job's thread outlives the run unjoined.
class JoinBackground : public ::testing::Environment {
 public:
  // The limit only keeps a job that never ends from hanging the test program.
  void TearDown() override {
    (void)zelv::controller::background().join_until(std::chrono::steady_clock::now() + std::chrono::minutes(2));
  }
};

[[maybe_unused]] ::testing::Environment* const kJoinBackground =
    ::testing::AddGlobalTestEnvironment(new JoinBackground);

// Each test starts in the language the program starts in, whichever language the test before it
// switched to (a shard runs several tests in one process).
class StartLanguage : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override { lang_ = zelv::i18n::current_lang(); }
  void OnTestStart(const ::testing::TestInfo&) override { zelv::i18n::set_lang(lang_); }

 private:
  std::string lang_;
};

[[maybe_unused]] const bool kStartLanguage = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartLanguage);
  return true;
}();

}  // namespace

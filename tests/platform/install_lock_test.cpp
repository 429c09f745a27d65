// An installer at work is told by its lock on the home folder, held by another process as the installer
// holds it (flock), or, where flock is missing, by the lock folder naming a process that runs; a lock
// folder whose process has ended, or that names none, is not an installer at work. The waiter a start
// leaves to it starts the program with the same arguments only once the installer is done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/install_lock.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/temp_dir.hpp"

namespace zelv::platform {
namespace {
namespace fs = std::filesystem;

// The command line of a process, its words joined by spaces; empty once it has gone.
std::string command_line(const fs::path& proc) {
  std::string text = test::read_file(proc / "cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// A process started by the waiter of `home` (whose command line names it) runs `name`: the waiter is
// waiting there.
bool waiter_waits_in(const fs::path& home, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (test::read_file(it->path() / "comm") != name + "\n") continue;
    std::ifstream stat(it->path() / "stat");
    std::string pid, comm, state, parent;
    stat >> pid >> comm >> state >> parent;
    const std::string waiter = command_line(fs::path("/proc") / parent);
    if (waiter.find("zelvora-wait " + home.string() + " ") != std::string::npos) return true;
  }
  return false;
}

class InstallLock : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(home_); }
  // A holder: a process of its own that runs until the test stops it.
  test::ChildProcess holder(const std::string& script) {
    return test::ChildProcess({"sh", "-c", script, "holder", home_.string(), (dir_ / "held").string()});
  }
  void write_holder(const std::string& pid) { test::write_file(home_ / ".zelvora-install.lock" / "pid", pid); }

  test::TempDir dir_;
  fs::path home_ = dir_ / "my home";
};

TEST_F(InstallLock, AnotherProcessHoldingFlockOnTheHomeIsAnInstallerAtWork) {
  EXPECT_FALSE(installer_at_work(home_));
  {
    // As the installer takes it, first thing.
    test::ChildProcess installer = holder("exec 9<\"$1\"; flock 9; : >\"$2\"; exec tail -f /dev/null");
    ASSERT_TRUE(test::wait_for_file(dir_ / "held", true, test::kWait));
    EXPECT_TRUE(installer_at_work(home_));
  }
  // Ended (however: the kernel drops its lock), it is no longer at work.
  EXPECT_FALSE(installer_at_work(home_));
  // Asking kept no lock: the next installer takes its own at once.
  const int next = ::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(::flock(next, LOCK_EX | LOCK_NB), 0);
  ::close(next);
  // Another folder's lock says nothing of this home.
  const int other = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_FALSE(installer_at_work(home_));
  ::close(other);
  // Only an absolute home is looked at.
  EXPECT_FALSE(installer_at_work("my home"));
  EXPECT_FALSE(installer_at_work(""));
}

TEST_F(InstallLock, TheLockFolderCountsWhileItsProcessRuns) {
  struct Case {
    std::string what;
    std::string pid;  // "live": a process that runs; "ended": one that has ended
    bool at_work;
  };
  const Case cases[] = {
      {"a process that runs", "live", true},
      {"with blanks and a line end", " live\n", true},
      {"a process that has ended (the installer died)", "ended", false},
      {"no process id yet", "", false},
      {"not a number", "abc", false},
      {"a negative number", "-1", false},
      {"zero", "0", false},
      {"too large", "99999999999999999999", false},
  };
  test::ChildProcess live({"tail", "-f", "/dev/null"});
  test::ChildProcess ended({"true"});
  ASSERT_EQ(ended.wait(60'000), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pid = c.pid;
    for (const auto& [word, process] : {std::pair{"live", live.pid()}, std::pair{"ended", ended.pid()}})
      if (const auto at = pid.find(word); at != std::string::npos)
        pid.replace(at, std::string(word).size(), std::to_string(process));
    write_holder(pid);
    EXPECT_EQ(installer_at_work(home_), c.at_work);
  }
  // A lock folder without its file: no holder named.
  fs::remove(home_ / ".zelvora-install.lock" / "pid");
  EXPECT_FALSE(installer_at_work(home_));
  fs::remove(home_ / ".zelvora-install.lock");
  EXPECT_FALSE(installer_at_work(home_));
}

// The program the waiter starts notes its arguments, and whether an installer was at work when it ran.
class Waiter : public InstallLock {
 protected:
  void SetUp() override {
    InstallLock::SetUp();
    fs::create_directories(program_.parent_path());
    test::write_file(program_,
                     "#!/bin/sh\n"
                     "home=$(cat \"$(dirname \"$0\")/home\")\n"
                     "{ if flock -n -s 9; then echo done; else echo at work; fi; } 9<\"$home\" >\"$0.ran.part\"\n"
                     "pid=$(cat \"$home/.zelvora-install.lock/pid\" 2>/dev/null) && kill -0 \"$pid\" 2>/dev/null &&"
                     " echo folder held >>\"$0.ran.part\"\n"
                     "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >>\"$0.ran.part\"; done\n"
                     "pwd >>\"$0.ran.part\"\n"
                     "mv \"$0.ran.part\" \"$0.ran\"\n");
    fs::permissions(program_, fs::perms::owner_all);
    test::write_file(program_.parent_path() / "home", home_.string());
  }
  std::string ran() {
    EXPECT_TRUE(test::wait_for_file(ran_, true, test::kWait));
    return test::read_file(ran_);
  }

  fs::path program_ = dir_ / "lib dir" / "zelvora";
  fs::path ran_ = dir_ / "lib dir" / "zelvora.ran";
  const std::vector<std::string> args_ = {"--hidden", "a file.vpk", "$HOME", "'q' \"q\"", ""};
  const std::string args_seen_ = "[--hidden]\n[a file.vpk]\n[$HOME]\n['q' \"q\"]\n[]\n";
};

TEST_F(Waiter, StartsTheProgramWithTheSameArgumentsOnceTheInstallersFlockIsGone) {
  {
    test::ChildProcess installer = holder("exec 9<\"$1\"; flock 9; : >\"$2\"; exec tail -f /dev/null");
    ASSERT_TRUE(test::wait_for_file(dir_ / "held", true, test::kWait));
    ASSERT_TRUE(start_after_install(home_, program_, args_));
    ASSERT_TRUE(test::eventually([&] { return waiter_waits_in(home_, "flock") || fs::exists(ran_); }));
    EXPECT_FALSE(fs::exists(ran_)) << "started while the installer was at work";
  }
  std::error_code ec;
  EXPECT_EQ(ran(), "done\n" + args_seen_ + fs::current_path(ec).string() + "\n");
}

TEST_F(Waiter, StartsTheProgramOnceTheLockFoldersProcessHasEnded) {
  test::ChildProcess installer({"tail", "-f", "/dev/null"});
  write_holder(std::to_string(installer.pid()) + "\n");
  ASSERT_TRUE(start_after_install(home_, program_, args_));
  // It looks again every second.
  ASSERT_TRUE(test::eventually([&] { return waiter_waits_in(home_, "sleep") || fs::exists(ran_); }));
  EXPECT_FALSE(fs::exists(ran_)) << "started while the installer was at work";
  installer.stop();
  std::error_code ec;
  EXPECT_EQ(ran(), "done\n" + args_seen_ + fs::current_path(ec).string() + "\n");
}

TEST_F(Waiter, WithNoInstallerAtWorkItStartsTheProgramAtOnce) {
  ASSERT_TRUE(start_after_install(home_, program_, {}));
  std::error_code ec;
  EXPECT_EQ(ran(), "done\n" + fs::current_path(ec).string() + "\n");
}

}  // namespace
}  // namespace zelv::platform

// The user starts the program while its update's installer is still at work (the window went away, they
// click the icon): that start opens no window and changes no record of the update; once the installer
// is done, the new version runs, once, and the update is not told as failed. A build that is not
// installed starts as always.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/install_lock.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/installed_program.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
// Shells at work with this home (the installer, the update's watcher, the waiter a start left behind):
// each ends in the program it starts, or ends without starting one.
std::set<pid_t> shells_of(const fs::path& home) {
  const std::string mine = std::string("HOME=") + home.string() + '\0';
  return installed::processes([&](const fs::path& proc) {
    std::error_code ec;
    const std::string exe = fs::read_symlink(proc / "exe", ec).filename().string();
    if (exe != "dash" && exe != "bash" && exe != "sh" && exe != "busybox") return false;
    return ('\0' + read_file(proc / "environ")).find('\0' + mine) != std::string::npos &&
           installed::alive(std::stoi(proc.filename().string()));
  });
}

TEST(UpdateStart, AStartWhileTheInstallerWorksWaitsForItAndTheNewVersionRunsOnce) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const fs::path home = dir / "home";
  const fs::path data = home / "share" / "Zelvora";  // where the program keeps it by default
  const fs::path exe = home / ".local" / "lib" / "zelvora" / "zelvora";
  const fs::path own = home / "cache" / "zelvora-updater";
  // One instance for the user, as outside the tests (no data folder of its own), its socket in a
  // runtime folder of the test's: the copies the update and the user start meet there.
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  const E2eApp::Env user = {{"ZELV_DATA_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", (dir / "run").string()}};
  ChildProcess::Env env = e2e_program_env(data, home);
  for (const auto& [k, v] : user) env[k] = v;

  fs::create_directories(home);
  const std::string next = read_file(ZELV_NEXT_INSTALLER);
  ASSERT_FALSE(next.empty()) << ZELV_NEXT_INSTALLER;
  HttpServer feed(installed::update_feed(ZELV_NEXT_VERSION, next));
  const installed::Ran install = installed::run({ZELV_INSTALLER}, env, dir / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  installed::write_past_first_start(data, feed.url("/"), /*auto_update=*/true);

  // The update, as the user takes it; its installer stops once it is unpacking the new version.
  const fs::path fifo = dir / "stopped";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  E2eApp::Env stop = user;
  stop["ZELV_INSTALLER_STOP"] = "unpacking";
  stop["ZELV_INSTALLER_FIFO"] = fifo.string();
  std::set<pid_t> first;
  {
    E2eApp app(exe, data, home, stop);
    ASSERT_EQ(installed::take_update(app, data), "");
    first = installed::copies(exe);
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }
  const pid_t installer = installed::stopped_installer(fifo);
  ASSERT_NE(installer, 0) << "the installer did not come to unpacking";
  for (pid_t p : first)
    EXPECT_TRUE(eventually([&] { return !installed::alive(p); }, kWait)) << "the old copy still runs";
  // The installer holds its lock on the home folder from its first line; one that does not is stood in
  // for by the test, from here to its end.
  int stand_in = -1;
  if (!platform::installer_at_work(home)) {
    stand_in = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(stand_in, LOCK_EX), 0);
  }

  // The user's start ends at once, with no window, and leaves the update's records as they were.
  const installed::Tree records = installed::snapshot(own), data_before = installed::snapshot(data);
  ASSERT_TRUE(records.contains("installing"));
  {
    ChildProcess start({exe.string()}, env, (dir / "start.log").string());
    EXPECT_EQ(start.wait(static_cast<int>(std::chrono::milliseconds(kWait).count())), 0);
  }
  EXPECT_EQ(read_file(dir / "start.log"), "");
  EXPECT_EQ(installed::copies(exe), std::set<pid_t>{});
  EXPECT_EQ(installed::snapshot(own), records);
  EXPECT_EQ(installed::snapshot(data), data_before);

  // The installer goes on to its end.
  ASSERT_EQ(::kill(installer, SIGCONT), 0);
  if (stand_in >= 0) {
    EXPECT_TRUE(eventually([&] { return !installed::alive(installer); }, kWait * 2));
    ::close(stand_in);
  }
  // The new version runs, once: the update's watcher and the user's start both start it, and the later
  // start hands over to the first.
  std::set<pid_t> now;
  EXPECT_TRUE(
      eventually([&] { return shells_of(home).empty() && (now = installed::copies(exe)).size() == 1; }, kWait * 2))
      << now.size() << " copies, shells " << shells_of(home).size();
  ASSERT_EQ(now.size(), 1u);
  const pid_t back = *now.begin();
  {
    ChildProcess version({"/proc/" + std::to_string(back) + "/exe", "--version"}, env, (dir / "back.log").string());
    EXPECT_EQ(version.wait(60'000), 0);
  }
  EXPECT_EQ(read_file(dir / "back.log"), "Zelvora " ZELV_NEXT_VERSION "\n");
  // It has read that the update went in: nothing failed, nothing is kept out, the installer is gone.
  EXPECT_TRUE(eventually([&] { return !fs::exists(own / "installing"); }, kWait));
  EXPECT_FALSE(fs::exists(own / "skipped"));
  EXPECT_FALSE(fs::exists(own / "install-failed"));
  EXPECT_FALSE(fs::exists(own / "pending"));
  EXPECT_EQ(read_file(data / "logs" / "updater.log").find(" install error "), std::string::npos)
      << read_file(data / "logs" / "updater.log");
  installed::end_program(back);
  EXPECT_TRUE(eventually([&] { return installed::copies(exe).empty(); }, kWait));
}

// A build that is not installed is no installer's to replace: it starts as always, the lock held or not.
TEST(UpdateStart, ABuildThatIsNotInstalledStartsWhileAnInstallerWorks) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directories(home);
  const int lock = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const fs::path data = home / "share" / "Zelvora";
  installed::write_past_first_start(data);
  {
    E2eApp app(ZELV_EXE, data, home);
    ASSERT_EQ(app.error(), "");
    EXPECT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
  }
  ::close(lock);
}

}  // namespace
}  // namespace zelv::test

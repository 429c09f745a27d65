// An update installer started with "/R" is watched: however it ends (a file that does nothing, a kill
// with a child still at work, a kill while the program folder is moved aside), the installed program
// starts once, after the program that started the update, the installer and everything it started have
// all ended. A file the system cannot run is not started and brings nothing back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace zelv::platform {
namespace {
namespace fs = std::filesystem;

// Asks `ok` every 20 ms until it holds (true) or a minute passed (false): the limit only catches a hang.
bool eventually(const std::function<bool()>& ok) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void write_script(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  test::write_file(file, text);
  fs::permissions(file, fs::perms::owner_all);
}

// The program that starts the update: a child of the test that starts the installer, reports whether
// it did, and ends (noting it in the log) when the test lets it.
class Program {
 public:
  Program(const fs::path& home, const fs::path& installer, const fs::path& log) {
    int result[2], go[2];
    EXPECT_EQ(::pipe(result), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(result[0]);
      ::close(go[1]);
      ::setenv("HOME", home.c_str(), 1);
      const char started = spawn_update_installer(installer.string(), {"/S", "/UPDATE", "/R"}) ? '1' : '0';
      (void)!::write(result[1], &started, 1);
      char c;
      (void)!::read(go[0], &c, 1);
      const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
      (void)!::write(fd, "program ended\n", 14);
      ::_exit(0);
    }
    ::close(result[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    EXPECT_EQ(::read(result[0], &c, 1), 1);
    ::close(result[0]);
    started_ = c == '1';
  }
  ~Program() { end(); }
  bool started() const { return started_; }
  void end() {
    if (go_ < 0) return;
    ::close(go_);
    go_ = -1;
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool started_ = false;
};

// Whether a process of this home runs whose command line holds `what` (or, with `by_name`, whose
// short name is `what`).
bool runs_for(const fs::path& home, const std::string& what, bool by_name = false) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (by_name ? test::read_file(it->path() / "comm") != what + "\n"
                : test::read_file(it->path() / "cmdline").find(what) == std::string::npos)
      continue;
    if (test::read_file(it->path() / "environ").find("HOME=" + home.string() + '\0') != std::string::npos) return true;
  }
  return false;
}

// Whether a watcher of updates for this home still runs.
bool watcher_runs(const fs::path& home) { return runs_for(home, "zelvora-update"); }

// The lock that installers and uninstall.sh take, held by the test as long as it lives.
class InstallersLock {
 public:
  explicit InstallersLock(const fs::path& home) : fd_(::open(home.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~InstallersLock() { ::close(fd_); }
  InstallersLock(const InstallersLock&) = delete;
  InstallersLock& operator=(const InstallersLock&) = delete;

 private:
  int fd_;
};

struct Installer {
  std::string what;
  std::string script;  // runs with HOME, LOG and RELEASE (a fifo) in its environment
  bool holds_a_child = false;
  // Beside the program folder a folder of the user's named as one moved aside, with an uninstall.sh
  // of another program in it, first in the order of names: never put back, never changed.
  bool users_folder_aside = false;
};

std::ostream& operator<<(std::ostream& out, const Installer& i) { return out << i.what; }

class UpdateInstaller : public ::testing::TestWithParam<Installer> {};

TEST_P(UpdateInstaller, TheInstalledProgramStartsOnceAfterEverythingEnded) {
  const Installer& c = GetParam();
  test::TempDir dir;
  const fs::path home = dir / "home", log = dir / "log", release = dir / "release";
  const fs::path prefix = home / ".local" / "lib" / "zelvora";
  write_script(prefix / "zelvora", "#!/bin/sh\necho \"program started $*\" >>'" + log.string() + "'\n");
  test::write_file(prefix / "uninstall.sh", "#!/bin/sh\n# Removes Zelvora installed for this user\n");
  const fs::path users = prefix.parent_path() / ".zelvora-old.0mine";
  const std::string users_script = "#!/bin/sh\n# Removes my notes\n";
  if (c.users_folder_aside) test::write_file(users / "uninstall.sh", users_script);
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  const fs::path installer = dir / "setup.sh";
  write_script(installer, "#!/bin/sh\nLOG='" + log.string() + "' RELEASE='" + release.string() +
                              "'\necho \"installer $*\" >>\"$LOG\"\n" + c.script);
  {
    Program program(home, installer, log);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(eventually([&] { return test::read_file(log).starts_with("installer /S /UPDATE\n"); }))
        << test::read_file(log);
    program.end();
  }
  ASSERT_TRUE(eventually([&] { return test::read_file(log).find("program ended\n") != std::string::npos; }));
  if (c.holds_a_child) {
    // The installer's child still holds on: the program waits for it.
    std::ofstream(release) << "go\n";
  }
  ASSERT_TRUE(eventually([&] { return test::read_file(log).find("program started") != std::string::npos; }))
      << test::read_file(log);
  ASSERT_TRUE(eventually([&] { return !watcher_runs(home); }));
  EXPECT_EQ(test::read_file(log), std::string("installer /S /UPDATE\nprogram ended\n") +
                                      (c.holds_a_child ? "child ended\n" : "") + "program started \n");
  EXPECT_TRUE(fs::is_regular_file(prefix / "uninstall.sh"));
  EXPECT_EQ(test::read_file(prefix / "uninstall.sh"), "#!/bin/sh\n# Removes Zelvora installed for this user\n");
  if (c.users_folder_aside) {
    EXPECT_EQ(test::names_in(prefix.parent_path()), (std::vector<std::string>{".zelvora-old.0mine", "zelvora"}));
    EXPECT_EQ(test::read_file(users / "uninstall.sh"), users_script);
  } else {
    EXPECT_EQ(test::names_in(prefix.parent_path()), std::vector<std::string>{"zelvora"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UpdateInstaller,
    ::testing::Values(
        Installer{"cut_in_its_first_lines", "# Zelvora 2.2.3 installer for the current user\n"},
        Installer{"failed", "exit 1\n"},
        Installer{"killed_with_a_child_at_work",
                  "{ read -r _ <\"$RELEASE\"; echo 'child ended' >>\"$LOG\"; } &\nkill -9 $$\n", true},
        Installer{"killed_with_the_program_folder_moved_aside",
                  "mv -T \"$HOME/.local/lib/zelvora\" \"$HOME/.local/lib/.zelvora-old.Ab3dE6\"\nkill -9 $$\n"},
        Installer{"killed_with_the_program_folder_moved_aside_beside_a_users_folder",
                  "mv -T \"$HOME/.local/lib/zelvora\" \"$HOME/.local/lib/.zelvora-old.Ab3dE6\"\nkill -9 $$\n", false,
                  true}),
    [](const ::testing::TestParamInfo<Installer>& info) { return info.param.what; });

// The folder that an installer killed in its replacement left moved aside is put back only under the
// lock of installers: while another installer holds it (here the test), the watcher waits, and what
// that installer put in place is what starts.
TEST(UpdateInstaller, TheFolderMovedAsideComesBackOnlyOnceNoInstallerIsAtWork) {
  test::TempDir dir;
  const fs::path home = dir / "home", log = dir / "log";
  const fs::path prefix = home / ".local" / "lib" / "zelvora", aside = prefix.parent_path() / ".zelvora-old.Ab3dE6";
  const std::string uninstall = "#!/bin/sh\n# Removes Zelvora installed for this user\n";
  write_script(prefix / "zelvora", "#!/bin/sh\necho 'old program started' >>'" + log.string() + "'\n");
  test::write_file(prefix / "uninstall.sh", uninstall);
  const fs::path installer = dir / "setup.sh";
  write_script(installer,
               "#!/bin/sh\nmv -T \"$HOME/.local/lib/zelvora\" \"$HOME/.local/lib/.zelvora-old.Ab3dE6\"\n"
               "echo 'installer killed' >>'" +
                   log.string() + "'\nkill -9 $$\n");
  {
    std::optional<InstallersLock> lock(std::in_place, home);
    {
      Program program(home, installer, log);
      ASSERT_TRUE(program.started());
      ASSERT_TRUE(eventually([&] { return test::read_file(log) == "installer killed\n"; })) << test::read_file(log);
    }
    // The watcher waits for the lock.
    ASSERT_TRUE(eventually([&] { return runs_for(home, "flock", true); }));
    EXPECT_TRUE(fs::is_directory(aside));
    // The installer at work puts its program in place and removes the folder moved aside.
    write_script(prefix / "zelvora", "#!/bin/sh\necho 'new program started' >>'" + log.string() + "'\n");
    test::write_file(prefix / "uninstall.sh", uninstall);
    fs::remove_all(aside);
  }
  ASSERT_TRUE(eventually([&] { return test::read_file(log).find("started") != std::string::npos; }))
      << test::read_file(log);
  ASSERT_TRUE(eventually([&] { return !watcher_runs(home); }));
  EXPECT_EQ(test::read_file(log), "installer killed\nprogram ended\nnew program started\n");
  EXPECT_EQ(test::names_in(prefix.parent_path()), std::vector<std::string>{"zelvora"});
}

TEST(UpdateInstaller, AFileTheSystemCannotRunIsNotStartedAndBringsNothingBack) {
  test::TempDir dir;
  const fs::path home = dir / "home", log = dir / "log";
  write_script(home / ".local" / "lib" / "zelvora" / "zelvora", "#!/bin/sh\necho started >>'" + log.string() + "'\n");
  const fs::path installer = dir / "setup.sh";
  // Bytes that are no program and no script: a shell would read them as commands.
  write_script(installer, std::string("\x7f\x01\x02garbage\necho ran >>'" + log.string() + "'\n"));
  {
    Program program(home, installer, log);
    EXPECT_FALSE(program.started());
  }
  ASSERT_TRUE(eventually([&] { return !watcher_runs(home); }));
  EXPECT_EQ(test::read_file(log), "program ended\n");
}

}  // namespace
}  // namespace zelv::platform

// One instance per user: the hand-over between two real processes, and what the listener refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "app/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, MessageShape) {
  const Handover h{{"zelvora", "/a/x.vpk", "Видео.zip"}, "/home/u"};
  EXPECT_EQ(encode_handover(h), R"({"argv":["zelvora","/a/x.vpk","Видео.zip"],"cwd":"/home/u"})");
  const auto back = decode_handover(encode_handover(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->argv, h.argv);
  EXPECT_EQ(back->cwd, h.cwd);
  for (const char* bad : {R"({"argv":["a",1],"cwd":"/"})", R"({"argv":"a","cwd":"/"})", R"({"argv":[]})",
                          R"({"argv":[],"cwd":"/","x":1})", R"([])", "not json", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decode_handover(bad));
  }
}

TEST(SingleInstance, FileArgumentsBecomeAbsolute) {
  test::TempDir dir;
  test::write_file(dir / "sub" / "a.vpk", "x");
  EXPECT_EQ(
      absolute_file_args({"zelvora", "sub/a.vpk", "--hidden", "missing.vpk", (dir / "sub/a.vpk").string()}, dir.path()),
      (std::vector<std::string>{"zelvora", (dir / "sub" / "a.vpk").string(), "--hidden", "missing.vpk",
                                (dir / "sub/a.vpk").string()}));
}

TEST(SingleInstance, SocketPath) {
  const auto uid = std::to_string(::getuid());
  auto env = [](std::optional<std::string> rt) {
    return [rt](const char* n) { return std::string(n) == "XDG_RUNTIME_DIR" ? rt : std::nullopt; };
  };
  EXPECT_EQ(instance_socket_path(env("/run/user/5")), fs::path("/run/user/5/zelvora-" + uid + "/instance.sock"));
  EXPECT_EQ(instance_socket_path(env(std::nullopt)), fs::path("/tmp/zelvora-" + uid + "/instance.sock"));
  EXPECT_EQ(instance_socket_path(env("relative")), fs::path("/tmp/zelvora-" + uid + "/instance.sock"));
}

TEST(SingleInstance, HandOverBetweenTwoProcesses) {
  test::TempDir dir;
  const auto socket = dir / "run" / "instance.sock";
  auto server = InstanceServer::listen(socket);
  ASSERT_TRUE(server);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(instance_running(socket));
  EXPECT_FALSE(InstanceServer::listen(socket)) << "a second listener while the first answers";
  // Drain the two probe connections made just now.
  (void)server->accept_one(::getuid());
  (void)server->accept_one(::getuid());

  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = send_handover(socket, {{"zelvora", "/tmp/a.vpk"}, "/work"});
    ::_exit(ok ? 0 : 1);
  }
  const auto got = server->accept_one(::getuid());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->argv, (std::vector<std::string>{"zelvora", "/tmp/a.vpk"}));
  EXPECT_EQ(got->cwd, "/work");

  // A peer of another user is refused (the test stands in for the other uid).
  std::thread foreign([&] { (void)send_handover(socket, {{"zelvora"}, "/"}); });
  EXPECT_FALSE(server->accept_one(::getuid() + 1));
  foreign.join();

  // An oversized message is refused whole.
  std::thread sender([&] { (void)send_handover(socket, {{std::string(kMaxHandoverBytes, 'a')}, "/"}); });
  EXPECT_FALSE(server->accept_one(::getuid()));
  sender.join();

  server.reset();
  EXPECT_FALSE(fs::exists(socket)) << "the socket goes with the instance";
  EXPECT_FALSE(send_handover(socket, {{"zelvora"}, "/"}));
}

// The instance holds the socket from before it listens: a start in between neither replaces its
// socket as a stale one nor becomes a second instance, and waits while the first is locked.
TEST(SingleInstance, AnInstanceStillStartingKeepsItsSocket) {
  test::TempDir dir;
  const auto socket = dir / "run" / "instance.sock";
  {
    auto first = InstanceServer::listen(socket);
    ASSERT_TRUE(first);
    EXPECT_TRUE(instance_locked(socket));
  }
  EXPECT_FALSE(instance_locked(socket)) << "the lock goes with the instance";

  // Another process holds the lock and has bound the socket, but does not listen yet.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t starting = ::fork();
  if (starting == 0) {
    const int lock = ::open((dir / "run" / "instance.lock").c_str(), O_RDWR);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    const bool ok =
        lock >= 0 && ::flock(lock, LOCK_EX) == 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    char c = ok ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_FALSE(instance_running(socket));
  EXPECT_TRUE(instance_locked(socket));
  EXPECT_FALSE(InstanceServer::listen(socket)) << "a second instance beside one still starting";
  EXPECT_TRUE(fs::exists(socket)) << "the starting instance's socket was replaced";
  (void)!::write(go[1], "x", 1);
  int status = 0;
  ::waitpid(starting, &status, 0);
  EXPECT_FALSE(instance_locked(socket));
  EXPECT_TRUE(InstanceServer::listen(socket)) << "once it has gone, its socket is a stale one";
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST(SingleInstance, StaleSocketIsReplacedAndOpenFoldersRefused) {
  test::TempDir dir;
  const auto socket = dir / "run" / "instance.sock";
  {
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // bound, never listening: left behind by an ended instance
  }
  EXPECT_FALSE(instance_running(socket));
  EXPECT_TRUE(InstanceServer::listen(socket));

  // A folder others may enter is closed to them before use.
  fs::create_directories(dir / "open");
  ::chmod((dir / "open").c_str(), 0777);
  EXPECT_TRUE(InstanceServer::listen(dir / "open" / "s.sock"));
  struct stat st {};
  ::stat((dir / "open").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file where the folder should be is refused.
  test::write_file(dir / "file", "x");
  EXPECT_FALSE(InstanceServer::listen(dir / "file" / "s.sock"));
}

}  // namespace
}  // namespace zelv::app

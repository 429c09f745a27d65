#pragma once
// A controller over a library of generated mods and a fake game installation, for the apply and
// sync tests. The game is "not running" unless the test creates the marker file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/game/sync.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/operations.hpp"
#include "support/fake_host.hpp"
#include "support/fake_steam.hpp"
#include "support/generated_mods.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

namespace fs = std::filesystem;

// Moves the file's modification time by `by`.
inline void shift_mtime(const fs::path& p, std::chrono::seconds by) {
  fs::last_write_time(p, fs::last_write_time(p) + by);
}

// One file as the disk holds it: identity, time and size.
struct FileStamp {
  std::uint64_t inode = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

inline FileStamp stamp_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_ino), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
          static_cast<std::uint64_t>(st.st_size)};
}

// Every file under `root` (relative path -> stamp), folders left out.
inline std::map<std::string, FileStamp> tree_stamps(const fs::path& root) {
  std::map<std::string, FileStamp> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory()) continue;
    out[it->path().lexically_relative(root).generic_string()] = stamp_of(it->path());
  }
  return out;
}

// The names directly inside a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ApplyTest : public ::testing::Test {
 protected:
  TempDir dir;
  IsolatedSteamEnv env{dir / "home"};
  fs::path running_marker = dir / "dota-running";
  ScopedEnv running_var{"ZELV_FAKE_RUNNING", running_marker.string()};
  FakeSteam steam{dir / "machine"};
  fs::path game;
  fs::path data = dir / "data";
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<controller::ControllerState> ctl;

  // The language mount with the game in Russian: mods go to "dota_russian", and no English-text
  // package takes a slot unless a test asks for English.
  void SetUp() override {
    FakeGameOptions options;
    options.pak01_files = sample_game_texts();
    game = steam.install_game(steam.dir(), options);
    library::Library lib = generated_library(data, 0);
    lib.state.settings.gameDir = game.string();
    lib.state.settings.mount = "language";
    lib.state.settings.gameLang = "russian";
    ctl = controller::make_controller(std::move(lib), host, "1.0.0");
    ctl->lock_state()->status.gameDir = game.string();
  }

  void TearDown() override {
    fsutil::test_hooks::set_fault_hook({});
    fsutil::test_hooks::set_sleep_hook({});
    ctl->request_shutdown();
    ctl->jobs().join_all();
    ctl->flush_host();
  }

  std::vector<std::string> add_mods(int count, const GeneratedMod& shape = {}, int first = -1) {
    auto st = ctl->lock_state();
    if (first < 0) first = static_cast<int>(st->library.state.mods.size());
    return add_generated_mods(st->library, count, shape, first);
  }

  void set_enabled(const std::string& id, bool on) {
    auto st = ctl->lock_state();
    ASSERT_TRUE(library::set_enabled(st->library, id, on));
  }

  template <class F>
  void edit_settings(F&& f) {
    auto st = ctl->lock_state();
    f(st->library.state.settings);
  }

  // One sync as the scheduler runs it: under the action lock.
  bool sync(bool notify = false, bool pass_through = true) {
    auto action = ctl->lock_action();
    const bool ok = controller::run_sync(*ctl, notify, pass_through);
    ctl->flush_host();
    return ok;
  }

  fs::path mods_dir(std::string_view folder = "dota_russian") const { return game / std::string(folder); }
  fs::path library_file(const std::string& id, std::string_view name) const {
    return data / "library" / id / std::string(name);
  }

  library::State state() {
    auto st = ctl->lock_state();
    return st->library.state;
  }
  controller::GameStatus status() {
    auto st = ctl->lock_state();
    return st->status;
  }
  std::vector<std::string> error_toasts() const {
    std::vector<std::string> out;
    for (const auto& t : host->payloads("toast"))
      if (t.value("kind", "") == "error") out.push_back(t.value("text", ""));
    return out;
  }
};

}  // namespace zelv::test

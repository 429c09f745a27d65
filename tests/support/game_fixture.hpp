#pragma once
// A controller over a real data folder and a fake game installed in a fake Steam, in an isolated
// environment: HOME is a folder of the test, the Steam variables are cleared, and the game counts
// as running exactly while `running_marker()` exists.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/runtime/shell_services.hpp"
#include "core/json/json.hpp"
#include "core/library/records.hpp"
#include "support/fake_host.hpp"
#include "support/fake_steam.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

class GameFixture {
 public:
  explicit GameFixture(const FakeGameOptions& options = {});
  ~GameFixture();

  // Writes `state` into the data folder (with a folder per library mod) and builds the controller
  // from it as the program does; the status's game folder is the fake game (found) unless
  // `with_game` is false. With a `shell`, the window methods are in the table too.
  void start(const library::State& state, bool with_game = true,
             std::shared_ptr<controller::ShellServices> shell = nullptr);
  // The same from the data folder as it is (written by an earlier controller or another process).
  void resume(bool with_game = true, std::shared_ptr<controller::ShellServices> shell = nullptr);
  // A request through the program's method table.
  json::Value call(std::string_view method, json::Value args = json::Value::array());
  // The toasts sent so far, once everything queued has reached the host.
  std::vector<json::Value> toasts();
  void set_running(bool running) const;

  const std::filesystem::path& game() const { return game_; }
  const std::filesystem::path& data() const { return data_; }
  const FakeSteam& steam() const { return steam_; }
  std::filesystem::path running_marker() const { return dir_ / "dota-running"; }

 private:
  TempDir dir_;
  IsolatedSteamEnv env_;
  ScopedEnv running_var_;
  FakeSteam steam_;
  std::filesystem::path game_;
  std::filesystem::path data_;
  std::unique_ptr<controller::Dispatcher> dispatcher_;

 public:
  // Last, so the controller goes before the folders it works in.
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<controller::ControllerState> ctl;
};

// A toast as the page receives it.
inline json::Value toast(std::string text, std::string kind) { return json::Value{{"text", text}, {"kind", kind}}; }

}  // namespace zelv::test

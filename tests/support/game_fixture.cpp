/*
 * Builds a controller the way the program does, over a data folder and a fake game in a temporary
 * folder, and sends test requests through its method table. start writes the state and then calls
 * resume, which makes a new controller and a dispatcher that reaches it through a lambda returning
 * `ctl`. toasts and the destructor flush the host, so queued messages arrive.
 */
#include "support/game_fixture.hpp"

#include <gtest/gtest.h>

#include "controller/wiring/method_table.hpp"
#include "controller/tools/window_methods.hpp"
#include "support/library_store.hpp"

namespace zelv::test {
namespace fs = std::filesystem;

// Members are built in declaration order, so `dir_` exists before every path under it.
GameFixture::GameFixture(const FakeGameOptions& options)
    : env_(dir_ / "home"),
      running_var_("ZELV_FAKE_RUNNING", (dir_ / "dota-running").string()),
      steam_(dir_ / "machine"),
      game_(steam_.install_game(steam_.dir(), options)),
      data_(dir_ / "data") {}

GameFixture::~GameFixture() {
  // A fixture that never started a controller has nothing to stop.
  if (!ctl) return;
  ctl->request_shutdown();
  // Shutdown is requested before the jobs are joined, so they can end; the host is flushed last.
  ctl->jobs().join_all();
  ctl->flush_host();
}

void GameFixture::start(const library::State& state, bool with_game, std::shared_ptr<controller::ShellServices> shell) {
  write_data_dir(data_, state);
  resume(with_game, std::move(shell));
}

void GameFixture::resume(bool with_game, std::shared_ptr<controller::ShellServices> shell) {
  // Any earlier controller in `ctl` is replaced.
  ctl = controller::new_controller(data_, host, "2.2.2");
  if (with_game) {
    auto st = ctl->lock_state();
    st->status.gameDir = game_.string();
    st->status.found = true;
  }
  auto table = controller::build_method_table();
  if (shell) controller::register_window_methods(table, std::move(shell));
  dispatcher_ = std::make_unique<controller::Dispatcher>(std::move(table), [this] { return ctl; });
}

json::Value GameFixture::call(std::string_view method, json::Value args) {
  auto answer = dispatcher_->api_task(method, std::move(args));
  if (!answer) {
    // A failed request fails the test without stopping it, and the caller gets null.
    ADD_FAILURE() << method << " failed: " << answer.error();
    return nullptr;
  }
  return *answer;
}

std::vector<json::Value> GameFixture::toasts() {
  ctl->flush_host();
  return host->payloads("toast");
}

void GameFixture::set_running(bool running) const {
  // The error code keeps the removal of an absent marker from throwing.
  std::error_code ec;
  if (running)
    write_file(running_marker(), "1");
  else
    fs::remove(running_marker(), ec);
}

}  // namespace zelv::test

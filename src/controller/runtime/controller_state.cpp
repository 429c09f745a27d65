/*
 * Builds the shared controller over a loaded library and tears it down in a fixed order: the
 * shutdown flag first, then the job threads, then the queued events. new_controller_checked loads
 * state.json (falling back to the daily copies) and brings back the unnamed mods. It then wraps
 * the library with make_controller and plugs in the program's deadline actions; new_controller
 * turns a refusal into an exception. The shutdown flag is set under its own mutex and waited on
 * through a condition variable, so the scheduler loop sleeps between passes yet wakes at once on
 * shutdown.
 */
#include "controller/runtime/controller_state.hpp"

#include <stdexcept>

#include "controller/library/recover_mods.hpp"
#include "controller/wiring/deadline_wiring.hpp"
#include "core/backup/snapshots.hpp"
#include "core/library/load.hpp"

namespace zelv::controller {

ControllerState::ControllerState(library::Library library, std::shared_ptr<AppHost> host, std::string version_,
                                 std::optional<std::string> game_dir_override_)
    : version(std::move(version_)),
      data_dir(library.data_dir),
      library_dir(library.library_dir),
      game_dir_override(std::move(game_dir_override_)),
      host_(std::move(host)) {
  catalog.cache_path = data_dir / "catalog-cache.json";
  catalog.downloads_dir = data_dir / "downloads";
  // The notifications copy and the two folders are read from `library` before the next line moves
  // it into the state, so after that move `library` must not be read.
  notifications.store(library.state.settings.notifications, std::memory_order_relaxed);
  state_.library = std::move(library);
}

ControllerState::~ControllerState() {
  // The flag comes first so that loops sleeping in wait_for_shutdown return and stop before the
  // join. The host is flushed last so that events emitted by the ending jobs still reach the
  // shell.
  request_shutdown();
  jobs_.join_all();
  host_.flush();
}

std::optional<std::filesystem::path> game_dir_in_effect(const StateRecord& record) {
  // An empty gameDir string counts as no game folder, the same as an absent one.
  if (!record.status.gameDir || record.status.gameDir->empty()) return std::nullopt;
  return std::filesystem::path(*record.status.gameDir);
}

void ControllerState::request_shutdown() {
  {
    // Storing under the mutex keeps a waiter from testing the flag, missing this store and then
    // sleeping through the notify.
    std::lock_guard lock(shutdown_mutex_);
    shutdown_.store(true, std::memory_order_release);
  }
  shutdown_cv_.notify_all();
}

bool ControllerState::wait_for_shutdown(std::chrono::milliseconds d) {
  std::unique_lock lock(shutdown_mutex_);
  // Returns false only after a full sleep of `d` with no shutdown. Returns true as soon as the
  // flag is set, and also when it was set before the call.
  shutdown_cv_.wait_for(lock, d, [&] { return shutdown_.load(std::memory_order_acquire); });
  return shutdown_.load(std::memory_order_acquire);
}

std::shared_ptr<ControllerState> make_controller(library::Library library, std::shared_ptr<AppHost> host,
                                                 std::string version, std::optional<std::string> game_dir_override) {
  return std::make_shared<ControllerState>(std::move(library), std::move(host), std::move(version),
                                           std::move(game_dir_override));
}

std::expected<std::shared_ptr<ControllerState>, library::StateRefusal> new_controller_checked(
    const std::filesystem::path& data_dir, std::shared_ptr<AppHost> host, std::string version,
    std::optional<std::string> game_dir_override) {
  // A damaged state.json gives way to the newest daily copy that reads.
  auto library = library::load_checked(data_dir, [&data_dir] { return backup::daily_copies(data_dir); });
  // A refusal is passed up unchanged, and no controller is built.
  if (!library) return std::unexpected(std::move(library.error()));
  // The copy may be older than mods the library folder holds: they come back, switched off.
  (void)bring_back_unnamed_mods(*library);
  auto ctl = make_controller(std::move(*library), std::move(host), std::move(version), std::move(game_dir_override));
  // Only this path installs the actions. A controller from make_controller alone clears its due
  // deadlines without doing anything until set_deadline_actions is called.
  ctl->set_deadline_actions(program_deadline_actions());
  return ctl;
}

std::shared_ptr<ControllerState> new_controller(const std::filesystem::path& data_dir, std::shared_ptr<AppHost> host,
                                                std::string version, std::optional<std::string> game_dir_override) {
  auto ctl = new_controller_checked(data_dir, std::move(host), std::move(version), std::move(game_dir_override));
  // The refusal's text becomes the exception message.
  if (!ctl) throw std::runtime_error(library::refusal_text(ctl.error()));
  return std::move(*ctl);
}

}  // namespace zelv::controller

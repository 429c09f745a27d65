#pragma once
// The one shared record of the back end's working state: the library and the game status behind
// the state lock, the re-entrant action lock, the task list, the deadlines, the small values the
// shell stores, and the host through which everything reaches the window.
//
// Lock order: the action lock first, then the state lock. The task-list, deadline, updater-status,
// install-record, news and mirror locks are leaf locks, held for a few field writes. Emitting goes
// through a queue (QueuedHost), so it never blocks and may happen under any of these locks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controller/runtime/app_host.hpp"
#include "controller/catalog/catalog_data.hpp"
#include "controller/runtime/deadline_types.hpp"
#include "controller/game/game_status.hpp"
#include "controller/runtime/guarded.hpp"
#include "controller/runtime/in_use.hpp"
#include "controller/runtime/job_group.hpp"
#include "controller/runtime/queued_host.hpp"
#include "controller/runtime/task.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"
#include "core/texts/game_texts.hpp"

namespace zelv::controller {

class SettingsEffects;

// Everything the state lock guards.
struct StateRecord {
  library::Library library;
  GameStatus status;
  Upkeep upkeep;
  // The game's texts the last search read; replaced when the language or the game package changes.
  std::optional<texts::GameTextsCache> game_texts;
};

// The one game folder every feature works on: the status's (under the `ZELV_GAME_DIR` override it
// differs from the setting, which is then never read). None while the game is missing.
std::optional<std::filesystem::path> game_dir_in_effect(const StateRecord& record);

struct NewsCache {
  bool filled = false;  // a list has been fetched since start
  json::Value items = json::Value::array();
  std::int64_t fetched_at_ms = 0;
};

class ControllerState {
 public:
  // Takes a loaded library. `host` is the shell's host (may be null: events then go nowhere).
  ControllerState(library::Library library, std::shared_ptr<AppHost> host, std::string version,
                  std::optional<std::string> game_dir_override);
  // Waits for background jobs, then delivers the events still queued.
  ~ControllerState();
  ControllerState(const ControllerState&) = delete;
  ControllerState& operator=(const ControllerState&) = delete;

  CatalogState catalog;
  const std::string version;
  const std::filesystem::path data_dir;
  const std::filesystem::path library_dir;
  const std::optional<std::string> game_dir_override;

  // The host as the controller uses it: queued, never blocking.
  AppHost& host() { return host_; }
  // Waits until everything emitted so far has been handed to the shell's host.
  void flush_host() { host_.flush(); }

  // The state lock with the library, the status and the upkeep. Never held while taking the
  // action lock or while waiting on another thread.
  Locked<StateRecord> lock_state() { return Locked<StateRecord>(state_mutex_, state_); }
  // The re-entrant action lock, held for a whole user action and for a whole sync.
  std::unique_lock<std::recursive_mutex> lock_action() { return std::unique_lock(action_mutex_); }
  // The action lock when it is free (or already held by this thread); an unowned lock otherwise.
  std::unique_lock<std::recursive_mutex> try_lock_action() { return std::unique_lock(action_mutex_, std::try_to_lock); }

  Guarded<std::vector<Task>> tasks;  // in start order
  Guarded<DeadlineSet> deadlines;
  // Run once the next sync to start has ended, whatever came of it (sync.hpp).
  Guarded<std::vector<std::function<void()>>> after_next_sync;
  Guarded<json::Value> update_status;  // stored by the updater; null at start
  Guarded<json::Value> install;        // {packaged, installed, exe} stored at start-up; null at start
  Guarded<NewsCache> news;
  // The notice of a state.json that could not be read has been handed to the page.
  std::atomic<bool> state_notice_taken{false};
  // A copy of the `notifications` setting, read by background work without a lock.
  std::atomic<bool> notifications{true};
  // Files of running downloads and background makes, which the disk cleanup must not delete.
  InUseFiles in_use;
  // Held for a whole background make: two makes share bg-template and .bg-tmp.
  std::mutex background_make;
  // Set by the window shell once the main window exists: clears its web view's browsing data.
  Guarded<std::function<void()>> clear_web_view_data;
  // What a settings change does beyond the record (the window's theme, the update server, the
  // page's language); set by the shell at start-up, none without a window.
  Guarded<std::shared_ptr<SettingsEffects>> settings_effects;
  // Serialises settings changes together with their side effects, so the effects always follow the
  // value stored last. Taken before the state lock, never under it.
  std::mutex settings_change_mutex;

  bool shutting_down() const { return shutdown_.load(std::memory_order_acquire); }
  // Sets the shutdown flag and wakes the loops waiting in wait_for_shutdown.
  void request_shutdown();
  // Sleeps up to `d`, waking early on shutdown; true when the shutdown flag is set.
  bool wait_for_shutdown(std::chrono::milliseconds d);

  // The monotonic clock of the deadlines. set_clock is for tests, before the controller is shared.
  TimePoint now() const { return clock_ ? clock_() : Clock::now(); }
  void set_clock(std::function<TimePoint()> clock) { clock_ = std::move(clock); }

  void set_deadline_actions(DeadlineActions actions) { actions_.set(std::move(actions)); }
  DeadlineActions deadline_actions() const { return actions_.get(); }

  // Threads of due syncs and health checks.
  JobGroup& jobs() { return jobs_; }

 private:
  QueuedHost host_;
  std::mutex state_mutex_;
  StateRecord state_;
  std::recursive_mutex action_mutex_;
  std::atomic<bool> shutdown_{false};
  std::mutex shutdown_mutex_;
  std::condition_variable shutdown_cv_;
  std::function<TimePoint()> clock_;
  Guarded<DeadlineActions> actions_;
  JobGroup jobs_;  // last: its threads end before anything else is torn down
};

// Loads and repairs the state of `data_dir` and builds the controller over it, with the program's
// deadline actions installed; refused, with nothing written, when its state.json cannot be read or
// a damaged one cannot be kept (library::load_checked).
std::expected<std::shared_ptr<ControllerState>, library::StateRefusal> new_controller_checked(
    const std::filesystem::path& data_dir, std::shared_ptr<AppHost> host, std::string version,
    std::optional<std::string> game_dir_override = std::nullopt);
// The same where the state is known to be readable (tests, tools): a refusal throws.
std::shared_ptr<ControllerState> new_controller(const std::filesystem::path& data_dir, std::shared_ptr<AppHost> host,
                                                std::string version,
                                                std::optional<std::string> game_dir_override = std::nullopt);
// Builds the controller over a library loaded already.
std::shared_ptr<ControllerState> make_controller(library::Library library, std::shared_ptr<AppHost> host,
                                                 std::string version,
                                                 std::optional<std::string> game_dir_override = std::nullopt);

}  // namespace zelv::controller

#pragma once
// The shell's one shared record: created by the run step before any window exists and reached by
// every command, callback and thread of the shell for the life of the process.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace zelv::controller {
class ControllerState;
}
namespace zelv::updater {
class Updater;
}

namespace zelv::app {

// A slot filled once (the setup step stores the controller and the updater); a second value is
// dropped. Readers get a copy of the shared pointer, null while it is empty.
template <class T>
class OnceSlot {
 public:
  bool set(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

// The updater is built by the updater's own code; the shell only keeps it.
using updater::Updater;

struct AppState {
  std::filesystem::path data_dir;
  OnceSlot<controller::ControllerState> controller;
  OnceSlot<Updater> updater;

  // Paths opened before the page was ready, in arrival order.
  std::mutex pending_mutex;
  std::vector<std::string> pending_open;
  // Every path dropped onto the main window during this run; only these are served back by /drop.
  std::mutex dropped_mutex;
  std::set<std::string> dropped;
  // The summary of the tray menu last built; empty means rebuild at the next view.
  std::mutex tray_mutex;
  std::string tray_key;

  // Each flag is only ever set, never cleared.
  std::atomic<bool> hidden{false};
  std::atomic<bool> quitting{false};
  std::atomic<bool> installer_started{false};
  std::atomic<bool> ui_ready{false};
  std::atomic<bool> window_shown{false};
  // The run loop has ended: background loops stop, the exit waits for the jobs left.
  std::atomic<bool> exiting{false};

  void add_dropped(std::string path) {
    std::lock_guard lock(dropped_mutex);
    dropped.insert(std::move(path));
  }
  bool was_dropped(const std::string& path) {
    std::lock_guard lock(dropped_mutex);
    return dropped.contains(path);
  }
};

}  // namespace zelv::app

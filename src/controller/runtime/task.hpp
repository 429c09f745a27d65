#pragma once
// A background task as the page shows it: a row with a title, a progress bar and a cancel button.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace zelv::controller {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct Task {
  std::string id;                     // "t", the time in ms, four base-36 characters
  std::string title;                  // translated
  std::optional<double> progress;     // 0..1; none: indeterminate
  std::optional<std::string> detail;  // the line under the bar
  std::optional<std::string> key;     // catalog variant key of a catalog install or update
  CancelFlag cancel;                  // set by cancelTask, polled by the job
};

// What a job keeps for its task's life: the registered record's id, title and key, and the same
// cancel flag as the list entry.
struct TaskHandle {
  std::string id;
  std::string title;
  std::optional<std::string> key;
  CancelFlag cancel;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_acquire); }
};

}  // namespace zelv::controller

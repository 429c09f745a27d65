#pragma once
// Background tasks and toasts. Every change of the task list sends the whole list to the page as
// the event "tasks"; toasts go as the event "toast".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controller/runtime/app_host.hpp"
#include "controller/runtime/task.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// Registers a running task at the end of the list (no progress, no detail) and returns its handle.
// Ids are unique among the listed tasks, even for tasks started in the same millisecond.
TaskHandle start_task(ControllerState& ctl, std::string_view title, std::optional<std::string> key = std::nullopt);
// A given title or detail replaces the old one; `reset` makes the progress indeterminate.
void update_task(ControllerState& ctl, std::string_view id, std::optional<std::string> title,
                 std::optional<std::string> detail, bool reset = false);
// total > 0: progress done/total (at most 1), detail "{0} из {1}" in sizes; total 0: indeterminate,
// detail the size done.
void task_progress(ControllerState& ctl, std::string_view id, std::uint64_t done, std::uint64_t total);
// Progress as a share (0..1) with no detail line.
void task_share(ControllerState& ctl, std::string_view id, double progress);
// Removes the task; the others keep their order.
void finish_task(ControllerState& ctl, std::string_view id);
// Sends the whole list as "tasks".
void emit_tasks(ControllerState& ctl);
// Sets the task's cancel flag; false when no task has that id. Emits nothing.
bool cancel_task(ControllerState& ctl, std::string_view id);

// {id, title, progress (null when indeterminate or not finite), status "running", detail?, key?}
json::Value task_to_json(const Task& task);
// Every task in start order (the view's `tasks`).
json::Value tasks_to_json(ControllerState& ctl);

// Emits {text, kind} as "toast"; kind is "success", "info" or "error". Takes no lock.
void emit_toast(AppHost& host, std::string_view text, std::string_view kind);

// Finishes a task on every way out of the scope that started it.
class TaskScope {
 public:
  TaskScope(ControllerState& ctl, std::string_view title, std::optional<std::string> key = std::nullopt);
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  const TaskHandle& handle() const { return handle_; }
  const std::string& id() const { return handle_.id; }
  bool cancelled() const { return handle_.cancelled(); }

 private:
  ControllerState& ctl_;
  TaskHandle handle_;
};

}  // namespace zelv::controller

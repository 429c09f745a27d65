#include "controller/runtime/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/user_texts.hpp"
#include "core/fsutil/fsutil.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

constexpr std::uint64_t kSuffixSpace = 36ull * 36 * 36 * 36;

// Four base-36 characters from a process-wide counter: two tasks started in the same millisecond
// still get different ids (the time part of a fresh identifier would repeat within that ms).
std::string next_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t n = counter.fetch_add(1, std::memory_order_relaxed) % kSuffixSpace;
  std::string s = fsutil::base36(n);
  return std::string(4 - s.size(), '0') + s;
}

json::Value list_to_json(const std::vector<Task>& list) {
  json::Value out = json::Value::array();
  for (const auto& t : list) out.push_back(task_to_json(t));
  return out;
}

// Changes the list under the task-list lock and hands the new whole list to the host while the lock
// is still held. The host only queues it (it never blocks), and queuing under the lock keeps the
// events in the order of the changes: the page always ends with the current list.
template <class F>
void change_and_emit(ControllerState& ctl, F&& change) {
  auto list = ctl.tasks.lock();
  change(*list);
  ctl.host().emit("tasks", list_to_json(*list));
}

Task* find(std::vector<Task>& list, std::string_view id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Task& t) { return t.id == id; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

TaskHandle start_task(ControllerState& ctl, std::string_view title, std::optional<std::string> key) {
  TaskHandle handle;
  change_and_emit(ctl, [&](std::vector<Task>& list) {
    const std::string ms = fmt::format("{}", fsutil::now_ms());
    std::string id;
    do id = "t" + ms + next_suffix();
    while (find(list, id));
    Task task{id, std::string(title), std::nullopt, std::nullopt, key, std::make_shared<std::atomic<bool>>(false)};
    handle = TaskHandle{task.id, task.title, task.key, task.cancel};
    list.push_back(std::move(task));
  });
  return handle;
}

void update_task(ControllerState& ctl, std::string_view id, std::optional<std::string> title,
                 std::optional<std::string> detail, bool reset) {
  change_and_emit(ctl, [&](std::vector<Task>& list) {
    Task* t = find(list, id);
    if (!t) return;
    if (title) t->title = std::move(*title);
    if (detail) t->detail = std::move(*detail);
    if (reset) t->progress.reset();
  });
}

void task_progress(ControllerState& ctl, std::string_view id, std::uint64_t done, std::uint64_t total) {
  // Sizes are formatted outside the lock.
  std::optional<double> progress;
  std::string detail;
  if (total > 0) {
    progress = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    detail = i18n::tr("{0} из {1}", {human_size(done), human_size(total)});
  } else {
    detail = human_size(done);
  }
  change_and_emit(ctl, [&](std::vector<Task>& list) {
    Task* t = find(list, id);
    if (!t) return;
    t->progress = progress;
    t->detail = detail;
  });
}

void task_share(ControllerState& ctl, std::string_view id, double progress) {
  change_and_emit(ctl, [&](std::vector<Task>& list) {
    Task* t = find(list, id);
    if (!t) return;
    t->progress = std::clamp(progress, 0.0, 1.0);
    t->detail.reset();
  });
}

void finish_task(ControllerState& ctl, std::string_view id) {
  change_and_emit(ctl,
                  [&](std::vector<Task>& list) { std::erase_if(list, [&](const Task& t) { return t.id == id; }); });
}

void emit_tasks(ControllerState& ctl) {
  change_and_emit(ctl, [](std::vector<Task>&) {});
}

bool cancel_task(ControllerState& ctl, std::string_view id) {
  auto list = ctl.tasks.lock();
  Task* t = find(*list, id);
  if (!t) return false;
  t->cancel->store(true, std::memory_order_release);
  return true;
}

json::Value task_to_json(const Task& task) {
  json::Value o = json::Value::object();
  o["id"] = task.id;
  o["title"] = task.title;
  if (task.progress && std::isfinite(*task.progress))
    o["progress"] = *task.progress;
  else
    o["progress"] = nullptr;
  o["status"] = "running";
  if (task.detail) o["detail"] = *task.detail;
  if (task.key) o["key"] = *task.key;
  return o;
}

json::Value tasks_to_json(ControllerState& ctl) {
  auto list = ctl.tasks.lock();
  return list_to_json(*list);
}

void emit_toast(AppHost& host, std::string_view text, std::string_view kind) {
  json::Value o = json::Value::object();
  o["text"] = std::string(text);
  o["kind"] = std::string(kind);
  host.emit("toast", std::move(o));
}

TaskScope::TaskScope(ControllerState& ctl, std::string_view title, std::optional<std::string> key)
    : ctl_(ctl), handle_(start_task(ctl, title, std::move(key))) {}

TaskScope::~TaskScope() { finish_task(ctl_, handle_.id); }

}  // namespace zelv::controller

/*
 * Tests of the task list the controller keeps and sends to the host. Each start, progress, update
 * or finish of a task sends the whole list as one "tasks" event, which the tests read back from
 * the fixture's fake host after flush_host. They check the payload fields, the progress and size
 * text, ids made within one millisecond, cancelling through the dispatcher, TaskScope ending its
 * task when left by an exception, concurrent jobs, toasts, and emitting while the host is held and
 * the state lock is taken.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/runtime/tasks.hpp"
#include "fixture.hpp"

using namespace zelv;
using namespace zelv::controller;
using zelv::test::ControllerFixture;

namespace {

// Flushes first so queued events reach the fake host, then returns the payload of the last "tasks"
// event, or a null value when none was sent.
json::Value last_tasks(ControllerFixture& f) {
  f.ctl->flush_host();
  auto all = f.host->payloads("tasks");
  return all.empty() ? json::Value() : all.back();
}

TEST(Tasks, LifeOfATaskSendsTheWholeListOnEveryChange) {
  ControllerFixture f;
  auto h = start_task(*f.ctl, "Добавляю {0}");
  auto first = last_tasks(f);
  ASSERT_EQ(first.size(), 1u);
  // A fresh task: indeterminate, no detail, no key.
  EXPECT_EQ(json::dump_compact(first[0]),
            json::dump_compact(
                json::Value{{"id", h.id}, {"title", "Добавляю {0}"}, {"progress", nullptr}, {"status", "running"}}));

  // The third argument becomes the task's "key" in the list.
  auto k = start_task(*f.ctl, "Скачиваю «{0}»", std::string("huds/x.vpk"));
  // 512 of 2048 bytes gives progress 0.25, and the detail spells both sizes: "512 Б из 2 КБ".
  task_progress(*f.ctl, k.id, 512, 2048);
  auto list = last_tasks(f);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], h.id);
  EXPECT_EQ(list[1]["progress"], 0.25);
  EXPECT_EQ(list[1]["detail"], "512 Б из 2 КБ");
  EXPECT_EQ(list[1]["key"], "huds/x.vpk");

  // A detail without a title keeps the title; reset makes the bar indeterminate again.
  update_task(*f.ctl, k.id, std::nullopt, std::string("Распаковываю"), true);
  list = last_tasks(f);
  EXPECT_EQ(list[1]["title"], "Скачиваю «{0}»");
  EXPECT_EQ(list[1]["detail"], "Распаковываю");
  EXPECT_TRUE(list[1]["progress"].is_null());

  finish_task(*f.ctl, h.id);
  finish_task(*f.ctl, k.id);
  EXPECT_EQ(last_tasks(f), json::Value::array());
  // Six sends in all: two starts, one progress, one update and two finishes, each sending the list
  // once.
  EXPECT_EQ(f.host->count("tasks"), 6u);
}

TEST(Tasks, ProgressFormsAndUnknownIds) {
  ControllerFixture f;
  auto h = start_task(*f.ctl, "t");
  // With a total of zero the bar stays indeterminate and the detail shows only the size done, here
  // 1536 bytes written as "2 КБ".
  task_progress(*f.ctl, h.id, 1536, 0);
  auto list = last_tasks(f);
  EXPECT_TRUE(list[0]["progress"].is_null());
  EXPECT_EQ(list[0]["detail"], "2 КБ");

  // More done than the total: 5 of 3 caps progress at 1.0, while the detail still shows both
  // sizes.
  task_progress(*f.ctl, h.id, 5, 3);
  list = last_tasks(f);
  EXPECT_EQ(list[0]["progress"], 1.0);
  EXPECT_EQ(list[0]["detail"], "5 Б из 3 Б");

  // Changing an unknown task changes nothing but still sends the list.
  const auto before = f.host->count("tasks");
  // Each of these three calls on an id that was never started sends the unchanged list, hence
  // before + 3.
  update_task(*f.ctl, "t0nope", std::string("x"), std::string("y"), true);
  task_progress(*f.ctl, "t0nope", 1, 2);
  finish_task(*f.ctl, "t0nope");
  EXPECT_EQ(last_tasks(f), list);
  EXPECT_EQ(f.host->count("tasks"), before + 3);
}

TEST(Tasks, FinishingTheMiddleTaskKeepsTheOthersInOrder) {
  ControllerFixture f;
  auto a = start_task(*f.ctl, "a");
  auto b = start_task(*f.ctl, "b");
  auto c = start_task(*f.ctl, "c");
  finish_task(*f.ctl, b.id);
  auto list = last_tasks(f);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], a.id);
  EXPECT_EQ(list[1]["id"], c.id);
}

// Each round starts two tasks back to back, so some pairs land in the same millisecond and only
// the four-character tail can tell them apart.
TEST(Tasks, IdsStayUniqueWithinOneMillisecond) {
  ControllerFixture f;
  int same_ms = 0;
  for (int i = 0; i < 500; ++i) {
    auto a = start_task(*f.ctl, "a");
    auto b = start_task(*f.ctl, "b");
    for (const auto* h : {&a, &b}) {
      // "t", decimal milliseconds, four base-36 characters.
      ASSERT_GT(h->id.size(), 5u);
      EXPECT_EQ(h->id[0], 't');
      // The millisecond part is what lies between the leading 't' and the last four characters.
      const auto ms = h->id.substr(1, h->id.size() - 5), tail = h->id.substr(h->id.size() - 4);
      EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << h->id;
      EXPECT_EQ(tail.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << h->id;
    }
    // Counts rounds whose two ids share everything but the tail.
    same_ms += a.id.substr(0, a.id.size() - 4) == b.id.substr(0, b.id.size() - 4);
    // Both are listed, and finishing one leaves the other.
    ASSERT_NE(a.id, b.id);
    // tasks.get() reads the controller's own list, without going through the host.
    ASSERT_EQ(f.ctl->tasks.get().size(), 2u);
    finish_task(*f.ctl, a.id);
    ASSERT_EQ(f.ctl->tasks.get().size(), 1u);
    finish_task(*f.ctl, b.id);
  }
  EXPECT_GT(same_ms, 0);  // the case that used to clash did occur
}

TEST(Tasks, CancelThroughTheDispatcherSetsTheFlagOnly) {
  ControllerFixture f;
  Dispatcher d(build_method_table(), [&] { return f.ctl; });
  auto h = start_task(*f.ctl, "Скачиваю по ссылке");
  auto other = start_task(*f.ctl, "other");
  f.ctl->flush_host();
  const auto events = f.host->count("tasks");

  // cancelTask takes the task id as its single argument.
  auto answer = d.api_task("cancelTask", json::Value::array({h.id}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(h.cancelled());
  EXPECT_FALSE(other.cancelled());
  // Nothing is sent and the task stays listed until its job finishes it.
  EXPECT_EQ(last_tasks(f).size(), 2u);
  EXPECT_EQ(f.host->count("tasks"), events);

  // An unknown id answers null and changes nothing.
  answer = d.api_task("cancelTask", json::Value::array({"t123abcd"}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(other.cancelled());

  finish_task(*f.ctl, h.id);
  EXPECT_EQ(last_tasks(f).size(), 1u);
}

TEST(Tasks, ScopeFinishesOnEveryWayOut) {
  ControllerFixture f;
  try {
    // Constructing the scope adds a task, and leaving the scope finishes it, so the throw below
    // still takes it off the list and sends the empty list.
    TaskScope scope(*f.ctl, "Сохраняю резервную копию");
    EXPECT_EQ(f.ctl->tasks.get().size(), 1u);
    throw std::runtime_error("fail");
  } catch (const std::runtime_error&) {}
  EXPECT_TRUE(f.ctl->tasks.get().empty());
  EXPECT_EQ(last_tasks(f), json::Value::array());
}

TEST(Tasks, ConcurrentJobsLeaveThePageWithTheCurrentList) {
  ControllerFixture f;
  std::vector<std::thread> jobs;
  for (int t = 0; t < 6; ++t) {
    jobs.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto h = start_task(*f.ctl, "job");
        task_progress(*f.ctl, h.id, static_cast<std::uint64_t>(i), 50);
        finish_task(*f.ctl, h.id);
      }
    });
  }
  for (auto& j : jobs) j.join();
  // Lists reach the host in the order of the changes, so the last one is the empty list.
  EXPECT_EQ(last_tasks(f), json::Value::array());
  // 6 threads × 50 rounds × 3 changes (start, progress, finish) = 900 sends.
  EXPECT_EQ(f.host->count("tasks"), 6u * 50 * 3);
}

TEST(Toasts, EmitTextAndKind) {
  ControllerFixture f;
  emit_toast(f.ctl->host(), "Готово", "success");
  emit_toast(f.ctl->host(), "Мод не найден", "error");
  f.ctl->flush_host();
  auto toasts = f.host->payloads("toast");
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(json::dump_compact(toasts[0]), R"({"text":"Готово","kind":"success"})");
  EXPECT_EQ(toasts[1]["kind"], "error");
}

TEST(Emitting, NeverBlocksWhileTheHostIsBusy) {
  ControllerFixture f;
  // While the fake host is held it gets no events, so nothing can be counted until release and
  // flush.
  f.host->hold();
  {
    // A job changing its task while the state lock is held must not wait for the window.
    auto s = f.ctl->lock_state();
    auto h = start_task(*f.ctl, "merge");
    task_progress(*f.ctl, h.id, 200, 400);
    emit_toast(f.ctl->host(), "x", "info");
    f.ctl->host().notify("title", "body");
    finish_task(*f.ctl, h.id);
  }
  EXPECT_EQ(f.host->count("tasks"), 0u);
  f.host->release();
  f.ctl->flush_host();
  auto events = f.host->events();
  // Four events: the lists after start, progress and finish, plus the toast at index 2. The
  // notification is counted apart, not among these events.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "tasks");
  EXPECT_EQ(events[2].name, "toast");
  EXPECT_EQ(events[3].payload, json::Value::array());
  EXPECT_EQ(f.host->notifications().size(), 1u);
}

}  // namespace

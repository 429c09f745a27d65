/*
 * Runs jobs from any thread on the GLib main loop. At most one idle source is pending, and it
 * drains the whole queue. `set_main_thread` must run on the main thread first, because
 * `on_main_thread` and `run_on_main` compare against the id it stores.
 */
#include "app/main_thread.hpp"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zelv::app {

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_jobs;
bool g_scheduled = false;
std::thread::id g_main_id;

// The lock is released while a job runs, so a job may post more jobs, and they run in this same
// pass.
gboolean drain(gpointer) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(g_mutex);
      if (g_jobs.empty()) {
        // Cleared in the same locked step that finds the queue empty, so a job posted right after
        // schedules a new source.
        g_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      job = std::move(g_jobs.front());
      g_jobs.pop_front();
    }
    job();
  }
}

}  // namespace

void set_main_thread() { g_main_id = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }

void post_to_main(std::function<void()> fn) {
  std::lock_guard lock(g_mutex);
  g_jobs.push_back(std::move(fn));
  if (!g_scheduled) {
    g_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  }
}

void run_on_main(const std::function<void()>& fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  // The caller blocks until the job has run, so the references captured by the lambda stay valid.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  post_to_main([&] {
    fn();
    std::lock_guard lock(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

}  // namespace zelv::app

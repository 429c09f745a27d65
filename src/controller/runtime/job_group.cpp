#include "controller/runtime/job_group.hpp"

#include <cstdio>
#include <exception>

namespace zelv::controller {
namespace {

void end_thread(std::thread& t) {
  if (!t.joinable()) return;
  // The last owner of the controller may be a job itself: it cannot wait for its own thread.
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else
    t.join();
}

void report_to_stderr(std::string_view job, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(job.size()), job.data(), static_cast<int>(what.size()),
               what.data());
}

}  // namespace

JobGroup::JobGroup() : report_(report_to_stderr) {}

JobGroup::JobGroup(Report report) : report_(report ? std::move(report) : Report(report_to_stderr)) {}

JobGroup::~JobGroup() { join_all(); }

void JobGroup::run(std::string_view name, const std::function<void()>& job) const {
  try {
    job();
  } catch (const std::exception& e) {
    report_(name, e.what());
  } catch (...) {
    report_(name, "unknown failure");
  }
}

void JobGroup::finished(Job* job) {
  std::lock_guard lock(mutex_);
  job->done = true;
  --running_;
  ended_.notify_all();
}

std::list<JobGroup::Job> JobGroup::take_ended() {
  std::list<Job> ended;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    auto next = std::next(it);
    if (it->done) ended.splice(ended.end(), jobs_, it);
    it = next;
  }
  return ended;
}

void JobGroup::spawn(std::string_view name, std::function<void()> job) {
  std::list<Job> ended;
  {
    std::lock_guard lock(mutex_);
    ended = take_ended();
    Job* slot = &jobs_.emplace_back();
    ++running_;
    // The thread starts under the lock, so it cannot report its end before its slot holds it.
    slot->thread = std::thread([this, slot, name = std::string(name), job = std::move(job)]() mutable {
      run(name, job);
      job = nullptr;  // what it holds is released before the job counts as ended
      finished(slot);
    });
  }
  for (auto& j : ended) end_thread(j.thread);
}

void JobGroup::join_all() {
  for (;;) {
    std::list<Job> taken;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      taken.swap(jobs_);
    }
    for (auto& j : taken) end_thread(j.thread);
  }
}

bool JobGroup::join_until(std::chrono::steady_clock::time_point deadline) {
  std::list<Job> ended;
  bool all = false;
  {
    std::unique_lock lock(mutex_);
    all = ended_.wait_until(lock, deadline, [this] { return running_ == 0; });
    ended = take_ended();
  }
  for (auto& j : ended) end_thread(j.thread);
  return all;
}

std::size_t JobGroup::size() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

JobGroup& background() {
  // Never destroyed: a job still running when the exit stops waiting may reach it until the end.
  static JobGroup* const group = new JobGroup();
  return *group;
}

}  // namespace zelv::controller

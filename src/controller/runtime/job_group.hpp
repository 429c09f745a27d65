#pragma once
// The program's one way to run work in the background: each job on a thread of its own, kept track
// of so that shutting down waits for a job in progress instead of cutting it off, and a failure
// leaving a job is reported as the program's error instead of ending the process.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelv::controller {

class JobGroup {
 public:
  // Receives the job's name and what failed; called on the job's thread.
  using Report = std::function<void(std::string_view job, std::string_view what)>;

  // Failures go to the standard error stream as "<job>: <what>", as the program's other errors do.
  JobGroup();
  explicit JobGroup(Report report);
  ~JobGroup();
  JobGroup(const JobGroup&) = delete;
  JobGroup& operator=(const JobGroup&) = delete;

  // Runs `job` on a new thread: a thread per job, so a slow one never holds up the others. An
  // exception leaving the job is reported under `name` and goes no further. Threads of jobs that
  // have ended are joined on the way.
  void spawn(std::string_view name, std::function<void()> job);
  void spawn(std::function<void()> job) { spawn("background job", std::move(job)); }
  // Waits for every job started so far, and for jobs those start meanwhile.
  void join_all();
  // As join_all, but gives up at `deadline`: true when every job has ended. Jobs still running
  // then stay in the group.
  bool join_until(std::chrono::steady_clock::time_point deadline);
  // Number of jobs not yet joined (ended ones included until the next spawn or join).
  std::size_t size() const;

 private:
  struct Job {
    std::thread thread;
    bool done = false;
  };

  void run(std::string_view name, const std::function<void()>& job) const;
  void finished(Job* job);
  std::list<Job> take_ended();

  Report report_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Job> jobs_;
  std::size_t running_ = 0;
};

// The program's own group, for work that belongs to no controller (page and file requests,
// opened files, update checks). It lives until the process ends; the exit waits for it with a
// deadline.
JobGroup& background();

}  // namespace zelv::controller

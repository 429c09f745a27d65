#pragma once
// Background jobs on threads of their own (a due sync, a due health check) that the controller
// keeps track of, so that shutting down waits for a job in progress instead of cutting it off.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zelv::controller {

class JobGroup {
 public:
  JobGroup() = default;
  ~JobGroup();
  JobGroup(const JobGroup&) = delete;
  JobGroup& operator=(const JobGroup&) = delete;

  // Runs `job` on a new thread. An exception leaving the job is written to the standard error
  // stream and goes no further. Threads of jobs that have ended are joined on the way.
  void spawn(std::function<void()> job);
  // Waits for every job started so far, and for jobs those start meanwhile.
  void join_all();
  // Number of jobs not yet joined (ended ones included until the next spawn or join).
  std::size_t size() const;

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  mutable std::mutex mutex_;
  std::list<Job> jobs_;
};

}  // namespace zelv::controller

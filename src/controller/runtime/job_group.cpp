#include "controller/runtime/job_group.hpp"

#include <cstdio>
#include <exception>

namespace zelv::controller {
namespace {

void end_thread(std::thread& t) {
  if (!t.joinable()) return;
  // The last owner of the controller may be a job itself: it cannot wait for its own thread.
  if (t.get_id() == std::this_thread::get_id()) t.detach();
  else t.join();
}

}  // namespace

JobGroup::~JobGroup() { join_all(); }

void JobGroup::spawn(std::function<void()> job) {
  std::list<Job> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->done->load(std::memory_order_acquire)) {
        auto next = std::next(it);
        ended.splice(ended.end(), jobs_, it);
        it = next;
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back({std::thread([job = std::move(job), done]() mutable {
                       try {
                         job();
                       } catch (const std::exception& e) {
                         std::fprintf(stderr, "background job: %s\n", e.what());
                       } catch (...) {
                         std::fprintf(stderr, "background job: unknown failure\n");
                       }
                       job = nullptr;  // what it holds is released before the job counts as ended
                       done->store(true, std::memory_order_release);
                     }),
                     done});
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

std::size_t JobGroup::size() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace zelv::controller

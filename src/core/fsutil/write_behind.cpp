#include "core/fsutil/write_behind.hpp"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace zelv::fsutil {
namespace {

struct Version {
  MakeBytes make;
  WriteDone done;
  std::uint64_t turn = 0;  // when the file began to wait
};

struct File {
  std::optional<Version> waiting;
  bool writing = false;
};

struct Files {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, File> files;  // by the target's path; held only while something waits or is written
  std::uint64_t turns = 0;
  bool job_running = false;
};

Files& files() {
  static Files* f = new Files;  // outlives every job, whatever the order of exit
  return *f;
}

std::string key(const fs::path& target) { return target.lexically_normal().string(); }

void forget_if_idle(Files& f, const std::string& k) {
  auto it = f.files.find(k);
  if (it != f.files.end() && !it->second.waiting && !it->second.writing) f.files.erase(it);
}

FsResult<void> make_and_write(const fs::path& target, const MakeBytes& make) {
  try {
    return write_atomic(target, make());
  } catch (const std::exception& e) {
    return std::unexpected(FsError::other(e.what()));
  }
}

// The job: writes the waiting versions, the file that began to wait first first, until none waits.
void write_waiting() {
  Files& f = files();
  std::unique_lock lock(f.mutex);
  for (;;) {
    auto next = f.files.end();
    for (auto it = f.files.begin(); it != f.files.end(); ++it)
      if (it->second.waiting && !it->second.writing &&
          (next == f.files.end() || it->second.waiting->turn < next->second.waiting->turn))
        next = it;
    if (next == f.files.end()) {
      f.job_running = false;
      f.changed.notify_all();
      return;
    }
    const std::string k = next->first;
    Version v = std::move(*next->second.waiting);
    next->second.waiting.reset();
    next->second.writing = true;
    lock.unlock();
    const FsResult<void> written = make_and_write(k, v.make);
    if (v.done) v.done(written);
    lock.lock();
    f.files[k].writing = false;
    forget_if_idle(f, k);
    f.changed.notify_all();
  }
}

}  // namespace

void write_later(const fs::path& target, MakeBytes make, const SpawnJob& spawn, WriteDone done) {
  Files& f = files();
  bool start = false;
  {
    std::lock_guard lock(f.mutex);
    File& file = f.files[key(target)];
    const std::uint64_t turn = file.waiting ? file.waiting->turn : ++f.turns;
    file.waiting = Version{std::move(make), std::move(done), turn};
    if (!f.job_running) f.job_running = start = true;
  }
  if (!start) return;
  try {
    spawn(write_waiting);
  } catch (...) {
    write_waiting();  // no thread to be had: the caller writes, late rather than never
  }
}

FsResult<void> write_now(const fs::path& target, std::string_view bytes) {
  Files& f = files();
  const std::string k = key(target);
  {
    std::unique_lock lock(f.mutex);
    f.files[k].waiting.reset();
    // Looked up again after each wake: the job forgets a file it left idle.
    f.changed.wait(lock, [&] { return !f.files[k].writing; });
    f.files[k].writing = true;
  }
  FsResult<void> written = write_atomic(target, bytes);
  std::lock_guard lock(f.mutex);
  if (auto it = f.files.find(k); it != f.files.end()) {
    it->second.writing = false;
    forget_if_idle(f, k);
    f.changed.notify_all();
  }
  return written;
}

void wait_written(const fs::path& target) {
  Files& f = files();
  const std::string k = key(target);
  std::unique_lock lock(f.mutex);
  f.changed.wait(lock, [&] { return !f.files.contains(k); });
}

}  // namespace zelv::fsutil

#pragma once
// A value that is only reached through its lock.
#include <mutex>
#include <utility>

namespace zelv::controller {

// Access to a guarded value for as long as the object lives (or until unlock()).
template <class T>
class Locked {
 public:
  Locked(std::mutex& m, T& v) : lock_(m), value_(&v) {}
  T* operator->() const { return value_; }
  T& operator*() const { return *value_; }
  void unlock() {
    value_ = nullptr;
    lock_.unlock();
  }

 private:
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked<T> lock() { return Locked<T>(mutex_, value_); }
  T get() const {
    std::lock_guard l(mutex_);
    return value_;
  }
  void set(T v) {
    std::lock_guard l(mutex_);
    value_ = std::move(v);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace zelv::controller

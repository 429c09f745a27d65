/*
 * Keeps a count of marks for each lexically normal path, all under one mutex. `mark` adds one to
 * the count and returns a move-only `Mark`. Releasing or destroying that `Mark` calls `unmark`,
 * which lowers the count and erases the entry at zero. `touches` checks the path against every
 * marked one in both directions.
 */
#include "controller/runtime/in_use.hpp"

#include <algorithm>
#include <iterator>

namespace zelv::controller {
namespace fs = std::filesystem;
namespace {

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  auto [o, i] = std::ranges::mismatch(outer, inner);
  // `mismatch` stops at the first differing component. If all of `outer` matched, `inner` is at or
  // below it. The second case accepts an `outer` with a trailing separator: "a/b/" ends in an
  // empty component, so "a/b/c" still counts as inside.
  return o == outer.end() || (o->empty() && std::next(o) == outer.end());
}

}  // namespace

InUseFiles::Mark& InUseFiles::Mark::operator=(Mark&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void InUseFiles::Mark::release() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->unmark(path_);
}

InUseFiles::Mark InUseFiles::mark(const fs::path& path) {
  // Normalizing here gives the `Mark` the same key that `unmark` later looks up.
  fs::path key = path.lexically_normal();
  std::lock_guard l(mutex_);
  ++paths_[key];
  return Mark(this, std::move(key));
}

void InUseFiles::unmark(const fs::path& path) {
  std::lock_guard l(mutex_);
  auto it = paths_.find(path);
  // An unknown path is ignored.
  if (it != paths_.end() && --it->second <= 0) paths_.erase(it);
}

bool InUseFiles::touches(const fs::path& path) const {
  const fs::path p = path.lexically_normal();
  std::lock_guard l(mutex_);
  return std::ranges::any_of(paths_, [&](const auto& e) { return within(e.first, p) || within(p, e.first); });
}

}  // namespace zelv::controller

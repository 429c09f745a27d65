/*
 * Builds the updater's pending folder under the user's cache folder, or returns empty when that
 * folder is unknown.
 */
#include "updater/pending.hpp"

#include "platform/known_folders.hpp"

namespace zelv::updater {

std::filesystem::path pending_dir() {
  std::filesystem::path base = platform::cache_dir();
  return base.empty() ? base : base / "zelvora-updater" / "pending";
}

}  // namespace zelv::updater

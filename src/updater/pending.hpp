#pragma once
// Where the updater keeps a downloaded installer until it is started.
#include <filesystem>

#include "platform/known_folders.hpp"

namespace zelv::updater {

// <cache folder>/zelvora-updater/pending; empty when the cache folder is unknown (nothing is then
// measured or removed in place of it).
inline std::filesystem::path pending_dir() { return platform::updater_pending_dir(); }

}  // namespace zelv::updater

#pragma once
// Where the updater keeps a downloaded installer until it is started.
#include <filesystem>

namespace zelv::updater {

// <cache folder>/zelvora-updater/pending; empty when the cache folder is unknown (nothing is then
// measured or removed in place of it).
std::filesystem::path pending_dir();

}  // namespace zelv::updater

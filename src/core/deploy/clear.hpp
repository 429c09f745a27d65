#pragma once
// Emptying a mount folder of what the program put there.
#include <filesystem>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"

namespace zelv::deploy {

inline constexpr const char* kStagingFolder = ".zelv-staging";
inline constexpr const char* kMapsFolder = "maps";

// Deletes the pak02..pak99 files of `folder` (busy files retried), then its "maps" folder when
// `deployed` records a maps mod, then the staging folder. pak00/pak01, folders and every other
// name stay. A folder that does not exist is success. Stops at the first failure; what was
// deleted before stays deleted.
[[nodiscard]] fsutil::FsResult<void> clear_folder(const std::filesystem::path& folder,
                                                  const library::Deployed* deployed = nullptr);

}  // namespace zelv::deploy

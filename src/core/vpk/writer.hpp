#pragma once
// Writing a VPK package as one self-contained version-1 file (all data inside the directory file).
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/fsutil/fsutil.hpp"
#include "core/vpk/vpk.hpp"

namespace zelv::vpk {

struct WriteSummary {
  std::size_t files = 0;
  std::uint64_t bytes = 0;  // 12 + tree size + all data
};

// Writes the package to "<target>.tmp-<pid>" (header, tree, then the data in tree order, through a
// small buffer; files with a `source` are copied by the kernel), flushes it to the disk and moves
// it over `target` with the busy retry. On failure the temporary file is removed and the target is
// left as it was.
[[nodiscard]] fsutil::FsResult<WriteSummary> write_single_file(const std::filesystem::path& target,
                                                               std::span<const VpkFile> files);

}  // namespace zelv::vpk

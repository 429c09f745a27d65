#pragma once
// Helpers shared by the import and mod-builder tests.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {

// Every file below `root`, relative with "/" separators, sorted.
inline std::vector<std::string> files_below(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// The folders directly inside the library folder (one per mod).
inline std::vector<std::string> mod_folders(const std::filesystem::path& library) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(library, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    // The marks of folders on their way in are kept beside the mods, not a mod.
    if (it->path().filename() != ".incoming") out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The fingerprint of a mod whose items are these: directory-file digests and "path:size" texts.
inline std::string fingerprint_of(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "|" : "") + items[i];
  return fsutil::sha256_text(joined);
}

// A package whose files all lie in its directory file.
inline std::string single_vpk(const std::vector<std::string>& paths, const std::string& data = "data") {
  VpkBuilder b;
  for (const auto& p : paths) b.add(p, data + ":" + p);
  return b.dir_bytes();
}

}  // namespace zelv::test

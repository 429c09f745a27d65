#pragma once
// The manifest beside a merged package: written last, so only a complete package has one, and read
// back to reuse the package while its inputs are unchanged.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::merge {

struct MergeManifest {
  std::vector<std::string> parts;  // full paths of the archives, in archive order
  std::vector<std::string> mods;   // ids of the merged mods, in merge order
  std::uint64_t files = 0;         // files in the package

  bool operator==(const MergeManifest&) const = default;
};

// The manifest's path: the directory file's full path with ".json" appended.
std::filesystem::path manifest_path(const std::filesystem::path& dir_file);

// Compact JSON with the keys parts, mods, files in that order.
[[nodiscard]] std::expected<std::string, std::string> manifest_to_json(const MergeManifest& manifest);

// Reads the manifest text (a UTF-8 byte-order mark skipped): an object holding all three keys
// with their types; other keys are ignored. Anything else (missing, repeated or mistyped key, not
// JSON, another JSON value) is none: the package is then built again.
std::optional<MergeManifest> manifest_from_json(std::string_view text);

}  // namespace zelv::merge

#pragma once
// The mods.txt guide shipped with mod packs (which mod is which files, under category headings)
// and the description of a zip archive's VPK sets and guide without extracting anything.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"

namespace zelv::importer {

// The largest guide read from an archive or a folder.
inline constexpr std::uint64_t kGuideMaxBytes = 1u << 20;

struct GuideEntry {
  std::string name;
  // Lower-cased file names without one leading "!".
  std::vector<std::string> files;
  // The category key of the heading above the entry, when the heading is a known one.
  std::optional<std::string> category;

  bool operator==(const GuideEntry&) const = default;
};

struct VpkUnitInfo {
  std::string name;  // the "_dir.vpk" file name, lower-cased, without one leading "!"
  std::uint64_t size = 0;
  std::uint32_t crc = 0;

  bool operator==(const VpkUnitInfo&) const = default;
};

struct ZipDescription {
  std::vector<VpkUnitInfo> units;
  std::vector<GuideEntry> guide;
};

// Reads the guide's lines; lines it does not understand are skipped, so it never fails.
std::vector<GuideEntry> parse_guide(std::string_view text);
// The category key of a heading (trimmed, lower-cased, matched whole); none for other headings.
std::optional<std::string> guide_heading_category(std::string_view heading);

// The entry that is the guide: the first whose file name, lower-cased, is "mods.txt".
const ArchiveEntry* find_guide(std::span<const ArchiveEntry> entries);

// Whether a path names a VPK set's directory file ("<name>_dir.vpk", any case, in any folder).
bool is_vpk_dir_path(std::string_view path);
// The text after the last "/" (the whole path when it has none).
std::string_view entry_file_name(std::string_view path);
// A unit's name: the entry's file name lower-cased, without one leading "!".
std::string unit_name(std::string_view path);

// One item per entry that is a VPK set's directory file, in listing order (maps folders included).
std::vector<VpkUnitInfo> zip_vpk_units(std::span<const ArchiveEntry> entries);

// The archive's VPK sets from its central directory and its guide, parsed; nothing else is read.
[[nodiscard]] fsutil::FsResult<ZipDescription> describe_zip(const std::filesystem::path& path);

}  // namespace zelv::importer

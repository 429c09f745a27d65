#pragma once
// One file of an import source (a zip member, or a file of a folder or a loose VPK set) and the
// listing of a whole source.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/importer/zip_archive.hpp"

namespace zelv::importer {

struct ArchiveEntry {
  // The member's index in the archive's central directory (zip members only).
  std::optional<std::uint64_t> zip_index;
  // Relative to the source's root, "/" between components.
  std::string path;
  // Where the file lies (files on disk only).
  std::optional<std::filesystem::path> disk_path;
  std::uint64_t size = 0;
  // The member's CRC-32 as the archive records it; 0 for files on disk.
  std::uint32_t crc = 0;
};

struct EntryListing {
  std::vector<ArchiveEntry> entries;
  // The open archive the entries' member indices refer to; null for a folder or a VPK set.
  std::unique_ptr<ZipArchive> archive;
};

}  // namespace zelv::importer

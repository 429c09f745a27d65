#pragma once
// Reading zip archives: the listing with the program's rules on member names, reading a member
// as text and extracting a member to a file. Entries that name files on disk are served the same
// way, so archives, folders and loose files are imported alike.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"

namespace zelv::importer {

// The largest member `read_zip_entry` reads as text unless its caller sets another limit.
inline constexpr std::uint64_t kTextEntryLimit = 1u << 20;
// The write buffer of an extraction.
inline constexpr std::size_t kExtractBuffer = 1u << 20;

// Opens the archive and lists its files in central-directory order. Names are decoded, "\"
// becomes "/", and members with absolute paths, drive letters or ".." parts are left out, as
// are folder members. Nothing is decompressed.
[[nodiscard]] fsutil::FsResult<EntryListing> open_zip(const std::filesystem::path& path);

// The whole content of a member (or of the file an entry names) as UTF-8 text, malformed
// sequences replaced. Content larger than `max_bytes` is refused without being read.
[[nodiscard]] fsutil::FsResult<std::string> read_zip_entry(ZipArchive* archive, const ArchiveEntry& entry,
                                                           std::uint64_t max_bytes = kTextEntryLimit);

// Writes the entry's content to `target` (created or truncated; missing folders created). A
// member's bytes stream through one bounded buffer, and no more than its declared size is
// written: a member whose data runs longer fails. `cancelled`, when given, is asked between buffers;
// true stops with the kind Cancelled (the partial target is left to the caller's clean-up).
[[nodiscard]] fsutil::FsResult<void> extract_entry(ZipArchive* archive, const ArchiveEntry& entry,
                                                   const std::filesystem::path& target,
                                                   const std::function<bool()>* cancelled = nullptr);

// A member name from its raw bytes: UTF-8 when valid, otherwise code page 866 (a leading
// byte-order mark selects UTF-8 or UTF-16 instead); "\" becomes "/".
std::string decode_member_name(std::string_view raw);
// Whether a decoded member name may be listed: not absolute, no drive letter, no ".." part.
bool is_listable_member_path(std::string_view path);

}  // namespace zelv::importer

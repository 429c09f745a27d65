#pragma once
// Writing zip archives: the program's one writer over the zip library, shared by the support
// report and the backup export. Entries are read from their sources only while the archive is
// written; the output goes to the file through one bounded buffer, with progress, cancellation and
// zip64 fields chosen by the caller. Every entry carries the fixed time 1980-01-01 00:00:00.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"

struct zip;

namespace zelv::importer {

enum class ZipMethod { Stored, Deflate };

// An entry whose source is at least this large carries zip64 fields in its headers, so that its
// sizes may pass 4 GiB whatever compression does to them.
inline constexpr std::uint64_t kZip64EntrySize = 4'294'901'760ull;  // 2^32 - 65,536
// The output buffer, and the read buffer of a file entry.
inline constexpr std::size_t kZipWriteBuffer = 1u << 20;
// Progress is reported once the bytes written grew by more than this since the last report.
inline constexpr std::uint64_t kZipProgressStep = 4u << 20;

struct ZipWriteOptions {
  // Called with the bytes handed to the file so far (headers included), each time they grew by more
  // than `progress_step` since the previous call; never at the end.
  std::function<void(std::uint64_t written)> progress;
  std::uint64_t progress_step = kZipProgressStep;
  // Asked before every write to the file; true stops the archive, which then fails with the kind
  // Cancelled and leaves nothing at its path.
  std::function<bool()> cancelled;
  // File entries of at least this size get zip64 fields (tests lower it).
  std::uint64_t zip64_from = kZip64EntrySize;
};

class ZipWriter {
 public:
  // Prepares an archive that close() writes to `path` (created or truncated then).
  [[nodiscard]] static fsutil::FsResult<std::unique_ptr<ZipWriter>> create(const std::filesystem::path& path,
                                                                           ZipWriteOptions options = {});
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // An archive that was not closed is discarded: nothing is written.
  ~ZipWriter();

  // An entry with the given bytes.
  [[nodiscard]] fsutil::FsResult<void> add_text(std::string_view name, std::string text,
                                                ZipMethod method = ZipMethod::Deflate);
  // An entry with a file's content, read when the archive is written. `size` is the file's size as
  // the caller saw it: it decides the zip64 fields. A file that cannot be opened or read then fails
  // the archive.
  [[nodiscard]] fsutil::FsResult<void> add_file(std::string_view name, const std::filesystem::path& file,
                                                std::uint64_t size, ZipMethod method);
  // An entry whose bytes `make` produces when the entry is written; they are held only while it is.
  [[nodiscard]] fsutil::FsResult<void> add_generated(std::string_view name, std::function<std::string()> make,
                                                     ZipMethod method = ZipMethod::Deflate);

  std::size_t entry_count() const { return zip64_.size(); }
  // Whether the entry carries zip64 fields.
  bool zip64(std::size_t entry) const { return zip64_.at(entry); }

  // Writes the entries, the central directory and the end records, and closes the file. On
  // failure nothing stays at the path.
  [[nodiscard]] fsutil::FsResult<void> close();

  struct Output;

 private:
  ZipWriter(zip* za, std::unique_ptr<Output> out, std::uint64_t zip64_from);
  [[nodiscard]] fsutil::FsResult<void> add_source(std::string_view name, void* source, ZipMethod method, bool zip64);
  fsutil::FsError last_error() const;

  zip* za_;
  std::unique_ptr<Output> out_;
  std::uint64_t zip64_from_;
  std::vector<bool> zip64_;
};

}  // namespace zelv::importer

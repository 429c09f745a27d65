#pragma once
// A zip archive opened for reading: the thin layer over the zip library that the listing,
// reading and extraction of archive members stand on. One thread at a time uses an archive.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/fsutil/fsutil.hpp"

struct zip;
struct zip_error;
struct zip_file;

namespace zelv::importer {

// A failure of the zip reader: its display text and, for a plain input/output failure, the
// system error behind it.
struct ZipError {
  std::string text;
  std::error_code io;
};

// The zip library's error as a ZipError (a system error kept as its error code). Also used by the
// program's zip writers.
ZipError from_zip_error(zip_error* err);

// An input/output failure keeps its own text and kind; any other failure becomes its display
// text with kind Other.
fsutil::FsError zip_error_to_fs(const ZipError& e);

// The decompressed bytes of one member, never more than its declared size: data that runs past
// the declared size, or ends before it, is an error. The CRC-32 is checked when the data ends.
class ZipMemberReader {
 public:
  ZipMemberReader(ZipMemberReader&& o) noexcept : file_(o.file_), remaining_(o.remaining_), ended_(o.ended_) {
    o.file_ = nullptr;
  }
  ZipMemberReader& operator=(ZipMemberReader&&) = delete;
  ZipMemberReader(const ZipMemberReader&) = delete;
  ~ZipMemberReader();

  // Up to `n` bytes; 0 at the end of the member's data.
  [[nodiscard]] std::expected<std::size_t, ZipError> read(void* buf, std::size_t n);

 private:
  friend class ZipArchive;
  ZipMemberReader(zip_file* f, std::uint64_t size) : file_(f), remaining_(size) {}
  zip_file* file_;
  std::uint64_t remaining_;
  bool ended_ = false;
};

class ZipArchive {
 public:
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // Finds the end records (zip64 included) and reads the central directory. Archives spanning
  // several disks are refused.
  [[nodiscard]] static std::expected<std::unique_ptr<ZipArchive>, ZipError> open(const std::filesystem::path& path);

  std::uint64_t member_count() const;

  struct MemberInfo {
    // The name bytes as stored, or the UTF-8 name of an Info-ZIP Unicode Path field whose CRC-32
    // matches them.
    std::string raw_name;
    std::uint64_t size = 0;  // uncompressed, as the central directory records it
    std::uint32_t crc = 0;
    // Made on a Unix system as a symbolic link: its data is the link's target, not a file's content.
    bool link = false;
  };
  [[nodiscard]] std::expected<MemberInfo, ZipError> member_info(std::uint64_t index);

  // Reads the member's local header and finds its data (which must lie inside the archive),
  // without preparing decryption or decompression.
  [[nodiscard]] std::expected<void, ZipError> locate(std::uint64_t index);

  // A reader of the member's decompressed bytes (stored or deflated; encrypted members refused).
  [[nodiscard]] std::expected<ZipMemberReader, ZipError> open_member(std::uint64_t index);

 private:
  explicit ZipArchive(zip* za) : za_(za) {}
  ZipError last_error() const;
  zip* za_;
};

}  // namespace zelv::importer

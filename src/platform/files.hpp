#pragma once
// File primitives that need the operating system beyond the standard library: durable writes,
// positioned reads and the kernel's file copy.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace zelv::platform {

// Creates or truncates `path`, writes all bytes and, when `durable`, flushes them to the disk before
// closing, so a later rename cannot expose an empty file after a power cut.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, bool durable);
// The same for bytes held in pieces, written in their order as one file without being joined first
// (a large record file made of texts kept from its last save).
std::error_code write_file(const std::filesystem::path& path, std::span<const std::string_view> pieces, bool durable);

// A file opened for reading; closed when destroyed.
class ReadFile {
 public:
  ReadFile() = default;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ReadFile(ReadFile&& o) noexcept : fd_(o.fd_), opened_size_(o.opened_size_) { o.fd_ = -1; }
  ReadFile& operator=(ReadFile&& o) noexcept;
  ~ReadFile();

  // Fails for a folder (is_a_directory).
  std::error_code open(const std::filesystem::path& path);
  bool is_open() const { return fd_ >= 0; }
  void close();
  // Reads up to `n` bytes at the current position; 0 at the end of the file.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read(void* buf, std::size_t n);
  // Reads up to `n` bytes at `offset` without moving the position; fewer only at the end of file.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, void* buf, std::size_t n);
  [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;
  // The size the file had when it was opened (the look that told it from a folder), without
  // asking the system again.
  std::uint64_t size_when_opened() const { return opened_size_; }

 private:
  friend class WriteFile;
  int fd_ = -1;
  std::uint64_t opened_size_ = 0;
};

// The size and last-write time of a file, links followed, from one look at it; a folder fails
// with is_a_directory and anything else that is no regular file with not_supported (as
// std::filesystem::file_size does).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;  // since 1970
  std::uint32_t mtime_nsec = 0;
};
[[nodiscard]] std::expected<FileStamp, std::error_code> file_stamp(const std::filesystem::path& path);

// A file opened for writing (created or truncated); closed when destroyed.
class WriteFile {
 public:
  WriteFile() = default;
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;
  WriteFile(WriteFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  WriteFile& operator=(WriteFile&& o) noexcept;
  ~WriteFile();

  std::error_code create(const std::filesystem::path& path);
  bool is_open() const { return fd_ >= 0; }
  std::error_code write(std::string_view bytes);
  // Moves the write position to `offset` from the start of the file.
  std::error_code seek(std::uint64_t offset);
  // Copies `n` bytes of `src` from `offset` into this file at its current position, by the kernel
  // when it can (no pass through user memory), else through a bounded buffer.
  std::error_code copy_from(ReadFile& src, std::uint64_t offset, std::uint64_t n);
  std::error_code sync();
  // Asks the system to start writing what was written so far to the disk, without waiting: a
  // later sync() then has less left to wait for.
  void start_writeback();
  std::error_code close();

 private:
  int fd_ = -1;
};

// Flushes what is written of an existing file to the disk.
std::error_code sync_file(const std::filesystem::path& path);

// Copies a whole file by the kernel's copy (blocks are cloned on file systems that can), replacing
// the target; the copy gets the source's modification time when `keep_mtime`.
std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to, bool keep_mtime);

}  // namespace zelv::platform

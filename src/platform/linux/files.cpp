/*
 * Implements the file primitives on Linux with raw descriptors and POSIX calls, retrying on EINTR
 * and resuming after short writes. ReadFile and WriteFile each own one descriptor, released by
 * close() and handed over on move. WriteFile::copy_from reaches the source's descriptor through
 * friendship and tries copy_file_range, then sendfile, then a 1 MiB buffer, each stage continuing
 * from the offset and count the previous one left. copy_file chains open, create, copy_from and
 * close, then copies the timestamps.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

namespace zelv::platform {
namespace {

// Must be called straight after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the rest is written again until nothing is left.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the pieces with as few calls as the system allows, taking up where a short write stopped.
std::error_code write_all_pieces(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> vec;
  vec.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;  // the first piece not yet in `vec`
  std::size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    vec.clear();
    // A batch starts with the unwritten tail of pieces[next] and holds at most IOV_MAX non-empty
    // pieces; empty ones add nothing to writev.
    for (std::size_t i = next; i < pieces.size() && vec.size() < IOV_MAX; ++i) {
      const std::string_view p = i == next ? pieces[i].substr(skip) : pieces[i];
      if (!p.empty()) vec.push_back({const_cast<char*>(p.data()), p.size()});
    }
    // Only when every remaining piece is empty, so nothing is left to write.
    if (vec.empty()) break;
    const ssize_t n = ::writev(fd, vec.data(), static_cast<int>(vec.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    auto left = static_cast<std::size_t>(n);
    // Steps past each piece the write fully covered. Example: pieces of 5 and 3 bytes with skip 0
    // and n = 6 consume the first (left 1); the second needs 3, so next = 1 and skip = 1, and the
    // next batch starts at pieces[1].substr(1).
    while (next < pieces.size() && left >= pieces[next].size() - skip) {
      left -= pieces[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return {};
}

std::error_code write_pieces(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                             bool durable) {
  // O_TRUNC shrinks an existing file; the mode 0644 is still reduced by the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::error_code ec = write_all_pieces(fd, pieces);
  // fsync runs only after every byte is written.
  if (!ec && durable && ::fsync(fd) != 0) ec = last_error();
  // close always runs so the descriptor is not leaked; its error is reported only when nothing
  // failed earlier.
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

}  // namespace

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, bool durable) {
  // One buffer is written as a span of a single piece.
  return write_pieces(path, std::span(&bytes, 1), durable);
}

std::error_code write_file(const std::filesystem::path& path, std::span<const std::string_view> pieces, bool durable) {
  return write_pieces(path, pieces, durable);
}

ReadFile& ReadFile::operator=(ReadFile&& o) noexcept {
  // Without this guard a self-move would close its own descriptor first.
  if (this != &o) {
    close();
    fd_ = o.fd_;
    opened_size_ = o.opened_size_;
    o.fd_ = -1;
  }
  return *this;
}

ReadFile::~ReadFile() { close(); }

void ReadFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::error_code ReadFile::open(const std::filesystem::path& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return last_error();
  struct stat st {};
  // fstat on the opened descriptor, so type and size belong to the very file that was opened.
  if (::fstat(fd_, &st) != 0) {
    std::error_code ec = last_error();
    close();
    return ec;
  }
  // Opening a folder read-only succeeds on Linux, hence the explicit check.
  if (S_ISDIR(st.st_mode)) {
    close();
    return std::make_error_code(std::errc::is_a_directory);
  }
  opened_size_ = static_cast<std::uint64_t>(st.st_size);
  return {};
}

std::expected<std::size_t, std::error_code> ReadFile::read(void* buf, std::size_t n) {
  for (;;) {
    // One read call: a short count is possible before the end of file; only EINTR is retried.
    ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<std::size_t, std::error_code> ReadFile::read_at(std::uint64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    // pread leaves the file position alone; the loop continues until `n` bytes or the end of file.
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::expected<std::uint64_t, std::error_code> ReadFile::size() const {
  struct stat st {};
  // Asks the system now, unlike size_when_opened().
  if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(st.st_size);
}

WriteFile& WriteFile::operator=(WriteFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

WriteFile::~WriteFile() { close(); }

std::error_code WriteFile::create(const std::filesystem::path& path) {
  close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ < 0 ? last_error() : std::error_code{};
}

std::error_code WriteFile::write(std::string_view bytes) { return write_all(fd_, bytes); }

std::error_code WriteFile::seek(std::uint64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? last_error() : std::error_code{};
}

std::error_code WriteFile::copy_from(ReadFile& src, std::uint64_t offset, std::uint64_t n) {
  // The source offset is shared by all three stages; copy_file_range advances it itself, while the
  // null output offset writes at, and moves, this file's position.
  loff_t in_off = static_cast<loff_t>(offset);
  while (n > 0) {
    // Each call copies at most 1 GiB (1 << 30 bytes).
    std::size_t chunk = n > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(n);
    ssize_t r = ::copy_file_range(src.fd_, &in_off, fd_, nullptr, chunk, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      // These errors mean the kernel will not copy between these files; the next stage picks up
      // `n` and `in_off` as they stand.
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
      return last_error();
    }
    if (r == 0) return std::make_error_code(std::errc::io_error);  // source shorter than promised
    n -= static_cast<std::uint64_t>(r);
  }
  // Between file systems copy_file_range refuses (EXDEV); sendfile still copies inside the kernel.
  while (n > 0) {
    std::size_t chunk = n > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(n);
    // sendfile takes an off_t, so the offset is converted there and back after each call.
    off_t off = static_cast<off_t>(in_off);
    ssize_t r = ::sendfile(fd_, src.fd_, &off, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return last_error();
    }
    if (r == 0) return std::make_error_code(std::errc::io_error);  // source shorter than promised
    in_off = static_cast<loff_t>(off);
    n -= static_cast<std::uint64_t>(r);
  }
  // Both kernel stages together may already have copied everything.
  if (n == 0) return {};
  // The kernel cannot copy between these files: a bounded buffer.
  constexpr std::size_t kBuf = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kBuf]);
  while (n > 0) {
    std::size_t want = n > kBuf ? kBuf : static_cast<std::size_t>(n);
    // Positioned reads keep the source's own position untouched.
    auto got = src.read_at(static_cast<std::uint64_t>(in_off), buf.get(), want);
    if (!got) return got.error();
    if (*got == 0) return std::make_error_code(std::errc::io_error);
    if (auto ec = write_all(fd_, {buf.get(), *got})) return ec;
    in_off += static_cast<loff_t>(*got);
    n -= *got;
  }
  return {};
}

std::error_code WriteFile::sync() { return ::fsync(fd_) == 0 ? std::error_code{} : last_error(); }

void WriteFile::start_writeback() {
  // Only a hint: a file system without it still gets everything to the disk at sync().
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::error_code WriteFile::close() {
  if (fd_ < 0) return {};
  int r = ::close(fd_);
  // Reset even when close fails, so the descriptor is never closed twice.
  fd_ = -1;
  return r == 0 ? std::error_code{} : last_error();
}

std::expected<FileStamp, std::error_code> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, as FileStamp promises.
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_supported));
  return FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

std::error_code sync_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  // The error of close is not reported; only the flush's.
  if (::fsync(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to, bool keep_mtime) {
  ReadFile in;
  if (auto ec = in.open(from)) return ec;
  WriteFile out;
  if (auto ec = out.create(to)) return ec;
  // Copies the size seen at open: a source that shrank since then fails with io_error.
  if (auto ec = out.copy_from(in, 0, in.size_when_opened())) return ec;
  if (auto ec = out.close()) return ec;
  if (keep_mtime) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return last_error();
    // Both access and modification time are taken from the source; flags 0 follows a link at `to`.
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) return last_error();
  }
  return {};
}

}  // namespace zelv::platform

/*
 * A ZipWriter holds a zip library archive opened on a function source, Output, which the library
 * writes through. The add_* calls only register entry sources (FileSource or GeneratedSource) and
 * set each entry's method and time. No entry data is read and no file is created until close(),
 * when zip_close drives the entry callbacks to read and the Output callback to write. Output
 * buffers the bytes, tracks offsets so the library can seek back to rewrite local headers, checks
 * the cancel flag and reports progress. A failed or never-closed archive is discarded and its file
 * removed.
 */
#include "core/importer/zip_writer.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "core/importer/zip_archive.hpp"
#include "platform/files.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

// 1980-01-01 00:00:00, the earliest time a zip entry can carry.
constexpr zip_uint16_t kDosDate1980 = (1 << 5) | 1;

// An empty error code falls back to EIO, so the stored system error is never 0, which
// from_zip_error would read as no input/output failure.
void set_system_error(zip_error_t* err, int zip_code, const std::error_code& ec) {
  zip_error_set(err, zip_code, ec ? ec.value() : EIO);
}

// What every entry source answers alike: its error, its end, what it supports.
template <class Source>
zip_int64_t input_common(Source* self, zip_source_cmd_t cmd, void* data, zip_uint64_t len) {
  // FREE deletes the state, so the state pointer is dead once the library frees the source.
  // Commands not listed here fail with ZIP_ER_OPNOTSUPP.
  switch (cmd) {
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&self->error);
      delete self;
      return 0;
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
    default: zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// A file entry's data: the file is opened when the writer reaches the entry and read through one
// bounded buffer, released when the entry is done.
struct FileSource {
  fs::path path;
  std::uint64_t size = 0;
  bool zip64 = false;
  // Open only between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE.
  platform::ReadFile file;
  // Allocated on open and released on close, so only the entry being written holds a buffer.
  std::unique_ptr<char[]> buf;
  std::size_t buf_len = 0;
  std::size_t buf_pos = 0;
  zip_error_t error{};

  static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<FileSource*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // A file that is missing or unreadable at this point fails zip_close, not add_file.
        if (auto ec = self->file.open(self->path)) {
          set_system_error(&self->error, ZIP_ER_OPEN, ec);
          return -1;
        }
        self->buf.reset(new char[kZipWriteBuffer]);
        self->buf_len = self->buf_pos = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // The file is read only when the buffer is drained. For example, with reads of 65,536
        // bytes, one 1 MiB refill serves 16 calls. A zero-byte file read is passed on as 0, which
        // ends the entry.
        if (self->buf_pos == self->buf_len) {
          auto got = self->file.read(self->buf.get(), kZipWriteBuffer);
          if (!got) {
            set_system_error(&self->error, ZIP_ER_READ, got.error());
            return -1;
          }
          self->buf_len = *got;
          self->buf_pos = 0;
          if (*got == 0) return 0;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(len, self->buf_len - self->buf_pos));
        std::memcpy(data, self->buf.get() + self->buf_pos, n);
        self->buf_pos += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        self->file.close();
        self->buf.reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // An entry of unknown size is written with zip64 fields: how the zip library is asked
        // for them.
        if (!self->zip64) {
          st->size = self->size;
          st->valid |= ZIP_STAT_SIZE;
        }
        // Returning the struct's size tells the library the stat was filled; without ZIP_STAT_SIZE
        // the size counts as unknown.
        return sizeof(zip_stat_t);
      }
      default: return input_common(self, cmd, data, len);
    }
  }
};

// An entry made when it is written (its size is known only then): held only while the writer
// copies it.
struct GeneratedSource {
  std::function<std::string()> make;
  std::string data;
  std::size_t pos = 0;
  bool loaded = false;
  std::optional<std::uint64_t> size;  // kept after the data is let go: the writer asks again
  zip_error_t error{};

  // Stays a no-op while loaded. In the sequence STAT, OPEN, reads, CLOSE, STAT, `make` runs once:
  // the first STAT loads, OPEN finds it loaded, and the last STAT uses the kept size.
  void load() {
    if (loaded) return;
    data = make();
    size = data.size();
    pos = 0;
    loaded = true;
  }

  static zip_int64_t callback(void* state, void* out, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<GeneratedSource*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->load();
        self->pos = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // Returns 0 once pos reaches the data's end, which ends the entry.
        const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(len, self->data.size() - self->pos));
        std::copy_n(self->data.data() + self->pos, n, static_cast<char*>(out));
        self->pos += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        // Swapping with an empty string gives the capacity back, which clear() need not do.
        std::string().swap(self->data);
        self->loaded = false;
        return 0;
      case ZIP_SOURCE_STAT: {
        // The writer asks for the size right before it opens the entry, and again after.
        if (!self->size) self->load();
        auto* st = static_cast<zip_stat_t*>(out);
        zip_stat_init(st);
        st->size = *self->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      default: return input_common(self, cmd, out, len);
    }
  }
};

template <class Source>
zip_source_t* make_source(Source* state, zip_error_t* err) {
  // Ownership of `state` passes in on every path: on failure it is deleted here, and add_source
  // then reports the null source with the archive's error, which `err` points to.
  zip_error_init(&state->error);
  zip_source_t* src = zip_source_function_create(&Source::callback, state, err);
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
  }
  return src;
}

}  // namespace

// The archive's output: the file written through one bounded buffer, with the write position the
// zip library moves back to complete each local header. Every write counts towards the progress
// and first asks the cancel flag.
struct ZipWriter::Output {
  fs::path path;
  ZipWriteOptions options;
  platform::WriteFile file;
  std::unique_ptr<char[]> buf;
  std::size_t used = 0;       // bytes in the buffer
  std::uint64_t buf_at = 0;   // file offset of the buffer's first byte
  std::uint64_t end = 0;      // the largest offset written
  std::uint64_t written = 0;  // every byte handed over, headers written again included
  // The value of `written` at the last progress call.
  std::uint64_t reported = 0;
  // Lets close() report the failure with the kind Cancelled.
  bool cancelled = false;
  zip_error_t error{};

  // The logical offset, buffered bytes included. TELL_WRITE reports it, and seek targets are
  // computed from it.
  std::uint64_t pos() const { return buf_at + used; }

  // The buffer goes to the file's current position, which is always buf_at. On failure the bytes
  // stay in the buffer.
  bool flush() {
    if (used == 0) return true;
    if (auto ec = file.write({buf.get(), used})) {
      set_system_error(&error, ZIP_ER_WRITE, ec);
      return false;
    }
    buf_at += used;
    used = 0;
    return true;
  }

  void discard_file() {
    if (!file.is_open()) return;
    file.close();
    std::error_code ignored;
    fs::remove(path, ignored);
  }

  zip_int64_t write(const void* data, zip_uint64_t len) {
    // Checked before any byte is buffered, so a cancelled write adds nothing.
    if (options.cancelled && options.cancelled()) {
      cancelled = true;
      zip_error_set(&error, ZIP_ER_CANCELLED, 0);
      return -1;
    }
    const char* p = static_cast<const char*>(data);
    zip_uint64_t left = len;
    while (left > 0) {
      // Example: with 1,048,000 bytes used and len 1,000, the first pass fills the buffer with 576
      // bytes, the next pass flushes it, then buffers the last 424.
      if (used == kZipWriteBuffer && !flush()) return -1;
      const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(left, kZipWriteBuffer - used));
      std::memcpy(buf.get() + used, p, n);
      used += n;
      p += n;
      left -= n;
    }
    // After a seek back to a header, pos() can be below the end, so the end only ever grows.
    end = std::max(end, pos());
    written += len;
    // The comparison is strict: with the 4 MiB step, growth of exactly 4,194,304 bytes reports
    // nothing and the next byte does.
    if (options.progress && written - reported > options.progress_step) {
      reported = written;
      options.progress(written);
    }
    return static_cast<zip_int64_t>(len);
  }

  static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<Output*>(state);
    switch (cmd) {
      case ZIP_SOURCE_STAT:
        // Always a new archive: nothing to read first. This is how the library is told so.
        zip_error_set(&self->error, ZIP_ER_READ, ENOENT);
        return -1;
      case ZIP_SOURCE_BEGIN_WRITE:
        // The file is created only here, when zip_close starts writing.
        if (auto ec = self->file.create(self->path)) {
          set_system_error(&self->error, ZIP_ER_OPEN, ec);
          return -1;
        }
        self->buf.reset(new char[kZipWriteBuffer]);
        self->used = 0;
        self->buf_at = self->end = 0;
        return 0;
      case ZIP_SOURCE_WRITE: return self->write(data, len);
      case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &self->error);
        if (!args) return -1;
        // SEEK_END needs `end`, not pos(), since the writer may be sitting at a rewritten header.
        const zip_int64_t to = zip_source_seek_compute_offset(self->pos(), self->end, data, len, &self->error);
        if (to < 0) return -1;
        // Buffered bytes belong at buf_at, so they must reach the file before it moves. The flush
        // also empties the buffer, so the buffer restarts at `to`.
        if (!self->flush()) return -1;
        if (auto ec = self->file.seek(static_cast<std::uint64_t>(to))) {
          set_system_error(&self->error, ZIP_ER_SEEK, ec);
          return -1;
        }
        self->buf_at = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(self->pos());
      case ZIP_SOURCE_COMMIT_WRITE: {
        // A failed close removes the file, so nothing stays at the path.
        if (!self->flush()) return -1;
        self->buf.reset();
        if (auto ec = self->file.close()) {
          set_system_error(&self->error, ZIP_ER_CLOSE, ec);
          std::error_code ignored;
          fs::remove(self->path, ignored);
          return -1;
        }
        return 0;
      }
      case ZIP_SOURCE_ROLLBACK_WRITE:
        // Buffered bytes are dropped unwritten, and the partial file is removed.
        self->buf.reset();
        self->used = 0;
        self->discard_file();
        return 0;
      case ZIP_SOURCE_REMOVE: {
        self->discard_file();
        std::error_code ignored;
        fs::remove(self->path, ignored);
        return 0;
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, len);
      case ZIP_SOURCE_FREE: return 0;  // owned by the writer
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
      default: zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }
};

ZipWriter::ZipWriter(zip* za, std::unique_ptr<Output> out, std::uint64_t zip64_from)
    : za_(za), out_(std::move(out)), zip64_from_(zip64_from) {}

// The archive goes first: discarding it frees the Output source, whose callback still uses out_.
ZipWriter::~ZipWriter() {
  if (za_) zip_discard(za_);
  if (out_) {
    out_->discard_file();
    zip_error_fini(&out_->error);
  }
}

FsResult<std::unique_ptr<ZipWriter>> ZipWriter::create(const fs::path& path, ZipWriteOptions options) {
  auto out = std::make_unique<Output>();
  out->path = path;
  // Read before `options` is moved into the Output.
  const std::uint64_t zip64_from = options.zip64_from;
  out->options = std::move(options);
  zip_error_init(&out->error);
  zip_error_t err;
  zip_error_init(&err);
  zip_t* za = nullptr;
  if (zip_source_t* src = zip_source_function_create(&Output::callback, out.get(), &err)) {
    za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The source is still the caller's when opening fails, so it is freed here.
    if (!za) zip_source_free(src);
  }
  if (!za) {
    FsError e = zip_error_to_fs(from_zip_error(&err));
    zip_error_fini(&err);
    zip_error_fini(&out->error);
    return std::unexpected(std::move(e));
  }
  zip_error_fini(&err);
  return std::unique_ptr<ZipWriter>(new ZipWriter(za, std::move(out), zip64_from));
}

FsError ZipWriter::last_error() const { return zip_error_to_fs(from_zip_error(zip_get_error(za_))); }

// A null source means make_source failed and left its error in the archive's error.
FsResult<void> ZipWriter::add_source(std::string_view name, void* source, ZipMethod method, bool zip64) {
  auto* src = static_cast<zip_source_t*>(source);
  if (!src) return std::unexpected(last_error());
  const std::string name_z(name);
  const zip_int64_t index = zip_file_add(za_, name_z.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The library did not take the source, so it is freed here.
    zip_source_free(src);
    return std::unexpected(last_error());
  }
  const auto i = static_cast<zip_uint64_t>(index);
  const bool stored = method == ZipMethod::Stored;
  // Deflate uses level 6; 0 is the level passed for stored entries.
  if (zip_set_file_compression(za_, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 6) != 0 ||
      zip_file_set_dostime(za_, i, 0, kDosDate1980, 0) != 0)
    return std::unexpected(last_error());
  // One flag per added entry, in the order the entries were added; zip64() reads it by that index.
  zip64_.push_back(zip64);
  return {};
}

FsResult<void> ZipWriter::add_text(std::string_view name, std::string text, ZipMethod method) {
  // The lambda returns a copy of the kept text, which lives as long as the writer.
  return add_generated(
      name, [text = std::move(text)] { return text; }, method);
}

FsResult<void> ZipWriter::add_file(std::string_view name, const fs::path& file, std::uint64_t size, ZipMethod method) {
  auto* state = new FileSource;
  state->path = file;
  state->size = size;
  // The comparison is inclusive: with the default 4,294,901,760, a file of exactly that size gets
  // zip64 fields and one byte less does not.
  state->zip64 = size >= zip64_from_;
  const bool zip64 = state->zip64;
  return add_source(name, make_source(state, zip_get_error(za_)), method, zip64);
}

FsResult<void> ZipWriter::add_generated(std::string_view name, std::function<std::string()> make, ZipMethod method) {
  auto* state = new GeneratedSource;
  state->make = std::move(make);
  // A generated entry's size is unknown here, so it never gets zip64 fields.
  return add_source(name, make_source(state, zip_get_error(za_)), method, false);
}

FsResult<void> ZipWriter::close() {
  if (!za_) return std::unexpected(FsError::other("zip archive already closed"));
  // On success the archive is freed by zip_close, so za_ must not be discarded again.
  if (zip_close(za_) == 0) {
    za_ = nullptr;
    return {};
  }
  FsError e = last_error();
  if (out_->cancelled) e.kind = fsutil::FsErrorKind::Cancelled;
  // A failed zip_close leaves the archive open, so it is discarded here, and any partly written
  // file is removed.
  zip_discard(za_);
  za_ = nullptr;
  out_->discard_file();
  return std::unexpected(std::move(e));
}

}  // namespace zelv::importer

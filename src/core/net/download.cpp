/*
 * Streams an HTTP GET into a file and works out a name for it. download_file gives run_transfer
 * two callbacks. The head callback checks the status and the declared size, picks the name, and
 * only then creates the destination through PartialFile. The body callback counts each piece
 * against max_size, buffers it into the file and sends progress reports at a limited rate. How the
 * transfer ended becomes one FsError, and a late cancellation takes precedence over it.
 * PartialFile deletes the file unless finish() succeeded, so an early return leaves nothing
 * behind.
 */
#include "core/net/download.hpp"

#include <re2/re2.h>

#include <mutex>

#include <fmt/format.h>

#include "core/net/transfer.hpp"
#include "core/net/url.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::net {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only tab and visible ASCII pass. Any other byte, UTF-8 included, makes the whole
// Content-Disposition value be ignored.
bool printable_header(std::string_view v) {
  for (unsigned char c : v)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

// The destination while it is being written: removed unless the download succeeds.
class PartialFile {
 public:
  explicit PartialFile(const fs::path& path) : path_(path) {}
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // Runs on every exit of download_file. The handle is closed before the removal, and a failed
  // removal is ignored.
  ~PartialFile() {
    if (created_ && !kept_) {
      file_.close();
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }

  // Called from the head callback, so a refused response never gets a file.
  std::optional<FsError> create() {
    std::error_code ec;
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);
    if (ec) return fsutil::to_fs_error(ec);
    if (auto err = file_.create(path_)) return fsutil::to_fs_error(err);
    created_ = true;
    buffer_.reserve(kWriteBufferSize);
    return std::nullopt;
  }

  // The buffer never holds more than kWriteBufferSize bytes. With 1,000,000 bytes held and a
  // 100,000-byte piece, the sum passes 1,048,576, so the buffer is flushed and the piece is
  // appended. A piece of 1 MiB or more is written directly after the flush.
  std::optional<FsError> write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kWriteBufferSize) {
      if (auto err = flush()) return err;
      if (bytes.size() >= kWriteBufferSize) {
        if (auto ec = file_.write(bytes)) return fsutil::to_fs_error(ec);
        return std::nullopt;
      }
    }
    buffer_.append(bytes);
    return std::nullopt;
  }

  std::optional<FsError> flush() {
    if (buffer_.empty()) return std::nullopt;
    // The buffer is emptied whether or not the write succeeded.
    auto ec = file_.write(buffer_);
    buffer_.clear();
    if (ec) return fsutil::to_fs_error(ec);
    return std::nullopt;
  }

  // Flushes and closes; the file then stays.
  std::optional<FsError> finish() {
    if (auto err = flush()) return err;
    if (auto ec = file_.close()) return fsutil::to_fs_error(ec);
    // The file is kept only after a clean close. A failed flush or close leaves kept_ false, and
    // the destructor deletes the file.
    kept_ = true;
    return std::nullopt;
  }

  bool created() const { return created_; }

 private:
  fs::path path_;
  platform::WriteFile file_;
  std::string buffer_;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

FsError cancelled_error() { return {i18n::tr("Загрузка отменена"), FsErrorKind::Cancelled}; }

FsResult<DownloadedFile> download_file(std::string_view url, const fs::path& dest, const ProgressFn& progress,
                                       const CancelFlag& cancel, const DownloadOptions& options) {
  // A null CancelFlag never cancels.
  auto cancelled = [&cancel] { return cancel && cancel->load(); };
  if (cancelled()) return std::unexpected(cancelled_error());

  PartialFile file(dest);
  std::string name;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  auto last = Clock::now();

  detail::TransferSpec spec;
  spec.client = options.via;
  spec.https_only = options.https_only;
  spec.idle_limit = options.idle_limit;
  spec.no_cache = true;
  spec.cancel = cancel.get();
  // Runs once, on the final response's head. A non-2xx status or a declared length above max_size
  // stops the transfer before any file exists. total stays 0 when no exact length was declared.
  spec.on_head = [&](const detail::Head& head) -> std::optional<FsError> {
    if (head.status < 200 || head.status > 299)
      return FsError::other(i18n::tr("Сервер ответил ошибкой {0}", {std::to_string(head.status)}));
    if (head.length && *head.length > options.max_size) return FsError::other(i18n::tr("Файл слишком большой"));
    total = head.length.value_or(0);
    std::string disposition = find_header(head.headers, "content-disposition").value_or("");
    name = download_file_name(disposition, head.url);
    if (auto err = file.create()) return err;
    // The progress clock restarts here, so the first report comes progress_interval after the head
    // rather than after the request.
    last = Clock::now();
    return std::nullopt;
  };
  spec.on_body = [&](std::string_view piece) -> std::optional<FsError> {
    // Bytes are counted before the check. A body with no declared length, or one longer than
    // declared, is stopped as soon as it passes max_size, while exactly max_size bytes are
    // accepted.
    done += piece.size();
    if (done > options.max_size) return FsError::other(i18n::tr("Файл слишком большой"));
    if (auto err = file.write(piece)) return err;
    auto now = Clock::now();
    if (now - last > options.progress_interval) {
      last = now;
      if (progress) progress(done, total);
    }
    return std::nullopt;
  };

  auto result = detail::run_transfer(url, spec);
  std::optional<FsError> error;
  switch (result.end) {
    // finish can itself fail (flush or close), and that failure then becomes the download's error.
    case detail::End::Done: error = file.finish(); break;
    case detail::End::Stopped: error = result.stop; break;
    case detail::End::Cancelled: error = cancelled_error(); break;
    case detail::End::NoAnswer: error = no_connection_error(url_host(url)); break;
    case detail::End::BodyFailed: error = FsError::other(i18n::tr("Загрузка прервалась: {0}", {result.reason})); break;
  }
  // A cancellation wins over whatever else ended the transfer, even a complete file.
  if (cancelled()) {
    std::error_code ec;
    // After a successful finish the file is marked kept, so the destructor would leave it; it is
    // removed here instead. When an error is set, the destructor removes the file.
    if (!error && file.created()) fs::remove(dest, ec);
    return std::unexpected(cancelled_error());
  }
  if (error) return std::unexpected(*error);
  // When the server declared no length, done is reported as the total, so the last report shows
  // completion.
  if (progress) progress(done, total ? total : done);
  return DownloadedFile{dest, name, done};
}

// The sources are tried in order: the UTF-8 filename* form, percent-decoded and used only if the
// result is valid UTF-8; then the plain filename= form; then the last segment of the final
// address. For example, attachment; filename*=UTF-8''report%20v2.pdf gives "report v2.pdf".
std::string download_file_name(std::string_view content_disposition, std::string_view final_url) {
  static const RE2 starred(R"re((?i)filename\*=UTF-8''([^;]+))re");
  static const RE2 plain(R"re((?i)filename="?([^";]+)"?)re");
  std::string_view value = printable_header(content_disposition) ? content_disposition : std::string_view();
  std::string group;
  if (RE2::PartialMatch(value, starred, &group)) {
    std::erase(group, '"');
    std::string decoded = percent_decode(group);
    if (util::is_valid_utf8(decoded)) return safe_file_name(decoded);
  }
  if (RE2::PartialMatch(value, plain, &group)) return safe_file_name(group);
  if (auto url = parse_url(final_url)) {
    std::string_view path = url->path;
    // When rfind finds no '/', npos + 1 wraps to 0 and the whole path is used. "/files/a%20b.zip"
    // gives "a b.zip", while "/" gives an empty name and falls through to "download".
    std::string_view last = path.substr(path.rfind('/') + 1);
    std::string decoded = util::utf8_lossy(percent_decode(last));
    if (!decoded.empty()) return safe_file_name(decoded);
  }
  return "download";
}

// Traced example: "  dir/sub\\re\tport.txt " is cut after the last backslash to "re\tport.txt ",
// loses the tab to become "report.txt ", and is trimmed to "report.txt".
std::string safe_file_name(std::string_view name) {
  std::string s = util::utf8_lossy(name);
  std::size_t cut = s.find_last_of("/\\");
  if (cut != std::string::npos) s.erase(0, cut + 1);
  std::erase_if(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  std::size_t b = s.find_first_not_of(' ');
  std::size_t e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  if (s.size() > 255) {
    s.resize(util::utf8_char_start(s, 255));  // not inside a character
  }
  // This check comes last, so a name that trims or cuts down to nothing still gets a usable name.
  if (s.empty() || s == "." || s == "..") return "download";
  return s;
}

// Names are unique only among those this function returns within the process; no file is created
// or checked. Two calls at ms 1000 give "<prefix>-1000" and "<prefix>-1000-1". A call at 999 after
// that gives "<prefix>-1000-2", and a call at 1001 starts over with "<prefix>-1001".
fs::path new_download_path(const fs::path& folder, std::string_view prefix) {
  static std::mutex mutex;
  static std::int64_t last_ms = -1;
  static std::uint64_t repeat = 0;
  std::int64_t ms = fsutil::now_ms();
  std::uint64_t n = 0;
  {
    std::lock_guard lock(mutex);
    if (ms <= last_ms) {
      ms = last_ms;  // the clock stood still or went back: count on from the last name
      n = ++repeat;
    } else {
      last_ms = ms;
      repeat = 0;
    }
  }
  std::string file = n == 0 ? fmt::format("{}-{}", prefix, ms) : fmt::format("{}-{}-{}", prefix, ms, n);
  return folder / file;
}

}  // namespace zelv::net

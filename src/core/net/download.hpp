#pragma once
// Streaming a URL into a file: progress, a cancel flag, the size limit, and the file name the
// server suggests.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/net/client.hpp"

namespace zelv::net {

// Largest download accepted (exactly this many bytes still is).
inline constexpr std::uint64_t kMaxDownloadSize = 4ull << 30;
inline constexpr std::size_t kWriteBufferSize = 1 << 20;
inline constexpr std::chrono::milliseconds kProgressInterval{120};

struct DownloadedFile {
  std::filesystem::path path;  // the destination the caller gave
  std::string name;            // the suggested file name: one plain name, never a path
  std::uint64_t size = 0;      // bytes received and written
};

// (bytes received, bytes declared by the server or 0)
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct DownloadOptions {
  std::uint64_t max_size = kMaxDownloadSize;
  // A transfer that receives nothing for this long is abandoned.
  std::chrono::milliseconds idle_limit = kIdleLimit;
  std::chrono::milliseconds progress_interval = kProgressInterval;
  const Client* via = nullptr;  // the shared client when null
  // Refuse plain http, also on a redirect (for addresses of the program's own services).
  bool https_only = false;
};

// Downloads `url` into `dest` (parent folders created, an existing file replaced). The body goes
// to the file through a bounded buffer; on any failure after the file was created it is deleted.
// A set cancel flag is seen within a fraction of a second, also while no bytes arrive, and gives
// "Загрузка отменена" with the kind Cancelled.
[[nodiscard]] FsResult<DownloadedFile> download_file(std::string_view url, const std::filesystem::path& dest,
                                                     const ProgressFn& progress, const CancelFlag& cancel,
                                                     const DownloadOptions& options = {});

// The error of a cancelled download.
FsError cancelled_error();

// The name a download gets from its Content-Disposition value, else from the last path segment
// of its final address, else "download"; always one plain file name (see safe_file_name).
std::string download_file_name(std::string_view content_disposition, std::string_view final_url);

// `name` reduced to one plain file name: only its last path component (either slash separates),
// no control characters, no surrounding spaces, at most 255 bytes; "download" when nothing usable
// is left ("", ".", "..").
std::string safe_file_name(std::string_view name);

// A path in `folder` named `<prefix>-<ms>`, made unique within the process: a second name asked
// for in the same millisecond gets "-1", "-2"... appended.
std::filesystem::path new_download_path(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace zelv::net

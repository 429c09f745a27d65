#pragma once
// The two request commands of the page, apart from the window toolkit: reading an `api` payload,
// the `create_background` name header, and the streamed, size-capped body of that request.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "controller/tools/background.hpp"
#include "core/json/json.hpp"

namespace zelv::app {

struct ApiRequest {
  std::string method;
  json::Value args;  // always an array
};

// The payload must be an object with a string `method`; `args` absent or null gives no arguments,
// an array gives them in order, anything else is refused. The error names the command and member.
std::expected<ApiRequest, std::string> parse_api_request(const json::Value& payload);

// The header "x-name": empty when absent or holding a byte that is neither visible ASCII nor a tab;
// otherwise percent-decoded ("%" and two hex digits; everything else, "+" included, as it is) and
// read as UTF-8 with invalid sequences replaced.
std::string decode_x_name(std::optional<std::string_view> header);

// The headers of a `record_background` request: "x-seconds" a number (10 when absent or not a
// finite number), "x-zoom" off only as "0", "x-kind" "video" for a video, else a picture.
controller::RecordRequest parse_record_headers(std::optional<std::string_view> seconds,
                                               std::optional<std::string_view> zoom,
                                               std::optional<std::string_view> kind);

// The largest video the background maker accepts from the page.
inline constexpr std::uint64_t kMaxBackgroundBytes = 512ull * 1024 * 1024;

// Receives the body of a `create_background` request chunk by chunk into a temporary file of its
// own, refusing more than the cap; the file is removed with the object unless taken.
class BodyFile {
 public:
  explicit BodyFile(const std::filesystem::path& dir, std::uint64_t cap = kMaxBackgroundBytes);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // False (and the file emptied) once the body grows past the cap or cannot be written.
  bool append(std::string_view chunk);
  bool finish();
  bool too_large() const { return too_large_; }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  std::uint64_t cap_;
  std::uint64_t size_ = 0;
  int fd_ = -1;
  bool too_large_ = false;
  bool failed_ = false;
};

// The texts of the command's failure answers.
inline constexpr std::string_view kTooLargeText = "Видео слишком большое (больше 512 МБ)";

}  // namespace zelv::app

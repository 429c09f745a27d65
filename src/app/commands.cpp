/*
 * Checks the inputs of the page's two request commands: the `api` payload becomes a method and an
 * argument array, header texts become a name and record options, and a streamed body goes into a
 * capped temporary file. BodyFile is used in order: construct, append each chunk, then finish.
 */
#include "app/commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/fsutil/fsutil.hpp"
#include "core/net/url.hpp"
#include "core/util/utf8.hpp"

namespace zelv::app {

std::expected<ApiRequest, std::string> parse_api_request(const json::Value& payload) {
  if (!payload.is_object())
    return std::unexpected(std::string("invalid args `method` for command `api`: expected an object"));
  const auto m = payload.find("method");
  if (m == payload.end() || !m->is_string())
    return std::unexpected(std::string("invalid args `method` for command `api`: expected a string"));
  // Args start as an empty array, so an absent or null `args` member yields a call with no
  // arguments.
  ApiRequest req{m->get<std::string>(), json::Value::array()};
  const auto a = payload.find("args");
  if (a != payload.end() && !a->is_null()) {
    if (!a->is_array())
      return std::unexpected(std::string("invalid args `args` for command `api`: expected an array or null"));
    req.args = *a;
  }
  return req;
}

std::string decode_x_name(std::optional<std::string_view> header) {
  if (!header) return {};
  // Checked on the raw header before decoding, so one control or non-ASCII byte empties the whole
  // name; "My%20clip" passes and decodes to "My clip".
  for (unsigned char c : *header)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return {};
  return util::utf8_lossy(net::percent_decode(*header));
}

controller::RecordRequest parse_record_headers(std::optional<std::string_view> seconds,
                                               std::optional<std::string_view> zoom,
                                               std::optional<std::string_view> kind) {
  controller::RecordRequest out;
  if (seconds) {
    double v = 0;
    const auto [end, ec] = std::from_chars(seconds->data(), seconds->data() + seconds->size(), v);
    // The end check refuses trailing text such as "12s", and isfinite refuses "inf" and "nan",
    // which from_chars accepts; "7.5" gives 7.5 seconds.
    if (ec == std::errc() && end == seconds->data() + seconds->size() && std::isfinite(v)) out.seconds = v;
  }
  // An absent optional compares unequal to "0", so a missing header leaves zoom on; a missing kind
  // likewise gives a picture.
  out.zoom = zoom != "0";
  out.video = kind == "video";
  return out;
}

BodyFile::BodyFile(const std::filesystem::path& dir, std::uint64_t cap) : cap_(cap) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string tmpl = (dir / "upload-XXXXXX").string();
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  path_ = tmpl;
}

BodyFile::~BodyFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool BodyFile::append(std::string_view chunk) {
  if (failed_ || too_large_) return false;
  // size_ never exceeds cap_, so the subtraction cannot wrap; a chunk that would cross the cap is
  // refused whole, and later calls keep failing.
  if (chunk.size() > cap_ - size_) {
    too_large_ = true;
    (void)::ftruncate(fd_, 0);
    return false;
  }
  while (!chunk.empty()) {
    const ssize_t n = ::write(fd_, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    chunk.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::size_t>(n);
  }
  return true;
}

bool BodyFile::finish() {
  if (fd_ < 0) return false;
  // True only when no append failed or hit the cap and close succeeds; fd_ is then -1, so a second
  // call returns false.
  const bool ok = !failed_ && !too_large_ && ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace zelv::app

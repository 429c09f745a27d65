#include "core/net/charset.hpp"

#include <iconv.h>

#include <cerrno>

#include "core/util/utf8.hpp"

namespace zelv::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Converts with iconv, replacing what cannot be decoded; none when the charset is unknown.
std::optional<std::string> convert(std::string_view body, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(body.size() + body.size() / 2 + 16);
  char buf[16384];
  char* in = const_cast<char*>(body.data());
  size_t in_left = body.size();
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // An invalid sequence: one replacement character, then go on after its first byte; a
    // sequence cut off by the end of the body ends the text.
    out += kReplacement;
    if (errno == EINVAL) break;
    ++in;
    --in_left;
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf, static_cast<size_t>(o - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
  while (!content_type.empty()) {
    std::size_t semi = content_type.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    content_type.remove_prefix(semi + 1);
    std::string_view param = trim(content_type.substr(0, content_type.find(';')));
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (lower(trim(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_text(std::string_view body, std::string_view content_type) {
  std::string text;
  auto charset = charset_of(content_type);
  std::string name = charset ? lower(*charset) : std::string("utf-8");
  std::optional<std::string> converted;
  // Web content labelled Latin-1 or ASCII is in fact windows-1252.
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
    name = "windows-1252";
  if (name != "utf-8" && name != "utf8") converted = convert(body, name);
  text = converted ? std::move(*converted) : util::utf8_lossy(body);
  if (text.starts_with(kBom)) text.erase(0, kBom.size());
  return text;
}

}  // namespace zelv::net

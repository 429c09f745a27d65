/*
 * Turns HTTP text bodies into UTF-8. charset_of reads the charset parameter from a Content-Type
 * value. decode_text maps Latin-1 and ASCII labels to windows-1252, sends non-UTF-8 names to the
 * platform decoder, and falls back to lossy UTF-8 when no name is given or conversion is not
 * possible.
 */
#include "core/net/charset.hpp"

#include "core/util/ascii.hpp"
#include "core/util/utf8.hpp"
#include "platform/text.hpp"

namespace zelv::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Converts through the platform's decoder, replacing what cannot be decoded; none when the charset is
// unknown. An invalid sequence costs one code unit.
std::optional<std::string> convert(std::string_view body, const std::string& charset) {
  std::string lc = util::lower_ascii(charset);
  // A name starting "utf-16" gives a unit of 2 bytes and one starting "utf-32" gives 4. Every
  // other name gives 1.
  std::size_t unit = lc.starts_with("utf-16") ? 2 : lc.starts_with("utf-32") ? 4 : 1;
  return platform::decode_to_utf8(body, charset.c_str(), unit);
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
  // Skips the media type before the first ';' and then takes each parameter in turn: `text/html;
  // Charset="UTF-8"` gives UTF-8. The first charset parameter decides, and an empty value returns
  // none even if another follows.
  while (!content_type.empty()) {
    std::size_t semi = content_type.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    content_type.remove_prefix(semi + 1);
    std::string_view param = util::trim_ascii(content_type.substr(0, content_type.find(';')));
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (util::lower_ascii(util::trim_ascii(param.substr(0, eq))) != "charset") continue;
    std::string_view value = util::trim_ascii(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_text(std::string_view body, std::string_view content_type) {
  std::string text;
  auto charset = charset_of(content_type);
  // The name is lower-cased once, so the alias checks and the decoder both see lower case.
  std::string name = charset ? util::lower_ascii(*charset) : std::string("utf-8");
  std::optional<std::string> converted;
  // Web content labelled Latin-1 or ASCII is in fact windows-1252.
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
    name = "windows-1252";
  if (name != "utf-8" && name != "utf8") converted = convert(body, name);
  // UTF-8 bodies and failed conversions both go through the lossy UTF-8 path.
  text = converted ? std::move(*converted) : util::utf8_lossy(body);
  // The mark is stripped after decoding, whichever charset was used.
  if (text.starts_with(kBom)) text.erase(0, kBom.size());
  return text;
}

}  // namespace zelv::net

/*
 * Converts bytes to UTF-8 by checking for a byte-order mark first, then falling back to the
 * caller's charset through the platform layer.
 */
#include "core/util/text_decode.hpp"

#include "core/util/utf8.hpp"
#include "platform/text.hpp"

namespace zelv::util {

std::string decode_with_bom_sniffing(std::string_view bytes, const char* fallback) {
  const char* charset = fallback;
  std::size_t unit = 1;
  // A UTF-8 mark skips conversion; the rest only has its ill-formed sequences replaced.
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) {
    charset = "UTF-16LE";
    unit = 2;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    charset = "UTF-16BE";
    unit = 2;
    bytes.remove_prefix(2);
  }
  if (auto text = platform::decode_to_utf8(bytes, charset, unit)) return std::move(*text);
  // An encoding this system cannot convert: keep what is readable.
  return utf8_lossy(bytes);
}

}  // namespace zelv::util

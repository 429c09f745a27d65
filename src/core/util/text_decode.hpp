#pragma once
// Decoding bytes of unknown origin into UTF-8 text.
#include <string>
#include <string_view>

namespace zelv::util {

// The "decode" algorithm of the WHATWG Encoding Standard: a leading byte-order mark selects
// UTF-8, UTF-16LE or UTF-16BE (the mark is dropped); otherwise the bytes are read in the legacy
// `fallback` encoding (an iconv name such as "IBM866"). Malformed input becomes U+FFFD.
std::string decode_with_bom_sniffing(std::string_view bytes, const char* fallback);

}  // namespace zelv::util

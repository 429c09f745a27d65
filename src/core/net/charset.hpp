#pragma once
// Turning a text body into UTF-8 by the charset its Content-Type names.
#include <optional>
#include <string>
#include <string_view>

namespace zelv::net {

// The "charset" parameter of a Content-Type value (quotes removed), if any.
std::optional<std::string> charset_of(std::string_view content_type);

// The body as UTF-8: decoded from the named charset (UTF-8 when none is named or the name is
// unknown); undecodable bytes become U+FFFD and a leading byte-order mark is dropped.
std::string decode_text(std::string_view body, std::string_view content_type);

}  // namespace zelv::net

#pragma once
// Values of localization texts as written between their quotes: a line break is "\n", a quote
// "\"", a backslash "\\".
#include <string>
#include <string_view>

namespace zelv::texts {

// A user's text made safe to stand between the quotes of a value: "\" becomes "\\", a quote "\"",
// CR LF and a lone LF become "\n"; everything else (a lone CR included) stays as it is. The result
// never holds an unescaped quote, so it cannot end the value early.
std::string escape_value(std::string_view text);

// The text a value shows: "\n" a line break, "\"" a quote, "\\" a backslash, read left to right
// in one pass; any other backslash pair stays as written.
std::string unescape_value(std::string_view value);

}  // namespace zelv::texts

#pragma once
// Text services of the C library: conversion from legacy character sets (archive member names
// written by old archivers) and upper-case mapping.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelv::platform {

// `bytes` converted from `charset` (an iconv name such as "IBM866" or "UTF-16LE") to UTF-8.
// A sequence that cannot be converted becomes U+FFFD and costs `unit` bytes (the charset's code
// unit: 1 for single-byte sets, 2 for UTF-16); an incomplete sequence at the end becomes one U+FFFD.
// No value when the charset is unknown.
std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* charset, std::size_t unit);

// The simple Unicode upper-case mapping of one code point (unchanged when it has none).
char32_t upper_code_point(char32_t c);

}  // namespace zelv::platform

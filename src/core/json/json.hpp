#pragma once
// The JSON layer of the record files: a strict reader that keeps repeated keys visible, integer and
// float kept apart with exact ranges, and the pretty and compact writers of the program's files.
#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelv::json {

using Value = nlohmann::ordered_json;
using Object = Value::object_t;
using Array = Value::array_t;

template <class T>
using Result = std::expected<T, std::string>;

inline constexpr std::size_t kMaxDepth = 256;

// Parses exactly one JSON value: a leading UTF-8 byte-order mark is skipped, white space may stand
// around the value, anything else after it is refused. In the result an object holds every member
// in file order, a key given twice included, so record readers can refuse repeated declared keys.
[[nodiscard]] Result<Value> parse_strict(std::string_view text, std::size_t max_depth = kMaxDepth);

// As parse_strict, then every repeated key collapsed to its first place with its last value.
[[nodiscard]] Result<Value> parse(std::string_view text, std::size_t max_depth = kMaxDepth);

// A value with every repeated key collapsed (first place, last value), at every depth.
Value dedup(const Value& v);

// Pretty form of the program's files: one space per level, "\n", ": " after keys, empty containers
// inline, floats in their shortest round-trip form with ".0" on whole values, non-finite as null,
// only the JSON escapes, non-ASCII written as it is. No newline at the end.
std::string dump_pretty(const Value& v);
// The same appended to `out`, so a caller that knows about how large the text is can reserve it.
void dump_pretty_to(std::string& out, const Value& v);
// The pretty form of `v` as it stands one level deep in a pretty container: every line break gains
// the level's space (strings hold no raw line breaks), so a writer can reuse a member's text.
std::string dump_pretty_nested(const Value& v);
// Compact form: no white space at all.
std::string dump_compact(const Value& v);

// Appends a member without looking for an earlier one of the same key: for writers that build an
// object once, in order, from distinct keys (a lookup per member would make large objects slow).
inline void append_member(Value& object, std::string_view key, Value value) {
  object.get_ref<Object&>().emplace_back(std::string(key), std::move(value));
}

// An array of the texts, in order.
Value string_array(std::span<const std::string> items);

// ---- strict scalar readers ---------------------------------------------------------------------

[[nodiscard]] Result<std::string> get_string(const Value& v);
[[nodiscard]] Result<bool> get_bool(const Value& v);
[[nodiscard]] Result<double> get_double(const Value& v);

// A whole number in the range of T. Fractions and exponent forms are refused (they are parsed as
// floats); an unsigned T also refuses any sign ("-0" included).
template <std::integral T>
[[nodiscard]] Result<T> get_int(const Value& v) {
  if constexpr (std::is_unsigned_v<T>) {
    if (!v.is_number_unsigned()) return std::unexpected(std::string("invalid type: expected unsigned integer"));
    auto u = v.get<std::uint64_t>();
    if (u > std::numeric_limits<T>::max()) return std::unexpected(std::string("integer out of range"));
    return static_cast<T>(u);
  } else {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(std::string("integer out of range"));
      return static_cast<T>(u);
    }
    if (!v.is_number_integer()) return std::unexpected(std::string("invalid type: expected integer"));
    auto i = v.get<std::int64_t>();
    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return std::unexpected(std::string("integer out of range"));
    return static_cast<T>(i);
  }
}

// Checks that `v` is an object and that no declared key occurs twice in it. When `other_keys` is
// given, every undeclared member is put there in file order (a repeated one keeps its first place
// and its last value); it is left an object (possibly empty).
[[nodiscard]] Result<void> check_object(const Value& v, std::initializer_list<std::string_view> declared,
                                        Value* other_keys = nullptr);

// The first member named `key`, or null when absent (repeated declared keys are refused by
// check_object beforehand).
const Value* member(const Value& obj, std::string_view key);

}  // namespace zelv::json

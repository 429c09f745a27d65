/*
 * Out-of-line helpers for the record readers and writers: building error texts and carrying
 * undeclared keys from a read to the next write.
 */
#include "core/library/record_io.hpp"

#include <algorithm>

namespace zelv::library::detail {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::unexpected<std::string> fail_at(std::string_view key, const std::string& error) {
  std::string text;
  text.reserve(key.size() + error.size() + 2);
  text.append(key).append(": ").append(error);
  return std::unexpected(std::move(text));
}

void keep_other(Value& other, std::string_view key, Value value) {
  // A null or non-object `other` becomes an empty object before the first key is stored.
  if (!other.is_object()) other = Value::object();
  // operator[] keeps an existing key's place; the value read last wins.
  other[std::string(key)] = std::move(value);
}

void put_other(Value& obj, const Value& other, std::initializer_list<std::string_view> declared) {
  if (!other.is_object()) return;
  for (const auto& [key, value] : other.get_ref<const json::Object&>()) {
    // Skips any declared key, which the caller has already written, so no key appears twice.
    if (std::find(declared.begin(), declared.end(), std::string_view(key)) != declared.end()) continue;
    put(obj, key, value);
  }
}

}  // namespace zelv::library::detail

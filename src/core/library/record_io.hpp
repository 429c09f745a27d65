#pragma once
// Shared pieces of the record readers and writers (not part of the module's interface).
//
// Readers take the strict tree of json::parse_strict, in which an object still shows a key given
// twice: a declared key seen twice fails, an undeclared one keeps its first place and last value.
// Types are exact; every failure fails the whole file, so errors only carry a short location.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::library::detail {

using json::Result;
using json::Value;

std::unexpected<std::string> fail(std::string text);
// `error` of the member `key`, for the reader's log line.
std::unexpected<std::string> fail_at(std::string_view key, const std::string& error);

// Index of `key` among `keys`, or keys.size().
inline std::size_t key_index(std::initializer_list<std::string_view> keys, std::string_view key) {
  std::size_t i = 0;
  for (auto k : keys) {
    if (k == key) return i;
    ++i;
  }
  return i;
}

// Adds an undeclared member to `other` with the first place / last value rule.
void keep_other(Value& other, const std::string& key, const Value& value);

// Reads the members of an object in file order: a declared key (by index into `keys`) goes to
// `field(index, value)` once, a second occurrence fails; undeclared keys go to `other` or, when it
// is null, are skipped.
template <class F>
Result<void> read_object(const Value& v, std::initializer_list<std::string_view> keys, Value* other, F&& field) {
  if (!v.is_object()) return fail("invalid type: expected object");
  std::uint64_t seen = 0;
  for (const auto& [key, value] : v.get_ref<const json::Object&>()) {
    std::size_t i = key_index(keys, key);
    if (i == keys.size()) {
      if (other) keep_other(*other, key, value);
      continue;
    }
    if (seen & (std::uint64_t{1} << i)) return fail("duplicate field `" + key + "`");
    seen |= std::uint64_t{1} << i;
    if (auto r = field(i, value); !r) return fail_at(key, r.error());
  }
  return {};
}

// A record that keeps no undeclared keys: an object (undeclared keys skipped) or an array of its
// values in declared order, which may be shorter than the record but not longer.
template <class F>
Result<void> read_record(const Value& v, std::initializer_list<std::string_view> keys, F&& field) {
  if (v.is_array()) {
    const auto& items = v.get_ref<const json::Array&>();
    if (items.size() > keys.size())
      return fail("invalid length " + std::to_string(items.size()) + ", expected at most " +
                  std::to_string(keys.size()) + " elements");
    for (std::size_t i = 0; i < items.size(); ++i)
      if (auto r = field(i, items[i]); !r) return fail_at(*(keys.begin() + i), r.error());
    return {};
  }
  if (!v.is_object()) return fail("invalid type: expected object or array");
  return read_object(v, keys, nullptr, std::forward<F>(field));
}

// ---- typed field readers: the JSON type must match exactly; null only into an optional ----

Result<void> set(std::string& out, const Value& v);
Result<void> set(bool& out, const Value& v);
Result<void> set(double& out, const Value& v);
Result<void> set(std::optional<std::string>& out, const Value& v);
Result<void> set(std::vector<std::string>& out, const Value& v);

template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
Result<void> set(T& out, const Value& v) {
  auto r = json::get_int<T>(v);
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
Result<void> set(std::optional<T>& out, const Value& v) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T x{};
  if (auto r = set(x, v); !r) return r;
  out = x;
  return {};
}

// Reads an array element by element with `element(index, value)`.
template <class F>
Result<void> read_array(const Value& v, F&& element) {
  if (!v.is_array()) return fail("invalid type: expected array");
  const auto& items = v.get_ref<const json::Array&>();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto r = element(i, items[i]); !r) return fail_at("[" + std::to_string(i) + "]", r.error());
  return {};
}

// ---- writers: members appended in the order given ----

// Appends a member without looking for an existing one (the writers never repeat a key).
inline void put(Value& obj, std::string_view key, Value value) {
  obj.get_ref<json::Object&>().emplace_back(std::string(key), std::move(value));
}
Value string_array(const std::vector<std::string>& items);
inline Value optional_string(const std::optional<std::string>& s) { return s ? Value(*s) : Value(nullptr); }
// Appends the undeclared keys after the declared ones; a declared key that found its way into
// `other` is not written twice.
void put_other(Value& obj, const Value& other, std::initializer_list<std::string_view> declared);

}  // namespace zelv::library::detail

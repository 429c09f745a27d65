#pragma once
// Shared pieces of the record readers and writers (not part of the module's interface).
//
// Readers walk a parsed text through json::Node (a Tape) or json::ValueNode (a tree from
// parse_strict); in both an object still shows a key given twice: a declared key seen twice fails,
// an undeclared one keeps its first place and its last value. Types are exact; every failure fails
// the whole file, so errors only carry a short location for the log.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"

namespace zelv::library::detail {

using json::Kind;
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
void keep_other(Value& other, std::string_view key, Value value);

// Reads the members of an object in file order: a declared key (by index into `keys`) goes to
// `field(index, value)` once, a second occurrence fails; undeclared keys go to `other` or, when it
// is null, are skipped.
template <class N, class F>
[[nodiscard]] Result<void> read_object(const N& v, std::initializer_list<std::string_view> keys, Value* other,
                                       F&& field) {
  if (!v.is_object()) return fail("invalid type: expected object");
  std::uint64_t seen = 0;
  return v.each_member([&](std::string_view key, const auto& value) -> Result<void> {
    std::size_t i = key_index(keys, key);
    if (i == keys.size()) {
      if (other) keep_other(*other, key, value.to_value());
      return {};
    }
    if (seen & (std::uint64_t{1} << i)) return fail(fmt::format("duplicate field `{}`", key));
    seen |= std::uint64_t{1} << i;
    if (auto r = field(i, value); !r) return fail_at(key, r.error());
    return {};
  });
}

// A record that keeps no undeclared keys: an object (undeclared keys skipped) or an array of its
// values in declared order, which may be shorter than the record but not longer.
template <class N, class F>
[[nodiscard]] Result<void> read_record(const N& v, std::initializer_list<std::string_view> keys, F&& field) {
  if (v.is_array()) {
    if (v.size() > keys.size())
      return fail(fmt::format("invalid length {}, expected at most {} elements", v.size(), keys.size()));
    return v.each_element([&](std::size_t i, const auto& e) -> Result<void> {
      if (auto r = field(i, e); !r) return fail_at(*(keys.begin() + i), r.error());
      return {};
    });
  }
  if (!v.is_object()) return fail("invalid type: expected object or array");
  return read_object(v, keys, nullptr, std::forward<F>(field));
}

// Reads an array element by element with `element(index, value)`.
template <class N, class F>
[[nodiscard]] Result<void> read_array(const N& v, F&& element) {
  if (!v.is_array()) return fail("invalid type: expected array");
  return v.each_element([&](std::size_t i, const auto& e) -> Result<void> {
    if (auto r = element(i, e); !r) return fail_at(fmt::format("[{}]", i), r.error());
    return {};
  });
}

// ---- typed field readers: the JSON type must match exactly; null only into an optional ----

template <class N>
[[nodiscard]] Result<void> set(std::string& out, const N& v) {
  if (v.kind() != Kind::String) return fail("invalid type: expected string");
  out.assign(v.as_string());
  return {};
}

template <class N>
[[nodiscard]] Result<void> set(bool& out, const N& v) {
  if (v.kind() != Kind::Bool) return fail("invalid type: expected boolean");
  out = v.as_bool();
  return {};
}

template <class N>
[[nodiscard]] Result<void> set(double& out, const N& v) {
  auto r = json::get_double(v);
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

template <class N>
[[nodiscard]] Result<void> set(std::optional<std::string>& out, const N& v) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (v.kind() != Kind::String) return fail("invalid type: expected string or null");
  out.emplace(v.as_string());
  return {};
}

template <class N>
[[nodiscard]] Result<void> set(std::vector<std::string>& out, const N& v) {
  if (!v.is_array()) return fail("invalid type: expected array");
  std::vector<std::string> list;
  list.reserve(v.size());
  auto r = v.each_element([&](std::size_t i, const auto& e) -> Result<void> {
    if (e.kind() != Kind::String) return fail_at(fmt::format("[{}]", i), "invalid type: expected string");
    list.emplace_back(e.as_string());
    return {};
  });
  if (!r) return r;
  out = std::move(list);
  return {};
}

template <class T, class N>
requires(std::integral<T> && !std::same_as<T, bool>) [[nodiscard]] Result<void> set(T& out, const N& v) {
  auto r = json::get_int<T>(v);
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

template <class T, class N>
requires(std::integral<T> && !std::same_as<T, bool>) [[nodiscard]] Result<void> set(std::optional<T>& out, const N& v) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T x{};
  if (auto r = set(x, v); !r) return r;
  out = x;
  return {};
}

// Reads an optional record: null is unset.
template <class T, class N, class Reader>
[[nodiscard]] Result<void> set_record(std::optional<T>& out, const N& v, Reader&& reader) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto r = reader(v);
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

// ---- writers: members appended in the order given ----

// Appends a member without looking for an existing one (the writers never repeat a key).
inline void put(Value& obj, std::string_view key, Value value) { json::append_member(obj, key, std::move(value)); }
using json::string_array;
inline Value optional_string(const std::optional<std::string>& s) { return s ? Value(*s) : Value(nullptr); }
// Appends the undeclared keys after the declared ones; a declared key that found its way into
// `other` is not written twice.
void put_other(Value& obj, const Value& other, std::initializer_list<std::string_view> declared);

}  // namespace zelv::library::detail

#pragma once
// A read-only, flat form of one parsed JSON text: every value is a token in one vector and every
// string lies in one character buffer, so a large record file is read without building (and then
// freeing) a tree of allocated nodes. Like parse_strict, objects keep repeated keys visible.
//
// Record readers walk either a Tape (through Node) or a json::Value (through ValueNode); both views
// offer the same operations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::json {

enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Object, Array };

class Tape;

// One value of a Tape. Cheap to copy; valid while its Tape lives.
class Node {
 public:
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool is_object() const { return kind() == Kind::Object; }
  bool is_array() const { return kind() == Kind::Array; }

  // Only for the matching kind.
  bool as_bool() const;
  std::string_view as_string() const;
  std::int64_t as_int() const;
  std::uint64_t as_uint() const;
  double as_double() const;
  // Members of an object (repeated keys counted) or elements of an array.
  std::size_t size() const;

  // Calls f(key, value) for every member in file order, or f(index, element) for every element; a
  // failure returned by f ends the walk and is returned.
  template <class F>
  [[nodiscard]] Result<void> each_member(F&& f) const;
  template <class F>
  [[nodiscard]] Result<void> each_element(F&& f) const;

  // The value as a tree, repeated keys collapsed (first place, last value).
  Value to_value() const;

 private:
  friend class Tape;
  Node(const Tape* tape, std::uint32_t pos) : tape_(tape), pos_(pos) {}
  std::uint32_t next() const;  // the token after this value

  const Tape* tape_;
  std::uint32_t pos_;
};

class Tape {
 public:
  Node root() const { return Node(this, 0); }

 private:
  friend class Node;
  friend class TapeBuilder;
  friend class FastReader;
  struct Token {
    Kind kind;        // a member name is a String token before its value
    std::uint32_t a;  // container: index after its last token; string: length
    std::uint64_t b;  // container: member or element count; string: offset; scalar: its bits
  };
  std::vector<Token> tokens_;
  std::string chars_;
};

// Parses exactly one JSON value with the rules of parse_strict (byte-order mark skipped, white
// space around the value, nothing else after it, nesting limited).
[[nodiscard]] Result<Tape> parse_tape(std::string_view text, std::size_t max_depth = kMaxDepth);

// The same operations over a json::Value (for records already held as a tree).
class ValueNode {
 public:
  explicit ValueNode(const Value& v) : v_(&v) {}
  const Value& value() const { return *v_; }
  Kind kind() const;
  bool is_null() const { return v_->is_null(); }
  bool is_object() const { return v_->is_object(); }
  bool is_array() const { return v_->is_array(); }
  bool as_bool() const { return v_->get<bool>(); }
  std::string_view as_string() const { return v_->get_ref<const std::string&>(); }
  std::int64_t as_int() const { return v_->get<std::int64_t>(); }
  std::uint64_t as_uint() const { return v_->get<std::uint64_t>(); }
  double as_double() const { return v_->get<double>(); }
  std::size_t size() const { return v_->size(); }

  template <class F>
  [[nodiscard]] Result<void> each_member(F&& f) const {
    for (const auto& [key, value] : v_->get_ref<const Object&>())
      if (auto r = f(std::string_view(key), ValueNode(value)); !r) return r;
    return {};
  }
  template <class F>
  [[nodiscard]] Result<void> each_element(F&& f) const {
    const auto& items = v_->get_ref<const Array&>();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (auto r = f(i, ValueNode(items[i])); !r) return r;
    return {};
  }
  Value to_value() const { return dedup(*v_); }

 private:
  const Value* v_;
};

// ---- inline parts of Node ----

inline Kind Node::kind() const { return tape_->tokens_[pos_].kind; }
inline bool Node::as_bool() const { return tape_->tokens_[pos_].b != 0; }
inline std::string_view Node::as_string() const {
  const auto& t = tape_->tokens_[pos_];
  return std::string_view(tape_->chars_).substr(t.b, t.a);
}
inline std::int64_t Node::as_int() const { return static_cast<std::int64_t>(tape_->tokens_[pos_].b); }
inline std::uint64_t Node::as_uint() const { return tape_->tokens_[pos_].b; }
inline std::size_t Node::size() const { return tape_->tokens_[pos_].b; }
inline std::uint32_t Node::next() const {
  const auto& t = tape_->tokens_[pos_];
  return (t.kind == Kind::Object || t.kind == Kind::Array) ? t.a : pos_ + 1;
}

template <class F>
[[nodiscard]] Result<void> Node::each_member(F&& f) const {
  const auto& tokens = tape_->tokens_;
  std::uint32_t end = tokens[pos_].a;
  for (std::uint32_t i = pos_ + 1; i < end;) {
    Node key(tape_, i);
    Node value(tape_, i + 1);
    if (auto r = f(key.as_string(), value); !r) return r;
    i = value.next();
  }
  return {};
}

template <class F>
[[nodiscard]] Result<void> Node::each_element(F&& f) const {
  std::uint32_t end = tape_->tokens_[pos_].a;
  std::size_t index = 0;
  for (std::uint32_t i = pos_ + 1; i < end;) {
    Node value(tape_, i);
    if (auto r = f(index++, value); !r) return r;
    i = value.next();
  }
  return {};
}

// ---- strict scalar readers over either view ----

template <class N>
[[nodiscard]] Result<std::string_view> get_string_view(const N& n) {
  if (n.kind() != Kind::String) return std::unexpected(std::string("invalid type: expected string"));
  return n.as_string();
}

template <class N>
[[nodiscard]] Result<bool> get_bool(const N& n) {
  if (n.kind() != Kind::Bool) return std::unexpected(std::string("invalid type: expected boolean"));
  return n.as_bool();
}

template <class N>
[[nodiscard]] Result<double> get_double(const N& n) {
  switch (n.kind()) {
    case Kind::Float: return n.as_double();
    case Kind::Int: return static_cast<double>(n.as_int());
    case Kind::Uint: return static_cast<double>(n.as_uint());
    default: return std::unexpected(std::string("invalid type: expected number"));
  }
}

// A whole number in the range of T, by the rules of get_int over a Value.
template <std::integral T, class N>
[[nodiscard]] Result<T> get_int(const N& n) {
  if constexpr (std::is_unsigned_v<T>) {
    if (n.kind() != Kind::Uint) return std::unexpected(std::string("invalid type: expected unsigned integer"));
    auto u = n.as_uint();
    if (u > std::numeric_limits<T>::max()) return std::unexpected(std::string("integer out of range"));
    return static_cast<T>(u);
  } else {
    if (n.kind() == Kind::Uint) {
      auto u = n.as_uint();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(std::string("integer out of range"));
      return static_cast<T>(u);
    }
    if (n.kind() != Kind::Int) return std::unexpected(std::string("invalid type: expected integer"));
    auto i = n.as_int();
    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return std::unexpected(std::string("integer out of range"));
    return static_cast<T>(i);
  }
}

}  // namespace zelv::json

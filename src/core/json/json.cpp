/*
 * Parses JSON text into a Value through a SAX builder that keeps repeated object keys, and caps
 * nesting depth. parse() then collapses the repeats with dedup. check_object works on the strict
 * tree so it can still report a declared key given twice, while member() looks up a key without
 * copying. The rest are dump helpers and typed getters that return an error text for a value of
 * the wrong type.
 */
#include "core/json/json.hpp"

#include <algorithm>
#include <vector>

namespace zelv::json {
namespace {

// Builds the tree, appending object members without merging repeated keys. The members of an open
// object wait in a plain vector and fill the object once it closes: the object's own storage holds
// const keys, so growing it member by member would deep-copy every member at each reallocation.
class StrictBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  StrictBuilder(Value& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool v) { return put(Value(v)); }
  bool number_integer(number_integer_t v) { return put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Value(v)); }
  bool string(string_t& v) { return put(Value(std::move(v))); }
  // Only the JSON input format is parsed, so this rejects anything the parser hands over as
  // binary.
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) {
    // The depth counts the open containers. With max_depth 2, `[[1]]` parses, and `[[[1]]]` fails
    // when the third array opens.
    if (stack_.size() >= max_depth_) return fail("nesting too deep");
    Value* v = place(Value(Value::value_t::object));
    stack_.push_back(Frame{v, {}});
    return true;
  }
  // pending_ points into the members vector. The next emplace_back happens only after this key's
  // value is placed, and a nested container closes before its parent's next key, so the pointer
  // and any frame node pointing into it stay valid.
  bool key(string_t& k) {
    auto& members = stack_.back().members;
    members.emplace_back(std::move(k), nullptr);
    pending_ = &members.back().second;
    return true;
  }
  bool end_object() {
    Frame& f = stack_.back();
    // Members are moved in once, after a single reserve.
    auto& obj = f.node->get_ref<Object&>();
    obj.reserve(f.members.size());
    for (auto& [k, v] : f.members) obj.emplace_back(std::move(k), std::move(v));
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (stack_.size() >= max_depth_) return fail("nesting too deep");
    Value* v = place(Value(Value::value_t::array));
    stack_.push_back(Frame{v, {}});
    return true;
  }
  bool end_array() {
    // Array elements were already placed straight into the array.
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Value::exception& ex) { return fail(ex.what()); }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value* node;
    std::vector<std::pair<std::string, Value>> members;  // objects only
  };

  bool fail(std::string msg) {
    // Keeps the first message, the one closest to the cause.
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }
  // Returns where the value now lives, so a container's frame can point at it. The pointer stays
  // valid because its parent does not grow until this container closes.
  Value* place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value* parent = stack_.back().node;
    if (parent->is_array()) {
      auto& arr = parent->get_ref<Array&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    *pending_ = std::move(v);
    return pending_;
  }
  bool put(Value v) {
    place(std::move(v));
    return true;
  }

  Value& root_;
  std::size_t max_depth_;
  std::vector<Frame> stack_;
  Value* pending_ = nullptr;
  std::string error_;
};

std::string_view skip_bom(std::string_view text) {
  // Drops a UTF-8 byte order mark.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  return text;
}

}  // namespace

Result<Value> parse_strict(std::string_view text, std::size_t max_depth) {
  text = skip_bom(text);
  Value root;
  StrictBuilder builder(root, max_depth);
  // Strict parsing also rejects text after the first value.
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder, Value::input_format_t::json,
                             /*strict=*/true);
  // The fallback covers a failure the builder gave no message for.
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return root;
}

// Rebuilds the tree with each key once, keeping the first position and the last value:
// {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
Value dedup(const Value& v) {
  if (v.is_array()) {
    Value out = Value::array();
    for (const auto& e : v) out.push_back(dedup(e));
    return out;
  }
  if (v.is_object()) {
    Value out = Value::object();
    // operator[] keeps an existing key's place; assigning keeps the last value.
    for (const auto& [k, e] : v.items()) out[k] = dedup(e);
    return out;
  }
  return v;
}

Result<Value> parse(std::string_view text, std::size_t max_depth) {
  auto v = parse_strict(text, max_depth);
  if (!v) return v;
  return dedup(*v);
}

std::string dump_pretty(const Value& v) {
  std::string out;
  dump_pretty_to(out, v);
  return out;
}

// Puts one more space after each newline, indenting every line but the first: "{\n \"a\": 1\n}"
// becomes "{\n  \"a\": 1\n }".
std::string dump_pretty_nested(const Value& v) {
  const std::string text = dump_pretty(v);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out += ' ';
  }
  return out;
}

void dump_pretty_to(std::string& out, const Value& v) {
  // One-space indent. Invalid UTF-8 is replaced, not thrown. Moving into an empty `out` avoids a
  // copy.
  std::string text = v.dump(1, ' ', false, Value::error_handler_t::replace);
  if (out.empty())
    out = std::move(text);
  else
    out += text;
}

Value string_array(std::span<const std::string> items) {
  Value arr = Value::array();
  auto& a = arr.get_ref<Array&>();
  a.reserve(items.size());
  for (const auto& s : items) a.emplace_back(s);
  return arr;
}

std::string dump_compact(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

Result<std::string> get_string(const Value& v) {
  if (!v.is_string()) return std::unexpected(std::string("invalid type: expected string"));
  return v.get<std::string>();
}

Result<bool> get_bool(const Value& v) {
  if (!v.is_boolean()) return std::unexpected(std::string("invalid type: expected boolean"));
  return v.get<bool>();
}

Result<double> get_double(const Value& v) {
  // Any number, integer or not, converts.
  if (!v.is_number()) return std::unexpected(std::string("invalid type: expected number"));
  return v.get<double>();
}

Result<void> check_object(const Value& v, std::initializer_list<std::string_view> declared, Value* other_keys) {
  if (!v.is_object()) return std::unexpected(std::string("invalid type: expected object"));
  if (other_keys) *other_keys = Value::object();
  const auto& members = v.get_ref<const Object&>();
  for (auto it = members.begin(); it != members.end(); ++it) {
    const std::string& key = it->first;
    // Only declared keys are checked for repeats, by scanning the members before this one.
    // Undeclared repeats collapse with the last value winning.
    bool is_declared = std::find(declared.begin(), declared.end(), std::string_view(key)) != declared.end();
    if (is_declared) {
      for (auto prev = members.begin(); prev != it; ++prev)
        if (prev->first == key) return std::unexpected("duplicate field `" + key + "`");
    } else if (other_keys) {
      (*other_keys)[key] = dedup(it->second);
    }
  }
  return {};
}

// Returns the first match; on a tree that still has repeated keys, later repeats are never found.
const Value* member(const Value& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  for (const auto& [k, e] : obj.get_ref<const Object&>())
    if (k == key) return &e;
  return nullptr;
}

}  // namespace zelv::json

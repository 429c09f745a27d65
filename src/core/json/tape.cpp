#include "core/json/tape.hpp"

#include <bit>
#include <limits>

namespace zelv::json {

class TapeBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  TapeBuilder(Tape& tape, std::size_t max_depth, std::size_t text_size) : tape_(tape), max_depth_(max_depth) {
    // About one token per few bytes of text; the strings take less than the text.
    tape_.tokens_.reserve(text_size / 8 + 16);
    tape_.chars_.reserve(text_size / 2);
  }

  bool null() { return scalar(Kind::Null, 0); }
  bool boolean(bool v) { return scalar(Kind::Bool, v ? 1 : 0); }
  bool number_integer(number_integer_t v) { return scalar(Kind::Int, static_cast<std::uint64_t>(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Kind::Uint, v); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Kind::Float, std::bit_cast<std::uint64_t>(v)); }
  bool string(string_t& v) {
    count_value();
    return text(v);
  }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Kind::Object); }
  bool key(string_t& k) {
    ++tape_.tokens_[open_.back()].b;
    return text(k);
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Value::exception& ex) { return fail(ex.what()); }

  const std::string& error() const { return error_; }

 private:
  bool fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }
  // An element of an array counts when it starts; a member of an object counted at its key.
  void count_value() {
    if (!open_.empty() && tape_.tokens_[open_.back()].kind == Kind::Array) ++tape_.tokens_[open_.back()].b;
  }
  bool scalar(Kind kind, std::uint64_t bits) {
    count_value();
    tape_.tokens_.push_back({kind, 0, bits});
    return true;
  }
  bool text(const std::string& s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) return fail("string too long");
    tape_.tokens_.push_back({Kind::String, static_cast<std::uint32_t>(s.size()), tape_.chars_.size()});
    tape_.chars_.append(s);
    return true;
  }
  bool open(Kind kind) {
    if (open_.size() >= max_depth_) return fail("nesting too deep");
    if (tape_.tokens_.size() >= std::numeric_limits<std::uint32_t>::max()) return fail("too many values");
    count_value();
    open_.push_back(static_cast<std::uint32_t>(tape_.tokens_.size()));
    tape_.tokens_.push_back({kind, 0, 0});
    return true;
  }
  bool close() {
    if (tape_.tokens_.size() >= std::numeric_limits<std::uint32_t>::max()) return fail("too many values");
    tape_.tokens_[open_.back()].a = static_cast<std::uint32_t>(tape_.tokens_.size());
    open_.pop_back();
    return true;
  }

  Tape& tape_;
  std::size_t max_depth_;
  std::vector<std::uint32_t> open_;
  std::string error_;
};

Result<Tape> parse_tape(std::string_view text, std::size_t max_depth) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  Tape tape;
  TapeBuilder builder(tape, max_depth, text.size());
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder, Value::input_format_t::json,
                             /*strict=*/true);
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return tape;
}

double Node::as_double() const { return std::bit_cast<double>(tape_->tokens_[pos_].b); }

Value Node::to_value() const {
  switch (kind()) {
    case Kind::Null: return Value(nullptr);
    case Kind::Bool: return Value(as_bool());
    case Kind::Int: return Value(as_int());
    case Kind::Uint: return Value(as_uint());
    case Kind::Float: return Value(as_double());
    case Kind::String: return Value(std::string(as_string()));
    case Kind::Array: {
      Value out = Value::array();
      auto& items = out.get_ref<Array&>();
      items.reserve(size());
      (void)each_element([&](std::size_t, Node e) -> Result<void> {
        items.push_back(e.to_value());
        return {};
      });
      return out;
    }
    case Kind::Object: {
      Value out = Value::object();
      // operator[] keeps an existing key's place; the value read last wins.
      (void)each_member([&](std::string_view key, Node e) -> Result<void> {
        out[std::string(key)] = e.to_value();
        return {};
      });
      return out;
    }
  }
  return Value();
}

Kind ValueNode::kind() const {
  switch (v_->type()) {
    case Value::value_t::boolean: return Kind::Bool;
    case Value::value_t::number_integer: return Kind::Int;
    case Value::value_t::number_unsigned: return Kind::Uint;
    case Value::value_t::number_float: return Kind::Float;
    case Value::value_t::string: return Kind::String;
    case Value::value_t::object: return Kind::Object;
    case Value::value_t::array: return Kind::Array;
    default: return Kind::Null;
  }
}

}  // namespace zelv::json

/*
 * Builds a Tape from JSON text by two routes: FastReader scans the text directly, and when it
 * refuses anything parse_tape drops that tape and runs the library's SAX parser with TapeBuilder
 * as its handler, which fills a fresh tape and keeps the first error message. Both routes write
 * the same layout. A container token is pushed when the container opens, its b counts members or
 * elements as they start, and its a is set at the close to the index past its last token, so Node
 * can skip a whole subtree in one step. Node::to_value turns a tape back into a tree, and
 * ValueNode::kind maps a tree's types onto the same Kind.
 */
#include "core/json/tape.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace zelv::json {

// SAX handler for the library's parser: every callback returns false to stop the parse. open_
// holds the token indices of the containers still open, innermost last.
class TapeBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  // Reservation is only a hint. For a 1000-byte text it is 1000/8+16 = 141 tokens and 500
  // characters, and the vectors grow past that as needed.
  TapeBuilder(Tape& tape, std::size_t max_depth, std::size_t text_size) : tape_(tape), max_depth_(max_depth) {
    // About one token per few bytes of text; the strings take less than the text.
    tape_.tokens_.reserve(text_size / 8 + 16);
    tape_.chars_.reserve(text_size / 2);
  }

  bool null() { return scalar(Kind::Null, 0); }
  bool boolean(bool v) { return scalar(Kind::Bool, v ? 1 : 0); }
  // A negative integer is kept as its two's-complement bits and Node::as_int casts them back, so
  // -1 is stored as all ones and read again as -1.
  bool number_integer(number_integer_t v) { return scalar(Kind::Int, static_cast<std::uint64_t>(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Kind::Uint, v); }
  // The double's exact bits are stored, and the library's source text of the number (second
  // argument) is not used.
  bool number_float(number_float_t v, const string_t&) { return scalar(Kind::Float, std::bit_cast<std::uint64_t>(v)); }
  bool string(string_t& v) {
    count_value();
    return text(v);
  }
  // Refuses binary values, ending the parse with this message.
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Kind::Object); }
  // Keys only arrive inside an object, so open_.back() is that object and the member is counted
  // here. The key becomes a String token placed just before its value's token, which is the order
  // each_member relies on.
  bool key(string_t& k) {
    ++tape_.tokens_[open_.back()].b;
    return text(k);
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_array() { return close(); }
  // The library's exception text becomes the error, unless a failure of this builder was recorded
  // first.
  bool parse_error(std::size_t, const std::string&, const Value::exception& ex) { return fail(ex.what()); }

  const std::string& error() const { return error_; }

 private:
  // Only the first message is kept, so a later failure cannot hide the cause that stopped the
  // parse.
  bool fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }
  // An element of an array counts when it starts; a member of an object counted at its key.
  void count_value() {
    // Only array elements are counted here; an object's members were already counted at their key,
    // so counting here too would give each object member twice.
    if (!open_.empty() && tape_.tokens_[open_.back()].kind == Kind::Array) ++tape_.tokens_[open_.back()].b;
  }
  bool scalar(Kind kind, std::uint64_t bits) {
    count_value();
    tape_.tokens_.push_back({kind, 0, bits});
    return true;
  }
  bool text(const std::string& s) {
    // A string's length goes into the 32-bit field a, so anything longer is refused rather than
    // truncated.
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) return fail("string too long");
    tape_.tokens_.push_back({Kind::String, static_cast<std::uint32_t>(s.size()), tape_.chars_.size()});
    tape_.chars_.append(s);
    return true;
  }
  bool open(Kind kind) {
    // The depth test comes before the push: with max_depth 256, containers at depths 0 to 255 are
    // taken and the 257th nested one fails, the same limit FastReader applies.
    if (open_.size() >= max_depth_) return fail("nesting too deep");
    // The container's token index is stored as 32 bits in open_, so the parse stops before that
    // index could wrap.
    if (tape_.tokens_.size() >= std::numeric_limits<std::uint32_t>::max()) return fail("too many values");
    count_value();
    open_.push_back(static_cast<std::uint32_t>(tape_.tokens_.size()));
    tape_.tokens_.push_back({kind, 0, 0});
    return true;
  }
  bool close() {
    if (tape_.tokens_.size() >= std::numeric_limits<std::uint32_t>::max()) return fail("too many values");
    // a becomes the index after the container's last token. For "[1,2]" the tokens are Array, 1
    // and 2 at indices 0 to 2, so a = 3 and b = 2.
    tape_.tokens_[open_.back()].a = static_cast<std::uint32_t>(tape_.tokens_.size());
    open_.pop_back();
    return true;
  }

  Tape& tape_;
  std::size_t max_depth_;
  std::vector<std::uint32_t> open_;
  std::string error_;
};

// A direct reader for the common case, several times faster than the general parser's events: it
// fills the same tokens and characters, and gives up (the general parser then reads the text and
// words the error) at anything it does not take exactly as the general parser would: invalid
// text, nesting past the limit, a number the double conversion cannot settle on its own.
class FastReader {
 public:
  FastReader(Tape& tape, std::string_view text, std::size_t max_depth)
      : tape_(tape), p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {
    tape_.tokens_.reserve(text.size() / 8 + 16);
    // Unescaping never lengthens a string: the characters fit in the text's size, never regrowing.
    tape_.chars_.reserve(text.size());
  }

  // The whole text must be one value with only white space around it. False just means the caller
  // falls back to the general parser with a new Tape.
  bool read() {
    skip_space();
    if (!value(0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  using Token = Tape::Token;

  // Only the four JSON white-space bytes are skipped.
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool at(char c) const { return p_ != end_ && *p_ == c; }

  // Any byte not opening a container, string or literal goes to number(), which refuses anything
  // that is not a number.
  bool value(std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return literal("true", Kind::Bool, 1);
      case 'f': return literal("false", Kind::Bool, 0);
      case 'n': return literal("null", Kind::Null, 0);
      default: return number();
    }
  }

  // The bytes must match exactly and fit in the rest of the text. Text after a valid word, as in
  // "truex", is refused later because no separator or end follows.
  bool literal(std::string_view word, Kind kind, std::uint64_t bits) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    tape_.tokens_.push_back({kind, 0, bits});
    return true;
  }

  // The container's index is kept rather than a reference to its token, because pushing nested
  // tokens can reallocate tokens_.
  bool object(std::size_t depth) {
    if (depth >= max_depth_) return false;
    const std::size_t at_token = tape_.tokens_.size();
    tape_.tokens_.push_back({Kind::Object, 0, 0});
    ++p_;
    skip_space();
    if (at('}')) {
      ++p_;
    } else {
      for (;;) {
        skip_space();
        // Keys must be strings; string() pushes the key's String token before the value's tokens.
        if (!at('"') || !string()) return false;
        ++tape_.tokens_[at_token].b;
        skip_space();
        if (!at(':')) return false;
        ++p_;
        skip_space();
        if (!value(depth + 1)) return false;
        skip_space();
        // After a comma the loop needs another key, so a trailing comma as in {"a":1,} is refused.
        if (at(',')) {
          ++p_;
          continue;
        }
        if (!at('}')) return false;
        ++p_;
        break;
      }
    }
    tape_.tokens_[at_token].a = static_cast<std::uint32_t>(tape_.tokens_.size());
    return true;
  }

  bool array(std::size_t depth) {
    if (depth >= max_depth_) return false;
    const std::size_t at_token = tape_.tokens_.size();
    tape_.tokens_.push_back({Kind::Array, 0, 0});
    ++p_;
    skip_space();
    if (at(']')) {
      ++p_;
    } else {
      for (;;) {
        skip_space();
        // Counted before the value is read. A trailing comma in [1,] sends ']' to number(), which
        // refuses it.
        ++tape_.tokens_[at_token].b;
        if (!value(depth + 1)) return false;
        skip_space();
        if (at(',')) {
          ++p_;
          continue;
        }
        if (!at(']')) return false;
        ++p_;
        break;
      }
    }
    tape_.tokens_[at_token].a = static_cast<std::uint32_t>(tape_.tokens_.size());
    return true;
  }

  // Four hex digits at p_ as a number, or -1.
  int hex4() {
    // p_ moves even when a digit is bad; that is harmless because the whole fast read is then
    // abandoned.
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return -1;
      // For "00e9" the digits give 0, 0, 14*16 = 224, then 224+9 = 233.
      v = v * 16 + d;
    }
    return v;
  }

  // Encodes a code point as one to four UTF-8 bytes, for example 0xE9 as 0xC3 0xA9.
  void put_utf8(std::uint32_t cp) {
    std::string& out = tape_.chars_;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // After a backslash: one escape, written out.
  bool escape() {
    if (p_ == end_) return false;
    const char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        const int first = hex4();
        if (first < 0) return false;
        std::uint32_t cp = static_cast<std::uint32_t>(first);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low half alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          const int second = hex4();
          if (second < 0xDC00 || second > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
        }
        put_utf8(cp);
        return true;
      }
      default: return false;
    }
    tape_.chars_.push_back(plain);
    return true;
  }

  // The length of the well-formed UTF-8 sequence at p_ (its lead byte at least 0x80), or 0.
  std::size_t utf8_length() const {
    // The caller has checked that p_ is not at the end, so s[0] is readable. The per-lead-byte
    // bounds on the second byte refuse overlong forms (E0, F0), surrogate code points (ED) and
    // values past 0x10FFFF (F4). Lead bytes C0, C1 and F5 and above are never valid.
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    const unsigned char b = s[0];
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF)
      n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return 0;
    }
    // The length check short-circuits, so no byte past the end is read.
    if (left < n || s[1] < lo || s[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
      if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return n;
  }

  // Plain bytes are copied in runs with one append each. An escape first flushes the pending run
  // and then writes its decoded bytes. offset records where this string begins in chars_, and the
  // token's b points there.
  bool string() {
    ++p_;  // the opening quote
    std::string& out = tape_.chars_;
    const std::size_t offset = out.size();
    const char* run = p_;  // plain bytes not yet copied
    for (;;) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\') {
        out.append(run, p_);
        ++p_;
        if (!escape()) return false;
        run = p_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else {
        const std::size_t n = utf8_length();
        if (n == 0) return false;
        p_ += n;
      }
    }
    out.append(run, p_);
    ++p_;  // the closing quote
    const std::size_t length = out.size() - offset;
    if (length > std::numeric_limits<std::uint32_t>::max()) return false;
    tape_.tokens_.push_back({Kind::String, static_cast<std::uint32_t>(length), offset});
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: optional minus, then a single 0 or a digit run starting 1 to
  // 9, an optional fraction and an optional exponent. For "01" only "0" is read, and the '1' left
  // behind makes the enclosing read fail.
  bool number() {
    const char* start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    bool whole = true;
    if (at('.')) {
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
      whole = false;
    }
    if (at('e') || at('E')) {
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
      whole = false;
    }
    // Whole numbers as signed when they carry a minus, else unsigned; out of range they become
    // floats, as in the general parser.
    if (whole) {
      // from_chars reads the minus itself. "-0" becomes Kind::Int 0, which an unsigned get_int
      // refuses as the header states. "-9223372036854775809" overflows and falls through to the
      // double conversion.
      if (negative) {
        std::int64_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          tape_.tokens_.push_back({Kind::Int, 0, static_cast<std::uint64_t>(v)});
          return true;
        }
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          tape_.tokens_.push_back({Kind::Uint, 0, v});
          return true;
        }
      }
    }
    // Correctly rounded like strtod; a result out of range (overflow, and underflow, where the
    // general parser's own rules decide) is left to the general parser.
    double d = 0;
    // For "1e400" from_chars reports out of range, and the fast read gives up so the general
    // parser decides.
    const auto r = std::from_chars(start, p_, d);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
    tape_.tokens_.push_back({Kind::Float, 0, std::bit_cast<std::uint64_t>(d)});
    return true;
  }

  Tape& tape_;
  const char* p_;
  const char* end_;
  std::size_t max_depth_;
};

// Skips a UTF-8 byte-order mark, the bytes EF BB BF, before either route reads the text.
Result<Tape> parse_tape(std::string_view text, std::size_t max_depth) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  // Token positions are 32 bits; a text that large goes the general way, which checks them.
  if (text.size() < std::numeric_limits<std::uint32_t>::max() / 2) {
    // A failed fast read leaves partial tokens, so the general route below starts from a separate
    // empty Tape.
    Tape tape;
    if (FastReader(tape, text, max_depth).read()) return tape;
  }
  Tape tape;
  TapeBuilder builder(tape, max_depth, text.size());
  // strict=true makes the library refuse any content after the one value.
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder, Value::input_format_t::json,
                             /*strict=*/true);
  // When the builder recorded no message, a generic one is returned.
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return tape;
}

double Node::as_double() const { return std::bit_cast<double>(tape_->tokens_[pos_].b); }

// Rebuilds a tree recursively from the tokens, sizing arrays from their counted element total.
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
        // Value is an ordered json, so {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
        out[std::string(key)] = e.to_value();
        return {};
      });
      return out;
    }
  }
  return Value();
}

// The library's null and any other types it has map to Kind::Null through the default case.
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

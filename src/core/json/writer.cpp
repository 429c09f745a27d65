/*
 * Writes JSON text. append_body escapes strings, TextWriter writes compact values, and
 * pretty_from_compact re-indents compact text. append_body tests eight bytes at a time and, when
 * bytes are not valid UTF-8, sends the text through util::utf8_lossy before escaping. It escapes
 * only the quote, the backslash and control characters. TextWriter decides where commas go from
 * first_, where the top entry is true while its container has nothing written yet, and after_key_,
 * which lets the value that follows a key go out without a comma. Each key must therefore be
 * followed by exactly one value.
 */
#include "core/json/writer.hpp"

#include <cstring>

#include "core/util/utf8.hpp"

namespace zelv::json {
namespace {

// What dump_compact escapes: the quote, the backslash and the control characters.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Each constant repeats one byte eight times, 0x01 and 0x80, so a test covers every byte of a word
// at once.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether one of the eight bytes is below `n` (n at most 128).
constexpr std::uint64_t has_less(std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighs; }

// Whether one of the eight bytes needs a look: escaped, or not ASCII.
bool word_is_plain(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  // x & kHighs catches bytes of 0x80 and above, which need the UTF-8 check. XOR with a repeated
  // '"' or '\\' turns a matching byte into 0, which has_less(…, 1) detects.
  return !((x & kHighs) | has_less(x, 0x20) | has_less(x ^ (kOnes * '"'), 1) | has_less(x ^ (kOnes * '\\'), 1));
}

// The text escaped, without quotes. Most texts are plain ASCII: eight bytes are checked at once.
void append_body(std::string& out, std::string_view text) {
  // Only a leading run of whole plain words is skipped. For a 20-byte plain text two words are
  // skipped and the last 4 bytes are checked one by one. If the first word is not plain, every
  // byte is checked.
  std::size_t plain = 0;
  while (plain + 8 <= text.size() && word_is_plain(text.data() + plain)) plain += 8;
  unsigned char bits = 0;
  bool escape = false;
  for (std::size_t i = plain; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    bits |= c;
    escape |= needs_escape(c);
  }
  // The skipped prefix is pure ASCII, so it is copied as it stands. Only the tail is repaired, and
  // the repaired text then goes through the same escaping.
  if ((bits & 0x80) && !util::is_valid_utf8(text.substr(plain))) {
    out.append(text, 0, plain);
    std::string fixed = util::utf8_lossy(text.substr(plain));
    append_body(out, fixed);
    return;
  }
  if (!escape) {
    out += text;
    return;
  }
  // start begins at 0, so the plain prefix is copied together with the first run.
  std::size_t start = 0;
  for (std::size_t i = plain; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text, start, i - start);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        break;
      }
    }
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out += '"';
  append_body(out, text);
  out += '"';
}

TextWriter::TextWriter(std::string& out) : out_(out) {}

void TextWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back())
    first_.back() = false;
  else
    out_ += ',';
}

// The name is written as it stands, without the escaping that key_text applies.
TextWriter& TextWriter::key(Name name) {
  separate();
  out_ += '"';
  out_ += name.text();
  out_ += "\":";
  after_key_ = true;
  return *this;
}

TextWriter& TextWriter::key_text(std::string_view name) {
  separate();
  append_string(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

void TextWriter::string(std::string_view text) {
  separate();
  append_string(out_, text);
}

// Each piece is escaped on its own, and together they form one JSON string.
void TextWriter::string_pieces(std::initializer_list<std::string_view> pieces) {
  separate();
  out_ += '"';
  for (auto piece : pieces) append_body(out_, piece);
  out_ += '"';
}

// Objects are written member by member in stored order, so repeated keys held in the object appear
// again in the output.
void TextWriter::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      begin_object();
      for (const auto& [k, member] : v.get_ref<const Object&>()) {
        key_text(k);
        value(member);
      }
      end_object();
      return;
    case Value::value_t::array:
      begin_array();
      for (const auto& item : v.get_ref<const Array&>()) value(item);
      end_array();
      return;
    case Value::value_t::string: string(v.get_ref<const std::string&>()); return;
    case Value::value_t::boolean: boolean(v.get<bool>()); return;
    case Value::value_t::null: null(); return;
    case Value::value_t::number_integer: number(v.get<std::int64_t>()); return;
    case Value::value_t::number_unsigned: number(v.get<std::uint64_t>()); return;
    default:
      // Floating-point numbers (rare in answers) and anything else: the library's own text.
      raw(v.dump(-1, ' ', false, Value::error_handler_t::replace));
      return;
  }
}

// Expects compact input. "{\"a\":[1,2]}" becomes "{\n \"a\": [\n  1,\n  2\n ]\n}", one space per
// level.
std::string pretty_from_compact(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  std::size_t depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(depth, ' ');
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    switch (c) {
      case '"': {
        // Copy the whole string, escapes included.
        const std::size_t start = i++;
        while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
        out.append(in.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[':
        out += c;
        // Empty containers stay inline as "{}" or "[]" and do not change the depth.
        if (i + 1 < in.size() && (in[i + 1] == '}' || in[i + 1] == ']')) {
          out += in[++i];
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += ',';
        newline();
        break;
      case ':': out += ": "; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace zelv::json

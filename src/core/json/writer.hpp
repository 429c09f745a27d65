#pragma once
// Compact JSON text written straight into a buffer, for large answers rebuilt often (the view of a
// library of thousands of mods): no tree of allocated nodes is built and freed. The text is the one
// dump_compact writes for the same tree (invalid UTF-8 in a string replaced by U+FFFD).
#include <charconv>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::json {

// A member name written in the program's code: checked when the program is compiled to need no
// escaping, so it is copied as it is.
class Name {
 public:
  template <std::size_t N>
  consteval Name(const char (&text)[N]) : text_(text, N - 1) {
    for (char c : text_)
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') throw "a member name that needs escaping";
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class TextWriter {
 public:
  explicit TextWriter(std::string& out);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The next member's name, inside an object; its value follows.
  TextWriter& key(Name name);
  // The same for a name that comes from data.
  TextWriter& key_text(std::string_view name);

  void string(std::string_view text);
  // One string made of the pieces one after the other.
  void string_pieces(std::initializer_list<std::string_view> pieces);
  void boolean(bool v) { raw(v ? "true" : "false"); }
  void null() { raw("null"); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) void number(T v) {
    char buf[24];
    raw(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr));
  }
  // A whole tree (small parts of a large text), as dump_compact writes it.
  void value(const Value& v);

  // key(name) followed by the value.
  void member(Name name, std::string_view text) { key(name).string(text); }
  void member(Name name, const char* text) { key(name).string(text); }
  void member(Name name, const std::string& text) { key(name).string(text); }
  void member(Name name, bool v) { key(name).boolean(v); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) void member(Name name, T v) { key(name).number(v); }
  void member(Name name, const Value& v) { key(name).value(v); }
  void member_null(Name name) { key(name).null(); }

 private:
  void separate();
  void raw(std::string_view text) {
    separate();
    out_ += text;
  }
  void open(char c) {
    separate();
    out_ += c;
    first_.push_back(true);
  }
  void close(char c) {
    first_.pop_back();
    out_ += c;
  }

  std::string& out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

// The pretty form dump_pretty writes, made from compact text (as TextWriter or dump_compact write
// it) by laying out the white space alone, for large records written once as text.
std::string pretty_from_compact(std::string_view compact);

// Appends `text` as a JSON string (quoted and escaped) to `out`.
void append_string(std::string& out, std::string_view text);

}  // namespace zelv::json

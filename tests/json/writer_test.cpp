/*
 * Checks that TextWriter, which appends JSON text to a caller's string through begin/end, key and
 * scalar calls, writes the same text as dump_compact. write_tree replays a Value through those
 * calls recursively and written collects the result, so the first test compares the two paths on
 * edge cases. The other tests cover the member helpers, chained key calls, string pieces and
 * invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/json/json.hpp"
#include "core/json/writer.hpp"

using namespace zelv::json;

namespace {

// Writes a tree through the writer's own calls (not value()), the way a large answer is written.
void write_tree(TextWriter& w, const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      w.begin_object();
      // Members are written in the Object's own iteration order, and the equality test below holds
      // only while dump_compact uses that same order.
      for (const auto& [k, item] : v.get_ref<const Object&>()) {
        w.key_text(k);
        write_tree(w, item);
      }
      w.end_object();
      break;
    case Value::value_t::array:
      w.begin_array();
      for (const auto& item : v) write_tree(w, item);
      w.end_array();
      break;
    case Value::value_t::string: w.string(v.get_ref<const std::string&>()); break;
    case Value::value_t::boolean: w.boolean(v.get<bool>()); break;
    case Value::value_t::number_integer: w.number(v.get<std::int64_t>()); break;
    case Value::value_t::number_unsigned: w.number(v.get<std::uint64_t>()); break;
    case Value::value_t::null: w.null(); break;
    // Types without their own case, such as the 2.5 float in the cases below, are written by
    // value().
    default: w.value(v); break;
  }
}

std::string written(const Value& v) {
  std::string out;
  TextWriter w(out);
  write_tree(w, v);
  return out;
}

TEST(TextWriter, WritesWhatDumpCompactWrites) {
  std::string every_byte;
  // Starting at 1, the string holds every byte from 0x01 to 0x7f: all control characters, the
  // quote, the backslash and 0x7f itself.
  for (int c = 1; c < 0x80; ++c) every_byte += static_cast<char>(c);
  const Value cases[] = {
      Value::object(),
      Value::array(),
      Value{{"a", Value::array()}, {"b", Value::object()}, {"c", nullptr}, {"d", true}, {"e", false}},
      Value::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), 0, -1, 2.5}),
      Value::array({"", "plain text of more than eight bytes", every_byte, "Мод «Аура» — набор", "😀 emoji"}),
      // Characters that need escaping at every place of an eight-byte word.
      Value::array({"\"abcdefgh", "a\"bcdefgh", "abcdefg\\h", "abcdefgh\n", "abcdefghijklmno\x1f", "\x7f del"}),
      Value{{"with \"quotes\"\n", Value{{"nested", Value::array({Value::object(), Value::array({1, "x"})})}}}},
  };
  // The dump is printed on failure to show which case differed.
  for (const auto& v : cases) EXPECT_EQ(written(v), dump_compact(v)) << dump_compact(v);
}

TEST(TextWriter, MembersAndSubtreesMix) {
  std::string out;
  TextWriter w(out);
  w.begin_object();
  w.member("id", "m_1");
  w.member("count", std::size_t{3});
  w.member("on", true);
  w.member_null("none");
  w.member("tree", Value{{"k", Value::array({1, 2})}});
  w.key("pieces").string_pieces({"https://host", "/path/", "a b", ".png"});
  w.key("list").begin_array();
  w.value(Value::object());
  w.number(-7);
  w.end_array();
  w.end_object();
  EXPECT_EQ(out, R"({"id":"m_1","count":3,"on":true,"none":null,"tree":{"k":[1,2]},)"
                 R"("pieces":"https://host/path/a b.png","list":[{},-7]})");
}

TEST(TextWriter, InvalidUtf8IsReplaced) {
  std::string out;
  TextWriter w(out);
  w.begin_array();
  // The two bad bytes 0xff and 0xfe each become one three-byte replacement sequence, so the
  // expected text holds two of them.
  w.string("ok \xff\xfe end of a long text");
  // The lead byte \xc3 at the end of a piece, with no continuation byte in the next piece, is
  // replaced by one sequence, and "b" follows unchanged.
  w.string_pieces({"a\xc3", "b"});
  w.end_array();
  // Parsing the output back checks that the replaced text is still valid JSON.
  auto back = parse(out);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)[0], "ok \xEF\xBF\xBD\xEF\xBF\xBD end of a long text");
  EXPECT_EQ((*back)[1],
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace

/*
 * Holds parse_tape to the behaviour of parse_strict. For each text, both must accept or both
 * refuse it, a refusal must give an equal error value, and an accepted text must yield the same
 * kinds, scalars, strings, members and elements. Tape Nodes are walked with each_member and
 * each_element callbacks that return Result<void>, where an empty result means carry on.
 * expect_same recurses over both readers side by side, checking sizes before it indexes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"

using namespace zelv::json;

namespace {

// Keys and kinds of an object's members in order, nested containers skipped whole.
std::vector<std::string> member_keys(Node n) {
  std::vector<std::string> keys;
  (void)n.each_member([&](std::string_view k, Node) -> Result<void> {
    keys.emplace_back(k);
    return {};
  });
  return keys;
}

}  // namespace

TEST(Tape, AcceptsWhatParseStrictAccepts) {
  const std::string texts[] = {
      "\xEF\xBB\xBF{}",
      " \n{} \t",
      "\xEF\xBB\xBF",
      "{} x",
      "{}{}",
      "",
      "{\"a\":}",
      "[1,]",
      "nul",
      std::string(300, '[') + std::string(300, ']'),
      std::string(200, '[') + std::string(200, ']'),
      R"({"a":[1,{"b":[]}],"a":2})",
      "\"\\ud800\"",
      "[1e999]",
  };
  // Only acceptance is compared here. The deep comparison follows in
  // ReadsEveryFormAsParseStrictDoes.
  for (const auto& t : texts) EXPECT_EQ(bool(parse_tape(t)), bool(parse_strict(t))) << t;
}

TEST(Tape, TheSameTreeAsParseStrict) {
  const char* text =
      R"({"z":{"k":[1,-2,3.5,true,false,null,"s",{"x":{},"y":[]}],"k":0},"a":"é\n","z":[],"n":18446744073709551615,)"
      R"("m":-9223372036854775808,"e":1e3,"f":-0,"":{"":""}})";
  auto tape = parse_tape(text);
  ASSERT_TRUE(tape);
  Node root = tape->root();
  // The repeated "z" is listed twice, so the tape keeps repeats just as parse_strict does.
  EXPECT_EQ(member_keys(root), (std::vector<std::string>{"z", "a", "z", "n", "m", "e", "f", ""}));
  EXPECT_EQ(root.size(), 8u);
  // Collapsed the same way as the tree's dedup.
  EXPECT_EQ(dump_compact(root.to_value()), dump_compact(*parse(text)));
  // Each kind and each view agree.
  auto tree = parse_strict(text);
  std::vector<std::pair<Kind, Kind>> kinds;
  // Steps through the strict tree's members alongside the tape's. This relies on both holding the
  // same eight members in the same order.
  auto member_of_tree = tree->get_ref<const Object&>().begin();
  (void)root.each_member([&](std::string_view, Node n) -> Result<void> {
    kinds.emplace_back(n.kind(), ValueNode((member_of_tree++)->second).kind());
    return {};
  });
  // Index 3 is "n": 18446744073709551615 fits only an unsigned integer. Index 4, "m", is negative,
  // so it is Int. Index 5, "e", is written as 1e3, so it is Float despite its whole value.
  EXPECT_EQ(kinds[3].first, Kind::Uint);
  EXPECT_EQ(kinds[4].first, Kind::Int);
  EXPECT_EQ(kinds[5].first, Kind::Float);
  EXPECT_EQ(kinds[6].first, Kind::Int);  // "-0" carries a sign
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i].first, kinds[i].second) << i;
}

TEST(Tape, ScalarReadersMatchTheTreeReaders) {
  const char* numbers[] = {"0",
                           "1",
                           "-1",
                           "-0",
                           "1.5",
                           "1.0",
                           "1e3",
                           "4294967295",
                           "4294967296",
                           "18446744073709551615",
                           "18446744073709551616",
                           "-9223372036854775808",
                           "9223372036854775808",
                           "\"1\"",
                           "null",
                           "true"};
  for (const char* t : numbers) {
    auto tape = parse_tape(t);
    auto tree = parse_strict(t);
    ASSERT_TRUE(tape && tree) << t;
    Node n = tape->root();
    // Each getter must give the same optional from both readers, refusals included.
    EXPECT_EQ(get_int<std::uint32_t>(n), get_int<std::uint32_t>(*tree)) << t;
    EXPECT_EQ(get_int<std::uint64_t>(n), get_int<std::uint64_t>(*tree)) << t;
    EXPECT_EQ(get_int<std::int64_t>(n), get_int<std::int64_t>(*tree)) << t;
    EXPECT_EQ(get_double(n), get_double(*tree)) << t;
    EXPECT_EQ(get_bool(n), get_bool(*tree)) << t;
  }
  auto s = parse_tape(R"(["a\"b","Привет",""])");
  ASSERT_TRUE(s);
  std::vector<std::string> items;
  (void)s->root().each_element([&](std::size_t, Node n) -> Result<void> {
    items.emplace_back(*get_string_view(n));
    return {};
  });
  EXPECT_EQ(items, (std::vector<std::string>{"a\"b", "Привет", ""}));
}

namespace {

// The tape and the tree hold the same values: kinds, scalars to the bit, string bytes, members in
// file order (repeated keys included) and elements.
template <class N>
void expect_same(const N& tape, const ValueNode& tree, const std::string& where) {
  // ASSERT returns from this call on a kind mismatch, so the switch never reads a value as the
  // wrong kind.
  ASSERT_EQ(tape.kind(), tree.kind()) << where;
  switch (tape.kind()) {
    case Kind::Null: break;
    case Kind::Bool: EXPECT_EQ(tape.as_bool(), tree.as_bool()) << where; break;
    case Kind::Int: EXPECT_EQ(tape.as_int(), tree.as_int()) << where; break;
    case Kind::Uint: EXPECT_EQ(tape.as_uint(), tree.as_uint()) << where; break;
    case Kind::Float:
      // Comparing bit patterns tells -0.0 from 0.0, which a plain double comparison treats as
      // equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(tape.as_double()), std::bit_cast<std::uint64_t>(tree.as_double()))
          << where;
      break;
    case Kind::String: EXPECT_EQ(tape.as_string(), tree.as_string()) << where; break;
    case Kind::Array: {
      ASSERT_EQ(tape.size(), tree.size()) << where;
      // The tape's children are collected first, because the two callbacks cannot be interleaved.
      // The tree walk then pairs each of its children with items[i].
      std::vector<Node> items;
      (void)tape.each_element([&](std::size_t, Node n) -> Result<void> {
        items.push_back(n);
        return {};
      });
      // This check keeps items[i] in range during the tree walk.
      ASSERT_EQ(items.size(), tree.size()) << where;
      std::size_t i = 0;
      (void)tree.each_element([&](std::size_t, ValueNode v) -> Result<void> {
        expect_same(items[i], v, where + "[" + std::to_string(i) + "]");
        ++i;
        return {};
      });
      break;
    }
    case Kind::Object: {
      ASSERT_EQ(tape.size(), tree.size()) << where;
      std::vector<std::pair<std::string, Node>> members;
      (void)tape.each_member([&](std::string_view k, Node n) -> Result<void> {
        members.emplace_back(std::string(k), n);
        return {};
      });
      ASSERT_EQ(members.size(), tree.size()) << where;
      std::size_t i = 0;
      (void)tree.each_member([&](std::string_view k, ValueNode v) -> Result<void> {
        // Keys are compared position by position, so repeated keys must also repeat at the same
        // places.
        EXPECT_EQ(members[i].first, k) << where;
        expect_same(members[i].second, v, where + "." + std::string(k));
        ++i;
        return {};
      });
      break;
    }
  }
}

}  // namespace

// Every form the reader meets, valid or not: the same values as the tree reader, or the same error.
TEST(Tape, ReadsEveryFormAsParseStrictDoes) {
  const std::string texts[] = {
      // white space, literals, containers, repeated and empty keys
      " \t\r\n[ true , false,null ] \n",
      "{ \"a\" : 1 , \"a\" : [ ] , \"\" : { } }",
      "[[],{},[{}],{\"x\":[[]]}]",
      "\"\"",
      "7",
      "{\"a\":{\"b\":{\"c\":[1,[2,[3]]]}}}",
      // escapes and raw UTF-8 of every length
      R"(["\"\\\/\b\f\n\r\t", "\u0000\u001f\u0041\u00e9\u20AC\uFFFF", "\ud83d\ude00", "a\u0000b"])",
      "[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\x7F\"]",
      // numbers at their edges
      "[0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "[0.1,-0.0,1E2,1e+2,1.5e-3,2.2250738585072014e-308,4.9e-324,1e-400,1.7976931348623157e308,"
      "123456789012345678901234567890]",
      // refused: grammar
      "",
      " ",
      "[1,]",
      "{\"a\":1,}",
      "{,}",
      "[,1]",
      "{\"a\" 1}",
      "{1:2}",
      "[1 2]",
      "tru",
      "nulll",
      "[true",
      "{\"a\":1",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "-a",
      "NaN",
      "[Infinity]",
      "1e309",
      "-1e309",
      "[1]x",
      "\"abc",
      // refused: strings
      "\"a\nb\"",
      "\"\x01\"",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\ud800\"",
      "\"\\ud800x\"",
      "\"\\ud800\\u0041\"",
      "\"\\udc00\"",
      "\"\xC0\x80\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x9F\xBF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\x80\"",
      "\"\xC3\"",
      "\"\xE2\x82\"",
      "\"\xC3(\"",
      // nesting: at the limit and past it
      std::string(256, '[') + std::string(256, ']'),
      std::string(257, '[') + std::string(257, ']'),
      std::string(255, '[') + "{\"a\":1}" + std::string(255, ']'),
      std::string(256, '[') + "{}" + std::string(256, ']'),
  };
  // The list mixes accepted and refused texts, including nesting right at the depth limit and one
  // past it.
  for (const std::string& t : texts) {
    auto tape = parse_tape(t);
    auto tree = parse_strict(t);
    ASSERT_EQ(bool(tape), bool(tree)) << t;
    if (!tape) {
      // A refused text must give the same error value from both readers, not just some error.
      EXPECT_EQ(tape.error(), tree.error()) << t;
      continue;
    }
    // ValueNode wraps the strict tree so that it offers the same kind, accessor and walk interface
    // as a tape Node.
    expect_same(tape->root(), ValueNode(*tree), t);
  }
}

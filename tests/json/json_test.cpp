/*
 * Checks the JSON module's writers and readers. dump_pretty indents one space per level and keeps
 * empty containers on one line, while dump_compact drops all white space. parse collapses repeated
 * keys, whereas parse_strict keeps them for check_object to judge. Number tests pin how floats,
 * non-finite values and 64-bit integers are written, and how get_int, get_double and the other
 * getters refuse values of the wrong kind or range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/json.hpp"

using namespace zelv::json;

TEST(JsonWrite, PrettyLayout) {
  // Keys must come out in their input order, not sorted, in both layouts.
  auto v = parse(R"({"v":1,"mods":{},"order":[],"a":{"b":[1,"x",{"c":null}],"e":{}},"t":true})");
  ASSERT_TRUE(v);
  EXPECT_EQ(dump_pretty(*v),
            "{\n"
            " \"v\": 1,\n"
            " \"mods\": {},\n"
            " \"order\": [],\n"
            " \"a\": {\n"
            "  \"b\": [\n"
            "   1,\n"
            "   \"x\",\n"
            "   {\n"
            "    \"c\": null\n"
            "   }\n"
            "  ],\n"
            "  \"e\": {}\n"
            " },\n"
            " \"t\": true\n"
            "}");
  EXPECT_EQ(dump_compact(*v), R"({"v":1,"mods":{},"order":[],"a":{"b":[1,"x",{"c":null}],"e":{}},"t":true})");
}

TEST(JsonWrite, Numbers) {
  struct Case {
    Value v;
    const char* text;
  };
  const Case cases[] = {
      {Value(1.0), "1.0"},
      {Value(1700000000123.25), "1700000000123.25"},
      {Value(0.1), "0.1"},
      {Value(-2.5), "-2.5"},
      {Value(1e300), "1e+300"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Value(std::numeric_limits<double>::infinity()), "null"},
      {Value(std::int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
      {Value(std::uint64_t{18446744073709551615ULL}), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_pretty(c.v), c.text);
}

TEST(JsonWrite, Escapes) {
  Value v = std::string("q\" b\\ \b\t\n\f\r \x01\x1f \x7f /") + "Привет";
  EXPECT_EQ(dump_pretty(v), "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f \x7f /Привет\"");
}

TEST(JsonRead, DuplicatesVisibleInStrictTree) {
  auto v = parse_strict(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  // parse_strict keeps all three members, the repeated "a" included.
  ASSERT_EQ(v->size(), 3u);
  // A repeated field that is in the declared list is an error, and the error names the field.
  auto r = check_object(*v, {"a"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("duplicate field `a`"), std::string::npos);

  // Undeclared repeats keep their first place and their last value.
  Value other;
  // Undeclared members go into other, where a repeat keeps its first position and its last value.
  ASSERT_TRUE(check_object(*v, {"b"}, &other));
  EXPECT_EQ(dump_compact(other), R"({"a":3})");
  // parse collapses repeats at every depth, including inside nested objects.
  auto collapsed = parse(R"({"a":1,"b":2,"a":{"x":1,"x":2}})");
  ASSERT_TRUE(collapsed);
  EXPECT_EQ(dump_compact(*collapsed), R"({"a":{"x":2},"b":2})");
}

TEST(JsonRead, WholeValueOnly) {
  // A leading UTF-8 byte order mark is skipped, but a mark with no value after it is refused.
  EXPECT_TRUE(parse("\xEF\xBB\xBF{}"));
  EXPECT_TRUE(parse(" \n{} \t"));
  EXPECT_FALSE(parse("\xEF\xBB\xBF"));
  EXPECT_FALSE(parse("{} x"));
  EXPECT_FALSE(parse("{}{}"));
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse("{\"a\":}"));
  // Nesting 300 deep is refused and 200 deep is accepted, so the depth limit lies between the two.
  EXPECT_FALSE(parse(std::string(300, '[') + std::string(300, ']')));
  EXPECT_TRUE(parse(std::string(200, '[') + std::string(200, ']')));
}

TEST(JsonRead, IntegersApartFromFloats) {
  auto num = [](const char* t) { return *parse(t); };
  // get_int<T> checks the stored integer against the range of T: 4294967295 fits uint32, one more
  // does not.
  EXPECT_EQ(get_int<std::uint32_t>(num("4294967295")).value(), 4294967295u);
  EXPECT_FALSE(get_int<std::uint32_t>(num("4294967296")));
  EXPECT_FALSE(get_int<std::uint32_t>(num("-1")));
  // "-0" carries a sign, so an unsigned read refuses it, while the int64 read below gives 0.
  EXPECT_FALSE(get_int<std::uint32_t>(num("-0")));
  EXPECT_FALSE(get_int<std::uint32_t>(num("1.5")));
  // "1.0" and "1e3" are floats even though their values are whole, and get_int refuses them.
  EXPECT_FALSE(get_int<std::uint32_t>(num("1.0")));
  EXPECT_FALSE(get_int<std::uint32_t>(num("1e3")));
  EXPECT_FALSE(get_int<std::uint32_t>(num("\"1\"")));
  EXPECT_EQ(get_int<std::int64_t>(num("-9223372036854775808")).value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(get_int<std::int64_t>(num("9223372036854775808")));
  EXPECT_EQ(get_int<std::int64_t>(num("-0")).value(), 0);
  EXPECT_FALSE(get_int<std::int32_t>(num("2147483648")));
  // get_double accepts integers as well as floats.
  EXPECT_EQ(get_double(num("7")).value(), 7.0);
  EXPECT_EQ(get_double(num("-1e2")).value(), -100.0);
  EXPECT_FALSE(get_double(num("null")));
  EXPECT_FALSE(get_bool(num("\"true\"")));
  EXPECT_FALSE(get_string(num("1")));
}

#include <gtest/gtest.h>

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
      "\xEF\xBB\xBF{}", " \n{} \t", "\xEF\xBB\xBF", "{} x", "{}{}", "", "{\"a\":}", "[1,]", "nul",
      std::string(300, '[') + std::string(300, ']'), std::string(200, '[') + std::string(200, ']'),
      R"({"a":[1,{"b":[]}],"a":2})", "\"\\ud800\"", "[1e999]",
  };
  for (const auto& t : texts) EXPECT_EQ(bool(parse_tape(t)), bool(parse_strict(t))) << t;
}

TEST(Tape, TheSameTreeAsParseStrict) {
  const char* text =
      R"({"z":{"k":[1,-2,3.5,true,false,null,"s",{"x":{},"y":[]}],"k":0},"a":"é\n","z":[],"n":18446744073709551615,)"
      R"("m":-9223372036854775808,"e":1e3,"f":-0,"":{"":""}})";
  auto tape = parse_tape(text);
  ASSERT_TRUE(tape);
  Node root = tape->root();
  EXPECT_EQ(member_keys(root), (std::vector<std::string>{"z", "a", "z", "n", "m", "e", "f", ""}));
  EXPECT_EQ(root.size(), 8u);
  // Collapsed the same way as the tree's dedup.
  EXPECT_EQ(dump_compact(root.to_value()), dump_compact(*parse(text)));
  // Each kind and each view agree.
  auto tree = parse_strict(text);
  std::vector<std::pair<Kind, Kind>> kinds;
  auto member_of_tree = tree->get_ref<const Object&>().begin();
  (void)root.each_member([&](std::string_view, Node n) -> Result<void> {
    kinds.emplace_back(n.kind(), ValueNode((member_of_tree++)->second).kind());
    return {};
  });
  EXPECT_EQ(kinds[3].first, Kind::Uint);
  EXPECT_EQ(kinds[4].first, Kind::Int);
  EXPECT_EQ(kinds[5].first, Kind::Float);
  EXPECT_EQ(kinds[6].first, Kind::Int);  // "-0" carries a sign
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i].first, kinds[i].second) << i;
}

TEST(Tape, ScalarReadersMatchTheTreeReaders) {
  const char* numbers[] = {"0", "1", "-1", "-0", "1.5", "1.0", "1e3", "4294967295", "4294967296",
                           "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                           "9223372036854775808", "\"1\"", "null", "true"};
  for (const char* t : numbers) {
    auto tape = parse_tape(t);
    auto tree = parse_strict(t);
    ASSERT_TRUE(tape && tree) << t;
    Node n = tape->root();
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

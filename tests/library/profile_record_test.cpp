/*
 * Tests reading and writing of profile lists and snapshots, from JSON text to records and back to
 * compact or pretty text. Each reader gets both a strictly parsed tree and a tape parsed from the
 * same text, and the two results must agree before anything else is checked. Written profiles keep
 * the field order id, name, enabled, then builtin only when true, then undeclared keys. Refused
 * forms must fail in every reader.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/profile_record.hpp"

#include "support/json_text.hpp"

using namespace zelv;
using namespace zelv::library;

namespace {

// Returns the list read from text and written again as compact JSON, or "error: " plus the
// reader's message, so success and failure compare as one string. The tape parse is dereferenced
// unchecked, so every input must be valid JSON.
std::string profiles_rewritten(std::string_view text) {
  auto list = read_profile(test::strict_json(text));
  // The tape reader must give the same outcome as the tree reader, value or error.
  EXPECT_EQ(list, read_profile(json::parse_tape(text)->root())) << text;
  if (!list) return "error: " + list.error();
  json::Value o = json::Value::object();
  // write_profiles stores the list under the "profiles" member of the given object, which is read
  // back on the next line.
  write_profiles(o, *list);
  return json::dump_compact(o["profiles"]);
}

// Works like profiles_rewritten for a whole snapshot, written through snapshot_to_value.
std::string snapshot_rewritten(std::string_view text) {
  auto s = read_snapshot(test::strict_json(text));
  EXPECT_EQ(s, read_snapshot(json::parse_tape(text)->root())) << text;
  if (!s) return "error: " + s.error();
  return json::dump_compact(snapshot_to_value(*s));
}

}  // namespace

TEST(ProfileRecord, ReadAndWrittenBack) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Missing fields are filled in on write: a bare {} gains an empty id, name and enabled. A false
  // builtin is left out, while true is written.
  const Case cases[] = {
      {"[]", "[]"},
      {R"([{"id":"main"}])", R"([{"id":"main","name":"","enabled":[]}])"},
      {"[{}]", R"([{"id":"","name":"","enabled":[]}])"},
      {R"([{"id":"clean","builtin":false},{"id":"c","builtin":true}])",
       R"([{"id":"clean","name":"","enabled":[]},{"id":"c","name":"","enabled":[],"builtin":true}])"},
      // Undeclared keys, the empty key included, after `builtin` (or `enabled`), first place and
      // last value.
      {R"([{"x":{"n":[1]},"id":"p","":0,"builtin":true,"x":{"n":[2]},"enabled":["m_a","m_a"]}])",
       R"([{"id":"p","name":"","enabled":["m_a","m_a"],"builtin":true,"x":{"n":[2]},"":0}])"},
      {R"([{"id":"a","Name":"case"}])", R"([{"id":"a","name":"","enabled":[],"Name":"case"}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(profiles_rewritten(c.in), c.out) << c.in;
}

TEST(ProfileRecord, RefusedForms) {
  const char* const cases[] = {
      "null",
      "{}",
      R"([[]])",
      R"([null])",
      R"(["main"])",
      R"([{"id":null}])",
      R"([{"name":1}])",
      R"([{"enabled":null}])",
      R"([{"enabled":[1]}])",
      R"([{"enabled":"m_a"}])",
      R"([{"builtin":null}])",
      R"([{"builtin":"true"}])",
      R"([{"id":"a","id":"a"}])",
      R"([{"enabled":[],"enabled":[]}])",
  };
  // Each form must be refused by the list reader, the backup reader and the tape reader alike. A
  // repeated declared key refuses the record, unlike a repeated undeclared one.
  for (const char* text : cases) {
    EXPECT_FALSE(read_profile(test::strict_json(text))) << text;
    EXPECT_FALSE(read_profile_backup(test::strict_json(text))) << text;
    EXPECT_FALSE(read_profile(json::parse_tape(text)->root())) << text;
  }
}

TEST(ProfileRecord, LayoutOfAList) {
  // The expected text shows builtin_profiles giving two entries, the second marked builtin.
  std::vector<Profile> list = builtin_profiles();
  list[0].enabled = {"m_a", "m_b"};
  json::Value o = json::Value::object();
  write_profiles(o, list);
  // dump_pretty indents one space per level and writes an empty array as [] on one line.
  EXPECT_EQ(json::dump_pretty(o),
            "{\n"
            " \"profiles\": [\n"
            "  {\n"
            "   \"id\": \"main\",\n"
            "   \"name\": \"Основной\",\n"
            "   \"enabled\": [\n"
            "    \"m_a\",\n"
            "    \"m_b\"\n"
            "   ]\n"
            "  },\n"
            "  {\n"
            "   \"id\": \"clean\",\n"
            "   \"name\": \"Чистая Dota\",\n"
            "   \"enabled\": [],\n"
            "   \"builtin\": true\n"
            "  }\n"
            " ]\n"
            "}");
}

TEST(Snapshot, ReadAndWrittenBack) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A snapshot may be an object with named members or an array holding order, profiles and active
  // id in that place. Missing parts come out empty.
  const Case cases[] = {
      {"{}", R"({"order":[],"profiles":[],"activeProfile":""})"},
      {"[]", R"({"order":[],"profiles":[],"activeProfile":""})"},
      {R"([["m_a"],[{"id":"main"}]])",
       R"({"order":["m_a"],"profiles":[{"id":"main","name":"","enabled":[]}],"activeProfile":""})"},
      {R"([["m_a"],[],"main"])", R"({"order":["m_a"],"profiles":[],"activeProfile":"main"})"},
      // Undeclared snapshot keys are dropped; undeclared profile keys are kept.
      {R"({"activeProfile":"p","extra":[1],"profiles":[{"id":"p","x":1}],"order":["m_b","m_a"]})",
       R"({"order":["m_b","m_a"],"profiles":[{"id":"p","name":"","enabled":[],"x":1}],"activeProfile":"p"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_rewritten(c.in), c.out) << c.in;

  // An array with a fourth element is refused, as are null in a declared member and a repeated
  // declared key.
  const char* const refused[] = {
      "null",
      "\"x\"",
      "1",
      R"([[],[],"",1])",
      R"({"order":null})",
      R"({"profiles":null})",
      R"({"activeProfile":null})",
      R"({"order":[1]})",
      R"({"profiles":[[]]})",
      R"({"order":[],"order":[]})",
      R"([null])",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(read_snapshot(test::strict_json(text))) << text;
    EXPECT_FALSE(read_snapshot(json::parse_tape(text)->root())) << text;
  }
}

TEST(Snapshot, RoundTrip) {
  // The aggregate order is order, profiles, active profile, the same as the written member order.
  Snapshot s{{"m_b", "m_a"}, builtin_profiles(), "clean"};
  s.profiles[0].enabled = {"m_a"};
  // An undeclared profile key must survive a pretty write and a strict read, so the equality below
  // covers other_keys too.
  s.profiles[0].other_keys["color"] = "teal";
  auto back = read_snapshot(test::strict_json(json::dump_pretty(snapshot_to_value(s))));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(json::dump_pretty(snapshot_to_value(Snapshot{})),
            "{\n \"order\": [],\n \"profiles\": [],\n \"activeProfile\": \"\"\n}");
}

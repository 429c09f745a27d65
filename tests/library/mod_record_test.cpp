/*
 * Tests reading and writing of mod records. Each JSON text is read twice: once from the strict
 * JSON tree and once from the tape parser. The two results must agree, and a successful read is
 * then written back compactly and compared with the expected text. The tests also cover refused
 * forms through both readers, and check that program-built records survive a pretty dump and a
 * reread unchanged. For backup manifests they check write_mods_array and read_mod_array for order,
 * for the empty case and for names that refuse the whole array.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/mod_record.hpp"
#include "support/json_text.hpp"
#include "support/library_fixtures.hpp"

using namespace zelv;
using namespace zelv::library;

namespace {

// The mod read from `text` written back, compact.
std::string mod_rewritten(std::string_view text) {
  auto m = read_mod(test::strict_json(text));
  auto tape = json::parse_tape(text);
  // Both read paths must agree, failures included, so a text one reader accepts and the other
  // refuses fails here even when the expected output matches.
  EXPECT_EQ(m, read_mod(tape->root())) << text;
  // On failure the returned text carries the reader's message, so a case that expected output
  // shows why it was refused in the mismatch report.
  if (!m) return "error: " + m.error();
  return json::dump_compact(mod_to_value(*m));
}

// The keys a record with only defaults writes after "id", in the writer's order; cases splice it
// between "id" and any optional or undeclared keys that follow.
constexpr const char* kBare =
    R"("name":"","category":"","categorySource":"","units":[],"hasMaps":false,"fileCount":0,"size":0,)"
    R"("heroes":[],"priority":false,"fingerprint":"","addedAt":0)";

}  // namespace

TEST(ModRecord, ReadAndWrittenBack) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Every expected output shows the writer's fixed key order whatever the input order: declared
  // keys first, then optional ones such as updatedAt, source, catalogKey, preview and previewTried
  // only when set, then undeclared keys.
  const Case cases[] = {
      // Only an id: every other key at its default, the optional ones left out.
      {R"({"id":"m_a"})", std::string(R"({"id":"m_a",)") + kBare + "}"},
      // null in the optional places reads as unset; false flags are not written.
      {R"({"id":"m_a","updatedAt":null,"source":null,"catalogKey":null,"preview":null,"previewTried":false})",
       std::string(R"({"id":"m_a",)") + kBare + "}"},
      {R"({"id":"m_a","addedAt":-5,"updatedAt":0,"previewTried":true,"preview":"preview.webp","catalogKey":"k"})",
       R"({"id":"m_a","name":"","category":"","categorySource":"","units":[],"hasMaps":false,"fileCount":0,)"
       R"("size":0,"heroes":[],"priority":false,"fingerprint":"","addedAt":-5,"updatedAt":0,"catalogKey":"k",)"
       R"("preview":"preview.webp","previewTried":true})"},
      // Extremes of the integer fields.
      {R"({"fileCount":18446744073709551615,"size":0,"addedAt":-9223372036854775808,"updatedAt":9223372036854775807})",
       R"({"id":"","name":"","category":"","categorySource":"","units":[],"hasMaps":false,)"
       R"("fileCount":18446744073709551615,"size":0,"heroes":[],"priority":false,"fingerprint":"",)"
       R"("addedAt":-9223372036854775808,"updatedAt":9223372036854775807})"},
      // Units by object and by position; undeclared unit keys are dropped; `files` only when set.
      {R"({"units":[["u0_dir.vpk",["u0_000.vpk"],12],["u1_dir.vpk"],[],{"dir":"u2_dir.vpk","x":1,"files":null}]})",
       R"({"id":"","name":"","category":"","categorySource":"","units":[{"dir":"u0_dir.vpk","parts":["u0_000.vpk"],)"
       R"("files":12},{"dir":"u1_dir.vpk","parts":[]},{"dir":"","parts":[]},{"dir":"u2_dir.vpk","parts":[]}],)"
       R"("hasMaps":false,"fileCount":0,"size":0,"heroes":[],"priority":false,"fingerprint":"","addedAt":0})"},
      // A source: declared keys in order, then its own undeclared keys; an empty one keeps `type`.
      {R"({"source":{"x":[1],"url":"u","type":"catalog","key":"k","name":null,"x":{"y":2}}})",
       R"({"id":"","name":"","category":"","categorySource":"","units":[],"hasMaps":false,"fileCount":0,"size":0,)"
       R"("heroes":[],"priority":false,"fingerprint":"","addedAt":0,"source":{"type":"catalog","key":"k","url":"u",)"
       R"("x":{"y":2}}})"},
      {R"({"source":{}})", std::string("{\"id\":\"\",") + kBare + R"(,"source":{"type":""}})"},
      // Undeclared mod keys: after the last declared key, first place and last value, null kept.
      {R"({"zz":1,"id":"m_a","aa":null,"zz":2,"Name":"case differs"})",
       std::string(R"({"id":"m_a",)") + kBare + R"(,"zz":2,"aa":null,"Name":"case differs"})"},
  };
  // The input is printed on failure because several cases share the same expected output.
  for (const auto& c : cases) EXPECT_EQ(mod_rewritten(c.in), c.out) << c.in;
}

// Covers roots that are not objects, numbers that are fractional, negative or strings, and numbers
// in float or exponent form even when whole (5.0, 1e3). It also covers values one past the
// unsigned and signed 64-bit limits, null where a value is required, duplicate keys, and malformed
// units and sources.
TEST(ModRecord, RefusedForms) {
  const char* const cases[] = {
      "null",
      "[]",
      R"("m_a")",
      R"({"size":1.5})",
      R"({"size":-1})",
      R"({"size":"1"})",
      R"({"size":5.0})",
      R"({"fileCount":1e3})",
      R"({"size":18446744073709551616})",
      R"({"addedAt":9223372036854775808})",
      R"({"addedAt":1.5})",
      R"({"addedAt":null})",
      R"({"updatedAt":"1"})",
      R"({"heroes":null})",
      R"({"heroes":[1]})",
      R"({"heroes":{}})",
      R"({"name":"a","name":"b"})",
      R"({"id":null})",
      R"({"hasMaps":0})",
      R"({"previewTried":null})",
      R"({"priority":"false"})",
      R"({"catalogKey":1})",
      R"({"preview":[]})",
      R"({"units":null})",
      R"({"units":{}})",
      R"({"units":[null]})",
      R"({"units":["u0_dir.vpk"]})",
      R"({"units":[["u0_dir.vpk",[],1,2]]})",
      R"({"units":[{"dir":"a","dir":"b"}]})",
      R"({"units":[{"parts":null}]})",
      R"({"units":[{"files":-1}]})",
      R"({"units":[{"parts":[1]}]})",
      R"({"source":[]})",
      R"({"source":"file"})",
      R"({"source":{"type":null}})",
      R"({"source":{"url":1}})",
      R"({"source":{"type":"a","type":"b"}})",
  };
  for (const char* text : cases) {
    // Each form must be refused by both readers, not just one.
    EXPECT_FALSE(read_mod(test::strict_json(text))) << text;
    EXPECT_FALSE(read_mod(json::parse_tape(text)->root())) << text;
  }
}

// For n from 0 to 11, a program-built record gets an undeclared key holding integer, fractional
// and null values, plus an undeclared source key when it has a source, and must compare equal
// after a pretty dump and reread.
TEST(ModRecord, ProgramRecordsRoundTrip) {
  for (int n = 0; n < 12; ++n) {
    ModRec m = test::sample_mod(n);
    m.other_keys["extra"] = json::Value::parse(R"({"nested":[1,2.5,null]})");
    if (m.source) m.source->other_keys["origin"] = "x";
    auto back = read_mod(test::strict_json(json::dump_pretty(mod_to_value(m))));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, m);
  }
}

TEST(ModRecord, BackupArray) {
  std::vector<ModRec> mods{test::sample_mod(1), test::sample_mod(2), test::sample_mod(1)};
  json::Value manifest = json::Value::object();
  // The list is stored under "mods" in the given object, as the dump of the empty case below
  // shows.
  write_mods_array(manifest, mods);
  auto back = read_mod_array(test::strict_json(json::dump_pretty(manifest))["mods"]);
  ASSERT_TRUE(back) << back.error();
  // Duplicate ids are not merged: sample_mod(1) appears twice and both copies come back.
  EXPECT_EQ(*back, mods);  // a repeated id comes back twice, in array order

  json::Value empty = json::Value::object();
  write_mods_array(empty, {});
  EXPECT_EQ(json::dump_pretty(empty), "{\n \"mods\": []\n}");
  // An empty array reads as an empty list rather than an error.
  EXPECT_TRUE(read_mod_array(test::strict_json("[]"))->empty());

  // A non-array, a non-object element, or any element that fails reading or the name checks
  // refuses the whole array. An empty id is refused here although read_mod alone accepts a missing
  // id and gives "".
  const char* const refused[] = {
      "null",
      "{}",
      R"([null])",
      R"([[]])",
      R"(["m_a"])",
      R"([{"size":-1}])",
      // Unsafe names refuse the whole manifest.
      R"([{"id":"m_a"},{"id":"../x"}])",
      R"([{"id":"m_a","units":[{"dir":"../u0_dir.vpk"}]}])",
      R"([{"id":"m_a","units":[{"dir":"u0_dir.vpk","parts":["/abs"]}]}])",
      R"([{"id":"m_a","preview":"a\\b"}])",
      R"([{"id":""}])",
  };
  for (const char* text : refused) {
    // Both the tree reader and the tape reader must refuse each manifest.
    EXPECT_FALSE(read_mod_array(test::strict_json(text))) << text;
    EXPECT_FALSE(read_mod_array(json::parse_tape(text)->root())) << text;
  }
}

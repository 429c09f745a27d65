/*
 * Tests the readers and writers of the per-game records kept in the library state. Each record can
 * be read from a parsed tree or from a tape, in object or positional-array form, and is written
 * back as a compact object. ReadAndWrittenBack feeds each reader text and compares the rewritten
 * output. RefusedForms lists inputs each reader must reject. The last tests check that a failing
 * record fails read_state and that the manifest writers round-trip.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/json/json.hpp"
#include "core/library/game_records.hpp"
#include "core/library/state_file.hpp"
#include "support/json_text.hpp"
#include "support/library_fixtures.hpp"

using namespace zelv;
using namespace zelv::library;

namespace {

// Reads `text` with the reader of a record, from a tree and from a tape, and writes the result
// back, compact.
using Rewrite = std::function<std::string(std::string_view)>;
// Each read function is overloaded for a tree and for a tape node. Passing the same name twice
// lets each parameter's function pointer type pick the matching overload.
template <class T>
Rewrite rewrite(json::Result<T> (*reader)(const json::Value&), json::Result<T> (*tape_reader)(json::Node),
                json::Value (*writer)(const T&)) {
  return [=](std::string_view text) -> std::string {
    auto r = reader(test::strict_json(text));
    // The same text also goes through parse_tape, so both readers see identical input and must
    // give equal results, refusals included.
    auto tape = json::parse_tape(text);
    auto t = tape_reader(tape->root());
    EXPECT_EQ(r, t) << text;
    // A refusal is rendered as its message, so a case expecting a rewrite fails visibly.
    if (!r) return "error: " + r.error();
    return json::dump_compact(writer(*r));
  };
}

// Whether the reader of a record accepts a value.
using Reader = std::function<bool(const json::Value&)>;
template <class T>
Reader ok(json::Result<T> (*reader)(const json::Value&)) {
  return [=](const json::Value& v) { return bool(reader(v)); };
}

}  // namespace

TEST(GameRecords, ReadAndWrittenBack) {
  // A deployed record by position is [files, mapsModId, mapsKey, folder], and a file by position
  // is [src, size, mtimeMs, modId]. Unknown members are dropped, and output members come in a
  // fixed order, with folder written only when set. A file's missing members default to empty or
  // zero, as pak03_dir.vpk shows.
  const Rewrite deployed = rewrite(read_deployed, read_deployed, deployed_to_value);
  // An English-fix record by position is [sig, files, addons, size, builtAt]. builtAt may be
  // negative, and an empty object gives zeros and an empty sig.
  const Rewrite fix = rewrite(read_english_fix, read_english_fix, english_fix_to_value);
  // Addon texts by position are [folder, files, dirs]. dirs is written only when a list was read,
  // so null or missing leaves it out. Of the listed dirs, dota/cfg, ../x and a//b are dropped.
  const Rewrite addons = rewrite(read_addon_texts, read_addon_texts, addon_texts_to_value);
  // A health record by position is [total, present, base, sig, lost, at, dismissed], and its
  // missing members default to zero or empty.
  const Rewrite health = rewrite(read_health_state, read_health_state, health_to_value);
  // A text item by position is [kind, key, value, original], and a built entry is [key, sig,
  // missing, at, error]. built is written only when present and not null, and error only when set.
  // An empty built object reads with key null.
  const Rewrite texts = rewrite(read_texts_state, read_texts_state, texts_to_value);
  // A random state by position is [enabled, groups, last]. last is written only when not null, and
  // a repeated name inside it keeps the last value.
  const Rewrite random = rewrite(read_random_state, read_random_state, random_to_value);
  // Unknown members such as zz are dropped. In settings the repeated b keeps its first place,
  // ahead of a, with its last value. The array form holds the settings first.
  const Rewrite console = rewrite(read_console_state, read_console_state, console_to_value);
  struct Case {
    const Rewrite* record;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {&deployed, "{}", R"({"files":{},"mapsModId":null,"mapsKey":null})"},
      {&deployed, "[]", R"({"files":{},"mapsModId":null,"mapsKey":null})"},
      {&deployed, R"({"x":1,"folder":"dota_123","mapsKey":null,"mapsModId":"m_a"})",
       R"({"files":{},"mapsModId":"m_a","mapsKey":null,"folder":"dota_123"})"},
      // Files by object and by position, integer mtimeMs written as a float, a repeated name at its
      // first place with its last value.
      {&deployed,
       R"([{"pak02_dir.vpk":["/l/m_a/u0_dir.vpk",10,1700000000000,"m_a"],"pak03_dir.vpk":{"src":"s"},)"
       R"("pak02_dir.vpk":{"src":"/x","size":1,"mtimeMs":2.25,"modId":"__merged","y":0}}])",
       R"({"files":{"pak02_dir.vpk":{"src":"/x","size":1,"mtimeMs":2.25,"modId":"__merged"},)"
       R"("pak03_dir.vpk":{"src":"s","size":0,"mtimeMs":0.0,"modId":""}},"mapsModId":null,"mapsKey":null})"},
      {&deployed, R"({"files":{"a":["/s",1,7,"m"]}})",
       R"({"files":{"a":{"src":"/s","size":1,"mtimeMs":7.0,"modId":"m"}},"mapsModId":null,"mapsKey":null})"},
      // A folder that is no plain folder of the game reads as unset.
      {&deployed, R"({"folder":"../../x"})", R"({"files":{},"mapsModId":null,"mapsKey":null})"},
      {&deployed, R"({"folder":"dota"})", R"({"files":{},"mapsModId":null,"mapsKey":null})"},
      {&deployed, R"({"folder":null})", R"({"files":{},"mapsModId":null,"mapsKey":null})"},

      {&fix, "{}", R"({"sig":"","files":0,"addons":0,"size":0,"builtAt":0})"},
      {&fix, R"(["1:2",3,1,99,-4])", R"({"sig":"1:2","files":3,"addons":1,"size":99,"builtAt":-4})"},

      {&addons, "{}", R"({"folder":null,"files":[]})"},
      {&addons, R"({"folder":"dota_dutch_addons","files":["a/b_dutch.txt","c.txt"]})",
       R"({"folder":"dota_dutch_addons","files":["a/b_dutch.txt","c.txt"]})"},
      // The recorded files are deleted later: unsafe entries are dropped, and without a safe
      // folder nothing counts as recorded.
      {&addons, R"({"folder":"dota_dutch_addons","files":["../x","a//b","/abs","a\\b","ok/x.txt",""]})",
       R"({"folder":"dota_dutch_addons","files":["ok/x.txt"]})"},
      {&addons, R"({"folder":"../..","files":["a.txt"]})", R"({"folder":null,"files":[]})"},
      {&addons, R"({"folder":null,"files":["a.txt"]})", R"({"folder":null,"files":[]})"},
      {&addons, R"(["dota_russian_addons",["x.txt"]])", R"({"folder":"dota_russian_addons","files":["x.txt"]})"},
      // The folders the program made: kept as listed, even none; a record of an earlier version has
      // no list and gets none written; a made folder is a plain path under a game subfolder.
      {&addons, R"({"folder":"dota_dutch_addons","files":["a/b.txt"],"dirs":[]})",
       R"({"folder":"dota_dutch_addons","files":["a/b.txt"],"dirs":[]})"},
      {&addons, R"({"folder":null,"files":[],"dirs":null})", R"({"folder":null,"files":[]})"},
      {&addons, R"({"dirs":["dota_dutch_addons/a","../x","dota/cfg","a//b","dota_x_addons"]})",
       R"({"folder":null,"files":[],"dirs":["dota_dutch_addons/a","dota_x_addons"]})"},
      {&addons, R"(["dota_dutch_addons",["a/b.txt"],["dota_dutch_addons","dota_dutch_addons/a"]])",
       R"({"folder":"dota_dutch_addons","files":["a/b.txt"],"dirs":["dota_dutch_addons","dota_dutch_addons/a"]})"},

      {&health, "{}", R"({"sig":null,"mods":{},"checkedAt":0})"},
      // A record without `dismissed` is not dismissed; false is not written, true is; the same id
      // twice keeps the later record.
      {&health,
       R"({"sig":"s","mods":{"m_a":{"total":3,"dismissed":false},"m_b":[1,2,3,"g",1,5,true],)"
       R"("m_a":{"total":4,"extra":1}},"checkedAt":9})",
       R"({"sig":"s","mods":{"m_a":{"total":4,"present":0,"base":0,"sig":"","lost":0,"at":0},)"
       R"("m_b":{"total":1,"present":2,"base":3,"sig":"g","lost":1,"at":5,"dismissed":true}},"checkedAt":9})"},

      {&texts, "{}", R"({"items":[]})"},
      {&texts, R"({"items":[],"built":null})", R"({"items":[]})"},
      {&texts, R"({"items":[["dota","k","v"],{"key":"a","kind":"gameui","z":1}],"built":{}})",
       R"({"items":[{"kind":"dota","key":"k","value":"v","original":""},)"
       R"({"kind":"gameui","key":"a","value":"","original":""}],)"
       R"("built":{"key":null,"sig":"","missing":[],"at":0}})"},
      {&texts, R"([[],["k1","s",["x"],3,"boom"]])",
       R"({"items":[],"built":{"key":"k1","sig":"s","missing":["x"],"at":3,"error":"boom"}})"},

      // Missing random keys take the defaults; a stored empty list stays empty.
      {&random, R"({"enabled":true})", R"({"enabled":true,"groups":["terrains","huds","backgrounds","heroes"]})"},
      {&random, R"({"groups":[]})", R"({"enabled":false,"groups":[]})"},
      {&random, R"({"last":null})", R"({"enabled":false,"groups":["terrains","huds","backgrounds","heroes"]})"},
      {&random, R"([false,["huds"],{"a":[[1,{"b":null}]],"a":[2]}])",
       R"({"enabled":false,"groups":["huds"],"last":{"a":[2]}})"},

      {&console, "{}", R"({"settings":{},"extra":""})"},
      {&console, R"({"settings":{"b":1,"a":null,"b":[true]},"extra":"x","zz":0})",
       R"({"settings":{"b":[true],"a":null},"extra":"x"})"},
      {&console, R"([{"fps_max":240}])", R"({"settings":{"fps_max":240},"extra":""})"},
  };
  // Each failure prints the input text.
  for (const auto& c : cases) EXPECT_EQ((*c.record)(c.in), c.out) << c.in;
}

// ok turns a reader into a yes-or-no check. The readers of a deployed file, a health record, a
// text item and a built entry are also tested on their own.
TEST(GameRecords, RefusedForms) {
  const Reader deployed = ok(read_deployed), file = ok(read_deployed_file), fix = ok(read_english_fix),
               addons = ok(read_addon_texts), health = ok(read_health_state), rec = ok(read_health_rec),
               texts = ok(read_texts_state), item = ok(read_text_item), built = ok(read_texts_built),
               random = ok(read_random_state), console = ok(read_console_state);
  struct Case {
    const Reader* reader;
    const char* in;
  };
  // Refused forms include wrong member types, null where a value is required, and negative or
  // fractional counts. A scalar member named twice is refused, unlike a repeated name inside a
  // map. So is an array with more positions than the record has, such as six for the five-member
  // English fix.
  const Case cases[] = {
      {&deployed, "null"},
      {&deployed, R"([{},null,null,null,1])"},
      {&deployed, R"({"files":[]})"},
      {&deployed, R"({"files":null})"},
      {&deployed, R"({"mapsModId":1})"},
      {&deployed, R"({"files":{"a":null}})"},
      {&deployed, R"({"folder":"a","folder":"b"})"},
      {&deployed, "\"x\""},
      {&file, R"(["s",1,2,"m",5])"},
      {&file, R"({"size":-1})"},
      {&file, R"({"size":1.5})"},
      {&file, R"({"mtimeMs":null})"},
      {&file, R"({"mtimeMs":"1"})"},
      {&file, R"({"src":null})"},
      {&file, R"({"modId":"a","modId":"b"})"},
      {&fix, R"({"files":"1"})"},
      {&fix, R"({"builtAt":1.5})"},
      {&fix, R"({"sig":null})"},
      {&fix, R"([1])"},
      {&fix, R"(["",0,0,0,0,0])"},
      {&addons, R"({"files":null})"},
      {&addons, R"({"files":"a"})"},
      {&addons, R"({"files":[1]})"},
      {&addons, R"({"folder":1})"},
      {&health, R"({"mods":[]})"},
      {&health, R"({"mods":null})"},
      {&health, R"({"checkedAt":null})"},
      {&health, R"({"mods":{"a":"x"}})"},
      {&rec, R"([0,0,0,"",0,0,false,1])"},
      {&rec, R"({"dismissed":null})"},
      {&rec, R"({"total":-1})"},
      {&rec, R"({"sig":0})"},
      {&texts, R"({"items":null})"},
      {&texts, R"({"items":{}})"},
      {&texts, R"({"built":[1]})"},
      {&texts, R"({"built":"x"})"},
      {&texts, R"([[],null,1])"},
      {&item, R"([1])"},
      {&item, R"(["a","b","c","d","e"])"},
      {&item, R"({"original":null})"},
      {&built, R"({"missing":null})"},
      {&built, R"({"sig":null})"},
      {&built, R"({"at":"1"})"},
      {&random, R"({"groups":null})"},
      {&random, R"({"enabled":null})"},
      {&random, R"([true,[],null,1])"},
      {&random, R"({"groups":[1]})"},
      {&console, R"({"settings":[]})"},
      {&console, R"({"settings":null})"},
      {&console, R"({"extra":null})"},
      {&console, R"({"extra":"a","extra":"b"})"},
  };
  for (const auto& c : cases) EXPECT_FALSE((*c.reader)(test::strict_json(c.in))) << c.in;
}

// Each text is a whole state whose one nested record holds a form refused above, and read_state
// must fail rather than drop that record.
TEST(GameRecords, TheirFailuresFailTheWholeState) {
  const char* const cases[] = {
      R"({"console":{"settings":[]}})",
      R"({"englishFix":{"files":"1"}})",
      R"({"deployed":{"files":{"a":[1,2,3,4,5]}}})",
      R"({"deployed":{"files":{"a":{"size":-1}}}})",
      R"({"health":{"mods":{"a":[0,0,0,"",0,0,false,1]}}})",
      R"({"texts":{"items":null}})",
      R"({"random":{"groups":null}})",
  };
  for (const char* text : cases) EXPECT_FALSE(read_state(text)) << text;
}

TEST(GameRecords, ConsoleAndRandomInAManifest) {
  // The backup writer always writes both members, as null when the state has none.
  json::Value manifest = json::Value::object();
  write_console(manifest, std::nullopt);
  write_random(manifest, std::nullopt);
  EXPECT_EQ(json::dump_compact(manifest), R"({"console":null,"random":null})");

  // The four records of a sample state are written, pretty-printed, parsed strictly and read back,
  // and each must equal what was written.
  State s = test::sample_state(3, 2);
  manifest = json::Value::object();
  write_console(manifest, s.console);
  write_random(manifest, s.random);
  write_health(manifest, s.health);
  write_texts(manifest, s.texts);
  // The layout dump_pretty adds must still pass the strict parser.
  auto back = json::parse_strict(json::dump_pretty(manifest));
  ASSERT_TRUE(back);
  EXPECT_EQ(read_console_state((*back)["console"]).value(), *s.console);
  EXPECT_EQ(read_random_state((*back)["random"]).value(), *s.random);
  EXPECT_EQ(read_health_state((*back)["health"]).value(), *s.health);
  EXPECT_EQ(read_texts_state((*back)["texts"]).value(), *s.texts);
}

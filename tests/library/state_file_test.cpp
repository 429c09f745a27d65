/*
 * Tests the state file: reading its text or a parsed tree into State, writing State as pretty
 * text, and saving it to disk. read_both runs the text reader and the tree reader side by side and
 * requires equal outcomes, including the lists of refused mods and trash entries. The tests pin
 * the exact default text and the order and presence rules of root keys. They also cover which
 * malformed forms fail the whole file, how repeated keys resolve, how mods with unsafe paths are
 * dropped one by one, and that a failed save is only reported on stderr.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/json/json.hpp"
#include "core/library/state_file.hpp"
#include "support/library_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;

namespace {

// The exact bytes state_to_text gives for default_state: one-space indentation, no trailing
// newline, the fixed root keys in order and optional ones left out.
const char* const kDefaultStateText =
    "{\n"
    " \"v\": 1,\n"
    " \"mods\": {},\n"
    " \"order\": [],\n"
    " \"profiles\": [\n"
    "  {\n"
    "   \"id\": \"main\",\n"
    "   \"name\": \"Основной\",\n"
    "   \"enabled\": []\n"
    "  },\n"
    "  {\n"
    "   \"id\": \"clean\",\n"
    "   \"name\": \"Чистая Dota\",\n"
    "   \"enabled\": [],\n"
    "   \"builtin\": true\n"
    "  }\n"
    " ],\n"
    " \"activeProfile\": \"main\",\n"
    " \"settings\": {\n"
    "  \"gameDir\": null,\n"
    "  \"modFolder\": \"dota_123\",\n"
    "  \"mount\": \"language\",\n"
    "  \"gameLang\": \"english\",\n"
    "  \"autoRepair\": true,\n"
    "  \"notifications\": true,\n"
    "  \"theme\": \"system\",\n"
    "  \"ui\": \"kestrow\",\n"
    "  \"wallpaper\": \"aurora\",\n"
    "  \"liquid\": true,\n"
    "  \"closeToTray\": true,\n"
    "  \"newsNotify\": true,\n"
    "  \"uiLang\": null,\n"
    "  \"autostart\": false,\n"
    "  \"autoUpdate\": true,\n"
    "  \"updateUrl\": null\n"
    " },\n"
    " \"deployed\": null,\n"
    " \"migrated\": false,\n"
    " \"trash\": {},\n"
    " \"aliases\": {}\n"
    "}";

// read_state over the text, checked against the reader of a parsed tree.
json::Result<ReadStateResult> read_both(std::string_view text) {
  auto r = read_state(text);
  auto tree = json::parse_strict(text);
  // Text that does not parse counts as a failure of the tree path too, carrying the parser's
  // message.
  auto from_tree = tree ? read_state_value(*tree) : std::unexpected(tree.error());
  // Both readers must agree on success. When both succeed they must also agree on the state and on
  // each list of refused ids.
  EXPECT_EQ(bool(r), bool(from_tree)) << text;
  if (r && from_tree) {
    EXPECT_EQ(r->state, from_tree->state) << text;
    EXPECT_EQ(r->refused_mods, from_tree->refused_mods) << text;
    EXPECT_EQ(r->refused_trash, from_tree->refused_trash) << text;
  }
  // The text reader's result is the one returned.
  return r;
}

State read_ok(std::string_view text) {
  auto r = read_both(text);
  EXPECT_TRUE(r) << text << "\n" << (r ? "" : r.error());
  // On failure the default state is returned so the calling test can go on after the recorded
  // failure.
  if (!r) return default_state();
  // Text read through read_ok must not have dropped any mod or trash entry.
  EXPECT_TRUE(r->refused_mods.empty());
  EXPECT_TRUE(r->refused_trash.empty());
  return std::move(r->state);
}

// The written member `key` of the state read from `text`, compact; "<absent>" when not written.
std::string written_member(std::string_view text, std::string_view key) {
  auto v = state_to_value(read_ok(text));
  const json::Value* m = json::member(v, key);
  // A null from member means the writer left the key out.
  return m ? json::dump_compact(*m) : "<absent>";
}

}  // namespace

TEST(StateFile, DefaultStateIsWrittenByteForByte) {
  EXPECT_EQ(state_to_text(default_state()), kDefaultStateText);

  test::TempDir dir;
  // write_state_file must create the missing parent folders itself.
  auto path = dir / "data" / "nested" / "state.json";  // the folders do not exist yet
  ASSERT_TRUE(write_state_file(path, default_state()));
  EXPECT_EQ(test::read_file(path), kDefaultStateText);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(StateFile, EmptyObjectAndByteOrderMarkReadAsDefault) {
  EXPECT_EQ(read_ok("{}"), default_state());
  // A UTF-8 byte order mark and the whitespace around the object are skipped.
  EXPECT_EQ(read_ok("\xEF\xBB\xBF \n{}\r\n\t"), default_state());
  EXPECT_EQ(read_ok(kDefaultStateText), default_state());
  // null reads as unset wherever a root value may be unset.
  EXPECT_EQ(read_ok(R"({"deployed":null,"englishFix":null,"addonTexts":null,"newsSeen":null,"console":null,)"
                    R"("random":null,"health":null,"texts":null,"seenVersion":null})"),
            default_state());
}

TEST(StateFile, EveryRecordRoundTrips) {
  // A read of the written sample must equal the sample, and a second write must repeat the text
  // byte for byte, so writing is stable.
  State s = test::sample_state(12, 5);
  std::string text = state_to_text(s);
  auto back = read_both(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->refused_mods.empty());
  EXPECT_EQ(back->state, s);
  EXPECT_EQ(state_to_text(back->state), text);
}

// The text made with the mods' memo is byte for byte the plain one: after a switch (memo kept),
// after a mod's change, an added and a removed mod (memo made again), with no mods and with mods
// that need escaping.
TEST(StateFile, TextWithTheModsMemoIsThePlainText) {
  State s = test::sample_state(12, 5);
  // The memo starts empty. The calls below fill or replace it, as the pointer comparisons show.
  std::shared_ptr<const ModsTextMemo> memo;
  test::TempDir tmp;
  // Each step compares the memo text with the plain text, then checks the file written with the
  // memo.
  auto check = [&](std::string_view step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(state_to_text(s, memo), state_to_text(s));
    // The file is written from the same pieces, not joined first.
    ASSERT_TRUE(write_state_file(tmp / "state.json", s, memo));
    EXPECT_EQ(test::read_file(tmp / "state.json"), state_to_text(s));
  };
  check("first");
  // The first memo's address, used to tell whether later writes reused it.
  const auto* made = memo.get();
  s.profiles[0].enabled.pop_back();
  check("switch");
  // Changing only a profile's enabled list keeps the same memo object.
  EXPECT_EQ(memo.get(), made);
  // Quotes and a newline in a mod name must be escaped in the text. A changed mod leads to a new
  // memo.
  s.mods.find(s.order[3])->name = "Мод \"в кавычках\"\n";
  check("renamed");
  EXPECT_NE(memo.get(), made);
  auto extra = test::sample_mod(40);
  s.mods.insert_or_assign(extra.id, extra);
  check("added");
  // With no mods left the memo path must still give the plain text.
  s.mods = {};
  check("none");
}

TEST(StateFile, PresenceRulesOfRootKeys) {
  // The default state writes exactly these ten root keys in this order; the optional ones are
  // absent.
  auto v = state_to_value(default_state());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "mods", "order", "profiles", "activeProfile", "settings", "deployed",
                                            "migrated", "trash", "aliases"}));

  State s = test::sample_state(2, 2);
  keys.clear();
  auto full = state_to_value(s);
  for (const auto& [k, _] : full.items()) keys.push_back(k);
  // With optional values set, the writer appends them after the ten fixed keys, and the sample's
  // undeclared "futureKey" comes last.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "v",        "mods",    "order",   "profiles",   "activeProfile", "settings",      "deployed",
                      "migrated", "trash",   "aliases", "englishFix", "addonTexts",    "launchSetByUs", "everPatched",
                      "newsSeen", "console", "random",  "health",     "texts",         "seenVersion",   "futureKey"}));
  // trayHintShown is left out unless true. The key list above shows that sample_state leaves it
  // unset.
  s.trayHintShown = true;
  EXPECT_EQ(json::dump_compact(*json::member(state_to_value(s), "trayHintShown")), "true");
}

// A file with one root key alone writes back that member and leaves every other one as in the
// default state: no key's value lands in another key's field.
TEST(StateFile, EachRootKeyReachesOnlyItsOwnField) {
  auto members = [](const json::Value& v) {
    std::map<std::string, std::string> out;
    for (const auto& [k, m] : v.items()) out[k] = json::dump_compact(m);
    return out;
  };
  State sample = test::sample_state(2, 2);
  sample.trayHintShown = true;
  const auto full = state_to_value(sample);
  const auto defaults = members(state_to_value(default_state()));
  // 22 members: the 21 keys listed in the test above plus trayHintShown set here.
  ASSERT_EQ(full.size(), 22u);
  for (const auto& [key, value] : full.items()) {
    json::Value one = json::Value::object();
    one[key] = value;
    auto expected = defaults;
    expected[key] = json::dump_compact(value);
    // Reading the one-key object and writing it again may change only that key's member compared
    // with the defaults.
    EXPECT_EQ(members(state_to_value(read_ok(json::dump_compact(one)))), expected) << key;
  }
}

TEST(StateFile, AcceptedForms) {
  struct Case {
    const char* text;
    const char* key;
    const char* written;
  };
  // An optional text read as null is left out, while deployed is always written, as null when
  // unset. Flags that are false are left out. v takes any non-negative integer up to 4294967295,
  // the largest 32-bit unsigned value. Repeated keys keep their last value, and order keeps
  // duplicates and unknown ids as they stand.
  const Case cases[] = {
      {R"({"texts":null})", "texts", "<absent>"},
      {R"({"deployed":null})", "deployed", "null"},
      {R"({"v":7})", "v", "7"},
      {R"({"v":4294967295})", "v", "4294967295"},
      {R"({"v":0})", "v", "0"},
      {R"({"launchSetByUs":false})", "launchSetByUs", "<absent>"},
      {R"({"launchSetByUs":true})", "launchSetByUs", "true"},
      {R"({"everPatched":false,"trayHintShown":false})", "everPatched", "<absent>"},
      {R"({"newsSeen":"42"})", "newsSeen", R"("42")"},
      {R"({"seenVersion":"1.4.0"})", "seenVersion", R"("1.4.0")"},
      {R"({"aliases":{"m_a":"m_b","m_a":"m_c"}})", "aliases", R"({"m_a":"m_c"})"},
      {R"({"x":[1,1.5,"s"]})", "x", R"([1,1.5,"s"])"},
      {R"({"x":1,"v":2,"x":{"a":1,"a":2}})", "x", R"({"a":2})"},
      {R"({"order":["b","a","b","z"]})", "order", R"(["b","a","b","z"])"},
      {R"({"profiles":[]})", "profiles", "[]"},
      {R"({"activeProfile":"nowhere"})", "activeProfile", R"("nowhere")"},
      // A trash entry without `removedAt` counts as removed at 0 (purged at the next start).
      {R"({"trash":{"m_a":{"mod":{"id":"m_a"}}}})", "trash",
       R"({"m_a":{"mod":{"id":"m_a","name":"","category":"","categorySource":"","units":[],"hasMaps":false,)"
       R"("fileCount":0,"size":0,"heroes":[],"priority":false,"fingerprint":"","addedAt":0},"removedAt":0}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(written_member(c.text, c.key), c.written) << c.text;
}

TEST(StateFile, UndeclaredKeysFollowTheDeclaredOnesInFileOrder) {
  // seenVersion is declared, so it follows the fixed keys. Undeclared "zeta" and "alpha" come next
  // in the order first seen, and zeta takes its last value, whose own repeated "a" also resolves
  // to the last one.
  auto v = state_to_value(read_ok(R"({"zeta":1,"seenVersion":"2","alpha":[true],"v":3,"zeta":{"a":1,"a":2}})"));
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "mods", "order", "profiles", "activeProfile", "settings", "deployed",
                                            "migrated", "trash", "aliases", "seenVersion", "zeta", "alpha"}));
  EXPECT_EQ(json::dump_compact(v["zeta"]), R"({"a":2})");
  EXPECT_EQ(json::dump_compact(v["v"]), "3");
}

TEST(StateFile, RefusedForms) {
  const char* const cases[] = {
      // Not one JSON object.
      "",
      "   ",
      "[]",
      "null",
      "\"x\"",
      "{} x",
      "{}{}",
      "{",
      "{\"v\":1,}",
      // Root types and null where no value may be unset.
      R"({"migrated":"true"})",
      R"({"mods":null})",
      R"({"mods":[]})",
      R"({"order":null})",
      R"({"order":[1]})",
      R"({"profiles":null})",
      R"({"profiles":{}})",
      R"({"activeProfile":null})",
      R"({"settings":null})",
      R"({"settings":[]})",
      R"({"migrated":null})",
      R"({"trash":null})",
      R"({"trash":[]})",
      R"({"aliases":null})",
      R"({"aliases":{"a":1}})",
      R"({"aliases":{"a":null}})",
      R"({"launchSetByUs":null})",
      R"({"trayHintShown":1})",
      R"({"everPatched":"true"})",
      R"({"newsSeen":1})",
      R"({"seenVersion":false})",
      R"({"deployed":[[],null,null,null,1]})",
      // The format number.
      R"({"v":-1})",
      R"({"v":1.5})",
      R"({"v":1.0})",
      R"({"v":1e0})",
      R"({"v":4294967296})",
      R"({"v":"1"})",
      R"({"v":null})",
      // Repeated declared keys, at the root and inside records.
      R"({"v":1,"v":1})",
      R"({"mods":{},"order":[],"mods":{}})",
      R"({"settings":{"ui":"a","ui":"b"}})",
      R"({"trash":{"m_a":{"mod":{"id":"m_a"},"mod":{"id":"m_a"}}}})",
      R"({"trash":{"m_a":{"removedAt":1,"removedAt":2}}})",
      // Trash entries.
      R"({"trash":{"m_a":{"mod":null}}})",
      R"({"trash":{"m_a":[{"id":"m_a"},0,1]}})",
      R"({"trash":{"m_a":{"mod":{"id":"m_a"},"removedAt":1.5}}})",
      R"({"trash":{"m_a":"x"}})",
      R"({"trash":{"m_a":{"mod":[]}}})",
      // A bad mod, unit or profile anywhere fails the whole file.
      R"({"mods":{"m_a":{"size":-1}}})",
      R"({"mods":{"m_a":null}})",
      R"({"mods":{"m_a":[]}})",
      R"({"profiles":[{"id":"main"},[]]})",
      R"({"profiles":[{"enabled":null}]})",
      R"({"profiles":[{"id":"a","id":"b"}]})",
      R"({"settings":{"autostart":"yes"}})",
  };
  // read_both also requires the tree reader to fail, so both paths must refuse the same forms.
  for (const char* text : cases) EXPECT_FALSE(read_both(text)) << text;
}

TEST(StateFile, ModsAndTrashKeepFirstPlaceAndLastRecord) {
  // A trash entry may be an object or an array [mod, removedAt], and a missing removedAt reads as
  // 0. The repeated m_a keeps its first place with the second record's name, and m_c keeps its
  // first place with removedAt 7 from its array form.
  State s = read_ok(R"({"mods":{"m_a":{"id":"m_a","name":"1"},"m_b":{"id":"m_b"},"m_a":{"id":"m_a","name":"2"}},)"
                    R"("trash":{"m_c":{"mod":{"id":"m_c"},"removedAt":5},"m_d":[{"id":"m_d"}],)"
                    R"("m_c":[{"id":"m_c"},7]}})");
  std::vector<std::string> ids;
  for (const auto& [id, m] : s.mods) ids.push_back(id + "=" + m.name);
  EXPECT_EQ(ids, (std::vector<std::string>{"m_a=2", "m_b="}));
  ids.clear();
  for (const auto& [id, t] : s.trash) ids.push_back(id + "=" + std::to_string(t.removedAt));
  EXPECT_EQ(ids, (std::vector<std::string>{"m_c=7", "m_d=0"}));
}

TEST(StateFile, UnsafeNamesDropOnlyTheirMod) {
  // Each of these mods names a path that is not one of the program's plain names.
  auto r = read_both(
      R"({"mods":{)"
      R"("m_ok":{"id":"m_ok","units":[{"dir":"u0_dir.vpk","parts":["u0_000.vpk","u0_1024.vpk"],"files":3}],)"
      R"("preview":"preview.PNG"},)"
      R"("../evil":{"id":"../evil"},)"
      R"("m_key_differs":{"id":"m_x/../y"},)"
      R"("m_dir":{"id":"m_dir","units":[{"dir":"../../pak01_dir.vpk","parts":[]}]},)"
      R"("m_abs":{"id":"m_abs","units":[{"dir":"/etc/passwd"}]},)"
      R"("m_part":{"id":"m_part","units":[["u0_dir.vpk",["u0_000.vpk","..\\u0_001.vpk"]]]},)"
      R"("m_empty_unit":{"id":"m_empty_unit","units":[[]]},)"
      R"("m_preview":{"id":"m_preview","preview":"../../x.png"},)"
      R"("m_ok2":{"id":"m_ok2"}},)"
      R"("order":["m_ok","../evil","m_ok2"],)"
      R"("trash":{"m_t1":{"mod":{"id":"m_t1"}},"..":{"mod":{"id":".."}},"m_t2":{"mod":{"id":"m_t2","preview":"a/b"}}}})");
  // Unsafe mods do not fail the read. They are removed and listed under their map keys in file
  // order.
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->refused_mods, (std::vector<std::string>{"../evil", "m_key_differs", "m_dir", "m_abs", "m_part",
                                                       "m_empty_unit", "m_preview"}));
  // A trash entry is refused for an unsafe key or for an unsafe path inside its mod, such as the
  // preview "a/b".
  EXPECT_EQ(r->refused_trash, (std::vector<std::string>{"..", "m_t2"}));
  std::vector<std::string> kept;
  for (const auto& [id, _] : r->state.mods) kept.push_back(id);
  EXPECT_EQ(kept, (std::vector<std::string>{"m_ok", "m_ok2"}));
  EXPECT_EQ(r->state.trash.size(), 1u);
  EXPECT_TRUE(r->state.trash.contains("m_t1"));
  // The rest of the file is read as it stands; the loader repairs the order.
  EXPECT_EQ(r->state.order, (std::vector<std::string>{"m_ok", "../evil", "m_ok2"}));
}

TEST(StateFile, SaveFailureIsOnlyReported) {
  test::TempDir dir;
  test::write_file(dir / "file", "x");
  // The data folder cannot be created under a regular file.
  auto path = dir / "file" / "state.json";
  // A regular file where the data folder should be makes write_state_file fail.
  EXPECT_FALSE(write_state_file(path, default_state()));
  testing::internal::CaptureStderr();
  // save_state reports the failure rather than returning it: one stderr line that starts with
  // "save state: ", carries a message and ends in a newline.
  save_state(path, default_state());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("save state: ")) << err;
  EXPECT_TRUE(err.ends_with("\n"));
  EXPECT_GT(err.size(), std::string("save state: \n").size());

  // A later save to a good place writes the whole state.
  State s = test::sample_state(3, 3);
  save_state(dir / "state.json", s);
  // read_state alone, without the tree check, must give back a state equal to the one saved.
  auto back = read_state(test::read_file(dir / "state.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->state, s);
}

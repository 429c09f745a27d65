/*
 * Tests the settings record: reading a JSON object into Settings, writing it back with every
 * declared key in a fixed order, and the checks that replace unfit folder names and game languages
 * with defaults. Reading refuses wrong types, null on keys that may not be unset, and repeated
 * keys. Undeclared keys are kept and written after the declared ones. A lookup from key text to
 * SettingsField and a writer for the "settings" member are also checked.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/library/settings_record.hpp"

using namespace zelv;
using namespace zelv::library;

namespace {

// The compact text of default Settings in declared order, with the three nullable texts written as
// null.
constexpr const char* kDefaults =
    R"({"gameDir":null,"modFolder":"dota_123","mount":"language","gameLang":"english","autoRepair":true,)"
    R"("notifications":true,"theme":"system","ui":"kestrow","wallpaper":"aurora","liquid":true,"closeToTray":true,)"
    R"("newsNotify":true,"uiLang":null,"autostart":false,"autoUpdate":true,"updateUrl":null})";

// Parses strictly, reads and writes compactly. Text that does not parse and a refused record give
// distinct strings.
std::string settings_rewritten(std::string_view text) {
  auto v = json::parse_strict(text);
  if (!v) return "bad json";
  auto s = settings_from_value(*v);
  if (!s) return "error: " + s.error();
  return json::dump_compact(settings_to_value(*s));
}

}  // namespace

TEST(SettingsRecord, ReadAndWrittenBack) {
  // Every declared key is always written, unset texts as null.
  EXPECT_EQ(settings_rewritten("{}"), kDefaults);
  // Explicit nulls on the nullable texts read the same as absent keys.
  EXPECT_EQ(settings_rewritten(R"({"gameDir":null,"uiLang":null,"updateUrl":null})"), kDefaults);
  // Undeclared keys, the empty key and case variants of declared ones follow in file order, a
  // repeated one at its first place with its last value.
  EXPECT_EQ(settings_rewritten(R"({"accent":"teal","GameDir":"x","":1,"look21":true,"accent":"red"})"),
            std::string(kDefaults, std::string_view(kDefaults).size() - 1) +
                R"(,"accent":"red","GameDir":"x","":1,"look21":true})");

  struct Case {
    const char* in;
    const char* key;
    const char* written;
  };
  const Case cases[] = {
      {R"({"gameDir":"/g"})", "gameDir", R"("/g")"},
      {R"({"uiLang":"ru"})", "uiLang", R"("ru")"},
      {R"({"updateUrl":"https://u"})", "updateUrl", R"("https://u")"},
      {R"({"autostart":true})", "autostart", "true"},
      {R"({"autoUpdate":false})", "autoUpdate", "false"},
      // Any string is taken as it stands (new values are validated by the caller).
      {R"({"mount":"other"})", "mount", R"("other")"},
      {R"({"theme":""})", "theme", R"("")"},
      {R"({"gameLang":"koreana"})", "gameLang", R"("koreana")"},
  };
  // Only the member named by the case is compared, so the other defaults need not be spelled out.
  for (const auto& c : cases) {
    auto v = json::parse(settings_rewritten(c.in));
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(json::dump_compact((*v)[c.key]), c.written) << c.in;
  }
}

TEST(SettingsRecord, RefusedForms) {
  const char* const cases[] = {
      "null",
      "[]",
      "\"x\"",
      R"({"autostart":"yes"})",
      R"({"autostart":null})",
      R"({"modFolder":null})",
      R"({"mount":1})",
      R"({"gameDir":1})",
      R"({"uiLang":false})",
      R"({"updateUrl":{}})",
      R"({"liquid":0})",
      R"({"ui":"a","ui":"b"})",
  };
  // Every text here is valid JSON, so the refusal must come from settings_from_value, not from the
  // parser.
  for (const char* text : cases) {
    auto v = json::parse_strict(text);
    ASSERT_TRUE(v) << text;
    EXPECT_FALSE(settings_from_value(*v)) << text;
  }
}

TEST(SettingsRecord, ModFolderMustBeAPlainFolderOfItsOwn) {
  struct Case {
    const char* stored;
    const char* read;
  };
  // Names that are empty or dot paths are replaced by the default "dota_123", as are names with a
  // separator or drive mark, a space or non-ASCII letters, or the reserved names in any case.
  // "dota_" followed by a language word is also replaced, even when the word is not an accepted
  // game language or differs in case. Close variants such as "dota_englishx" or "dota_" are kept
  // as stored.
  const Case cases[] = {
      {"dota_123", "dota_123"},
      {"mods", "mods"},
      {"my-mods.v2", "my-mods.v2"},
      {"dota_mods", "dota_mods"},
      {"dota_", "dota_"},
      {"dota_englishx", "dota_englishx"},
      {"", "dota_123"},
      {".", "dota_123"},
      {"..", "dota_123"},
      {"../x", "dota_123"},
      {"a/b", "dota_123"},
      {"a\\b", "dota_123"},
      {"/abs", "dota_123"},
      {"C:", "dota_123"},
      {"dota", "dota_123"},
      {"DOTA", "dota_123"},
      {"core", "dota_123"},
      {"dota_russian", "dota_123"},
      {"dota_English", "dota_123"},
      {"dota_dutch", "dota_123"},
      {"dota_schinese", "dota_123"},
      {"мои моды", "dota_123"},
      {"a b", "dota_123"},
  };
  for (const auto& c : cases) {
    json::Value v = json::Value::object();
    v["modFolder"] = c.stored;
    auto s = settings_from_value(v);
    // An unfit folder never refuses the record; it is only replaced.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->modFolder, c.read) << c.stored;
  }
}

TEST(SettingsRecord, GameLanguageOnlyFromTheTable) {
  // Only exact lower-case table entries are kept. Anything else, including text shaped like launch
  // options or a path, reads as "english" without refusing the record.
  const std::pair<const char*, const char*> cases[] = {
      {"english", "english"}, {"russian", "russian"}, {"schinese", "schinese"},
      {"latam", "latam"},     {"dutch", "english"},   {"Russian", "english"},
      {"", "english"},        {"-novid", "english"},  {"russian -console", "english"},
      {"../x", "english"},
  };
  for (const auto& [stored, read] : cases) {
    json::Value v = json::Value::object();
    v["gameLang"] = stored;
    auto s = settings_from_value(v);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->gameLang, read) << stored;
  }
}

TEST(SettingsRecord, FieldKeysAndEntryWriter) {
  EXPECT_EQ(settings_field_key("gameDir"), SettingsField::gameDir);
  EXPECT_EQ(settings_field_key("updateUrl"), SettingsField::updateUrl);
  EXPECT_EQ(settings_field_key("newsNotify"), SettingsField::newsNotify);
  // The lookup is exact: a case variant, trailing space or empty key gives no field.
  EXPECT_EQ(settings_field_key("GameDir"), std::nullopt);
  EXPECT_EQ(settings_field_key(""), std::nullopt);
  EXPECT_EQ(settings_field_key("gameDir "), std::nullopt);

  json::Value obj = json::Value::object();
  // write_settings_entry stores the given value under "settings" as it is, keeping its own member
  // order, b before a.
  write_settings_entry(obj, json::Value::object());
  EXPECT_EQ(json::dump_pretty(obj), "{\n \"settings\": {}\n}");
  obj = json::Value::object();
  write_settings_entry(obj, *json::parse(R"({"b":1,"a":[true]})"));
  EXPECT_EQ(json::dump_pretty(obj), "{\n \"settings\": {\n  \"b\": 1,\n  \"a\": [\n   true\n  ]\n }\n}");
}

TEST(SettingsRecord, RoundTripWithUndeclaredKeys) {
  Settings s;
  s.gameDir = "/games/dota 2 beta/game";
  s.modFolder = "zelv";
  s.mount = "gameinfo";
  s.autoRepair = false;
  s.uiLang = "en";
  // Undeclared keys in other_keys take part in equality, so the round trip must keep them.
  s.other_keys["favorites"] = json::Value::array({"a", "b"});
  s.other_keys["usageStats"] = false;
  auto back = settings_from_value(settings_to_value(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

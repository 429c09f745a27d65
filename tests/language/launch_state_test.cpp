/*
 * Tests evaluate_launch_options, which checks a launch option line against the -language option a
 * target language needs. It also tests the JSON forms of its result and of the stored launch
 * options per user.
 */
#include <gtest/gtest.h>

#include "core/language/launch_state.hpp"

namespace zelv::language {
namespace {

TEST(LaunchState, FirstLanguageOptionDecides) {
  const std::optional<std::string> no_manifest;
  const std::optional<std::string> dutch_manifest = std::string("Dutch");
  // The cases show these rules. The first -language option decides: its name matches regardless of
  // case, and its value is lowercased into given. A -language with no value counts as no option.
  // With no option, ok comes through Steam when the manifest language matches the target
  // regardless of case. An explicit option overrides the manifest. Unicode white space separates
  // words, and lowercasing reaches non-ASCII letters too.
  struct Case {
    std::string_view current;
    std::optional<std::string> manifest;
    bool ok;
    std::optional<std::string> given;
    bool via_steam;
  } cases[] = {
      {"-LANGUAGE DuTcH", no_manifest, true, "dutch", false},
      {"-novid -language dutch -high", no_manifest, true, "dutch", false},
      {"-languagedutch", dutch_manifest, true, std::nullopt, true},  // a longer word is not the option
      {"-novid -language", dutch_manifest, true, std::nullopt, true},
      {"-novid -language", no_manifest, false, std::nullopt, false},
      {"-language dutch -language english", no_manifest, true, "dutch", false},
      {"-language english -language dutch", dutch_manifest, false, "english", false},
      {"", dutch_manifest, true, std::nullopt, true},
      {"", std::string("english"), false, std::nullopt, false},
      {"\xC2\xA0-language\xE3\x80\x80"
       "dutch\t",
       no_manifest, true, "dutch", false},  // Unicode white space
      {"-language \xC3\x84", no_manifest, false, "\xC3\xA4", false},
  };
  for (const Case& c : cases) {
    const LaunchState s = evaluate_launch_options(c.current, "dutch", c.manifest);
    EXPECT_EQ(s.ok, c.ok) << c.current;
    EXPECT_EQ(s.given, c.given) << c.current;
    EXPECT_EQ(s.viaSteam, c.via_steam) << c.current;
    // required is built from the target language, and current is the line exactly as given.
    EXPECT_EQ(s.required, "-language dutch");
    EXPECT_EQ(s.current, c.current);
  }
}

TEST(LaunchState, JsonForms) {
  // With no state the JSON is null.
  EXPECT_TRUE(launch_state_to_json(std::nullopt).is_null());
  // viaSteam is written only when true, while given is written as null when there is none. current
  // keeps the line untouched, spaces included.
  EXPECT_EQ(launch_state_to_json(evaluate_launch_options(" -language English ", "dutch", std::nullopt)).dump(),
            R"({"ok":false,"given":"english","required":"-language dutch","current":" -language English "})");
  EXPECT_EQ(launch_state_to_json(evaluate_launch_options("", "russian", std::string("russian"))).dump(),
            R"({"ok":true,"given":null,"viaSteam":true,"required":"-language russian","current":""})");
  EXPECT_FALSE(launch_connected(std::nullopt));
  // launch_connected follows ok.
  EXPECT_TRUE(launch_connected(evaluate_launch_options("-language dutch", "dutch", std::nullopt)));

  // mtimeMs is written as a float, so 0 becomes 0.0.
  const LaunchOptionsEntry entries[] = {{"1", "-novid", 1700000000000.5}, {"2", "", 0}};
  EXPECT_EQ(
      launch_options_to_json(entries).dump(),
      R"([{"user":"1","launchOptions":"-novid","mtimeMs":1700000000000.5},{"user":"2","launchOptions":"","mtimeMs":0.0}])");
}

}  // namespace
}  // namespace zelv::language

/*
 * Tests the JSON form of a merge manifest, which holds archive paths, mod ids and a file count.
 * Writing must produce compact text with keys in the fixed order parts, mods, files. Reading that
 * text must give back an equal value.
 */
#include <gtest/gtest.h>

#include "core/merge/manifest.hpp"

namespace zelv::merge {
namespace {

TEST(Manifest, CompactBytesInKeyOrder) {
  MergeManifest m{{"/data/merged/merged_0123456789abcdef_000.vpk", "/data/merged/merged_0123456789abcdef_001.vpk",
                   "/data/merged/merged_0123456789abcdef_002.vpk"},
                  {"m_a", "m_b"},
                  42};
  auto bytes = manifest_to_json(m);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(
      *bytes,
      R"({"parts":["/data/merged/merged_0123456789abcdef_000.vpk","/data/merged/merged_0123456789abcdef_001.vpk",)"
      R"("/data/merged/merged_0123456789abcdef_002.vpk"],"mods":["m_a","m_b"],"files":42})");
  EXPECT_EQ(manifest_from_json(*bytes), m);

  // One part, no mods and zero files; each backslash of the Windows path is written escaped, so it
  // appears doubled in the JSON.
  auto empty = manifest_to_json({{"C:\\m\\merged_k_000.vpk"}, {}, 0});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, R"({"parts":["C:\\m\\merged_k_000.vpk"],"mods":[],"files":0})");
}

// The .json suffix is added after the full name instead of replacing the .vpk extension.
TEST(Manifest, PathIsTheDirectoryFileWithJsonAppended) {
  EXPECT_EQ(manifest_path("/d/merged/merged_abc_dir.vpk"), std::filesystem::path("/d/merged/merged_abc_dir.vpk.json"));
}

TEST(Manifest, ReadingIsStrictAboutItsOwnKeys) {
  const MergeManifest good{{"/p_000.vpk"}, {"m"}, 3};
  struct Case {
    const char* text;
    bool ok;
  };
  // Accepted: leading bytes before the object, outer whitespace, any key order, and unknown keys
  // of any shape. Rejected: a missing or repeated key, a wrong type, a negative or fractional
  // count, a non-object, trailing text, a cut-off object and empty input.
  const Case cases[] = {
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":3})", true},
      {"\xEF\xBB\xBF{\"parts\":[\"/p_000.vpk\"],\"mods\":[\"m\"],\"files\":3}", true},
      {R"( {"files":3,"extra":{"a":[1]},"mods":["m"],"parts":["/p_000.vpk"]} )", true},
      {R"({"parts":["/p_000.vpk"],"mods":["m"]})", false},
      {R"({"parts":["/p_000.vpk"],"files":3})", false},
      {R"({"mods":["m"],"files":3})", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":3,"files":3})", false},
      {R"({"parts":["/p_000.vpk"],"parts":["/p_000.vpk"],"mods":["m"],"files":3})", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":"3"})", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":-3})", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":3.5})", false},
      {R"({"parts":"/p_000.vpk","mods":["m"],"files":3})", false},
      {R"({"parts":[7],"mods":["m"],"files":3})", false},
      {R"({"parts":["/p_000.vpk"],"mods":null,"files":3})", false},
      {R"([["/p_000.vpk"],["m"],3])", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":3} x)", false},
      {R"({"parts":["/p_000.vpk"],"mods":["m"],"files":3)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto m = manifest_from_json(c.text);
    EXPECT_EQ(m.has_value(), c.ok) << c.text;
    // Every accepted case must read back as the same manifest.
    if (m && c.ok) {
      EXPECT_EQ(*m, good) << c.text;
    }
  }
}

}  // namespace
}  // namespace zelv::merge

/*
 * Tests the name checks that guard mod ids, unit file names, preview names, relative paths and
 * game folders, using lists of accepted and refused strings, and has_valid_names across a whole
 * record.
 */
#include <gtest/gtest.h>

#include "core/fsutil/fsutil.hpp"
#include "core/library/names.hpp"
#include "core/library/records.hpp"
#include "support/library_fixtures.hpp"

using namespace zelv;
using namespace zelv::library;

// Ids made by new_id with any of the four prefixes, and the fixture ids for n below 50, must all
// pass.
TEST(Names, ModIds) {
  // Every id the program makes passes, whatever the prefix.
  for (const char* prefix : {"m", "p", "h", "d"}) EXPECT_TRUE(is_valid_mod_id(fsutil::new_id(prefix)));
  for (int n = 0; n < 50; ++n) EXPECT_TRUE(is_valid_mod_id(test::mod_id(n)));
  for (const char* ok : {"m_loyw3v28a1b2c3", "a", "main", "A-Z_0", "m_x"}) EXPECT_TRUE(is_valid_mod_id(ok)) << ok;
  // 64 characters passes and 65 fails, so 64 is the length limit.
  EXPECT_TRUE(is_valid_mod_id(std::string(64, 'a')));
  for (const char* bad : {"", ".", "..", "../m_a", "m_a/..", "a/b", "a\\b", "C:", "m a", "m.a", "мод", "m_a\n"})
    EXPECT_FALSE(is_valid_mod_id(bad)) << bad;
  EXPECT_FALSE(is_valid_mod_id(std::string(65, 'a')));
  // Built with an explicit length of 3 so the NUL byte stays inside the string instead of ending
  // it.
  EXPECT_FALSE(is_valid_mod_id(std::string("m\0a", 3)));
}

TEST(Names, UnitFiles) {
  for (const char* ok : {"u0_dir.vpk", "u1_dir.vpk", "u12_dir.vpk"}) EXPECT_TRUE(is_valid_unit_dir(ok)) << ok;
  // A unit directory is a bare lower-case name: u, digits, then _dir.vpk; a missing or non-digit
  // index, a path or a trailing slash fails.
  for (const char* bad : {"", "u_dir.vpk", "ux_dir.vpk", "u0_DIR.vpk", "u0_dir.vpk/", "../u0_dir.vpk", "pak01_dir.vpk",
                          "u0_000.vpk", "/lib/m_a/u0_dir.vpk", "u0_dir.vpkx", "U0_dir.vpk"})
    EXPECT_FALSE(is_valid_unit_dir(bad)) << bad;
  // The part number after the underscore needs at least three digits: u0_00.vpk fails while
  // u3_1024.vpk and u0_65535.vpk pass.
  for (const char* ok : {"u0_000.vpk", "u0_007.vpk", "u1_012.vpk", "u3_1024.vpk", "u0_65535.vpk"})
    EXPECT_TRUE(is_valid_unit_part(ok)) << ok;
  for (const char* bad : {"", "u0_00.vpk", "u0_dir.vpk", "u0_0a0.vpk", "u0_000.vpk.bak", "../u0_000.vpk", "u0_000",
                          "x0_000.vpk", "u0__000.vpk"})
    EXPECT_FALSE(is_valid_unit_part(bad)) << bad;
}

TEST(Names, PreviewsAndPaths) {
  for (const char* ok : {"preview.png", "preview.JPEG", "preview.webp", "a b.gif"})
    EXPECT_TRUE(is_valid_preview_name(ok)) << ok;
  // A preview name must be one component: no separators of either kind, no drive colon, no
  // newline, and not . or ..
  for (const char* bad : {"", ".", "..", "../x.png", "a/b.png", "a\\b.png", "/x.png", "C:x.png", "x\n.png"})
    EXPECT_FALSE(is_valid_preview_name(bad)) << bad;

  for (const char* ok : {"a.txt", "resource/x_dutch.txt", "a/b/c"}) EXPECT_TRUE(is_plain_relative_path(ok)) << ok;
  // A plain relative path uses forward slashes between non-empty components, none of them . or ..,
  // with no leading slash, trailing slash, backslash or drive.
  for (const char* bad : {"", "/a", "a/", "a//b", "a/../b", "./a", "a\\b", "..", "C:/a"})
    EXPECT_FALSE(is_plain_relative_path(bad)) << bad;
}

TEST(Names, WholeModRecords) {
  ModRec m = test::sample_mod(3);
  EXPECT_TRUE(has_valid_names(m));
  // A record with only an id, no units and no preview still passes.
  ModRec no_units;
  no_units.id = "m_a";
  EXPECT_TRUE(has_valid_names(no_units));

  auto with = [&](auto change) {
    ModRec c = m;
    change(c);
    return has_valid_names(c);
  };
  EXPECT_FALSE(with([](ModRec& c) { c.id = "../x"; }));
  EXPECT_FALSE(with([](ModRec& c) { c.units[0].dir = "/abs/u0_dir.vpk"; }));
  // A bad name in any part of any unit makes the whole record fail.
  EXPECT_FALSE(with([](ModRec& c) { c.units.back().parts.push_back("u0_000.vpk/.."); }));
  EXPECT_FALSE(with([](ModRec& c) { c.preview = "../../p.png"; }));
  // A default Unit has an empty dir, which is not a valid unit dir.
  EXPECT_FALSE(with([](ModRec& c) { c.units.push_back(Unit{}); }));
  // The preview is optional: removing it keeps the record valid.
  EXPECT_TRUE(with([](ModRec& c) { c.preview.reset(); }));
}

TEST(Names, GameFolders) {
  for (const char* ok : {"dota_123", "dota_dutch", "dota_russian_addons", "mods", "a.b-c_d"})
    EXPECT_TRUE(is_valid_game_subfolder(ok)) << ok;
  // dota, Dota and CORE are refused although they are otherwise plain names.
  for (const char* bad : {"", ".", "..", "dota", "Dota", "CORE", "a/b", "../x", "a b", "мод", "a:b"})
    EXPECT_FALSE(is_valid_game_subfolder(bad)) << bad;
  // The mod folder check is stricter than the subfolder check: dota_dutch and dota_bulgarian are
  // refused while dota_russian_addons passes.
  EXPECT_FALSE(is_valid_mod_folder("dota_dutch"));
  EXPECT_FALSE(is_valid_mod_folder("dota_bulgarian"));
  EXPECT_TRUE(is_valid_mod_folder("dota_russian_addons"));
}

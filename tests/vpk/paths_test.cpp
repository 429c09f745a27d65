/*
 * Checks which VPK entry paths count as safe to extract, and that entry_target joins a safe path
 * under a root with slashes normalized while refusing one that climbs out of the root.
 */
#include <gtest/gtest.h>

#include "core/vpk/paths.hpp"

using namespace zelv::vpk;

TEST(VpkEntryPaths, SafeToExtract) {
  const char* safe[] = {
      "a.txt", "materials/models/rock.vmat_c", "x/.gitkeep",      "maps/dota.vpk", "a\\b.txt", "..a/b",
      "a/b..", "name with spaces/x",           "ресурсы/файл.txt"};
  const char* unsafe[] = {"",           "/etc/passwd", "\\windows\\x", "../x",     "a/../../x", "a/..", "..",
                          ".",          "./a",         "a//b",         "a/",       "a\\",       "C:x",  "c:/windows",
                          "a/b:stream", "a/ /b",       "a/.. /b",      "a/... /b", "a/. ./b"};
  for (const char* p : safe) EXPECT_TRUE(is_safe_entry_path(p)) << p;
  for (const char* p : unsafe) EXPECT_FALSE(is_safe_entry_path(p)) << p;
  // A string literal would stop at the NUL, so the three-byte string is built with an explicit
  // length.
  EXPECT_FALSE(is_safe_entry_path(std::string("a\0b", 3)));
}

TEST(VpkEntryPaths, TargetInsideTheRoot) {
  EXPECT_EQ(entry_target("/lib/m1", "maps\\dota.vpk"), std::filesystem::path("/lib/m1/maps/dota.vpk"));
  EXPECT_EQ(entry_target("/lib/m1", "../m2/x"), std::nullopt);
}

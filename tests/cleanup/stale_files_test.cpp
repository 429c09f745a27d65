/*
 * Checks the cleanup of merged package files and of leftover pak files in a game language folder.
 * merge_key_of takes the key out of a merged file's own name. unused_merged_files lists files in
 * the merged folder whose key no deployed source shares. remove_stale_language_paks deletes
 * certain pak files from one language folder and refuses other folder names.
 */
#include "core/cleanup/stale_files.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.hpp"

namespace zelv::cleanup {
namespace {
namespace fs = std::filesystem;

// Returns the file and folder names directly inside folder, as a set for comparing contents.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(MergeKey, FromTheLastComponentOfAMergedPackagesFiles) {
  struct Case {
    const char* path;
    std::optional<std::string> key;
  };
  // The key sits between merged_ and the trailing _dir or number part. The prefix matches without
  // case while the key keeps its own case, and a .json suffix is allowed. Only the last path
  // component counts, in either slash style. An empty key, no trailing part, or a name not
  // starting with merged_ gives none.
  const Case cases[] = {
      {"merged_aaa_dir.vpk", "aaa"},
      {"/data/merged/merged_aaa_000.vpk", "aaa"},
      {"C:\\data\\merged\\MERGED_Bb1_dir.vpk.json", "Bb1"},
      {"merged_aaa_dir.vpk.json", "aaa"},
      {"/data/merged_aaa/pending_dir.vpk", std::nullopt},  // only the file's own name counts
      {"merged__dir.vpk", std::nullopt},
      {"merged_aaa", std::nullopt},
      {"premerged_aaa_dir.vpk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_key_of(c.path), c.key) << c.path;
}

TEST(UnusedMergedFiles, OlderMergesAndForeignNamesAreListed) {
  test::TempDir tmp;
  const fs::path merged = tmp / "merged";
  for (const char* n :
       {"merged_aaa_dir.vpk", "merged_aaa_000.vpk", "merged_aaa_dir.vpk.json", "merged_bbb_dir.vpk", "pending_dir.vpk"})
    test::write_file(merged / n, "x");
  // One game file is deployed from merged_aaa, and another from a library unit outside the merged
  // folder.
  library::Deployed deployed;
  library::DeployedFile file;
  file.src = (merged / "merged_aaa_dir.vpk").string();
  deployed.files.insert_or_assign("pak05_dir.vpk", file);
  file.src = (tmp / "library" / "m_1" / "u0_dir.vpk").string();
  deployed.files.insert_or_assign("pak02_dir.vpk", file);

  auto names = [](const std::vector<fs::path>& paths) {
    std::set<std::string> out;
    for (const auto& p : paths) out.insert(p.filename().string());
    return out;
  };
  // The aaa files share the deployed key and stay. bbb has another key and pending has none, so
  // both are listed, as paths inside the merged folder.
  const auto unused = unused_merged_files(merged, deployed);
  for (const auto& p : unused) EXPECT_EQ(p.parent_path(), merged);
  EXPECT_EQ(names(unused), (std::set<std::string>{"merged_bbb_dir.vpk", "pending_dir.vpk"}));
  EXPECT_EQ(unused_merged_files(merged, std::nullopt).size(), 5u) << "nothing deployed: everything is unused";
  // A missing folder lists nothing rather than failing.
  EXPECT_TRUE(unused_merged_files(tmp / "missing", deployed).empty());
}

TEST(StaleLanguagePaks, OnlyTheProgramsPakFilesInALanguageFolderGo) {
  test::TempDir tmp;
  const fs::path game = tmp / "game";
  // Each folder gets pak01 and pak02 files in mixed case, a text file, and a folder named like a
  // pak file.
  for (const char* folder : {"dota_dutch", "dota", "dota_dutch_addons", "DOTA_ADDONS"}) {
    for (const char* n : {"pak01_dir.vpk", "pak01_000.vpk", "pak02_dir.vpk", "PAK02_000.VPK", "notes.txt"})
      test::write_file(game / folder / n, "x");
    test::write_file(game / folder / "pak03_dir.vpk" / "inside.txt", "a folder, not a pak file");
  }

  // Only the pak02 files go, whatever their case. pak01, the text file and the pak-named folder
  // with its contents all stay.
  remove_stale_language_paks(game, "dota_dutch");
  EXPECT_EQ(names_in(game / "dota_dutch"),
            (std::set<std::string>{"pak01_dir.vpk", "pak01_000.vpk", "notes.txt", "pak03_dir.vpk"}));
  EXPECT_TRUE(fs::exists(game / "dota_dutch" / "pak03_dir.vpk" / "inside.txt"));

  // The base folder, an addons folder in any case, a path leaving the game folder and an empty
  // name are all refused. Each folder keeps its six entries: five files and the pak-named folder.
  for (const char* refused : {"dota", "dota_dutch_addons", "DOTA_ADDONS", "../game/dota", ""}) {
    remove_stale_language_paks(game, refused);
  }
  for (const char* folder : {"dota", "dota_dutch_addons", "DOTA_ADDONS"})
    EXPECT_EQ(names_in(game / folder).size(), 6u) << folder;
  remove_stale_language_paks(game, "dota_missing");  // nothing to list: nothing happens
}

}  // namespace
}  // namespace zelv::cleanup

// The whole back end without a window: a fresh data folder, mods imported from files, folders and
// archives, placed in a fake game by the scheduled sync, and taken out again, through request
// methods only.
#include <gtest/gtest.h>

#include <chrono>

#include "controller/runtime/deadlines.hpp"
#include "core/library/records.hpp"
#include "features/cleanup_game.hpp"
#include "importer/import_support.hpp"
#include "support/game_fixture.hpp"
#include "support/placed_game.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace zelv {
namespace {
namespace fs = std::filesystem;

// Fires every deadline that is due by then (a sync runs on a job thread) and waits for the jobs.
void run_deadlines(test::GameFixture& f) {
  controller::run_due_deadlines(f.ctl, f.ctl->now() + std::chrono::hours(1));
  f.ctl->jobs().join_all();
}

// Three mods from three kinds of source: a single package, a VPK set in a folder, a zip archive.
json::Value mod_sources(const fs::path& src) {
  test::write_file(src / "Hat.vpk", test::single_vpk({"materials/hat.vmt"}, "hat"));
  test::VpkBuilder set;
  set.add("materials/set.vmt", "set data", 0);
  set.write(src / "Set Folder", "pack");
  test::ZipBuilder()
      .add("inner/zipped_dir.vpk", test::single_vpk({"materials/z.vmt"}, "zip"))
      .write(src / "Zipped.zip");
  json::Value paths =
      json::Value::array({(src / "Hat.vpk").string(), (src / "Set Folder").string(), (src / "Zipped.zip").string()});
  return json::Value::array({paths});
}

std::vector<std::string> paks_in(const fs::path& folder) {
  std::vector<std::string> names = test::names_in(folder);
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("pak"); });
  return names;
}

class Headless : public ::testing::TestWithParam<const char*> {};

TEST_P(Headless, ImportPlaceAndTakeOutAgainThroughRequestsOnly) {
  const std::string mount = GetParam();
  test::GameFixture f(test::game_with_sample_texts());
  library::State state = library::default_state();
  state.settings.mount = mount;
  state.settings.gameDir = f.game().string();  // as the start-up stores the folder it found
  f.start(state);
  const auto before = test::tree_of(f.game());

  const json::Value answer = f.call("importPaths", mod_sources(f.data().parent_path() / "src"));
  ASSERT_EQ(answer["added"].size(), 3u) << answer.dump();
  run_deadlines(f);

  const fs::path mods = f.game() / (mount == "gameinfo" ? "dota_123" : "dota_dutch");
  const std::vector<std::string> expected =
      mount == "gameinfo" ? std::vector<std::string>{"pak02_dir.vpk", "pak03_dir.vpk", "pak03_000.vpk", "pak04_dir.vpk"}
                          : std::vector<std::string>{"pak02_dir.vpk", "pak03_dir.vpk", "pak03_000.vpk", "pak04_dir.vpk",
                                                     "pak05_dir.vpk"};  // and the English texts
  auto sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(paks_in(mods), sorted);
  json::Value view = f.call("view");
  EXPECT_EQ(view["status"]["pending"], false) << view["status"].dump();
  EXPECT_TRUE(view["status"]["error"].is_null()) << view["status"].dump();
  EXPECT_EQ(view["status"]["patched"], mount == "gameinfo");
  ASSERT_EQ(view["mods"].size(), 3u);

  // Switching the set folder's mod off takes its two files out at the next sync.
  const std::string set_id = view["mods"][1]["id"].get<std::string>();
  f.call("toggle", json::Value::array({set_id, false}));
  run_deadlines(f);
  EXPECT_EQ(paks_in(mods).size(), sorted.size() - 2) << "the set's directory file and archive are gone";
  f.call("toggle", json::Value::array({set_id, true}));
  run_deadlines(f);
  EXPECT_EQ(paks_in(mods), sorted);

  EXPECT_EQ(f.call("removeFromGame")["ok"], true);
  EXPECT_EQ(test::tree_of(f.game()), before);
  EXPECT_EQ(f.ctl->lock_state()->library.state.mods.size(), 3u) << "the library keeps its mods";

  // The command-line cleanup after another placement leaves the game as clean.
  EXPECT_EQ(f.call("view")["activeProfile"], "clean");
  f.call("activateProfile", json::Value::array({"main"}));
  run_deadlines(f);
  ASSERT_FALSE(paks_in(mods).empty());
  EXPECT_TRUE(features::cleanup_game(*f.ctl).ok());
  EXPECT_EQ(test::tree_of(f.game()), before);
}

INSTANTIATE_TEST_SUITE_P(BothMounts, Headless, ::testing::Values("gameinfo", "language"));

}  // namespace
}  // namespace zelv

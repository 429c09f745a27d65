// A folder of the game that is a link to a folder outside it, holding someone else's files: the
// mount folder, the add-on texts folder, or an add-on's folder inside it. The apply, the removal
// from the game and `--cleanup-game` neither write nor delete anything through it, and say which
// folder it is: before the program placed anything there, and after it did.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controller/game/sync.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
#include "support/generated_mods.hpp"
#include "support/library_store.hpp"
#include "support/placed_game.hpp"
#include "support/temp_dir.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;

// The English add-on text the language mount copies for the game language English, and the copy's
// place in the carrier's add-on texts folder.
constexpr const char* kGameAddonText = "dota_addons/pack/resource/addon_english.txt";
constexpr const char* kAddonCopy = "dota_dutch_addons/pack/resource/addon_dutch.txt";
// A temporary file of the program's form whose writer is long gone (no process has that id): a
// sweep of leftovers would take it.
constexpr const char* kDeadTemp = "addon_dutch.txt.zelv-4194399-1.tmp";

struct LinkCase {
  const char* name;
  const char* linked;    // the folder of the game that is the link
  const char* named;     // the folder the refusal names, inside the game
  const char* leads_to;  // where that one really lies, inside the outside folder ("" for itself)
  bool mount_folder;     // every pak name in it is the program's: it is never cleared through a link
  std::map<std::string, std::string> theirs;  // the outside folder's files
};

const std::vector<LinkCase>& link_cases() {
  static const std::vector<LinkCase> cases = {
      {"MountFolder",
       "dota_dutch",
       "dota_dutch",
       "",
       true,
       {{"pak02_dir.vpk", "theirs 02"},
        {"pak05_dir.vpk", "theirs 05"},
        {"pak09_dir.vpk", "theirs 09"},
        {".zelv-staging/pak04_dir.vpk", "theirs 04"},
        {"maps/dota.vpk", "their map"},
        {"readme.txt", "theirs"}}},
      {"AddonTextsFolder",
       "dota_dutch_addons",
       "dota_dutch_addons/pack/resource",
       "pack/resource",
       false,
       {{"pack/resource/addon_dutch.txt", "their text"},
        {std::string("pack/resource/") + kDeadTemp, "theirs"},
        {"notes.txt", "theirs"}}},
      {"AddonsResourceFolder",
       "dota_dutch_addons/pack/resource",
       "dota_dutch_addons/pack/resource",
       "",
       false,
       {{"addon_dutch.txt", "their text"}, {kDeadTemp, "theirs"}, {"localization/other_dutch.txt", "theirs"}}},
  };
  return cases;
}

class GameLinks : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {
 protected:
  GameLinks() : f(test::game_with_sample_texts()) {}

  void SetUp() override {
    i18n::set_lang("en");
    test::write_file(f.game() / kGameAddonText, "\"lang\" { \"Tokens\" { \"A\" \"English\" } }");
    library::State state = library::default_state();
    state.settings.mount = "language";
    state.settings.gameLang = "english";
    state.settings.gameDir = f.game().string();
    const std::string id = "m_one";
    state.order.push_back(id);
    state.profiles[0].enabled.push_back(id);
    state.mods.insert_or_assign(id, test::write_generated_mod(f.data() / "library", id));
    f.start(state);
    for (const auto& [rel, bytes] : row().theirs) test::write_file(outside / rel, bytes);
  }

  void TearDown() override { i18n::set_lang("ru"); }

  const LinkCase& row() const { return link_cases()[std::get<0>(GetParam())]; }
  bool after_an_apply() const { return std::get<1>(GetParam()); }

  bool sync() {
    auto action = f.ctl->lock_action();
    const bool ok = controller::run_sync(*f.ctl, false, true);
    f.ctl->flush_host();
    return ok;
  }

  // The game's folder becomes a link to the outside folder: what stood there goes.
  void link_out() {
    const fs::path linked = f.game() / row().linked;
    fs::remove_all(linked);
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(outside.path(), linked);
  }

  // The refusal, as the user reads it.
  std::string refusal() const {
    fs::path leads_to = fs::canonical(outside.path());
    if (*row().leads_to) leads_to /= row().leads_to;
    return i18n::tr(
        "Папка {0} ведёт за пределы папки игры, в {1}. Zelvora ничего там не пишет и не удаляет — замени ссылку "
        "обычной папкой.",
        {fsutil::path_string(f.game() / row().named), fsutil::path_string(leads_to)});
  }

  std::vector<std::string> error_toasts() {
    std::vector<std::string> out;
    for (const auto& t : f.toasts())
      if (t.value("kind", "") == "error") out.push_back(t.value("text", ""));
    return out;
  }

  test::GameFixture f;
  test::TempDir outside;
};

TEST_P(GameLinks, NothingOutsideTheGameChangesAndTheFolderIsNamed) {
  if (after_an_apply()) {
    ASSERT_TRUE(sync());
    ASSERT_TRUE(fs::exists(f.game() / "dota_dutch" / "pak02_dir.vpk"));
    ASSERT_TRUE(fs::exists(f.game() / kAddonCopy));
  }
  link_out();
  const auto theirs = test::tree_of(outside.path());

  // The apply stops, shown as any failed apply is: a toast and the status's error.
  EXPECT_FALSE(sync());
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(error_toasts(), std::vector<std::string>{refusal()});
  EXPECT_EQ(f.ctl->lock_state()->status.error, refusal());

  // A mount folder is refused whatever it holds; an add-on folder once the record names something
  // of the program's there.
  const bool holds_ours = row().mount_folder || after_an_apply();
  const json::Value removed = f.call("removeFromGame");
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(removed["ok"], !holds_ours);
  if (holds_ours) {
    EXPECT_EQ(error_toasts(), (std::vector<std::string>{refusal(), refusal()}));
  }

  testing::internal::CaptureStderr();
  const CleanupGameOutcome cleaned = cleanup_game(*f.ctl);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(cleaned.ok(), !holds_ours) << err;
  if (holds_ours) {
    ASSERT_EQ(cleaned.failures.size(), 1u) << err;
    EXPECT_NE(cleaned.failures[0].find(refusal()), std::string::npos) << cleaned.failures[0];
  }
  EXPECT_TRUE(fs::is_symlink(f.game() / row().linked)) << "the link itself stays too";
}

INSTANTIATE_TEST_SUITE_P(Links, GameLinks, ::testing::Combine(::testing::Range<std::size_t>(0, 3), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(link_cases()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "AfterAnApply" : "BeforeTheFirstApply");
                         });

}  // namespace
}  // namespace zelv::features

// A folder of the game that is a link to a folder outside it, holding someone else's files (the
// mount folder, the add-on texts folder or an add-on's folder inside it, the game's "dota" folder
// kept elsewhere, the console's "cfg" folder), or a link to nothing. The apply, the removal from
// the game, `--cleanup-game` and the console options neither write nor delete anything through
// it, and name that link: before the program placed anything there, and after it did. An apply
// that refuses changes nothing in the game at all.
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

// What the removal from the game and --cleanup-game do with the row's link.
enum class Removal {
  Refused,              // always: every pak name in a mount folder is the program's
  RefusedAfterAnApply,  // once something of the program's lies behind it
  Done,                 // nothing of the program's is behind it
};

struct LinkCase {
  const char* name;
  const char* mount;   // the mount method
  const char* linked;  // the folder of the game that is the link; the refusal names it
  const char* target;  // where it points: below the outside folder ("" for itself), or below the game
  bool in_game;        // the target is in the game folder, and nothing is there
  bool moved;          // what stood there was moved to the outside folder: the game's folder kept elsewhere
  bool apply_refused;
  Removal removal;
  bool console_refused;
  std::map<std::string, std::string> theirs;  // the outside folder's files
};

const std::vector<LinkCase>& link_cases() {
  static const std::vector<LinkCase> cases = {
      {"MountFolder",
       "language",
       "dota_dutch",
       "",
       false,
       false,
       true,
       Removal::Refused,
       false,
       {{"pak02_dir.vpk", "theirs 02"},
        {"pak05_dir.vpk", "theirs 05"},
        {"pak09_dir.vpk", "theirs 09"},
        {".zelv-staging/pak04_dir.vpk", "theirs 04"},
        {"maps/dota.vpk", "their map"},
        {"readme.txt", "theirs"}}},
      {"MountFolderToNothingOutside",
       "language",
       "dota_dutch",
       "not-yet",
       false,
       false,
       true,
       Removal::Refused,
       false,
       {{"readme.txt", "theirs"}}},
      {"MountFolderToNothingInTheGame",
       "language",
       "dota_dutch",
       "nowhere",
       true,
       false,
       true,
       Removal::Done,
       false,
       {}},
      {"AddonTextsFolder",
       "language",
       "dota_dutch_addons",
       "",
       false,
       false,
       true,
       Removal::RefusedAfterAnApply,
       false,
       {{"pack/resource/addon_dutch.txt", "their text"},
        {std::string("pack/resource/") + kDeadTemp, "theirs"},
        {"notes.txt", "theirs"}}},
      {"AddonsResourceFolder",
       "language",
       "dota_dutch_addons/pack/resource",
       "",
       false,
       false,
       true,
       Removal::RefusedAfterAnApply,
       false,
       {{"addon_dutch.txt", "their text"}, {kDeadTemp, "theirs"}, {"localization/other_dutch.txt", "theirs"}}},
      {"DotaFolder", "gameinfo", "dota", "", false, true, true, Removal::RefusedAfterAnApply, true, {}},
      {"CfgFolder",
       "language",
       "dota/cfg",
       "",
       false,
       false,
       false,
       Removal::Done,
       true,
       {{"autoexec.cfg", "their config\r\n"}, {"autoexec.cfg.zelv-4194399-1.tmp", "theirs"}}},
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
    state.settings.mount = row().mount;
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
  bool language_mount() const { return std::string_view(row().mount) == "language"; }
  fs::path mount_folder() const { return f.game() / (language_mount() ? "dota_dutch" : "dota_123"); }

  bool sync() {
    auto action = f.ctl->lock_action();
    const bool ok = controller::run_sync(*f.ctl, false, true);
    f.ctl->flush_host();
    return ok;
  }

  // The game's folder becomes a link: what stood there goes, or is moved to where it leads.
  void link_out() {
    const fs::path linked = f.game() / row().linked;
    if (row().moved) fs::copy(linked, outside.path(), fs::copy_options::recursive);
    fs::remove_all(linked);
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(row().in_game ? fs::path(row().target) : outside / row().target, linked);
  }

  // The refusal, as the user reads it.
  std::string refusal() const {
    const std::string link = fsutil::path_string(f.game() / row().linked);
    if (row().in_game)
      return i18n::tr(
          "Папка {0} — ссылка на {1}, а там ничего нет. Zelvora не пишет через такую ссылку — замени её обычной "
          "папкой или удали.",
          {link, fsutil::path_string(fs::canonical(f.game()) / row().target)});
    fs::path leads_to = fs::canonical(outside.path());
    if (*row().target) leads_to /= row().target;
    return i18n::tr(
        "Папка {0} ведёт за пределы папки игры, в {1}. Zelvora ничего там не пишет и не удаляет — замени ссылку "
        "обычной папкой.",
        {link, fsutil::path_string(leads_to)});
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

TEST_P(GameLinks, NothingOutsideTheGameChangesAndTheLinkIsNamed) {
  if (after_an_apply()) {
    ASSERT_TRUE(sync());
    ASSERT_TRUE(fs::exists(mount_folder() / "pak02_dir.vpk"));
    ASSERT_EQ(fs::exists(f.game() / kAddonCopy), language_mount());
  }
  link_out();
  const auto theirs = test::tree_of(outside.path());
  std::vector<std::string> refusals;

  // A refused apply is shown as any failed apply is (a toast and the status's error) and changes
  // nothing in the game: no folder is filled for a mount that cannot follow.
  const auto game_before = test::tree_of(f.game());
  EXPECT_EQ(sync(), !row().apply_refused);
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  if (row().apply_refused) {
    refusals.push_back(refusal());
    EXPECT_EQ(test::tree_of(f.game()), game_before);
    EXPECT_EQ(f.ctl->lock_state()->status.error, refusal());
  }
  EXPECT_EQ(error_toasts(), refusals);

  const bool removal_refused =
      row().removal == Removal::Refused || (row().removal == Removal::RefusedAfterAnApply && after_an_apply());
  const json::Value removed = f.call("removeFromGame");
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(removed["ok"], !removal_refused);
  if (removal_refused) refusals.push_back(refusal());
  EXPECT_EQ(error_toasts(), refusals);

  testing::internal::CaptureStderr();
  const CleanupGameOutcome cleaned = cleanup_game(*f.ctl);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(cleaned.ok(), !removal_refused) << err;
  if (removal_refused) {
    ASSERT_EQ(cleaned.failures.size(), 1u) << err;
    EXPECT_NE(cleaned.failures[0].find(refusal()), std::string::npos) << cleaned.failures[0];
  }

  // The console options are written beside gameinfo.gi's folder, in its "cfg" folder.
  json::Value args = json::Value::array();
  args.push_back(json::Value{{"showFps", json::Value{{"on", true}, {"value", 1}}}});
  args.push_back("");
  const json::Value saved = f.call("consoleSave", std::move(args));
  EXPECT_EQ(test::tree_of(outside.path()), theirs);
  EXPECT_EQ(saved["ok"], !row().console_refused);
  if (row().console_refused) refusals.push_back(refusal());
  EXPECT_EQ(error_toasts(), refusals);

  EXPECT_TRUE(fs::is_symlink(f.game() / row().linked)) << "the link itself stays too";
}

INSTANTIATE_TEST_SUITE_P(Links, GameLinks,
                         ::testing::Combine(::testing::Range<std::size_t>(0, link_cases().size()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(link_cases()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "AfterAnApply" : "BeforeTheFirstApply");
                         });

}  // namespace
}  // namespace zelv::features

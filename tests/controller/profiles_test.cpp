/*
 * Drives the createProfile, renameProfile, deleteProfile and activateProfile commands through
 * DataFolderController. Each test then reads the saved state file, the undo history labels and the
 * toasts, and checks whether a sync and a view refresh were asked for. Each state here has two
 * mods and includes the built-in clean profile. The tests check that new profiles go in before it
 * and that it cannot be renamed or deleted. They also check that only deleting a profile, or
 * activating another one, records a history step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_fixture.hpp"
#include "support/library_fixtures.hpp"

using namespace zelv;
using namespace zelv::controller;
using test::args;

namespace {

using Strings = std::vector<std::string>;

using test::kA, test::kB;

// A user profile; fields left unset keep the defaults of Profile.
library::Profile user_profile(std::string id, std::string name, Strings enabled = {}) {
  library::Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.enabled = std::move(enabled);
  return p;
}

// Two mods, both on in "main"; the profiles as given (default: "main", "clean").
library::State state_with_profiles(std::vector<library::Profile> profiles = {}, std::string active = "main") {
  auto s = test::state_with({test::store_mod(kA, "Alpha"), test::store_mod(kB, "Beta")});
  s.profiles[0].enabled = {kA, kB};
  // A given list replaces the whole default one, so each caller passes the built-in profile
  // itself.
  if (!profiles.empty()) s.profiles = std::move(profiles);
  s.activeProfile = std::move(active);
  return s;
}

Strings profile_ids(const library::State& s) {
  Strings ids;
  for (const auto& p : s.profiles) ids.push_back(p.id);
  return ids;
}

TEST(Profiles, CreateAddsAProfileBeforeTheBuiltInOne) {
  test::DataFolderController f(state_with_profiles());
  // Surrounding spaces are trimmed, and the source main gives its enabled list to the copy.
  auto created = f.call("createProfile", args("  Турнир  ", "main"));
  ASSERT_TRUE(created.is_object());
  const std::string id = created["id"];
  EXPECT_TRUE(id.starts_with("p_"));
  EXPECT_EQ(json::dump_compact(created),
            R"({"id":")" + id + R"(","name":"Турнир","enabled":[")" + kA + R"(",")" + kB + R"("]})");
  auto s = f.saved();
  // The new profile goes just before clean, after main.
  EXPECT_EQ(profile_ids(s), (Strings{"main", id, "clean"}));
  EXPECT_EQ(s.profiles[1].name, "Турнир");
  EXPECT_EQ(s.profiles[1].enabled, (Strings{kA, kB}));
  EXPECT_EQ(s.activeProfile, "main");
  // Creating records no undo step but still asks for a sync and a view.
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_TRUE(f.view_requested());
  EXPECT_TRUE(f.toasts().empty());
}

TEST(Profiles, CreateNameRuleAndSources) {
  test::DataFolderController f(state_with_profiles());
  struct Case {
    json::Value name;
    json::Value source;
    std::string stored;
    Strings enabled;
  };
  // 50 characters in all; the stored name keeps the first 40, which are all ASCII here.
  const std::string fifty = std::string(45, 'a') + "ёёёёё";
  // A blank name gets the default name. An unknown, empty or clean source leaves nothing enabled,
  // while main copies both mods.
  for (const auto& c : {Case{"   ", nullptr, "Новый профиль", {}}, Case{fifty, "nope", std::string(40, 'a'), {}},
                        Case{"Копия", "", "Копия", {}}, Case{"Копия", "clean", "Копия", {}},
                        Case{"Копия", "main", "Копия", {kA, kB}}}) {
    auto created = f.call("createProfile", args(c.name, c.source));
    EXPECT_EQ(created["name"], c.stored) << c.name;
    EXPECT_EQ(created["enabled"], json::string_array(c.enabled)) << c.source;
    EXPECT_FALSE(created.contains("builtin"));
  }
  // Names need not be unique; ids are.
  auto s = f.saved();
  // Two profiles plus five created gives seven, and clean is still last. Indexes 3 and 4 are the
  // third and fourth copies, which share a name.
  ASSERT_EQ(s.profiles.size(), 7u);
  EXPECT_EQ(s.profiles.back().id, "clean");
  EXPECT_NE(s.profiles[3].id, s.profiles[4].id);
  EXPECT_EQ(s.profiles[3].name, s.profiles[4].name);

  // The default name follows the interface language.
  i18n::set_lang("en");
  EXPECT_EQ(f.call("createProfile")["name"], "New profile");
}

TEST(Profiles, RenameChangesOnlyAUserProfilesName) {
  auto s = state_with_profiles(
      {user_profile("main", "Основной"), user_profile("p_work", "Work"), library::builtin_profiles()[1]});
  test::DataFolderController f(s);
  // The tab and the spaces around the name are trimmed.
  EXPECT_TRUE(f.call("renameProfile", args("p_work", "\tРабота  ")).is_null());
  EXPECT_EQ(f.saved().profiles[1].name, "Работа");
  EXPECT_TRUE(f.sync_scheduled());

  const auto before = test::read_file(f.dir / "state.json");
  // The built-in profile, a blank name, the same name and an unknown id all leave the state file
  // byte for byte the same.
  for (const auto& a : {args("clean", "Моды"), args("p_work", "   "), args("p_work", "Работа"), args("p_nope", "X")}) {
    // Resets the scheduled calls, so the checks below see only this call.
    f.clear_deadlines();
    EXPECT_TRUE(f.call("renameProfile", a).is_null());
    EXPECT_EQ(test::read_file(f.dir / "state.json"), before) << a;
    EXPECT_TRUE(f.sync_scheduled()) << a;  // asked for in every case
    EXPECT_TRUE(f.view_requested()) << a;
  }
  // A 41-character name is cut to 40.
  f.call("renameProfile", args("main", std::string(41, 'n')));
  EXPECT_EQ(f.saved().profiles[0].name, std::string(40, 'n'));
  EXPECT_TRUE(f.history_labels().empty());
}

TEST(Profiles, DeletingTheLastUserProfileIsRefused) {
  test::DataFolderController f(state_with_profiles());
  const auto before = test::read_file(f.dir / "state.json");
  // The refusal comes back both as an error object and as an error toast, and no sync is asked
  // for, unlike the other cases that change nothing.
  EXPECT_EQ(f.call("deleteProfile", args("main")), (json::Value{{"error", "Нельзя удалить последний профиль"}}));
  EXPECT_EQ(test::read_file(f.dir / "state.json"), before);
  EXPECT_TRUE(f.history_labels().empty());
  EXPECT_FALSE(f.sync_scheduled());
  auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], (json::Value{{"text", "Нельзя удалить последний профиль"}, {"kind", "error"}}));

  // The built-in profile and unknown ids: nothing changes, the sync and the view are still asked for.
  for (const char* id : {"clean", "p_nope"}) {
    f.clear_deadlines();
    EXPECT_TRUE(f.call("deleteProfile", args(id)).is_null());
    EXPECT_EQ(test::read_file(f.dir / "state.json"), before);
    EXPECT_TRUE(f.history_labels().empty());
    EXPECT_TRUE(f.sync_scheduled());
    EXPECT_TRUE(f.view_requested());
  }
  EXPECT_EQ(f.toasts().size(), 1u);
}

TEST(Profiles, DeletingTheActiveProfileActivatesAnotherUserProfile) {
  // The built-in profile stands before the user's other profile: it must not take over.
  auto s = state_with_profiles(
      {user_profile("main", "Основной", {kA}), library::builtin_profiles()[1], user_profile("p_work", "Work", {kB})});
  test::DataFolderController f(s);
  // The next active profile is the first user profile left, p_work, which is chosen over clean
  // even though clean stands earlier.
  EXPECT_TRUE(f.call("deleteProfile", args("main")).is_null());
  auto saved = f.saved();
  EXPECT_EQ(profile_ids(saved), (Strings{"clean", "p_work"}));
  EXPECT_EQ(saved.activeProfile, "p_work");
  EXPECT_EQ(f.history_labels(), Strings{"Удалён профиль «Основной»"});
  EXPECT_TRUE(f.sync_scheduled());
  EXPECT_EQ(f.call("view")["activeProfile"], "p_work");

  // Undo puts main back at its old place and makes it active again.
  EXPECT_EQ(f.call("undo"), (json::Value{{"ok", true}}));
  saved = f.saved();
  EXPECT_EQ(profile_ids(saved), (Strings{"main", "clean", "p_work"}));
  EXPECT_EQ(saved.activeProfile, "main");
}

TEST(Profiles, DeletingAnInactiveProfileKeepsTheActiveOne) {
  auto s = state_with_profiles(
      {user_profile("main", "Основной"), user_profile("p_work", "Work"), library::builtin_profiles()[1]}, "main");
  test::DataFolderController f(s);
  f.call("deleteProfile", args("p_work"));
  auto saved = f.saved();
  EXPECT_EQ(profile_ids(saved), (Strings{"main", "clean"}));
  EXPECT_EQ(saved.activeProfile, "main");
  EXPECT_EQ(f.history_labels(), Strings{"Удалён профиль «Work»"});
}

TEST(Profiles, ActivateRecordsAStepOnlyForAnotherProfile) {
  auto s = state_with_profiles(
      {user_profile("main", "Основной", {kA}), user_profile("p_work", "Work", {kB}), library::builtin_profiles()[1]},
      "p_work");
  test::DataFolderController f(s);
  i18n::set_lang("en");

  // Activating the current profile or an unknown one records no step, but still asks for a sync
  // and a view.
  for (const char* id : {"p_work", "p_nope"}) {
    EXPECT_TRUE(f.call("activateProfile", args(id)).is_null());
    EXPECT_TRUE(f.history_labels().empty()) << id;
    EXPECT_TRUE(f.sync_scheduled()) << id;  // asked for in every case
    EXPECT_TRUE(f.view_requested()) << id;
  }
  EXPECT_EQ(f.saved().activeProfile, "p_work");

  // The user's profile keeps its stored name in the label; the built-in one is translated.
  f.call("activateProfile", args("main"));
  EXPECT_EQ(f.saved().activeProfile, "main");
  EXPECT_TRUE(f.sync_scheduled());
  f.call("activateProfile", args("clean"));
  EXPECT_EQ(f.saved().activeProfile, "clean");
  // The newest step comes first.
  EXPECT_EQ(f.history_labels(), (Strings{"Profile “Clean Dota”", "Profile “Основной”"}));

  // The view follows: the clean profile has nothing on.
  auto view = f.call("view");
  EXPECT_EQ(view["activeProfile"], "clean");
  // The view counts no mods as enabled under clean.
  EXPECT_EQ(view["totals"]["enabled"], 0);
}

}  // namespace

#include "features/health.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "features/game_fingerprint.hpp"
#include "i18n/i18n.hpp"
#include "support/game_fixture.hpp"
#include "support/library_store.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::features {
namespace {
namespace fs = std::filesystem;
using library::HealthRec;

// The game files a hero mod replaces, as the game's package lists them.
std::vector<std::string> axe_files(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(fmt::format("models/heroes/axe/axe_part{}.vmdl_c", i));
  return out;
}
const std::vector<std::string> kCoreFiles = {"shaders/vfx/glow.vcs", "shaders/vfx/water.vcs"};

std::vector<std::pair<std::string, std::string>> package(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& p : paths) files.emplace_back(p, "data of " + p);
  return files;
}

test::FakeGameOptions game_with(int axe, bool dota = true, bool core = true) {
  test::FakeGameOptions o;
  if (dota) {
    o.pak01_files = package(axe_files(axe));
    o.pak01_files.emplace_back("resource/localization/dota_english.txt", "texts");
  }
  if (core) o.core_pak01_files = package(kCoreFiles);
  return o;
}

// A game update: the game's own package rewritten with `axe` of the hero's files.
void update_game(const fs::path& game, int axe) {
  test::VpkBuilder b;
  for (const auto& [path, data] : game_with(axe).pak01_files) b.add(path, data);
  b.write(game / "dota", "pak01");
}

// Five mods: one whose ten files the game holds (plus maps and helper files, which take no part),
// one whose files the game no longer has, one without a file list, one with maps only, and one
// that replaces files of the core package.
library::State health_state(const test::GameFixture& f) {
  auto state = library::default_state();
  state.settings.gameDir = f.game().string();
  for (const auto& [id, name] : {std::pair{"m_axe", "Axe"}, std::pair{"m_old", "Old"}, std::pair{"m_bare", "Bare"},
                                 std::pair{"m_maps", "Maps"}, std::pair{"m_core", "Core"}}) {
    state.mods.insert_or_assign(id, test::store_mod(id, name));
    state.order.push_back(id);
  }
  auto axe = axe_files(10);
  axe.push_back("maps/dota.vpk");
  axe.push_back("zxc/readme.txt");
  test::write_mod_paths(f.data(), "m_axe", axe);
  test::write_mod_paths(f.data(), "m_old", {"models/heroes/tinker/gone.vmdl_c", "models/heroes/tinker/gone2.vmdl_c"});
  test::write_mod_paths(f.data(), "m_maps", {"maps/dota.vpk"});
  test::write_mod_paths(f.data(), "m_core", kCoreFiles);
  return state;
}

library::HealthState health_of(test::GameFixture& f) {
  return f.ctl->lock_state()->library.state.health.value_or(library::HealthState{});
}

// total, present, base, lost, dismissed
struct Counts {
  std::uint64_t total, present, base, lost;
  bool dismissed = false;
  bool operator==(const Counts&) const = default;
};
std::map<std::string, Counts> counts_of(const library::HealthState& h) {
  std::map<std::string, Counts> out;
  for (const auto& [id, r] : h.mods) out[id] = {r.total, r.present, r.base, r.lost, r.dismissed};
  return out;
}

json::Value toast(std::string text, const char* kind) { return json::Value{{"text", std::move(text)}, {"kind", kind}}; }

// The silent run as the scheduler starts it when the health deadline passes.
void run_health_deadline(test::GameFixture& f) {
  controller::schedule_health_check(*f.ctl, 0);
  EXPECT_TRUE(controller::run_due_deadlines(f.ctl, f.ctl->now()).health);
  f.ctl->jobs().join_all();
  f.ctl->flush_host();
}

TEST(HealthCheck, AGameUpdateThatDropsFilesIsReportedAndCanBeAccepted) {
  test::GameFixture f(game_with(10));
  f.start(health_state(f));

  EXPECT_EQ(f.call("checkHealth"), (json::Value{{"checked", 5}, {"broken", {"m_old"}}}));
  EXPECT_EQ(f.toasts(), (std::vector<json::Value>{toast("Проверено. Внимания требуют: Old", "info")}));
  EXPECT_EQ(counts_of(health_of(f)), (std::map<std::string, Counts>{{"m_axe", {10, 10, 10, 0}},
                                                                    {"m_old", {2, 0, 0, 0}},
                                                                    {"m_bare", {0, 0, 0, 0}},
                                                                    {"m_maps", {0, 0, 0, 0}},
                                                                    {"m_core", {2, 2, 2, 0}}}));
  const std::string fp_before = game_fingerprint(f.game());
  EXPECT_EQ(test::saved_state(f.data()).health->sig, fp_before);

  // The update drops three of the hero's files; the silent run notices and notifies, without toasts.
  update_game(f.game(), 7);
  ASSERT_NE(game_fingerprint(f.game()), fp_before);
  run_health_deadline(f);
  auto h = health_of(f);
  EXPECT_EQ(counts_of(h).at("m_axe"), (Counts{10, 7, 10, 3}));
  EXPECT_EQ(h.sig, game_fingerprint(f.game()));
  EXPECT_EQ(h.mods.at("m_axe").sig, game_fingerprint(f.game()));
  EXPECT_EQ(f.host->notifications(),
            (std::vector<std::pair<std::string, std::string>>{{"После обновления Dota могли сломаться моды", "Axe"}}));
  EXPECT_EQ(f.toasts().size(), 1u) << "the silent run shows no toast";
  EXPECT_FALSE(f.ctl->lock_state()->upkeep.health_running);

  // The user accepts the mod as it is now.
  EXPECT_EQ(f.call("healthDismiss", {"m_axe"}), json::Value());
  EXPECT_EQ(counts_of(health_of(f)).at("m_axe"), (Counts{10, 7, 7, 0, true}));
  EXPECT_EQ(counts_of(*test::saved_state(f.data()).health).at("m_axe"), (Counts{10, 7, 7, 0, true}));
  const std::string saved = test::read_file(f.data() / "state.json");
  EXPECT_EQ(f.call("healthDismiss", {"m_unknown"}), json::Value());
  EXPECT_EQ(test::read_file(f.data() / "state.json"), saved);

  // The next update brings the files back: the best count rises again and nothing is lost.
  update_game(f.game(), 10);
  EXPECT_EQ(f.call("checkHealth"), (json::Value{{"checked", 5}, {"broken", json::Value::array()}}));
  EXPECT_EQ(counts_of(health_of(f)).at("m_axe"), (Counts{10, 10, 10, 0}));
  EXPECT_EQ(f.toasts().back(), toast("Проверено. Внимания требуют: Old", "info"));
}

TEST(HealthCheck, WithTheGameUnchangedTheSilentRunExaminesOnlyModsWithoutRecords) {
  test::GameFixture f(game_with(10));
  f.start(health_state(f));
  EXPECT_EQ(check_health(*f.ctl, false, false), (json::Value{{"checked", 5}, {"broken", {"m_old"}}}));
  const auto first = health_of(f);

  EXPECT_EQ(check_health(*f.ctl, false, false), (json::Value{{"checked", 0}}));
  EXPECT_EQ(health_of(f), first) << "nothing stored";

  // A mod added since, and one removed: only the new one is examined; the removed one's record goes.
  test::write_mod_paths(f.data(), "m_new", axe_files(4));
  {
    auto st = f.ctl->lock_state();
    auto& s = st->library.state;
    s.mods.insert_or_assign("m_new", test::store_mod("m_new", "New"));
    s.order.push_back("m_new");
    s.mods.erase("m_bare");
    s.order.erase(std::find(s.order.begin(), s.order.end(), "m_bare"));
  }
  EXPECT_EQ(check_health(*f.ctl, false, false), (json::Value{{"checked", 1}, {"broken", json::Value::array()}}));
  const auto after = health_of(f);
  EXPECT_EQ(counts_of(after).at("m_new"), (Counts{4, 4, 4, 0}));
  EXPECT_FALSE(after.mods.contains("m_bare"));
  for (const char* id : {"m_axe", "m_old", "m_core"}) EXPECT_EQ(after.mods.at(id), first.mods.at(id)) << id;

  EXPECT_EQ(f.call("checkHealth")["checked"], 5) << "the request examines every mod";
  EXPECT_TRUE(f.host->notifications().empty()) << "the game never changed";
}

TEST(HealthCheck, AnEmptyLibraryIsCheckedOnceForTheFingerprint) {
  test::GameFixture f(game_with(10));
  auto state = library::default_state();
  state.settings.gameDir = f.game().string();
  f.start(state);

  EXPECT_EQ(f.call("checkHealth"), (json::Value{{"checked", 0}, {"broken", json::Value::array()}}));
  EXPECT_EQ(f.toasts(),
            (std::vector<json::Value>{toast("Проверено: все моды совпадают с файлами текущей Dota", "success")}));
  EXPECT_EQ(health_of(f).sig, game_fingerprint(f.game()));

  EXPECT_EQ(f.call("checkHealth"), (json::Value{{"checked", 0}}));
  EXPECT_EQ(f.toasts().size(), 1u);
}

TEST(HealthCheck, OnlyTheCorePackage) {
  test::GameFixture f(game_with(0, /*dota=*/false));
  f.start(health_state(f));
  EXPECT_EQ(f.call("checkHealth")["checked"], 5);
  const auto counts = counts_of(health_of(f));
  EXPECT_EQ(counts.at("m_core"), (Counts{2, 2, 2, 0}));
  EXPECT_EQ(counts.at("m_axe"), (Counts{10, 0, 0, 0}));
}

TEST(HealthCheck, NoAnswerWithoutAGameOrWhileAnotherCheckRuns) {
  {
    SCOPED_TRACE("no game folder set");
    test::GameFixture f(game_with(10));
    auto state = health_state(f);
    state.settings.gameDir.reset();
    f.start(state, /*with_game=*/false);
    EXPECT_EQ(f.call("checkHealth"), json::Value());
    EXPECT_FALSE(f.ctl->lock_state()->library.state.health);
  }
  {
    SCOPED_TRACE("a check in progress");
    test::GameFixture f(game_with(10));
    f.start(health_state(f));
    f.ctl->lock_state()->upkeep.health_running = true;
    EXPECT_EQ(f.call("checkHealth"), json::Value());
    EXPECT_TRUE(f.ctl->lock_state()->upkeep.health_running) << "the running check is left alone";
    EXPECT_TRUE(f.toasts().empty());
  }
  {
    SCOPED_TRACE("neither package");
    test::GameFixture f(game_with(0, false, false));
    f.start(health_state(f));
    EXPECT_EQ(f.call("checkHealth"), json::Value());
    EXPECT_FALSE(f.ctl->lock_state()->library.state.health);
    EXPECT_TRUE(f.toasts().empty());
    EXPECT_FALSE(f.ctl->lock_state()->upkeep.health_running);
  }
}

TEST(HealthCheck, ADamagedPackageEndsTheCheckAndKeepsTheRecords) {
  test::GameFixture f(game_with(10));
  f.start(health_state(f));
  ASSERT_EQ(f.call("checkHealth")["checked"], 5);
  const auto before = health_of(f);
  f.ctl->flush_host();
  f.host->clear();
  test::write_file(f.game() / "core" / "pak01_dir.vpk", "not a package at all");

  EXPECT_EQ(check_health(*f.ctl, false, false), json::Value());
  f.ctl->flush_host();
  EXPECT_EQ(f.host->count("toast"), 0u) << "the silent run shows nothing";
  EXPECT_EQ(f.call("checkHealth"), json::Value());
  const auto toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["kind"], "error");
  EXPECT_FALSE(toasts[0]["text"].get<std::string>().empty());
  EXPECT_EQ(health_of(f), before);
  EXPECT_FALSE(f.ctl->lock_state()->upkeep.health_running);
}

}  // namespace
}  // namespace zelv::features

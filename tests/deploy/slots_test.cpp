/*
 * Tests for slot planning. split_overflow decides which enabled mods get their own pak slots and
 * which are merged into one package. plan_slots assigns the slot file names and the source path of
 * each file, and parse_pak_name recognises those names. Every case works with 98 slots, pak02 to
 * pak99, shared by the mods, the merged package and the pseudo packages.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/deploy/slots.hpp"
#include "core/merge/split.hpp"

namespace zelv::deploy {
namespace {

namespace fs = std::filesystem;

// Builds a mod whose units are named u1_dir.vpk, u2_dir.vpk and so on, as relative paths with no
// parts.
DeployItem mod(std::string id, std::size_t units, bool maps = false) {
  DeployItem d;
  d.id = std::move(id);
  for (std::size_t u = 0; u < units; ++u) d.units.push_back({fmt::format("u{}_dir.vpk", u + 1), {}, {}});
  d.hasMaps = maps;
  return d;
}

// A one-unit item whose dir path is used as given, standing for the merged and pseudo packages.
DeployItem package(std::string id, std::string path) {
  DeployItem d;
  d.id = std::move(id);
  d.units.push_back({std::move(path), {}, {}});
  return d;
}

// Builds n one-unit mods whose ids are prefix followed by 0, 1, 2 and so on.
std::vector<DeployItem> singles(std::size_t n, std::string_view prefix = "m") {
  std::vector<DeployItem> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(mod(fmt::format("{}{}", prefix, i), 1));
  return v;
}

TEST(SplitOverflow, KeepsOneSlotForTheMergedPackageOnlyWhenNeeded) {
  struct Case {
    const char* what;
    std::vector<std::size_t> units;
    std::size_t pseudo;
    std::size_t direct;
  };
  // Worked numbers: with no pseudo package 98 slots are free. If every unit fits, all mods go
  // direct; otherwise one slot is kept for the merge, so 99 units give 97 direct. Two pseudo
  // packages leave 96 slots; 97 mods overflow, giving 95. For {90, 5, 5, 1} the total of 101
  // overflows and 97 slots remain: 90 and 5 fit, the next 5 would reach 100 and ends the direct
  // list, so the 1 after it overflows too.
  const Case cases[] = {
      {"98 single units fit exactly", std::vector<std::size_t>(98, 1), 0, 98},
      {"99 single units: 97 direct, one slot for the merge", std::vector<std::size_t>(99, 1), 0, 97},
      {"two pseudo packages and 97 mods", std::vector<std::size_t>(97, 1), 2, 95},
      {"one pseudo package, 97 units fit", std::vector<std::size_t>(97, 1), 1, 97},
      {"one pseudo package, 98 units overflow", std::vector<std::size_t>(98, 1), 1, 96},
      {"a later small mod overflows after a large one", {90, 5, 5, 1}, 0, 2},
      {"a first mod larger than the free slots takes everything with it", {98, 1}, 0, 0},
      {"several units summed", {50, 48}, 0, 2},
      {"nothing enabled", {}, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<DeployItem> items;
    for (std::size_t i = 0; i < c.units.size(); ++i) items.push_back(mod(fmt::format("m{}", i), c.units[i]));
    // c.pseudo counts the pseudo packages that take slots besides the mods.
    auto r = merge::split_overflow(items, c.pseudo);
    EXPECT_EQ(r.direct.size(), c.direct) << c.what;
    EXPECT_EQ(r.direct.size() + r.overflow.size(), items.size()) << c.what;
    // Both lists keep the order: the direct ones are a prefix.
    for (std::size_t i = 0; i < r.direct.size(); ++i) EXPECT_EQ(r.direct[i].id, items[i].id) << c.what;
    for (std::size_t i = 0; i < r.overflow.size(); ++i) EXPECT_EQ(r.overflow[i].id, items[c.direct + i].id) << c.what;
  }
}

TEST(PlanSlots, SlotTable) {
  const fs::path lib = "/data/library";
  struct Case {
    const char* what;
    std::vector<DeployItem> direct, extras;
    std::vector<std::pair<std::string, std::string>> first_last;  // target names: first, last
    std::vector<std::string> overflow;
    std::vector<std::pair<std::string, std::string>> extra_slots;  // extra id -> its dir target
  };
  std::vector<Case> cases;
  // 98 single mods fill every slot from pak02 to pak99, with no extra.
  cases.push_back({"no overflow: pak02 to pak99", singles(98), {}, {{"pak02_dir.vpk", "pak99_dir.vpk"}}, {}, {}});
  // Extras are placed after the direct mods in their given order, so with 97 mods the merge takes
  // the 98th slot, pak99.
  cases.push_back({"overflow, no pseudo package: the merge takes pak99",
                   singles(97),
                   {package("__merged", "/data/merged/merged_k_dir.vpk")},
                   {{"pak02_dir.vpk", "pak99_dir.vpk"}},
                   {},
                   {{"__merged", "pak99_dir.vpk"}}});
  cases.push_back(
      {"overflow and one pseudo package",
       singles(96),
       {package("__merged", "/data/merged/merged_k_dir.vpk"), package("__texts", "/data/custom-texts/texts_dir.vpk")},
       {{"pak02_dir.vpk", "pak99_dir.vpk"}},
       {},
       {{"__merged", "pak98_dir.vpk"}, {"__texts", "pak99_dir.vpk"}}});
  cases.push_back({"overflow and both pseudo packages",
                   singles(95),
                   {package("__merged", "/m/merged_k_dir.vpk"), package("__texts", "/t/texts_dir.vpk"),
                    package("__english", "/e/texts_dir.vpk")},
                   {{"pak02_dir.vpk", "pak99_dir.vpk"}},
                   {},
                   {{"__merged", "pak97_dir.vpk"}, {"__texts", "pak98_dir.vpk"}, {"__english", "pak99_dir.vpk"}}});
  {
    // Next free slot 98: a three-unit mod does not fit, a two-unit one after it does.
    auto direct = singles(96);
    direct.push_back(mod("three", 3));
    direct.push_back(mod("two", 2));
    cases.push_back({"several units: a later smaller mod takes the last slots",
                     direct,
                     {},
                     {{"pak02_dir.vpk", "pak99_dir.vpk"}},
                     {"three"},
                     {}});
  }
  // All 98 slots are taken by mods, so the extra item finds no room and its id lands in overflow.
  cases.push_back({"one slot too many: the extra item is not placed",
                   singles(98),
                   {package("__texts", "/t/texts_dir.vpk")},
                   {{"pak02_dir.vpk", "pak99_dir.vpk"}},
                   {"__texts"},
                   {}});

  for (const Case& c : cases) {
    // Each unit takes one slot number; a mod that does not fit takes none and is listed in
    // overflow by id.
    SlotPlan p = plan_slots(c.direct, lib, c.extras);
    ASSERT_FALSE(p.files.empty()) << c.what;
    EXPECT_EQ(p.files.front().name, c.first_last[0].first) << c.what;
    EXPECT_EQ(p.files.back().name, c.first_last[0].second) << c.what;
    EXPECT_EQ(p.overflow, c.overflow) << c.what;
    // Consecutive slots, no gaps, no repeats.
    for (std::size_t i = 0; i < p.files.size(); ++i)
      EXPECT_EQ(p.files[i].name, fmt::format("pak{:02}_dir.vpk", i + 2)) << c.what;
    for (const auto& [id, target] : c.extra_slots) {
      auto it = std::find_if(p.files.begin(), p.files.end(), [&](const SlotFile& f) { return f.modId == id; });
      ASSERT_NE(it, p.files.end()) << c.what << " " << id;
      EXPECT_EQ(it->name, target) << c.what << " " << id;
    }
  }
}

TEST(PlanSlots, ArchivesKeepTheirNumbersAndSourcesResolve) {
  // filler takes pak02 to pak04, one slot per unit, so m_1's units start at pak05.
  DeployItem filler = mod("filler", 3);
  DeployItem m = mod("m_1", 0);
  // Only parts with exactly three digits keep a file, so u1_extra.vpk and u1_1000.vpk are dropped.
  // The part's number becomes the target's suffix, as 007 gives pak06_007.vpk, while the source
  // keeps its own case.
  m.units.push_back({"u1_dir.vpk", {"u1_000.vpk", "u1_001.VPK", "u1_extra.vpk", "u1_1000.vpk"}, {}});
  m.units.push_back({"u2_dir.vpk", {"u2_007.vpk"}, {}});
  DeployItem merged = package("__merged", "/data/merged/merged_abc_dir.vpk");
  merged.units[0].parts = {"/data/merged/merged_abc_000.vpk"};

  const std::vector<DeployItem> direct{filler, m};
  const std::vector<DeployItem> extras{merged};
  // Relative unit paths resolve under the library folder and the mod id, as in
  // /lib/m_1/u1_dir.vpk; absolute paths, such as the merged package's, are used as they are.
  SlotPlan p = plan_slots(direct, "/lib", extras);
  const std::vector<SlotFile> expected_tail{
      {"pak05_dir.vpk", "/lib/m_1/u1_dir.vpk", "m_1"},
      {"pak05_000.vpk", "/lib/m_1/u1_000.vpk", "m_1"},
      {"pak05_001.vpk", "/lib/m_1/u1_001.VPK", "m_1"},
      {"pak06_dir.vpk", "/lib/m_1/u2_dir.vpk", "m_1"},
      {"pak06_007.vpk", "/lib/m_1/u2_007.vpk", "m_1"},
      {"pak07_dir.vpk", "/data/merged/merged_abc_dir.vpk", "__merged"},
      {"pak07_000.vpk", "/data/merged/merged_abc_000.vpk", "__merged"},
  };
  // This is the three filler dir files plus the seven expected tail entries.
  ASSERT_EQ(p.files.size(), 3 + expected_tail.size());
  EXPECT_EQ(p.files[0], (SlotFile{"pak02_dir.vpk", "/lib/filler/u1_dir.vpk", "filler"}));
  EXPECT_EQ(std::vector<SlotFile>(p.files.begin() + 3, p.files.end()), expected_tail);
  // No item has maps, so both maps fields stay empty.
  EXPECT_FALSE(p.mapsModId);
  EXPECT_FALSE(p.mapsKey);
}

TEST(PlanSlots, TheFirstModWithMapsNamesTheMapsEvenWithoutSlots) {
  // big needs 99 slots and overflows, yet as the first mod with maps it still names the maps.
  DeployItem big = mod("big", 99, true);
  big.addedAt = 1700;
  big.updatedAt = 0;  // zero counts as absent
  DeployItem later = mod("later", 1, true);
  later.updatedAt = 5;
  const std::vector<DeployItem> direct{big, later};
  SlotPlan p = plan_slots(direct, "/lib", {});
  EXPECT_EQ(p.overflow, std::vector<std::string>{"big"});
  EXPECT_EQ(p.mapsModId, "big");
  // The key is the id and a timestamp. An updatedAt of zero is absent, so addedAt 1700 gives
  // "big:1700", while later's updatedAt of 5 gives "later:5".
  EXPECT_EQ(p.mapsKey, "big:1700");

  const std::vector<DeployItem> only_later{mod("plain", 1), later};
  p = plan_slots(only_later, "/lib", {});
  EXPECT_EQ(p.mapsModId, "later");
  EXPECT_EQ(p.mapsKey, "later:5");
}

TEST(ParsePakName, Cases) {
  struct Case {
    const char* name;
    std::optional<PakName> want;
  };
  // A name is accepted only as "pak", two digits from 02 to 99, an underscore, then "dir" or
  // exactly three digits, and ".vpk", in any case. The suffix comes back in lower case, so
  // "Pak10_DIR.Vpk" gives {10, "dir"}.
  const Case cases[] = {
      {"pak02_dir.vpk", PakName{2, "dir"}}, {"pak99_000.vpk", PakName{99, "000"}},
      {"PAK07_003.VPK", PakName{7, "003"}}, {"Pak10_DIR.Vpk", PakName{10, "dir"}},
      {"pak01_dir.vpk", std::nullopt},      {"pak00_000.vpk", std::nullopt},
      {"pak7_dir.vpk", std::nullopt},       {"pak100_dir.vpk", std::nullopt},
      {"pak02_dir.vpk.bak", std::nullopt},  {"pak02_0000.vpk", std::nullopt},
      {"pak02_01.vpk", std::nullopt},       {"pak02_dir.vpx", std::nullopt},
      {"pak02-dir.vpk", std::nullopt},      {"xpak02_dir.vpk", std::nullopt},
      {"pak02_d1r.vpk", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pak_name(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace zelv::deploy

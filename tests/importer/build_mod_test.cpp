/*
 * Tests build_mod, which turns a ModPlan into a mod folder in the library and returns its record
 * or an error. A plan holds units with their numbered parts, maps files, an optional name and
 * category, a source and an optional shared CopyBudget. The fixture writes each source file under
 * dir/src and wraps it as an ArchiveEntry read from disk, and plan() starts from category source
 * "pack", a "file" source and the temporary library folder. The cases cover the path list and
 * fingerprint, naming and category rules, renamed parts, the size budget and refusals that must
 * leave no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/importer/zip.hpp"
#include "i18n/i18n.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::importer::ArchiveEntry;
using zelv::importer::build_mod;
using zelv::importer::CopyBudget;
using zelv::importer::ModPlan;
using zelv::importer::PlanMapsFile;
using zelv::importer::PlanPart;
using zelv::importer::PlanUnit;
using zelv::library::Unit;
using zelv::test::files_below;
using zelv::test::fingerprint_of;
using zelv::test::mod_folders;
using zelv::test::read_file;
using zelv::test::single_vpk;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;
using zelv::test::write_file;

class BuildModTest : public ::testing::Test {
 protected:
  // The expected names and error texts are the Russian ones.
  void SetUp() override { zelv::i18n::set_lang("ru"); }

  // A file on disk as an entry, listed with its real size unless told otherwise.
  ArchiveEntry disk(std::string_view rel, std::string_view bytes, std::optional<std::uint64_t> listed = {}) {
    fs::path p = dir / "src" / fs::path(std::string(rel));
    write_file(p, bytes);
    return ArchiveEntry{std::nullopt, std::string(rel), p, listed.value_or(bytes.size()), 0};
  }
  PlanUnit unit(std::string_view rel, std::string_view bytes) {
    // A unit with no parts and bang unset; the third field repeats the relative name.
    return PlanUnit{disk(rel, bytes), {}, std::string(rel), false};
  }
  ModPlan plan() {
    ModPlan p;
    // category_source is what a category given by the plan is credited to; with no category the
    // record says "guess" instead.
    p.category_source = "pack";
    p.source = zelv::importer::new_source("file");
    p.library_folder = library();
    return p;
  }
  fs::path library() const { return dir / "library"; }

  TempDir dir;
};

TEST_F(BuildModTest, EmptyPlanGivesAFolderWithAnEmptyPathList) {
  // A null archive is enough when every entry is read from disk.
  auto m = build_mod(nullptr, plan());
  ASSERT_TRUE(m) << m.error().text;
  // Even an empty plan writes paths.json, holding an empty JSON list.
  EXPECT_EQ(files_below(library() / m->id), std::vector<std::string>{"paths.json"});
  EXPECT_EQ(read_file(library() / m->id / "paths.json"), "[]");
  EXPECT_EQ(m->fileCount, 0u);
  EXPECT_EQ(m->size, 0u);
  EXPECT_FALSE(m->hasMaps);
  // The fixed digest expected for a mod with no items at all.
  EXPECT_EQ(m->fingerprint, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(m->category, "other");
  EXPECT_EQ(m->categorySource, "guess");
  EXPECT_EQ(m->name, "Новый мод");
  EXPECT_EQ(m->source->type, "file");
}

// a holds shared.vmt and a.vmt, b holds shared.vmt only, and one maps file is added as
// "maps/Dota.vpk".
TEST_F(BuildModTest, SharedPathsAreListedOnceAndEachUnitCountsItsOwnTree) {
  const std::string a = single_vpk({"materials/shared.vmt", "materials/a.vmt"}, "A");
  const std::string b = single_vpk({"materials/shared.vmt"}, "B");
  ModPlan p = plan();
  p.units = {unit("a_dir.vpk", a), unit("b_dir.vpk", b)};
  p.maps_files = {PlanMapsFile{disk("maps/Dota.vpk", "MAP!"), "maps/Dota.vpk"}};
  p.units[1].bang = true;
  p.priority = true;
  auto m = build_mod(nullptr, p);
  ASSERT_TRUE(m) << m.error().text;
  // Units are renamed u0, u1 in plan order, and each keeps the count of its own tree, 2 and 1,
  // although shared.vmt is in both.
  EXPECT_EQ(m->units, (std::vector<Unit>{{"u0_dir.vpk", {}, 2}, {"u1_dir.vpk", {}, 1}}));
  // Three files: shared.vmt counted once, a.vmt and the maps file.
  EXPECT_EQ(m->fileCount, 3u);
  // The list is sorted and holds each path once, with the maps path lower-cased while the copied
  // file keeps "maps/Dota.vpk".
  EXPECT_EQ(read_file(library() / m->id / "paths.json"),
            "[\n \"maps/dota.vpk\",\n \"materials/a.vmt\",\n \"materials/shared.vmt\"\n]");
  EXPECT_EQ(read_file(library() / m->id / "maps/Dota.vpk"), "MAP!");
  EXPECT_TRUE(m->priority);
  EXPECT_EQ(m->fingerprint,
            fingerprint_of({zelv::fsutil::sha256_text(a), zelv::fsutil::sha256_text(b), "maps/dota.vpk:4"}));

  // The unit order does not matter; a maps file's size does.
  std::swap(p.units[0], p.units[1]);
  auto swapped = build_mod(nullptr, p);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->fingerprint, m->fingerprint);
  // "MAP!!" is 5 bytes, so the item becomes "maps/dota.vpk:5" and the fingerprint changes.
  p.maps_files = {PlanMapsFile{disk("maps/Dota.vpk", "MAP!!"), "maps/Dota.vpk"}};
  auto resized = build_mod(nullptr, p);
  ASSERT_TRUE(resized);
  EXPECT_NE(resized->fingerprint, m->fingerprint);
}

TEST_F(BuildModTest, CategoryNameAndHeroes) {
  std::vector<std::string> pudge;
  // Four paths under hero_pudge, from which the hero "pudge" and the name "Pudge — мод" are
  // derived.
  for (int i = 0; i < 4; ++i) pudge.push_back("particles/units/heroes/hero_pudge/p" + std::to_string(i) + ".vpcf_c");
  struct Case {
    std::string name;
    std::optional<std::string> plan_name;
    std::optional<std::string> category;
    std::vector<std::string> paths;
    std::string want_name, want_category, want_source;
  };
  // A bare pak name like "pak01_dir" or "!PAK3" gives way to a name from the hero; "pak01 mod" is
  // more than a pak name and stays; an empty name with category huds gives "HUD — мод"; an empty
  // category is treated as none and falls to "other" with source "guess".
  const std::vector<Case> cases{
      {"a bare pak name gives way to the hero", "pak01_dir", std::nullopt, pudge, "Pudge — мод", "heroes", "guess"},
      {"any case, with !", "!PAK3", std::string("huds"), pudge, "Pudge — мод", "huds", "pack"},
      {"a name that is more than a pak name stays", "pak01 mod", std::nullopt, pudge, "pak01 mod", "heroes", "guess"},
      {"the plan's category stays", "", std::string("huds"), {"materials/x.vmt"}, "HUD — мод", "huds", "pack"},
      {"an empty category counts as none",
       std::nullopt,
       std::string(""),
       {"materials/x.vmt"},
       "Новый мод",
       "other",
       "guess"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModPlan p = plan();
    p.name = c.plan_name;
    p.category = c.category;
    p.units = {unit("u_dir.vpk", single_vpk(c.paths))};
    auto m = build_mod(nullptr, p);
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(m->name, c.want_name);
    EXPECT_EQ(m->category, c.want_category);
    EXPECT_EQ(m->categorySource, c.want_source);
    // Only the pudge paths yield a hero; materials/x.vmt yields none.
    EXPECT_EQ(m->heroes, c.paths == pudge ? std::vector<std::string>{"pudge"} : std::vector<std::string>{});
  }
}

TEST_F(BuildModTest, NewModName) {
  using zelv::importer::new_mod_name;
  const std::vector<std::string> none, one{"pudge"}, two{"pudge", "axe"};
  // new_mod_name takes the name, the heroes and the category; a real name is kept whatever the
  // rest.
  EXPECT_EQ(new_mod_name("Мой мод", one, "huds"), "Мой мод");
  // A pak name with no hero falls back to the category's name.
  EXPECT_EQ(new_mod_name("pak01_DIR", none, "huds"), "HUD — мод");
  // Two heroes give no single hero to name the mod after, so the generic name is used.
  EXPECT_EQ(new_mod_name(std::nullopt, two, "other"), "Новый мод");
  EXPECT_EQ(new_mod_name("", two, ""), "Новый мод");
  // "pak" without a number is kept as given.
  EXPECT_EQ(new_mod_name("pak", none, "other"), "pak");
  zelv::i18n::set_lang("en");
  // In English too the fallback is never empty.
  EXPECT_NE(new_mod_name(std::nullopt, none, "other"), "");
}

TEST_F(BuildModTest, PartsKeepTheirArchiveIndexAndMissingOnesFailTheBuild) {
  VpkBuilder b;
  // Entries in archives 0 and 7 only, so the tree uses two parts.
  b.add("f/a.txt", "zero", 0).add("f/b.txt", "seven", 7);
  ModPlan p = plan();
  PlanUnit u = unit("pak01_dir.vpk", b.dir_bytes());
  // Parts are given in the order 7, 0, 9, and part 9 holds nothing the tree uses.
  u.parts = {PlanPart{disk("pak01_007.vpk", b.archive_bytes().at(7)), 7},
             PlanPart{disk("pak01_000.vpk", b.archive_bytes().at(0)), 0}, PlanPart{disk("pak01_009.vpk", "unused"), 9}};
  p.units = {u};
  auto m = build_mod(nullptr, p);
  ASSERT_TRUE(m) << m.error().text;
  // Each part is renamed u0_NNN with its own archive index, kept in plan order, and the unused
  // part 9 is copied too; the unit counts its two files.
  EXPECT_EQ(m->units, (std::vector<Unit>{{"u0_dir.vpk", {"u0_007.vpk", "u0_000.vpk", "u0_009.vpk"}, 2}}));
  EXPECT_EQ(read_file(library() / m->id / "u0_007.vpk"), b.archive_bytes().at(7));

  // Erasing the first part removes archive 7, which the tree needs.
  p.units[0].parts.erase(p.units[0].parts.begin());  // part 7 gone
  auto missing = build_mod(nullptr, p);
  ASSERT_FALSE(missing);
  // The error names the missing part after the unit's original name, "pak01_007.vpk".
  EXPECT_EQ(missing.error().text, "Не хватает частей VPK (pak01_007.vpk)");
  // The failed build leaves no folder; only the first build's folder remains.
  EXPECT_EQ(mod_folders(library()), std::vector<std::string>{m->id});
}

TEST_F(BuildModTest, SizeLimitHoldsWhileCopying) {
  const std::string vpk = single_vpk({"a/b.txt"});
  {
    // The entry declares 1 byte, so a check of listed sizes would pass; the copy counts the real
    // bytes and runs over a budget one byte short.
    SCOPED_TRACE("a file larger on disk than listed");
    ModPlan p = plan();
    p.units = {PlanUnit{disk("a_dir.vpk", vpk, /*listed=*/1), {}, "a_dir.vpk", false}};
    CopyBudget budget{vpk.size() - 1};
    p.budget = &budget;
    auto m = build_mod(nullptr, p);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "Архив слишком большой (больше 8 ГБ)");
    EXPECT_TRUE(mod_folders(library()).empty());
  }
  {
    SCOPED_TRACE("one budget across the builds of an import");
    // Four bytes of room beyond the file: the first build leaves exactly 4, and the second,
    // needing vpk.size(), must fail.
    CopyBudget budget{vpk.size() + 4};
    ModPlan p = plan();
    p.units = {unit("a_dir.vpk", vpk)};
    p.budget = &budget;
    ASSERT_TRUE(build_mod(nullptr, p));
    EXPECT_EQ(budget.remaining, 4u);
    auto second = build_mod(nullptr, p);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "Архив слишком большой (больше 8 ГБ)");
    // The first build's folder stays; only the failed second build's folder is removed.
    EXPECT_EQ(mod_folders(library()).size(), 1u);
  }
  {
    // A zip member is charged its declared size, so a budget one byte short fails and an exact
    // budget passes with 0 left.
    SCOPED_TRACE("a zip member is charged its declared size");
    fs::path zip = dir / "m.zip";
    zelv::test::ZipBuilder().add("a_dir.vpk", vpk).write(zip);
    auto listing = zelv::importer::open_zip(zip);
    ASSERT_TRUE(listing);
    CopyBudget budget{vpk.size() - 1};
    ModPlan p = plan();
    p.units = {PlanUnit{listing->entries[0], {}, "a_dir.vpk", false}};
    p.budget = &budget;
    auto m = build_mod(listing->archive.get(), p);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "Архив слишком большой (больше 8 ГБ)");
    budget.remaining = vpk.size();
    ASSERT_TRUE(build_mod(listing->archive.get(), p));
    EXPECT_EQ(budget.remaining, 0u);
  }
}

// Each case starts from a valid plan with one good unit and changes one thing, so that change
// alone causes the refusal.
TEST_F(BuildModTest, RefusesUnsafeMapsPathsAndBrokenUnits) {
  struct Case {
    std::string name;
    std::function<void(ModPlan&)> change;
    std::string text;
  };
  const std::vector<Case> cases{
      {"a maps path leaving the folder",
       [&](ModPlan& p) {
         // A maps path whose ".." steps climb out of the mod folder.
         p.maps_files = {PlanMapsFile{disk("evil.vpk", "x"), "maps/../../evil.vpk"}};
       },
       "Недопустимый путь в архиве: maps/../../evil.vpk"},
      {"an absolute maps path",
       [&](ModPlan& p) {
         p.maps_files = {PlanMapsFile{disk("abs.vpk", "x"), "/tmp/abs.vpk"}};
       },
       "Недопустимый путь в архиве: /tmp/abs.vpk"},
      {"a unit that is no VPK", [&](ModPlan& p) { p.units = {unit("n_dir.vpk", "not a package at all")}; },
       "Это не VPK-файл"},
      {"a zip member without its archive",
       [&](ModPlan& p) {
         // A zip index of 0 and no disk path make this a zip member, but the build at the loop's
         // end passes no archive.
         p.units = {PlanUnit{ArchiveEntry{0, "z_dir.vpk", std::nullopt, 3, 0}, {}, "z", false}};
       },
       "no zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModPlan p = plan();
    p.units = {unit("ok_dir.vpk", single_vpk({"a/b.txt"}))};
    c.change(p);
    auto m = build_mod(nullptr, p);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, c.text);
    // A refused build removes its folder, so the library stays empty.
    EXPECT_TRUE(mod_folders(library()).empty());
  }
}

}  // namespace

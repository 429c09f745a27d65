/*
 * Tests scan_for_mods, which looks for VPK sets and zip archives under scan roots, under the
 * user's default folders or under a game folder's sub-folders, and answers one JSON item per find.
 * The fixture sets Russian as the language, so the "where" labels and composed names checked below
 * come out in Russian. Each test first builds packages with VpkBuilder and ZipBuilder inside a
 * temporary folder, then scans it. The last tests cover how ZELV_SCAN_DIRS is split into roots and
 * how item ids are formed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/import_path.hpp"
#include "core/scanner/scanner.hpp"
#include "i18n/i18n.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::json::Value;
using zelv::scanner::scan_for_mods;
using zelv::scanner::ScanRoot;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;
using zelv::test::write_file;
using zelv::test::ZipBuilder;
using Roots = std::optional<std::vector<ScanRoot>>;
using Fingerprints = std::unordered_set<std::string>;

// A VPK set "<stem>_dir.vpk" with `parts` numbered archives; answers the directory file's path.
fs::path write_set(const fs::path& folder, std::string_view stem, int parts = 0, std::string tag = "x") {
  // Each part index i gets one file of 100 + i bytes in archive i. With parts = 2 the set is
  // skin_dir.vpk, skin_000.vpk and skin_001.vpk, which is the sum checked for "size".
  VpkBuilder b;
  b.add("materials/" + tag + ".vmt", "in dir " + tag);
  for (int i = 0; i < parts; ++i)
    b.add("materials/" + tag + std::to_string(i) + ".vtex_c", std::string(100 + i, 'a'), static_cast<std::uint16_t>(i));
  fs::create_directories(folder);
  // Answers the path of "<stem>_dir.vpk" inside `folder`.
  return b.write(folder, stem);
}

// A one-file VPK package written under any name.
void write_single(const fs::path& file, std::string tag = "single") {
  VpkBuilder b;
  b.add("scripts/" + tag + ".txt", tag);
  // Only the directory bytes are written, so the file is a package with no numbered archives and
  // can carry any name, such as ".hidden.vpk".
  write_file(file, b.dir_bytes());
}

std::uint64_t size_of(const fs::path& p) { return fs::file_size(p); }

const Value* find_item(const std::vector<Value>& items, std::string_view name) {
  // Answers the first item with that name, or nullptr when there is none, so EXPECT_TRUE and
  // EXPECT_FALSE can test for presence.
  auto it = std::ranges::find_if(items, [&](const Value& v) { return v["name"] == name; });
  return it == items.end() ? nullptr : &*it;
}

std::vector<std::string> names_of(const std::vector<Value>& items) {
  std::vector<std::string> out;
  for (const auto& v : items) out.push_back(v["name"].get<std::string>());
  return out;
}

std::vector<std::string> keys_of(const Value& v) {
  std::vector<std::string> out;
  // Keys come in the object's own order, so the comparisons below check the order of fields as
  // well as the set of fields.
  for (const auto& [k, _] : v.items()) out.push_back(k);
  return out;
}

class ScanTest : public ::testing::Test {
 protected:
  // Expectations such as "Загрузки", "Папка игры" and the "из" in composed names depend on this
  // language.
  void SetUp() override { zelv::i18n::set_lang("ru"); }

  std::vector<Value> scan_root(const fs::path& root, const Fingerprints& fps = {}) {
    // No game folder, the mount name "dota_123", one root labelled "Загрузки", and a data folder
    // that lies outside the root so it excludes nothing.
    return scan_for_mods(std::nullopt, "dota_123", Roots{{{root, "Загрузки"}}}, fps, dir / "data");
  }

  TempDir dir;
};

TEST_F(ScanTest, FindsVpkSetsAndArchivesInARoot) {
  const fs::path root = dir / "Downloads";
  const fs::path skin = write_set(root, "skin", 2);
  write_single(root / "single.vpk");
  write_file(root / "fake.vpk", "not a package at all");
  write_file(root / "notes.txt", "hello");
  // Two sets, a guide naming three mods, and a loose part that is no set of its own.
  ZipBuilder()
      .add("a/one_dir.vpk", VpkBuilder().add("a.txt", "1").dir_bytes())
      .add("a/one_000.vpk", "part")
      .add("b/two_dir.vpk", VpkBuilder().add("b.txt", "2").dir_bytes())
      .add("mods.txt", "Heroes:\nFirst -> one_dir.vpk\nSecond -> two_dir.vpk\nThird -> three_dir.vpk\n")
      .write(root / "Mods.ZIP");
  ZipBuilder().add("readme.txt", "no sets").add("x.vpk", "single file").write(root / "empty.zip");
  ZipBuilder().add("c_dir.vpk", VpkBuilder().add("c.txt", "3").dir_bytes()).write(root / "plain.zip");

  // fake.vpk is not a package and notes.txt is ignored. empty.zip holds only a single x.vpk and no
  // "_dir.vpk" set, so it yields no item.
  auto items = scan_root(root);
  std::vector<std::string> names = names_of(items);
  // Order within one kind follows the folder listing, which the file system decides. Only the two
  // halves are sorted, which keeps the rule that VPK items precede zip items. The extension is
  // dropped from zip names even when written as ".ZIP".
  ASSERT_EQ(names.size(), 4u);
  // Each kind comes in listing order.
  std::sort(names.begin(), names.begin() + 2);
  std::sort(names.begin() + 2, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"single.vpk", "skin_dir.vpk", "Mods", "plain"})) << "zips after VPK sets";

  const Value* set = find_item(items, "skin_dir.vpk");
  ASSERT_TRUE(set);
  EXPECT_EQ(keys_of(*set), (std::vector<std::string>{"id", "kind", "path", "name", "where", "size", "known"}));
  EXPECT_EQ((*set)["kind"], "vpk");
  EXPECT_EQ((*set)["path"], skin.string());
  EXPECT_EQ((*set)["where"], "Загрузки");
  // A set's size is its directory file plus every numbered part.
  EXPECT_EQ((*set)["size"], size_of(skin) + size_of(root / "skin_000.vpk") + size_of(root / "skin_001.vpk"));
  EXPECT_EQ((*set)["known"], false);
  EXPECT_EQ((*set)["id"], zelv::scanner::item_id(skin.string()));

  const Value* zip = find_item(items, "Mods");
  ASSERT_TRUE(zip);
  // Zip items carry "contents" and "vpkCount" after the fields that VPK items share.
  EXPECT_EQ(keys_of(*zip),
            (std::vector<std::string>{"id", "kind", "path", "name", "where", "size", "known", "contents", "vpkCount"}));
  EXPECT_EQ((*zip)["kind"], "zip");
  // Two sets, one_dir and two_dir. The loose one_000.vpk adds nothing. The contents come from the
  // guide's "Name -> file" lines, so "Third" is listed although three_dir.vpk is not in the
  // archive.
  EXPECT_EQ((*zip)["vpkCount"], 2);
  EXPECT_EQ((*zip)["contents"], Value::parse(R"(["First","Second","Third"])"));
  EXPECT_EQ((*zip)["size"], size_of(root / "Mods.ZIP"));
  EXPECT_EQ((*zip)["known"], false);
  // plain.zip holds a set but no mods.txt, so its contents are null rather than an empty list.
  EXPECT_TRUE((*find_item(items, "plain"))["contents"].is_null()) << "no guide";
}

TEST_F(ScanTest, WalksThreeLevelsAndSkipsHiddenFoldersAndLinks) {
  const fs::path root = dir / "root";
  write_set(root / "a" / "b" / "c", "level3");
  write_set(root / "a" / "b" / "c" / "d", "level4");
  write_set(root / ".cache", "hidden");
  write_set(root / "a" / "node_modules", "npm");
  write_set(root / "$RECYCLE.BIN", "bin");
  write_single(root / ".hidden.vpk");
  write_set(dir / "elsewhere", "linked");
  fs::create_directory_symlink(dir / "elsewhere", root / "link");
  fs::create_symlink(dir / "elsewhere" / "linked_dir.vpk", root / "file_link_dir.vpk");

  // a/b/c is the deepest level reached, so the set in d is missed. Dot folders, node_modules,
  // $RECYCLE.BIN, dot files, and both folder and file links are passed by.
  EXPECT_EQ(names_of(scan_root(root)), std::vector<std::string>{"level3_dir.vpk"});
}

TEST_F(ScanTest, StopsAfterTheEntryLimitOfEachRoot) {
  const fs::path crowded = dir / "crowded";
  fs::create_directories(crowded);
  const std::string bytes = VpkBuilder().add("a.txt", "a").dir_bytes();
  // 7000 packages in one root, which is more than that root's limit.
  for (int i = 0; i < 7000; ++i) write_file(crowded / ("m" + std::to_string(i) + ".vpk"), bytes);
  const fs::path next = dir / "next";
  write_single(next / "after.vpk");

  auto items = scan_for_mods(std::nullopt, "", Roots{{{crowded, "c"}, {next, "n"}}}, {}, dir / "data");
  const auto from_crowded = std::ranges::count_if(items, [](const Value& v) { return v["where"] == "c"; });
  // Exactly 6000 of the 7000 are listed.
  EXPECT_EQ(from_crowded, 6000);
  EXPECT_TRUE(find_item(items, "after.vpk")) << "the counter starts again for each root";
}

TEST_F(ScanTest, GameFolderSubFolders) {
  const fs::path game = dir / "game";
  // Two sets in dota_russian, but only pak02 appears in the expectation below.
  write_set(game / "dota_russian", "pak01", 0, "lang");
  write_set(game / "dota_russian", "pak02", 1, "ru2");
  write_set(game / "dota_mymods", "pak01", 0, "mine");
  write_set(game / "dota_other", "extra", 0, "extra");
  write_set(game / "dota_other" / "deeper", "deep");
  write_set(game / "dota", "pak01", 0, "game");
  // Differs from the mount name "dota_123" only in case, and its set is not listed.
  write_set(game / "DOTA_123", "pak02", 0, "mount");
  write_set(game / ".git", "pak02", 0, "dot");
  write_set(game / "bin", "pak02", 0, "bin");
  write_single(game / "dota_other" / "loose.vpk");

  // An empty root list means only the game folder is searched.
  auto items = scan_for_mods(game, "dota_123", Roots{std::vector<ScanRoot>{}}, {}, dir / "data");
  std::vector<std::string> names = names_of(items);
  std::ranges::sort(names);
  // dota_mymods is listed under the folder's own name. dota_other's set is named "folder / file".
  // The deeper set and loose.vpk in dota_other are not listed, and neither are the sets in dota,
  // DOTA_123, .git and bin.
  EXPECT_EQ(names,
            (std::vector<std::string>{"dota_mymods", "dota_other / extra_dir.vpk", "pak02_dir.vpk из dota_russian"}));
  const Value* ru = find_item(items, "pak02_dir.vpk из dota_russian");
  ASSERT_TRUE(ru);
  EXPECT_EQ((*ru)["where"], "Папка игры: dota_russian");
  EXPECT_EQ((*ru)["size"],
            size_of(game / "dota_russian" / "pak02_dir.vpk") + size_of(game / "dota_russian" / "pak02_000.vpk"));

  // The same file reached again from a root is listed once, under the game folder.
  auto again = scan_for_mods(game, "dota_123", Roots{{{game / "dota_other", "other"}}}, {}, dir / "data");
  EXPECT_EQ(std::ranges::count_if(again, [](const Value& v) { return v["name"] == "dota_other / extra_dir.vpk"; }), 1);
  EXPECT_FALSE(find_item(again, "extra_dir.vpk"));
  EXPECT_TRUE(find_item(again, "loose.vpk"));
  EXPECT_TRUE(find_item(again, "deep_dir.vpk"));
}

TEST_F(ScanTest, LeavesOutTheDataFolder) {
  const fs::path data = dir / "Data";
  write_set(data / "library" / "m_1", "u0");
  write_set(dir / "Data-more", "sibling");
  write_set(dir / "top", "top");

  // Four roots: the data folder itself, a folder inside it, a sibling whose name only starts with
  // "Data", and the parent of data, which covers everything.
  const Roots roots{{{data, "data"}, {data / "library", "lib"}, {dir / "Data-more", "more"}, {data / "..", "all"}}};
  auto items = scan_for_mods(std::nullopt, "", roots, {}, data);
  std::vector<std::string> names = names_of(items);
  std::ranges::sort(names);
  // sibling_dir.vpk is reachable from two roots yet appears once. "Data-more" is kept, which shows
  // the exclusion compares whole folders, not name prefixes.
  EXPECT_EQ(names, (std::vector<std::string>{"sibling_dir.vpk", "top_dir.vpk"}))
      << "roots inside the data folder are dropped, and walks from above pass it by";

  // An empty root list searches nothing, unlike std::nullopt, which falls back to the default
  // folders.
  EXPECT_TRUE(scan_for_mods(std::nullopt, "", Roots{std::vector<ScanRoot>{}}, {}, data).empty());
}

TEST_F(ScanTest, MarksSetsTheLibraryHolds) {
  const fs::path root = dir / "root";
  const fs::path held = write_set(root, "held", 1, "held");
  write_set(root, "other", 0, "other");
  // A set whose directory file the library holds, but too large to hash.
  const fs::path big = write_set(root / "big", "held", 1, "held");
  // 600 << 20 bytes is 600 MiB, which puts this set over the hashing limit although it holds the
  // same content as the imported one.
  fs::resize_file(root / "big" / "held_000.vpk", std::uint64_t{600} << 20);

  // Importing gives the fingerprint that the library stores for this set. Items whose fingerprint
  // is in `fps` are marked "known".
  auto imported = zelv::importer::import_path(held, dir / "library", {});
  ASSERT_TRUE(imported) << imported.error().text;
  ASSERT_EQ(imported->mods.size(), 1u);
  const Fingerprints fps{imported->mods[0].fingerprint};

  auto items = scan_root(root, fps);
  auto known = [&](const fs::path& p) {
    auto it = std::ranges::find_if(items, [&](const Value& v) { return v["path"] == p.string(); });
    return it != items.end() && (*it)["known"] == true;
  };
  EXPECT_TRUE(known(held));
  EXPECT_FALSE(known(root / "other_dir.vpk"));
  EXPECT_FALSE(known(big)) << "over the hashing limit";
  // held, other and big: known status changes only a flag and never drops an item.
  EXPECT_EQ(items.size(), 3u);
}

TEST_F(ScanTest, DefaultRootsAreTheUsersFolders) {
  // The default roots are read from these variables, pointed here into the temporary folder.
  zelv::test::ScopedEnv downloads("XDG_DOWNLOAD_DIR", (dir / "dl").string());
  zelv::test::ScopedEnv desktop("XDG_DESKTOP_DIR", (dir / "desk").string());
  zelv::test::ScopedEnv documents("XDG_DOCUMENTS_DIR", (dir / "docs").string());
  write_single(dir / "dl" / "a.vpk", "a");
  write_single(dir / "desk" / "b.vpk", "b");
  write_single(dir / "docs" / "c.vpk", "c");

  // std::nullopt roots means the default folders, listed in the order downloads, desktop,
  // documents.
  auto items = scan_for_mods(std::nullopt, "", std::nullopt, {}, dir / "data");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["where"], "Загрузки");
  EXPECT_EQ(items[1]["where"], "Рабочий стол");
  EXPECT_EQ(items[2]["where"], "Документы");
}

TEST(ScanRoots, SplitsTheFolderList) {
  using zelv::scanner::split_scan_dirs;
  // Pieces are split on ';' and empty pieces are dropped. Each label is the last path component,
  // and a trailing slash is ignored when forming the label.
  EXPECT_EQ(split_scan_dirs("/x/a;;/y/b/;"), (std::vector<ScanRoot>{{"/x/a", "a"}, {"/y/b/", "b"}}));
  // Spaces are kept as they are, and the root "/" gets an empty label.
  EXPECT_EQ(split_scan_dirs(" a ;/"), (std::vector<ScanRoot>{{" a ", " a "}, {"/", ""}}));
  EXPECT_TRUE(split_scan_dirs(";").empty());
  {
    zelv::test::ScopedEnv env("ZELV_SCAN_DIRS", ";");
    // A variable holding only separators gives an empty list, which searches nothing. An empty
    // variable gives std::nullopt, which means the defaults.
    EXPECT_EQ(zelv::scanner::roots_from_env(), std::optional<std::vector<ScanRoot>>(std::vector<ScanRoot>{}));
  }
  zelv::test::ScopedEnv env("ZELV_SCAN_DIRS", "");
  EXPECT_EQ(zelv::scanner::roots_from_env(), std::nullopt);
}

TEST(ScanIds, AreTheMd5OfTheLowerCasedPath) {
  // The id is 12 hex characters. Case is folded first, including for Cyrillic letters.
  EXPECT_EQ(zelv::scanner::item_id("abc"), "900150983cd2");
  EXPECT_EQ(zelv::scanner::item_id("ABC"), "900150983cd2");
  EXPECT_EQ(zelv::scanner::item_id("/ПАПКА/Mod.vpk"), zelv::scanner::item_id("/папка/mod.vpk"));
}

}  // namespace

/*
 * Tests adoption of mods already placed in a game mount folder: numbered paks other than pak01 and
 * the maps folder become library records, named from zip packs in the Downloads folder whose guide
 * links a set's file name to a mod name. The fixture loads a library from a temporary data folder
 * and builds an AdoptTarget whose add_mods callback adds records to that library under a mutex.
 * Results are read back through the library's ordered mods. Helpers build VPK sets, write them
 * under chosen names, age files and snapshot folder trees, so a test can show that the game folder
 * stays untouched.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/importer/adopt.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "i18n/i18n.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::importer::AdoptTarget;
using zelv::library::ModRec;
using zelv::test::read_file;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;
using zelv::test::write_file;
using zelv::test::ZipBuilder;

// The bytes of a VPK set: its directory file and numbered archives.
struct SetBytes {
  std::string dir;
  std::vector<std::string> parts;
};

// Each set holds one .vmt entry in its directory file plus one 64-byte entry per numbered archive
// 0..parts-1, filled with a letter that differs per archive. The tag goes into both names and
// content, so two tags never give equal bytes. With parts = 0 the set is a directory file alone.
SetBytes set_bytes(const std::string& tag, int parts = 0) {
  VpkBuilder b;
  b.add("materials/" + tag + ".vmt", "content of " + tag);
  for (int i = 0; i < parts; ++i)
    b.add("materials/" + tag + std::to_string(i) + ".vtex_c", std::string(64, static_cast<char>('a' + i)),
          static_cast<std::uint16_t>(i));
  SetBytes out{b.dir_bytes(), {}};
  // place() numbers the parts by their position in this vector.
  for (auto& [index, bytes] : b.archive_bytes()) out.parts.push_back(bytes);
  return out;
}

// Writes a set under the names "<stem>_dir.vpk" / "<stem>_NNN.vpk" (the stem's case as given).
void place(const fs::path& folder, const std::string& stem, const SetBytes& set,
           const std::string& dir_suffix = "_dir.vpk") {
  // dir_suffix lets a test write an upper-case "_DIR.VPK", while part names always follow
  // "<stem>_NNN.vpk" with three digits, e.g. part 0 of "pak02" is "pak02_000.vpk".
  write_file(folder / (stem + dir_suffix), set.dir);
  for (std::size_t i = 0; i < set.parts.size(); ++i)
    write_file(folder / fmt::format("{}_{:03}.vpk", stem, i), set.parts[i]);
}

void set_mtime(const fs::path& p, int seconds_ago) {
  // Moves the modification time back by seconds_ago; adoption ranks Downloads archives by this
  // time, so tests age files to set their order.
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// Every file below a folder with its content, to show that adoption leaves the game untouched.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Folders map to "<dir>", so a folder that appears or vanishes changes the snapshot just as a
  // changed file does.
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] = e.is_regular_file() ? read_file(e.path()) : "<dir>";
  return out;
}

class AdoptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected names such as "Сборка: …" and "Ландшафт" are the Russian texts, so the language
    // is set before each test.
    zelv::i18n::set_lang("ru");
    // The data folder lies inside the temporary folder; lib.data_dir and lib.library_dir come from
    // this load.
    lib = zelv::library::load(dir / "data");
    fs::create_directories(downloads());
    fs::create_directories(mount());
  }

  fs::path mount() const { return dir / "game" / "dota_123"; }
  fs::path downloads() const { return dir / "Downloads"; }

  AdoptTarget target() {
    AdoptTarget t{lib.data_dir, lib.library_dir, downloads(), {}};
    // The callback takes state_lock before adding records to lib, so every change it makes to the
    // library is serialised.
    t.add_mods = [this](std::vector<ModRec> records) {
      std::lock_guard l(state_lock);
      zelv::importer::add_adopted_mods(lib, std::move(records));
    };
    return t;
  }

  // Every test adopts from the same mount folder, which SetUp creates empty.
  void adopt() { zelv::fsutil::adopt_game_mods(target(), mount()); }

  std::vector<const ModRec*> mods() const { return zelv::library::ordered_mods(lib); }

  // A mod is found by its source name: the pak's directory file name as it was found, or "maps"
  // for the terrain mod.
  const ModRec* adopted(std::string_view pak) const {
    for (const ModRec* m : mods())
      if (m->source && m->source->name == pak) return m;
    return nullptr;
  }

  // Adoption works in a folder under the data folder whose name starts with ".adopt-"; finding one
  // afterwards means it was not removed.
  bool work_folder_left() const {
    for (const auto& e : fs::directory_iterator(lib.data_dir))
      if (e.path().filename().string().starts_with(".adopt-")) return true;
    return false;
  }

  TempDir dir;
  zelv::library::Library lib;
  std::mutex state_lock;
};

TEST_F(AdoptTest, AdoptsEachPakSlotAndTheMapsNamedFromTheirPack) {
  const SetBytes hero = set_bytes("hero", 1), three = set_bytes("three"), four = set_bytes("four");
  place(mount(), "pak02", hero);
  place(mount(), "pak03", three);
  place(mount(), "PAK04", four, "_DIR.VPK");
  write_file(mount() / "pak05_001.vpk", "a part without its set");
  place(mount(), "pak01", set_bytes("game"));
  write_file(mount() / "maps" / "dota.vpk", "terrain bytes");
  write_file(mount() / "readme.txt", "other");
  // The pack the user downloaded: the same sets under their own names, and a guide.
  ZipBuilder()
      .add("pack/hero_dir.vpk", hero.dir)
      .add("pack/hero_000.vpk", hero.parts[0])
      .add("pack/!four_dir.vpk", four.dir)
      .add("mods.txt", "Heroes:\nCool Hero -> hero_dir.vpk\nLeft -> four_dir.vpk\nRight -> four_dir.vpk\n")
      .write(downloads() / "pack.zip");
  const auto before = snapshot(dir / "game");

  adopt();

  // Four mods: pak02, pak03, PAK04 and the maps folder. pak01 is not adopted, pak05 has only a
  // stray part without its directory file, and readme.txt is no pak.
  ASSERT_EQ(mods().size(), 4u);
  const ModRec* two = adopted("pak02_dir.vpk");
  ASSERT_TRUE(two);
  // pak02's bytes match the pack's hero set, and the guide line "Cool Hero -> hero_dir.vpk" under
  // "Heroes:" gives the name and the category "heroes", credited to "pack".
  EXPECT_EQ(two->name, "Cool Hero");
  EXPECT_EQ(two->category, "heroes");
  EXPECT_EQ(two->categorySource, "pack");
  EXPECT_EQ(two->source->type, "adopted");
  ASSERT_EQ(two->units.size(), 1u);
  EXPECT_EQ(two->units[0].parts.size(), 1u);

  const ModRec* three_mod = adopted("pak03_dir.vpk");
  ASSERT_TRUE(three_mod);
  // pak03 matches nothing in the pack, yet its name is not simply taken from the slot.
  EXPECT_NE(three_mod->name, "pak03") << "unnamed paks get the import's own name";

  const ModRec* four_mod = adopted("PAK04_DIR.VPK");
  ASSERT_TRUE(four_mod) << "the source keeps the name as found";
  // The guide names four_dir.vpk while the pack holds "!four_dir.vpk", and two guide lines point
  // at it; one set with two names becomes the pack mod "Сборка: Left, Right" in category "pack".
  EXPECT_EQ(four_mod->name, "Сборка: Left, Right");
  EXPECT_EQ(four_mod->category, "pack");

  const ModRec* maps = adopted("maps");
  ASSERT_TRUE(maps);
  EXPECT_EQ(maps->name, "Ландшафт");
  EXPECT_EQ(maps->category, "terrains");
  EXPECT_TRUE(maps->hasMaps);
  // The maps mod has no units; its single file, maps/dota.vpk, gives fileCount 1.
  EXPECT_TRUE(maps->units.empty());
  EXPECT_EQ(maps->fileCount, 1u);

  // The maps mod comes after every adopted pak in the library's order.
  EXPECT_EQ(mods().back(), maps);
  EXPECT_EQ(snapshot(dir / "game"), before) << "the game's files are only read";
  EXPECT_FALSE(work_folder_left());
  // A fresh load of the data folder finds as many mods, which shows that adoption saved the state.
  EXPECT_EQ(lib.state.mods.size(), zelv::library::load(dir / "data").state.mods.size()) << "saved";
}

TEST_F(AdoptTest, NewestArchivesNameThePaks) {
  const SetBytes a = set_bytes("a"), b = set_bytes("b");
  place(mount(), "pak02", a);
  place(mount(), "pak03", b);
  ZipBuilder().add("x_dir.vpk", a.dir).add("mods.txt", "Old Name -> x_dir.vpk").write(downloads() / "old.zip");
  ZipBuilder().add("y_dir.vpk", a.dir).add("mods.txt", "New Name -> y_dir.vpk").write(downloads() / "new.zip");
  set_mtime(downloads() / "old.zip", 100);
  set_mtime(downloads() / "new.zip", 10);
  // Thirteen newer archives that name nothing push the one naming pak03 to 16th place.
  for (int i = 0; i < 13; ++i) {
    const fs::path p = downloads() / ("junk" + std::to_string(i) + ".zip");
    ZipBuilder().add("readme.txt", "nothing").write(p);
    set_mtime(p, 200 + i);
  }
  // Aged 1000 s, oldest.zip ranks after new (10 s), old (100 s) and the thirteen junk archives
  // (200–212 s), that is 16th, one past the fifteen archives that are read.
  ZipBuilder().add("b_dir.vpk", b.dir).add("mods.txt", "Too Old -> b_dir.vpk").write(downloads() / "oldest.zip");
  set_mtime(downloads() / "oldest.zip", 1000);

  adopt();

  ASSERT_EQ(mods().size(), 2u);
  // Both old.zip and new.zip hold pak02's directory file under other names; the newer archive's
  // guide wins.
  EXPECT_EQ(adopted("pak02_dir.vpk")->name, "New Name");
  EXPECT_NE(adopted("pak03_dir.vpk")->name, "Too Old");

  // The 16th archive would have named it.
  const auto key = zelv::importer::content_key(mount() / "pak03_dir.vpk");
  ASSERT_TRUE(key);
  const std::vector<zelv::importer::ZipFile> oldest{{downloads() / "oldest.zip", 0}};
  EXPECT_EQ(zelv::importer::adopt_infos(oldest, {{*key, "pak03_dir.vpk"}}).at("pak03_dir.vpk").name, "Too Old");
}

// Seventeen archives a0..a16 aged 100+i seconds, so a0 is the newest and a15, a16 fall beyond
// fifteen.
TEST_F(AdoptTest, ListsAtMostFifteenArchivesNewestFirstAndNoneTooLarge) {
  for (int i = 0; i < 17; ++i) {
    const fs::path p = downloads() / ("a" + std::to_string(i) + ".ZIP");
    write_file(p, "zip");
    set_mtime(p, 100 + i);
  }
  write_file(downloads() / "huge.zip", "");
  // 3 << 30 bytes is 3 GiB; huge.zip is the newest file here but is left out for its size.
  fs::resize_file(downloads() / "huge.zip", std::uint64_t{3} << 30);
  write_file(downloads() / "notes.txt", "not an archive");
  // A text file and a folder whose name ends in ".zip" are not archives to list.
  fs::create_directories(downloads() / "folder.zip");

  const auto zips = zelv::importer::newest_zip_files(downloads());
  ASSERT_EQ(zips.size(), 15u);
  // The upper-case ".ZIP" ending counts, and the list runs newest first.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(zips[i].path.filename(), "a" + std::to_string(i) + ".ZIP");
  // A missing downloads folder gives an empty list, not an error.
  EXPECT_TRUE(zelv::importer::newest_zip_files(dir / "missing").empty());
}

// pak02's part cannot be copied and pak04 is no package; only pak03 should survive, and the failed
// slots must leave no mod folder.
TEST_F(AdoptTest, FailuresSkipOnlyTheirOwnSlot) {
  const SetBytes two = set_bytes("two", 1), three = set_bytes("three");
  write_file(mount() / "pak02_dir.vpk", two.dir);
  fs::create_directories(mount() / "pak02_000.vpk");  // a part that cannot be copied
  place(mount(), "pak03", three);
  write_file(mount() / "pak04_dir.vpk", "not a package");

  adopt();

  ASSERT_EQ(mods().size(), 1u);
  EXPECT_TRUE(adopted("pak03_dir.vpk"));
  EXPECT_FALSE(work_folder_left());
  // One folder in the library: the two failed slots left nothing behind.
  EXPECT_EQ(zelv::test::mod_folders(lib.library_dir).size(), 1u);
}

// Maps files alone, with only pak01 beside them, make no mod; nor does a mount folder that does
// not exist.
TEST_F(AdoptTest, NothingToAdopt) {
  write_file(mount() / "maps" / "dota.vpk", "terrain without paks");
  place(mount(), "pak01", set_bytes("game"));
  adopt();
  zelv::importer::adopt_game_mods(target(), dir / "game" / "missing");
  EXPECT_TRUE(mods().empty());
  EXPECT_FALSE(work_folder_left());
}

// After the first run pak02 and pak03 are in the library; the second run must add only pak04.
TEST_F(AdoptTest, PaksTheLibraryHoldsAreNotAddedTwice) {
  place(mount(), "pak02", set_bytes("two", 1));
  place(mount(), "pak03", set_bytes("three"));
  adopt();
  ASSERT_EQ(mods().size(), 2u);
  place(mount(), "pak04", set_bytes("four"));

  adopt();

  EXPECT_EQ(mods().size(), 3u);
  EXPECT_TRUE(adopted("pak04_dir.vpk"));
  // The second run copied pak02 and pak03 again before finding them held; those fresh folders must
  // be gone.
  EXPECT_EQ(zelv::test::mod_folders(lib.library_dir).size(), 3u) << "the duplicates' fresh folders are removed";
}

// A state that was lost forgets what the program placed: its own paks are copies of files in its
// data folder (a library mod's set, the English-text package) and are not taken in again.
TEST_F(AdoptTest, PaksTheDataFolderHoldsACopyOfAreTheProgramsOwn) {
  const SetBytes mod = set_bytes("mod", 1), fix = set_bytes("fix"), theirs = set_bytes("theirs");
  for (bool with_theirs : {true, false}) {
    SCOPED_TRACE(with_theirs ? "beside someone else's pak" : "the program's paks only");
    // A fresh temporary folder per run, so the data folder and library start empty each time.
    TempDir fresh;
    lib = zelv::library::load(fresh / "data");
    const fs::path data = lib.data_dir;
    // The mount folder is cleared so the second run does not see the first run's paks.
    fs::remove_all(mount());
    // The mod set as a library mod's unit files, "u0_dir.vpk" and "u0_000.vpk", inside a mod
    // folder.
    place(data / "library" / "m_mine", "u0", mod);
    write_file(data / "english-fix" / "texts_dir.vpk", fix.dir);
    // As large as the foreign pak, but other bytes: not a copy of it.
    std::string look_alike = theirs.dir;
    // Flipping the lowest bit of the last byte keeps the size of the foreign pak but changes its
    // content, so only a comparison of bytes tells the two apart.
    look_alike.back() = static_cast<char>(look_alike.back() ^ 1);
    write_file(data / "merged" / "merged_x_dir.vpk", look_alike);
    place(mount(), "pak02", mod);
    place(mount(), "pak03", fix);
    if (with_theirs) place(mount(), "pak04", theirs);
    write_file(mount() / "maps" / "dota.vpk", "terrain bytes");

    adopt();

    std::vector<std::string> sources;
    for (const ModRec* m : mods()) sources.push_back(m->source->name.value_or(""));
    // With the foreign pak present, it and the maps folder are adopted; with the program's own
    // paks only, nothing is, not even the maps.
    const std::vector<std::string> adopted =
        with_theirs ? std::vector<std::string>{"pak04_dir.vpk", "maps"} : std::vector<std::string>{};
    EXPECT_EQ(sources, adopted);
    EXPECT_FALSE(work_folder_left());
  }
}

}  // namespace

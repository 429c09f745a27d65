/*
 * Tests import_path, which takes a .vpk file, a VPK set, a zip or a folder and writes one or more
 * mod folders into the library, returning their records and warnings or an error with a kind.
 * Sources live under dir/src and the library under dir/library; import_ok records a failure on
 * error and returns an empty outcome, so a later size assertion stops the test. The cases cover
 * finding a set's parts, the contents of zips and folders, guides that split one source into
 * several mods, name rules, refusals, the size limit, cleanup after a failure part-way, and
 * cancelling at every check.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/import_plan.hpp"
#include "core/importer/source_listing.hpp"
#include "i18n/i18n.hpp"
#include "importer/import_support.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::fsutil::FsErrorKind;
using zelv::importer::ArchiveEntry;
using zelv::importer::import_path;
using zelv::importer::ImportOptions;
using zelv::importer::ImportOutcome;
using zelv::library::ModRec;
using zelv::library::Unit;
using zelv::test::files_below;
using zelv::test::fingerprint_of;
using zelv::test::mod_folders;
using zelv::test::read_file;
using zelv::test::single_vpk;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;
using zelv::test::write_file;
using zelv::test::ZipBuilder;
using Method = zelv::test::ZipMember::Method;
using zelv::fsutil::sha256_text;

// A sorted copy, for comparing lists whose order is not under test.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Builds options from defaults and lets a lambda set only the fields a test needs.
ImportOptions with(const std::function<void(ImportOptions&)>& set) {
  ImportOptions o;
  set(o);
  return o;
}

std::vector<std::string> names_of(const ImportOutcome& o) {
  std::vector<std::string> out;
  for (const auto& m : o.mods) out.push_back(m.name);
  return out;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelv::i18n::set_lang("ru");
    fs::create_directories(dir / "src");
  }

  fs::path src(std::string_view rel) const { return dir / "src" / fs::path(std::string(rel)); }
  fs::path library() const { return dir / "library"; }
  fs::path folder_of(const ModRec& m) const { return library() / m.id; }

  // On error the test is marked failed but carries on with an empty outcome, so the next size
  // assertion stops it.
  ImportOutcome import_ok(const fs::path& path, ImportOptions options = {}) {
    auto r = import_path(path, library(), std::move(options));
    if (!r) ADD_FAILURE() << r.error().text;
    return r ? std::move(*r) : ImportOutcome{};
  }

  TempDir dir;
};

// ---- one source, one mod: the whole folder and record ------------------------------------------

TEST_F(ImportTest, SingleVpkFileBecomesOneUnitWithoutParts) {
  const std::string bytes = single_vpk({"materials/b.vmt", "materials/a.vmt"});
  write_file(src("Cool_Mod.vpk"), bytes);
  // Taken before the import, so addedAt can be checked to lie between this and a time taken after.
  const auto before = zelv::fsutil::now_ms();
  ImportOutcome out = import_ok(src("Cool_Mod.vpk"));
  ASSERT_EQ(out.mods.size(), 1u);
  const ModRec& m = out.mods[0];

  EXPECT_EQ(mod_folders(library()), std::vector<std::string>{m.id});
  EXPECT_EQ(files_below(folder_of(m)), (std::vector<std::string>{"paths.json", "u0_dir.vpk"}));
  EXPECT_EQ(read_file(folder_of(m) / "u0_dir.vpk"), bytes);
  // The paths were added b then a but are listed sorted.
  EXPECT_EQ(read_file(folder_of(m) / "paths.json"), "[\n \"materials/a.vmt\",\n \"materials/b.vmt\"\n]");

  EXPECT_TRUE(m.id.starts_with("m_")) << m.id;
  // "Cool_Mod.vpk" gives "Cool Mod": the extension is dropped and the underscore becomes a space.
  EXPECT_EQ(m.name, "Cool Mod");
  EXPECT_EQ(m.category, "other");
  EXPECT_EQ(m.categorySource, "guess");
  EXPECT_EQ(m.units, (std::vector<Unit>{{"u0_dir.vpk", {}, 2}}));
  EXPECT_FALSE(m.hasMaps);
  EXPECT_EQ(m.fileCount, 2u);
  EXPECT_EQ(m.size, bytes.size());
  EXPECT_TRUE(m.heroes.empty());
  EXPECT_FALSE(m.priority);
  EXPECT_EQ(m.fingerprint, fingerprint_of({sha256_text(bytes)}));
  EXPECT_GE(m.addedAt, before);
  EXPECT_LE(m.addedAt, zelv::fsutil::now_ms());
  // Fields filled by a catalog or by later updates stay unset for a plain file import.
  EXPECT_FALSE(m.updatedAt || m.catalogKey || m.preview || m.previewTried);
  ASSERT_TRUE(m.source);
  EXPECT_EQ(m.source->type, "file");
  // The source keeps the file name as given, underscore and extension included.
  EXPECT_EQ(m.source->name, "Cool_Mod.vpk");
  EXPECT_FALSE(m.source->key || m.source->cat || m.source->rev || m.source->url);
  EXPECT_TRUE(out.warnings.empty());
}

TEST_F(ImportTest, VpkSetTakesItsNumberedPartsWhateverTheirCase) {
  VpkBuilder b;
  // Two entries sit in parts 0 and 1, and c.txt lies in the directory file itself.
  b.add("sounds/a.vsnd_c", "in part zero", 0).add("sounds/b.vsnd_c", "in part one", 1).add("sounds/c.txt", "inside");
  b.write(src("set"), "mod");
  // A part in upper case still belongs to the set.
  fs::rename(src("set/mod_000.vpk"), src("set/MOD_000.vpk"));
  write_file(src("set/mod_01.vpk"), "two digits: no part");
  write_file(src("set/mod_0001.vpk"), "four digits: no part");
  write_file(src("set/other_000.vpk"), "another set");
  // Names with two or four digits, another base or a folder must all be passed over.
  fs::create_directories(src("set/mod_002.vpk"));  // a folder is no part

  ImportOutcome out = import_ok(src("set/mod_dir.vpk"));
  ASSERT_EQ(out.mods.size(), 1u);
  const ModRec& m = out.mods[0];
  const fs::path f = folder_of(m);
  EXPECT_EQ(files_below(f), (std::vector<std::string>{"paths.json", "u0_000.vpk", "u0_001.vpk", "u0_dir.vpk"}));
  EXPECT_EQ(read_file(f / "u0_dir.vpk"), b.dir_bytes());
  EXPECT_EQ(read_file(f / "u0_000.vpk"), b.archive_bytes().at(0));
  EXPECT_EQ(read_file(f / "u0_001.vpk"), b.archive_bytes().at(1));
  ASSERT_EQ(m.units.size(), 1u);
  EXPECT_EQ(m.units[0].dir, "u0_dir.vpk");
  EXPECT_EQ(sorted(m.units[0].parts), (std::vector<std::string>{"u0_000.vpk", "u0_001.vpk"}));
  // Three files: two in the parts and one in the directory file.
  EXPECT_EQ(m.units[0].files, 3u);
  EXPECT_EQ(m.name, "mod");
  // The size counts the directory file and both parts.
  EXPECT_EQ(m.size, b.dir_bytes().size() + b.archive_bytes().at(0).size() + b.archive_bytes().at(1).size());
  // Only the directory file is hashed.
  EXPECT_EQ(m.fingerprint, fingerprint_of({sha256_text(b.dir_bytes())}));

  // The same directory file under another name, with other part bytes: the same fingerprint.
  write_file(src("again/Renamed_dir.vpk"), b.dir_bytes());
  // Other bytes of the same length in the parts leave the fingerprint unchanged.
  write_file(src("again/Renamed_000.vpk"), std::string(b.archive_bytes().at(0).size(), 'x'));
  write_file(src("again/Renamed_001.vpk"), std::string(b.archive_bytes().at(1).size(), 'y'));
  ImportOutcome again = import_ok(src("again/Renamed_dir.vpk"));
  ASSERT_EQ(again.mods.size(), 1u);
  EXPECT_EQ(again.mods[0].fingerprint, m.fingerprint);
  // The same content still gets a new mod with its own id.
  EXPECT_NE(again.mods[0].id, m.id);
}

TEST_F(ImportTest, ListsVpkSets) {
  VpkBuilder b;
  b.add("a/x.txt", "x", 0).add("a/y.txt", "y", 1);
  b.write(src(""), "mod");
  fs::rename(src("mod_000.vpk"), src("MOD_000.vpk"));
  write_file(src("mod_01.vpk"), "-");
  // "+" would mean repetition in a regular expression; xxy_000.vpk below shows it is taken
  // literally.
  write_file(src("x+y_dir.vpk"), b.dir_bytes());  // regular-expression characters in the base
  write_file(src("x+y_000.vpk"), "-");
  write_file(src("xxy_000.vpk"), "-");
  write_file(src("Single.VPK"), b.dir_bytes());
  write_file(src("mod.bin"), b.dir_bytes());

  auto paths = [](const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
  };
  auto set = zelv::importer::list_vpk_set(src("mod_dir.vpk"));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->size(), 3u);
  EXPECT_EQ(set->front().path, "mod_dir.vpk");  // the directory file first, then its parts
  EXPECT_EQ(sorted(paths(*set)), (std::vector<std::string>{"MOD_000.vpk", "mod_001.vpk", "mod_dir.vpk"}));
  EXPECT_EQ(set->front().size, b.dir_bytes().size());
  // disk_path points at the real file beside the listed name.
  EXPECT_EQ(set->front().disk_path, src("mod_dir.vpk"));

  auto quoted = zelv::importer::list_vpk_set(src("x+y_dir.vpk"));
  ASSERT_TRUE(quoted);
  // xxy_000.vpk is not taken, so the base is matched as plain text.
  EXPECT_EQ(paths(*quoted), (std::vector<std::string>{"x+y_dir.vpk", "x+y_000.vpk"}));

  auto single = zelv::importer::list_vpk_set(src("Single.VPK"));
  ASSERT_TRUE(single);
  // A single file with an upper-case .VPK ending is listed under the name "Single_dir.vpk", the
  // form a directory file takes.
  EXPECT_EQ(paths(*single), std::vector<std::string>{"Single_dir.vpk"});
  auto other = zelv::importer::list_vpk_set(src("mod.bin"));
  ASSERT_TRUE(other);
  // A file without the .vpk ending is listed as it is, with no parts.
  EXPECT_EQ(paths(*other), std::vector<std::string>{"mod.bin"});
}

// a_dir.vpk and sub/b_dir.vpk with its part are units, x/Maps/dota.vpk is a maps file,
// maps/x_dir.vpk and maps/!Guide.txt are neither, the .exe and .bat files are programs, and
// readme.txt is ignored.
TEST_F(ImportTest, ZipWithUnitsMapsAndPrograms) {
  const std::string a = single_vpk({"materials/a1.vmt", "materials/a2.vmt"}, "A");
  VpkBuilder b;
  b.add("sounds/b1.txt", "b1 in part", 0).add("sounds/b2.txt", "b2 inside");
  const std::string maps_vpk = single_vpk({"maps/x.txt"});
  ZipBuilder()
      .add("a_dir.vpk", a, Method::Deflated)
      .add("sub/b_dir.vpk", b.dir_bytes())
      .add("sub/b_000.vpk", b.archive_bytes().at(0), Method::Deflated)
      .add("maps/x_dir.vpk", maps_vpk)  // neither a unit nor a maps file
      .add("x/Maps/dota.vpk", "MAPDATA")
      .add("maps/!Guide.txt", "not a maps file")
      .add("setup.exe", "MZ")
      .add("maps/tool.exe", "MZ")
      .add("docs/run.bat", "@echo")
      .add("readme.txt", "hello")
      .write(src("Big_Pack.zip"));

  ImportOutcome out = import_ok(src("Big_Pack.zip"));
  ASSERT_EQ(out.mods.size(), 1u);
  // The warning names the skipped programs by file name without their folders, in listing order.
  EXPECT_EQ(out.warnings,
            std::vector<std::string>{"Пропущены программы из архива (setup.exe, tool.exe, run.bat) — они не нужны"});
  const ModRec& m = out.mods[0];
  const fs::path f = folder_of(m);
  EXPECT_EQ(files_below(f),
            (std::vector<std::string>{"Maps/dota.vpk", "paths.json", "u0_dir.vpk", "u1_000.vpk", "u1_dir.vpk"}));
  EXPECT_EQ(read_file(f / "u0_dir.vpk"), a);
  EXPECT_EQ(read_file(f / "u1_dir.vpk"), b.dir_bytes());
  EXPECT_EQ(read_file(f / "u1_000.vpk"), b.archive_bytes().at(0));
  EXPECT_EQ(read_file(f / "Maps/dota.vpk"), "MAPDATA");
  // Units are numbered in listing order: a becomes u0, b with its part u1.
  EXPECT_EQ(m.units, (std::vector<Unit>{{"u0_dir.vpk", {}, 2}, {"u1_dir.vpk", {"u1_000.vpk"}, 2}}));
  EXPECT_EQ(read_file(f / "paths.json"),
            "[\n \"maps/dota.vpk\",\n \"materials/a1.vmt\",\n \"materials/a2.vmt\",\n \"sounds/b1.txt\",\n"
            " \"sounds/b2.txt\"\n]");
  EXPECT_TRUE(m.hasMaps);
  // Five files: two in a, two in b and the maps file.
  EXPECT_EQ(m.fileCount, 5u);
  // 7 is the length of "MAPDATA".
  EXPECT_EQ(m.size, a.size() + b.dir_bytes().size() + b.archive_bytes().at(0).size() + 7);
  EXPECT_EQ(m.fingerprint, fingerprint_of({sha256_text(a), sha256_text(b.dir_bytes()), "maps/dota.vpk:7"}));
  EXPECT_EQ(m.name, "Big Pack");
  EXPECT_EQ(m.source->name, "Big_Pack.zip");
}

TEST_F(ImportTest, OptionsNameCategoryAndSource) {
  ZipBuilder().add("a_dir.vpk", single_vpk({"a/b.txt"})).add("maps/dota.vpk", "MAP").write(src("p.zip"));
  zelv::library::Source link = zelv::importer::new_source("link");
  link.url = "https://example.org/p.zip";
  ImportOutcome given = import_ok(src("p.zip"), with([&](ImportOptions& o) {
                                    o.name = "pak01_dir";
                                    o.category = "huds";
                                    o.source = link;
                                  }));
  ASSERT_EQ(given.mods.size(), 1u);
  // The given name "pak01_dir" is a bare pak name, so it gives way to the category's name.
  EXPECT_EQ(given.mods[0].name, "HUD — мод");
  EXPECT_EQ(given.mods[0].category, "huds");
  // A category given in the options is credited to "catalog" unless category_source says
  // otherwise, as the "user" run below shows.
  EXPECT_EQ(given.mods[0].categorySource, "catalog");
  // The given source is stored as it is, url included.
  EXPECT_EQ(given.mods[0].source, link);

  ImportOutcome user = import_ok(src("p.zip"), with([](ImportOptions& o) {
                                   o.category = "huds";
                                   o.category_source = "user";
                                 }));
  EXPECT_EQ(user.mods.at(0).categorySource, "user");

  // maps_only keeps only the maps files: no units, one maps file.
  ImportOutcome maps = import_ok(src("p.zip"), with([](ImportOptions& o) { o.maps_only = true; }));
  ASSERT_EQ(maps.mods.size(), 1u);
  EXPECT_TRUE(maps.mods[0].units.empty());
  EXPECT_TRUE(maps.mods[0].hasMaps);
  EXPECT_EQ(files_below(folder_of(maps.mods[0])), (std::vector<std::string>{"maps/dota.vpk", "paths.json"}));
}

TEST_F(ImportTest, FolderTreeWithGuideDepthLimitAndWorkFolders) {
  // The guide lies in a subfolder and is still found.
  write_file(src("tree/docs/mods.txt"), "Heroes:\nDeep -> deep_dir.vpk\nTop -> top_dir.vpk\n");
  write_file(src("tree/top_dir.vpk"), single_vpk({"models/top.vmdl_c"}));
  fs::path deep = src("tree");
  // deep_dir.vpk lies six folders down, within the listing's depth; deeper_dir.vpk lies one level
  // further.
  for (int level = 1; level <= 6; ++level) deep /= "l" + std::to_string(level);
  write_file(deep / "deep_dir.vpk", single_vpk({"models/deep.vmdl_c"}));
  write_file(deep / "l7" / "deeper_dir.vpk", single_vpk({"models/deeper.vmdl_c"}));  // beyond the limit
  // A folder named ".zelv-staging" is skipped, while one named plain "zelv" is listed.
  write_file(src("tree/.zelv-staging/hidden_dir.vpk"), single_vpk({"models/hidden.vmdl_c"}));
  write_file(src("tree/zelv/seen_dir.vpk"), single_vpk({"models/seen.vmdl_c"}));
  // A link to a folder is listed, never entered (no loops); a pipe is no file to import.
  fs::create_directory_symlink(src("tree"), src("tree/loop"));
  ASSERT_EQ(::mkfifo(src("tree/pipe_dir.vpk").c_str(), 0600), 0);

  std::vector<ArchiveEntry> listed;
  ASSERT_TRUE(zelv::importer::list_folder(src("tree"), "", 0, listed));
  std::vector<std::string> paths;
  for (const auto& e : listed) paths.push_back(e.path);
  // The link "loop" is listed by its own name; the pipe, the hidden folder and the seventh level
  // are absent.
  EXPECT_EQ(sorted(paths), (std::vector<std::string>{"docs/mods.txt", "l1/l2/l3/l4/l5/l6/deep_dir.vpk", "loop",
                                                     "top_dir.vpk", "zelv/seen_dir.vpk"}));

  ImportOutcome out = import_ok(src("tree"));
  // Two mods named by the guide (in listing order), then the unit it does not name.
  ASSERT_EQ(out.mods.size(), 3u);
  EXPECT_EQ(sorted({out.mods[0].name, out.mods[1].name}), (std::vector<std::string>{"Deep", "Top"}));
  // The first mod lies under the guide's "Heroes:" heading, so its category comes from the pack.
  EXPECT_EQ(out.mods[0].category, "heroes");
  EXPECT_EQ(out.mods[0].categorySource, "pack");
  // seen_dir.vpk, named by no guide line, takes the folder's name "tree" and a guessed category.
  EXPECT_EQ(out.mods[2].name, "tree");
  EXPECT_EQ(out.mods[2].categorySource, "guess");
  EXPECT_EQ(out.mods[2].source->name, "tree");
  EXPECT_EQ(mod_folders(library()).size(), 3u);
}

// Links inside an imported folder: followed only while they stay inside it, so an import never
// copies what lies elsewhere on the computer.
TEST_F(ImportTest, FolderLinksPointingOutAreSkipped) {
  write_file(src("tree/real_dir.vpk"), single_vpk({"models/real.vmdl_c"}));
  write_file(src("tree/notes/readme.txt"), "inside");
  write_file(src("outside/secret_dir.vpk"), single_vpk({"models/secret.vmdl_c"}));
  write_file(src("outside/hostname"), "secret host");
  // A file link to a VPK outside the tree is skipped.
  fs::create_symlink(src("outside/secret_dir.vpk"), src("tree/out_dir.vpk"));
  fs::create_symlink(src("outside/hostname"), src("tree/hostname.txt"));
  // A folder link to a place outside the tree is skipped.
  fs::create_directory_symlink(src("outside"), src("tree/out_folder"));
  fs::create_symlink(src("tree/notes/readme.txt"), src("tree/readme_link.txt"));  // stays inside
  // A link to nothing is skipped as well.
  fs::create_symlink(src("tree/missing"), src("tree/dangling.txt"));

  std::vector<ArchiveEntry> listed;
  ASSERT_TRUE(zelv::importer::list_folder(src("tree"), "", 0, listed));
  std::vector<std::string> paths;
  for (const auto& e : listed) paths.push_back(e.path);
  // Only the real files and the link that stays inside are listed.
  EXPECT_EQ(sorted(paths), (std::vector<std::string>{"notes/readme.txt", "readme_link.txt", "real_dir.vpk"}));

  ImportOutcome out = import_ok(src("tree"));
  ASSERT_EQ(out.mods.size(), 1u);
  // Only the files outside the tree contain "secret", so no library file may contain it.
  for (const auto& e : fs::recursive_directory_iterator(library())) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(read_file(e.path()).find("secret"), std::string::npos) << e.path();
  }
}

// ---- guide-driven splitting ---------------------------------------------------------------------

TEST_F(ImportTest, GuideSplitsOneArchiveIntoSeveralMods) {
  // Each unit holds one file named after its tag, so its paths.json shows which unit went where.
  auto vpk = [](std::string_view tag) { return single_vpk({"x/" + std::string(tag) + ".txt"}); };
  // The guide mixes a box-drawing line, headings with and without a space before ":", bullets,
  // "=>" arrows, a CRLF line end and a closing count line.
  ZipBuilder()
      .add("pack/mods.txt",
           "╔══════╗\n"
           "Heroes:\n"
           "• A -> a_dir.vpk\n"
           "• B -> a_dir.vpk, b_dir.vpk\n"
           "HUD :\n"
           "Cool HUD -> cool_hud_dir.vpk\n"
           "Misc stuff:\n"
           "Rain => !Weather_dir.vpk\r\n"
           "Terrains:\n"
           "Winter -> winter_dir.vpk\n"
           "Total mods: 5\n")
      .add("a_dir.vpk", vpk("a"))
      .add("b_dir.vpk", vpk("b"))
      .add("huds/Cool_Hud_dir.vpk", vpk("hud"))
      .add("!Weather_dir.vpk", vpk("weather"))
      .add("loose_dir.vpk", single_vpk({"x/loose.txt", "x/loose2.txt", "x/loose3.txt"}))
      .add("maps/dota.vpk", "MAP")
      .write(src("Big_pack.zip"));

  // The options' category is not applied to the mods the guide splits off; only the import without
  // the guide uses it.
  ImportOutcome out = import_ok(src("Big_pack.zip"), with([](ImportOptions& o) { o.category = "huds"; }));
  ASSERT_EQ(out.mods.size(), 5u);
  // a_dir.vpk is named by both A and B, which makes the pack mod "Сборка: A, B"; b_dir.vpk only by
  // B; Cool_Hud_dir.vpk is found from the guide's lower-case name in another folder; Winter names
  // no unit and gives no mod; loose_dir.vpk and the maps take the archive's name.
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"Сборка: A, B", "B", "Cool HUD", "Rain", "Big pack"}));
  struct Want {
    std::string category, source;
    std::string paths_json;
    bool priority, maps;
  };
  // Rain falls under "Misc stuff:", no known category, so it is guessed "other"; the "!" on its
  // file gives priority; the leftover mod carries the maps.
  const std::vector<Want> want{
      {"pack", "pack", "[\n \"x/a.txt\"\n]", false, false},
      {"heroes", "pack", "[\n \"x/b.txt\"\n]", false, false},
      {"huds", "pack", "[\n \"x/hud.txt\"\n]", false, false},
      {"other", "guess", "[\n \"x/weather.txt\"\n]", true, false},
      {"other", "guess", "[\n \"maps/dota.vpk\",\n \"x/loose.txt\",\n \"x/loose2.txt\",\n \"x/loose3.txt\"\n]", false,
       true},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(out.mods[i].name);
    const ModRec& m = out.mods[i];
    EXPECT_EQ(m.category, want[i].category);
    EXPECT_EQ(m.categorySource, want[i].source);
    EXPECT_EQ(m.priority, want[i].priority);
    EXPECT_EQ(m.hasMaps, want[i].maps);
    ASSERT_EQ(m.units.size(), 1u);
    EXPECT_EQ(read_file(folder_of(m) / "paths.json"), want[i].paths_json);
  }
  EXPECT_EQ(mod_folders(library()).size(), 5u);

  // Without the guide: one mod of everything, with the options' category.
  ImportOutcome whole = import_ok(src("Big_pack.zip"), with([](ImportOptions& o) {
                                    o.category = "huds";
                                    o.skip_guide = true;
                                  }));
  ASSERT_EQ(whole.mods.size(), 1u);
  EXPECT_EQ(whole.mods[0].name, "Big pack");
  // Without the guide all five units form one mod, and the "!" unit makes all of it priority.
  EXPECT_EQ(whole.mods[0].units.size(), 5u);
  EXPECT_TRUE(whole.mods[0].priority);
  EXPECT_EQ(whole.mods[0].category, "huds");
}

TEST_F(ImportTest, GuideMapsGoToTheirOwnMod) {
  struct Case {
    std::string name;
    std::string guide;
    std::vector<std::string> names;
    std::vector<std::string> categories;
  };
  // A terrains entry names the maps mod even when its file matches no unit; without one the maps
  // mod is "Ландшафт"; a terrains entry naming a unit keeps the maps with that unit; a guide that
  // names no unit yields one mod named after the zip, guessed "other" even though the options give
  // huds.
  const std::vector<Case> cases{
      {"a terrains entry names the maps mod",
       "Heroes:\nA -> a_dir.vpk\nTerrains:\nWinter -> none_dir.vpk\nSpring -> x\n",
       {"A", "Winter"},
       {"heroes", "terrains"}},
      {"without one the maps mod is a landscape",
       "Heroes:\nA -> a_dir.vpk\n",
       {"A", "Ландшафт"},
       {"heroes", "terrains"}},
      {"a terrains entry with a unit takes the maps", "Terrains:\nWinter -> a_dir.vpk\n", {"Winter"}, {"terrains"}},
      {"no entry names a unit: one mod, category guessed", "Heroes:\nZ -> z_dir.vpk\n", {"p"}, {"other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir lib;
    fs::path zip = dir / "p.zip";
    ZipBuilder()
        .add("mods.txt", c.guide)
        .add("a_dir.vpk", single_vpk({"x/a.txt", "x/b.txt", "x/c.txt"}))
        .add("maps/dota.vpk", "MAP")
        .write(zip);
    // A library per case, so no folders from a previous case are seen.
    auto out = import_path(zip, lib.path(), with([](ImportOptions& o) { o.category = "huds"; }));
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(names_of(*out), c.names);
    std::vector<std::string> categories;
    for (const auto& m : out->mods) categories.push_back(m.category);
    EXPECT_EQ(categories, c.categories);
    EXPECT_TRUE(out->mods.back().hasMaps);
    // Only the guessed "other" mod is credited to "guess"; the rest come from the pack.
    EXPECT_EQ(out->mods.back().categorySource, c.categories.back() == "other" ? "guess" : "pack");
  }
}

// ---- names ----------------------------------------------------------------------------------------

TEST_F(ImportTest, NamesInAnyScript) {
  // The guide's "ВЕТЕР_dir.vpk" must find "Ветер_dir.vpk", so file names compare
  // case-insensitively in Cyrillic too.
  ZipBuilder()
      .add("Моды/mods.txt", "Погода:\n• Ветер и дождь -> ВЕТЕР_dir.vpk\n日本:\n桜 -> 桜_dir.vpk\n")
      .add("Моды/Ветер_dir.vpk", single_vpk({"particles/ветер.vpcf_c"}))
      .add("Моды/桜_dir.vpk", single_vpk({"materials/桜.vmt"}))
      .add("Карты/MAPS/Лес.vpk", "ЛЕС")
      .write(src("Сборка__модов.zip"));
  ImportOutcome out = import_ok(src("Сборка__модов.zip"));
  // Both units are named by the guide: the maps files make a landscape mod of their own.
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"Ветер и дождь", "桜", "Ландшафт"}));
  ASSERT_EQ(out.mods.size(), 3u);
  const ModRec& maps = out.mods[2];
  EXPECT_EQ(files_below(folder_of(maps)), (std::vector<std::string>{"MAPS/Лес.vpk", "paths.json"}));
  // The path list lower-cases the Cyrillic maps path, while the copied file keeps "MAPS/Лес.vpk".
  EXPECT_EQ(read_file(folder_of(maps) / "paths.json"), "[\n \"maps/лес.vpk\"\n]");
  // 6 is the byte length of "ЛЕС" in UTF-8: three Cyrillic letters of two bytes each.
  EXPECT_EQ(maps.fingerprint, fingerprint_of({"maps/лес.vpk:6"}));
  EXPECT_EQ(maps.category, "terrains");
  EXPECT_EQ(maps.source->name, "Сборка__модов.zip");
  EXPECT_EQ(read_file(folder_of(out.mods[0]) / "paths.json"), "[\n \"particles/ветер.vpcf_c\"\n]");
}

TEST(MapsFilePath, Table) {
  // The path runs from the first maps folder, in any case, on; "..", "." or empty segments, ":", a
  // leading "!", a _dir set, an .exe in any case, a file named maps, "mapsx" and a path with no
  // maps folder give none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"x/Maps/dota.vpk", "Maps/dota.vpk"},
      {"maps/sub/a.vpk", "maps/sub/a.vpk"},
      {"a/maps/b/maps/c.vpk", "maps/b/maps/c.vpk"},  // the first maps folder only
      {"МАПЫ/MAPS/Лес.vpk", "MAPS/Лес.vpk"},
      {"x/maps/../y", std::nullopt},
      {"maps/./y", std::nullopt},
      {"maps//y", std::nullopt},
      {"maps/a:b.vpk", std::nullopt},
      {"maps/!Guide.txt", std::nullopt},
      {"maps/x_dir.vpk", std::nullopt},
      {"maps/tool.EXE", std::nullopt},
      {"x/maps", std::nullopt},  // a file named maps is not under a maps folder
      {"mapsx/a.vpk", std::nullopt},
      {"a.vpk", std::nullopt},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(zelv::importer::maps_file_path(path), inside) << path;
}

TEST(NameFromPath, Table) {
  // The folder, the last extension in any case and a "_dir" suffix in any case are dropped,
  // underscores become spaces and the ends are trimmed, e.g. "My_Mod__dir.vpk" gives "My Mod" and
  // "a.zip.vpk" keeps "a.zip".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/x/My_Mod__dir.vpk", "My Mod"},
      {"pack.ZIP", "pack"},
      {"/x/mods/", "mods"},
      {"Мой_мод_DIR.vpk", "Мой мод"},
      {"a.zip.vpk", "a.zip"},
      {"__x__", "x"},
      {"name_dir", "name"},
      {"plain", "plain"},
      {"dir.vpk", "dir"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(zelv::importer::name_from_path(path), name) << path;
}

// ---- sets that share a name, repeated maps files ------------------------------------------------

TEST_F(ImportTest, SetsWithTheSameNameKeepTheirOwnParts) {
  auto set = [](std::string_view tag) {
    VpkBuilder b;
    b.add("x/" + std::string(tag) + ".txt", "part data of " + std::string(tag), 0);
    return b;
  };
  VpkBuilder upper = set("upper"), lower = set("lower"), nested = set("nested");
  // X_dir and x_dir share a folder and differ only in case; their parts are listed in the other
  // order.
  ZipBuilder()
      .add("X_dir.vpk", upper.dir_bytes())
      .add("x_dir.vpk", lower.dir_bytes())
      .add("x_000.vpk", lower.archive_bytes().at(0))
      .add("X_000.vpk", upper.archive_bytes().at(0))
      .add("a/x_dir.vpk", nested.dir_bytes())
      .add("a/x_000.vpk", nested.archive_bytes().at(0))
      .add("a/maps/dota.vpk", "1111")
      .add("b/maps/dota.vpk", "22")
      .add("MAPS/Dota.vpk", "333")
      .write(src("same.zip"));
  ImportOutcome out = import_ok(src("same.zip"));
  ASSERT_EQ(out.mods.size(), 1u);
  const ModRec& m = out.mods[0];
  const fs::path f = folder_of(m);
  // Units follow listing order, X as u0, x as u1 and a/x as u2, and each takes the part whose case
  // matches its own.
  EXPECT_EQ(m.units, (std::vector<Unit>{{"u0_dir.vpk", {"u0_000.vpk"}, 1},
                                        {"u1_dir.vpk", {"u1_000.vpk"}, 1},
                                        {"u2_dir.vpk", {"u2_000.vpk"}, 1}}));
  EXPECT_EQ(read_file(f / "u0_000.vpk"), upper.archive_bytes().at(0));
  EXPECT_EQ(read_file(f / "u1_000.vpk"), lower.archive_bytes().at(0));
  EXPECT_EQ(read_file(f / "u2_000.vpk"), nested.archive_bytes().at(0));
  // One maps file per path: the first listed.
  EXPECT_EQ(read_file(f / "maps/dota.vpk"), "1111");
  EXPECT_FALSE(fs::exists(f / "MAPS"));
  EXPECT_EQ(m.size, upper.dir_bytes().size() + lower.dir_bytes().size() + nested.dir_bytes().size() +
                        upper.archive_bytes().at(0).size() + lower.archive_bytes().at(0).size() +
                        nested.archive_bytes().at(0).size() + 4);
  EXPECT_EQ(m.fingerprint, fingerprint_of({sha256_text(upper.dir_bytes()), sha256_text(lower.dir_bytes()),
                                           sha256_text(nested.dir_bytes()), "maps/dota.vpk:4"}));
}

// ---- refusals -------------------------------------------------------------------------------------

TEST_F(ImportTest, RefusesWhatHoldsNoMod) {
  const std::string vpk = single_vpk({"a/b.txt"});
  struct Case {
    std::string name;
    std::function<fs::path()> make;
    std::string text;  // a prefix of the error's text
  };
  const std::vector<Case> cases{
      {"a text file",
       [&] {
         // Refused by its name and content: neither a zip nor a VPK.
         write_file(src("notes.txt"), "hello");
         return src("notes.txt");
       },
       "Это не .zip и не .vpk — такой файл не подходит"},
      {"an empty file",
       [&] {
         // An empty file is refused even with the .vpk ending.
         write_file(src("empty.vpk"), "");
         return src("empty.vpk");
       },
       "Это не .zip и не .vpk — такой файл не подходит"},
      {"a part file alone",
       [&] {
         // A numbered part is no mod on its own.
         write_file(src("mod_000.vpk"), "raw data");
         return src("mod_000.vpk");
       },
       "Это не .zip и не .vpk — такой файл не подходит"},
      {"a pipe",
       [&] {
         fs::create_directories(src(""));
         ::mkfifo(src("pipe.vpk").c_str(), 0600);
         return src("pipe.vpk");
       },
       "Это не .zip и не .vpk — такой файл не подходит"},
      {"three bytes P K",
       [&] {
         // A .zip too short to open fails in opening, not in recognising the type.
         write_file(src("short.zip"), "PK\x03");
         return src("short.zip");
       },
       "Не получилось открыть архив: "},
      {"a VPK without the vpk ending",
       [&] {
         // A VPK without the .vpk ending is not taken as a unit, though list_vpk_set lists such a
         // file.
         write_file(src("mod.bin"), vpk);
         return src("mod.bin");
       },
       "Внутри нет VPK-модов"},
      {"an empty folder",
       [&] {
         fs::create_directories(src("empty"));
         return src("empty");
       },
       "Внутри нет VPK-модов"},
      {"a folder holding only an archive",
       [&] {
         fs::create_directories(src("f"));
         // An archive inside a folder is not opened, so the folder holds no mod.
         ZipBuilder().add("a_dir.vpk", vpk).write(src("f/pack.zip"));
         return src("f");
       },
       "Внутри нет VPK-модов"},
      {"an archive of programs only",
       [&] {
         // Programs are skipped even inside a maps folder, which leaves nothing.
         ZipBuilder().add("setup.exe", "MZ").add("maps/run.bat", "x").write(src("p.zip"));
         return src("p.zip");
       },
       "Внутри нет VPK-модов"},
      {"an archive holding only a guide",
       [&] {
         ZipBuilder().add("mods.txt", "A -> a_dir.vpk").write(src("g.zip"));
         return src("g.zip");
       },
       "Внутри нет VPK-модов"},
      {"an empty archive",
       [&] {
         write_file(src("e.zip"), "PK\x05\x06" + std::string(18, '\0'));
         return src("e.zip");
       },
       "Внутри нет VPK-модов"},
      {"a maps folder holding only a VPK set",
       [&] {
         // A _dir set under a maps folder is neither a unit nor a maps file.
         ZipBuilder().add("maps/x_dir.vpk", vpk).write(src("m.zip"));
         return src("m.zip");
       },
       "Внутри нет VPK-модов"},
      // The tree is whole; only the files' data behind it or in an archive is cut off.
      {"a single file cut to half its length",
       [&] {
         VpkBuilder b;
         for (int i = 0; i < 4; ++i) b.add(fmt::format("materials/{}.vmat_c", i), std::string(1000, 'a'));
         const std::string whole = b.dir_bytes();
         // Four 1000-byte files stored in the directory file; half its length cuts into their
         // data.
         write_file(src("half.vpk"), whole.substr(0, whole.size() / 2));
         return src("half.vpk");
       },
       "VPK half.vpk обрезан (данные выходят за конец файла)"},
      {"a set with one of its four archives cut",
       [&] {
         VpkBuilder b;
         for (std::uint16_t a = 0; a < 4; ++a) b.add(fmt::format("sounds/{}.vsnd_c", a), std::string(4096, 's'), a);
         b.write(src("set"), "Mod");
         // Part 2 is cut to 1000 bytes of the 4096 its entry needs.
         fs::resize_file(src("set/Mod_002.vpk"), 1000);
         return src("set/Mod_dir.vpk");
       },
       "VPK Mod_dir.vpk обрезан (данные выходят за конец части Mod_002.vpk)"},
      {"an archive holding a set with a part cut",
       [&] {
         VpkBuilder b;
         b.add("sounds/a.vsnd_c", "in part zero", 0).add("sounds/b.vsnd_c", "in part one", 1);
         ZipBuilder()
             .add("pack/mod_dir.vpk", b.dir_bytes())
             .add("pack/mod_000.vpk", b.archive_bytes().at(0).substr(0, 5))
             .add("pack/mod_001.vpk", b.archive_bytes().at(1))
             .write(src("cut.zip"));
         return src("cut.zip");
       },
       "VPK pack/mod_dir.vpk обрезан (данные выходят за конец части mod_000.vpk)"},
      {"a folder holding a cut file",
       [&] {
         VpkBuilder b;
         b.add("materials/a.vmat_c", std::string(100, 'a'));
         // Dropping the last byte cuts the data of the only file; the message gives the path
         // inside the folder.
         write_file(src("cut/skins/x_dir.vpk"), b.dir_bytes().substr(0, b.dir_bytes().size() - 1));
         return src("cut");
       },
       "VPK skins/x_dir.vpk обрезан (данные выходят за конец файла)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = import_path(c.make(), library(), {});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with(c.text)) << r.error().text;
    // Every one of these refusals is of kind Other and leaves no mod folder.
    EXPECT_EQ(r.error().kind, FsErrorKind::Other);
    EXPECT_TRUE(mod_folders(library()).empty());
  }

  // A source that does not exist is the one refusal of kind NotFound.
  auto missing = import_path(src("nothing-here.zip"), library(), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FsErrorKind::NotFound);
}

TEST_F(ImportTest, RefusesVpkSetsWithMissingParts) {
  struct Case {
    std::string name;
    std::string file;                  // the imported directory file
    std::string base;                  // of the parts beside it
    std::vector<std::uint16_t> used;   // archives the tree uses
    std::vector<std::uint16_t> given;  // parts beside it
    std::string text;
  };
  const std::vector<Case> cases{
      {"no parts at all", "pak01_dir.vpk", "pak01", {0}, {}, "Не хватает частей VPK (pak01_000.vpk)"},
      {"a part missing in the middle", "mod_dir.vpk", "mod", {0, 1, 2}, {0, 2}, "Не хватает частей VPK (mod_001.vpk)"},
      {"the name lower-cased without !",
       "!Weather_DIR.vpk",
       "!Weather",
       {0, 1},
       {0},
       "Не хватает частей VPK (weather_001.vpk)"},
      {"a single .vpk file beside its parts", "solo.vpk", "solo", {0}, {0}, "Не хватает частей VPK (solo_000.vpk)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir set;
    VpkBuilder b;
    // One file per archive index the tree should use.
    for (auto a : c.used) b.add("f/" + std::to_string(a) + ".txt", "data", a);
    write_file(set / c.file, b.dir_bytes());
    // Parts are written only for the given indexes, in the same "<base>_NNN.vpk" form.
    for (auto g : c.given) write_file(set / fmt::format("{}_{:03}.vpk", c.base, g), b.archive_bytes().at(g));
    auto r = import_path(set / c.file, library(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_EQ(r.error().kind, FsErrorKind::Other);
    EXPECT_TRUE(mod_folders(library()).empty());
  }
}

TEST_F(ImportTest, RefusesSourcesOverTheSizeLimitBeforeWriting) {
  write_file(src("big/a_dir.vpk"), single_vpk({"a/b.txt"}));
  write_file(src("big/video.mkv"), "");
  // Sparse: the listing sees the size, the disk holds nothing.
  fs::resize_file(src("big/video.mkv"), zelv::importer::kImportSizeLimit);
  auto r = import_path(src("big"), library(), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Архив слишком большой (больше 8 ГБ)");
  // The limit is checked on the listing, before anything is written: not even the library folder
  // is created.
  EXPECT_FALSE(fs::exists(library()));

  // Exactly the limit passes the listing (the unused file is never copied).
  fs::resize_file(src("big/video.mkv"), zelv::importer::kImportSizeLimit - fs::file_size(src("big/a_dir.vpk")));
  auto ok = import_path(src("big"), library(), {});
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->mods.size(), 1u);
}

// ---- a failure part-way leaves nothing behind ---------------------------------------------------

TEST_F(ImportTest, FailurePartWayRemovesEveryFolderOfTheImport) {
  const std::string first = single_vpk({"x/a.txt"});
  const std::string second = single_vpk({"x/b.txt"}, std::string(600, 'b'));
  auto make_zip = [&](const fs::path& path) {
    ZipBuilder()
        .add("mods.txt", "A -> a_dir.vpk\nB -> b_dir.vpk\n")
        .add("a_dir.vpk", first)
        .add("b_dir.vpk", second)
        .write(path);
  };

  {
    SCOPED_TRACE("a damaged member of the second mod");
    make_zip(src("damaged.zip"));
    auto layout = zelv::test::read_layout(src("damaged.zip"));
    // 30 is the fixed length of a zip local file header and 9 the length of "b_dir.vpk"; the patch
    // lands 500 bytes into the third member, b_dir.vpk, while the first mod's member stays whole.
    zelv::test::patch_file(src("damaged.zip"), layout.members[2].local_offset + 30 + 9 + 500, "#");
    auto r = import_path(src("damaged.zip"), library(), {});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("Архив повреждён: ")) << r.error().text;
    // The first mod's folder, already written, is removed too.
    EXPECT_TRUE(mod_folders(library()).empty());
  }
  {
    SCOPED_TRACE("the second mod's path list cannot be written");
    make_zip(src("fine.zip"));
    int writes = 0;
    // The second write whose file name starts with "paths.json", the second mod's, fails as a full
    // disk.
    zelv::fsutil::test_hooks::set_fault_hook([&](zelv::fsutil::test_hooks::Op op, const fs::path& p) {
      if (op == zelv::fsutil::test_hooks::Op::Write && p.filename().string().starts_with("paths.json") && ++writes == 2)
        return std::make_error_code(std::errc::no_space_on_device);
      return std::error_code{};
    });
    auto r = import_path(src("fine.zip"), library(), {});
    // The hook is cleared before the assertions, so a failed ASSERT cannot leave it set for later
    // tests.
    zelv::fsutil::test_hooks::set_fault_hook(nullptr);
    ASSERT_FALSE(r);
    // The no_space_on_device error reaches the caller as kind DiskFull.
    EXPECT_EQ(r.error().kind, FsErrorKind::DiskFull);
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(mod_folders(library()).empty());
  }
  {
    SCOPED_TRACE("a directory file cut short in a folder");
    write_file(src("tree/mods.txt"), "A -> a_dir.vpk\nB -> b_dir.vpk\n");
    write_file(src("tree/a/a_dir.vpk"), first);
    // Twenty bytes leave b's tree itself incomplete, which gives a message without a file name.
    write_file(src("tree/b/b_dir.vpk"), second.substr(0, 20));
    auto r = import_path(src("tree"), library(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "VPK обрезан (дерево файлов неполное)");
    EXPECT_TRUE(mod_folders(library()).empty());
  }
}

// ---- cancelling ---------------------------------------------------------------------------------

TEST_F(ImportTest, CancelAtAnyCheckStopsTheImportAndLeavesNothing) {
  // Two mods; the second's archive part is large enough to be extracted in several buffers.
  VpkBuilder big;
  big.add("x/big.bin", std::string(1'200'000, 'z'), 0);
  // write() returns the directory file's path; the part is read from beside it.
  const auto big_dir = big.write(dir / "parts", "b");
  ZipBuilder()
      .add("mods.txt", "A -> a_dir.vpk\nB -> b_dir.vpk\n")
      .add("a_dir.vpk", single_vpk({"x/a.txt"}))
      .add("b_dir.vpk", read_file(big_dir), Method::Deflated)
      .add("b_000.vpk", read_file(dir / "parts" / "b_000.vpk"), Method::Deflated)
      .write(src("pack.zip"));
  write_file(src("tree/a_dir.vpk"), single_vpk({"y/a.txt"}));
  write_file(src("tree/maps/dota.vpk"), "MAP");

  // The same checks run for a zip and for a folder source.
  for (const char* source : {"pack.zip", "tree"}) {
    SCOPED_TRACE(source);
    // A run that is never cancelled counts the checks.
    int checks = 0;
    auto counted =
        import_ok(src(source), with([&](ImportOptions& o) { o.cancelled = [&] { return ++checks, false; }; }));
    ASSERT_FALSE(counted.mods.empty());
    ASSERT_GE(checks, 3);
    // The counted run's folders are removed so every cancelled run starts from an empty library.
    for (const auto& m : counted.mods) (void)zelv::fsutil::remove_path(folder_of(m));

    // Cancelling at each check from the first to the last proves that every point where it is
    // asked stops the import cleanly.
    for (int stop_at = 1; stop_at <= checks; ++stop_at) {
      SCOPED_TRACE(stop_at);
      int asked = 0;
      auto r = import_path(src(source), library(),
                           with([&](ImportOptions& o) { o.cancelled = [&] { return ++asked >= stop_at; }; }));
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), zelv::importer::cancelled_error());
      EXPECT_EQ(r.error().kind, FsErrorKind::Cancelled);
      // asked equals stop_at: the import stops asking as soon as the answer is true.
      EXPECT_EQ(asked, stop_at);
      EXPECT_TRUE(mod_folders(library()).empty());
    }
  }
}

}  // namespace

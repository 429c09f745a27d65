/*
 * Tests merge_mods, which reads the units of an ordered list of mods from library/<id> and writes
 * one package into data/merged. The package is a directory file named after a key, numbered
 * archives kept under a size limit, and a manifest beside them. The key from merge_key is a digest
 * of each unit file's path, size and time. Unchanged inputs reuse the existing package without
 * touching it, while a changed input builds a new one and deletes the old package's files. Where
 * mods share a path, compared without case, the earlier mod wins; a broken source fails with a
 * message naming the mod and the file.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/merge/manifest.hpp"
#include "core/merge/merge.hpp"
#include "core/vpk/archive.hpp"
#include "core/vpk/directory.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::merge {
namespace {

namespace fs = std::filesystem;
using deploy::DeployItem;
using test::TempDir;
using test::VpkBuilder;

class Merge : public ::testing::Test {
 protected:
  // Writes the units into library/<id>/u<n>_dir.vpk with their archives.
  DeployItem add_mod(const std::string& id, const std::string& name, const std::vector<VpkBuilder>& units) {
    // Unit stems count from u1, and each archive the builder wrote is listed by its index, for
    // example u1_000.vpk and u1_001.vpk for archives 0 and 1.
    DeployItem d;
    d.id = id;
    d.name = name;
    d.addedAt = 1;
    for (std::size_t k = 0; k < units.size(); ++k) {
      const std::string stem = fmt::format("u{}", k + 1);
      fs::path dir = units[k].write(lib / id, stem);
      library::Unit u{dir.filename().string(), {}, {}};
      for (const auto& [n, bytes] : units[k].archive_bytes()) u.parts.push_back(fmt::format("{}_{:03}.vpk", stem, n));
      d.units.push_back(std::move(u));
    }
    return d;
  }

  // Mod A: data in the directory file, in two archives, as preload bytes, a root file; a second
  // unit repeating one of its own paths. Mod B: a case variant of A's file, a new file, an empty
  // one.
  void two_mods() {
    // In want, paths come out lower-cased. A's first unit beats both A's second unit and B's case
    // variant of materials/x.vmat_c, and the preloaded file reads back whole.
    VpkBuilder a1, a2, b1;
    a1.add("materials/x.vmat_c", "A-x-in-archive-0", 0)
        .add("Sounds/Hit.vsnd_c", "pre+rest of hit", kVpkInDir, 4)
        .add("readme", "root file, no extension")
        .add("scripts/npc/a.txt", "archive one data", 1)
        .add("scripts/npc/b.txt", std::string(40, 'L'), 1);
    a2.add("particles/p.vpcf_c", "particle", 0).add("materials/x.vmat_c", "A's second copy", 0);
    b1.add("Materials/X.vmat_c", "B-x", 0).add("materials/y.vmat_c", "B-y", 0).add("empty/e.txt", "", 0);
    a = add_mod("m_a", "Mod A", {a1, a2});
    b = add_mod("m_b", "Mod B", {b1});
    want = {{"materials/x.vmat_c", "A-x-in-archive-0"},
            {"sounds/hit.vsnd_c", "pre+rest of hit"},
            {"readme", "root file, no extension"},
            {"scripts/npc/a.txt", "archive one data"},
            {"scripts/npc/b.txt", std::string(40, 'L')},
            {"particles/p.vpcf_c", "particle"},
            {"materials/y.vmat_c", "B-y"},
            {"empty/e.txt", ""}};
  }

  // The 16-byte default limit spreads these few small files over several archives.
  fsutil::FsResult<MergeResult> run(const std::vector<DeployItem>& items, std::uint64_t limit = 16) {
    return merge_mods(items, lib, out, {}, limit);
  }

  std::set<std::string> out_names() const {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(out)) s.insert(e.path().filename().string());
    return s;
  }

  // Hard links to every file of the output folder, and every file's time set far back: a file that
  // is rewritten afterwards is no longer the same file as its link, or has a new time.
  void remember_files() {
    // Call this after a merge; untouched() then compares each file against its link and the old
    // time.
    fs::create_directories(links);
    for (const auto& e : fs::directory_iterator(out)) {
      fs::create_hard_link(e.path(), links / e.path().filename());
      fs::last_write_time(e.path(), old_time);
    }
  }
  bool untouched(const fs::path& p) const {
    std::error_code ec;
    // The error_code form makes a missing link count as changed instead of throwing.
    return fs::equivalent(p, links / p.filename(), ec) && fs::last_write_time(p) == old_time;
  }

  static constexpr std::uint16_t kVpkInDir = test::kVpkInDir;
  TempDir tmp;
  fs::path lib = tmp / "library";
  fs::path out = tmp / "data" / "merged";
  fs::path links = tmp / "links";
  // 400 days back, far from any time that a rewrite could set.
  fs::file_time_type old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  DeployItem a, b;
  std::map<std::string, std::string> want;
};

void expect_package(const MergeResult& r, const std::map<std::string, std::string>& want) {
  // Checks the format as well as the content. The directory file must be version 1 and hold only
  // its header and tree, with no preload bytes. Every entry must sit in one of the listed archives
  // and match its CRC, and each path must appear once.
  auto dir = vpk::read_directory(r.dir);
  ASSERT_TRUE(dir) << dir.error().text;
  EXPECT_EQ(dir->version, 1u);
  EXPECT_EQ(fs::file_size(r.dir), 12u + dir->treeSize);  // no data in the directory file
  auto pkg = vpk::open_archive(r.dir);
  ASSERT_TRUE(pkg);
  std::map<std::string, std::string> got;
  for (const auto& e : pkg->entries) {
    EXPECT_EQ(e.preloadLen, 0) << e.path;
    EXPECT_NE(e.archive, vpk::kDirArchive) << e.path;
    EXPECT_LT(e.archive, r.parts.size()) << e.path;
    auto bytes = vpk::read_entry(*pkg, e);
    ASSERT_TRUE(bytes) << bytes.error().text;
    EXPECT_EQ(e.crc, test::crc32_of(*bytes)) << e.path;
    EXPECT_TRUE(got.emplace(e.path, *bytes).second) << "twice: " << e.path;
  }
  EXPECT_EQ(got, want);
}

TEST_F(Merge, PackageReadsBackWithTheStrongestCopyOfEveryFile) {
  two_mods();
  auto r = run({a, b});
  ASSERT_TRUE(r) << r.error().text;
  expect_package(*r, want);

  // Archives: named after the directory file, consecutive, none past the limit unless one file is.
  const std::string stem = r->dir.filename().string().substr(0, r->dir.filename().string().size() - 8);
  ASSERT_GT(r->parts.size(), 2u);
  auto dir = vpk::read_directory(r->dir);
  ASSERT_TRUE(dir);
  std::map<std::uint16_t, int> files_in;
  for (const auto& e : dir->entries) ++files_in[e.archive];
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < r->parts.size(); ++i) {
    EXPECT_EQ(r->parts[i], out / fmt::format("{}_{:03}.vpk", stem, i));
    const auto size = fs::file_size(r->parts[i]);
    // An archive may pass 16 bytes only when it holds a single file, as the 40-byte b.txt needs.
    EXPECT_TRUE(size <= 16 || files_in[static_cast<std::uint16_t>(i)] == 1) << i;
    total += size;
  }
  std::uint64_t data = 0;
  for (const auto& [p, bytes] : want) data += bytes.size();
  // The archive bytes add up to exactly the wanted data, so losing copies are not written and
  // nothing pads the archives.
  EXPECT_EQ(total, data);

  // The manifest: compact, keys in order, full paths.
  std::string parts;
  // Builds the comma-joined list of quoted part paths that the manifest must hold.
  for (const auto& p : r->parts) parts += fmt::format("{}\"{}\"", parts.empty() ? "" : ",", p.string());
  EXPECT_EQ(test::read_file(manifest_path(r->dir)),
            fmt::format(R"({{"parts":[{}],"mods":["m_a","m_b"],"files":{}}})", parts, want.size()));
  std::set<std::string> names{r->dir.filename().string(), manifest_path(r->dir).filename().string()};
  for (const auto& p : r->parts) names.insert(p.filename().string());
  // The output folder holds exactly the directory file, its manifest and the archives.
  EXPECT_EQ(out_names(), names);
}

TEST_F(Merge, OrderDecidesWhichCopyWins) {
  two_mods();
  // With B first, its Materials/X copy wins under the lower-cased path.
  auto r = run({b, a});
  ASSERT_TRUE(r) << r.error().text;
  want["materials/x.vmat_c"] = "B-x";
  expect_package(*r, want);
}

TEST_F(Merge, KeyIsTheDigestOfTheUnitFilesNamesSizesAndTimes) {
  two_mods();
  using namespace std::chrono;
  // Sets a file time in microseconds since the epoch, so that fractions of a millisecond can be
  // placed.
  auto set_ms = [](const fs::path& p, std::int64_t us) {
    fs::last_write_time(p, file_clock::from_sys(sys_time<microseconds>(microseconds(us))));
  };
  const fs::path a1 = lib / "m_a" / "u1_dir.vpk", a2 = lib / "m_a" / "u2_dir.vpk", b1 = lib / "m_b" / "u1_dir.vpk";
  set_ms(a1, 1700000000123600);  // 1700000000123.6 ms
  set_ms(a2, 1600000000000400);
  set_ms(b1, 1500000000000700);
  // One line per unit in order, as path|size|milliseconds, with the time rounded to the nearest
  // millisecond. For example, 123.6 becomes 124, 1600000000000.4 becomes 1600000000000 and
  // 1500000000000.7 becomes 1500000000001.
  const std::string text =
      fmt::format("{}|{}|1700000000124\n{}|{}|1600000000000\n{}|{}|1500000000001\n", a1.string(), fs::file_size(a1),
                  a2.string(), fs::file_size(a2), b1.string(), fs::file_size(b1));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha1(), nullptr);
  std::string hex;
  // The key is the first 8 bytes of the SHA-1 digest, written as 16 lowercase hex digits.
  for (unsigned i = 0; i < 8; ++i) hex += fmt::format("{:02x}", md[i]);

  auto key = merge_key(std::vector<DeployItem>{a, b}, lib);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, hex);
  auto r = run({a, b});
  ASSERT_TRUE(r);
  // The key names the directory file as merged_<key>_dir.vpk.
  EXPECT_EQ(r->dir, out / fmt::format("merged_{}_dir.vpk", hex));
}

TEST_F(Merge, ReusedWhenNothingChanged) {
  two_mods();
  auto first = run({a, b});
  ASSERT_TRUE(first);
  remember_files();
  int reports = 0;
  // A reused package reports no progress, and its result equals the first.
  auto second = merge_mods(
      std::vector<DeployItem>{a, b}, lib, out, [&](auto, auto) { ++reports; }, 16);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(reports, 0);
  // Every file is still the linked one with the old time, so nothing was rewritten or replaced.
  for (const auto& e : fs::directory_iterator(out)) EXPECT_TRUE(untouched(e.path())) << e.path();
}

TEST_F(Merge, RebuiltWhenAUnitFileChanged) {
  two_mods();
  auto first = run({a, b});
  ASSERT_TRUE(first);
  // These foreign files must survive the cleanup of the old package, including one whose name
  // differs from the package prefix only in case.
  test::write_file(out / "notes.txt", "not ours");
  test::write_file(out / "Merged_upper.vpk", "case differs: not ours");

  // A new time alone changes the key: the old package goes, a new one comes.
  const fs::path unit = lib / "m_b" / "u1_dir.vpk";
  // Moving one unit's time five seconds later is enough to change the key.
  fs::last_write_time(unit, fs::last_write_time(unit) + std::chrono::seconds(5));
  auto second = run({a, b});
  ASSERT_TRUE(second);
  EXPECT_NE(second->dir, first->dir);
  EXPECT_FALSE(fs::exists(first->dir));
  EXPECT_FALSE(fs::exists(manifest_path(first->dir)));
  for (const auto& p : first->parts) EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(fs::exists(out / "notes.txt"));
  EXPECT_TRUE(fs::exists(out / "Merged_upper.vpk"));
  expect_package(*second, want);

  // A new size with the old time changes it too.
  const auto t = fs::last_write_time(unit);
  VpkBuilder b1;
  b1.add("Materials/X.vmat_c", "B-x", 0)
      .add("materials/y.vmat_c", "B-y", 0)
      .add("empty/e.txt", "", 0)
      .add("z.txt", "new");
  b1.write(lib / "m_b", "u1");
  // The old time is restored, so only the size differs from the second run.
  fs::last_write_time(unit, t);
  auto third = run({a, b});
  ASSERT_TRUE(third);
  EXPECT_NE(third->dir, second->dir);
  want["z.txt"] = "new";
  expect_package(*third, want);
}

TEST_F(Merge, ManifestDecidesReuse) {
  two_mods();
  struct Case {
    const char* what;
    std::function<void(const MergeResult&)> change;
    bool reused;
  };
  // Reuse needs a manifest with all its keys, every named file present at exactly the length its
  // entries need, and paths in this output folder. Of these cases, only the extra key is still
  // reused.
  const Case cases[] = {
      {"an extra key is ignored",
       [](const MergeResult& r) {
         std::string m = test::read_file(manifest_path(r.dir));
         test::write_file(manifest_path(r.dir), m.substr(0, m.size() - 1) + R"(,"note":1})");
       },
       true},
      {"no manifest: a half-written package", [](const MergeResult& r) { fs::remove(manifest_path(r.dir)); }, false},
      {"a manifest without files",
       [](const MergeResult& r) {
         std::string m = test::read_file(manifest_path(r.dir));
         test::write_file(manifest_path(r.dir), m.substr(0, m.rfind(",\"files\"")) + "}");
       },
       false},
      {"a listed archive is gone", [](const MergeResult& r) { fs::remove(r.parts[1]); }, false},
      {"the directory file is gone", [](const MergeResult& r) { fs::remove(r.dir); }, false},
      // The package is not flushed: a crash before the disk had it all leaves files cut short.
      {"an archive cut short by a crash",
       [](const MergeResult& r) { fs::resize_file(r.parts[1], fs::file_size(r.parts[1]) - 1); }, false},
      {"an archive left empty by a crash", [](const MergeResult& r) { fs::resize_file(r.parts[0], 0); }, false},
      {"the directory file cut short by a crash",
       [](const MergeResult& r) { fs::resize_file(r.dir, fs::file_size(r.dir) - 3); }, false},
      {"the directory file left empty by a crash", [](const MergeResult& r) { fs::resize_file(r.dir, 0); }, false},
      {"an archive longer than its entries",
       [](const MergeResult& r) { test::write_file(r.parts[0], test::read_file(r.parts[0]) + "x"); }, false},
      {"the manifest left empty by a crash", [](const MergeResult& r) { fs::resize_file(manifest_path(r.dir), 0); },
       false},
      {"a manifest naming files of another folder",
       [](const MergeResult& r) {
         std::string m = test::read_file(manifest_path(r.dir));
         const std::string from = r.parts[0].parent_path().string();
         // Moves the manifest's paths up one folder, away from the package's own files.
         m.replace(m.find(from), from.size(), r.parts[0].parent_path().parent_path().string());
         test::write_file(manifest_path(r.dir), m);
       },
       false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh package and fresh links.
    fs::remove_all(out);
    fs::remove_all(links);
    auto first = run({a, b});
    ASSERT_TRUE(first) << c.what;
    c.change(*first);
    remember_files();
    auto again = run({a, b});
    ASSERT_TRUE(again) << c.what;
    // Same inputs give the same name either way. Whether parts[0] kept its link and old time tells
    // a reuse from a rebuild.
    EXPECT_EQ(again->dir, first->dir) << c.what;
    EXPECT_EQ(untouched(again->parts[0]), c.reused) << c.what;
    // A rebuild writes the manifest again, and the package reads back complete.
    EXPECT_TRUE(fs::exists(manifest_path(again->dir))) << c.what;
    expect_package(*again, want);
  }
}

TEST_F(Merge, EmptyMergeStillMakesAPackage) {
  VpkBuilder empty;
  DeployItem e1 = add_mod("m_e1", "", {empty});
  DeployItem e2 = add_mod("m_e2", "", {empty});
  auto r = run({e1, e2});
  ASSERT_TRUE(r) << r.error().text;
  // An empty merge still yields a valid package: a header for a one-byte tree whose byte is zero,
  // plus one empty archive ending in _000.
  EXPECT_EQ(test::read_file(r->dir), test::vpk_header(1, 1) + std::string(1, '\0'));
  ASSERT_EQ(r->parts.size(), 1u);
  EXPECT_EQ(r->parts[0].filename(),
            fs::path(r->dir.filename().string().replace(r->dir.filename().string().size() - 8, 8, "_000.vpk")));
  EXPECT_EQ(fs::file_size(r->parts[0]), 0u);
  // Both mods are listed with files at 0, though they added nothing.
  EXPECT_EQ(test::read_file(manifest_path(r->dir)),
            fmt::format(R"({{"parts":["{}"],"mods":["m_e1","m_e2"],"files":0}})", r->parts[0].string()));
  // And it is reused like any other.
  auto again = run({e1, e2});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *r);
}

TEST_F(Merge, ProgressEveryTwoHundredFiles) {
  VpkBuilder many;
  for (int i = 0; i < 450; ++i) many.add(fmt::format("f/{}.txt", i), "x", 0);
  DeployItem m = add_mod("m_many", "", {many});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto r = merge_mods(std::vector<DeployItem>{m}, lib, out,
                      [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); });
  ASSERT_TRUE(r);
  // 450 files give reports at 200 and 400 done, each with the total; there is none at the start or
  // at 450.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{200, 450}, {400, 450}}));
}

TEST_F(Merge, ABrokenModFailsNamingItAndThePreviousPackageStays) {
  two_mods();
  struct Case {
    const char* what;
    std::function<void()> breaks;
    std::string file;  // the file the message names
    fsutil::FsErrorKind kind;
  };
  const fs::path mb = lib / "m_b";
  const Case cases[] = {
      {"archive cut short", [&] { fs::resize_file(mb / "u1_000.vpk", 2); }, "u1_000.vpk", fsutil::FsErrorKind::Other},
      {"archive missing", [&] { fs::remove(mb / "u1_000.vpk"); }, "u1_000.vpk", fsutil::FsErrorKind::NotFound},
      {"directory file missing", [&] { fs::remove(mb / "u1_dir.vpk"); }, "u1_dir.vpk", fsutil::FsErrorKind::NotFound},
      {"directory file not a package", [&] { test::write_file(mb / "u1_dir.vpk", "nope"); }, "u1_dir.vpk",
       fsutil::FsErrorKind::Other},
  };
  // m_b is rebuilt on each pass because the previous case damaged it. The previous package holds A
  // alone.
  for (const Case& c : cases) {
    fs::remove_all(out);
    fs::remove_all(links);
    fs::remove_all(mb);
    VpkBuilder b1;
    b1.add("Materials/X.vmat_c", "B-x", 0).add("materials/y.vmat_c", "B-y", 0);
    b = add_mod("m_b", "Mod B", {b1});

    auto previous = run({a});
    ASSERT_TRUE(previous) << c.what;
    remember_files();
    c.breaks();
    auto r = run({a, b});
    ASSERT_FALSE(r) << c.what;
    // The message names the mod's display name and the failing file. A missing file is NotFound
    // and a malformed one is Other.
    EXPECT_NE(r.error().text.find("Mod B"), std::string::npos) << c.what << ": " << r.error().text;
    EXPECT_NE(r.error().text.find(c.file), std::string::npos) << c.what << ": " << r.error().text;
    EXPECT_EQ(r.error().kind, c.kind) << c.what << ": " << r.error().text;
    // Nothing of the previous package was touched, and it is still taken as it is.
    for (const auto& e : fs::directory_iterator(out)) EXPECT_TRUE(untouched(e.path())) << c.what << e.path();
    // After the failed run the previous package is still reused as it stands.
    auto again = run({a});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *previous);
  }
}

TEST_F(Merge, AnEntryTooLargeForTheFormatFails) {
  // One entry whose preload and data lengths add up past 32 bits.
  const std::string tree = std::string("bin\0x\0big\0", 10) + test::le32(0) + test::le16(1) + test::le16(0) +
                           test::le32(0) + test::le32(0xFFFFFFFF) + test::le16(0xFFFF) + "P" + std::string(3, '\0');
  // The tree gives extension, folder and name, each ending in a zero byte, which the error shows
  // as x/big.bin. Then come the entry's fields and one preload byte.
  test::write_file(lib / "m_big" / "u1_dir.vpk", test::vpk_header(1, static_cast<std::uint32_t>(tree.size())) + tree);
  DeployItem big;
  big.id = "m_big";
  big.name = "Huge";
  big.units.push_back({"u1_dir.vpk", {"u1_000.vpk"}, {}});
  auto r = run({big});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("x/big.bin"), std::string::npos) << r.error().text;
  EXPECT_NE(r.error().text.find("Huge"), std::string::npos) << r.error().text;
  // The output folder is left absent or empty.
  EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
}

TEST_F(Merge, ManySourcePackagesAreReadWithBoundedOpenFiles) {
  // More source archives than are held open at once: they are closed and opened again on demand.
  std::vector<DeployItem> items;
  // 150 mods with two units each give 300 source directory files with their archives. Each of the
  // seven shared paths goes to the first mod holding it, mods 0 to 6.
  for (int m = 0; m < 150; ++m) {
    VpkBuilder u1, u2;
    u1.add(fmt::format("shared/{}.txt", m % 7), fmt::format("shared {}", m), 0)
        .add(fmt::format("m{}/a.txt", m), "a", 0);
    u2.add(fmt::format("m{}/b.txt", m), fmt::format("b{}", m), 1)
        .add(fmt::format("m{}/c.txt", m), "pre+c", kVpkInDir, 3);
    items.push_back(add_mod(fmt::format("m_{}", m), "", {u1, u2}));
    if (m < 7) want[fmt::format("shared/{}.txt", m)] = fmt::format("shared {}", m);
    want[fmt::format("m{}/a.txt", m)] = "a";
    want[fmt::format("m{}/b.txt", m)] = fmt::format("b{}", m);
    want[fmt::format("m{}/c.txt", m)] = "pre+c";
  }
  auto r = run(items, 1 << 20);
  ASSERT_TRUE(r) << r.error().text;
  expect_package(*r, want);
}

TEST(UnitPaths, LibraryFolderIdAndUnit) {
  DeployItem d;
  d.id = "m_1";
  d.units = {{"u1_dir.vpk", {}, {}}, {"u2_dir.vpk", {}, {}}, {"/abs/texts_dir.vpk", {}, {}}};
  // Relative unit names go under <lib>/<id>; an absolute unit path is kept as it is.
  EXPECT_EQ(unit_paths(d, "/lib"),
            (std::vector<fs::path>{"/lib/m_1/u1_dir.vpk", "/lib/m_1/u2_dir.vpk", "/abs/texts_dir.vpk"}));
}

}  // namespace
}  // namespace zelv::merge

/*
 * Tests the single-file VPK writer: how split_path breaks entry paths apart, byte-for-byte
 * agreement with the test VpkBuilder, and reading results back through read_directory and
 * open_archive. It also covers empty input, renames that keep failing, and inputs the writer
 * cannot write. Each test writes into its own TempDir, so names_in can check that no stray files
 * remain.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/vpk/archive.hpp"
#include "core/vpk/directory.hpp"
#include "core/vpk/paths.hpp"
#include "core/vpk/writer.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace fs = std::filesystem;
using namespace zelv::vpk;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;

namespace {}  // namespace

TEST(VpkSplitPath, Table) {
  struct Case {
    const char* path;
    SplitPath want;  // ext, dir, name
  };
  // Empty parts come back as a single space, as with "noext", which has no extension or directory.
  // Backslashes turn into slashes, a leading slash is dropped and case is kept. Only the last dot
  // of the file name splits off the extension, so "d.x/noext" has none.
  const Case cases[] = {
      {"a.txt", {"txt", " ", "a"}},
      {"b/c.txt", {"txt", "b", "c"}},
      {"Materials\\Models\\Rock.VMAT_C", {"VMAT_C", "Materials/Models", "Rock"}},
      {"x/.gitkeep", {"gitkeep", "x", " "}},
      {"x/file.", {" ", "x", "file"}},
      {"noext", {" ", " ", "noext"}},
      {"d.x/noext", {" ", "d.x", "noext"}},
      {"/top.txt", {"txt", " ", "top"}},
      {"dir/", {" ", "dir", " "}},
      {"a.b.c", {"c", " ", "a.b"}},
      {"", {" ", " ", " "}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_path(c.path), c.want) << c.path;
}

TEST(VpkWriter, BytesMatchAnIndependentBuild) {
  TempDir t;
  const std::vector<VpkFile> files = {
      {"a.txt", "first file", {}},
      {"b/c.txt", "second", {}},
      {"d.vmt", "third one", {}},
      {"b\\E.TXT", "", {}},  // separators and case as given; an empty file
  };
  auto target = t / "texts_dir.vpk";
  auto r = write_single_file(target, files);
  ASSERT_TRUE(r) << r.error().text;

  VpkBuilder b;
  // The builder gets b/E.TXT with a forward slash, so matching bytes show that the writer turned
  // the backslash into a slash.
  b.add("a.txt", "first file").add("b/c.txt", "second").add("d.vmt", "third one").add("b/E.TXT", "");
  const std::string want = b.dir_bytes();
  EXPECT_EQ(zelv::test::read_file(target), want);
  EXPECT_EQ(r->files, 4u);
  EXPECT_EQ(r->bytes, want.size());
  // Only the target remains; no temporary file is left beside it.
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"texts_dir.vpk"});

  // Extension order txt, vmt, TXT (case kept); under txt the directories " " then b; offsets run
  // in tree order.
  auto dir = read_directory(target);
  ASSERT_TRUE(dir) << dir.error().text;
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const auto& e : dir->entries) {
    got.emplace_back(e.path, e.offset);
    // Every entry carries the same archive value and no preload bytes.
    EXPECT_EQ(e.archive, 0x7FFF);
    EXPECT_EQ(e.preloadLen, 0);
  }
  // Offsets add up the data sizes in tree order: a.txt at 0, plus 10 bytes gives 10 for b/c.txt,
  // plus 6 gives 16 for d.vmt, and plus 9 gives 25 for the empty b/E.TXT, which the reader reports
  // as b/e.txt.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                     {"a.txt", 0}, {"b/c.txt", 10}, {"d.vmt", 16}, {"b/e.txt", 25}}));
}

TEST(VpkWriter, EmptyPackage) {
  TempDir t;
  auto r = write_single_file(t / "e_dir.vpk", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files, 0u);
  // The 13 bytes are the 12-byte header from vpk_header(1, 1) plus one zero byte for the empty
  // tree.
  EXPECT_EQ(r->bytes, 13u);
  EXPECT_EQ(zelv::test::read_file(t / "e_dir.vpk"), zelv::test::vpk_header(1, 1) + std::string(1, '\0'));
}

TEST(VpkWriter, RoundTripWithFileSourceAndEqualPaths) {
  TempDir t;
  std::string big(300000, '\0');
  // 300000 bytes of a varying pattern, which the writer reads from disk through the entry's source
  // path rather than from memory.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  zelv::test::write_file(t / "clip.webm", big);
  const std::vector<VpkFile> files = {
      {"zxc/zxc.webm", {}, t / "clip.webm"},
      {"Panorama/Images/x.png", "png", {}},
      {"panorama/images/x.png", "again", {}},  // equal paths are not merged
  };
  auto target = t / "bg_dir.vpk";
  ASSERT_TRUE(write_single_file(target, files));

  VpkBuilder b;
  b.add("zxc/zxc.webm", big).add("Panorama/Images/x.png", "png").add("panorama/images/x.png", "again");
  EXPECT_EQ(zelv::test::read_file(target), b.dir_bytes());

  auto a = open_archive(target);
  ASSERT_TRUE(a) << a.error().text;
  ASSERT_EQ(a->entries.size(), 3u);
  // Both spellings come back lowercased, as two separate entries.
  EXPECT_EQ(a->entries[1].path, "panorama/images/x.png");
  EXPECT_EQ(a->entries[2].path, "panorama/images/x.png");
  EXPECT_EQ(read_entry(*a, a->entries[0]).value(), big);
  EXPECT_EQ(read_entry(*a, a->entries[2]).value(), "again");
}

TEST(VpkWriter, ReplacesTheTargetAndKeepsItOnFailure) {
  TempDir t;
  auto target = t / "p_dir.vpk";
  zelv::test::write_file(target, "old");
  ASSERT_TRUE(write_single_file(target, std::vector<VpkFile>{{"a.txt", "1", {}}}));
  EXPECT_NE(zelv::test::read_file(target), "old");
  const std::string good = zelv::test::read_file(target);

  // A rename that keeps failing: the target stays as it was and no temporary file is left.
  zelv::fsutil::test_hooks::set_sleep_hook([](int) {});
  zelv::fsutil::test_hooks::set_fault_hook([](auto op, const fs::path&) -> std::error_code {
    if (op == zelv::fsutil::test_hooks::Op::Rename) return {EBUSY, std::generic_category()};
    return {};
  });
  auto r = write_single_file(target, std::vector<VpkFile>{{"b.txt", "2", {}}});
  // The hooks are cleared before any ASSERT, so a failure here cannot leave them set for later
  // tests.
  zelv::fsutil::test_hooks::set_fault_hook(nullptr);
  zelv::fsutil::test_hooks::set_sleep_hook(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, zelv::fsutil::FsErrorKind::Busy);
  EXPECT_EQ(zelv::test::read_file(target), good);
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{"p_dir.vpk"});
}

TEST(VpkWriter, RefusesWhatItCannotWrite) {
  TempDir t;
  auto r = write_single_file(t / "x_dir.vpk", std::vector<VpkFile>{{std::string("a\0b.txt", 7), "1", {}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Недопустимое имя файла в VPK: " + std::string("a\0b.txt", 7));

  // A missing source file fails the whole write with NotFound.
  r = write_single_file(t / "y_dir.vpk", std::vector<VpkFile>{{"a.txt", {}, t / "missing.bin"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, zelv::fsutil::FsErrorKind::NotFound);

  r = write_single_file(t / "no" / "such" / "z_dir.vpk", std::vector<VpkFile>{{"a.txt", "1", {}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, zelv::fsutil::FsErrorKind::NotFound);
  // Across all three refusals, nothing at all is created in the temp directory.
  EXPECT_EQ(zelv::test::names_in(t.path()), std::vector<std::string>{});
}

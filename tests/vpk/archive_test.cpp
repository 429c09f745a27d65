/*
 * Tests the VPK archive reader on packages that VpkBuilder writes into a temporary folder.
 * open_archive parses the directory file, with an optional path filter. read_entry, stream_entry
 * and copy_entry then join each entry's preload bytes with the rest of its data, taken from behind
 * the tree or from a numbered archive file. Data files are opened only when an entry first needs
 * them and are then kept in the archive's handles, so opening alone touches no archive. The tests
 * also check archive name derivation, missing or shrunken files, sizes too large for the file, and
 * streaming into a sink or into a WriteFile.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/vpk/archive.hpp"
#include "core/vpk/paths.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace fs = std::filesystem;
using namespace zelv::vpk;
using zelv::fsutil::FsErrorKind;
using zelv::test::TempDir;
using zelv::test::VpkBuilder;

namespace {

// Looks the entry up by its lower-cased path with a linear scan, and throws rather than return
// anything when the path is absent, so a wrong path fails the test at once.
const VpkEntry& entry(const VpkArchive& a, std::string_view path) {
  for (const auto& e : a.entries)
    if (e.path == path) return e;
  throw std::runtime_error("no entry " + std::string(path));
}

}  // namespace

TEST(VpkArchive, ReadsPreloadDirectoryAndArchiveData) {
  // Version 2 has a 28-byte header and version 1 a 12-byte one, so the same entries must give the
  // same data under both.
  for (std::uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    TempDir t;
    VpkBuilder b(version);
    b.add("in/dir.txt", "data in the directory file");
    // The first 7 bytes, "PRELOAD", are stored as preload in the directory tree, and the remaining
    // 12 come from archive 0.
    b.add("in/pre.txt", "PRELOADthen archive", 0, 7);
    // All 12 bytes are preload, so the archive length is zero and index 0x7FFF, the directory file
    // itself, is never read.
    b.add("in/preonly.txt", "only preload", 0x7FFF, 12);
    // Three preload bytes, then the rest from the data that follows the tree in the directory
    // file.
    b.add("in/mixed.txt", "PREthen dir data", 0x7FFF, 3);
    b.add("x/a.bin", "archive zero");
    b.add("x/b.bin", "archive one", 1);
    b.add("x/c.bin", "archive zero again", 0);
    // No archive 5 is written, so this read succeeds only if a zero-length entry skips opening a
    // file, which the handles check after it confirms.
    b.add("x/empty.bin", "", 5);  // nothing to read: archive 5 is never opened
    auto path = b.write(t.path(), "pak01");
    auto a = open_archive(path);
    ASSERT_TRUE(a) << a.error().text;
    // treeEnd is where data behind the tree begins: the header length plus the tree size.
    EXPECT_EQ(a->treeEnd, (version == 2 ? 28u : 12u) + b.tree_bytes().size());
    EXPECT_EQ(a->base, (t.path() / "pak01").native());
    EXPECT_TRUE(a->handles.empty());

    EXPECT_EQ(read_entry(*a, entry(*a, "x/empty.bin")).value(), "");
    EXPECT_TRUE(a->handles.empty());
    // Each read is first asserted to succeed, so a failure shows its own error text before any
    // content comparison.
    for (const char* p :
         {"in/dir.txt", "in/pre.txt", "in/preonly.txt", "in/mixed.txt", "x/a.bin", "x/b.bin", "x/c.bin"}) {
      auto got = read_entry(*a, entry(*a, p));
      ASSERT_TRUE(got) << p << ": " << got.error().text;
    }
    // These reads come after the loop, so they go through handles that are already open; the
    // results show the preload bytes followed by the rest.
    EXPECT_EQ(read_entry(*a, entry(*a, "in/dir.txt")).value(), "data in the directory file");
    EXPECT_EQ(read_entry(*a, entry(*a, "in/pre.txt")).value(), "PRELOADthen archive");
    EXPECT_EQ(read_entry(*a, entry(*a, "in/preonly.txt")).value(), "only preload");
    EXPECT_EQ(read_entry(*a, entry(*a, "in/mixed.txt")).value(), "PREthen dir data");
    EXPECT_EQ(read_entry(*a, entry(*a, "x/c.bin")).value(), "archive zero again");
    EXPECT_EQ(read_entry(*a, entry(*a, "x/b.bin")).value(), "archive one");
    // Each file is opened once and kept: the directory file, archives 0 and 1.
    EXPECT_EQ(a->handles.size(), 3u);
  }
}

// The predicate passed to open_archive decides which entries are kept; only the Russian file
// survives, and it still reads from archive 0.
TEST(VpkArchive, KeepFilter) {
  TempDir t;
  VpkBuilder b;
  b.add("resource/localization/dota_english.txt", "en").add("resource/localization/dota_russian.txt", "ru", 0);
  // add returns the builder, which is why the two calls above are chained.
  auto a = open_archive(b.write(t.path(), "pak01"), [](std::string_view p) { return p.ends_with("_russian.txt"); });
  ASSERT_TRUE(a);
  ASSERT_EQ(a->entries.size(), 1u);
  EXPECT_EQ(read_entry(*a, a->entries[0]).value(), "ru");
}

// An archive name replaces a trailing "_dir.vpk" with "_" and the index padded to three digits, so
// "u1_dir.vpk" with index 7 gives "u1_007.vpk". Larger indices keep all their digits, and a name
// without that ending keeps the whole name as its base.
TEST(VpkArchive, ArchiveNames) {
  struct Case {
    const char* dir_name;
    std::uint16_t index;
    const char* archive_name;
  };
  const Case cases[] = {
      {"u1_dir.vpk", 7, "u1_007.vpk"},
      {"X_DIR.VPK", 0, "X_000.vpk"},  // the ending in any case; the rest keeps its case
      {"Mod_Dir.Vpk", 42, "Mod_042.vpk"},
      {"single.vpk", 3, "single.vpk_003.vpk"},  // not a _dir file: the whole name is the base
      {"big_dir.vpk", 1000, "big_1000.vpk"},
      {"big_dir.vpk", 32766, "big_32766.vpk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir_name);
    TempDir t;
    VpkBuilder b;
    b.add("f.bin", "content", c.index);
    // The files are written by hand under each case's names, instead of through b.write, so the
    // directory file can be given any name.
    const std::string dir = b.dir_bytes();
    zelv::test::write_file(t / c.dir_name, dir);
    // archive_bytes() holds each archive's bytes by index; .at throws if the entry's archive was
    // not produced.
    zelv::test::write_file(t / c.archive_name, b.archive_bytes().at(c.index));
    auto a = open_archive(t / c.dir_name);
    ASSERT_TRUE(a) << a.error().text;
    auto got = read_entry(*a, a->entries.at(0));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, "content");
  }
  // The Kelvin sign lower-cases to "k": that ending counts too.
  EXPECT_EQ(archive_base("a/b_dir.vp\xE2\x84\xAA"), "a/b");
  // "dir.vpk" lacks the underscore of "_dir.vpk", so it is not a _dir file and keeps its full
  // name.
  EXPECT_EQ(archive_base("dir.vpk"), "dir.vpk");
  // archive_path joins the base with "_" and the three-digit index and appends ".vpk".
  EXPECT_EQ(archive_path("p/m", 5), fs::path("p/m_005.vpk"));
}

TEST(VpkArchive, MissingAndCutOffArchives) {
  TempDir t;
  VpkBuilder b;
  b.add("a.bin", std::string(1000, 'a'), 0);
  b.add("b.bin", std::string(500, 'b'), 1);
  b.add("c.bin", "in the directory file");
  auto path = b.write(t.path(), "m");
  // Archive 1 is removed after writing, yet opening still succeeds because archives are opened
  // only when an entry is read.
  fs::remove(t / "m_001.vpk");
  auto a = open_archive(path);
  ASSERT_TRUE(a);

  auto missing = read_entry(*a, entry(*a, "b.bin"));
  ASSERT_FALSE(missing);
  // A missing archive keeps the NotFound kind, so callers can tell it apart from damaged data.
  EXPECT_EQ(missing.error().kind, FsErrorKind::NotFound);
  EXPECT_EQ(read_entry(*a, entry(*a, "a.bin")).value(), std::string(1000, 'a'));  // others still read

  // The archive is cut after the package was opened: a short read, not a crash or garbage.
  fs::resize_file(t / "m_000.vpk", 999);
  auto cut = read_entry(*a, entry(*a, "a.bin"));
  ASSERT_FALSE(cut);
  // A short read is reported as Other, with the entry's path in the text.
  EXPECT_EQ(cut.error().kind, FsErrorKind::Other);
  EXPECT_EQ(cut.error().text, "VPK обрезан (данные файла a.bin)");

  // The directory file's data cut off behind the tree.
  fs::resize_file(path, fs::file_size(path) - 1);
  cut = read_entry(*a, entry(*a, "c.bin"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text, "VPK обрезан (данные файла c.bin)");
}

// The sizes are edited after opening, so only read_entry and stream_entry stand between a forged
// length and a huge allocation.
TEST(VpkArchive, HostileSizesAreCheckedBeforeAllocating) {
  TempDir t;
  VpkBuilder b;
  b.add("a.bin", "tiny", 0);
  auto a = open_archive(b.write(t.path(), "h"));
  ASSERT_TRUE(a);
  // A copy, so the offset and length can be forged without changing the archive's own list.
  VpkEntry e = a->entries[0];
  // A 4 GiB length over a 4-byte archive, and an offset far past its end.
  for (auto [offset, length] : {std::pair<std::uint32_t, std::uint32_t>{0, 0xFFFFFFFF}, {0xFFFFFFF0, 4}}) {
    e.offset = offset;
    e.length = length;
    // 0xFFFFFFF0 + 4 still fits in 32 bits but lies far past the 4-byte file. Both pairs must fail
    // with the cut-off text and not with an allocation failure.
    auto r = read_entry(*a, e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "VPK обрезан (данные файла a.bin)");
    // The sink accepts everything, so the failure can only come from the size check.
    auto s = stream_entry(*a, e, [](std::string_view) -> zelv::fsutil::FsResult<void> { return {}; });
    ASSERT_FALSE(s);
  }
}

TEST(VpkArchive, StreamingAndKernelCopy) {
  TempDir t;
  // 3 * 4096 + 17 = 12305 bytes gives three full 4096-byte pieces and a short one. The i % 253
  // pattern does not line up with 4096, so pieces joined in the wrong order would not match.
  std::string content(3 * 4096 + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
  VpkBuilder b;
  // Archive 2 with 100 preload bytes, so the stream passes from preload bytes to archive data.
  b.add("big.bin", content, 2, 100);
  b.add("small.bin", "xy");
  auto a = open_archive(b.write(t.path(), "s"));
  ASSERT_TRUE(a);

  std::string joined;
  std::size_t largest = 0;
  auto ok = stream_entry(
      *a, entry(*a, "big.bin"),
      [&](std::string_view piece) -> zelv::fsutil::FsResult<void> {
        joined.append(piece);
        largest = std::max(largest, piece.size());
        return {};
      },
      4096);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(joined, content);
  EXPECT_LE(largest, 4096u);

  // A failing sink ends the read with its error.
  int calls = 0;
  auto stopped = stream_entry(
      *a, entry(*a, "big.bin"),
      [&](std::string_view) -> zelv::fsutil::FsResult<void> {
        ++calls;
        return std::unexpected(zelv::fsutil::FsError::other("stop"));
      },
      4096);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text, "stop");
  // A single call shows the stream stops at the sink's first error and does not read on.
  EXPECT_EQ(calls, 1);

  // create, write and close yield a value only on failure, so ASSERT_FALSE means success here;
  // copy_entry is the opposite and is true on success.
  zelv::platform::WriteFile out;
  ASSERT_FALSE(out.create(t / "out.bin"));
  ASSERT_FALSE(out.write("head:"));
  // Both copies append at the file's current position, behind "head:", in call order.
  ASSERT_TRUE(copy_entry(*a, entry(*a, "big.bin"), out));
  ASSERT_TRUE(copy_entry(*a, entry(*a, "small.bin"), out));
  ASSERT_FALSE(out.close());
  EXPECT_EQ(zelv::test::read_file(t / "out.bin"), "head:" + content + "xy");
}

// A four-byte file that is not a VPK makes open_archive fail with read_directory's own text.
TEST(VpkArchive, OpenFailsWithTheReadersError) {
  TempDir t;
  zelv::test::write_file(t / "bad_dir.vpk", "nope");
  auto a = open_archive(t / "bad_dir.vpk");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text, "Это не VPK-файл");
}

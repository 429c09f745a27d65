/*
 * Tests the VPK directory parser: read_directory on files, parse_directory on buffers, and the
 * error text each kind of damage gives. It also covers the signature check, entry fields under
 * both header versions, how paths are joined and lower-cased, and the keep and visit filters.
 * data_extent and cut_file are checked for where entry data ends and which file is too short.
 * Trees are built by hand with le16, le32 and vpk_header, or through VpkBuilder, and bounded
 * little-endian readers are tested at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/vpk/bytes.hpp"
#include "core/vpk/directory.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

using namespace zelv::vpk;
using zelv::fsutil::FsErrorKind;
using zelv::test::le16;
using zelv::test::le32;
using zelv::test::TempDir;
using zelv::test::vpk_header;
using zelv::test::VpkBuilder;

namespace {

// One entry record: CRC, preload count, archive, offset, length, terminator.
std::string record(std::uint16_t preload = 0, std::uint16_t archive = 0x7FFF, std::uint16_t term = 0xFFFF) {
  // Each part is 4 or 2 bytes, so a record is 18 bytes, which is why cutting it to 17 reads as cut
  // off. The default archive 0x7FFF means the directory file, and 0xFFFF is the terminator the
  // parser accepts.
  return le32(0) + le16(preload) + le16(archive) + le32(0) + le32(0) + le16(term);
}

std::string with_tree(std::uint32_t version, const std::string& tree) {
  // The header's tree size equals the bytes that follow, so the file ends exactly at the tree's
  // end.
  return vpk_header(version, static_cast<std::uint32_t>(tree.size())) + tree;
}

// Copies the paths into owned strings, so comparisons do not depend on the directory's buffer
// staying alive.
std::vector<std::string> paths_of(const VpkDirectory& d) {
  std::vector<std::string> out;
  for (const auto& e : d.entries) out.emplace_back(e.path);
  return out;
}

}  // namespace

TEST(VpkDirectory, BrokenFilesGiveTheirTexts) {
  // Extension "txt", directory "dir" and name "name", each ended by NUL: 4 + 4 + 5 = 13 bytes,
  // with no record after them.
  const std::string entry = std::string("txt\0dir\0name\0", 13);
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // The signature is 0x55AA1234, so the second case is off by one. With an unknown version the
  // short tree is still reported before the version. "v2 header cut" has 12 + 13 = 25 bytes, fewer
  // than the 28-byte v2 header plus a 1-byte tree. record(100) claims 100 preload bytes where only
  // 23 follow. In the last case, two NULs end the name and directory lists, and the extension list
  // then runs off the tree's end.
  const Case cases[] = {
      {"3 bytes", "\x34\x12\xAA", "Это не VPK-файл"},
      {"wrong signature", le32(0x55AA1235) + le32(1) + le32(1) + std::string(1, '\0'), "Это не VPK-файл"},
      {"unknown version", with_tree(3, std::string(1, '\0')), "Неизвестная версия VPK: 3"},
      {"unknown version, tree past the end", le32(0x55AA1234) + le32(3) + le32(100),
       "VPK обрезан (дерево файлов неполное)"},
      {"v1 tree past the end", vpk_header(1, 10) + std::string(9, '\0'), "VPK обрезан (дерево файлов неполное)"},
      // The version-2 header counts towards the size the file must have.
      {"v2 header cut", le32(0x55AA1234) + le32(2) + le32(1) + std::string(13, '\0'),
       "VPK обрезан (дерево файлов неполное)"},
      {"huge declared tree", vpk_header(1, 0xFFFFFFFF) + std::string(64, '\0'), "VPK обрезан (дерево файлов неполное)"},
      {"string without end", with_tree(1, "txt"), "Повреждённый VPK: строка без конца"},
      {"tree ends after a name", with_tree(1, entry), "VPK обрезан (запись файла)"},
      {"record cut", with_tree(1, entry + record().substr(0, 17)), "VPK обрезан (запись файла)"},
      {"bad terminator", with_tree(1, entry + record(0, 0x7FFF, 0) + std::string(3, '\0')),
       "Повреждённый VPK: неверный терминатор записи"},
      {"preload past the tree", with_tree(1, entry + record(100) + std::string(3 + 20, '\0')),
       "VPK обрезан (preload-данные)"},
      {"list end missing", with_tree(1, entry + record() + std::string(2, '\0')), "Повреждённый VPK: строка без конца"},
  };
  TempDir t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = t / "broken_dir.vpk";
    zelv::test::write_file(path, c.bytes);
    auto r = read_directory(path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_EQ(r.error().kind, FsErrorKind::Other);
    // data_extent gives no result for any of these files either.
    EXPECT_FALSE(data_extent(path).has_value());
  }
}

TEST(VpkDirectory, ParserChecksTheBufferItself) {
  // 11 bytes is shorter than the 12-byte version-1 header, so the buffer is rejected before any
  // header field is read.
  auto r = parse_directory(std::string(11, '\0'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Файл слишком маленький для VPK");
  // A buffer shorter than the header's tree: the parser reports it as cut off.
  r = parse_directory(vpk_header(1, 5) + std::string(2, '\0'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "VPK обрезан (дерево файлов неполное)");
}

TEST(VpkDirectory, MissingFileIsNotFound) {
  TempDir t;
  auto r = read_directory(t / "none_dir.vpk");
  ASSERT_FALSE(r);
  // A missing file keeps NotFound, while every parse failure above is Other.
  EXPECT_EQ(r.error().kind, FsErrorKind::NotFound);
  EXPECT_FALSE(is_vpk_file(t / "none_dir.vpk"));
}

// Only the first four bytes decide: three bytes are too few, the exact signature passes even with
// nothing after it, a wrong fourth byte fails even with more data, and a folder fails.
TEST(VpkDirectory, SignatureTest) {
  TempDir t;
  zelv::test::write_file(t / "a", "\x34\x12\xAA");
  zelv::test::write_file(t / "b", "\x34\x12\xAA\x55");
  zelv::test::write_file(t / "c", "\x34\x12\xAA\x56 and more");
  EXPECT_FALSE(is_vpk_file(t / "a"));
  EXPECT_TRUE(is_vpk_file(t / "b"));
  EXPECT_FALSE(is_vpk_file(t / "c"));
  EXPECT_FALSE(is_vpk_file(t.path()));  // a folder
}

TEST(VpkDirectory, EmptyTree) {
  TempDir t;
  // Whatever follows the first empty extension is ignored.
  zelv::test::write_file(t / "e_dir.vpk", with_tree(1, std::string("\0garbage", 8)));
  auto r = read_directory(t / "e_dir.vpk");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(r->entries.empty());
  EXPECT_TRUE(r->archives.empty());
  EXPECT_EQ(r->headerLen, 12u);
  EXPECT_EQ(r->treeSize, 8u);
}

// The same entries under both versions, so only headerLen and positions depend on the version.
TEST(VpkDirectory, FieldsOfEntriesV1AndV2) {
  for (std::uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    TempDir t;
    VpkBuilder b(version);
    // Four preload bytes sit behind the record, and the remaining 7 are at offset 0 behind the
    // tree.
    b.add("materials/a.vmat_c", "hello world", 0x7FFF, 4);
    b.add("materials/b.vmat_c", "archived", 3);
    // Raw fields are extension, directory, name, content, archive, preload count and CRC; " "
    // stands for an empty part, so the path is just "readme".
    b.add_raw({" ", " ", "readme", "r", 0x7FFF, 0, 0xDEADBEEF});
    auto path = b.write(t.path(), "pak01");
    auto r = read_directory(path);
    ASSERT_TRUE(r) << r.error().text;
    const std::uint64_t header = version == 2 ? 28 : 12;
    EXPECT_EQ(r->version, version);
    EXPECT_EQ(r->headerLen, header);
    EXPECT_EQ(r->treeSize, b.tree_bytes().size());
    ASSERT_EQ(r->entries.size(), 3u);
    const VpkEntry& a = r->entries[0];
    EXPECT_EQ(a.path, "materials/a.vmat_c");
    EXPECT_EQ(a.size, 11u);
    EXPECT_EQ(a.preloadLen, 4u);
    EXPECT_EQ(a.length, 7u);
    EXPECT_EQ(a.archive, 0x7FFF);
    EXPECT_EQ(a.offset, 0u);
    // The CRC covers the whole content, including the preload bytes.
    EXPECT_EQ(a.crc, zelv::test::crc32_of("hello world"));
    // The preload bytes sit right behind the record, at an absolute file position.
    const std::string bytes = zelv::test::read_file(path);
    EXPECT_EQ(bytes.substr(a.preloadPos, 4), "hell");
    EXPECT_EQ(r->entries[1].archive, 3);
    EXPECT_EQ(r->entries[2].path, "readme");
    EXPECT_EQ(r->entries[2].crc, 0xDEADBEEFu);
    EXPECT_EQ(r->entries[2].offset, 7u);
    // archives lists only indices other than 0x7FFF, once each.
    EXPECT_EQ(r->archives, std::vector<std::uint16_t>{3});

    // Where each file's data ends: "lo world" and "r" behind the tree, "archived" in archive 3.
    auto extent = data_extent(path);
    ASSERT_TRUE(extent) << extent.error().text;
    EXPECT_EQ(extent->treeEnd, header + b.tree_bytes().size());
    EXPECT_EQ(extent->fileSize, bytes.size());
    // Each end is the largest offset plus length for that file. Behind the tree, readme at 7 with
    // length 1 gives 8, and "archived" at 0 with length 8 in archive 3 also gives 8.
    EXPECT_EQ(extent->ends, (std::map<std::uint16_t, std::uint64_t>{{3, 8}, {0x7FFF, 8}}));

    // The paths live in the directory's own buffer and move with it.
    std::vector<VpkDirectory> moved;
    moved.push_back(std::move(*r));
    // emplace_back may reallocate and move the first element again, and its paths must still read
    // correctly afterwards.
    moved.emplace_back();
    EXPECT_EQ(paths_of(moved[0]), (std::vector<std::string>{"materials/a.vmat_c", "materials/b.vmat_c", "readme"}));
  }
}

TEST(VpkDirectory, PathsAreJoinedAndLowerCased) {
  struct Case {
    std::string ext, dir, name, path;
  };
  // Directory and name are joined by "/" and the extension by ".", and " " drops a part. The
  // result is lower-cased with full Unicode mapping, so sigma becomes final only when no cased
  // letter follows after skipping "." and similar characters, and invalid bytes become U+FFFD.
  const Case cases[] = {
      {" ", " ", "readme", "readme"},
      {"VMAT_C", "Materials/Models", "Rock", "materials/models/rock.vmat_c"},
      {"txt", " ", " ", ".txt"},
      {" ", "Dir", " ", "dir/"},
      {"TXT", "Ресурсы/ГЕРОИ", "Имя", "ресурсы/герои/имя.txt"},
      {"txt", "a", "\xC4\xB0", "a/i\xCC\x87.txt"},                 // İ lower-cases to two characters
      {"txt", "\xCE\x9F\xCE\xA3", "x", "\xCE\xBF\xCF\x82/x.txt"},  // word-final sigma before "/"
      {"TXT", "a", "\xCE\x9F\xCE\xA3", "a/\xCE\xBF\xCF\x83.txt"},  // not final: a letter follows "."
      {"txt", "bad\xFF", "n", "bad\xEF\xBF\xBD/n.txt"},            // invalid UTF-8 becomes U+FFFD
  };
  VpkBuilder b;
  // Every case becomes a raw entry with one byte, "x", stored behind the tree.
  for (const auto& c : cases) b.add_raw({c.ext, c.dir, c.name, "x", 0x7FFF, 0, {}});
  auto r = parse_directory(b.dir_bytes());
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->entries.size(), std::size(cases));
  // The builder groups by extension; look each case up by its expected path.
  auto got = paths_of(*r);
  for (const auto& c : cases) EXPECT_NE(std::find(got.begin(), got.end(), c.path), got.end()) << c.path;
}

TEST(VpkDirectory, Filters) {
  VpkBuilder b;
  b.add("A/One.txt", "1", 0);
  b.add("a/two.txt", "2", 1);
  b.add("b/three.vmt", "3", 1);
  b.add("b/four.vmt", "4", 2);
  const std::string bytes = b.dir_bytes();

  auto all = parse_directory(bytes);
  ASSERT_TRUE(all);
  EXPECT_EQ(paths_of(*all), (std::vector<std::string>{"a/one.txt", "a/two.txt", "b/three.vmt", "b/four.vmt"}));
  // Built from all entries (0, 1, 1, 2), sorted and with duplicates removed.
  EXPECT_EQ(all->archives, (std::vector<std::uint16_t>{0, 1, 2}));

  std::vector<std::string> asked;
  // The predicate is called once for each entry, in tree order, and only entries for which it
  // returns true are stored.
  auto kept = parse_directory(bytes, EntryFilter::keep([&](std::string_view p) {
                                asked.emplace_back(p);
                                return p == "a/one.txt" || p == "b/four.vmt";
                              }));
  ASSERT_TRUE(kept);
  EXPECT_EQ(asked, paths_of(*all));  // the predicate sees lower-cased paths
  EXPECT_EQ(paths_of(*kept), (std::vector<std::string>{"a/one.txt", "b/four.vmt"}));
  EXPECT_EQ(kept->archives, (std::vector<std::uint16_t>{0, 2}));  // archive 1 only held rejected entries

  std::vector<std::string> visited;
  // visit sees every path but stores nothing, so no archive is listed either.
  auto seen = parse_directory(bytes, EntryFilter::visit([&](std::string_view p) { visited.emplace_back(p); }));
  ASSERT_TRUE(seen);
  EXPECT_EQ(visited, paths_of(*all));
  EXPECT_TRUE(seen->entries.empty());
  EXPECT_TRUE(seen->archives.empty());
}

TEST(VpkDirectory, FailureKeepsNothing) {
  // A good entry before the damage: the read fails as a whole.
  std::string tree = std::string("txt\0a\0good\0", 11) + record() + std::string("bad\0", 4) + record(0, 0x7FFF, 0x1234);
  auto r = parse_directory(with_tree(1, tree + std::string(3, '\0')));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Повреждённый VPK: неверный терминатор записи");
}

// cut_file finds the first file too short for the data its entries name, checking the directory
// file before any archive and archives in index order.
TEST(VpkDirectory, CutFileFromSizesAlone) {
  // Data behind the tree begins at 12 + 100.
  auto in_dir = [](std::uint32_t offset, std::uint32_t length) {
    VpkEntry e;
    e.offset = offset;
    e.length = length;
    e.archive = 0x7FFF;
    return e;
  };
  auto in_archive = [](std::uint16_t archive, std::uint32_t offset, std::uint32_t length, std::uint16_t preload = 0) {
    VpkEntry e;
    e.offset = offset;
    e.length = length;
    e.archive = archive;
    e.preloadLen = preload;
    return e;
  };
  struct Case {
    const char* what;
    std::vector<VpkEntry> entries;
    std::uint64_t dir_size;
    std::map<std::uint16_t, std::uint64_t> archive_sizes;
    std::optional<std::uint16_t> cut;
  };
  // For "furthest data", 50 + 50 = 100 exceeds 99 even though the last entry ends at 10. With both
  // files short, the directory file or the lowest archive is reported. Archive 3 is missing from
  // the sizes, so asking for it would throw, which proves preload-only entries are skipped.
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which wraps to 0x10 in 32 bits.
  const Case cases[] = {
      {"data behind the tree fits exactly", {in_dir(0, 10), in_dir(10, 5)}, 127, {}, std::nullopt},
      {"data behind the tree one byte short", {in_dir(0, 10), in_dir(10, 5)}, 126, {}, 0x7FFF},
      {"an archive fits exactly", {in_archive(0, 0, 100)}, 112, {{0, 100}}, std::nullopt},
      {"an archive one byte short", {in_archive(0, 0, 100)}, 112, {{0, 99}}, 0},
      {"the furthest data counts, not the last entry",
       {in_archive(1, 50, 50), in_archive(1, 0, 10)},
       112,
       {{1, 99}},
       1},
      {"the lowest short archive", {in_archive(2, 0, 9), in_archive(1, 0, 9)}, 112, {{1, 8}, {2, 8}}, 1},
      {"the directory file before any archive", {in_archive(0, 0, 9), in_dir(0, 9)}, 112, {{0, 8}}, 0x7FFF},
      // Neither names a place that must exist.
      {"empty and preload-only entries need no data",
       {in_dir(5000, 0), in_archive(3, 0xFFFFFFFF, 0, 4), in_archive(0, 0, 1)},
       112,
       {{0, 1}},
       std::nullopt},
      // Added in 32 bits these would wrap round to a small end that fits.
      {"offset and length past 32 bits in an archive", {in_archive(0, 0xFFFFFFF0, 0x20)}, 112, {{0, 0x10}}, 0},
      {"offset and length past 32 bits behind the tree", {in_dir(0xFFFFFFFF, 2)}, 200, {}, 0x7FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VpkDirectory dir;
    dir.headerLen = 12;
    dir.treeSize = 100;
    // archives is built as the parser builds it: indices other than 0x7FFF, sorted and unique.
    dir.entries = EntryList(std::vector<VpkEntry>(c.entries));
    for (const VpkEntry& e : c.entries)
      if (e.archive != 0x7FFF) dir.archives.push_back(e.archive);
    std::sort(dir.archives.begin(), dir.archives.end());
    dir.archives.erase(std::unique(dir.archives.begin(), dir.archives.end()), dir.archives.end());
    std::vector<std::uint16_t> asked;
    // The callback returns an archive's size by index; .at throws if cut_file asks for an archive
    // with no listed size.
    auto cut = cut_file(dir, c.dir_size, [&](std::uint16_t index) {
      asked.push_back(index);
      return c.archive_sizes.at(index);
    });
    EXPECT_EQ(cut, c.cut);
    // Each archive that holds data is asked once, in order, until one is short.
    std::vector<std::uint16_t> holding;
    for (const auto& [index, size] : c.archive_sizes) holding.push_back(index);
    if (cut && *cut != 0x7FFF) holding.erase(std::upper_bound(holding.begin(), holding.end(), *cut), holding.end());
    if (cut == 0x7FFF) holding.clear();
    EXPECT_EQ(asked, holding);
  }

  // A package as written: every file fits, and one byte less behind the tree is cut.
  VpkBuilder b(2);
  b.add("a/x.txt", "behind the tree", 0x7FFF, 3).add("a/y.txt", "archived", 0);
  TempDir t;
  auto path = b.write(t.path(), "w");
  auto dir = read_directory(path);
  ASSERT_TRUE(dir) << dir.error().text;
  const std::uint64_t size = std::filesystem::file_size(path);
  // Every index gets archive 0's size, which is enough because archive 0 is the only archive
  // holding data.
  auto archive = [&](std::uint16_t) -> std::uint64_t { return b.archive_bytes().at(0).size(); };
  EXPECT_EQ(cut_file(*dir, size, archive), std::nullopt);
  EXPECT_EQ(cut_file(*dir, size - 1, archive), 0x7FFF);
}

TEST(VpkBytes, BoundedReads) {
  const std::string buf = "\x01\x02\x03\x04\x05";
  // Little-endian: the byte at the lowest offset is the least significant.
  EXPECT_EQ(read_u32(buf, 0), 0x04030201u);
  EXPECT_EQ(read_u32(buf, 1), 0x05040302u);
  // Offset 2 needs bytes 2 to 5, but the buffer has only 5 bytes.
  EXPECT_EQ(read_u32(buf, 2), std::nullopt);
  EXPECT_EQ(read_u32(buf, 99), std::nullopt);
  EXPECT_EQ(read_u16(buf, 3), 0x0504u);
  EXPECT_EQ(read_u16(buf, 4), std::nullopt);

  const std::string s("ab\0cd\0ef", 8);
  std::size_t pos = 0;
  // read_cstr reads up to a NUL that lies before the limit, moves pos past that NUL, and leaves
  // pos unchanged on failure.
  EXPECT_EQ(read_cstr(s, s.size(), pos), "ab");
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(read_cstr(s, 5, pos), std::nullopt);  // the NUL at 5 lies at the limit
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(read_cstr(s, 6, pos), "cd");
  // pos is 6 here, and "ef" runs to the end with no NUL.
  EXPECT_EQ(read_cstr(s, s.size(), pos), std::nullopt);  // "ef" has no NUL

  std::string out;
  // push_cstr appends the text plus one NUL, so an empty string adds only the NUL.
  push_cstr(out, "x");
  push_cstr(out, "");
  EXPECT_EQ(out, std::string("x\0\0", 3));
}

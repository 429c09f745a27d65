/*
 * Checks how merge entries are grouped into an extension, directory and file tree and how that
 * tree is written as split-directory bytes. build_tree takes MergeEntry values whose paths are
 * string views, and its output feeds write_split_tree together with a SplitCursor. The cursor
 * carries the running archive number, the byte offset and the archive chosen for each file, in
 * write order. The archive limit is passed as the third argument, or left at its default. Failures
 * come back as an expected-style result whose error text is inspected.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/merge/tree.hpp"
#include "core/vpk/paths.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::merge {
namespace {

using test::le16;
using test::le32;

// Builds a NUL-terminated string, the way every name in the tree bytes is stored.
std::string z(std::string_view s) { return std::string(s) + '\0'; }
// Builds one 18-byte file record: a four-byte crc, a zero two-byte field, a two-byte archive, a
// four-byte offset and a four-byte size, closed by 0xFFFF.
std::string rec(std::uint32_t crc, std::uint16_t archive, std::uint32_t offset, std::uint32_t size) {
  return le32(crc) + le16(0) + le16(archive) + le32(offset) + le32(size) + le16(0xFFFF);
}

// Extensions and directories both keep first-seen order. vmat_c comes first because
// materials/a.vmat_c is entry 0, and sounds/d.vmat_c joins that group after materials. readme
// (entry 4) opens the " " extension before root.txt (entry 5) opens txt. A root directory and a
// missing extension are both written as " ".
TEST(BuildTree, GroupsByExtensionThenDirectoryInFirstSeenOrder) {
  std::vector<MergeEntry> entries{
      {"materials/a.vmat_c", 0, 0, 1, 11},
      {"materials/a.vtex_c", 0, 1, 2, 12},
      {"sounds/b.vsnd_c", 1, 0, 3, 13},
      {"materials/c.vmat_c", 1, 1, 4, 14},
      {"readme", 2, 0, 5, 15},
      {"root.txt", 2, 1, 6, 16},
      {"deep/er/noext", 2, 2, 7, 17},
      {"sounds/d.vmat_c", 2, 3, 8, 18},
  };
  const std::vector<ExtGroup> want{
      {"vmat_c", {{"materials", {{"a", 0, 0, 1, 11}, {"c", 1, 1, 4, 14}}}, {"sounds", {{"d", 2, 3, 8, 18}}}}},
      {"vtex_c", {{"materials", {{"a", 0, 1, 2, 12}}}}},
      {"vsnd_c", {{"sounds", {{"b", 1, 0, 3, 13}}}}},
      {" ", {{" ", {{"readme", 2, 0, 5, 15}}}, {"deep/er", {{"noext", 2, 2, 7, 17}}}}},
      {"txt", {{" ", {{"root", 2, 1, 6, 16}}}}},
  };
  EXPECT_EQ(build_tree(entries), want);
}

// The tree splits a path as the package reader's split_path does, dots and empty parts included.
TEST(BuildTree, SplitsAsSplitPath) {
  // Each path has a single entry, so the tree must hold exactly one extension, one directory and
  // one file, and all three parts must equal split_path's answer.
  for (std::string_view path : {"a/b/c.txt", "noext", ".hidden", "dir.with.dots/file", "dir/file.", "dir/.", "x.tar.gz",
                                "deep/er/", "/lead", "a..b"}) {
    const auto tree = build_tree({{path, 0, 0, 0, 0}});
    ASSERT_EQ(tree.size(), 1u) << path;
    ASSERT_EQ(tree[0].dirs.size(), 1u) << path;
    ASSERT_EQ(tree[0].dirs[0].files.size(), 1u) << path;
    const vpk::SplitPath want = vpk::split_path(path);
    EXPECT_EQ(tree[0].ext, want.ext) << path;
    EXPECT_EQ(tree[0].dirs[0].dir, want.dir) << path;
    EXPECT_EQ(tree[0].dirs[0].files[0].name, want.name) << path;
  }
}

// Each file is followed by its record, a NUL closes each directory's file list, a NUL closes each
// extension's directory list, and one last NUL closes the tree. Offsets add up sizes: 10 at 0,
// then 20 at 10, then the empty readme at 30, which leaves the cursor at 30.
TEST(WriteSplitTree, BytesOfTheTree) {
  // Two files in one folder under two extensions; a root file without extension.
  auto tree = build_tree(
      {{"materials/a.vmat_c", 0, 0, 10, 0xA1}, {"materials/a.vtex_c", 0, 1, 20, 0xA2}, {"readme", 0, 2, 0, 0}});
  SplitCursor cur;
  auto bytes = write_split_tree(tree, cur);
  ASSERT_TRUE(bytes);
  const std::string want = z("vmat_c") + z("materials") + z("a") + rec(0xA1, 0, 0, 10) + '\0' + '\0' + z("vtex_c") +
                           z("materials") + z("a") + rec(0xA2, 0, 10, 20) + '\0' + '\0' + z(" ") + z(" ") +
                           z("readme") + rec(0, 0, 30, 0) + '\0' + '\0' + '\0';
  EXPECT_EQ(*bytes, want);
  EXPECT_EQ(cur.archives, (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(cur.offset, 30u);
  EXPECT_EQ(cur.archive, 0);
}

// With a limit of 100, a file moves to the next archive when its end would pass the limit, unless
// it is the first file in its archive. In the fourth case, 150 sits alone in archive 0, 1 opens
// archive 1 at offset 0, and 99 ends exactly at 100, so it stays at offset 1.
TEST(WriteSplitTree, ArchiveRollOver) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint16_t> archives;
    std::vector<std::uint32_t> offsets;
  };
  const Case cases[] = {
      {"exactly at the limit: one archive", {60, 40}, {0, 0}, {0, 60}},
      {"one byte past: the crossing file starts the next", {60, 41}, {0, 1}, {0, 0}},
      {"an empty file at the full limit stays", {100, 0, 1}, {0, 0, 1}, {0, 100, 0}},
      {"a first file over the limit sits alone", {150, 1, 99}, {0, 1, 1}, {0, 0, 1}},
      {"each file larger than the limit", {101, 102}, {0, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;  // the entries' paths are views
    std::vector<MergeEntry> entries;
    // All paths are built before any entry is made, so a push_back that reallocates paths cannot
    // leave earlier entries' views pointing at moved strings.
    for (std::size_t i = 0; i < c.sizes.size(); ++i) paths.push_back(fmt::format("d/f{}.bin", i));
    for (std::size_t i = 0; i < c.sizes.size(); ++i) entries.push_back({paths[i], 0, i, c.sizes[i], 0});
    SplitCursor cur;
    auto bytes = write_split_tree(build_tree(entries), cur, 100);
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_EQ(cur.archives, c.archives) << c.what;
    std::string want = z("bin") + z("d");
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      want += z(fmt::format("f{}", i)) + rec(0, c.archives[i], c.offsets[i], static_cast<std::uint32_t>(c.sizes[i]));
    // The three NULs close the single directory, the single extension and the tree.
    want += std::string(3, '\0');
    EXPECT_EQ(*bytes, want) << c.what;
  }
}

// 0x20000000 is 512 MiB, so the first two files fill exactly 1 GiB. The one-byte third file would
// pass that, so it opens archive 1.
TEST(WriteSplitTree, TheRealLimitIsOneGibibyte) {
  auto tree = build_tree({{"a.bin", 0, 0, 0x20000000, 0}, {"b.bin", 0, 1, 0x20000000, 0}, {"c.bin", 0, 2, 1, 0}});
  SplitCursor cur;
  ASSERT_TRUE(write_split_tree(tree, cur));
  EXPECT_EQ(cur.archives, (std::vector<std::uint16_t>{0, 0, 1}));
}

// Even with no entries, the closing NUL is written and no archive is recorded.
TEST(WriteSplitTree, EmptyTreeIsOneZeroByte) {
  SplitCursor cur;
  auto bytes = write_split_tree({}, cur);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, std::string(1, '\0'));
  EXPECT_TRUE(cur.archives.empty());
}

TEST(WriteSplitTree, RefusesWhatTheFormatCannotHold) {
  SplitCursor cur;
  // 0x100000000 is one past the largest four-byte size, and the error text must name the offending
  // path.
  auto too_big = write_split_tree(build_tree({{"x/big.bin", 0, 0, 0x100000000ull, 0}}), cur);
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().find("x/big.bin"), std::string::npos);

  SplitCursor fits;
  ASSERT_TRUE(write_split_tree(build_tree({{"x/max.bin", 0, 0, 0xFFFFFFFFull, 0}}), fits));

  // Archive numbers end below 0x7FFF, which means "inside the directory file".
  std::vector<std::string> names;
  // Names are built in full before any entry takes a view of them, for the same reallocation
  // reason as in the roll-over test.
  for (std::size_t i = 0; i < 0x8000; ++i) names.push_back(fmt::format("f{}", i));
  std::vector<MergeEntry> many;
  for (std::size_t i = 0; i < 0x8000; ++i) many.push_back({names[i], 0, i, 1, 0});
  SplitCursor c2;
  // With a limit of 1, each one-byte file after the first opens a new archive. The 0x8000 files
  // would therefore need numbers past 0x7FFE, and the write is refused.
  EXPECT_FALSE(write_split_tree(build_tree(many), c2, 1));
  EXPECT_EQ(c2.archive, 0x7FFE);
}

}  // namespace
}  // namespace zelv::merge

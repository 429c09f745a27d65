/*
 * Exercises the zip importer against archives that ZipBuilder writes into a per-test temporary
 * folder. open_zip lists an archive's members and holds an archive handle; extract_entry and
 * read_zip_entry then pull one listed entry out through that handle, or straight from disk when
 * the entry names a file and a null archive is passed. decode_member_name is tested on its own for
 * the legacy name rules. SetUp switches the language to Russian before every test, so error texts
 * are matched against Russian prefixes. Damaged archives are made by copying a good one and
 * patching bytes at offsets that read_layout reports.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/importer/zip.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::fsutil::FsErrorKind;
using zelv::importer::ArchiveEntry;
using zelv::importer::EntryListing;
using zelv::test::TempDir;
using zelv::test::ZipBuilder;
using zelv::test::ZipMember;
using Method = ZipMember::Method;

// zlib's crc32 seeded with 0 gives the plain CRC-32 of the bytes, which is the value a zip
// directory stores for a member.
std::uint32_t crc_of(std::string_view s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Keeps the listing's own order, so tests can compare the whole sequence of kept names at once.
std::vector<std::string> paths_of(const EntryListing& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries) out.push_back(e.path);
  return out;
}

// Returns the first entry whose path matches exactly. Throwing, rather than returning some
// sentinel, makes a missing entry fail the test instead of reading through a bad reference.
const ArchiveEntry& entry_named(const EntryListing& l, std::string_view path) {
  for (const auto& e : l.entries)
    if (e.path == path) return e;
  throw std::runtime_error("no entry " + std::string(path));
}

// A deterministic block that deflate can shrink, but not to nothing.
std::string text_block(std::size_t n, unsigned seed) {
  std::string s;
  s.reserve(n);
  unsigned x = seed;
  while (s.size() < n) {
    // A linear congruential step. Bits 16 and up pick one of 16 letters, so each seed always
    // yields the same text.
    x = x * 1103515245u + 12345u;
    s += static_cast<char>('a' + (x >> 16) % 16);
    // The inserted "_dir.vpk\n" runs give deflate repeats to shrink, while the random letters keep
    // the output from collapsing to almost nothing.
    if ((x >> 8) % 7 == 0) s += "_dir.vpk\n";
  }
  // One pass can append up to 10 characters, so the string may overshoot n by up to 9; the resize
  // cuts it back to exactly n.
  s.resize(n);
  return s;
}

class ZipTest : public ::testing::Test {
 protected:
  // Runs before each test, so every error text below is produced in Russian.
  void SetUp() override { zelv::i18n::set_lang("ru"); }
  TempDir dir;
};

// Names that climb out with "..", are absolute, carry a drive letter or name a directory are
// dropped. Look-alikes such as "..x", "./" and "1:" are kept.
TEST_F(ZipTest, ListsNamesByTheProgramsRules) {
  ZipMember cp866;  // "Пак/файл.vpk" in code page 866, no UTF-8 flag
  cp866.name = "\x8f\xa0\xaa/\xe4\xa0\xa9\xab.vpk";
  cp866.data = "cyr";
  ZipMember utf8_unflagged;
  utf8_unflagged.name = "Мод/u.vpk";
  utf8_unflagged.data = "u";
  utf8_unflagged.no_utf8_flag = true;
  ZipMember unicode_field;  // a legacy name whose Unicode Path field holds the real one
  unicode_field.name = "\x8c\xae\xa4.vpk";
  unicode_field.unicode_path = "Ünï/ü.vpk";
  unicode_field.data = "field";
  // The copy keeps the Unicode Path text, but its name differs and its CRC is set to 12345, so the
  // field does not match the name. The legacy name is decoded instead.
  ZipMember stale_field = unicode_field;  // the field was written for another name: ignored
  stale_field.name = "\x8c\xae\xa4\xa8.vpk";
  stale_field.unicode_path_crc = 12345;

  auto path = dir / "names.zip";
  ZipBuilder()
      .add("..\\evil.vpk", "x")
      .add("mods/../x.vpk", "x")
      .add("mods/..", "x")
      .add("mods/..x/a.vpk", "ok1")
      .add("./a.vpk", "ok2")
      .add("/etc/a", "x")
      .add("\\a\\b", "x")
      .add("C:\\a.vpk", "x")
      .add("c:a.vpk", "x")
      .add("1:a.vpk", "ok3")
      .add("maps/", "")
      .add("maps\\", "")
      .add("maps/dota.vpk", "map")
      .add("sub\\dir\\b_dir.vpk", "b")
      .add(cp866)
      .add(utf8_unflagged)
      .add(unicode_field)
      .add(stale_field)
      .write(path);

  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing) << listing.error().text;
  // The kept names appear in the order they were added. Backslashes come out as slashes, and
  // "maps/" and "maps\\" vanish as directory entries.
  EXPECT_EQ(paths_of(*listing),
            (std::vector<std::string>{"mods/..x/a.vpk", "./a.vpk", "1:a.vpk", "maps/dota.vpk", "sub/dir/b_dir.vpk",
                                      "Пак/файл.vpk", "Мод/u.vpk", "Ünï/ü.vpk", "Моди.vpk"}));
  ASSERT_NE(listing->archive, nullptr);

  // Member indices keep counting the dropped members; sizes and checksums come from the directory.
  const auto& b = entry_named(*listing, "sub/dir/b_dir.vpk");
  // sub\dir\b_dir.vpk is the fourteenth member added. Nine earlier members were dropped, yet its
  // index is still 13, so zip_index is the position in the archive rather than in the listing.
  EXPECT_EQ(b.zip_index, 13u);
  EXPECT_EQ(b.size, 1u);
  EXPECT_EQ(b.crc, crc_of("b"));
  // Entries listed from an archive carry no disk path.
  EXPECT_FALSE(b.disk_path);
  // The member is found under the name taken from its Unicode Path field, and its bytes read back
  // unchanged.
  auto text = zelv::importer::read_zip_entry(listing->archive.get(), entry_named(*listing, "Ünï/ü.vpk"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "field");
}

TEST_F(ZipTest, DecodesLegacyNames) {
  struct Case {
    std::string raw, name;
  };
  const Case cases[] = {
      {"plain/a\\b.vpk", "plain/a/b.vpk"},
      {"\x8f\xe0\xa8\xa2\xa5\xe2", "Привет"},
      {"\xf0\xf1\xfc\xff", "Ёё№\u00A0"},
      {"Мод", "Мод"},  // valid UTF-8 wins over code page 866
      {"\xEF\xBB\xBF"
       "a\xff",
       "a\uFFFD"},                                              // UTF-8 mark, malformed byte replaced
      {std::string("\xFE\xFF\x04\x1F\x00/", 6), "П/"},          // UTF-16BE mark
      {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "\uFFFDA"},  // lone surrogate
      {std::string("\xFF\xFE\x41", 3), "\uFFFD"},               // odd byte at the end
  };
  // The expected name is streamed after the check so that a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(zelv::importer::decode_member_name(c.raw), c.name) << c.name;
}

TEST_F(ZipTest, ExtractsStoredAndDeflatedMembers) {
  // 3u << 20 is 3 MiB, enough that extraction loops through the output buffer several times.
  const std::string big = text_block(3u << 20, 7);  // several passes of the write buffer
  auto path = dir / "mix.zip";
  ZipBuilder()
      .add("a/stored.vpk", big, Method::Stored)
      .add("a/deflated.vpk", big, Method::Deflated)
      .add("empty.txt", "")
      .add("bad.txt", "ok \xff\xfe end", Method::Deflated)
      .write(path);
  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing) << listing.error().text;
  auto* archive = listing->archive.get();

  for (const char* name : {"a/stored.vpk", "a/deflated.vpk"}) {
    // None of these folders exist yet, so extract_entry must create the parent directories itself.
    auto target = dir / "out" / "deep" / "er" / name;  // folders do not exist yet
    ASSERT_TRUE(zelv::importer::extract_entry(archive, entry_named(*listing, name), target));
    EXPECT_EQ(zelv::test::read_file(target), big) << name;
  }
  // Extracting over an existing file replaces its content.
  auto target = dir / "out" / "e.txt";
  // The old content is longer than the new, empty one. Reading back "" therefore shows that the
  // target was truncated rather than overwritten in place.
  zelv::test::write_file(target, "old content that is longer");
  ASSERT_TRUE(zelv::importer::extract_entry(archive, entry_named(*listing, "empty.txt"), target));
  EXPECT_EQ(zelv::test::read_file(target), "");

  auto text = zelv::importer::read_zip_entry(archive, entry_named(*listing, "bad.txt"));
  ASSERT_TRUE(text);
  // Each of the two invalid bytes, 0xff and 0xfe, becomes its own U+FFFD in the text read.
  EXPECT_EQ(*text, "ok \uFFFD\uFFFD end");
}

TEST_F(ZipTest, ReadsZip64Archives) {
  const std::string data = text_block(200000, 3);
  auto stored = zelv::test::zip_member("z/stored.vpk", data);
  stored.zip64 = true;
  auto deflated = zelv::test::zip_member("z/deflated.vpk", data, Method::Deflated);
  deflated.zip64 = true;
  auto path = dir / "z64.zip";
  // Both large members carry zip64 extra fields, and zip64_end adds the zip64 end records, so the
  // reader must follow those structures to list and extract.
  ZipBuilder().add(stored).add(deflated).add("plain.txt", "p").zip64_end().write(path);

  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing) << listing.error().text;
  ASSERT_EQ(paths_of(*listing), (std::vector<std::string>{"z/stored.vpk", "z/deflated.vpk", "plain.txt"}));
  for (const auto& e : listing->entries) {
    auto target = dir / "out" / e.path;
    ASSERT_TRUE(zelv::importer::extract_entry(listing->archive.get(), e, target)) << e.path;
    EXPECT_EQ(zelv::test::read_file(target), e.path == "plain.txt" ? "p" : data);
  }
  // entries[1] is the deflated member. Its size and CRC come out right through the zip64 fields.
  EXPECT_EQ(listing->entries[1].size, data.size());
  EXPECT_EQ(listing->entries[1].crc, crc_of(data));
}

TEST_F(ZipTest, ArchivesThatCannotBeOpened) {
  auto good = dir / "good.zip";
  ZipBuilder().add("a.vpk", "aaaa").add("b.vpk", "bbbb").write(good);
  // The layout and bytes of one good archive feed every damage case. Each case starts from a fresh
  // copy of these bytes, so the offsets stay valid.
  const auto layout = zelv::test::read_layout(good);
  const std::string bytes = zelv::test::read_file(good);

  auto missing = zelv::importer::open_zip(dir / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FsErrorKind::NotFound);
  // A missing file is reported as a filesystem NotFound error, not with the "could not open
  // archive" text that damaged archives get.
  EXPECT_FALSE(missing.error().text.starts_with("Не получилось"));

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"not a zip", [](const fs::path& p) { zelv::test::write_file(p, "PK but not an archive at all"); }},
      {"truncated", [&](const fs::path& p) { zelv::test::truncate_file(p, bytes.size() / 2); }},
      {"central record damaged",
       [&](const fs::path& p) { zelv::test::patch_file(p, layout.members[1].central_offset, "XXXX"); }},
      {"directory offset beyond the end",
       [&](const fs::path& p) {
         // Bytes 16 to 19 of the end-of-central-directory record hold the directory's start
         // offset. Setting it to 1 << 30 points far past the end of this small file.
         zelv::test::patch_file(p, layout.end_record_offset + 16, zelv::test::le32(1u << 30));
       }},
  };
  for (const auto& c : cases) {
    auto p = dir / (std::string(c.what) + ".zip");
    // Each case first writes the good bytes back, so one case's damage never leaks into the next.
    zelv::test::write_file(p, bytes);
    c.damage(p);
    auto r = zelv::importer::open_zip(p);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().text.starts_with("Не получилось открыть архив: ")) << c.what << ": " << r.error().text;
    // The text must go on past the prefix, which means a reason is appended after it.
    EXPECT_GT(r.error().text.size(), std::string_view("Не получилось открыть архив: ").size()) << c.what;
    EXPECT_EQ(r.error().kind, FsErrorKind::Other) << c.what;
  }
  // A file that is no archive at all is said so in the user's words, not the reader's.
  const auto notes = dir / "notes.zip";
  // 300 'x' bytes hold no zip signature anywhere, which produces the exact "not a zip archive"
  // wording.
  zelv::test::write_file(notes, std::string(300, 'x'));
  auto no_zip = zelv::importer::open_zip(notes);
  ASSERT_FALSE(no_zip);
  EXPECT_EQ(no_zip.error().text, "Не получилось открыть архив: это не zip-архив");

  // A member's local header that cannot be followed (its name length sends the data past the
  // end) fails the whole listing.
  auto p = dir / "local.zip";
  zelv::test::write_file(p, bytes);
  // Offset 26 of a local header is the name length. 0xffff makes the member's data start beyond
  // the end of the file. This gives the "archive damaged" prefix instead of "could not open".
  zelv::test::patch_file(p, layout.members[1].local_offset + 26, "\xff\xff");
  auto r = zelv::importer::open_zip(p);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Архив повреждён: ")) << r.error().text;
}

TEST_F(ZipTest, DamagedMembersFailAtExtractionNotAtListing) {
  const std::string data = text_block(100000, 5);
  auto locked = zelv::test::zip_member("locked.vpk", data);
  // A password makes the member encrypted. Listing it still succeeds; only reading its data fails.
  locked.password = "secret";
  auto path = dir / "bad.zip";
  ZipBuilder().add("crc.vpk", data).add(locked).add("fine.vpk", data, Method::Deflated).write(path);
  // One byte of the stored member's data changed: its CRC-32 no longer matches.
  const auto layout = zelv::test::read_layout(path);
  // Skipping the 30-byte fixed header and the 7 bytes of "crc.vpk" lands 500 bytes into the stored
  // data. One changed byte there breaks the CRC without touching any header.
  zelv::test::patch_file(path, layout.members[0].local_offset + 30 + 7 + 500, "#");

  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing) << listing.error().text;
  ASSERT_EQ(listing->entries.size(), 3u);
  auto* archive = listing->archive.get();
  // Both the file extraction and the text read must refuse each bad member with kind Other.
  for (const char* name : {"crc.vpk", "locked.vpk"}) {
    auto r = zelv::importer::extract_entry(archive, entry_named(*listing, name), dir / "out" / name);
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(r.error().text.starts_with("Архив повреждён: ")) << r.error().text;
    EXPECT_EQ(r.error().kind, FsErrorKind::Other);
    auto t = zelv::importer::read_zip_entry(archive, entry_named(*listing, name));
    ASSERT_FALSE(t) << name;
    EXPECT_EQ(t.error().kind, FsErrorKind::Other);
  }
  // The archive stays usable after a failed member.
  ASSERT_TRUE(zelv::importer::extract_entry(archive, entry_named(*listing, "fine.vpk"), dir / "out" / "fine.vpk"));
  EXPECT_EQ(zelv::test::read_file(dir / "out" / "fine.vpk"), data);
}

TEST_F(ZipTest, MembersLyingAboutTheirSizeNeverWriteMore) {
  // A deflate bomb: 8 MiB of zeros that declares 1000 bytes, and a stored member that declares
  // fewer bytes than it holds; then one that declares more than it holds.
  const std::string zeros(8u << 20, '\0');
  const std::string data = text_block(5000, 9);
  auto path = dir / "lies.zip";
  ZipBuilder()
      .add("bomb.vpk", zeros, Method::Deflated)
      .add("stored.vpk", data)
      .add("short.vpk", data, Method::Deflated)
      .write(path);
  // set_declared_size rewrites the size recorded for the member at that index, in archive order.
  zelv::test::set_declared_size(path, 0, 1000);
  zelv::test::set_declared_size(path, 1, 4000);
  zelv::test::set_declared_size(path, 2, 6000);

  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing) << listing.error().text;
  struct Case {
    const char* name;
    std::uint64_t declared;
  };
  for (const Case c : {Case{"bomb.vpk", 1000}, Case{"stored.vpk", 4000}, Case{"short.vpk", 6000}}) {
    const auto& e = entry_named(*listing, c.name);
    // The listing reports the declared size, not the real one.
    EXPECT_EQ(e.size, c.declared);
    auto target = dir / "out" / c.name;
    auto r = zelv::importer::extract_entry(listing->archive.get(), e, target);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().text.starts_with("Архив повреждён: ")) << r.error().text;
    // fs::file_size throws if the target is missing, so this also expects a partial file to
    // remain, and it must never exceed the declared size.
    EXPECT_LE(fs::file_size(target), c.declared) << c.name;
    EXPECT_FALSE(zelv::importer::read_zip_entry(listing->archive.get(), e)) << c.name;
  }
}

// The default cap of read_zip_entry refuses a 2 MiB text. Passing a 4 MiB cap lets it through, and
// a cap of 2 bytes refuses even the 3-byte member.
TEST_F(ZipTest, TextReadsAreCapped) {
  const std::string two_mib = text_block(2u << 20, 1);
  auto path = dir / "big.zip";
  ZipBuilder().add("mods.txt", two_mib, Method::Deflated).add("small.txt", "abc").write(path);
  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing);
  auto* archive = listing->archive.get();

  auto r = zelv::importer::read_zip_entry(archive, entry_named(*listing, "mods.txt"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::Other);
  // The refusal names the entry it refused.
  EXPECT_NE(r.error().text.find("mods.txt"), std::string::npos) << r.error().text;
  auto ok = zelv::importer::read_zip_entry(archive, entry_named(*listing, "mods.txt"), 4u << 20);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, two_mib);
  EXPECT_FALSE(zelv::importer::read_zip_entry(archive, entry_named(*listing, "small.txt"), 2));

  // Files on disk: the same cap.
  zelv::test::write_file(dir / "disk" / "big.txt", two_mib);
  // An entry with no zip index and a disk path stands for a plain file. The same default cap
  // applies to it, even with a null archive.
  ArchiveEntry disk{std::nullopt, "big.txt", dir / "disk" / "big.txt", two_mib.size(), 0};
  EXPECT_FALSE(zelv::importer::read_zip_entry(nullptr, disk));
}

TEST_F(ZipTest, EntriesOnDiskAndMissingArchive) {
  zelv::test::write_file(dir / "src" / "u_dir.vpk", "vpk bytes");
  zelv::test::write_file(dir / "src" / "mods.txt", "A -> \xff");
  // The size of 9 matches the nine bytes of "vpk bytes".
  ArchiveEntry file{std::nullopt, "u_dir.vpk", dir / "src" / "u_dir.vpk", 9, 0};
  ASSERT_TRUE(zelv::importer::extract_entry(nullptr, file, dir / "lib" / "m" / "u0_dir.vpk"));
  EXPECT_EQ(zelv::test::read_file(dir / "lib" / "m" / "u0_dir.vpk"), "vpk bytes");
  ArchiveEntry guide{std::nullopt, "mods.txt", dir / "src" / "mods.txt", 6, 0};
  // value_or("?") turns a failed read into a visible mismatch instead of a throw. The invalid byte
  // is again replaced with U+FFFD.
  EXPECT_EQ(zelv::importer::read_zip_entry(nullptr, guide).value_or("?"), "A -> \uFFFD");

  ArchiveEntry gone{std::nullopt, "gone", dir / "src" / "gone", 0, 0};
  auto r = zelv::importer::extract_entry(nullptr, gone, dir / "lib" / "gone");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::NotFound);

  // An entry with a zip index but a null archive is refused with the untranslated text "no zip",
  // by both extract_entry and read_zip_entry.
  ArchiveEntry member{0, "a.vpk", std::nullopt, 1, 0};
  EXPECT_EQ(zelv::importer::extract_entry(nullptr, member, dir / "x").error().text, "no zip");
  EXPECT_EQ(zelv::importer::read_zip_entry(nullptr, member).error().text, "no zip");
}

TEST_F(ZipTest, AFullDiskIsReportedAsSuch) {
  // On Linux, every write to /dev/full fails with "no space left on device". The test is skipped
  // where the device does not exist.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto path = dir / "a.zip";
  ZipBuilder().add("a.vpk", text_block(200000, 2), Method::Deflated).write(path);
  auto listing = zelv::importer::open_zip(path);
  ASSERT_TRUE(listing);
  // Writing the extracted member onto /dev/full must surface as DiskFull rather than as a generic
  // error.
  auto r = zelv::importer::extract_entry(listing->archive.get(), listing->entries[0], "/dev/full");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::DiskFull) << r.error().text;
}

}  // namespace

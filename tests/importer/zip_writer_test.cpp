/*
 * Tests ZipWriter by writing archives and checking them three ways: reading them back with the
 * program's own zip reader, inspecting raw local header bytes, and, where the unzip tool is
 * installed, running its test mode. Members are queued with add_text, add_file and add_generated,
 * and close writes the archive. The tests show that a writer dropped without close, a cancelled
 * writer and a writer whose source or destination fails all leave no output file. ZipWriteOptions
 * carry the zip64 threshold, the progress callback and its step, and the cancellation check.
 */
#include "core/importer/zip_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/importer/zip.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using zelv::fsutil::FsErrorKind;
using zelv::importer::kZip64EntrySize;
using zelv::importer::ZipMethod;
using zelv::importer::ZipWriteOptions;
using zelv::importer::ZipWriter;
using zelv::test::TempDir;

// Reads a little-endian 16-bit value. The caller must keep at + 1 inside the buffer.
std::uint16_t get16(const std::string& b, std::uint64_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// What a local header says of its member: method, DOS time and date, and whether its extra field
// holds zip64 sizes.
struct LocalHeader {
  std::uint16_t method, time, date;
  bool zip64;
};

// In a local header, offsets 8, 10 and 12 hold the method, DOS time and DOS date, and offsets 26
// and 28 hold the name and extra lengths. The extra field starts after the 30-byte fixed part and
// the name. Each extra record is an id and a length; id 0x0001 is the zip64 extended information
// record.
LocalHeader local_header(const std::string& bytes, std::uint64_t at) {
  LocalHeader h{get16(bytes, at + 8), get16(bytes, at + 10), get16(bytes, at + 12), false};
  const std::uint64_t extra = at + 30 + get16(bytes, at + 26);
  const std::uint64_t extra_end = extra + get16(bytes, at + 28);
  // Stopping at p + 4 <= extra_end keeps the loop from reading a record header cut off at the end
  // of the field.
  for (std::uint64_t p = extra; p + 4 <= extra_end; p += 4 + get16(bytes, p + 2))
    if (get16(bytes, p) == 0x0001) h.zip64 = true;
  return h;
}

// The content of every member as our own reader gives it.
std::vector<std::pair<std::string, std::string>> read_back(const fs::path& archive) {
  auto listing = zelv::importer::open_zip(archive);
  // EXPECT is used because gtest's ASSERT macros can only be used in functions returning void. A
  // failed open yields an empty result.
  EXPECT_TRUE(listing.has_value());
  std::vector<std::pair<std::string, std::string>> out;
  if (!listing) return out;
  for (const auto& e : listing->entries) {
    // A 16 MiB cap lifts the default text cap, so the 300 000-byte member reads back whole.
    auto text = zelv::importer::read_zip_entry(listing->archive.get(), e, 1u << 24);
    EXPECT_TRUE(text.has_value()) << e.path;
    out.emplace_back(e.path, text ? *text : "");
  }
  return out;
}

// Asks the POSIX shell whether an unzip command exists. Its output is silenced, and only the exit
// status matters.
bool has_unzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }
bool unzip_tests_ok(const fs::path& archive) {
  // The single quotes protect the path from the shell. unzip -t checks every member, -qq silences
  // it, and exit status 0 means every member passed.
  return std::system(("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// A block that deflate shrinks, but not to nothing.
std::string block(std::size_t n) {
  std::string s;
  unsigned x = 7;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    // Twenty letters chosen by the high bits of a linear congruential step give text that deflate
    // shrinks only partly.
    s += static_cast<char>('a' + (x >> 16) % 20);
  }
  return s;
}

TEST(ZipWriter, EntriesReadBackWithTheirMethodsAndTheFixedTime) {
  TempDir dir;
  const std::string pak = block(300'000), text = block(5000);
  zelv::test::write_file(dir / "src/a.vpk", pak);
  zelv::test::write_file(dir / "src/readme.txt", text);
  const fs::path out = dir / "out.zip";
  {
    auto w = ZipWriter::create(out);
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE((*w)->add_text("manifest.json", "{\n \"a\": 1\n}").has_value());
    ASSERT_TRUE((*w)->add_file("lib/m1/a.vpk", dir / "src/a.vpk", pak.size(), ZipMethod::Stored).has_value());
    ASSERT_TRUE((*w)->add_file("lib/m1/readme.txt", dir / "src/readme.txt", text.size(), ZipMethod::Deflate));
    ASSERT_TRUE((*w)->add_generated("logs/ünï.log", [] { return std::string("made late"); }).has_value());
    ASSERT_TRUE((*w)->close().has_value());
  }
  const std::vector<std::pair<std::string, std::string>> want{{"manifest.json", "{\n \"a\": 1\n}"},
                                                              {"lib/m1/a.vpk", pak},
                                                              {"lib/m1/readme.txt", text},
                                                              {"logs/ünï.log", "made late"}};
  EXPECT_EQ(read_back(out), want);

  const std::string bytes = zelv::test::read_file(out);
  const auto layout = zelv::test::read_layout(out);
  ASSERT_EQ(layout.members.size(), 4u);
  // 8 is deflate and 0 is stored. The text, the deflated file and the generated member are all
  // deflated; only the add_file asked for Stored is stored.
  const std::uint16_t methods[] = {8, 0, 8, 8};
  for (std::size_t i = 0; i < 4; ++i) {
    const LocalHeader h = local_header(bytes, layout.members[i].local_offset);
    EXPECT_EQ(h.method, methods[i]) << i;
    // Every member carries the same fixed DOS date and a zero time, whatever the clock says when
    // it is written.
    EXPECT_EQ(h.date, 0x21) << i;
    EXPECT_EQ(h.time, 0) << i;
    EXPECT_FALSE(h.zip64) << i;
  }
  if (has_unzip()) {
    EXPECT_TRUE(unzip_tests_ok(out));
  }
}

TEST(ZipWriter, Zip64FieldsFromTheThresholdOn) {
  TempDir dir;
  // The default threshold on sparse files: only their sizes are looked at before writing.
  for (const std::uint64_t size : {kZip64EntrySize - 1, kZip64EntrySize}) {
    const fs::path big = dir / "big.vpk";
    { std::ofstream(big, std::ios::binary | std::ios::trunc); }
    fs::resize_file(big, size);
    auto w = ZipWriter::create(dir / "never.zip");
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE((*w)->add_file("big.vpk", big, size, ZipMethod::Stored).has_value());
    // zip64(0) reports whether the first member will get zip64 fields, decided at add time from
    // the given size. The threshold itself counts: kZip64EntrySize gets them, one byte less does
    // not.
    EXPECT_EQ((*w)->zip64(0), size >= kZip64EntrySize) << size;
  }
  // Each writer here is destroyed without close, and no archive file appears.
  EXPECT_FALSE(fs::exists(dir / "never.zip"));

  // The same rule with a small threshold, written out: the fields are there, and readers agree.
  const std::string small = block(999), exact = block(1000), large = block(1001);
  zelv::test::write_file(dir / "small.vpk", small);
  zelv::test::write_file(dir / "exact.vpk", exact);
  zelv::test::write_file(dir / "large.txt", large);
  const fs::path out = dir / "out.zip";
  ZipWriteOptions options;
  options.zip64_from = 1000;
  auto w = ZipWriter::create(out, options);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->add_text("first.json", exact).has_value());
  ASSERT_TRUE((*w)->add_file("small.vpk", dir / "small.vpk", small.size(), ZipMethod::Stored).has_value());
  ASSERT_TRUE((*w)->add_file("exact.vpk", dir / "exact.vpk", exact.size(), ZipMethod::Stored).has_value());
  ASSERT_TRUE((*w)->add_file("large.txt", dir / "large.txt", large.size(), ZipMethod::Deflate).has_value());
  ASSERT_TRUE((*w)->close().has_value());

  const std::string bytes = zelv::test::read_file(out);
  const auto layout = zelv::test::read_layout(out);
  ASSERT_EQ(layout.members.size(), 4u);
  // With the threshold at 1000, the 1000-byte text member gets no zip64 field. The 999-byte file
  // gets none either, while the 1000-byte stored file and the 1001-byte deflated file both do.
  const bool zip64[] = {false, false, true, true};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(local_header(bytes, layout.members[i].local_offset).zip64, zip64[i]) << layout.members[i].name;
  const std::vector<std::pair<std::string, std::string>> want{
      {"first.json", exact}, {"small.vpk", small}, {"exact.vpk", exact}, {"large.txt", large}};
  EXPECT_EQ(read_back(out), want);
  if (has_unzip()) {
    EXPECT_TRUE(unzip_tests_ok(out));
  }
}

TEST(ZipWriter, ProgressIsThrottledAndCancelLeavesNoFile) {
  TempDir dir;
  const std::string pak(100'000, 'x');
  zelv::test::write_file(dir / "a.vpk", pak);

  std::vector<std::uint64_t> reports;
  ZipWriteOptions options;
  // With a step of 10 000, a report is made only once more than 10 000 bytes have passed since the
  // last one.
  options.progress_step = 10'000;
  options.progress = [&](std::uint64_t done) { reports.push_back(done); };
  auto w = ZipWriter::create(dir / "ok.zip", options);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->add_file("a.vpk", dir / "a.vpk", pak.size(), ZipMethod::Stored).has_value());
  ASSERT_TRUE((*w)->close().has_value());
  // 100 000 bytes of source at steps of more than 10 000 bytes still leave room for at least five
  // reports.
  ASSERT_GE(reports.size(), 5u);
  EXPECT_GT(reports.front(), 10'000u);
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i] - reports[i - 1], 10'000u);
  // The last report is no larger than the finished archive, so progress counts bytes written out.
  EXPECT_LE(reports.back(), fs::file_size(dir / "ok.zip"));

  int writes = 0;
  ZipWriteOptions cancelling;
  // The check answers false for its first three calls and true from the fourth on, so the cancel
  // comes partway through close.
  cancelling.cancelled = [&] { return ++writes > 3; };
  w = ZipWriter::create(dir / "cancelled.zip", cancelling);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->add_file("a.vpk", dir / "a.vpk", pak.size(), ZipMethod::Stored).has_value());
  auto r = (*w)->close();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FsErrorKind::Cancelled);
  EXPECT_FALSE(fs::exists(dir / "cancelled.zip"));
  // Only a.vpk and ok.zip remain in the folder, so the cancelled write left no partial or
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ZipWriter, ASourceThatCannotBeReadFailsTheArchiveAndLeavesNothing) {
  TempDir dir;
  const fs::path out = dir / "out.zip";
  auto w = ZipWriter::create(out);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->add_text("first.json", "{}").has_value());
  // A missing source is accepted when added, with a declared size of 10. It fails only when close
  // tries to read it.
  ASSERT_TRUE((*w)->add_file("gone.vpk", dir / "gone.vpk", 10, ZipMethod::Stored).has_value());
  auto r = (*w)->close();
  ASSERT_FALSE(r.has_value());
  // The source's NotFound kind passes through to the close error unchanged.
  EXPECT_EQ(r.error().kind, FsErrorKind::NotFound) << r.error().text;
  EXPECT_FALSE(fs::exists(out));

  // An unwritable place fails too, and nothing is created.
  w = ZipWriter::create(dir / "missing-folder" / "out.zip");
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->add_text("first.json", "{}").has_value());
  EXPECT_FALSE((*w)->close().has_value());
  EXPECT_FALSE(fs::exists(dir / "missing-folder"));
}

}  // namespace

/*
 * Checks the daily copies of state.json kept under backups/: each is named after its UTC date as
 * state-YYYY-MM-DD.json, and only names of exactly that form are listed. snapshot_names returns
 * the matching names in ascending order, and daily_copies returns them newest first with their day
 * and path. make_daily_copy writes at most one copy per UTC day from the current state.json and
 * keeps only the ten newest copies, leaving other files alone.
 */
#include "core/backup/snapshots.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using zelv::backup::make_daily_copy;
using zelv::backup::snapshot_name;
using zelv::backup::snapshot_names;
using zelv::test::TempDir;

// The hour defaults to noon, so a date stays well inside its UTC day.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hour = 12) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hour};
}

TEST(Snapshots, NamesAreTheUtcDateAndOnlyExactNamesAreListed) {
  EXPECT_EQ(snapshot_name(utc(2025, 3, 14, 0)), "state-2025-03-14.json");
  // 23:59 is still the same day; the name does not roll over.
  EXPECT_EQ(snapshot_name(utc(2025, 3, 14, 23) + minutes{59}), "state-2025-03-14.json");
  EXPECT_EQ(snapshot_name(utc(2026, 12, 31, 23) + minutes{59}), "state-2026-12-31.json");

  TempDir dir;
  for (const char* name :
       {"state-2025-03-15.json", "state-2025-03-14.json", "State-2025-03-16.json", "state-2025-3-17.json", "notes.txt",
        "state-2025-03-18.json.tmp", "state-2025-03-1x.json", "xstate-2025-03-19.json"})
    zelv::test::write_file(dir / name, "{}");
  fs::create_directory(dir / "state-2025-03-20.json");  // the type is not looked at
  EXPECT_EQ(snapshot_names(dir.path()),
            (std::vector<std::string>{"state-2025-03-14.json", "state-2025-03-15.json", "state-2025-03-20.json"}));
  // A missing folder lists nothing.
  EXPECT_TRUE(snapshot_names(dir / "missing").empty());

  // What a start falls back on when state.json cannot be read: the same names, newest first, by day.
  TempDir data;
  for (const char* name : {"state-2025-03-15.json", "state-2025-03-14.json", "State-2025-03-16.json", "notes.txt"})
    zelv::test::write_file(data / "backups" / name, "{}");
  const auto copies = zelv::backup::daily_copies(data.path());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].day, "2025-03-15");
  EXPECT_EQ(copies[0].file, data / "backups" / "state-2025-03-15.json");
  EXPECT_EQ(copies[1].day, "2025-03-14");
  EXPECT_TRUE(zelv::backup::daily_copies(dir / "missing").empty());
}

TEST(Snapshots, OneCopyPerDayAndTheNewestTenKept) {
  TempDir data;
  const fs::path backups = data / "backups";
  // No state yet: nothing to copy, nothing breaks.
  make_daily_copy(data.path(), utc(2025, 3, 14));
  EXPECT_TRUE(zelv::test::names_in(backups).empty());

  zelv::test::write_file(data / "state.json", "{\"v\": 1}");
  make_daily_copy(data.path(), utc(2025, 3, 14));
  EXPECT_EQ(zelv::test::read_file(backups / "state-2025-03-14.json"), "{\"v\": 1}");
  // The same UTC day again: today's copy stays as it was.
  zelv::test::write_file(data / "state.json", "{\"v\": 2}");
  // A second call on the same UTC day does not overwrite the copy made earlier that day.
  make_daily_copy(data.path(), utc(2025, 3, 14, 23));
  EXPECT_EQ(zelv::test::names_in(backups), std::vector<std::string>{"state-2025-03-14.json"});
  EXPECT_EQ(zelv::test::read_file(backups / "state-2025-03-14.json"), "{\"v\": 1}");

  // Eleven older copies plus today's: the ten newest stay, other files are left alone.
  for (unsigned d = 1; d <= 11; ++d) zelv::test::write_file(backups / snapshot_name(utc(2025, 2, d)), "{}");
  zelv::test::write_file(backups / "notes.txt", "mine");
  make_daily_copy(data.path(), utc(2025, 3, 15));
  std::vector<std::string> want{"notes.txt"};
  for (unsigned d = 4; d <= 11; ++d) want.push_back(snapshot_name(utc(2025, 2, d)));
  want.push_back("state-2025-03-14.json");
  want.push_back("state-2025-03-15.json");
  EXPECT_EQ(zelv::test::names_in(backups), want);
  // The new copy takes state.json as it stands, so it holds version 2.
  EXPECT_EQ(zelv::test::read_file(backups / "state-2025-03-15.json"), "{\"v\": 2}");

  // A new day drops the oldest.
  make_daily_copy(data.path(), utc(2025, 3, 16));
  EXPECT_FALSE(fs::exists(backups / snapshot_name(utc(2025, 2, 4))));
  EXPECT_TRUE(fs::exists(backups / "state-2025-03-16.json"));
  // The count stays at ten after the oldest copy is dropped.
  EXPECT_EQ(snapshot_names(backups).size(), 10u);
}

}  // namespace

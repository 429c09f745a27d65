/*
 * Manages dated copies of state.json in <data>/backups, named state-YYYY-MM-DD.json so that
 * sorting the strings sorts them by date. make_daily_copy writes the day's copy once, unless a
 * no-copy-<date> mark for that day exists; skip_daily_copy creates such marks. make_daily_copy
 * then prunes the copies to kSnapshotsKept and deletes the marks of other days. daily_copies lists
 * the copies newest first. Each filesystem failure is ignored or turns into an empty, absent or
 * false result.
 */
#include "core/backup/snapshots.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "core/fsutil/fsutil.hpp"

namespace zelv::backup {
namespace fs = std::filesystem;

const re2::RE2& snapshot_name_regex() {
  static const re2::RE2 pattern(R"(^state-\d{4}-\d\d-\d\d\.json$)");
  return pattern;
}

bool is_snapshot_name(std::string_view name) { return re2::RE2::FullMatch(name, snapshot_name_regex()); }

// Before answering, it advances past the returned entry, so the next call resumes after it. An
// error on that step resets it to the end iterator, which ends the listing.
std::optional<std::string> next_snapshot_name(fs::directory_iterator& it) {
  std::error_code ec;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::string name = fsutil::file_name_string(it->path());
    if (is_snapshot_name(name)) {
      it.increment(ec);
      if (ec) it = fs::directory_iterator();
      return name;
    }
  }
  return std::nullopt;
}

std::vector<std::string> snapshot_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  while (auto name = next_snapshot_name(it)) names.push_back(std::move(*name));
  // Sorting the strings sorts them by date, because every name has the same fixed width with
  // zero-padded fields.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<library::StateCopy> daily_copies(const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  std::vector<std::string> names = snapshot_names(folder);
  std::vector<library::StateCopy> copies;
  // The names are walked in reverse so the list comes out newest first.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    copies.push_back({it->substr(6, 10), folder / *it});  // the date between "state-" and ".json"
  return copies;
}

std::string snapshot_name(std::chrono::system_clock::time_point now) {
  // Flooring system_clock time to whole days gives the UTC calendar day, and zero padding keeps
  // every name 21 characters long.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
  return fmt::format("state-{:04}-{:02}-{:02}.json", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

namespace {

constexpr std::string_view kNoCopyPrefix = "no-copy-";

// "no-copy-YYYY-MM-DD": the date of the snapshot name between "state-" and ".json".
std::string no_copy_name(std::chrono::system_clock::time_point now) {
  const std::string day = snapshot_name(now);
  return std::string(kNoCopyPrefix) + day.substr(6, 10);
}

// Marks of earlier days have nothing left to keep from.
void remove_old_no_copy_marks(const fs::path& folder, std::string_view today) {
  std::error_code ec;
  std::vector<fs::path> old;
  // The scan stops at the first listing error. Removals wait until after the scan, so no entry is
  // deleted while the iterator is still walking the folder.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fsutil::file_name_string(it->path());
    // Only the prefix is matched, so any entry that starts with "no-copy-" and is not today's mark
    // is removed, whatever its type.
    if (name.starts_with(kNoCopyPrefix) && name != today) old.push_back(it->path());
  }
  for (const auto& p : old) (void)fsutil::remove_path(p);
}

}  // namespace

bool skip_daily_copy(const fs::path& data_dir, std::chrono::system_clock::time_point now) {
  const fs::path folder = data_dir / "backups";
  std::error_code ec;
  // If the backups folder cannot be created, the answer is false, since no mark can be there.
  fs::create_directories(folder, ec);
  if (ec) return false;
  const fs::path mark = folder / no_copy_name(now);
  // An existing mark answers true without being rewritten. Otherwise the answer is whether writing
  // the empty mark succeeded.
  if (fs::exists(fs::symlink_status(mark, ec))) return true;
  return fsutil::write_atomic(mark, "").has_value();
}

void make_daily_copy(const fs::path& data_dir, std::chrono::system_clock::time_point now) {
  const fs::path folder = data_dir / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  const std::string mark = no_copy_name(now);
  // A mark for today stops everything here, including the pruning and the removal of old marks.
  if (fs::exists(fs::symlink_status(folder / mark, ec))) return;
  remove_old_no_copy_marks(folder, mark);
  const fs::path target = folder / snapshot_name(now);
  // An existing copy for the day is kept and not refreshed by later starts. If state.json cannot
  // be read, no copy is made but the pruning still runs.
  if (!fs::exists(fs::symlink_status(target, ec))) {
    // state.json is always replaced whole, so the bytes read are one complete version of it.
    if (auto bytes = fsutil::read_file(data_dir / "state.json")) (void)fsutil::write_atomic(target, *bytes);
  }
  std::vector<std::string> names = snapshot_names(folder);
  // The names are oldest first, so removing the first size minus ten keeps the newest ten. For
  // example, 13 names remove indexes 0 to 2.
  if (names.size() <= kSnapshotsKept) return;
  for (std::size_t i = 0; i + kSnapshotsKept < names.size(); ++i) (void)fsutil::remove_path(folder / names[i]);
}

}  // namespace zelv::backup

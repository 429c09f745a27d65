#pragma once
// The daily copies of state.json in the data folder's "backups" folder: their names, the copy the
// start-up makes once per UTC day, and the pruning to the newest ten.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/library/load.hpp"

namespace re2 {
class RE2;
}

namespace zelv::backup {

inline constexpr std::size_t kSnapshotsKept = 10;

// "^state-\d{4}-\d\d-\d\d\.json$" (ASCII digits, case-sensitive), built once per process.
const re2::RE2& snapshot_name_regex();
bool is_snapshot_name(std::string_view name);

// The next snapshot name of a folder listing, or none at its end. Entries that cannot be read are
// skipped; a name's undecodable bytes become U+FFFD; the entry's type is not looked at.
std::optional<std::string> next_snapshot_name(std::filesystem::directory_iterator& it);
// All snapshot names of a folder in ascending (oldest first) order; empty when it cannot be listed.
std::vector<std::string> snapshot_names(const std::filesystem::path& folder);

// The data folder's daily copies of state.json, newest first: what the load falls back on when
// state.json cannot be read.
std::vector<library::StateCopy> daily_copies(const std::filesystem::path& data_dir);

// "state-YYYY-MM-DD.json" with the UTC date of `now`.
std::string snapshot_name(std::chrono::system_clock::time_point now);

// Copies the data folder's state.json to backups/state-<UTC date>.json unless that day's copy
// exists or the day is marked to have none (written to a temporary file, then renamed, so a copy is
// whole or absent), then deletes all but the newest ten snapshots and the marks of earlier days.
// Failures are ignored: the copy is a convenience.
void make_daily_copy(const std::filesystem::path& data_dir, std::chrono::system_clock::time_point now);

// Marks the UTC day of `now` as one without a copy (backups/no-copy-<UTC date>): the library started
// that day from the defaults, and a copy of it, made by any start of the day, would only push the
// good copies of earlier days out. Answers whether the mark is there.
bool skip_daily_copy(const std::filesystem::path& data_dir, std::chrono::system_clock::time_point now);

}  // namespace zelv::backup

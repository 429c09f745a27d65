#pragma once
// Profiles (state.json, the history's snapshots, the backup manifest) and undo snapshots.
#include <vector>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

// A JSON array of profile objects (no positional form), in array order.
[[nodiscard]] json::Result<std::vector<Profile>> read_profile(const json::Value& value);
[[nodiscard]] json::Result<std::vector<Profile>> read_profile(json::Node value);
// The same reader for the backup manifest.
[[nodiscard]] json::Result<std::vector<Profile>> read_profile_backup(const json::Value& value);
[[nodiscard]] json::Result<std::vector<Profile>> read_profile_backup(json::Node value);

json::Value profile_to_value(const Profile& profile);
// Appends the member `profiles` to `object`.
void write_profiles(json::Value& object, const std::vector<Profile>& profiles);

// A snapshot: an object (undeclared keys skipped) or an array of `order`, `profiles`,
// `activeProfile`.
[[nodiscard]] json::Result<Snapshot> read_snapshot(const json::Value& value);
[[nodiscard]] json::Result<Snapshot> read_snapshot(json::Node value);
// `order`, `profiles`, `activeProfile`, every one always.
json::Value snapshot_to_value(const Snapshot& snapshot);

}  // namespace zelv::library

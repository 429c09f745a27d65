/*
 * Reads and writes profile lists and undo snapshots over both parsed forms: each public reader
 * wraps a json::Value in json::ValueNode or passes a json::Node straight on, so both forms run
 * through the same templates. Profiles are read as objects only and keep undeclared keys in
 * other_keys for the writer; snapshots go through read_record, so they may also be positional
 * arrays and keep no undeclared keys.
 */
#include "core/library/profile_record.hpp"

#include "core/library/record_io.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// A key's position here is its case number in profile_from; reordering the list changes which
// field each key fills.
const std::initializer_list<std::string_view> kProfileKeys = {"id", "name", "enabled", "builtin"};
// The position is also the element index in the array form: [["x"], []] sets `order` and
// `profiles` and leaves `activeProfile` empty.
const std::initializer_list<std::string_view> kSnapshotKeys = {"order", "profiles", "activeProfile"};

template <class N>
Result<Profile> profile_from(const N& value) {
  Profile p;
  auto r = read_object(value, kProfileKeys, &p.other_keys, [&](std::size_t i, const auto& v) -> Result<void> {
    switch (i) {
      case 0: return set(p.id, v);
      case 1: return set(p.name, v);
      case 2: return set(p.enabled, v);
      // Only index 3 ("builtin") reaches here; read_object calls `field` only for declared keys.
      default: return set(p.builtin, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return p;
}

template <class N>
Result<std::vector<Profile>> profiles_from(const N& value) {
  std::vector<Profile> list;
  // An error in element 1 comes back as "[1]: name: invalid type: expected string", built by
  // read_object and then read_array.
  auto r = read_array(value, [&](std::size_t, const auto& e) -> Result<void> {
    auto p = profile_from(e);
    if (!p) return std::unexpected(p.error());
    list.push_back(std::move(*p));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return list;
}

template <class N>
Result<Snapshot> snapshot_from(const N& value) {
  Snapshot s;
  auto r = read_record(value, kSnapshotKeys, [&](std::size_t i, const auto& v) -> Result<void> {
    switch (i) {
      case 0: return set(s.order, v);
      case 1: {
        auto list = profiles_from(v);
        if (!list) return std::unexpected(list.error());
        s.profiles = std::move(*list);
        return {};
      }
      default: return set(s.activeProfile, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return s;
}

}  // namespace

json::Result<std::vector<Profile>> read_profile(const json::Value& value) {
  return profiles_from(json::ValueNode(value));
}
json::Result<std::vector<Profile>> read_profile(json::Node value) { return profiles_from(value); }
// The backup manifest uses exactly the profile reader.
json::Result<std::vector<Profile>> read_profile_backup(const json::Value& value) { return read_profile(value); }
json::Result<std::vector<Profile>> read_profile_backup(json::Node value) { return read_profile(value); }
json::Result<Snapshot> read_snapshot(const json::Value& value) { return snapshot_from(json::ValueNode(value)); }
json::Result<Snapshot> read_snapshot(json::Node value) { return snapshot_from(value); }

json::Value profile_to_value(const Profile& p) {
  Value o = Value::object();
  put(o, "id", p.id);
  put(o, "name", p.name);
  put(o, "enabled", string_array(p.enabled));
  // Written only when true; a missing "builtin" reads back as false, so the round trip holds.
  if (p.builtin) put(o, "builtin", true);
  // Undeclared keys follow the declared ones; any declared key found in other_keys is skipped.
  put_other(o, p.other_keys, kProfileKeys);
  return o;
}

void write_profiles(json::Value& object, const std::vector<Profile>& profiles) {
  Value arr = Value::array();
  // Works on the underlying array directly so its capacity can be reserved.
  auto& a = arr.get_ref<json::Array&>();
  a.reserve(profiles.size());
  for (const auto& p : profiles) a.push_back(profile_to_value(p));
  put(object, "profiles", std::move(arr));
}

json::Value snapshot_to_value(const Snapshot& s) {
  Value o = Value::object();
  put(o, "order", string_array(s.order));
  write_profiles(o, s.profiles);
  put(o, "activeProfile", s.activeProfile);
  return o;
}

}  // namespace zelv::library

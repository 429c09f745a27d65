#pragma once
// The backup file's manifest, "zelvora-backup.json": what a backup holds besides the mods' files
// (the mod records, the order, the profiles, the portable settings, the console options and the
// randomizer record), its text, and the reader that finds and checks it in an archive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/importer/archive_entry.hpp"
#include "core/json/json.hpp"
#include "core/library/records.hpp"

namespace zelv::backup {

inline constexpr std::string_view kManifestName = "zelvora-backup.json";
inline constexpr std::uint32_t kFormat = 1;
// A manifest larger than this is not read: a real one holds a few hundred mod records.
inline constexpr std::uint64_t kManifestLimit = 64u << 20;

struct Manifest {
  std::uint32_t format = 0;
  std::string app;
  std::string version;
  std::int64_t createdAt = 0;
  std::vector<library::ModRec> mods;
  std::vector<std::string> order;
  std::vector<library::Profile> profiles;
  std::string activeProfile;
  json::Value settings = json::Value::object();
  std::optional<library::ConsoleState> console;
  std::optional<library::RandomState> random;
};

// What a manifest without any key reads as (its `format` 0 is refused by the reader).
Manifest empty_manifest();

// The manifest's text: the eleven keys in order, one space per level, no line break at the end.
std::string manifest_text(const Manifest& manifest);

// Parses a manifest's text: an object of the eleven keys (all optional, unknown keys skipped, a key
// twice refused) or an array of their values in order; strict types; a byte-order mark refused.
// The error is only for the log: every failure reads as a damaged backup.
json::Result<Manifest> parse_manifest(std::string_view text);

// Finds the manifest entry (the first entry named exactly "zelvora-backup.json"), reads it (at most
// kManifestLimit bytes) and checks it: "Это не резервная копия Zelvora" without the entry, "Резервная
// копия повреждена или сделана новой версией программы" for a text that does not parse or a format
// other than 1; a failure to read the entry keeps its own text.
fsutil::FsResult<Manifest> read_manifest(const importer::EntryListing& listing);

// The settings object a backup carries: the settings without "gameDir", "updateUrl" and
// "autostart" (each removed key's place taken by the object's last key). `settings` is unchanged.
json::Value portable_settings(const json::Value& settings);

// A mod or profile id a backup may bring in: ASCII letters, digits, "_" and "-", 1 to 64 of them.
bool is_backup_id(std::string_view id);

// The id map of a restore: each id is replaced by its entry; ids without one are dropped, and so is
// a mapped id produced already (its first place stays).
template <class Map>
std::vector<std::string> filter_known_ids(const Map& id_map, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    auto it = id_map.find(id);
    if (it == id_map.end()) continue;
    if (seen.insert(it->second).second) out.push_back(it->second);
  }
  return out;
}

// A library entry of a backup: "library/<mod id>/<path in the mod folder>". None for any other
// entry, and for one whose id or path parts are not plain names (empty, ".", "..", separators,
// ":" or control characters): such an entry is never written anywhere.
struct LibraryEntry {
  std::string mod_id;
  std::vector<std::string> parts;  // the path inside the mod folder, one plain name each
};
std::optional<LibraryEntry> library_entry(std::string_view entry_path);

}  // namespace zelv::backup

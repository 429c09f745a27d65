#pragma once
// The in-memory state store: the data-folder paths, the persistent state, the undo history and a cache
// of each mod's game paths. It has no lock of its own: every read and change happens under the
// controller's state lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/library/records.hpp"

namespace zelv::library {

// One undo step: the order, profiles and active profile as they were before a change.
struct HistoryEntry {
  std::string id;
  std::int64_t at = 0;
  std::string label;
  std::optional<std::string> kind;
  Snapshot snap;

  bool operator==(const HistoryEntry&) const = default;
};

// The "mods" member of the state.json last written and the mods it was written from (state_file.hpp).
struct ModsTextMemo {
  OrderedMap<ModRec> mods;
  std::string text;
};

// The conflicts between the enabled mods as last computed, with what they were computed from
// (operations.hpp).
struct ConflictMemo;

// The records of what the program placed in the game, as last written to their own file
// (placements.hpp).
struct Placements;

// What the load did when state.json was there but its content was rejected.
struct StateRecovery {
  std::filesystem::path damaged;  // state.json
  std::filesystem::path kept;     // the copy of it kept beside it, on the disk before it was replaced
  // The day ("YYYY-MM-DD") of the daily copy the state was taken from; none: the default state.
  std::optional<std::string> day;
  // Mod folders of the library whose import or restore had not finished (still marked as coming
  // in): never taken for whole mods.
  std::vector<std::string> unfinished{};
  // Whole mod folders the recovered state did not name, taken back into the library.
  std::size_t recovered_mods = 0;

  bool operator==(const StateRecovery&) const = default;
};

// Why the library was not started on the state.json it found: a file that is there but cannot be
// read (no permission, a folder in its place, an I/O error) may hold the whole library, and one whose
// content is rejected is replaced only once its copy is kept. Nothing in the data folder was written.
struct StateRefusal {
  enum class Cause {
    Unreadable,  // the file could not be read
    NotKept,     // its content is rejected and no copy of it could be kept beside it
  };
  Cause cause = Cause::Unreadable;
  std::filesystem::path file;  // state.json
  std::error_code error;
  // The language of the library as its newest daily copy that reads holds it: the refusal is told
  // before any state is read.
  std::optional<std::string> lang;

  bool operator==(const StateRefusal&) const = default;
};

struct Library {
  std::filesystem::path data_dir;
  std::filesystem::path library_dir;   // data_dir/library: one folder per mod, named by its id
  std::filesystem::path state_path;    // data_dir/state.json
  std::filesystem::path history_path;  // data_dir/history.json
  std::filesystem::path trash_dir;     // data_dir/trash: one folder per trashed mod
  State state;
  std::vector<HistoryEntry> history;  // newest first
  // Each mod's game paths from its paths.json, read on demand; never written.
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> paths_cache;
  // Never changed once made: a copy of the library shares it safely.
  std::shared_ptr<const ConflictMemo> conflicts_memo;
  // Each history entry's text as history.json holds it, by entry id, with a hash of the entry it
  // was written from: a save writes out again only the entries that changed (a large library's
  // snapshots make the file megabytes long). The texts are never changed, so copies share them.
  mutable std::unordered_map<std::string, std::pair<std::uint64_t, std::shared_ptr<const std::string>>> history_texts;
  // Saving state.json writes the mods again only when they changed; never changed once made.
  mutable std::shared_ptr<const ModsTextMemo> mods_text;
  // state.json did not exist when the library was loaded.
  bool fresh = false;
  // Set when state.json existed but was rejected; the user is told once.
  std::optional<StateRecovery> recovery;
  // The mods folders whose gameinfo.gi line the program wrote (kept in the placements file only).
  std::vector<std::string> gameinfo_lines;
  // The placement records as last written to their file; never changed once made.
  mutable std::shared_ptr<const Placements> placements_written;
};

}  // namespace zelv::library

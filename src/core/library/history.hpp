#pragma once
// The undo history: every change the user can take back records the order, the profiles and the
// active profile as they were, newest first, kept in history.json. An undo restores such a snapshot
// (bringing removed mods back from the trash) and is itself recorded, so it can be taken back too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/library/library.hpp"

namespace zelv::library {

inline constexpr std::size_t kHistoryMax = 40;
inline constexpr std::size_t kHistoryLabelMax = 160;  // characters
// A change of the same kind this soon after the newest entry is folded into it.
inline constexpr std::int64_t kHistoryFoldMs = 3'999;

// history.json: an array of entries, newest first. Each entry is an object (undeclared keys
// skipped) or an array of its five values; any failure fails the whole file.
[[nodiscard]] json::Result<std::vector<HistoryEntry>> read_history(std::string_view text);
json::Value history_entry_to_value(const HistoryEntry& entry);
std::string history_to_text(const std::vector<HistoryEntry>& history);

// Records the library's order, profiles and active profile under `label` (its first 160
// characters) before a change, then writes history.json. A `kind` given again within 3999 ms of
// the newest entry of that kind only moves that entry's time forward.
void push_history(Library& library, std::string_view label, std::optional<std::string_view> kind = std::nullopt);
// Writes history.json from memory; failures are ignored (the next push writes it again).
void save_history(const Library& library);

// Follows State.aliases from `id`, at most 10 links.
std::string resolve_alias(const State& state, std::string_view id);

// Restores a snapshot's order, profiles and active profile, taking its mods back from the trash
// first; mods added since stay, after the snapshot's ones. Saves state.json. Returns the names of
// the mods taken back from the trash, in the order taken.
std::vector<std::string> apply_snapshot(Library& library, const Snapshot& snapshot);

// The answer of the request method `historyList`: [{id, at, label}], newest first.
json::Value history_list(const Library& library);

struct UndoOutcome {
  HistoryEntry undone;                // a copy of the entry that was taken back
  std::vector<std::string> restored;  // names of the mods taken back from the trash
  std::string message;                // the success toast, translated
};
// The undo under the state lock: finds the entry (by id; the newest when `id` is none or empty),
// records the undo itself as an entry, applies the entry's snapshot. None when there is no such
// entry (nothing changes then).
std::optional<UndoOutcome> undo(Library& library, std::optional<std::string_view> id);

}  // namespace zelv::library

#pragma once
// state.json: the root record `State`, its `TrashEntry` records, the strict reader and the writer.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

struct ReadStateResult {
  State state;
  // Keys of `mods` and of `trash` whose records were left out because an id, a unit file name or a
  // preview name is not one of the program's plain names (they would become paths); in file order.
  std::vector<std::string> refused_mods;
  std::vector<std::string> refused_trash;
};

// Reads the text of state.json (a leading byte-order mark and white space around the object are
// allowed, nothing else). Strict and whole: any wrong type, out-of-range number, repeated declared
// key or malformed JSON fails the read; missing keys take default_state(). Mods and trash entries
// with unsafe names are dropped one by one and listed instead of failing the file.
[[nodiscard]] json::Result<ReadStateResult> read_state(std::string_view text);
// The same from a tree made by json::parse_strict (a daily copy being restored, for instance).
[[nodiscard]] json::Result<ReadStateResult> read_state_value(const json::Value& root);

// A trash entry: an object, or an array of `mod` and `removedAt`.
[[nodiscard]] json::Result<TrashEntry> read_trash_entry(const json::Value& value);
json::Value trash_entry_to_value(const TrashEntry& entry);

// The whole state as its JSON object, keys in the written order with their presence rules.
json::Value state_to_value(const State& state);
// The bytes of state.json.
std::string state_to_text(const State& state);
// The same, taking the text of the mods from `memo` when they are the ones it was made from, and
// leaving there the ones written (a switch, a reorder or a profile change rewrites no mod).
std::string state_to_text(const State& state, std::shared_ptr<const ModsTextMemo>& memo);

// Writes state.json atomically, creating its folder when missing.
[[nodiscard]] fsutil::FsResult<void> write_state_file(const std::filesystem::path& state_path, const State& state);
[[nodiscard]] fsutil::FsResult<void> write_state_file(const std::filesystem::path& state_path, const State& state,
                                                      std::shared_ptr<const ModsTextMemo>& memo);
// write_state_file whose failure is only reported on the standard error stream as
// "save state: <message>"; the caller goes on with the state it holds.
void save_state(const std::filesystem::path& state_path, const State& state);
void save_state(const std::filesystem::path& state_path, const State& state, std::shared_ptr<const ModsTextMemo>& memo);

}  // namespace zelv::library

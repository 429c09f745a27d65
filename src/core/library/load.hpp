#pragma once
// Loading the library once at start-up (with the repair that makes any stored state usable) and
// saving its state after every change.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/library.hpp"

namespace zelv::library {

// Trash entries this old are purged by the load.
inline constexpr std::int64_t kTrashKeepMs = 1'209'600'000;  // 14 days

// A daily copy of state.json: its day ("YYYY-MM-DD") and its file.
struct StateCopy {
  std::string day;
  std::filesystem::path file;
};
// The daily copies to fall back on, newest first. Asked only when state.json is rejected.
using StateCopies = std::function<std::vector<StateCopy>()>;

// What the user is told of a refusal, in the current language: the file, why, and that nothing was
// changed.
std::string refusal_text(const StateRefusal& refusal);

// Reads and repairs state.json and history.json of `data_dir` and purges old trash. A missing
// state.json gives the defaults. One whose content is rejected is kept beside it as
// "state.json.broken-<ms>" (on the disk before anything replaces it); the state then comes from the
// newest of `copies` that reads (and is saved as state.json at once), else from the defaults;
// `recovery` tells which. A state.json that cannot be read, or a rejected one that cannot be kept,
// refuses the load with nothing written. Temporary files that writes interrupted by a crash or a kill
// left (made before this process started) are removed.
std::expected<Library, StateRefusal> load_checked(const std::filesystem::path& data_dir,
                                                  const StateCopies& copies = {});
// The same for a data folder whose state.json is known to be readable (tests, tools): a refusal
// throws std::runtime_error.
Library load(const std::filesystem::path& data_dir, const StateCopies& copies = {});

// Writes the library's state to state.json. A failure is only reported on the standard error stream
// ("save state: ..."); the state in memory stays as it is and the next save writes it.
void save_state(const Library& library);
// The same for a record that must be on disk before the caller goes on: the failure is answered.
[[nodiscard]] fsutil::FsResult<void> save_state_checked(const Library& library);

}  // namespace zelv::library

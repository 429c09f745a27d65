#pragma once
// The "Game <folder>" lines the program writes into gameinfo.gi, remembered by their folder in the
// placements file: a line written for a mods folder the state no longer names (the setting changed,
// or the state came back from an older copy) is still taken out by the next apply and the cleanup.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {
using controller::ControllerState;

// Records `folder` as one whose line the program writes, on the disk before the line is written.
// A failed save is answered: the line is then not written.
[[nodiscard]] fsutil::FsResult<void> note_gameinfo_line(ControllerState& ctl, std::string_view folder);

// Removes the program's lines for every recorded folder and for the `modFolder` setting, but
// `keep` (compared without regard to ASCII case). Each folder whose lines are gone leaves the
// record. Every folder is tried; the first failure is answered.
[[nodiscard]] fsutil::FsResult<void> remove_gameinfo_lines(ControllerState& ctl, const std::filesystem::path& game_dir,
                                                           std::optional<std::string_view> keep = std::nullopt);

}  // namespace zelv::features

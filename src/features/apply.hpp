#pragma once
// Placing the active profile's enabled mods into the game: the program's two text packages, the
// merge of the mods that do not fit the pak numbers, the pak files copied through a staging folder
// into the mount folder, the maps of one mod, the record of what lies there, the add-on texts and
// the gameinfo.gi line.
#include <filesystem>
#include <optional>
#include <string>

#include "core/fsutil/fsutil.hpp"
#include "core/texts/english_fix.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

struct ApplyOutcome {
  // The English-text package's build; none when it failed.
  std::optional<texts::EnglishFixOutcome> english;
  // The one soft failure to show (the English texts before the user's text replacements).
  std::optional<std::string> warning;
};

// Makes the mount folder `mods_dir` (the game folder in effect joined with the mount folder name)
// match the state. `force_mount`: in the gameinfo mount the line is written even with `autoRepair`
// off. The caller holds the action lock and has made sure the game is not running; the state lock
// is taken only for short reads and updates.
//
// Files whose source, size and time match the previous record, and whose placed copy has the right
// size, are neither copied nor touched. Only the program's pak names (pak02..pak99) are deleted,
// and only in a folder that is a mount folder (never the game's own "dota" or "core"). A failure
// while the mount folder changes stores a record of what really lies there, so the next run
// compares against the disk and repairs.
[[nodiscard]] fsutil::FsResult<ApplyOutcome> apply_to_game(controller::ControllerState& ctl,
                                                           const std::filesystem::path& mods_dir, bool force_mount);

}  // namespace zelv::features

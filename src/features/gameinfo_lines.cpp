/*
 * Keeps the record of gameinfo.gi lines in step with the file. note_gameinfo_line adds a folder to
 * the record and saves it before the caller writes the line, and takes the folder back out if the
 * save fails. remove_gameinfo_lines takes the folder list under the lock and unmounts each folder
 * outside it. It then drops from the record only the folders whose lines are gone.
 */
#include "features/gameinfo_lines.hpp"

#include <algorithm>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/library/load.hpp"
#include "core/library/placements.hpp"
#include "core/util/ascii.hpp"

namespace zelv::features {

fsutil::FsResult<void> note_gameinfo_line(ControllerState& ctl, std::string_view folder) {
  auto st = ctl.lock_state();
  auto& lines = st->library.gameinfo_lines;
  // A folder already recorded changes nothing and is not saved again.
  if (std::find(lines.begin(), lines.end(), folder) != lines.end()) return {};
  lines.emplace_back(folder);
  auto saved = library::save_state_checked(st->library);
  // The record is restored to match the disk, so the caller can skip writing the line.
  if (!saved) lines.pop_back();
  return saved;
}

fsutil::FsResult<void> remove_gameinfo_lines(ControllerState& ctl, const std::filesystem::path& game_dir,
                                             std::optional<std::string_view> keep) {
  std::vector<std::string> folders;
  {
    auto st = ctl.lock_state();
    folders = library::gameinfo_line_folders(st->library, st->library.state.settings.modFolder);
  }
  std::optional<fsutil::FsError> failed;
  std::vector<std::string> gone;
  for (const std::string& folder : folders) {
    // `keep` is compared without regard to ASCII case.
    if (keep && util::iequals_ascii(folder, *keep)) continue;
    // Only plain mods folder names are listed: none names the game's own line.
    if (auto r = gameinfo::unmount(game_dir, folder); !r) {
      if (!failed) failed = r.error();
      continue;
    }
    gone.push_back(folder);
  }
  {
    auto st = ctl.lock_state();
    auto& lines = st->library.gameinfo_lines;
    const auto before = lines.size();
    std::erase_if(lines, [&](const std::string& f) { return std::find(gone.begin(), gone.end(), f) != gone.end(); });
    // The state is saved only when at least one folder left the record.
    if (lines.size() != before) library::save_state(st->library);
  }
  if (failed) return std::unexpected(*failed);
  return {};
}

}  // namespace zelv::features

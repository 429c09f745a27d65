#include "features/gameinfo_mount.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "controller/runtime/controller_state.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/dota/processes.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "features/gameinfo_lines.hpp"

namespace zelv::features {
using controller::ControllerState;

fsutil::FsResult<bool> mount_gameinfo(ControllerState& ctl) {
  std::optional<std::filesystem::path> game_dir;
  std::string folder;
  {
    auto st = ctl.lock_state();
    if (st->status.gameDir) game_dir = std::filesystem::path(*st->status.gameDir);
    folder = st->library.state.settings.modFolder;
  }
  // The line makes the game load this folder ahead of its own files: never one of the game's.
  if (game_dir && !library::is_valid_mod_folder(folder)) return std::unexpected(deploy::refused_mount_folder(folder));

  // Remembered before it is written: a state lost later must not leave the line unknown.
  if (game_dir) {
    if (auto noted = note_gameinfo_line(ctl, folder); !noted) return std::unexpected(noted.error());
  }
  auto written = gameinfo::mount(game_dir, folder, [] { return dota::is_dota_running(); });
  if (!written) return written;

  gameinfo::MountFollowUp follow;
  {
    auto st = ctl.lock_state();
    st->status.patched = true;
    auto& state = st->library.state;
    follow = gameinfo::mount_follow_up(*written, state.everPatched);
    if (follow.save_ever_patched) {
      state.everPatched = true;
      library::save_state(st->library);
    }
  }
  if (follow.notify_restored && ctl.notifications.load(std::memory_order_relaxed)) {
    const auto notice = gameinfo::restored_notice();
    ctl.host().notify(notice.title, notice.body);
  }
  return written;
}

}  // namespace zelv::features

/*
 * Works out the folder that receives the mods and the status fields that say whether they are
 * mounted, from the library state and the game status. refresh_patched copies its inputs under a
 * short lock, reads gameinfo.gi outside it, then stores `patched`. refresh_mount_status derives
 * `connected` from `patched` in the gameinfo mount and from the launch check otherwise, so callers
 * refresh `patched` first when gameinfo.gi may have changed.
 */
#include "controller/game/mounts.hpp"

#include <string>

#include "controller/runtime/controller_state.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/gameinfo/gameinfo.hpp"

namespace zelv::controller {

std::optional<std::filesystem::path> mods_dir(const StateRecord& record) {
  if (!record.status.gameDir) return std::nullopt;
  return std::filesystem::path(*record.status.gameDir) / deploy::mount_folder_name(record.library.state);
}

std::optional<std::filesystem::path> mods_dir_locked(ControllerState& ctl) {
  auto st = ctl.lock_state();
  return mods_dir(*st);
}

void refresh_mount_status(ControllerState& ctl) {
  auto st = ctl.lock_state();
  auto& status = st->status;
  const auto& state = st->library.state;
  // Any mount setting other than exactly "gameinfo" is treated as the language mount.
  const bool gameinfo_mount = state.settings.mount == "gameinfo";
  status.mount = gameinfo_mount ? "gameinfo" : "language";
  status.folderName = deploy::mount_folder_name(state);
  status.gameLang = state.settings.gameLang;
  // The stored fix shows only while it is needed: switching to the gameinfo mount hides it, though
  // the state still holds it.
  if (needs_english_fix(st->library) && state.englishFix) {
    status.englishFix = state.englishFix;
  } else {
    status.englishFix.reset();
  }
  // In the language mount, a missing launch check counts as not connected.
  status.connected = gameinfo_mount ? status.patched : (status.launch && status.launch->ok);
}

void refresh_patched(ControllerState& ctl) {
  // Copied under the lock so the file read below runs without holding it.
  std::optional<std::string> game_dir;
  std::string folder;
  bool gameinfo_mount = false;
  {
    auto st = ctl.lock_state();
    game_dir = st->status.gameDir;
    folder = st->library.state.settings.modFolder;
    gameinfo_mount = st->library.state.settings.mount == "gameinfo";
  }
  bool patched = false;
  if (gameinfo_mount && game_dir) {
    patched = gameinfo::read_gameinfo(std::filesystem::path(*game_dir), folder).mounted;
  }
  auto st = ctl.lock_state();
  st->status.patched = patched;
}

bool needs_english_fix(const library::Library& library) {
  const auto& s = library.state.settings;
  return s.mount != "gameinfo" && s.gameLang == "english";
}

}  // namespace zelv::controller

/*
 * Takes the mods out of the game while the library stays. removal_inputs copies what the removal
 * needs under the state lock. remove_files then empties each mount folder, sweeps leftover
 * temporary files and deletes the add-on texts. It also saves the state without the deployment and
 * the fix, and removes the gameinfo.gi lines. remove_from_game refuses while Dota runs and holds
 * the action lock throughout. It switches to the "clean" profile before reading the inputs. On
 * success it refreshes `patched` before the mount status.
 */
#include "controller/game/remove_from_game.hpp"

#include <algorithm>
#include <system_error>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/autoexec/autoexec.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/dota/processes.hpp"
#include "core/fsutil/inside.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "core/library/operations.hpp"
#include "core/texts/addon_texts.hpp"
#include "core/vpk/paths.hpp"
#include "features/gameinfo_lines.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

std::vector<std::string> folders_to_clear(const library::State& state) {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    // Filtered before the duplicate test; e.g. the current folder "X" and a deployment in "X" give
    // ["X"] once.
    if (!deploy::is_mount_folder_name(name)) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  add(deploy::mount_folder_name(state));
  // A deployment that names its folder wins; one without a folder falls back to `modFolder`.
  if (state.deployed && state.deployed->folder)
    add(*state.deployed->folder);
  else
    add(state.settings.modFolder);
  return names;
}

const library::Deployed* deployed_for_folder(const std::optional<library::Deployed>& deployed,
                                             std::string_view folder) {
  if (!deployed) return nullptr;
  // E.g. a record naming "a" gives null while "b" is cleared, so "b"'s maps are treated as not the
  // program's.
  if (deployed->folder && *deployed->folder != folder) return nullptr;
  return &*deployed;
}

std::vector<fs::path> remove_write_leftovers(const fs::path& game_dir, const std::vector<std::string>& addon_folders,
                                             bool prune_addon_folders) {
  std::vector<fs::path> kept;
  // Gathers the files the sweep kept and answers whether it removed any, which decides pruning
  // below.
  auto take = [&](fsutil::TempSweep swept) {
    kept.insert(kept.end(), swept.kept.begin(), swept.kept.end());
    return !swept.removed.empty();
  };
  // A folder that is a link out of the game is not looked into: nothing of the game lies there.
  auto inside = [&](const fs::path& folder) { return fsutil::really_inside(game_dir, folder); };
  // The folders that hold gameinfo.gi and autoexec.cfg, each swept only when it really lies inside
  // the game folder.
  for (const fs::path& folder :
       {gameinfo::gameinfo_path(game_dir).parent_path(), autoexec::cfg_path(game_dir).parent_path()})
    if (inside(folder)) take(fsutil::remove_stale_temp_files(folder));
  // The && chain runs in order: the sweep runs only for a valid name inside the game. Pruning
  // needs that sweep to have removed a file and `prune_addon_folders` to be set.
  for (const std::string& name : addon_folders) {
    // An earlier version made the folders for its copies and named them nowhere; the game's own
    // files keep them. A record that lists them removes them itself.
    if (library::is_valid_game_subfolder(name) && inside(game_dir / name) &&
        take(fsutil::remove_stale_temp_files_tree(game_dir / name)) && prune_addon_folders)
      fsutil::prune_empty_dirs(game_dir / name);
  }
  return kept;
}

fsutil::FsResult<bool> unmount_mod_folder(const fs::path& game_dir, std::string_view mod_folder) {
  if (!library::is_valid_mod_folder(mod_folder)) return false;
  return gameinfo::unmount(game_dir, mod_folder);
}

RemovalInputs removal_inputs(const StateRecord& record) {
  const auto& state = record.library.state;
  RemovalInputs in;
  // A copy, so the work on the game below runs without the state lock.
  in.deployed = state.deployed;
  in.folders = folders_to_clear(state);
  if (record.status.gameDir) in.game_dir = fs::path(*record.status.gameDir);
  in.mod_folder = state.settings.modFolder;
  in.addon_texts = state.addonTexts;
  in.addon_folders = texts::addon_texts_folders(state);
  in.addon_dirs_listed = texts::lists_made_dirs(state.addonTexts);
  return in;
}

namespace {

// Steps that touch the game; the first failure ends them.
std::optional<fsutil::FsError> remove_files(ControllerState& ctl, const RemovalInputs& in) {
  // Without a game folder no file is touched, yet the state below still forgets the deployment and
  // the fix.
  if (in.game_dir) {
    for (const std::string& name : in.folders) {
      auto cleared = deploy::clear_mount_folder(*in.game_dir, name, deployed_for_folder(in.deployed, name));
      // The deployment record stays, so a later removal or sync can finish the job.
      if (!cleared) return cleared.error();
    }
  }
  std::optional<texts::AddonRemoval> addons;
  if (in.game_dir) {
    // What stays is a write of another running program, which finishes it.
    (void)remove_write_leftovers(*in.game_dir, in.addon_folders, !in.addon_dirs_listed);
    addons = texts::remove_addon_texts(*in.game_dir, in.addon_texts);
  }
  {
    // Saved even when removing the add-on texts failed. The record is replaced only when one
    // existed, so the saved state matches what is left on disk.
    auto st = ctl.lock_state();
    auto& state = st->library.state;
    state.deployed.reset();
    state.englishFix.reset();
    if (addons && in.addon_texts) state.addonTexts = addons->record;
    library::save_state(st->library);
  }
  // An add-on failure returns before the gameinfo.gi lines are removed, so those lines stay.
  if (addons && addons->error) return addons->error;
  if (in.game_dir) {
    if (auto unmounted = features::remove_gameinfo_lines(ctl, *in.game_dir); !unmounted) return unmounted.error();
  }
  return std::nullopt;
}

}  // namespace

json::Value remove_from_game(ControllerState& ctl) {
  // Checked before the action lock is taken; `running` is stored whether or not it refuses.
  const bool running = dota::is_dota_running();
  ctl.lock_state()->status.running = running;
  if (running) {
    emit_toast(ctl.host(), i18n::tr("Сначала закрой Dota"), "error");
    return json::Value{{"ok", false}};
  }

  std::string toast;
  bool ok = false;
  {
    auto action = ctl.lock_action();
    RemovalInputs in;
    {
      auto st = ctl.lock_state();
      // The profile switches before the inputs are read and stays switched if the removal fails.
      library::activate_profile(st->library, "clean");
      in = removal_inputs(*st);
    }
    if (auto failed = remove_files(ctl, in)) {
      toast = error_text(*failed);
    } else {
      ok = true;
      // Order matters: refresh_mount_status computes `connected` from `patched` in the gameinfo
      // mount.
      refresh_patched(ctl);
      ctl.lock_state()->status.pending = false;
      refresh_mount_status(ctl);
      auto st = ctl.lock_state();
      if (st->library.state.settings.mount == "gameinfo") {
        toast = i18n::tr("Моды убраны из игры. Библиотека сохранена — включишь, выбрав профиль.");
      } else {
        // Names the option the stored launch check requires, or "-language" when no check is
        // stored.
        const std::string option = st->status.launch ? st->status.launch->required : std::string("-language");
        toast =
            i18n::tr("Моды убраны из игры. Если больше не нужны — убери «{0}» из параметров запуска Steam.", {option});
      }
    }
  }
  // The view and the toast come after the action lock is released.
  request_view(ctl);
  emit_toast(ctl.host(), toast, ok ? "success" : "error");
  return json::Value{{"ok", ok}};
}

void register_removal_methods(MethodTable& table) {
  table.add("removeFromGame", [](const Call& c) { return remove_from_game(c.ctl); });
}

}  // namespace zelv::controller

/*
 * Takes the program out of the game before uninstall. cleanup_game first copies the removal inputs
 * and the launch flag under the state lock. It then runs each step in turn, passing a Report that
 * prints every failure to stderr and collects it. The game folder is cleared of mount folders,
 * write leftovers, add-on texts and gameinfo lines, and the Steam launch option is dropped last.
 * Records are cleared or saved only for what was really removed, so a failed step leaves its
 * record behind for a later run.
 */
#include "features/cleanup_game.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/game/game_dir.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/remove_from_game.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/dota/processes.hpp"
#include "core/dota/steam.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/steamconfig/launch_option.hpp"
#include "core/steamconfig/localconfig.hpp"
#include "core/texts/addon_texts.hpp"
#include "features/gameinfo_lines.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
namespace {

// A deployment record with files or a maps mod id means something sits in the game folder.
bool has_placed_files(const std::optional<library::Deployed>& d) { return d && (!d->files.empty() || d->mapsModId); }
bool has_placed_addons(const std::optional<library::AddonTexts>& a) {
  // Add-on texts count when their folder is recorded with files, or when listed directories
  // remain.
  return a && ((a->folder && !a->files.empty()) || (a->dirs && !a->dirs->empty()));
}

class Report {
 public:
  void fail(std::string line) {
    std::fprintf(stderr, "cleanup-game: %s\n", line.c_str());
    out_.failures.push_back(std::move(line));
  }
  CleanupGameOutcome take() { return std::move(out_); }

 private:
  CleanupGameOutcome out_;
};

// Expects in.game_dir to be set; cleanup_game calls it only then.
void clean_game_folder(controller::ControllerState& ctl, const controller::RemovalInputs& in, Report& report) {
  const fs::path& game = *in.game_dir;
  bool all_cleared = true;
  for (const std::string& name : in.folders) {
    auto cleared = deploy::clear_mount_folder(game, name, controller::deployed_for_folder(in.deployed, name));
    if (!cleared) {
      all_cleared = false;
      report.fail(fmt::format("could not clear {}: {}", fsutil::path_string(game / name),
                              controller::error_text(cleared.error())));
    }
  }

  // Before the add-on texts go, so that their folder is left empty and goes with them.
  for (const fs::path& file : controller::remove_write_leftovers(game, in.addon_folders, !in.addon_dirs_listed))
    report.fail(fmt::format("the temporary file {} stays: a running program is writing it, or it cannot be removed",
                            fsutil::path_string(file)));

  // The returned record is stored whenever add-on texts were recorded, even after an error.
  const texts::AddonRemoval addons = texts::remove_addon_texts(game, in.addon_texts);
  if (addons.error) {
    report.fail(fmt::format("could not remove {} (placed there with the add-on texts): {}",
                            fsutil::path_string(addons.failed), controller::error_text(*addons.error)));
  }
  if (in.addon_texts) {
    auto st = ctl.lock_state();
    st->library.state.addonTexts = addons.record;
    library::save_state(st->library);
  }

  // No folder is passed to keep, so every recorded line is removed.
  if (auto unmounted = remove_gameinfo_lines(ctl, game); !unmounted) {
    report.fail(fmt::format("could not edit {}: {}", fsutil::path_string(gameinfo::gameinfo_path(game)),
                            controller::error_text(unmounted.error())));
  }

  // Forgotten only when its files are gone: a later run, or the next sync, finishes the job by it.
  if (all_cleared && in.deployed) {
    auto st = ctl.lock_state();
    library::set_deployed(st->library, std::nullopt);
  }
}

// Any failure returns before launchSetByUs is cleared, so the next cleanup tries again.
void remove_launch_option(controller::ControllerState& ctl, Report& report) {
  const std::optional<fs::path> steam = dota::find_steam_dir();
  if (!steam) {
    report.fail("Steam was not found: the game's \"-language\" launch option stays");
    return;
  }
  if (dota::is_steam_running()) {
    report.fail("Steam is running: the game's \"-language\" launch option stays; close Steam and run again");
    return;
  }
  const auto files = steamconfig::find_localconfigs(*steam);
  // Passing no value drops the option from every localconfig found, with backups written under
  // data_dir/steam-backup.
  const auto changes = steamconfig::set_language_option(files, std::nullopt, ctl.data_dir / "steam-backup");
  bool kept = false;
  for (const auto& c : changes) {
    // A file without the game's settings holds no option to remove.
    if (!c.skipped || *c.skipped == steamconfig::kSkipNoApps) continue;
    kept = true;
    report.fail(
        fmt::format("could not remove the \"-language\" launch option of Steam user {} ({})", c.user, *c.skipped));
  }
  if (kept) return;  // the flag stays, so a later run tries again
  auto st = ctl.lock_state();
  st->library.state.launchSetByUs = false;
  library::save_state(st->library);
}

}  // namespace

// The game folder is resolved first, so the removal inputs reflect the current install.
CleanupGameOutcome cleanup_game(controller::ControllerState& ctl) {
  controller::resolve_game_dir(ctl);
  controller::RemovalInputs in;
  bool launch_set_by_us = false;
  {
    auto st = ctl.lock_state();
    in = controller::removal_inputs(*st);
    launch_set_by_us = st->library.state.launchSetByUs;
  }
  Report report;
  if (in.game_dir) {
    clean_game_folder(ctl, in, report);
  } else if (has_placed_files(in.deployed) || has_placed_addons(in.addon_texts)) {
    report.fail("the game folder was not found: the files the program placed in the game stay");
  }
  // launchSetByUs was read under the same lock as the removal inputs, before any step changed the
  // state.
  if (launch_set_by_us) remove_launch_option(ctl, report);
  return report.take();
}

}  // namespace zelv::features

/*
 * Reads every Steam user's launch options and evaluates them against the game language and folder.
 * The state lock is taken only briefly, once to copy the inputs and once to store the results.
 */
#include "controller/game/launch_check.hpp"

#include <optional>
#include <string>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "core/dota/steam.hpp"
#include "core/fsutil/fsutil.hpp"
#include "features/language_launch.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

void recheck_launch(ControllerState& ctl) {
  // The Steam lookup and the file reads happen before any lock is taken, so slow disk access never
  // holds the state.
  const std::optional<fs::path> steam_dir = dota::find_steam_dir();
  std::vector<language::LaunchOptionsEntry> entries;
  if (steam_dir) entries = features::read_user_launch_options(*steam_dir);

  std::string game_lang;
  std::optional<fs::path> game_dir;
  {
    auto st = ctl.lock_state();
    game_lang = st->library.state.settings.gameLang;
    if (st->status.gameDir) game_dir = fs::path(*st->status.gameDir);
  }
  // The evaluation runs on the copies, outside the lock.
  language::LaunchState launch = features::evaluate_launch(entries, game_lang, game_dir);

  auto st = ctl.lock_state();
  st->upkeep.launch_checked_at_ms = fsutil::now_ms();
  st->upkeep.steam_dir = steam_dir;
  st->status.launchOptions = std::move(entries);
  st->status.launch = std::move(launch);
}

}  // namespace zelv::controller

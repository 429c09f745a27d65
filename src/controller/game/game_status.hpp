#pragma once
// The controller's record of the game and the mount, kept beside the library under the state lock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/language/launch_state.hpp"
#include "core/library/records.hpp"

namespace zelv::controller {

struct GameStatus {
  std::optional<std::string> gameDir;                       // the game folder in use (holds dota/gameinfo.gi)
  bool found = false;                                       // the game folder was found
  bool running = false;                                     // the game runs
  bool patched = false;                                     // gameinfo mount: gameinfo.gi mounts the mods folder
  bool pending = false;                                     // changes wait for a sync
  bool syncing = false;                                     // a sync is running
  std::optional<std::string> error;                         // the last sync failure, or the last apply's soft error
  std::vector<language::LaunchOptionsEntry> launchOptions;  // per Steam user with settings for the game
  std::optional<language::LaunchState> launch;              // the launch-option check; none before the first
  bool connected = false;                                   // the mods reach the game
  std::optional<std::string> mount;                         // "gameinfo" or "language"
  std::optional<std::string> folderName;
  std::optional<std::string> gameLang;
  std::optional<library::EnglishFix> englishFix;  // while the English-text fix is needed
};

// What background work and the tick remember between runs, under the state lock beside the status.
struct Upkeep {
  std::int64_t launch_checked_at_ms = 0;            // last launch-option check
  std::optional<std::filesystem::path> steam_dir;   // the Steam folder that check used
  bool launch_change_running = false;               // a launch-option change is in progress
  bool health_running = false;                      // a health check is in progress
  std::int64_t fingerprint_checked_at_ms = 0;       // the tick's last game-fingerprint check
  std::int64_t news_checked_at_ms = 0;              // the tick's last news check
  bool randomizer_rolled = false;                   // rolled when the game last exited; the next launch keeps that look
  std::optional<std::int64_t> drive_scanned_at_ms;  // the last drive scan for the game (ms since 1970)
  std::vector<std::string> disk_leftovers;          // leftover game folders the last disk usage listed
  // The tick's re-sync after the game's texts changed, backing off while the syncs fail.
  std::int64_t resync_next_at_ms = 0;  // no re-sync is requested before this time
  std::int64_t resync_delay_ms = 0;    // the wait after the next request; 0 before the first
  bool sync_is_retry = false;          // the running sync retries one that failed
};

}  // namespace zelv::controller

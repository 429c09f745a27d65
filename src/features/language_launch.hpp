#pragma once
// The game's launch option in Steam for the language mount: checking whether Steam starts the game
// in the carrier language, and writing or removing "-language <carrier>" in every Steam user's
// settings (Steam closed for the edit and started again). The functions take their inputs
// explicitly; the controller keeps the outcome in its status and state.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/language/launch_state.hpp"
#include "core/steamconfig/launch_option.hpp"

namespace zelv::features {

// ---- The check ----

// The carrier language the launch option names: that of `game_lang` when it is an id of the
// languages table, else that of the default game language, so nothing but a table id (or its
// carrier) ever reaches Steam.
std::string launch_carrier(std::string_view game_lang);

// Every user's launch options of the game, in the order the "userdata" folder lists them: each
// readable localconfig.vdf gives an entry (also one without the game's settings). Empty without a
// "userdata" folder. Takes no lock.
std::vector<language::LaunchOptionsEntry> read_user_launch_options(const std::filesystem::path& steam_dir);

// The newest entry (greatest modification time; of equal times the later one); null for an empty
// list.
const language::LaunchOptionsEntry* newest_launch_entry(std::span<const language::LaunchOptionsEntry> entries);
// The options of the newest entry; "" for an empty list.
std::string newest_launch_options(std::span<const language::LaunchOptionsEntry> entries);

// The check over what was read: the newest options against the carrier of `game_lang`, Steam's
// own language for the game read from the manifest when a game folder is known.
language::LaunchState evaluate_launch(std::span<const language::LaunchOptionsEntry> entries, std::string_view game_lang,
                                      const std::optional<std::filesystem::path>& game_dir);

// ---- The change ----

// Test setup: sleeps 600 ms, then deletes the file, ignoring any failure.
void remove_path_after_delay(const std::filesystem::path& path);

// Asks Steam to exit. In the Steam test mode no process is started: when the fake-running marker
// is set, a background thread deletes it after 600 ms.
void ask_steam_to_exit(const std::filesystem::path& steam_dir);

struct LaunchChangeRequest {
  bool remove = false;                             // false: set "-language <carrier>"; true: remove every "-language"
  bool quiet = false;                              // no success toast (error toasts still shown)
  std::string game_lang;                           // the setting `gameLang`
  std::optional<std::filesystem::path> steam_dir;  // the Steam folder (`dota::find_steam_dir`)
  std::filesystem::path copy_dir;                  // "<data folder>/steam-backup"
};

// What the change needs of the machine and of the controller. The machine's defaults are the real
// ones (the Steam test mode of the environment included); an unset controller hook does nothing
// (`try_begin` then always succeeds).
struct LaunchChangeHooks {
  std::function<bool()> game_running;
  std::function<bool()> steam_running;
  std::function<void(const std::filesystem::path&)> ask_steam_to_exit;
  std::function<void(const std::filesystem::path&)> start_steam;
  std::function<std::int64_t()> clock_ms;  // a monotonic clock for the wait for Steam
  std::function<void(int ms)> sleep_ms;
  std::function<std::int64_t()> copy_time_ms;  // names the dated copies (ms since 1970)

  // Tests and sets the "change running" flag under the state lock; false when a change runs.
  std::function<bool()> try_begin;
  std::function<void()> end;  // clears the flag
  std::function<void(std::string_view title)> start_task;
  std::function<void(std::string_view detail)> task_detail;
  std::function<void()> finish_task;
  std::function<void(std::string_view text, std::string_view kind)> toast;
  // Stores `launchSetByUs` under the state lock and saves the state.
  std::function<void(bool)> store_set_by_us;
  // Re-checks the launch option, refreshes the mount status and requests a view.
  std::function<void()> after_edit;

  LaunchChangeHooks();
};

struct LaunchChangeOutcome {
  bool ok = false;
  std::optional<std::vector<steamconfig::LaunchOptionChange>> results;
  std::optional<bool> restarted;

  // {"ok", "results"?, "restarted"?}
  json::Value to_json() const;
};

// How long Steam is given to exit, and the polling.
inline constexpr std::int64_t kSteamExitWaitMs = 45000;
inline constexpr int kSteamPollMs = 500;
inline constexpr int kSteamSettleMs = 800;

// Writes the option into every user's localconfig.vdf, or removes it. Refused while the game runs,
// without a Steam folder, or while another change runs. A running Steam is asked to exit and
// waited for (up to 45 s; then nothing is edited and Steam is left running), and started again
// after the edit. Blocks the calling thread for the wait.
LaunchChangeOutcome change_launch_option(const LaunchChangeRequest& request, const LaunchChangeHooks& hooks);

}  // namespace zelv::features

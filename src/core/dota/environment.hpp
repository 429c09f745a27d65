#pragma once
// The environment variables that point the program at another Steam or game folder and stand in
// for a running game or Steam in automated runs. A variable counts as set only when it holds
// non-empty text that is valid UTF-8.
#include <filesystem>
#include <optional>
#include <string>

namespace zelv::dota {

inline constexpr const char* kSteamDirVar = "ZELV_STEAM_DIR";
inline constexpr const char* kFakeSteamRunningVar = "ZELV_FAKE_STEAM_RUNNING";
inline constexpr const char* kFakeRunningVar = "ZELV_FAKE_RUNNING";
inline constexpr const char* kGameDirVar = "ZELV_GAME_DIR";

// The variable's value when it counts as set.
std::optional<std::string> env_text(const char* name);

// `ZELV_STEAM_DIR` is set: the Steam folder is that folder and Steam itself is simulated (its
// running state is the marker file, starting it writes the marker, no process is started).
bool steam_dir_overridden();
inline bool steam_test_mode() { return steam_dir_overridden(); }

// The marker file of the simulated Steam (`ZELV_FAKE_STEAM_RUNNING`), when set.
std::optional<std::filesystem::path> fake_steam_marker();

// The marker file that stands for a running game (`ZELV_FAKE_RUNNING`), when set.
std::optional<std::filesystem::path> fake_game_marker();

// The game-folder override (`ZELV_GAME_DIR`), when set; the controller takes it once at start.
std::optional<std::string> game_dir_override();

}  // namespace zelv::dota

#pragma once
// Steam on this computer: its folder, its libraries, the game in them, and starting it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::dota {

// The places Steam is installed to, in the order they are tried: the native client's
// "~/.steam/steam" and "~/.local/share/Steam", then the Flatpak client's data folder.
std::vector<std::filesystem::path> steam_dir_candidates();

// The Steam folder: `ZELV_STEAM_DIR` unchanged and unchecked when set; otherwise the first
// candidate that holds a "steamapps" folder; none when no candidate does.
std::optional<std::filesystem::path> find_steam_dir();

// The library folders named by a `libraryfolders.vdf` text, in file order: each block's "path"
// and, in the older layout, each plain string entry. Empty entries are left out; nothing else is
// checked or removed here.
std::vector<std::string> parse_library_folders(std::string_view text);

// The Steam libraries: the Steam folder first, then the folders of its
// "steamapps/libraryfolders.vdf" (a missing, unreadable or non-UTF-8 file adds none), each once
// (compared component by component), relative paths left out.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& steam_dir);

// The game folder inside a library: "<library>/steamapps/common/dota 2 beta/game".
std::filesystem::path library_game_dir(const std::filesystem::path& library);

// The first library whose game folder holds "dota/gameinfo.gi"; none without one (or without a
// Steam folder, for the form that finds it first).
std::optional<std::filesystem::path> find_game_in_steam_libraries(const std::filesystem::path& steam_dir);
std::optional<std::filesystem::path> find_game_in_steam_libraries();

// Starts Steam in the background; nothing is reported. In the Steam test mode no process is
// started: "1" is written into the `ZELV_FAKE_STEAM_RUNNING` marker when that is set.
void start_steam(const std::filesystem::path& steam_dir);

// Asks a running Steam to exit ("-shutdown"); nothing is reported. In the Steam test mode no
// process is started (the caller simulates the exit).
void request_steam_shutdown(const std::filesystem::path& steam_dir);

}  // namespace zelv::dota

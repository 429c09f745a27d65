#pragma once
// Whether the game or Steam runs. Game files are never changed while the game runs, and Steam's
// configuration only while Steam is closed.
#include <initializer_list>
#include <string_view>

namespace zelv::dota {

// A process with this executable name runs (names compared after Unicode lower-casing).
bool process_running(std::string_view exe_name);
// A process with one of these names runs (one look at the process list).
bool any_process_running(std::initializer_list<std::string_view> exe_names);

// The game runs: with `ZELV_FAKE_RUNNING` set, exactly while its marker file exists; otherwise a
// process "dota2" (or "dota2.exe", the game under a compatibility layer) runs.
bool is_dota_running();

// Steam runs: in the Steam test mode exactly while the `ZELV_FAKE_STEAM_RUNNING` marker exists
// (never when that variable is unset); otherwise a process "steam" (or "steam.exe") runs.
bool is_steam_running();

}  // namespace zelv::dota

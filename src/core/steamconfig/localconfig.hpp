#pragma once
// Every Steam user's localconfig.vdf, where Steam keeps the user's launch options of each game.
#include <filesystem>
#include <string>
#include <vector>

namespace zelv::steamconfig {

struct LocalConfigFile {
  std::string user;            // the folder under "userdata" (the account number), UTF-8 with replacements
  std::filesystem::path path;  // "<Steam>/userdata/<user>/config/localconfig.vdf"
  double mtimeMs = 0;          // the file's last-write time (0 when unreadable)
};

// The readable files, newest first (equal times keep the folder's listing order). The newest file
// is always listed; every other one only when it holds the game's settings block (see
// `app_key_path`). An unreadable "userdata" folder gives an empty list.
std::vector<LocalConfigFile> find_localconfigs(const std::filesystem::path& steam_dir);

}  // namespace zelv::steamconfig

/*
 * Locates the game folder, the one holding dota/gameinfo.gi. resolve_game_dir tries a given text,
 * its "game" sub-folder and its parent. scan_roots_for_game lists drive roots and their Games
 * folders, trying each sub-folder as a Steam library through library_game_dir. locate_game_dir
 * chains these sources in a fixed order and decides whether the folder found must be written back
 * to the setting. The library search, the drive scan and the scan claim come in through
 * GameDirSearch, with the real searches used when those are unset.
 */
#include "core/dota/game_search.hpp"

#include <re2/re2.h>

#include <system_error>

#include "core/dota/steam.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/util/utf8.hpp"
#include "platform/mounts.hpp"

namespace zelv::dota {
namespace fs = std::filesystem;
namespace {

// The parent folder of a text, as a user means it: "/a/game/" and "/a/game" both have "/a"; a
// root or an empty text has none.
std::optional<fs::path> parent_folder(const fs::path& p) {
  fs::path trimmed = p;
  // Trailing slashes are dropped one by one, so "/a/game/" has parent "/a" and not "/a/game". A
  // root such as "/" has no relative path and gives none.
  while (trimmed.has_relative_path() && trimmed.native().back() == '/' && trimmed.native().size() > 1)
    trimmed = fs::path(trimmed.native().substr(0, trimmed.native().size() - 1));
  if (!trimmed.has_relative_path()) return std::nullopt;
  return trimmed.parent_path();
}

bool skipped_entry(std::string_view name) {
  // Only whole names match, in any case: "Users" is skipped, but "Users2" is scanned.
  static const RE2 re("(?i)^(windows|\\$recycle\\.bin|system volume information|programdata|users)$");
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), re);
}

// One listing of a root: the first sub-folder that is a Steam library holding the game.
std::optional<fs::path> scan_root(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    auto st = it->symlink_status(sec);
    // Links, non-folders and entries whose status cannot be read are skipped, so the scan never
    // follows a link elsewhere.
    if (sec || !fs::is_directory(st) || fs::is_symlink(st)) continue;
    if (skipped_entry(util::utf8_lossy(it->path().filename().native()))) continue;
    fs::path game = library_game_dir(it->path());
    if (has_gameinfo(game)) return game;
  }
  return std::nullopt;
}

}  // namespace

bool has_gameinfo(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / "dota" / "gameinfo.gi", ec);
}

std::optional<fs::path> resolve_game_dir(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  const fs::path text{std::string(folder)};
  // Order decides which folder wins. "/x/dota 2 beta" gives its "game" sub-folder, and
  // "/x/game/dota" gives its parent "/x/game".
  std::vector<fs::path> candidates{text, text / "game"};
  if (auto parent = parent_folder(text)) candidates.push_back(std::move(*parent));
  for (const auto& c : candidates)
    if (!c.empty() && has_gameinfo(c)) return c;
  return std::nullopt;
}

std::optional<fs::path> scan_roots_for_game(const std::vector<fs::path>& drive_roots) {
  for (const auto& drive : drive_roots) {
    std::error_code ec;
    // A drive that is missing, or whose check fails, is skipped.
    if (!fs::exists(drive, ec)) continue;
    // File names are case-sensitive here, so "Games" and "games" are listed as separate folders.
    for (const fs::path& root : {drive, drive / "Games", drive / "games"})
      if (auto found = scan_root(root)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> scan_drives_for_game() { return scan_roots_for_game(platform::drive_roots()); }

GameDirResult locate_game_dir(const GameDirSearch& search) {
  std::optional<fs::path> found;
  if (search.override_dir) found = resolve_game_dir(*search.override_dir);
  if (!found && search.setting) found = resolve_game_dir(*search.setting);
  // An override blocks both searches, even one that did not resolve.
  if (!found && !search.override_dir) {
    found = search.search_libraries ? search.search_libraries() : find_game_in_steam_libraries();
    // The claim is asked only after the library search fails, so the once-per-run flag is spent
    // only on a scan that really runs.
    if (!found && search.claim_drive_scan && search.claim_drive_scan())
      found = search.scan_drives ? search.scan_drives() : scan_drives_for_game();
  }
  GameDirResult result;
  if (!found) return result;
  result.game_dir = fsutil::path_string(*found);
  // Setting "/g/game" found as "/g/game" gives false. Setting "/g" resolved to "/g/game" gives
  // true, so the resolved form is stored.
  result.store_setting = !search.override_dir && (!search.setting || *search.setting != *result.game_dir);
  return result;
}

}  // namespace zelv::dota

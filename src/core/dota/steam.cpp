#include "core/dota/steam.hpp"

#include <system_error>

#include "core/dota/environment.hpp"
#include "core/dota/game_search.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/util/utf8.hpp"
#include "core/keyvalues/keyvalues.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

namespace zelv::dota {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFlatpakData = ".var/app/com.valvesoftware.Steam/data/Steam";

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The path's components without empty ones and ".", so "/a/b/" and "/a//b" equal "/a/b".
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

// A KeyValues file of Steam as text: only when it reads whole and is UTF-8 (a byte-order mark
// left by an editor is dropped).
std::optional<std::string> read_utf8_text(const fs::path& path) {
  auto bytes = fsutil::read_file(path);
  if (!bytes || !util::is_valid_utf8(*bytes)) return std::nullopt;
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  return std::move(*bytes);
}

}  // namespace

std::vector<fs::path> steam_dir_candidates() {
  std::vector<fs::path> out;
  const fs::path home = platform::home_dir();
  if (home.empty()) return out;
  out.push_back(home / ".steam/steam");
  out.push_back(home / ".local/share/Steam");
  out.push_back(home / kFlatpakData);
  return out;
}

std::optional<fs::path> find_steam_dir() {
  if (auto dir = env_text(kSteamDirVar)) return fs::path(*dir);
  for (const auto& c : steam_dir_candidates())
    if (is_dir(c / "steamapps")) return c;
  return std::nullopt;
}

std::vector<std::string> parse_library_folders(std::string_view text) {
  std::vector<std::string> out;
  const keyvalues::KvNode root = keyvalues::parse_keyvalues(text);
  const keyvalues::KvNode* block = keyvalues::kv_find_path(root, {"libraryfolders"});
  if (!block || !block->children()) return out;
  for (const keyvalues::KvNode& child : *block->children()) {
    std::string path;
    if (const std::string* s = child.string_value())
      path = *s;
    else if (auto p = keyvalues::kv_get_string(child, {"path"}))
      path = std::move(*p);
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

std::vector<fs::path> steam_libraries(const fs::path& steam_dir) {
  std::vector<fs::path> libraries{steam_dir};
  std::vector<std::vector<std::string>> seen{components(steam_dir)};
  auto text = read_utf8_text(steam_dir / "steamapps" / "libraryfolders.vdf");
  if (!text) return libraries;
  for (std::string& entry : parse_library_folders(*text)) {
    fs::path p(std::move(entry));
    // A relative entry would be searched against whatever the working folder happens to be.
    if (!p.is_absolute()) continue;
    auto parts = components(p);
    bool dup = false;
    for (const auto& s : seen) dup = dup || s == parts;
    if (dup) continue;
    seen.push_back(std::move(parts));
    libraries.push_back(std::move(p));
  }
  return libraries;
}

fs::path library_game_dir(const fs::path& library) { return library / "steamapps" / "common" / "dota 2 beta" / "game"; }

std::optional<fs::path> find_game_in_steam_libraries(const fs::path& steam_dir) {
  for (const auto& library : steam_libraries(steam_dir)) {
    fs::path game = library_game_dir(library);
    if (has_gameinfo(game)) return game;
  }
  return std::nullopt;
}

std::optional<fs::path> find_game_in_steam_libraries() {
  auto steam = find_steam_dir();
  if (!steam) return std::nullopt;
  return find_game_in_steam_libraries(*steam);
}

namespace {

// Runs Steam's launcher with one argument: the Flatpak client through Flatpak; a native one through
// its launcher in PATH, or the start script inside its own folder when the launcher is not installed.
void run_steam(const fs::path& steam_dir, const std::string& arg) {
  const fs::path home = platform::home_dir();
  if (!home.empty() && components(steam_dir) == components(home / kFlatpakData)) {
    if (platform::spawn_detached("flatpak", {"run", "com.valvesoftware.Steam", arg})) return;
  }
  if (platform::spawn_detached("steam", {arg})) return;
  (void)platform::spawn_detached((steam_dir / "steam.sh").native(), {arg});
}

}  // namespace

void start_steam(const fs::path& steam_dir) {
  if (steam_test_mode()) {
    if (auto marker = fake_steam_marker()) (void)platform::write_file(*marker, "1", /*durable=*/false);
    return;
  }
  run_steam(steam_dir, "-silent");
}

void request_steam_shutdown(const fs::path& steam_dir) {
  if (steam_test_mode()) return;
  run_steam(steam_dir, "-shutdown");
}

}  // namespace zelv::dota

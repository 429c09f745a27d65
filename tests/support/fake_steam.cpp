/*
 * Builds fake Steam installs for tests. Free functions compose VDF, manifest and gameinfo text
 * from line lists, and FakeSteam places that text under its root with libraries, game folders, VPK
 * packages and user configs. SimulatedSteam and IsolatedSteamEnv set or clear environment
 * variables through ScopedEnv for their lifetime. SimulatedSteam also marks a running Steam by a
 * marker file's presence and reads the root and folder of an existing FakeSteam.
 */
#include "support/fake_steam.hpp"

#include <chrono>

#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace fs = std::filesystem;
namespace {

// Wraps in quotes and puts a backslash before each backslash or quote: a"b gives "a\"b" and
// C:\Steam gives "C:\\Steam".
std::string vdf_quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Puts eol between lines and after the last only with final_eol: {"a","b"} with "\r\n" and false
// gives "a\r\nb"; an empty list gives "" or just eol.
std::string join(const std::vector<std::string>& lines, std::string_view eol, bool final_eol) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += eol;
    out += lines[i];
  }
  if (final_eol) out += eol;
  return out;
}

void write_pak(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  // An empty list writes nothing, not even the folder, so that part of the game has no package.
  if (files.empty()) return;
  VpkBuilder b;
  for (const auto& [path, data] : files) b.add(path, data);
  fs::create_directories(folder);
  b.write(folder, "pak01");
}

}  // namespace

std::vector<std::string> default_search_paths() {
  // Index 2 is the Game dota line that kGameLineIndex names; the empty strings become blank lines
  // in gameinfo_text.
  return {
      "\t\t\tGame_Language\t\tdota_*LANGUAGE*",
      "",
      "\t\t\tGame\t\t\t\tdota",
      "\t\t\tGame\t\t\t\tcore",
      "",
      "\t\t\tMod\t\t\t\t\tdota",
      "\t\t\tWrite\t\t\t\tdota",
      "",
      "\t\t\tAddonRoot_Language\tdota_*LANGUAGE*_addons",
      "\t\t\tAddonRoot\t\t\tdota_addons",
      "\t\t\tPublicContent\t\tdota_core",
      "\t\t\tPublicContent\t\tcore",
  };
}

std::string gameinfo_text(const std::vector<std::string>& search_paths, std::string_view eol, bool final_eol) {
  // The header carries a '{' behind a // comment and a commented-out Game line inside FileSystem;
  // the SearchPaths lines are appended after this list.
  std::vector<std::string> lines = {
      "\"GameInfo\"",
      "{",
      "\tgame\t\t\"Dota 2\"",
      "\ttitle\t\t\"Dota 2\"",
      "\ttype\t\tmultiplayer_only",
      "\thidden_maps",
      "\t{",
      "\t\t\"test_speakers\"\t\t1   // { not a block",
      "\t}",
      "",
      "\tFileSystem",
      "\t{",
      "\t\tSteamAppId\t\t570",
      "\t\t",
      "\t\t//",
      "\t\t// Each \"Game\" search path also gets a language path in front of it.",
      "\t\t// Game\tdota_123 (a commented-out line is not a search path)",
      "\t\t//",
      "\t\tSearchPaths",
      "\t\t{",
  };
  for (const auto& l : search_paths) lines.push_back(l);
  for (const char* l : {"\t\t}", "\t}", "", "\tToolsEnvironment", "\t{", "\t\t\"Engine\"\t\"Source 2\"", "\t}", "}"})
    lines.emplace_back(l);
  return join(lines, eol, final_eol);
}

std::string library_folders_vdf(const std::vector<std::string>& folders) {
  std::string out = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // Keys count from 0 and contentid from 4242: the second folder gets key "1" and contentid
    // "4243". Each entry lists only app 228980.
    out += "\t" + vdf_quote(std::to_string(i)) + "\n\t{\n";
    out += "\t\t\"path\"\t\t" + vdf_quote(folders[i]) + "\n";
    out += "\t\t\"label\"\t\t\"\"\n";
    out += "\t\t\"contentid\"\t\t\"" + std::to_string(4242 + i) + "\"\n";
    out += "\t\t\"totalsize\"\t\t\"0\"\n";
    out += "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1234\"\n\t\t}\n";
    out += "\t}\n";
  }
  out += "}\n";
  return out;
}

std::string library_folders_vdf_old(const std::vector<std::string>& folders) {
  std::string out = "\"LibraryFolders\"\n{\n";
  out += "\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n";
  out += "\t\"ContentStatsID\"\t\t\"-1234567890123\"\n";
  // Keys count from 1 here, each a bare path string beside the two statistics entries.
  for (std::size_t i = 0; i < folders.size(); ++i)
    out += "\t" + vdf_quote(std::to_string(i + 1)) + "\t\t" + vdf_quote(folders[i]) + "\n";
  out += "}\n";
  return out;
}

// Only UserConfig takes the given language; MountedConfig is always english, and the last line
// always ends in eol.
std::string appmanifest_570(std::string_view language, std::string_view eol) {
  return join(
      {
          "\"AppState\"",
          "{",
          "\t\"appid\"\t\t\"570\"",
          "\t\"name\"\t\t\"Dota 2\"",
          "\t\"installdir\"\t\t\"dota 2 beta\"",
          "\t\"UserConfig\"",
          "\t{",
          "\t\t\"language\"\t\t" + vdf_quote(language),
          "\t}",
          "\t\"MountedConfig\"",
          "\t{",
          "\t\t\"language\"\t\t\"english\"",
          "\t}",
          "}",
      },
      eol, true);
}

std::string localconfig_vdf(std::optional<std::string_view> launch_options, bool with_570, std::string_view eol) {
  std::vector<std::string> lines = {
      "\"UserLocalConfigStore\"",
      "{",
      "\t\"Software\"",
      "\t{",
      "\t\t\"Valve\"",
      "\t\t{",
      "\t\t\t\"Steam\"",
      "\t\t\t{",
      "\t\t\t\t\"apps\"",
      "\t\t\t\t{",
      "\t\t\t\t\t\"228980\"",
      "\t\t\t\t\t{",
      "\t\t\t\t\t\t\"LastPlayed\"\t\t\"0\"",
      "\t\t\t\t\t}",
  };
  // Without with_570 the apps block holds only 228980. An empty launch_options still writes an
  // empty LaunchOptions entry, unlike nullopt.
  if (with_570) {
    lines.insert(lines.end(), {"\t\t\t\t\t\"570\"", "\t\t\t\t\t{", "\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\""});
    if (launch_options) lines.push_back("\t\t\t\t\t\t\"LaunchOptions\"\t\t" + vdf_quote(*launch_options));
    lines.push_back("\t\t\t\t\t}");
  }
  lines.insert(lines.end(), {"\t\t\t\t}", "\t\t\t}", "\t\t}", "\t}", "\t\"friends\"", "\t{", "\t}", "}"});
  return join(lines, eol, true);
}

std::vector<std::pair<std::string, std::string>> sample_game_texts() {
  return {
      {"resource/localization/dota_english.txt",
       "\"lang\"\n{\n\t\"Language\"\t\"English\"\n\t\"Tokens\"\n\t{\n\t\t\"DOTA_Hello\"\t\"Hello\"\n\t}\n}\n"},
      {"resource/localization/abilities_english.txt",
       "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"DOTA_Tooltip_ability_x\"\t\"Blink\"\n\t}\n}\n"},
      {"resource/localization/gameui_english.txt",
       "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"GameUI_Play\"\t\"Play\"\n\t}\n}\n"},
      {"resource/localization/dota_russian.txt",
       "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"DOTA_Hello\"\t\"Привет\"\n\t}\n}\n"},
      {"scripts/npc/npc_heroes.txt", "\"DOTAHeroes\"\n{\n}\n"},
  };
}

FakeGameOptions game_with_sample_texts() {
  FakeGameOptions options;
  options.pak01_files = sample_game_texts();
  return options;
}

FakeSteam::FakeSteam(const fs::path& root) : root_(root), dir_(root / "Steam") {
  fs::create_directories(dir_ / "steamapps");
}

// Answers the library root, not its steamapps folder, which is the form install_game takes.
fs::path FakeSteam::make_library(std::string_view name) const {
  fs::path lib = root_ / fs::path(std::string(name));
  fs::create_directories(lib / "steamapps");
  return lib;
}

void FakeSteam::write_library_folders(const std::vector<std::string>& folders) const {
  write_library_folders_raw(library_folders_vdf(folders));
}

void FakeSteam::write_library_folders_raw(std::string_view text) const {
  write_file(dir_ / "steamapps" / "libraryfolders.vdf", text);
}

fs::path FakeSteam::install_game(const fs::path& library, const FakeGameOptions& options) const {
  const fs::path steamapps = library / "steamapps";
  const fs::path game = steamapps / "common" / "dota 2 beta" / "game";
  write_file(game / "dota" / "gameinfo.gi", options.gameinfo);
  // The manifest goes in the library's steamapps, beside common, not in the game folder.
  if (options.manifest_language)
    write_file(steamapps / "appmanifest_570.acf", appmanifest_570(*options.manifest_language));
  write_pak(game / "dota", options.pak01_files);
  write_pak(game / "core", options.core_pak01_files);
  return game;
}

fs::path FakeSteam::add_user(std::string_view user, std::string_view localconfig_text) const {
  fs::path p = localconfig_path(user);
  write_file(p, localconfig_text);
  return p;
}

fs::path FakeSteam::localconfig_path(std::string_view user) const {
  return dir_ / "userdata" / fs::path(std::string(user)) / "config" / "localconfig.vdf";
}

void FakeSteam::set_localconfig_time(std::string_view user, std::int64_t unix_seconds) const {
  using namespace std::chrono;
  // Converts through file_clock::from_sys; the file must exist, as this last_write_time overload
  // throws otherwise.
  const auto t = file_clock::from_sys(sys_seconds{seconds{unix_seconds}});
  fs::last_write_time(localconfig_path(user), t);
}

// marker_var_ reads marker_, which is declared before it and so is built first.
SimulatedSteam::SimulatedSteam(const FakeSteam& steam, bool running)
    : marker_(steam.root() / "steam-running"),
      dir_var_("ZELV_STEAM_DIR", steam.dir().string()),
      marker_var_("ZELV_FAKE_STEAM_RUNNING", marker_.string()) {
  set_running(running);
}

// Reads the marker on each call, so set_running takes effect at once.
bool SimulatedSteam::running() const { return fs::exists(marker_); }

void SimulatedSteam::set_running(bool running) const {
  // Removing a marker that is absent returns false without throwing, so clearing twice does
  // nothing more.
  if (running)
    write_file(marker_, "1");
  else
    fs::remove(marker_);
}

IsolatedSteamEnv::IsolatedSteamEnv(const fs::path& home) {
  fs::create_directories(home);
  // HOME is created first, then set; the four Steam and game variables are each given nullopt.
  vars_.push_back(std::make_unique<ScopedEnv>("HOME", home.string()));
  for (const char* v : {"ZELV_STEAM_DIR", "ZELV_FAKE_STEAM_RUNNING", "ZELV_FAKE_RUNNING", "ZELV_GAME_DIR"})
    vars_.push_back(std::make_unique<ScopedEnv>(v, std::nullopt));
}

}  // namespace zelv::test

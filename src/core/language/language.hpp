#pragma once
// The game languages the user can play in, the carrier language of the language mount (English is
// carried by Dutch), the language Steam recorded for the game, the signature of the game's main
// package, and the English text files the English-text fix renames to the carrier.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::language {

struct GameLanguage {
  std::string_view id;     // as Steam and the game spell it, lower case
  std::string_view label;  // the language's name in itself
};

inline constexpr std::string_view kDefaultGameLanguage = "english";

// The 27 languages in their fixed order ("dutch" is not among them: it only carries English).
std::span<const GameLanguage> game_languages();
// The id is one of the table's (byte comparison).
bool is_game_language(std::string_view id);

// The answer of the request method "languages": [{id, label}, ...] in table order.
json::Value list_languages();

// "dutch" for exactly "english"; any other text (the empty one included) carries itself.
std::string carrier_language(std::string_view language);

// The game language in the library's "steamapps/appmanifest_570.acf" (three levels above the
// game folder), at AppState / UserConfig / language; none when the folder has fewer than three
// parents, the file cannot be read as UTF-8 text, or the value is missing or empty.
std::optional<std::string> game_language_from_manifest(const std::filesystem::path& game_dir);

// "<size>:<mtime ms rounded>" of a file, or "-" when it gives no metadata.
std::string file_sig(const std::filesystem::path& file);
// The signature of "<game folder>/dota/pak01_dir.vpk": a game update that replaces it changes it.
std::string game_texts_sig(const std::filesystem::path& game_dir);

// The first match of "(?i)_english\.(txt|vtt)$" replaced by "_dutch." and the extension as
// written; a text without a match unchanged.
std::string english_to_carrier_name(std::string_view name);

// The files named like English texts in the folder and at most six levels below it, depth
// first in listing order; links are not followed.
std::vector<std::filesystem::path> find_english_files(const std::filesystem::path& folder);

// Every file below the folder as a relative name with "/" between levels (prefixed with
// "<prefix>/" when the prefix is not empty), depth first in listing order; links not followed.
std::vector<std::string> walk_files(const std::filesystem::path& folder, std::string_view prefix = {});

}  // namespace zelv::language

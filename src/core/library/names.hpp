#pragma once
// Checks of names that come from stored files and later become path components. A record whose
// names fail them is not taken in: nothing read from a file may make the program write, delete or
// serve outside the folder the name is meant for.
#include <string_view>

namespace zelv::library {

struct ModRec;

// A mod id is its folder name under `library` and `trash`: ASCII letters, digits, "_" and "-", 1 to
// 64 characters. Ids made by the program ("m_" + base-36 time + six hex digits) always pass, and so
// does every id a backup restore accepts.
bool is_valid_mod_id(std::string_view id);
// A unit's directory file as the mod builder names it: "u<n>_dir.vpk".
bool is_valid_unit_dir(std::string_view name);
// A unit's archive file as the mod builder names it: "u<n>_<index>.vpk", index of three or more
// digits.
bool is_valid_unit_part(std::string_view name);
// A preview image's file name inside the mod's folder: one plain file name, no separators.
bool is_valid_preview_name(std::string_view name);
// Every name of a mod record that becomes a path: id, units, preview.
bool has_valid_names(const ModRec& mod);

// One plain file name: not empty, not "." or "..", at most 255 bytes, no "/", "\", ":", NUL or
// other control characters.
bool is_plain_file_name(std::string_view name);
// A relative path of plain file names joined by "/".
bool is_plain_relative_path(std::string_view path);

// One folder name directly inside the game folder: ASCII letters, digits, "_", "-" and "."; not
// "." or ".."; not the game's own "dota" or "core" (in any letter case).
bool is_valid_game_subfolder(std::string_view name);
// The `modFolder` setting: a game subfolder that is also none of the language folders
// "dota_<language>" the language mount and the game itself use.
bool is_valid_mod_folder(std::string_view name);

}  // namespace zelv::library

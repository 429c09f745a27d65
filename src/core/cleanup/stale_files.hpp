#pragma once
// Program files that no longer serve the current deployment: merged packages of older merges in
// the data folder, and the program's pak files left in a language folder of the game. Neither
// operation reports anything: unreadable folders count as empty and failed deletions are skipped.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/records.hpp"

namespace zelv::cleanup {

// The merge key of a merged package's file ("merged_<key>_dir.vpk", its archives and its manifest
// all give <key>), from the path's last component; none for any other name.
std::optional<std::string> merge_key_of(std::string_view path);

// Every entry of the merge folder, in listing order, whose name gives no merge key or a key that
// no deployed file's source gives. Without a deployment record every entry is listed.
std::vector<std::filesystem::path> unused_merged_files(const std::filesystem::path& merge_dir,
                                                       const std::optional<library::Deployed>& deployed);

// Whether a folder of the game is a language folder: "dota_" and letters or digits, any case,
// but never an add-on folder ("dota_addons").
bool is_language_folder_name(std::string_view name);

// Deletes the program's pak files (pak02..pak99, directory files and archives) in
// "<game folder>/<folder name>" when the name is a language folder. Sub-folders and every other
// file stay.
void remove_stale_language_paks(const std::filesystem::path& game_dir, std::string_view folder_name);

}  // namespace zelv::cleanup

#pragma once
// The user's replacements carried into copies of the game's text files.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"
#include "core/vpk/vpk.hpp"

namespace zelv::texts {

struct ReplacedText {
  std::string text;
  std::vector<std::string> missing;  // keys of items that found no line, in item order
};

// The text with the value of the first line of each item's key replaced by the item's value,
// escaped (of two items for one key the later wins; keys compared exactly). Everything else is
// copied byte for byte. `items` are the items of one kind.
ReplacedText replace_values(std::string_view text, std::span<const library::TextItem* const> items);

struct ReplacementFiles {
  std::vector<vpk::VpkFile> files;   // one per kind whose text the game has, named in the file language
  std::vector<std::string> missing;  // by kind in order of first occurrence, within a kind in item order
};

// Reads the game's texts of the kinds the items name (in the text language) and rewrites them.
// Items of an unknown kind are ignored; a kind the game lacks lists all its keys as missing.
[[nodiscard]] fsutil::FsResult<ReplacementFiles> build_replacement_files(const std::filesystem::path& game_dir,
                                                                         std::span<const library::TextItem> items,
                                                                         std::string_view text_language,
                                                                         std::string_view file_language);

// 40 lower-case hex digits: SHA-1 of the compact JSON [items, text language, file language, sig].
// Equal inputs give the same key, so an unchanged package need not be built again.
std::string replacement_build_key(std::span<const library::TextItem> items, std::string_view text_language,
                                  std::string_view file_language, std::string_view sig);

}  // namespace zelv::texts

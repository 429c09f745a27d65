#pragma once
// Small text operations on the paths of import sources.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelv::importer {

// The text without its last `n` characters (code points; a text of fewer gives "").
std::string_view drop_last_chars(std::string_view text, std::size_t n);

// The path's last component as text, trailing separators ignored ("mods/" gives "mods"); empty
// when the path has none.
std::string last_component(const std::filesystem::path& path);

}  // namespace zelv::importer

/*
 * Text helpers that count characters as UTF-8 code points and read a path's last named component.
 */
#include "core/importer/text_paths.hpp"

#include "core/fsutil/fsutil.hpp"
#include "core/util/utf8.hpp"

namespace zelv::importer {

std::string_view drop_last_chars(std::string_view text, std::size_t n) {
  std::size_t end = text.size();
  for (; n > 0 && end > 0; --n) {
    end = util::utf8_char_start(text, end - 1);
  }
  // Example: "Aé_dir.vpk" with n = 8 steps back eight code points to "Aé"; asking for more
  // characters than the text has gives "".
  return n > 0 ? std::string_view{} : text.substr(0, end);
}

std::string last_component(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return fsutil::file_name_string(p);
}

}  // namespace zelv::importer

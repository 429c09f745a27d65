#include "core/importer/text_paths.hpp"

#include "core/fsutil/fsutil.hpp"

namespace zelv::importer {

std::string_view drop_last_chars(std::string_view text, std::size_t n) {
  std::size_t end = text.size();
  for (; n > 0 && end > 0; --n) {
    --end;
    // Step back over continuation bytes to the start of the code point.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return n > 0 ? std::string_view{} : text.substr(0, end);
}

std::string last_component(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return fsutil::file_name_string(p);
}

}  // namespace zelv::importer

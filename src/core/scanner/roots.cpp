/*
 * Chooses the folders a scan walks: the user's three standard folders, or a semicolon-separated
 * list from ZELV_SCAN_DIRS. An unset or empty variable gives none, which tells the scanner to use
 * default_roots.
 */
#include "core/fsutil/fsutil.hpp"
#include "core/scanner/scanner.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"

namespace zelv::scanner {
namespace fs = std::filesystem;

namespace {

// A known folder, or its usual name relative to the working folder when the home is unknown.
fs::path or_relative(fs::path known, const char* name) { return known.empty() ? fs::path(name) : known; }

}  // namespace

std::vector<ScanRoot> default_roots() {
  return {
      {or_relative(platform::downloads_dir(), "Downloads"), i18n::tr("Загрузки")},
      {or_relative(platform::desktop_dir(), "Desktop"), i18n::tr("Рабочий стол")},
      {or_relative(platform::documents_dir(), "Documents"), i18n::tr("Документы")},
  };
}

std::vector<ScanRoot> split_scan_dirs(std::string_view text) {
  std::vector<ScanRoot> roots;
  std::size_t start = 0;
  // The <= lets the piece after the last ';' be read, and empty pieces are skipped. Example:
  // "a;;b/c" gives "a", labelled "a", and "b/c", labelled "c".
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      fs::path path(std::string(text.substr(start, end - start)));
      std::string label = fsutil::file_name_string(path);
      roots.push_back({std::move(path), std::move(label)});
    }
    // When the last piece ends at the text's end, end + 1 passes the size and stops the loop.
    start = end + 1;
  }
  return roots;
}

std::optional<std::vector<ScanRoot>> roots_from_env() {
  const std::string value = platform::env("ZELV_SCAN_DIRS");
  if (value.empty()) return std::nullopt;
  return split_scan_dirs(value);
}

}  // namespace zelv::scanner

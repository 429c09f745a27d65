/*
 * Finds the program's files that the current deployment no longer uses, and deletes some of them.
 * merge_key_of takes the key from a merged package's file name. unused_merged_files gathers the
 * keys of the deployed files' sources and lists every merge-folder entry whose key is not among
 * them, for the caller to act on. remove_stale_language_paks checks the folder name with
 * is_language_folder_name first, then deletes the pak-named files inside. A listing error ends a
 * walk early instead of being reported.
 */
#include "core/cleanup/stale_files.hpp"

#include <re2/re2.h>

#include <set>
#include <system_error>

#include "core/deploy/slots.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/util/ascii.hpp"

namespace zelv::cleanup {
namespace fs = std::filesystem;

std::optional<std::string> merge_key_of(std::string_view path) {
  // The key is the text between "merged_" and the next underscore, at least one character long.
  // For example, "MERGED_ab12_dir.vpk" gives "ab12": the prefix matches in any case, and the key
  // keeps its case as written.
  static const RE2 re("(?i)^merged_([^_]+)_");
  // Both separators are searched, so a path written with either one gives its last component.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string key;
  if (!RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), re, &key)) return std::nullopt;
  return key;
}

std::vector<fs::path> unused_merged_files(const fs::path& merge_dir, const std::optional<library::Deployed>& deployed) {
  // Keys of the merges the deployment still reads. A directory file and its archives share one
  // key, and the set holds it once.
  std::set<std::string> keep;
  if (deployed) {
    for (const auto& [name, file] : deployed->files)
      if (auto key = merge_key_of(file.src)) keep.insert(std::move(*key));
  }
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(merge_dir, ec);
  // A folder that is missing or cannot be read lists nothing, so nothing is deleted.
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = fsutil::file_name_string(it->path());
    auto key = merge_key_of(name);
    // Entries whose name gives no key are listed as unused along with those whose key is no longer
    // deployed.
    if (key && keep.contains(*key)) continue;
    out.push_back(merge_dir / it->path().filename());
  }
  return out;
}

bool is_language_folder_name(std::string_view name) {
  // "dota_russian" and "DOTA_English2" pass. "dota_" alone fails, because at least one letter or
  // digit must follow. "dota_addons" passes the pattern and is refused below.
  static const RE2 language_folder("(?i)^dota_[a-z0-9]+$");
  if (!RE2::FullMatch(re2::StringPiece(name.data(), name.size()), language_folder)) return false;
  // The pattern lets one add-on folder through: "dota_addons", the game's own, not a language.
  return !util::iequals_ascii(name, "dota_addons");
}

void remove_stale_language_paks(const fs::path& game_dir, std::string_view folder_name) {
  // Any other name returns before a path is built, so folders such as "dota" or "core" are never
  // listed.
  if (!is_language_folder_name(folder_name)) return;
  const fs::path folder = game_dir / fs::path(std::string(folder_name));
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Only names parse_pak_name accepts (pak02..pak99) are considered; pak00, pak01 and other
    // files stay.
    if (!deploy::parse_pak_name(it->path().filename().native())) continue;
    // Only files: a folder under a pak name is not one the program wrote.
    std::error_code type_ec;
    // symlink_status does not follow links, so a link named like a pak is removed as a link even
    // when it points at a folder.
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) continue;
    (void)fsutil::remove_path(it->path());
  }
}

}  // namespace zelv::cleanup

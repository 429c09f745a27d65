/*
 * Rebuilds a mod's record from its folder alone. The units are found by their "u<n>_dir.vpk" and
 * "u<n>_NNN.vpk" names, every file under "maps" is listed with its size, and paths.json is read as
 * a strict array of strings. rebuild_mod accepts the folder only when every check passes in turn:
 * unit numbers without gaps, each tree's archives present and long enough, no orphaned parts, and
 * a paths.json equal to the sorted paths taken from the trees and the maps files. The fingerprint
 * items, total size and file count are collected in the same pass.
 */
#include "core/importer/rebuild_mod.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/hero_detect.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/json/json.hpp"
#include "core/library/names.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/directory.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
namespace {

// Keyed by the number parsed from the file name, so an ordered walk from 0 visits units in their
// numbering.
struct RebuiltUnits {
  std::map<unsigned, std::string> dirs;                            // unit number -> "u<n>_dir.vpk"
  std::map<unsigned, std::map<std::uint16_t, std::string>> parts;  // unit number -> index -> name
};

std::optional<RebuiltUnits> rebuilt_units(const fs::path& folder) {
  static const RE2 dir_name(R"(^u(\d{1,6})_dir\.vpk$)");
  static const RE2 part_name(R"(^u(\d{1,6})_(\d{3})\.vpk$)");
  RebuiltUnits out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // Only regular files count: symlink_status does not follow links, so links and folders with
    // matching names are passed over.
    if (!fs::is_regular_file(it->symlink_status(kind_ec))) continue;
    const std::string name = fsutil::file_name_string(it->path());
    unsigned n = 0, index = 0;
    if (RE2::FullMatch(name, dir_name, &n))
      out.dirs[n] = name;
    else if (RE2::FullMatch(name, part_name, &n, &index))
      out.parts[n][static_cast<std::uint16_t>(index)] = name;
  }
  // An error while iterating ends the loop and fails the whole listing rather than returning part
  // of it.
  if (ec) return std::nullopt;
  return out;
}

struct RebuiltMapsFile {
  fs::path file;
  std::string lower_path;
  std::uint64_t size = 0;
};

// Every file under the mod's "maps" folder; none when one of them cannot be read.
std::optional<std::vector<RebuiltMapsFile>> rebuilt_maps_files(const fs::path& folder) {
  std::vector<RebuiltMapsFile> out;
  const fs::path maps = folder / "maps";
  std::error_code ec;
  // No maps folder, or a link in its place, means no maps files, which is not a failure.
  if (!fs::is_directory(fs::symlink_status(maps, ec))) return out;
  for (fs::recursive_directory_iterator it(maps, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    const auto status = it->symlink_status(kind_ec);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return std::nullopt;  // the build writes nothing else there
    const std::uint64_t size = fs::file_size(it->path(), kind_ec);
    if (kind_ec) return std::nullopt;
    // Relative to the mod folder with "/" separators, so a file keeps its "maps/..." prefix, as
    // paths.json lists it.
    std::string rel = it->path().lexically_relative(folder).generic_string();
    if (!util::is_valid_utf8(rel)) rel = util::utf8_lossy(rel);
    out.push_back({it->path(), util::to_lower(rel), size});
  }
  if (ec) return std::nullopt;
  return out;
}

std::optional<std::vector<std::string>> read_rebuilt_paths(const fs::path& folder) {
  auto text = fsutil::read_file(folder / "paths.json");
  if (!text) return std::nullopt;
  auto parsed = json::parse_strict(*text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& e : *parsed) {
    if (!e.is_string()) return std::nullopt;
    paths.push_back(e.get<std::string>());
  }
  return paths;
}

}  // namespace

std::optional<library::ModRec> rebuild_mod(const fs::path& folder) {
  const std::string id = fsutil::file_name_string(folder);
  if (!library::is_valid_mod_id(id)) return std::nullopt;
  auto listed = rebuilt_units(folder);
  if (!listed) return std::nullopt;
  auto maps = rebuilt_maps_files(folder);
  if (!maps) return std::nullopt;
  if (listed->dirs.empty() && maps->empty()) return std::nullopt;

  std::vector<std::string> paths;
  std::vector<library::Unit> units;
  std::vector<std::string> items;  // of the fingerprint
  std::uint64_t size = 0;
  // Example: units numbered {0, 2} give a map of size 2, so n = 1 is looked up, not found, and the
  // folder is refused.
  for (unsigned n = 0; n < listed->dirs.size(); ++n) {
    // Numbered from 0 without a gap, as the build numbers them.
    auto dir = listed->dirs.find(n);
    if (dir == listed->dirs.end()) return std::nullopt;
    // operator[] inserts an empty part map for a unit without parts, which is why the orphan check
    // below skips empty maps.
    const auto& parts = listed->parts[n];
    const fs::path dir_file = folder / dir->second;
    auto tree = read_unit_tree(dir_file, dir->second, [&](std::uint16_t used) { return parts.contains(used); });
    if (!tree) return std::nullopt;
    std::error_code ec;
    const std::uint64_t dir_size = fs::file_size(dir_file, ec);
    if (ec) return std::nullopt;
    std::map<std::uint16_t, std::uint64_t> part_sizes;
    library::Unit unit;
    unit.dir = dir->second;
    size += dir_size;
    for (const auto& [index, name] : parts) {
      const std::uint64_t part_size = fs::file_size(folder / name, ec);
      if (ec) return std::nullopt;
      part_sizes[index] = part_size;
      size += part_size;
      unit.parts.push_back(name);
    }
    // A package cut short is no whole mod.
    if (vpk::cut_file(*tree, dir_size, [&](std::uint16_t index) { return part_sizes[index]; })) return std::nullopt;
    // The directory file's digest stands for the whole unit in the fingerprint; parts are not
    // hashed.
    auto digest = fsutil::sha256_file(dir_file);
    if (!digest) return std::nullopt;
    items.push_back(std::move(*digest));
    for (const auto& e : tree->entries) paths.emplace_back(e.path);
    unit.files = tree->entries.size();
    units.push_back(std::move(unit));
  }
  // Parts of a unit that is not there are no part of a whole mod.
  for (const auto& [n, parts] : listed->parts)
    if (!parts.empty() && !listed->dirs.contains(n)) return std::nullopt;
  for (const RebuiltMapsFile& m : *maps) {
    paths.push_back(m.lower_path);
    size += m.size;
    // Maps files enter the fingerprint as "path:size", with the lower-cased path and its byte
    // size.
    items.push_back(fmt::format("{}:{}", m.lower_path, m.size));
  }
  sort_distinct_paths(paths);
  // paths.json is written after every file is in place: without it, or with other paths, the
  // build did not finish.
  if (read_rebuilt_paths(folder) != paths) return std::nullopt;

  std::vector<std::string> heroes = heroes_from_paths(paths);
  std::string category = categories::guess_category(std::nullopt, paths, heroes.size());
  library::ModRec mod;
  mod.id = id;
  mod.name = new_mod_name(std::nullopt, heroes, category);
  mod.categorySource = "guess";
  mod.category = std::move(category);
  mod.units = std::move(units);
  mod.hasMaps = !maps->empty();
  mod.fileCount = paths.size();
  mod.size = size;
  mod.heroes = std::move(heroes);
  mod.fingerprint = mod_fingerprint(std::move(items));
  mod.addedAt = fsutil::now_ms();
  mod.source = new_source("file");
  return mod;
}

}  // namespace zelv::importer

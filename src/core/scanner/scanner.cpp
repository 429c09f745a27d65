/*
 * Gathers mod candidates and turns them into JSON items. One direct pass over the game folder's
 * sub-folders finds VPK sets. walk fills shared vectors with the VPK candidates and zip archives
 * of each root. Zips are opened only afterwards and dropped when too large or without VPK sets.
 * The merged list is deduplicated by lower-cased path text, with the first candidate winning, and
 * each survivor is checked against the library's fingerprints.
 */
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "core/util/digest.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/guide.hpp"
#include "core/scanner/scanner.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/directory.hpp"
#include "i18n/i18n.hpp"

namespace zelv::scanner {
namespace fs = std::filesystem;

namespace {

// The game's own sub-folders: nothing in them was put there by the user.
constexpr std::array<std::string_view, 7> kNeverSearched = {
    "bin", "core", "dota", "dota_addons", "dota_lv", "dota_tempcontent", "dota_core"};

// Game language folders: their pak01_dir.vpk is the game's own language package.
constexpr std::array<std::string_view, 30> kLanguages = {
    "english", "russian",   "schinese",   "tchinese",  "koreana",    "japanese",   "brazilian", "spanish",
    "latam",   "french",    "german",     "italian",   "polish",     "portuguese", "czech",     "danish",
    "dutch",   "finnish",   "greek",      "hungarian", "norwegian",  "romanian",   "swedish",   "thai",
    "turkish", "ukrainian", "vietnamese", "bulgarian", "indonesian", "arabic"};

// Expects lower-cased input: "dota_english" matches, while "english" and "dota_english_old" do
// not.
bool is_language_folder(std::string_view lower) {
  if (!lower.starts_with("dota_")) return false;
  return std::ranges::find(kLanguages, lower.substr(5)) != kLanguages.end();
}

// The VPK sets lying directly in the game folder's sub-folders (other tools put mods there).
void game_folder_pass(const fs::path& game_dir, std::string_view mount_folder_name, std::vector<Candidate>& out) {
  // Names are compared lower-cased, so the skip list and the mount folder match whatever case the
  // disk uses.
  const std::string mount_lower = util::to_lower(mount_folder_name);
  std::error_code ec;
  for (fs::directory_iterator it(game_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // symlink_status looks at the entry itself, so a link to a folder is not followed.
    const fs::file_status own = it->symlink_status(sec);
    if (sec || !fs::is_directory(own)) continue;
    const fs::path& folder = it->path();
    const std::string folder_name = util::utf8_lossy(folder.filename().native());
    const std::string lower = util::to_lower(folder_name);
    if (std::ranges::find(kNeverSearched, lower) != kNeverSearched.end() || lower == mount_lower ||
        folder_name.starts_with('.'))
      continue;
    const bool language = is_language_folder(lower);
    std::error_code fec;
    // Looks only one level down, at files lying directly in each sub-folder.
    for (fs::directory_iterator f(folder, fec); !fec && f != end; f.increment(fec)) {
      const std::string native = f->path().filename().native();
      const std::string file_name = util::utf8_lossy(native);
      const std::string file_lower = util::to_lower(file_name);
      if (!file_lower.ends_with("_dir.vpk")) continue;
      // In a language folder only pak01_dir.vpk is skipped; other sets there are still offered.
      if (language && file_lower == "pak01_dir.vpk") continue;
      if (!vpk::is_vpk_file(f->path())) continue;
      Candidate c;
      c.path = f->path();
      // Example: mods/pak01_dir.vpk is named "mods", and mods/extra_dir.vpk is named "mods /
      // extra_dir.vpk".
      if (language)
        c.name = i18n::tr("{0} из {1}", {file_name, folder_name});
      else if (file_lower == "pak01_dir.vpk")
        c.name = folder_name;
      else
        c.name = folder_name + " / " + file_name;
      c.where = i18n::tr("Папка игры: {0}", {folder_name});
      c.kind = "vpk";
      // The native spelling is kept, so parts and sizes are looked up by the exact on-disk name.
      c.files.push_back(native);
      for (auto& part : sibling_parts(folder, native)) c.files.push_back(std::move(part));
      c.size = total_size(folder, c.files);
      out.push_back(std::move(c));
    }
  }
}

// A zip archive that holds VPK sets, described from its central directory and guide.
std::optional<Candidate> zip_candidate(const FoundZip& zip) {
  // The size is checked before describe_zip reads anything, so archives over kMaxZipSize, or of
  // unreadable size, are never opened.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(zip.path, ec);
  if (ec || size > kMaxZipSize) return std::nullopt;
  auto description = importer::describe_zip(zip.path);
  if (!description || description->units.empty()) return std::nullopt;
  Candidate c;
  c.path = zip.path;
  c.name = zip.file_name;
  // A ".zip" suffix in any case is dropped, so "Pack.ZIP" shows as "Pack".
  if (util::to_lower(c.name).ends_with(".zip")) c.name.resize(c.name.size() - 4);
  c.where = zip.label;
  c.size = size;
  c.kind = "zip";
  // contents stays none, and null in the item, when the guide lists nothing.
  if (!description->guide.empty()) {
    std::vector<std::string> names;
    for (auto& entry : description->guide) names.push_back(std::move(entry.name));
    c.contents = std::move(names);
  }
  c.vpk_count = description->units.size();
  return c;
}

// Whether the library holds a mod made of exactly this one VPK set (the fingerprint of such a mod
// is the digest of its directory file's digest).
bool is_known(const Candidate& c, const std::unordered_set<std::string>& fingerprints) {
  // Hashing reads the whole file, so it is skipped for zips, for oversized sets and when there are
  // no fingerprints. A read failure counts as unknown.
  if (c.kind != "vpk" || c.size > kMaxHashedSetSize || fingerprints.empty()) return false;
  auto digest = fsutil::sha256_file(c.path);
  if (!digest) return false;
  return fingerprints.contains(fsutil::sha256_text(*digest));
}

json::Value to_item(const Candidate& c, const std::string& path_text, bool known) {
  json::Value item = json::Value::object();
  item["id"] = item_id(path_text);
  item["kind"] = c.kind;
  item["path"] = path_text;
  item["name"] = c.name;
  item["where"] = c.where;
  item["size"] = c.size;
  item["known"] = known;
  if (c.kind == "zip") {
    // Only zip items carry contents and vpkCount.
    item["contents"] = c.contents ? json::Value(*c.contents) : json::Value(nullptr);
    item["vpkCount"] = c.vpk_count;
  }
  return item;
}

}  // namespace

std::string item_id(std::string_view path_text) {
  // Lower-casing first gives paths that differ only in case the same id, matching the
  // case-insensitive dedup below.
  const std::string lower = util::to_lower(path_text);
  return util::md5_hex(lower).substr(0, 12);
}

std::vector<json::Value> scan_for_mods(const std::optional<fs::path>& game_dir, std::string_view mount_folder_name,
                                       const std::optional<std::vector<ScanRoot>>& roots,
                                       const std::unordered_set<std::string>& fingerprints, const fs::path& data_dir) {
  std::vector<Candidate> game_items;
  if (game_dir) game_folder_pass(*game_dir, mount_folder_name, game_items);

  // An empty list stays empty and walks nothing; only an absent one falls back to the defaults.
  const std::vector<ScanRoot> root_list = roots ? *roots : default_roots();
  // This one pattern is shared by every walk, which uses it to skip archive parts.
  const RE2 part_pattern("(?i)_\\d{3}\\.vpk$");
  std::vector<Candidate> vpks;
  std::vector<FoundZip> zips;
  WalkContext context;
  context.part_pattern = &part_pattern;
  context.data_dir_key = data_dir_key(data_dir);
  context.vpks = &vpks;
  context.zips = &zips;
  for (const ScanRoot& root : root_list) {
    // A root inside the data folder is skipped whole, and walk repeats the check for sub-folders.
    if (inside_data_dir(root.path, context.data_dir_key)) continue;
    std::error_code ec;
    const fs::file_status st = fs::status(root.path, ec);
    if (ec || !fs::exists(st)) continue;
    context.label = root.label;
    // Each root gets a fresh counter, so kMaxEntriesPerRoot limits each root separately.
    std::uint64_t counter = 0;
    // "a/../b" and "b" name the same files: one spelling keeps the dedup by path text honest.
    walk(root.path.lexically_normal(), kWalkDepth, counter, context);
  }

  // This order decides which duplicate survives: game-folder sets come first, then root VPKs, then
  // zips.
  std::vector<Candidate> candidates = std::move(game_items);
  for (auto& c : vpks) candidates.push_back(std::move(c));
  for (const FoundZip& zip : zips)
    if (auto c = zip_candidate(zip)) candidates.push_back(std::move(*c));

  std::vector<json::Value> items;
  std::unordered_set<std::string> seen;
  for (const Candidate& c : candidates) {
    const std::string path_text = fsutil::path_string(c.path);
    std::string lower_path = util::to_lower(path_text);
    // The first candidate for a path, compared without case, keeps its name and where.
    if (!seen.insert(lower_path).second) continue;
    items.push_back(to_item(c, path_text, is_known(c, fingerprints)));
  }
  return items;
}

}  // namespace zelv::scanner

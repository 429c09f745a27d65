/*
 * Parses a mods.txt guide into named entries, each carrying its lower-cased file list and the
 * category of the heading above it, and describes a zip archive from its listing. The regexes are
 * compiled once in a function-local static and shared by parse_guide and is_vpk_dir_path.
 * parse_guide walks the text one line at a time. A heading line sets the category that every
 * following entry line inherits until the next heading. describe_zip opens the listing, collects
 * the VPK directory entries as units, and then reads the guide entry up to a size cap and parses
 * it.
 */
#include "core/importer/guide.hpp"

#include <re2/re2.h>

#include <array>
#include <utility>

#include "core/importer/zip.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::importer {
namespace {

// Unicode white space (RE2's \s covers ASCII only).
#define ZELV_WS "[" ZELV_UNICODE_SPACE "]"

struct GuidePatterns {
  RE2 skip{"(?i)total mods|generated|thanks for"};
  // A heading is a whole line ending in ':' with no earlier colon, and its first character is not
  // a bullet, arrow or dash. For example "Hero Effects:" captures "Hero Effects".
  RE2 heading{"^([^•➜>\\-][^:]*):$"};
  // The name is lazy, so it stops at the first arrow in any of the four spellings, and the spaces
  // around the arrow are not captured. For example "• Tree -> a.vpk, b.vpk" gives the name "Tree"
  // and the files "a.vpk, b.vpk".
  RE2 entry{"^[•*\\-]?" ZELV_WS "*(.+?)" ZELV_WS "*(?:➜|->|→|=>)" ZELV_WS "*(.+)$"};
  // Only whether the pattern matches is used. The captured prefix before "_dir.vpk" is ignored.
  RE2 vpk_dir{"(?i)(^|/)([^/]+)_dir\\.vpk$"};
};
#undef ZELV_WS

const GuidePatterns& guide_patterns() {
  static const GuidePatterns p;
  return p;
}

// The table is searched by a linear scan on whole, lower-cased keys. Singular and plural spellings
// map to the same category, so "Pedestals" and "pedestal" both give "pedestal". The array size
// must equal the number of rows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kHeadingCategories{{
    {"hud", "huds"},
    {"huds", "huds"},
    {"trees", "trees"},
    {"river", "river"},
    {"music", "music"},
    {"ranks", "ranks"},
    {"wards", "wards"},
    {"pings", "pings"},
    {"parts", "parts"},
    {"other", "other"},
    {"heroes", "heroes"},
    {"creeps", "creeps"},
    {"towers", "towers"},
    {"roshan", "roshan"},
    {"sounds", "sounds"},
    {"shaders", "shaders"},
    {"emblems", "emblems"},
    {"ancient", "ancient"},
    {"terrains", "terrains"},
    {"pedestal", "pedestal"},
    {"pedestals", "pedestal"},
    {"couriers", "couriers"},
    {"tormentor", "tormentor"},
    {"mega kill", "mega-kill"},
    {"mega kills", "mega-kill"},
    {"high five", "high-five"},
    {"hero items", "hero-items"},
    {"creep deny", "creep-deny"},
    {"announcers", "announcers"},
    {"item icons", "item-icons"},
    {"hero sounds", "hero-sounds"},
    {"backgrounds", "backgrounds"},
    {"effect packs", "ti-bp-effects"},
    {"hero effects", "herofx"},
    {"optimization", "optimization"},
    {"item effects", "item-effects"},
    {"ranged attack", "ranged-attack"},
    {"versus screens", "versus-screens"},
}};

// Lines that begin with box-drawing frame characters are decoration and are dropped before any
// pattern is tried.
bool starts_with_frame(std::string_view line) {
  for (std::string_view frame : {"╔", "╚", "═", "║"})
    if (line.starts_with(frame)) return true;
  return false;
}

// Both ',' and ';' separate names. Each piece is trimmed, lower-cased and loses one leading '!',
// and empty pieces are dropped. So "A.vpk; ;!B.vpk," yields "a.vpk" and "b.vpk".
std::vector<std::string> split_files(std::string_view list) {
  std::vector<std::string> files;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find_first_of(",;", start);
    std::string piece = util::to_lower(
        util::trim_space(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (piece.starts_with('!')) piece.erase(0, 1);
    if (!piece.empty()) files.push_back(std::move(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return files;
}

}  // namespace

std::optional<std::string> guide_heading_category(std::string_view heading) {
  std::string key = util::to_lower(util::trim_space(heading));
  for (const auto& [word, category] : kHeadingCategories)
    if (word == key) return std::string(category);
  return std::nullopt;
}

std::vector<GuideEntry> parse_guide(std::string_view text) {
  const GuidePatterns& p = guide_patterns();
  std::vector<GuideEntry> entries;
  std::optional<std::string> heading_category;
  std::size_t start = 0;
  // The condition is <= so that a last line without a trailing newline is still read. After that
  // line, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = util::trim_space(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || starts_with_frame(line)) continue;
    re2::StringPiece input(line.data(), line.size());
    // Skip is a partial match anywhere in the line. It is tested before the heading and entry
    // patterns, so a line containing one of those phrases is dropped even if it looks like an
    // entry.
    if (RE2::PartialMatch(input, p.skip)) continue;
    std::string heading;
    // A known heading replaces the current category. An unknown heading resets it to none, so the
    // entries under it carry no category.
    if (RE2::FullMatch(input, p.heading, &heading)) {
      heading_category = guide_heading_category(heading);
      continue;
    }
    re2::StringPiece name, files;
    // Lines that match neither a heading nor an entry are ignored.
    if (RE2::FullMatch(input, p.entry, &name, &files)) {
      entries.push_back(GuideEntry{
          std::string(util::trim_space(std::string_view(name.data(), name.size()))),
          split_files(std::string_view(files.data(), files.size())),
          heading_category,
      });
    }
  }
  return entries;
}

std::string_view entry_file_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string unit_name(std::string_view path) {
  std::string name = util::to_lower(entry_file_name(path));
  // One '!' is removed, the same as in split_files, so unit names compare equal to the file names
  // listed in the guide.
  if (name.starts_with('!')) name.erase(0, 1);
  return name;
}

bool is_vpk_dir_path(std::string_view path) {
  return RE2::PartialMatch(re2::StringPiece(path.data(), path.size()), guide_patterns().vpk_dir);
}

const ArchiveEntry* find_guide(std::span<const ArchiveEntry> entries) {
  for (const auto& e : entries)
    if (util::to_lower(entry_file_name(e.path)) == "mods.txt") return &e;
  return nullptr;
}

std::vector<VpkUnitInfo> zip_vpk_units(std::span<const ArchiveEntry> entries) {
  std::vector<VpkUnitInfo> units;
  for (const auto& e : entries)
    if (is_vpk_dir_path(e.path)) units.push_back(VpkUnitInfo{unit_name(e.path), e.size, e.crc});
  return units;
}

fsutil::FsResult<ZipDescription> describe_zip(const std::filesystem::path& path) {
  auto listing = open_zip(path);
  if (!listing) return std::unexpected(std::move(listing.error()));
  ZipDescription description;
  description.units = zip_vpk_units(listing->entries);
  if (const ArchiveEntry* guide = find_guide(listing->entries)) {
    // The read is capped at kGuideMaxBytes. A read failure fails the whole description, while an
    // archive without a guide leaves the guide empty.
    auto text = read_zip_entry(listing->archive.get(), *guide, kGuideMaxBytes);
    if (!text) return std::unexpected(std::move(text.error()));
    description.guide = parse_guide(*text);
  }
  return description;
}

}  // namespace zelv::importer

/*
 * Takes pak slots that another tool placed in a game mount folder into the library.
 * adopt_game_mods lists the slots with pak_groups and keys each directory file by size and CRC-32
 * with content_key. It drops slots whose key matches a file under the data folder
 * (held_content_keys). Keys that a recent Downloads archive member shares get their names from
 * adopt_infos. Each remaining slot is copied into a fresh work folder, imported, and passed to
 * target.add_mods; the maps folder follows as a terrain mod. add_adopted_mods is the library-side
 * step that drops records whose fingerprints are already held.
 */
#include "core/importer/adopt.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <set>
#include <system_error>

#include "core/deploy/slots.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/guide.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/library/incoming.hpp"
#include "core/library/operations.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace zelv::importer {

namespace fs = std::filesystem;
using fsutil::file_time_to_ms;
using fsutil::now_ms;
using fsutil::remove_path;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A work folder name that no earlier run left behind.
fs::path new_work_folder(const fs::path& data_dir) {
  // Starts at the current time and counts up on a clash, so if ".adopt-1000" exists, ".adopt-1001"
  // is tried next. A link, even a dangling one, counts as taken.
  std::int64_t ms = now_ms();
  for (;;) {
    fs::path p = data_dir / fmt::format(".adopt-{}", ms);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
    ++ms;
  }
}

// A failed import, or one that yields no mods, adds nothing and leaves no trace.
void import_and_add(const AdoptTarget& target, const fs::path& source, importer::ImportOptions options) {
  auto outcome = importer::import_path(source, target.library_dir, std::move(options));
  // Warnings are for a user who asked for an import; adoption tells nobody.
  if (outcome && !outcome->mods.empty()) target.add_mods(std::move(outcome->mods));
}

}  // namespace

std::optional<std::vector<PakGroup>> pak_groups(const fs::path& mount_folder) {
  std::error_code ec;
  fs::directory_iterator it(mount_folder, ec);
  // An unlistable folder gives none rather than an empty list, so callers can tell the two apart.
  if (ec) return std::nullopt;
  // Keyed by slot so the groups come out in slot order whatever the listing order.
  std::map<int, PakGroup> by_slot;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error partway through the listing ends it and keeps the slots found so far.
    if (ec) break;
    const std::string name = util::utf8_lossy(it->path().filename().native());
    auto pak = deploy::parse_pak_name(name);
    if (!pak) continue;
    PakGroup& group = by_slot[pak->slot];
    group.slot = pak->slot;
    // The part "dir" marks the directory file; any other part is a data part of the same slot.
    if (pak->part == "dir")
      group.dir = name;
    else
      group.parts.push_back(name);
  }
  std::vector<PakGroup> groups;
  // A slot with data parts but no directory file cannot be read, so it is dropped here.
  for (auto& [slot, group] : by_slot)
    if (!group.dir.empty()) groups.push_back(std::move(group));
  return groups;
}

bool copy_named_file(const fs::path& from, const fs::path& to, std::string_view name) {
  const fs::path file{std::string(name)};
  return static_cast<bool>(platform::copy_file(from / file, to / file, /*keep_mtime=*/false));
}

std::optional<ZipFile> next_zip_file(fs::directory_iterator& listing) {
  const fs::directory_iterator end;
  while (listing != end) {
    // The entry is copied before advancing, so it stays valid after the increment.
    const fs::directory_entry entry = *listing;
    std::error_code ec;
    listing.increment(ec);
    // A failed advance ends the listing after this entry instead of looping on the error.
    if (ec) listing = end;
    const std::string lower = util::to_lower(util::utf8_lossy(entry.path().filename().native()));
    if (!ends_with(lower, ".zip")) continue;
    std::error_code sec;
    const std::uintmax_t size = entry.file_size(sec);
    // Files whose size cannot be read are skipped, as are files of 2 GiB or more.
    if (sec || size >= kAdoptZipLimit) continue;
    std::error_code tec;
    const fs::file_time_type t = entry.last_write_time(tec);
    // An unreadable time becomes 0, which sorts the archive after all others.
    return ZipFile{entry.path(), tec ? 0.0 : file_time_to_ms(t)};
  }
  return std::nullopt;
}

std::vector<ZipFile> newest_zip_files(const fs::path& folder, std::size_t limit) {
  std::vector<ZipFile> zips;
  std::error_code ec;
  fs::directory_iterator listing(folder, ec);
  if (ec) return zips;
  while (auto zip = next_zip_file(listing)) zips.push_back(std::move(*zip));
  std::ranges::stable_sort(zips, [](const ZipFile& a, const ZipFile& b) { return a.mtime_ms > b.mtime_ms; });
  // The list is cut only after sorting, so the limit keeps the newest archives.
  if (zips.size() > limit) zips.resize(limit);
  return zips;
}

std::optional<std::string> content_key(const fs::path& file) {
  std::error_code ec;
  // The size is read before hashing and becomes the key's first half.
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  platform::ReadFile f;
  // A non-empty result from open means failure.
  if (f.open(file)) return std::nullopt;
  constexpr std::size_t kBuf = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuf]);
  // crc32_z with a null buffer gives the starting CRC value.
  uLong crc = crc32_z(0L, Z_NULL, 0);
  for (;;) {
    auto n = f.read(buf.get(), kBuf);
    // A read error gives no key at all; a zero-byte read marks the end of the file.
    if (!n) return std::nullopt;
    if (*n == 0) break;
    crc = crc32_z(crc, buf.get(), *n);
  }
  // For example, a 5-byte file whose CRC is 123 gives "5:123".
  return fmt::format("{}:{}", size, static_cast<std::uint32_t>(crc));
}

std::map<std::string, AdoptInfo> adopt_infos(std::span<const ZipFile> archives,
                                             const std::map<std::string, std::string>& pak_index) {
  std::map<std::string, AdoptInfo> infos;
  // With nothing to match against, no archive is opened.
  if (pak_index.empty()) return infos;
  for (const ZipFile& archive : archives) {
    auto description = importer::describe_zip(archive.path);
    if (!description) continue;
    for (const importer::VpkUnitInfo& unit : description->units) {
      // The key is built in the same form as content_key, so a member matches when its size and
      // CRC equal a pak directory file's.
      auto pak = pak_index.find(fmt::format("{}:{}", unit.size, unit.crc));
      // A pak already named by an earlier archive or unit is not renamed.
      if (pak == pak_index.end() || infos.contains(pak->second)) continue;
      std::vector<const importer::GuideEntry*> entries;
      for (const auto& entry : description->guide)
        if (std::ranges::find(entry.files, unit.name) != entry.files.end()) entries.push_back(&entry);
      // One guide entry gives its own name and category. Several give a pack name listing them
      // all. None leaves the pak open for later archives.
      if (entries.size() == 1) {
        infos.emplace(pak->second, AdoptInfo{entries[0]->name, entries[0]->category});
      } else if (entries.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < entries.size(); ++i) names += (i ? ", " : "") + entries[i]->name;
        infos.emplace(pak->second, AdoptInfo{i18n::tr("Сборка: {0}", {names}), std::string("pack")});
      }
    }
  }
  return infos;
}

void add_adopted_mods(library::Library& library, std::vector<library::ModRec> records) {
  std::vector<library::ModRec> fresh;
  for (auto& rec : records) {
    const bool held =
        library::find_mod_by_fingerprint(library.state.mods, rec.fingerprint) ||
        std::ranges::any_of(fresh, [&](const library::ModRec& f) { return f.fingerprint == rec.fingerprint; });
    if (held) {
      (void)library::remove_unrecorded(library.library_dir, rec.id);
      continue;
    }
    fresh.push_back(std::move(rec));
  }
  if (!fresh.empty()) library::add_mods(library, std::move(fresh));
}

fs::path default_downloads_dir() {
  fs::path p = platform::downloads_dir();
  return p.empty() ? fs::path("Downloads") : p;
}

std::set<std::string> held_content_keys(const fs::path& folder, const std::set<std::string>& keys) {
  std::set<std::uintmax_t> sizes;
  for (const std::string& key : keys) {
    std::uintmax_t size = 0;
    const auto colon = key.find(':');
    // Only the decimal size before the colon is used; keys without a parsable size are ignored.
    if (colon != std::string::npos && std::from_chars(key.data(), key.data() + colon, size).ec == std::errc())
      sizes.insert(size);
  }
  std::set<std::string> held;
  // With no sizes to look for, the folder is not walked.
  if (sizes.empty()) return held;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // An error on opening or advancing the walk ends it with what was found so far.
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Links are skipped, so nothing outside the folder is hashed through them.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::error_code size_ec;
    // Only a file of a pak's size can be its copy: the others are never read.
    if (!sizes.contains(it->file_size(size_ec)) || size_ec) continue;
    if (auto key = content_key(it->path()); key && keys.contains(*key)) held.insert(std::move(*key));
  }
  return held;
}

void adopt_game_mods(const AdoptTarget& target, const fs::path& mount_folder) {
  // Without a way into the library the built mods would only be orphan folders.
  if (!target.add_mods) return;
  auto groups = pak_groups(mount_folder);
  if (!groups || groups->empty()) return;

  // The keys parallel the groups by index. A slot whose key could not be computed is never treated
  // as the program's own.
  std::vector<std::optional<std::string>> keys;
  std::set<std::string> all_keys;
  for (const PakGroup& g : *groups) {
    keys.push_back(content_key(mount_folder / g.dir));
    if (keys.back()) all_keys.insert(*keys.back());
  }
  // The program's own paks (a library mod's set, the merged package, the text packages) are copies
  // of files it keeps in its data folder. A state that was lost forgets that it placed them; taken
  // in, they would stand in the library twice, the text packages among the mods. Clearing them from
  // the game loses nothing.
  const std::set<std::string> own = held_content_keys(target.data_dir, all_keys);
  std::vector<PakGroup> foreign;
  std::map<std::string, std::string> pak_index;
  for (std::size_t i = 0; i < groups->size(); ++i) {
    if (keys[i] && own.contains(*keys[i])) continue;
    // The directory name is lower-cased here and at the later lookup, so matches ignore case.
    if (keys[i]) pak_index[*keys[i]] = util::to_lower((*groups)[i].dir);
    foreign.push_back(std::move((*groups)[i]));
  }
  // A folder of the program's placements only: its maps are the program's too.
  if (foreign.empty()) return;
  groups = std::move(foreign);

  const std::vector<ZipFile> archives = newest_zip_files(target.downloads_dir);
  const std::map<std::string, AdoptInfo> infos = adopt_infos(archives, pak_index);

  const fs::path work = new_work_folder(target.data_dir);
  for (const PakGroup& g : *groups) {
    const fs::path slot_dir = work / std::to_string(g.slot);
    std::error_code ec;
    fs::create_directories(slot_dir, ec);
    if (ec) continue;
    // The directory file is copied first; the part loop stops at the first failed copy, and a
    // failed slot is not imported.
    bool failed = copy_named_file(mount_folder, slot_dir, g.dir);
    for (const auto& part : g.parts) {
      if (failed) break;
      failed = copy_named_file(mount_folder, slot_dir, part);
    }
    if (!failed) {
      importer::ImportOptions options;
      if (auto info = infos.find(util::to_lower(g.dir)); info != infos.end()) {
        options.name = info->second.name;
        options.category = info->second.category;
      }
      // "pack" is set even when no archive named the slot.
      options.category_source = "pack";
      options.source = importer::new_source("adopted");
      options.source->name = g.dir;
      import_and_add(target, slot_dir / g.dir, std::move(options));
    }
    // The copies are not needed once imported: a full mount folder would otherwise be held twice.
    (void)remove_path(slot_dir);
  }

  std::error_code ec;
  // The maps are imported straight from the mount folder with maps_only, without a copy in the
  // work folder.
  if (fs::exists(fs::symlink_status(mount_folder / "maps", ec)) && !ec) {
    importer::ImportOptions options;
    options.name = i18n::tr("Ландшафт");
    options.category = "terrains";
    options.category_source = "pack";
    options.source = importer::new_source("adopted");
    options.source->name = "maps";
    options.maps_only = true;
    import_and_add(target, mount_folder, std::move(options));
  }
  (void)remove_path(work);
}

}  // namespace zelv::importer

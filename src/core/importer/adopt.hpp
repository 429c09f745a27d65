#pragma once
// Taking into the library the pak files that someone else put into a mount folder, so they are not
// lost when the program fills that folder with its own paks. The paks are named after the mod
// packs they came from when those archives still lie in the user's Downloads folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/library.hpp"

namespace zelv::importer {

// The newest archives of the Downloads folder that are read for names.
inline constexpr std::size_t kAdoptArchiveCount = 15;
// Archives of this size or larger are not read.
inline constexpr std::uint64_t kAdoptZipLimit = std::uint64_t{2} << 30;

// One pak slot of a mount folder.
struct PakGroup {
  int slot = 0;                    // 2..99
  std::string dir;                 // its "pakNN_dir.vpk" as found, case kept
  std::vector<std::string> parts;  // its "pakNN_NNN.vpk" files as found, in listing order

  bool operator==(const PakGroup&) const = default;
};

// What an archive's guide says about one pak.
struct AdoptInfo {
  std::string name;
  std::optional<std::string> category;

  bool operator==(const AdoptInfo&) const = default;
};

struct ZipFile {
  std::filesystem::path path;
  double mtime_ms = 0;
};

// Where adoption reads and writes, and how its mods reach the library.
struct AdoptTarget {
  std::filesystem::path data_dir;       // the work folder ".adopt-<ms>" is made here
  std::filesystem::path library_dir;    // the adopted mods are built here
  std::filesystem::path downloads_dir;  // archives that may name the paks
  // Puts one import's records into the library. The caller takes the state lock around
  // library::add_mods; adoption itself holds no lock.
  std::function<void(std::vector<library::ModRec>)> add_mods;
};

// Adopts every pak slot (pak02 and up, with its parts) of the mount folder as one mod of source
// "adopted", and the folder's maps as one terrain mod (only when there are pak slots). A slot whose
// directory file has a copy in the data folder is the program's own placement and is passed over;
// when every slot is, nothing is adopted. The game's files are only read: copies are imported.
// Reports nothing; every failure skips only its own part.
void adopt_game_mods(const AdoptTarget& target, const std::filesystem::path& mount_folder);

// The pak slots of a mount folder in slot order; slots without a directory file are left out. None
// when the folder cannot be listed.
std::optional<std::vector<PakGroup>> pak_groups(const std::filesystem::path& mount_folder);

// Copies `from/name` to `to/name`, replacing a file there. True when the copy failed.
bool copy_named_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view name);

// Advances the listing to its next zip archive (a ".zip" name, any case, below the size limit)
// and yields it; none at the end of the listing.
std::optional<ZipFile> next_zip_file(std::filesystem::directory_iterator& listing);

// The folder's zip archives, newest first (equal times keep listing order), at most `limit`.
std::vector<ZipFile> newest_zip_files(const std::filesystem::path& folder, std::size_t limit = kAdoptArchiveCount);

// "<size>:<crc32>" of a file, both decimal; the same form is made from a zip member's listing.
std::optional<std::string> content_key(const std::filesystem::path& file);

// Those of `keys` that a file below `folder` has (links not followed); only files of a size that
// one of the keys names are read.
std::set<std::string> held_content_keys(const std::filesystem::path& folder, const std::set<std::string>& keys);

// What the archives' guides say about the paks of `pak_index` (content key -> lower-cased pak
// directory name), keyed by that name. Archives are read in the given order; the first that
// names a pak wins.
std::map<std::string, AdoptInfo> adopt_infos(std::span<const ZipFile> archives,
                                             const std::map<std::string, std::string>& pak_index);

// Adds adopted records with library::add_mods, leaving out those whose fingerprint the library
// already holds (their fresh folders are deleted): a mount folder may still hold the program's own
// paks of mods it has. Run under the state lock; saves the state once when something was added.
void add_adopted_mods(library::Library& library, std::vector<library::ModRec> records);

// The user's Downloads folder ("Downloads" relative to the working folder when it is unknown).
std::filesystem::path default_downloads_dir();

}  // namespace zelv::importer

// Adoption belongs to mod intake, above the file utilities; callers know it by this name too.
namespace zelv::fsutil {
using importer::adopt_game_mods;
}  // namespace zelv::fsutil

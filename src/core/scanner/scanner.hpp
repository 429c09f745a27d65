#pragma once
// Finding mod files that already lie on the computer: VPK sets in sub-folders of the game folder
// and, in the user's folders, VPK files and zip archives that hold VPK sets. Only reads the disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json/json.hpp"

namespace re2 {
class RE2;
}

namespace zelv::scanner {

// Files are taken from a root and from folders up to this many levels below it.
inline constexpr int kWalkDepth = 3;
// Directory entries looked at per root, all levels together.
inline constexpr std::uint64_t kMaxEntriesPerRoot = 6000;
// Larger zip archives are not opened.
inline constexpr std::uint64_t kMaxZipSize = std::uint64_t{2} << 30;
// Larger VPK sets are not hashed, so they are never marked as already in the library.
inline constexpr std::uint64_t kMaxHashedSetSize = (std::uint64_t{512} << 20) - 1;

// One folder to walk; `label` becomes the `where` of the items found under it.
struct ScanRoot {
  std::filesystem::path path;
  std::string label;

  bool operator==(const ScanRoot&) const = default;
};

// One mod file found, before it becomes an item of the answer.
struct Candidate {
  std::filesystem::path path;  // the "_dir.vpk" or single .vpk file, or the zip archive
  std::string name;
  std::string where;
  std::uint64_t size = 0;
  std::string kind;                                  // "vpk" or "zip"
  std::vector<std::string> files;                    // a VPK set's file names: the VPK file first, then its parts
  std::optional<std::vector<std::string>> contents;  // zip: the guide's mod names, none without any
  std::size_t vpk_count = 0;                         // zip: the number of VPK sets inside
};

// A zip archive met by the walk, examined after all roots are walked.
struct FoundZip {
  std::filesystem::path path;
  std::string file_name;
  std::string label;
};

// What one root's walk needs and fills.
struct WalkContext {
  const re2::RE2* part_pattern = nullptr;  // an archive part's name: "..._NNN.vpk"
  std::string label;
  // The program's data folder, lower-cased absolute text: never entered (empty: no such check).
  std::string data_dir_key;
  std::vector<Candidate>* vpks = nullptr;
  std::vector<FoundZip>* zips = nullptr;
};

// The items found, in this order: the game folder's VPK sets, the VPK sets of all roots, the zip
// archives of all roots; each path listed once. `game_dir` none: the game folder is not searched;
// `roots` none: the user's Downloads, Desktop and Documents; an empty list: no root at all. Roots
// inside the data folder are left out. Never fails: what cannot be read is passed over.
std::vector<json::Value> scan_for_mods(const std::optional<std::filesystem::path>& game_dir,
                                       std::string_view mount_folder_name,
                                       const std::optional<std::vector<ScanRoot>>& roots,
                                       const std::unordered_set<std::string>& fingerprints,
                                       const std::filesystem::path& data_dir);

// Walks one folder `depth` levels down, counting every readable entry in `counter`; stops once the
// counter is past the per-root limit.
void walk(const std::filesystem::path& folder, int depth, std::uint64_t& counter, WalkContext& context);

// The names of the archive parts ("<base>_NNN.vpk", any case) of the set "<base>_dir.vpk" in the
// folder, in listing order.
std::vector<std::string> sibling_parts(const std::filesystem::path& folder, std::string_view dir_name);

// The sum of the named files' sizes in the folder; an unreadable file counts 0.
std::uint64_t total_size(const std::filesystem::path& folder, std::span<const std::string> names);

// The user's Downloads, Desktop and Documents with their translated labels (relative names when
// the home folder is unknown).
std::vector<ScanRoot> default_roots();

// The roots of a ";"-separated folder list (the ZELV_SCAN_DIRS form): each non-empty piece, as it
// stands, labelled with its last path component.
std::vector<ScanRoot> split_scan_dirs(std::string_view text);
// The roots the environment sets: none when ZELV_SCAN_DIRS is unset or empty (use the defaults).
std::optional<std::vector<ScanRoot>> roots_from_env();

// The form in which walks compare folders with the data folder: its absolute text, lower-cased.
std::string data_dir_key(const std::filesystem::path& data_dir);
// Whether the path is the data folder or lies inside it (compared without regard to case,
// component by component); an empty key holds nothing.
bool inside_data_dir(const std::filesystem::path& path, std::string_view data_key);

// An item's id: the first 12 hex digits of the MD5 of the lower-cased path text.
std::string item_id(std::string_view path_text);

}  // namespace zelv::scanner

#pragma once
// Entry paths of VPK packages: splitting into the three tree strings, archive file names, and the
// check that an entry path stays inside the folder it is extracted to.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelv::vpk {

// The three tree strings of an entry path; " " stands for an empty part.
struct SplitPath {
  std::string ext;
  std::string dir;
  std::string name;
  bool operator==(const SplitPath&) const = default;
};

// "\" becomes "/"; the directory is what precedes the last "/", the name what follows it up to the
// last ".", the extension what follows that "."; case is kept.
SplitPath split_path(std::string_view path);

// The same three strings as views into `path`, whose separators must be "/" already.
struct SplitPathView {
  std::string_view ext;
  std::string_view dir;
  std::string_view name;
};
SplitPathView split_path_view(std::string_view path);

// The archive file of index `index` for the base text of a package ("<base>_NNN.vpk", at least
// three digits). The base is the directory file's path without its "_dir.vpk" ending.
std::filesystem::path archive_path(std::string_view base, std::uint32_t index);

// The base of the archive names of a directory file: the path without its last 8 characters when
// they read "_dir.vpk" in any letter case, else the whole path (native bytes, never re-encoded, so
// archives beside a file whose name is not valid UTF-8 are still found).
std::string archive_base(const std::filesystem::path& dir_path);

// True when `path` (an entry path of a package or an archive, "/" or "\" separators) names a file
// strictly inside the folder it is extracted to on every platform: not empty, relative (no leading
// separator, no drive letter or other ":"), no empty, ".", ".." or dots-and-blanks-only component
// (which Windows would fold into one of those), no NUL and no trailing separator.
bool is_safe_entry_path(std::string_view path);

// `root` joined with the components of `path`, or none when the path is not safe.
std::optional<std::filesystem::path> entry_target(const std::filesystem::path& root, std::string_view path);

}  // namespace zelv::vpk

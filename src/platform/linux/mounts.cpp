/*
 * Lists the folders from which a search of the local disks starts. parse_mount_table walks a mount
 * table line by line and splits off the first three whitespace-separated fields. It keeps the
 * mount point only when the third field is a disk file-system type, after undoing its octal
 * escapes. drive_roots feeds it the system's own table and appends the home folder. add_unique
 * skips empty paths and keeps the first of duplicates, so each root appears once in table order.
 */
#include "platform/mounts.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/known_folders.hpp"

namespace zelv::platform {
namespace fs = std::filesystem;
namespace {

// File systems that hold a user's disks. Pseudo file systems (proc, tmpfs, cgroup...), container
// layers (overlay), read-only images (squashfs of snaps) and network shares (which can hang a
// scan) are not searched.
constexpr std::array<std::string_view, 21> kDiskTypes = {
    "ext2", "ext3",  "ext4",    "btrfs", "xfs",   "f2fs",  "jfs", "reiserfs", "zfs", "bcachefs", "nilfs2",
    "ntfs", "ntfs3", "fuseblk", "vfat",  "msdos", "exfat", "hfs", "hfsplus",  "ufs", "udf"};

// Undoes the table's octal escapes ("\040" for a space, "\011" tab, "\012" newline, "\134" backslash).
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    auto oct = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    // The check i + 3 < size makes sure all three digits exist, so a trailing "\04" is copied as
    // plain text.
    if (field[i] == '\\' && i + 3 < field.size() && oct(i + 1) && oct(i + 2) && oct(i + 3)) {
      int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits can reach 511, so "\777" fails this check and the backslash and digits
      // are copied unchanged.
      if (v <= 255) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

void add_unique(std::vector<fs::path>& list, fs::path p) {
  if (p.empty()) return;
  if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(std::move(p));
}

}  // namespace

std::vector<fs::path> parse_mount_table(std::string_view text) {
  std::vector<fs::path> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    // After the last line pos passes the end and the loop stops, so a final newline adds no empty
    // line.
    pos = eol + 1;
    std::array<std::string_view, 3> fields;
    std::size_t n = 0, i = 0;
    // Only the device, mount point and type are split off; the options and the dump and pass
    // numbers are never looked at.
    while (n < fields.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i >= line.size()) break;
      std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      fields[n++] = line.substr(start, i - start);
    }
    // Blank or truncated lines with fewer than three fields are skipped.
    if (n < 3) continue;
    const std::string_view type = fields[2];
    if (std::find(kDiskTypes.begin(), kDiskTypes.end(), type) == kDiskTypes.end()) continue;
    std::string mount_point = unescape(fields[1]);
    // Mount points that are empty or not absolute, such as "none", are dropped.
    if (mount_point.empty() || mount_point.front() != '/') continue;
    add_unique(out, fs::path(std::move(mount_point)));
  }
  return out;
}

std::vector<fs::path> drive_roots() {
  // When the table cannot be read the text is empty, and only the home folder is returned.
  std::ifstream in("/proc/self/mounts");
  std::ostringstream ss;
  ss << in.rdbuf();
  std::vector<fs::path> roots = parse_mount_table(ss.str());
  // The home folder goes last and is dropped when it is already a mount point; an empty home path
  // adds nothing.
  add_unique(roots, home_dir());
  return roots;
}

}  // namespace zelv::platform

#include "core/importer/source_listing.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "core/importer/text_paths.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
using fsutil::FsResult;

namespace {

// Regular files and links are import candidates; a link to a pipe or a device is not (opening a
// pipe would wait for a writer forever).
// Whether `path` lies inside `root` (both made absolute with links resolved).
bool inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return false;
  auto t = target.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // the trailing "" of a path ending in a separator
    if (t == target.end() || *t != *b) return false;
  }
  return true;
}

// A regular file, or a link that stays inside `root`: to a file (followed) or to a folder (listed,
// never entered). A link that points out of the imported folder is skipped, so an import never
// copies what lies elsewhere on the computer.
bool is_listable_file(const fs::directory_entry& de, fs::file_status own, const fs::path& root) {
  if (fs::is_regular_file(own)) return true;
  if (!fs::is_symlink(own)) return false;
  std::error_code ec;
  fs::file_status target = de.status(ec);
  if (ec || !fs::exists(target) || !(fs::is_regular_file(target) || fs::is_directory(target))) return false;
  return inside(de.path(), root);
}

std::uint64_t listed_size(const fs::directory_entry& de) {
  std::error_code ec;
  auto n = de.file_size(ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

std::uint64_t path_size(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

// "_NNN.vpk" at the end of a lower-cased path: the archive index.
std::optional<std::uint32_t> part_suffix_index(std::string_view lower) {
  if (lower.size() < 8) return std::nullopt;
  std::string_view tail = lower.substr(lower.size() - 8);
  if (tail[0] != '_' || !tail.ends_with(".vpk")) return std::nullopt;
  std::uint32_t index = 0;
  for (char c : tail.substr(1, 3)) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return index;
}

}  // namespace

FsResult<void> list_folder(const fs::path& folder, std::string_view prefix, int depth,
                           std::vector<ArchiveEntry>& entries) {
  // The imported folder: `folder` less the levels already walked.
  fs::path root = folder;
  for (int i = 0; i < depth; ++i) root = root.parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& de = *it;
    std::string name = fsutil::file_name_string(de.path());
    std::string rel = prefix.empty() ? name : std::string(prefix) + "/" + name;
    std::error_code st_ec;
    fs::file_status own = de.symlink_status(st_ec);
    if (st_ec) continue;  // gone since the folder was read
    if (fs::is_directory(own)) {
      if (depth < kFolderDepthLimit && !name.starts_with(".zelv"))
        if (auto r = list_folder(de.path(), rel, depth + 1, entries); !r) return r;
      continue;
    }
    if (!is_listable_file(de, own, root)) continue;
    entries.push_back(ArchiveEntry{std::nullopt, std::move(rel), de.path(), listed_size(de), 0});
  }
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  return {};
}

FsResult<std::vector<ArchiveEntry>> list_vpk_set(const fs::path& path) {
  const std::string name = fsutil::file_name_string(path);
  const std::string lower = util::to_lower(name);
  std::vector<ArchiveEntry> entries;
  if (!lower.ends_with("_dir.vpk")) {
    // A single x.vpk is the unit x_dir.vpk without parts.
    std::string rel = lower.ends_with(".vpk") ? std::string(drop_last_chars(name, 4)) + "_dir.vpk" : name;
    entries.push_back(ArchiveEntry{std::nullopt, std::move(rel), path, path_size(path), 0});
    return entries;
  }
  entries.push_back(ArchiveEntry{std::nullopt, name, path, path_size(path), 0});
  const std::string base(drop_last_chars(name, 8));
  const RE2 part("(?i)^" + RE2::QuoteMeta(base) + "_\\d{3}\\.vpk$");
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& de = *it;
    std::error_code st_ec;
    fs::file_status own = de.symlink_status(st_ec);
    if (st_ec || fs::is_directory(own) || !is_listable_file(de, own, parent)) continue;
    std::string file = fsutil::file_name_string(de.path());
    if (RE2::FullMatch(file, part)) entries.push_back(ArchiveEntry{std::nullopt, file, de.path(), listed_size(de), 0});
  }
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  return entries;
}

PartIndex::PartIndex(std::span<const ArchiveEntry> entries) : entries_(entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string lower = util::to_lower(entries[i].path);
    auto index = part_suffix_index(lower);
    if (!index) continue;
    by_base_[util::to_lower(drop_last_chars(entries[i].path, 8))].push_back({i, *index});
  }
}

std::vector<PlanPart> PartIndex::parts_of(const ArchiveEntry& dir) const {
  std::vector<PlanPart> parts;
  const std::string_view base = drop_last_chars(dir.path, 8);
  auto found = by_base_.find(util::to_lower(base));
  if (found == by_base_.end()) return parts;
  std::vector<Candidate> chosen;
  for (const Candidate& c : found->second) {
    auto same = std::find_if(chosen.begin(), chosen.end(), [&](const Candidate& k) { return k.index == c.index; });
    if (same == chosen.end()) {
      chosen.push_back(c);
      continue;
    }
    bool exact_new = drop_last_chars(entries_[c.position].path, 8) == base;
    bool exact_old = drop_last_chars(entries_[same->position].path, 8) == base;
    if (exact_new && !exact_old) *same = c;
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const Candidate& a, const Candidate& b) { return a.position < b.position; });
  parts.reserve(chosen.size());
  for (const Candidate& c : chosen) parts.push_back(PlanPart{entries_[c.position], c.index});
  return parts;
}

std::vector<PlanPart> unit_parts(std::span<const ArchiveEntry> entries, const ArchiveEntry& dir) {
  return PartIndex(entries).parts_of(dir);
}

}  // namespace zelv::importer

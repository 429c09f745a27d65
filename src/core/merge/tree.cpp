/*
 * Builds the merged package's directory tree and writes it out as bytes. build_tree groups entries
 * by extension and then by directory, keeping the order in which each group was first seen, and
 * stores views into the entries' paths. write_split_tree serializes that tree and gives each file
 * an archive number and offset as it goes. It advances the SplitCursor and appends each file's
 * archive number to cursor.archives in the same order the records are written. The cursor is
 * changed even when writing fails partway.
 */
#include "core/merge/tree.hpp"

#include <string_view>
#include <unordered_map>

#include "core/vpk/bytes.hpp"
#include "core/vpk/paths.hpp"
#include "core/vpk/vpk.hpp"
#include "i18n/i18n.hpp"

namespace zelv::merge {
namespace {

// The path a tree file stands for, for messages.
std::string joined(const ExtGroup& g, const DirGroup& d, const TreeFile& f) {
  std::string p;
  // " " stands for an empty part in the tree, so it is left out: dir " ", name "readme" and ext
  // "txt" give "readme.txt".
  if (d.dir != " ") p.append(d.dir).push_back('/');
  p.append(f.name);
  if (g.ext != " ") p.append(".").append(g.ext);
  return p;
}

}  // namespace

std::vector<ExtGroup> build_tree(const std::vector<MergeEntry>& entries) {
  std::vector<ExtGroup> groups;
  // ext_index maps an extension to its position in groups. dir_index runs parallel to groups, one
  // map per group, from directory to position in that group's dirs.
  std::unordered_map<std::string_view, std::size_t> ext_index;
  std::vector<std::unordered_map<std::string_view, std::size_t>> dir_index;
  // Entries of one folder mostly follow each other: the previous entry's group is tried first.
  std::size_t last_ext = 0, last_dir = 0;
  bool have_last = false;
  for (const MergeEntry& e : entries) {
    const vpk::SplitPathView p = vpk::split_path_view(e.path);
    // Consecutive entries of the same extension and directory skip both hash lookups.
    if (!have_last || groups[last_ext].ext != p.ext || groups[last_ext].dirs[last_dir].dir != p.dir) {
      // The candidate index is groups.size(), which is exactly where the push_back below places a
      // new group. dir_index is grown alongside it so the two stay aligned.
      auto [eit, ext_new] = ext_index.try_emplace(p.ext, groups.size());
      if (ext_new) {
        groups.push_back({p.ext, {}});
        dir_index.emplace_back();
      }
      last_ext = eit->second;
      ExtGroup& g = groups[last_ext];
      auto [dit, dir_new] = dir_index[last_ext].try_emplace(p.dir, g.dirs.size());
      if (dir_new) g.dirs.push_back({p.dir, {}});
      last_dir = dit->second;
      have_last = true;
    }
    // The file's name view stays valid only as long as the entry's path buffer.
    groups[last_ext].dirs[last_dir].files.push_back({p.name, e.source, e.entry, e.size, e.crc});
  }
  return groups;
}

std::expected<std::string, std::string> write_split_tree(const std::vector<ExtGroup>& tree, SplitCursor& cursor,
                                                         std::uint64_t limit) {
  // Counts each string with its terminator, one extra zero byte per directory and per extension
  // group, each file's record, and the final zero byte, so `out` is sized up front.
  std::size_t estimate = 1;
  for (const ExtGroup& g : tree) {
    estimate += g.ext.size() + 2;
    for (const DirGroup& d : g.dirs) {
      estimate += d.dir.size() + 2;
      for (const TreeFile& f : d.files) estimate += f.name.size() + 1 + vpk::kEntryRecordSize;
    }
  }
  std::string out;
  out.reserve(estimate);
  for (const ExtGroup& g : tree) {
    vpk::push_cstr(out, g.ext);
    for (const DirGroup& d : g.dirs) {
      vpk::push_cstr(out, d.dir);
      for (const TreeFile& f : d.files) {
        // The record's length is 32 bits; a larger file would be listed with a wrong length.
        if (f.size > kU32Max)
          return std::unexpected(i18n::tr("Файл {0} больше 4 ГБ, в VPK такой не записать", {joined(g, d, f)}));
        vpk::push_cstr(out, f.name);
        // A fresh archive is opened only when the current one already holds data. A file larger
        // than the limit therefore sits alone at offset 0: with a 1 GiB limit, a 0.2 GiB file at
        // 0.9 GiB moves to the next archive, while a 3 GiB file stays at offset 0.
        if (cursor.offset != 0 && cursor.offset + f.size > limit) {
          // Archive numbers stop below the one that means "inside the directory file".
          if (cursor.archive + 1 >= vpk::kDirArchive)
            return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
          ++cursor.archive;
          cursor.offset = 0;
        }
        // With a limit above 32 bits, an offset could outgrow the record's field.
        if (cursor.offset > kU32Max) return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
        // Recorded in tree order, so the data can later be copied in the same order as the
        // records.
        cursor.archives.push_back(cursor.archive);
        vpk::push_entry_record(out, f.crc, cursor.archive, static_cast<std::uint32_t>(cursor.offset),
                               static_cast<std::uint32_t>(f.size));
        cursor.offset += f.size;
      }
      out.push_back('\0');
    }
    out.push_back('\0');
  }
  out.push_back('\0');
  // The whole tree must fit a 32-bit size.
  if (out.size() > kU32Max) return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
  return out;
}

}  // namespace zelv::merge

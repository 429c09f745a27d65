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
  if (d.dir != " ") p.append(d.dir).push_back('/');
  p.append(f.name);
  if (g.ext != " ") p.append(".").append(g.ext);
  return p;
}

}  // namespace

std::vector<ExtGroup> build_tree(std::vector<MergeEntry> entries) {
  std::vector<ExtGroup> groups;
  std::unordered_map<std::string, std::size_t> ext_index;
  std::vector<std::unordered_map<std::string, std::size_t>> dir_index;
  for (MergeEntry& e : entries) {
    vpk::SplitPath sp = vpk::split_path(e.path);
    auto [eit, ext_new] = ext_index.try_emplace(sp.ext, groups.size());
    if (ext_new) {
      groups.push_back({std::move(sp.ext), {}});
      dir_index.emplace_back();
    }
    ExtGroup& g = groups[eit->second];
    auto& dirs = dir_index[eit->second];
    auto [dit, dir_new] = dirs.try_emplace(sp.dir, g.dirs.size());
    if (dir_new) g.dirs.push_back({std::move(sp.dir), {}});
    g.dirs[dit->second].files.push_back({std::move(sp.name), e.source, e.entry, e.size, e.crc});
    // Free the path now: peak memory stays at one copy of the names.
    std::string().swap(e.path);
  }
  return groups;
}

std::expected<std::string, std::string> write_split_tree(const std::vector<ExtGroup>& tree, SplitCursor& cursor,
                                                         std::uint64_t limit) {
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
        if (cursor.offset != 0 && cursor.offset + f.size > limit) {
          // Archive numbers stop below the one that means "inside the directory file".
          if (cursor.archive + 1 >= vpk::kDirArchive)
            return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
          ++cursor.archive;
          cursor.offset = 0;
        }
        if (cursor.offset > kU32Max) return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
        cursor.archives.push_back(cursor.archive);
        vpk::push_u32(out, f.crc);
        vpk::push_u16(out, 0);
        vpk::push_u16(out, cursor.archive);
        vpk::push_u32(out, static_cast<std::uint32_t>(cursor.offset));
        vpk::push_u32(out, static_cast<std::uint32_t>(f.size));
        vpk::push_u16(out, vpk::kEntryTerminator);
        cursor.offset += f.size;
      }
      out.push_back('\0');
    }
    out.push_back('\0');
  }
  out.push_back('\0');
  if (out.size() > kU32Max) return std::unexpected(i18n::tr("Склеенный пакет слишком большой"));
  return out;
}

}  // namespace zelv::merge

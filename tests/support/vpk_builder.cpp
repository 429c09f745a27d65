/*
 * Writes VPK directory and archive files from a list of entries kept in memory. add splits a path
 * into extension, directory and name, and add_raw stores the entry. layout builds the tree and, in
 * the same pass, appends each file's bytes beyond its preload to the directory data or to its
 * numbered archive, recording the offset where they land. dir_bytes puts the header before the
 * tree and the directory data, and write saves the directory file plus one file per archive index.
 */
#include "support/vpk_builder.hpp"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

namespace zelv::test {

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  // Least significant byte first, so 0x01020304 gives the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::uint32_t crc32_of(std::string_view data) {
  return static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const unsigned char*>(data.data()), data.size()));
}

std::string vpk_header(std::uint32_t version, std::uint32_t tree_size) {
  std::string h = le32(0x55AA1234) + le32(version) + le32(tree_size);
  if (version == 2) h += std::string(16, '\0');
  return h;
}

VpkBuilder& VpkBuilder::add(std::string_view path, std::string data, std::uint16_t archive, std::uint16_t preload) {
  const auto slash = path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  // An empty part is stored as a single space: "readme" gives ext " ", dir " " and name "readme".
  auto part = [](std::string_view s) { return s.empty() ? std::string(" ") : std::string(s); };
  return add_raw({part(ext), part(dir), part(name), std::move(data), archive, preload, {}});
}

VpkBuilder& VpkBuilder::add_raw(Entry e) {
  // Preload bytes are taken from data, so their count cannot exceed the data's length.
  if (e.preload > e.data.size()) throw std::invalid_argument("preload longer than the data");
  entries_.push_back(std::move(e));
  return *this;
}

VpkBuilder::Layout VpkBuilder::layout() const {
  // extension -> (directory -> entry indexes), both in order of first appearance.
  struct Dir {
    std::string name;
    std::vector<std::size_t> files;
  };
  struct Ext {
    std::string name;
    std::vector<Dir> dirs;
    std::unordered_map<std::string, std::size_t> index;
  };
  std::vector<Ext> exts;
  std::unordered_map<std::string, std::size_t> ext_index;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // emplace keeps the first index for a repeated extension or directory, which produces the
    // order of first appearance.
    auto [it, fresh] = ext_index.emplace(e.ext, exts.size());
    if (fresh) exts.push_back({e.ext, {}, {}});
    Ext& x = exts[it->second];
    auto [dit, dfresh] = x.index.emplace(e.dir, x.dirs.size());
    if (dfresh) x.dirs.push_back({e.dir, {}});
    x.dirs[dit->second].files.push_back(i);
  }
  Layout out;
  for (const Ext& x : exts) {
    out.tree += x.name + '\0';
    for (const Dir& d : x.dirs) {
      out.tree += d.name + '\0';
      for (std::size_t i : d.files) {
        const Entry& e = entries_[i];
        // Entries with archive kVpkInDir follow the tree in the directory file. Every other
        // archive index gets its own buffer, created on first use.
        std::string& sink = e.archive == kVpkInDir ? out.dir_data : out.archives[e.archive];
        const std::string rest = e.data.substr(e.preload);
        out.tree += e.name + '\0';
        out.tree += le32(e.crc.value_or(crc32_of(e.data)));
        out.tree += le16(e.preload);
        out.tree += le16(e.archive);
        // The offset is the sink's size before appending, so entries in one archive lie back to
        // back: entries with 10 and then 6 bytes beyond the preload get offsets 0 and 10.
        out.tree += le32(static_cast<std::uint32_t>(sink.size()));
        out.tree += le32(static_cast<std::uint32_t>(rest.size()));
        out.tree += le16(0xFFFF);
        out.tree += e.data.substr(0, e.preload);
        sink += rest;
      }
      // An empty string ends each directory's file list, another ends each extension's directory
      // list, and a final one ends the whole tree.
      out.tree += '\0';
    }
    out.tree += '\0';
  }
  out.tree += '\0';
  return out;
}

std::string VpkBuilder::tree_bytes() const { return layout().tree; }

std::string VpkBuilder::dir_bytes() const {
  Layout l = layout();
  std::string h = vpk_header(version_, static_cast<std::uint32_t>(l.tree.size()));
  // The first of the version 2 extra sizes, at byte 12, takes the length of the data stored in the
  // directory file.
  if (version_ == 2) h.replace(12, 4, le32(static_cast<std::uint32_t>(l.dir_data.size())));
  return h + l.tree + l.dir_data;
}

std::map<std::uint16_t, std::string> VpkBuilder::archive_bytes() const { return layout().archives; }

std::filesystem::path VpkBuilder::write(const std::filesystem::path& folder, std::string_view stem) const {
  std::filesystem::create_directories(folder);
  auto put = [](const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
  };
  const auto dir = folder / (std::string(stem) + "_dir.vpk");
  put(dir, dir_bytes());
  for (const auto& [index, bytes] : archive_bytes()) {
    char name[32];
    // The index is padded to three digits with zeros, so archive 3 is written as "<stem>_003.vpk".
    std::snprintf(name, sizeof name, "_%03u.vpk", static_cast<unsigned>(index));
    put(folder / (std::string(stem) + name), bytes);
  }
  return dir;
}

}  // namespace zelv::test

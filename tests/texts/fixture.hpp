#pragma once
// Small game folders for the texts tests: a "dota/pak01_dir.vpk" (and optionally a core folder and
// add-on texts) built byte by byte, and reading back what the program packed.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/vpk/archive.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {

using Files = std::vector<std::pair<std::string, std::string>>;

// "<game>/<folder>/pak01_dir.vpk" holding the files.
inline std::filesystem::path write_pak(const std::filesystem::path& game, const Files& files,
                                       const char* folder = "dota") {
  VpkBuilder b;
  for (const auto& [path, data] : files) b.add(path, data);
  std::filesystem::create_directories(game / folder);
  return b.write(game / folder, "pak01");
}

inline void set_mtime_ms(const std::filesystem::path& p, std::int64_t ms) {
  using namespace std::chrono;
  std::filesystem::last_write_time(p, file_clock::from_sys(sys_time<milliseconds>(milliseconds(ms))));
}

// Every file of a package by path, read with the program's reader.
inline std::map<std::string, std::string> package_files(const std::filesystem::path& vpk) {
  std::map<std::string, std::string> out;
  auto a = vpk::open_archive(vpk);
  if (!a) return out;
  for (const auto& e : a->entries) {
    auto bytes = vpk::read_entry(*a, e);
    out[std::string(e.path)] = bytes ? *bytes : std::string("<unreadable>");
  }
  return out;
}

// A localization text with the usual header, the given lines inside "Tokens".
inline std::string loc_text(std::string_view language, const std::vector<std::string>& lines,
                            std::string_view eol = "\n") {
  std::string out = "\"lang\"";
  out += eol;
  out += "{";
  out += eol;
  out += "\t\"Language\"\t\t\"";
  out += language;
  out += "\"";
  out += eol;
  out += "\t\"Tokens\"";
  out += eol;
  out += "\t{";
  out += eol;
  for (const auto& l : lines) {
    out += "\t\t";
    out += l;
    out += eol;
  }
  out += "\t}";
  out += eol;
  out += "}";
  out += eol;
  return out;
}

}  // namespace zelv::test

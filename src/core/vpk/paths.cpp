#include "core/vpk/paths.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"

namespace zelv::vpk {

SplitPathView split_path_view(std::string_view path) {
  // An empty string would end a list in the tree: " " stands for an empty part.
  auto part = [](std::string_view s) { return s.empty() ? std::string_view(" ") : s; };
  const auto slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = rest.rfind('.');
  const std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return {part(ext), part(dir), part(name)};
}

SplitPath split_path(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  const SplitPathView v = split_path_view(p);
  return {std::string(v.ext), std::string(v.dir), std::string(v.name)};
}

std::filesystem::path archive_path(std::string_view base, std::uint32_t index) {
  return std::filesystem::path(fmt::format("{}_{:03}.vpk", base, index));
}

std::string archive_base(const std::filesystem::path& dir_path) {
  const std::string& text = dir_path.native();
  // The last 8 characters (not bytes): the Kelvin sign lower-cases to "k", so "_dir.vp\u212A"
  // counts as the ending too.
  std::size_t start = text.size();
  for (int chars = 0; chars < 8 && start > 0; ++chars) {
    start = util::utf8_char_start(text, start - 1);
  }
  if (util::to_lower(std::string_view(text).substr(start)) == "_dir.vpk") return text.substr(0, start);
  return text;
}

bool is_safe_entry_path(std::string_view path) {
  if (path.empty()) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  // ":" makes a drive letter ("C:x" is relative to drive C's current folder) or an alternate data
  // stream on Windows; no package path needs it.
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find_first_of("/\\", start);
    std::string_view comp = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Empty (leading, doubled or trailing separator), ".", ".." and names Windows trims to those.
    bool only_dots_blanks = std::all_of(comp.begin(), comp.end(), [](char c) { return c == '.' || c == ' '; });
    if (comp.empty() || only_dots_blanks) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<std::filesystem::path> entry_target(const std::filesystem::path& root, std::string_view path) {
  if (!is_safe_entry_path(path)) return std::nullopt;
  std::filesystem::path out = root;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find_first_of("/\\", start);
    out /= std::filesystem::path(
        std::string(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace zelv::vpk

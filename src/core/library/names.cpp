/*
 * Validates names that later become path components: mod ids, unit archive names, preview names,
 * plain relative paths and game subfolders. Every check is a pure string test over ASCII bytes.
 * The two unit-name checks share the "u<n>_" prefix parser unit_rest, and has_valid_names combines
 * the id, unit and preview checks for one record. is_valid_mod_folder adds a language-folder
 * exclusion on top of is_valid_game_subfolder.
 */
#include "core/library/names.hpp"

#include "core/util/ascii.hpp"

#include "core/language/language.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/library/records.hpp"

namespace zelv::library {
namespace {

// An empty string is not all digits, so a name like "u_dir.vpk" has no number and fails.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), util::ascii_digit); }

// "u<n>_" followed by `rest`; returns `rest` or nothing.
std::optional<std::string_view> unit_rest(std::string_view name) {
  // "u0_" is the shortest acceptable prefix. For "u12_dir.vpk", `us` is 3, `n` is "12" and the
  // rest is "dir.vpk".
  if (name.size() < 3 || name[0] != 'u') return std::nullopt;
  std::size_t us = name.find('_', 1);
  if (us == std::string_view::npos) return std::nullopt;
  std::string_view n = name.substr(1, us - 1);
  // The unit number is one to nine digits.
  if (!all_digits(n) || n.size() > 9) return std::nullopt;
  return name.substr(us + 1);
}

}  // namespace

bool is_valid_mod_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return util::ascii_alnum(c) || c == '_' || c == '-'; });
}

bool is_valid_unit_dir(std::string_view name) {
  auto rest = unit_rest(name);
  return rest && *rest == "dir.vpk";
}

bool is_valid_unit_part(std::string_view name) {
  auto rest = unit_rest(name);
  if (!rest || !rest->ends_with(".vpk")) return false;
  // With ".vpk" removed, the index must be 3 to 10 digits: "u3_007.vpk" passes, while "u3_7.vpk"
  // and "u3_dir.vpk" fail.
  std::string_view index = rest->substr(0, rest->size() - 4);
  return index.size() >= 3 && index.size() <= 10 && all_digits(index);
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Only control bytes, DEL and the three separators are refused, so bytes of 0x80 and above
    // (UTF-8 text) pass.
    return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':';
  });
}

// Each segment between slashes must be a plain file name, so a leading, trailing or doubled slash
// makes an empty segment and fails: "a/b" passes, "a//b" and "/a" fail.
bool is_plain_relative_path(std::string_view path) {
  if (path.empty()) return false;
  for (;;) {
    std::size_t slash = path.find('/');
    if (!is_plain_file_name(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

bool is_valid_preview_name(std::string_view name) { return is_plain_file_name(name); }

bool has_valid_names(const ModRec& mod) {
  if (!is_valid_mod_id(mod.id)) return false;
  for (const auto& unit : mod.units) {
    if (!is_valid_unit_dir(unit.dir)) return false;
    for (const auto& part : unit.parts)
      if (!is_valid_unit_part(part)) return false;
  }
  // A mod without a preview passes on its id and units alone.
  return !mod.preview || is_valid_preview_name(*mod.preview);
}

bool is_valid_game_subfolder(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (!std::all_of(name.begin(), name.end(),
                   [](char c) { return util::ascii_alnum(c) || c == '_' || c == '-' || c == '.'; }))
    return false;
  // "Dota" or "CORE" are refused as well, because the comparison ignores letter case.
  return !util::iequals_ascii(name, "dota") && !util::iequals_ascii(name, "core");
}

bool is_valid_mod_folder(std::string_view name) {
  if (!is_valid_game_subfolder(name)) return false;
  constexpr std::string_view kPrefix = "dota_";
  // Only names longer than "dota_" are looked at here; "dota_" by itself passes. The suffix is
  // compared, ignoring case, with every game language id and with the carrier language of
  // "english".
  if (name.size() > kPrefix.size() && util::iequals_ascii(name.substr(0, kPrefix.size()), kPrefix)) {
    // The game loads "dota_<language>" folders itself, for every game language and for the carrier
    // language of English.
    std::string_view lang = name.substr(kPrefix.size());
    for (const auto& l : language::game_languages())
      if (util::iequals_ascii(lang, l.id)) return false;
    if (util::iequals_ascii(lang, language::carrier_language("english"))) return false;
  }
  return true;
}

}  // namespace zelv::library

/*
 * Holds the fixed table of game languages and the answers built on it: the table as JSON, the
 * carrier for a language, the language read from Steam's app manifest through the KeyValues
 * parser, a size-and-time signature of a file, and the English text files found by walking
 * folders. One case-insensitive pattern serves both finding English file names and rewriting them
 * to the carrier's names. Directory walks ignore errors: an unreadable folder adds nothing, and a
 * listing that fails part way keeps what it has already found.
 */
#include "core/language/language.hpp"

#include <re2/re2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/fsutil/fsutil.hpp"
#include "core/util/utf8.hpp"
#include "core/keyvalues/keyvalues.hpp"

namespace zelv::language {
namespace fs = std::filesystem;
namespace {

constexpr std::array<GameLanguage, 27> kLanguages{{
    {"english", "English"},
    {"russian", "Русский"},
    {"ukrainian", "Українська"},
    {"german", "Deutsch"},
    {"french", "Français"},
    {"spanish", "Español"},
    {"latam", "Español (Latinoamérica)"},
    {"portuguese", "Português"},
    {"brazilian", "Português (Brasil)"},
    {"polish", "Polski"},
    {"czech", "Čeština"},
    {"turkish", "Türkçe"},
    {"italian", "Italiano"},
    {"schinese", "简体中文"},
    {"tchinese", "繁體中文"},
    {"koreana", "한국어"},
    {"japanese", "日本語"},
    {"thai", "ไทย"},
    {"vietnamese", "Tiếng Việt"},
    {"swedish", "Svenska"},
    {"finnish", "Suomi"},
    {"danish", "Dansk"},
    {"norwegian", "Norsk"},
    {"hungarian", "Magyar"},
    {"romanian", "Română"},
    {"greek", "Ελληνικά"},
    {"bulgarian", "Български"},
}};

const RE2& english_re() {
  // The group captures the extension as written so the rename can put it back: "x_English.TXT"
  // matches with the group "TXT".
  static const RE2 re("(?i)_english\\.(txt|vtt)$");
  return re;
}

// Milliseconds rounded to a whole number; not-a-number becomes 0, the signed 64-bit range saturates.
std::int64_t round_ms(double ms) {
  if (std::isnan(ms)) return 0;
  const double r = std::round(ms);
  // The bound is 2^63 as a double, the first value past the range; -2^63 itself fits and maps to
  // the same minimum. For example, 1.5 gives 2 and -1.5 gives -2, since halves round away from
  // zero.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The parent as a user means it: none for a root or an empty path.
std::optional<fs::path> parent_of(const fs::path& p) {
  if (!p.has_relative_path()) return std::nullopt;
  // A trailing separator leaves no file name, so it is trimmed first: "a/b/" counts as "a/b",
  // whose parent is "a", while "/" has no parent at all.
  fs::path trimmed = p.has_filename() ? p : p.parent_path();
  if (!trimmed.has_relative_path()) return std::nullopt;
  return trimmed.parent_path();
}

bool is_real_dir(const fs::directory_entry& e) {
  std::error_code ec;
  // symlink_status reads the entry itself, so a link to a folder counts as a file and is not
  // descended; an entry whose status cannot be read also counts as a file.
  auto st = e.symlink_status(ec);
  return !ec && fs::is_directory(st) && !fs::is_symlink(st);
}

void find_english(const fs::path& folder, int depth, std::vector<fs::path>& out) {
  // Depth 0 is the folder passed in, so folders down to six levels below it are listed and the
  // seventh level is cut off.
  if (depth == 7) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_real_dir(*it)) {
      find_english(it->path(), depth + 1, out);
      continue;
    }
    // The native name is converted to UTF-8 text, with invalid bytes replaced, before the pattern
    // sees it.
    const std::string name = util::utf8_lossy(it->path().filename().native());
    if (RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), english_re())) out.push_back(it->path());
  }
}

void walk(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = util::utf8_lossy(it->path().filename().native());
    // Prefix "a" and name "b.txt" give "a/b.txt"; with an empty prefix the name stands alone.
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    if (is_real_dir(*it))
      walk(it->path(), rel, out);
    else
      out.push_back(std::move(rel));
  }
}

}  // namespace

std::span<const GameLanguage> game_languages() { return kLanguages; }

bool is_game_language(std::string_view id) {
  for (const auto& l : kLanguages)
    if (l.id == id) return true;
  return false;
}

json::Value list_languages() {
  json::Value out = json::Value::array();
  for (const auto& l : kLanguages) {
    json::Value row = json::Value::object();
    row["id"] = std::string(l.id);
    row["label"] = std::string(l.label);
    out.push_back(std::move(row));
  }
  return out;
}

std::string carrier_language(std::string_view language) {
  if (language == "english") return "dutch";
  return std::string(language);
}

std::optional<std::string> game_language_from_manifest(const fs::path& game_dir) {
  std::optional<fs::path> dir = game_dir;
  // Three parent steps turn "/a/b/c/d" into "/a"; a root reached earlier ends the loop with none.
  for (int i = 0; i < 3 && dir; ++i) dir = parent_of(*dir);
  if (!dir) return std::nullopt;
  auto bytes = fsutil::read_file(*dir / "appmanifest_570.acf");
  // A file that is not valid UTF-8 gives none rather than a partly read value.
  if (!bytes || !util::is_valid_utf8(*bytes)) return std::nullopt;
  std::string_view text = *bytes;
  // Without removing these three leading bytes, they would form or join the first bare word, shift
  // the pairing of keys and values, and the path lookup would miss.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = keyvalues::kv_get_string(keyvalues::parse_keyvalues(text), {"AppState", "UserConfig", "language"});
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string file_sig(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return "-";
  const auto time = fs::last_write_time(file, ec);
  if (ec) return "-";
  // A 1024-byte file whose time converts to 5000.4 ms gives "1024:5000".
  return fmt::format("{}:{}", size, round_ms(fsutil::file_time_to_ms(time)));
}

std::string game_texts_sig(const fs::path& game_dir) { return file_sig(game_dir / "dota" / "pak01_dir.vpk"); }

std::string english_to_carrier_name(std::string_view name) {
  std::string out(name);
  // Replace changes only the first match, and \1 puts back the extension as it was written, so
  // "a_ENGLISH.Vtt" becomes "a_dutch.Vtt".
  RE2::Replace(&out, english_re(), "_dutch.\\1");
  return out;
}

std::vector<fs::path> find_english_files(const fs::path& folder) {
  std::vector<fs::path> out;
  find_english(folder, 0, out);
  return out;
}

std::vector<std::string> walk_files(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> out;
  walk(folder, std::string(prefix), out);
  return out;
}

}  // namespace zelv::language

/*
 * Shared helpers, mostly stateless text, date and settings helpers. mod_path_lists is the one that
 * works through the controller. It first fills the path lists from the library's cache under the
 * state lock. It then reads the missing paths.json files with the lock released, and finally
 * stores them back under a second lock. read_enabled_mod_paths uses it only to warm that cache.
 */
#include "controller/runtime/helpers.hpp"

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_time.hpp"

namespace zelv::controller {

std::string error_text(const fsutil::FsError& error) {
  // Only Busy and DiskFull replace the error's own text; every other kind passes error.text
  // through unchanged.
  switch (error.kind) {
    case fsutil::FsErrorKind::Busy:
      return i18n::tr("Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) и попробуй ещё раз.");
    case fsutil::FsErrorKind::DiskFull:
      return i18n::tr("На диске закончилось место");
    default:
      return error.text;
  }
}

std::string trimmed_name(std::string_view text, std::size_t max_chars) {
  // Trimming comes before the cut, so leading spaces do not use up `max_chars`.
  return std::string(util::utf8_prefix(util::trim_space(text), max_chars));
}

std::vector<library::PathList> mod_path_lists(ControllerState& ctl, const std::vector<std::string>& ids) {
  std::vector<library::PathList> lists(ids.size());
  {
    auto st = ctl.lock_state();
    // Each id gets its cached list here; an id whose paths are not cached yet stays empty and is
    // read below.
    for (std::size_t i = 0; i < ids.size(); ++i) lists[i] = library::cached_mod_paths(st->library, ids[i]);
  }
  std::vector<std::size_t> read;  // indexes of the lists read now
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (lists[i]) continue;
    // Read with no lock held, so a long paths.json does not stall other threads waiting on the
    // state.
    lists[i] = library::read_mod_paths(ctl.library_dir, ids[i]);
    read.push_back(i);
  }
  if (!read.empty()) {
    auto st = ctl.lock_state();
    // Each answer takes the list that remember_mod_paths returns rather than the one just read.
    for (std::size_t i : read) lists[i] = library::remember_mod_paths(st->library, ids[i], lists[i]);
  }
  return lists;
}

void read_enabled_mod_paths(ControllerState& ctl) {
  std::vector<std::string> missing;
  {
    auto st = ctl.lock_state();
    for (const library::ModRec* m : library::enabled_mods(st->library))
      if (!library::cached_mod_paths(st->library, m->id)) missing.push_back(m->id);
  }
  // Only fills the cache; the returned lists are dropped.
  if (!missing.empty()) (void)mod_path_lists(ctl, missing);
}

std::string human_size(std::uint64_t bytes) {
  constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  // Below 1024 the byte count is shown as is. For example, 3,670,016 bytes is 3.5 × 1024 × 1024
  // and so falls in the megabyte branch as "3.5 МБ".
  if (bytes < kKb) return i18n::tr("{0} Б", {fmt::format("{}", bytes)});
  const double b = static_cast<double>(bytes);
  if (bytes < kMb) return i18n::tr("{0} КБ", {fmt::format("{:.0f}", b / kKb)});
  if (bytes < kGb) return i18n::tr("{0} МБ", {fmt::format("{:.1f}", b / kMb)});
  return i18n::tr("{0} ГБ", {fmt::format("{:.2f}", b / kGb)});
}

std::string today_string(std::chrono::year_month_day date) {
  // The month and day are zero-padded to two digits and the year to four.
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string today_string() { return today_string(platform::local_date(std::chrono::system_clock::now())); }

std::optional<std::filesystem::path> documents_dir() {
  auto p = platform::documents_dir();
  // An empty path from the platform means the system reports no Documents folder.
  if (p.empty()) return std::nullopt;
  return p;
}

bool needs_english_fix(const library::Library& library) {
  const auto& s = library.state.settings;
  // The comparison is exact, so "English" does not match, and the gameinfo mount never needs the
  // fix.
  return s.mount != "gameinfo" && s.gameLang == "english";
}

void set_choice_setting(const json::Value& patch, std::string_view key,
                        std::initializer_list<std::string_view> allowed, json::Value& out) {
  // Anything other than a listed string leaves `out` untouched. For example, with allowed {"dark",
  // "light"}, the patch {"theme": "Dark"} changes nothing, as do a number or a missing key.
  if (!patch.is_object()) return;
  auto it = patch.find(std::string(key));
  if (it == patch.end() || !it->is_string()) return;
  const auto& value = it->get_ref<const std::string&>();
  for (auto a : allowed) {
    if (value == a) {
      out[std::string(key)] = value;
      return;
    }
  }
}

}  // namespace zelv::controller

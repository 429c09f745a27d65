/*
 * Turns file errors and byte counts into the user's translated texts.
 */
#include "controller/runtime/user_texts.hpp"

#include <fmt/format.h>

#include "i18n/i18n.hpp"

namespace zelv::controller {

std::string error_text(const fsutil::FsError& error) {
  switch (error.kind) {
    case fsutil::FsErrorKind::Busy:
      return i18n::tr("Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) и попробуй ещё раз.");
    case fsutil::FsErrorKind::DiskFull: return i18n::tr("На диске закончилось место");
    // Any other kind passes the error's own text through as it is.
    default: return error.text;
  }
}

std::string human_size(std::uint64_t bytes) {
  constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  // Below 1024 the exact count is shown, e.g. 512 gives "512 Б".
  if (bytes < kKb) return i18n::tr("{0} Б", {fmt::format("{}", bytes)});
  const double b = static_cast<double>(bytes);
  if (bytes < kMb) return i18n::tr("{0} КБ", {fmt::format("{:.0f}", b / kKb)});
  // Example: 1572864 bytes is 1.5 MiB and gives "1.5 МБ".
  if (bytes < kGb) return i18n::tr("{0} МБ", {fmt::format("{:.1f}", b / kMb)});
  return i18n::tr("{0} ГБ", {fmt::format("{:.2f}", b / kGb)});
}

}  // namespace zelv::controller

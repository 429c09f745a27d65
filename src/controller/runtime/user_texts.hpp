#pragma once
// Texts for the user that many request handlers and background jobs write: a file error's and a
// size's.
#include <cstdint>
#include <string>

#include "core/fsutil/fsutil.hpp"

namespace zelv::controller {

// The user's text of a file error: Busy and DiskFull have their own (translated) texts, every
// other kind its own message.
std::string error_text(const fsutil::FsError& error);

// A size for the user in units of 1024: "{0} Б", "{0} КБ" (no decimals), "{0} МБ" (one decimal),
// "{0} ГБ" (two decimals); the number is formatted first, then given to the translated pattern.
std::string human_size(std::uint64_t bytes);

}  // namespace zelv::controller

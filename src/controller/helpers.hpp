#pragma once
// Small operations several request handlers and background jobs share: error and size texts, the
// date for file names, the Documents folder, the English-fix rule and the choice settings.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"

namespace zelv::controller {

// The user's text of a file error: Busy and DiskFull have their own (translated) texts, every
// other kind its own message.
std::string error_text(const fsutil::FsError& error);

// A size for the user in units of 1024: "{0} Б", "{0} КБ" (no decimals), "{0} МБ" (one decimal),
// "{0} ГБ" (two decimals); the number is formatted first, then given to the translated pattern.
std::string human_size(std::uint64_t bytes);

// The date as "%Y-%m-%d"; without an argument, today's local date.
std::string today_string(std::chrono::year_month_day date);
std::string today_string();

// The user's Documents folder; none when the system reports none.
std::optional<std::filesystem::path> documents_dir();

// A name the user typed (a mod's, a profile's): white space (Unicode) trimmed at both ends, then
// its first `max_chars` characters.
std::string trimmed_name(std::string_view text, std::size_t max_chars);

// The English-text fix is needed: the language mount with the game language exactly "english".
bool needs_english_fix(const library::Library& library);

// When `patch` holds `key` with a string equal (byte for byte) to one of `allowed`, puts that
// string under `key` into the object `out` (replacing an earlier entry); otherwise does nothing.
void set_choice_setting(const json::Value& patch, std::string_view key,
                        std::initializer_list<std::string_view> allowed, json::Value& out);

}  // namespace zelv::controller

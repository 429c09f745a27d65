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
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"
#include "core/library/operations.hpp"

namespace zelv::controller {

class ControllerState;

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

// The mods' path lists (library::mod_paths), the files not read yet read without the state lock:
// a paths.json can be long and a library holds hundreds. Takes the state lock twice at most.
std::vector<library::PathList> mod_path_lists(ControllerState& ctl, const std::vector<std::string>& ids);
// The same for the enabled mods, before a view or conflict list is built under the state lock.
void read_enabled_mod_paths(ControllerState& ctl);

// When `patch` holds `key` with a string equal (byte for byte) to one of `allowed`, puts that
// string under `key` into the object `out` (replacing an earlier entry); otherwise does nothing.
void set_choice_setting(const json::Value& patch, std::string_view key,
                        std::initializer_list<std::string_view> allowed, json::Value& out);

}  // namespace zelv::controller

#pragma once
// Translation of the program's messages. Every user-visible text is written in Russian where it is
// produced and passed through tr(), which substitutes the English text when English is selected.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::i18n {

// The text translated for the current language, then its "{N}" placeholders filled.
std::string tr(std::string_view text, std::initializer_list<std::string_view> args = {});
std::string tr(std::string_view text, std::span<const std::string> args);

// Fills "{N}" placeholders with the arguments; anything that is not a valid placeholder for these
// arguments stays as written, and inserted arguments are not scanned again.
std::string format(std::string_view text, std::initializer_list<std::string_view> args);
std::string format(std::string_view text, std::span<const std::string_view> args);

// Names for the inside of a quoted "«{0}»" placeholder, several joined so that each stands in its own
// quotes in the current language: «A», «B» in Russian, “A”, “B” in English.
std::string join_quoted(std::span<const std::string> names);

// "<n> <word>" for a counted word given by its dictionary key "one|few|many" (the Russian forms for
// 1, 2-4 and 5 or more, by the Russian rule); in English the entry's "one|many". As the page's plural().
std::string plural(std::uint64_t n, std::string_view forms);

// "ru" or "en".
std::string current_lang();
// "en" selects English; any other value selects Russian.
void set_lang(std::string_view lang);

// The whole dictionary (keys in the asset's order) when English is selected, else an empty object.
json::Value dictionary_for_ui();
// The parsed dictionary (parsed once per process; an empty object when the asset is unreadable).
const json::Value& load_dictionary();

// The raw bytes of the dictionary compiled into the program.
std::string_view embedded_dictionary();

// The answer of the request method `i18n`: {lang, dict}.
json::Value i18n_answer();

}  // namespace zelv::i18n

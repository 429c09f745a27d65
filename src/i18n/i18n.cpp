/*
 * Translates the program's source texts into English when English is selected, using an embedded
 * JSON dictionary parsed once on first use. A process-wide flag under a shared mutex holds the
 * language and every lookup reads it, so set_lang affects later calls. tr looks a text up and
 * fills numbered placeholders with format; plural picks a number form.
 */
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelv::assets {
std::string_view dictionary();
}

namespace zelv::i18n {
namespace {

std::shared_mutex g_lang_mutex;
bool g_english = false;

// Built in place by a function-local static: concurrent first callers wait for the one parse, and the
// lookup's views point into `ordered`, which never moves or changes afterwards.
struct Dictionary {
  json::Value ordered = json::Value::object();
  std::unordered_map<std::string_view, std::string_view> lookup;

  Dictionary() {
    auto parsed = json::parse(assets::dictionary());
    // A dictionary that fails to parse or is not an object leaves ordered empty, so every lookup
    // misses and texts stay as written.
    if (parsed && parsed->is_object()) ordered = std::move(*parsed);
    lookup.reserve(ordered.size());
    // Only string values enter the lookup; other entries stay in ordered but tr never uses them.
    for (const auto& [k, v] : ordered.items())
      if (v.is_string()) lookup.emplace(k, v.get_ref<const std::string&>());
  }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
};

const Dictionary& dictionary() {
  static const Dictionary dict;
  return dict;
}

bool english() {
  std::shared_lock lock(g_lang_mutex);
  return g_english;
}

}  // namespace

std::string format(std::string_view text, std::span<const std::string_view> args) {
  // Without args even a well-formed {0} stays literal.
  if (args.empty() || text.find('{') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      std::size_t j = i + 1;
      std::size_t index = 0;
      bool overflow = false;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        // Digits past the overflow point are still consumed but mark the placeholder invalid, so
        // it is copied as written.
        if (index > (SIZE_MAX - 9) / 10)
          overflow = true;
        else
          index = index * 10 + static_cast<std::size_t>(text[j] - '0');
        ++j;
      }
      // Needs at least one digit, a closing brace and an index below the argument count: with args
      // ["3", "5"], "{1} of {0}" gives "5 of 3", while "{2}", "{}" and "{x}" stay as written.
      if (j > i + 1 && j < text.size() && text[j] == '}' && !overflow && index < args.size()) {
        out += args[index];
        i = j + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string format(std::string_view text, std::initializer_list<std::string_view> args) {
  return format(text, std::span<const std::string_view>(args.begin(), args.size()));
}

namespace {
std::string_view translated(std::string_view text) {
  if (!english()) return text;
  const auto& lookup = dictionary().lookup;
  auto it = lookup.find(text);
  return it == lookup.end() ? text : it->second;
}
}  // namespace

std::string tr(std::string_view text, std::initializer_list<std::string_view> args) {
  return format(translated(text), args);
}

std::string tr(std::string_view text, std::span<const std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return format(translated(text), std::span<const std::string_view>(views));
}

std::string join_quoted(std::span<const std::string> names) {
  // Only the separators are added; the caller supplies the outer quotes. No names gives an empty
  // string.
  const std::string_view sep = english() ? "”, “" : "», «";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += sep;
    out += names[i];
  }
  return out;
}

std::string plural(std::uint64_t n, std::string_view forms) {
  auto split = [](std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
      const std::size_t bar = text.find('|', start);
      out.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
      if (bar == std::string_view::npos) return out;
      start = bar + 1;
    }
  };
  const std::string count = std::to_string(n);
  if (english()) {
    const auto& lookup = dictionary().lookup;
    // The English forms are found by the whole source forms string; a missing or empty entry falls
    // back to the rules below.
    if (auto it = lookup.find(forms); it != lookup.end() && !it->second.empty()) {
      const auto en = split(it->second);
      return count + " " + std::string(n == 1 || en.size() < 2 ? en[0] : en[1]);
    }
  }
  const auto ru = split(forms);
  const std::uint64_t m10 = n % 10, m100 = n % 100;
  std::size_t form = 2;
  // Traced: 1, 21, 101 take form 0; 2, 23, 104 form 1; 5, 11, 12, 14, 112 form 2. When fewer forms
  // are given, the last one is used.
  if (m10 == 1 && m100 != 11)
    form = 0;
  else if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14))
    form = 1;
  return count + " " + std::string(ru[std::min(form, ru.size() - 1)]);
}

std::string current_lang() { return english() ? "en" : "ru"; }

void set_lang(std::string_view lang) {
  std::unique_lock lock(g_lang_mutex);
  // Any value but "en" selects the source language.
  g_english = lang == "en";
}

const json::Value& load_dictionary() { return dictionary().ordered; }

std::string_view embedded_dictionary() { return assets::dictionary(); }

// Outside English the page gets an empty object, since the source texts are shown unchanged.
json::Value dictionary_for_ui() { return english() ? dictionary().ordered : json::Value::object(); }

json::Value i18n_answer() {
  // One read of the language, so `lang` and `dict` always agree.
  const bool en = english();
  json::Value out = json::Value::object();
  out["lang"] = en ? "en" : "ru";
  out["dict"] = en ? dictionary().ordered : json::Value::object();
  return out;
}

}  // namespace zelv::i18n

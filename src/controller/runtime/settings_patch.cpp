/*
 * Builds a fresh object from a settings patch, keeping only known keys with acceptable values.
 * Anything unlisted, of the wrong type or rejected is dropped silently rather than reported.
 * Switches become booleans through `arg_bool`, and choices go through `set_choice_setting`.
 * `updateUrl` goes through `update_url_allowed`, while `favorites` and `gameLang` have their own
 * checks. A patch that is not an object gives an empty object.
 */
#include "controller/runtime/settings_patch.hpp"

#include <array>
#include <string>

#include "controller/runtime/args.hpp"
#include "core/language/language.hpp"
#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"

namespace zelv::controller {
namespace {

// The keys stored as on/off switches; the array size must equal the number of names listed.
constexpr std::array<std::string_view, 11> kSwitches = {
    "autoRepair", "notifications", "liquid",    "closeToTray", "autostart",      "newsNotify",
    "autoUpdate", "animatedBg",    "onboarded", "usageStats",  "autoUpdateMods",
};

// Counts entries kept, not entries examined: skipped items do not use up the limit.
constexpr std::size_t kMaxFavorites = 2000;
// Measured in bytes of the string, not in characters.
constexpr std::size_t kMaxFavoriteBytes = 200;

// The truth value of any JSON value: null and false are false, a number unless it is zero, a string
// unless it is empty, an array or object always.
bool truth(const json::Value& v) { return arg_bool(json::Value::array({v}), 0); }

// Accepts "localhost", "[::1]", or any host starting "127." and made only of digits and dots. The
// digits are not checked as octets, so "127.1" passes too.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

std::string text_or_empty(const json::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

void set_choice_setting(const json::Value& patch, std::string_view key, std::initializer_list<std::string_view> allowed,
                        json::Value& out) {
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

bool update_url_allowed(std::string_view url) {
  std::string_view rest;
  bool https = false;
  if (url.size() >= 8 && util::iequals_ascii(url.substr(0, 8), "https://")) {
    https = true;
    rest = url.substr(8);
  } else if (url.size() >= 7 && util::iequals_ascii(url.substr(0, 7), "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // Length after the scheme is counted in code points, not bytes. A Unicode space anywhere rejects
  // the address, and so does a length over 300.
  std::size_t chars = 0;
  while (!rest.empty()) {
    if (util::is_unicode_space(util::pop_code_point(rest))) return false;
    if (++chars > 300) return false;
  }
  if (chars < 3) return false;
  // Plain http carries the update feed without protection; only a server on this machine may use it.
  return https || is_loopback_host(net::url_host(url));
}

json::Value clean_settings_patch(const json::Value& patch) {
  json::Value clean = json::Value::object();
  if (!patch.is_object()) return clean;
  for (std::string_view key : kSwitches) {
    auto it = patch.find(std::string(key));
    if (it != patch.end()) clean[std::string(key)] = truth(*it);
  }
  set_choice_setting(patch, "theme", {"system", "light", "dark"}, clean);
  set_choice_setting(patch, "wallpaper", {"aurora", "sunset", "ocean", "graphite", "ember", "midnight", "nebula"},
                     clean);
  set_choice_setting(patch, "ui", {"kestrow", "glass", "classic", "dota", "float"}, clean);
  set_choice_setting(patch, "accent", {"blue", "purple", "pink", "red", "orange", "green", "teal"}, clean);
  set_choice_setting(patch, "uiLang", {"ru", "en"}, clean);
  set_choice_setting(patch, "mount", {"language", "gameinfo"}, clean);

  if (auto it = patch.find("updateUrl"); it != patch.end()) {
    // A non-string value becomes empty text, so it clears the setting to null just as an empty
    // string does.
    const std::string raw = text_or_empty(*it);
    const std::string_view trimmed = util::trim_space(raw);
    // A non-empty address that is refused leaves `updateUrl` out of the result altogether.
    if (trimmed.empty())
      clean["updateUrl"] = nullptr;
    else if (update_url_allowed(trimmed))
      clean["updateUrl"] = std::string(trimmed);
  }
  // A `favorites` that is not an array is left out; an array always replaces the whole list, even
  // when every item is dropped.
  if (auto it = patch.find("favorites"); it != patch.end() && it->is_array()) {
    json::Value list = json::Value::array();
    for (const auto& item : *it) {
      if (list.size() >= kMaxFavorites) break;
      if (!item.is_string()) continue;
      const auto& s = item.get_ref<const std::string&>();
      if (s.empty() || s.size() > kMaxFavoriteBytes) continue;
      list.push_back(s);
    }
    clean["favorites"] = std::move(list);
  }
  // The value is copied as given, once `is_game_language` accepts it.
  if (auto it = patch.find("gameLang");
      it != patch.end() && it->is_string() && language::is_game_language(it->get_ref<const std::string&>())) {
    clean["gameLang"] = *it;
  }
  return clean;
}

}  // namespace zelv::controller

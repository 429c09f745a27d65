#include "controller/wiring/settings_change.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "controller/runtime/args.hpp"
#include "controller/runtime/autostart.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/helpers.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/language/language.hpp"
#include "core/library/settings_record.hpp"
#include "core/library/state_file.hpp"
#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

constexpr std::array<std::string_view, 11> kSwitches = {
    "autoRepair", "notifications", "liquid",   "closeToTray", "autostart",      "newsNotify",
    "autoUpdate", "animatedBg",    "onboarded", "usageStats", "autoUpdateMods",
};

constexpr std::size_t kMaxFavorites = 2000;
constexpr std::size_t kMaxFavoriteBytes = 200;

// The truth value of any JSON value: null and false are false, a number unless it is zero, a string
// unless it is empty, an array or object always.
bool truth(const json::Value& v) { return arg_bool(json::Value::array({v}), 0); }

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

std::string text_or_empty(const json::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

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
    const std::string raw = text_or_empty(*it);
    const std::string_view trimmed = util::trim_space(raw);
    if (trimmed.empty()) clean["updateUrl"] = nullptr;
    else if (update_url_allowed(trimmed)) clean["updateUrl"] = std::string(trimmed);
  }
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
  if (auto it = patch.find("gameLang"); it != patch.end() && it->is_string() &&
                                        language::is_game_language(it->get_ref<const std::string&>())) {
    clean["gameLang"] = *it;
  }
  return clean;
}

bool switch_ui_lang(ControllerState& ctl, std::string_view lang) {
  const std::string_view next = lang == "en" ? "en" : "ru";
  if (i18n::current_lang() == next) return false;
  i18n::set_lang(next);
  // A status message was written in the old language: the next sync writes it again in the new one.
  if (ctl.lock_state()->status.error) schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true);
  if (auto effects = ctl.settings_effects.get()) effects->ui_lang_changed();
  return true;
}

json::Value update_settings(ControllerState& ctl, const json::Value& patch) {
  const json::Value clean = clean_settings_patch(patch);
  // One change at a time from the merge through the last effect: two calls at once can never leave
  // the window or the autostart entry following the value that was stored first.
  std::lock_guard serial(ctl.settings_change_mutex);

  bool connection_changed = false;
  std::optional<std::string> save_error;
  library::Settings settings;
  {
    auto st = ctl.lock_state();
    auto& lib = st->library;
    const json::Value before = library::settings_to_value(lib.state.settings);
    json::Value after = before;
    for (const auto& [key, value] : clean.items()) after[key] = value;
    if (auto read = library::settings_from_value(after)) lib.state.settings = std::move(*read);
    if (auto saved = library::write_state_file(lib.state_path, lib.state); !saved) {
      std::fprintf(stderr, "save state: %s\n", saved.error().text.c_str());
      save_error = error_text(saved.error());
    }
    for (const char* key : {"mount", "gameLang"}) {
      auto it = clean.find(key);
      if (it == clean.end()) continue;
      const json::Value old = before.contains(key) ? before[key] : json::Value();
      if (*it != old) connection_changed = true;
    }
    settings = lib.state.settings;
  }

  ctl.notifications.store(settings.notifications, std::memory_order_relaxed);
  if (connection_changed) {
    recheck_launch(ctl);
    refresh_mount_status(ctl);
    schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true);
  }
  request_view(ctl);
  json::Value answer = library::settings_to_value(settings);

  // Named keys are applied whatever their value was and whether it was accepted, from the settings
  // as stored now.
  auto named = [&patch](const char* key) { return patch.is_object() && patch.contains(key); };
  auto effects = ctl.settings_effects.get();
  if (named("theme") && effects) effects->apply_theme(settings.theme);
  if (named("autostart")) set_autostart(ctl, settings.autostart);
  if (named("updateUrl") && effects) effects->update_server_changed();
  if (named("uiLang")) switch_ui_lang(ctl, settings.uiLang.value_or("ru"));

  if (save_error) {
    const std::string text = i18n::tr("Не удалось сохранить настройки: {0}", {*save_error});
    emit_toast(ctl.host(), text, "error");
    return json::Value{{"error", text}};
  }
  return answer;
}

void register_settings_methods(MethodTable& table) {
  table.add("updateSettings", [](const Call& c) { return update_settings(c.ctl, arg_settings_patch(c.args)); });
}

}  // namespace zelv::controller

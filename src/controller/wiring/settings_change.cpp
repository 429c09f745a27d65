/*
 * Applies a settings change in three phases. First the cleaned patch is merged over the stored
 * settings and saved under the state lock. Then the notification flag, the connection checks and
 * the view request follow from a copy of the result. Last come the effects of the keys the raw
 * patch named. The whole change holds settings_change_mutex, which startup also takes around the
 * autostart entry.
 */
#include "controller/wiring/settings_change.hpp"

#include <cstdio>
#include <string>

#include "controller/runtime/args.hpp"
#include "controller/runtime/autostart.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/runtime/settings_patch.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/library/settings_record.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

json::Value update_settings(ControllerState& ctl, const json::Value& patch) {
  // Cleaning runs before the mutex is taken; only the cleaned patch is merged.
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
    // Each key overwrites its entry in the serialised settings: before {theme: A, mount: B} with
    // {mount: "gameinfo"} gives {theme: A, mount: "gameinfo"}.
    for (const auto& [key, value] : clean.items()) after[key] = value;
    // When the merged object does not read back as Settings, the old settings stay, yet the file
    // is still written.
    if (auto read = library::settings_from_value(after)) lib.state.settings = std::move(*read);
    if (auto saved = library::write_state_file(lib.state_path, lib.state); !saved) {
      std::fprintf(stderr, "save state: %s\n", saved.error().text.c_str());
      save_error = error_text(saved.error());
    }
    // Compared against the old value, which is null when absent, so resending the same mount or
    // gameLang does not count as a change.
    for (const char* key : {"mount", "gameLang"}) {
      auto it = clean.find(key);
      if (it == clean.end()) continue;
      const json::Value old = before.contains(key) ? before[key] : json::Value();
      if (*it != old) connection_changed = true;
    }
    // Copied out so that the later steps run without the state lock.
    settings = lib.state.settings;
  }

  ctl.notifications.store(settings.notifications, std::memory_order_relaxed);
  if (connection_changed) {
    recheck_launch(ctl);
    refresh_mount_status(ctl);
    // Syncs at once (delay 0) without a notification.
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
  // An unset interface language falls back to "ru".
  if (named("uiLang")) switch_ui_lang(ctl, settings.uiLang.value_or("ru"));

  // The effects above have already run when the save failed; the error answer replaces the
  // settings object.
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

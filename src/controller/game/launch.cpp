#include "controller/game/launch.hpp"

#include <optional>
#include <string>
#include <utility>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/game/sync.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/dota/processes.hpp"
#include "core/language/launch_state.hpp"
#include "core/library/operations.hpp"
#include "core/net/url.hpp"
#include "controller/game/launch_methods.hpp"
#include "features/randomizer.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

constexpr const char* kRunGameUrl = "steam://rungameid/570";
constexpr const char* kValidateUrl = "steam://validate/570";

json::Value answer(bool ok) { return json::Value{{"ok", ok}}; }

// Takes the sync deadline off the scheduler, so it cannot fire while the launch decides.
std::optional<SyncDeadline> take_sync_deadline(ControllerState& ctl) {
  auto d = ctl.deadlines.lock();
  return std::exchange(d->sync, std::nullopt);
}

// Puts a taken deadline back unless a newer one was scheduled meanwhile.
void restore_sync_deadline(ControllerState& ctl, const std::optional<SyncDeadline>& taken) {
  if (!taken) return;
  auto d = ctl.deadlines.lock();
  if (!d->sync) d->sync = taken;
}

struct LaunchInputs {
  bool randomizer = false;
  bool builtin_profile = false;
  bool gameinfo_mount = false;
  bool rolled = false;
};

LaunchInputs read_inputs(ControllerState& ctl) {
  auto st = ctl.lock_state();
  const auto& state = st->library.state;
  LaunchInputs in;
  in.randomizer = features::random_state(state).enabled;
  in.builtin_profile = library::active_profile(st->library).builtin;
  in.gameinfo_mount = state.settings.mount == "gameinfo";
  in.rolled = st->upkeep.randomizer_rolled;
  return in;
}

// The language mount: Steam's option checked again and, while Steam is closed, written quietly
// when it is missing or wrong.
void prepare_launch_option(ControllerState& ctl) {
  recheck_launch(ctl);
  bool wrong = false;
  {
    auto st = ctl.lock_state();
    wrong = st->status.launch && !st->status.launch->ok;
  }
  if (wrong && !dota::is_steam_running()) set_launch_option(ctl, /*remove=*/false, /*quiet=*/true);
}

json::Value start_game(ControllerState& ctl, const std::string& url, const std::string& toast, const char* kind) {
  ctl.host().open_url(url);
  emit_toast(ctl.host(), toast, kind);
  return answer(true);
}

}  // namespace

void roll_randomizer_quietly(ControllerState& ctl) { features::random_roll(ctl, /*quiet=*/true); }

json::Value launch_game(ControllerState& ctl, const LaunchSteps& steps) {
  if (!ctl.lock_state()->status.found) {
    emit_toast(ctl.host(), i18n::tr("Dota 2 не найдена — укажи папку в настройках"), "error");
    return answer(false);
  }
  const bool running = dota::is_dota_running();
  ctl.lock_state()->status.running = running;
  if (running) {
    emit_toast(ctl.host(), i18n::tr("Dota уже запущена"), "info");
    return answer(false);
  }

  // Held until the game is started: nothing else applies between the launch's sync and Steam's start.
  auto action = ctl.lock_action();
  // The launch runs the sync itself. Kept to be put back should the launch be refused before it.
  std::optional<SyncDeadline> pending = take_sync_deadline(ctl);

  const LaunchInputs in = read_inputs(ctl);
  if (in.randomizer && !in.builtin_profile && !in.rolled) {
    if (steps.roll)
      steps.roll(ctl);
    else
      roll_randomizer_quietly(ctl);
    // The roll's own sync would come after the game started; the launch's sync applies the roll.
    if (auto rolled = take_sync_deadline(ctl)) pending = rolled;
  }
  ctl.lock_state()->upkeep.randomizer_rolled = false;

  if (!in.gameinfo_mount) prepare_launch_option(ctl);

  std::optional<language::LaunchState> launch;
  {
    auto st = ctl.lock_state();
    launch = st->status.launch;
  }
  if (!in.gameinfo_mount && launch && !launch->ok && launch->given) {
    restore_sync_deadline(ctl, pending);
    emit_toast(ctl.host(),
               i18n::tr("В параметрах запуска Steam стоит «-language {0}». Замени на «{1}» — иначе моды не загрузятся.",
                        {*launch->given, launch->required}),
               "error");
    refresh_mount_status(ctl);
    request_view(ctl);
    return json::Value{{"ok", false}, {"needLaunchOption", true}};
  }

  // Anything scheduled while the launch decided is applied by this sync as well.
  take_sync_deadline(ctl);
  const bool synced = steps.sync ? steps.sync(ctl) : run_sync(ctl, /*notify=*/false, /*pass_through=*/true);
  if (!synced) return answer(false);

  if (!in.gameinfo_mount) {
    if (!launch || launch->ok) return start_game(ctl, kRunGameUrl, i18n::tr("Запускаю Dota 2…"), "success");
    // Steam has no "-language" at all: this start carries it.
    return start_game(ctl, "steam://run/570//" + net::percent_encode_all(launch->required) + "/",
                      i18n::tr("Запускаю с «{0}». Добавь этот параметр в Steam, чтобы моды работали и без программы.",
                               {launch->required}),
                      "info");
  }

  bool any_enabled = false;
  bool patched = false;
  {
    auto st = ctl.lock_state();
    any_enabled = !library::enabled_mods(st->library).empty();
    patched = st->status.patched;
  }
  if (!any_enabled || patched) return start_game(ctl, kRunGameUrl, i18n::tr("Запускаю Dota 2…"), "success");
  emit_toast(ctl.host(), i18n::tr("Не получилось подключить моды — смотри «Настройки»"), "error");
  return answer(false);
}

void verify_game(ControllerState& ctl) {
  ctl.host().open_url(kValidateUrl);
  emit_toast(ctl.host(),
             i18n::tr("Steam проверит файлы Dota. Потом нажми «Проверить» в настройках — программа вернёт моды."),
             "info");
}

}  // namespace zelv::controller

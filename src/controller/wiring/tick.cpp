#include "controller/wiring/tick.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/game/game_dir.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/launch_check.hpp"
#include "controller/game/mounts.hpp"
#include "controller/catalog/news.hpp"
#include "controller/wiring/view.hpp"
#include "core/dota/processes.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/language/language.hpp"
#include "core/library/operations.hpp"
#include "features/game_fingerprint.hpp"
#include "features/gameinfo_mount.hpp"
#include "features/randomizer.hpp"

namespace zelv::controller {
namespace {

// The English-text fix or the text replacements were built for other game texts than the game
// holds now, and no sync is running or on its way to rebuild them.
bool texts_outdated(ControllerState& ctl, const std::filesystem::path& game_dir, bool language_mount) {
  std::optional<std::string> fix_sig;
  std::optional<std::string> built_sig;
  {
    auto st = ctl.lock_state();
    if (st->status.syncing) return false;
    const auto& state = st->library.state;
    if (language_mount && needs_english_fix(st->library) && state.englishFix) fix_sig = state.englishFix->sig;
    if (state.texts && !state.texts->items.empty() && state.texts->built) built_sig = state.texts->built->sig;
  }
  if (!fix_sig && !built_sig) return false;
  if (sync_scheduled(ctl)) return false;
  const std::string sig = language::game_texts_sig(game_dir);
  return (fix_sig && *fix_sig != sig) || (built_sig && *built_sig != sig);
}

// Requests the re-sync unless the last one is still being waited out; each request while the
// texts stay outdated doubles the wait. The apply records the new signatures when it succeeds.
void request_resync(ControllerState& ctl, std::int64_t now) {
  {
    auto st = ctl.lock_state();
    auto& up = st->upkeep;
    if (up.resync_delay_ms > 0 && now < up.resync_next_at_ms) return;
    up.resync_delay_ms =
        up.resync_delay_ms == 0 ? kResyncFirstDelayMs : std::min(up.resync_delay_ms * 2, kResyncMaxDelayMs);
    up.resync_next_at_ms = now + up.resync_delay_ms;
  }
  // Only the first request of a run tells a failure again; retries stay quiet while it repeats.
  const bool retry = ctl.lock_state()->upkeep.resync_delay_ms > kResyncFirstDelayMs;
  schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true, retry);
}

void reset_resync(ControllerState& ctl) {
  auto st = ctl.lock_state();
  st->upkeep.resync_delay_ms = 0;
  st->upkeep.resync_next_at_ms = 0;
}

void run_cycle(const std::shared_ptr<ControllerState>& shared, const TickDeps& deps) {
  ControllerState& ctl = *shared;
  const std::string before = status_fingerprint(ctl);

  const bool was_running = ctl.lock_state()->status.running;
  const bool running = deps.game_running();
  ctl.lock_state()->status.running = running;

  if (!ctl.lock_state()->status.found) resolve_game_dir(ctl, deps.now_ms());
  refresh_patched(ctl);

  bool gameinfo = false;
  bool found = false;
  std::optional<std::filesystem::path> game_dir;
  std::int64_t launch_checked = 0;
  {
    auto st = ctl.lock_state();
    gameinfo = st->library.state.settings.mount == "gameinfo";
    found = st->status.found;
    if (st->status.gameDir) game_dir = std::filesystem::path(*st->status.gameDir);
    launch_checked = st->upkeep.launch_checked_at_ms;
  }

  if (!gameinfo) {
    if (deps.now_ms() - launch_checked > kLaunchRecheckMs) recheck_launch(ctl);
  } else {
    bool repair = false;
    {
      auto st = ctl.lock_state();
      const auto& settings = st->library.state.settings;
      if (st->status.found && !st->status.patched && !running && settings.autoRepair)
        repair = !library::enabled_mods(st->library).empty();
    }
    if (repair) {
      auto action = ctl.lock_action();
      if (auto mounted = features::mount_gameinfo(ctl); !mounted)
        ctl.lock_state()->status.error = error_text(mounted.error());
    }
  }

  // The game's texts changed under the English-text fix or the user's replacements (a game update).
  if (found && game_dir && !running) {
    if (texts_outdated(ctl, *game_dir, !gameinfo))
      request_resync(ctl, deps.now_ms());
    else if (!sync_scheduled(ctl) && !ctl.lock_state()->status.syncing)
      reset_resync(ctl);
  }

  // The game exited: what waited for it runs now.
  if (was_running && !running) {
    if (deps.exit_roll) deps.exit_roll(ctl);
    if (ctl.lock_state()->status.pending) schedule_sync(ctl, 0, /*notify=*/true, /*pass_through=*/true);
  }

  // A game update changes the game's packages: the mods' health is checked again.
  {
    std::optional<std::string> sig;
    bool due = false;
    {
      auto st = ctl.lock_state();
      const auto& health = st->library.state.health;
      if (st->status.found && !running && health && health->sig &&
          deps.now_ms() - st->upkeep.fingerprint_checked_at_ms > kFingerprintCheckMs) {
        due = true;
        sig = health->sig;
        st->upkeep.fingerprint_checked_at_ms = deps.now_ms();
        if (st->status.gameDir)
          game_dir = std::filesystem::path(*st->status.gameDir);
        else
          game_dir.reset();
      }
    }
    if (due) {
      std::optional<std::string> fingerprint;
      if (game_dir) fingerprint = features::game_fingerprint(*game_dir);
      if (fingerprint != sig) schedule_health_check(ctl, 1000);
    }
  }

  refresh_mount_status(ctl);

  bool news_due = false;
  {
    auto st = ctl.lock_state();
    const std::int64_t now = deps.now_ms();
    if (now - st->upkeep.news_checked_at_ms > kNewsCheckMs) {
      st->upkeep.news_checked_at_ms = now;
      news_due = true;
    }
  }
  if (news_due && deps.start_news_check) deps.start_news_check(shared);

  if (status_fingerprint(ctl) != before) request_view(ctl);
}

}  // namespace

TickDeps program_tick_deps() {
  TickDeps deps;
  deps.now_ms = [] { return fsutil::now_ms(); };
  deps.game_running = [] { return dota::is_dota_running(); };
  deps.exit_roll = [](ControllerState& ctl) { features::roll_after_game_exit(ctl); };
  // In the background: the tick goes on meanwhile.
  deps.start_news_check = [](const std::shared_ptr<ControllerState>& ctl) {
    background().spawn("news", [ctl] { news_check_job(ctl); });
  };
  return deps;
}

void tick_cycle(const std::shared_ptr<ControllerState>& ctl, const TickDeps& deps) {
  try {
    run_cycle(ctl, deps);
  } catch (...) {
    std::fputs("tick panicked\n", stderr);
  }
}

TickLoop::TickLoop(std::shared_ptr<ControllerState> ctl, TickDeps deps) : ctl_(std::move(ctl)) {
  thread_ = std::thread([ctl = ctl_, deps = std::move(deps)] {
    while (!ctl->wait_for_shutdown(kTickInterval)) tick_cycle(ctl, deps);
  });
}

TickLoop::~TickLoop() { stop(); }

void TickLoop::stop() {
  ctl_->request_shutdown();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zelv::controller

#include "controller/game/sync.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/dota/processes.hpp"
#include "features/apply.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

// The apply is the boundary of the sync thread: nothing it throws may leave the status "syncing".
fsutil::FsResult<features::ApplyOutcome> guarded_apply(ControllerState& ctl, const std::filesystem::path& mods_dir,
                                                       bool pass_through) {
  try {
    return features::apply_to_game(ctl, mods_dir, pass_through);
  } catch (const std::exception& e) {
    return std::unexpected(fsutil::FsError::other(e.what()));
  }
}

// Runs what waited for this sync once it has ended, however it ends.
class AfterSync {
 public:
  explicit AfterSync(ControllerState& ctl) : waiting_(std::exchange(*ctl.after_next_sync.lock(), {})) {}
  AfterSync(const AfterSync&) = delete;
  AfterSync& operator=(const AfterSync&) = delete;
  ~AfterSync() {
    for (auto& then : waiting_) then();
  }

 private:
  std::vector<std::function<void()>> waiting_;
};

}  // namespace

void after_next_sync(ControllerState& ctl, std::function<void()> then) {
  ctl.after_next_sync.lock()->push_back(std::move(then));
}

bool run_sync(ControllerState& ctl, bool notify, bool pass_through) {
  const AfterSync after(ctl);
  // Set by the scheduler's job for this sync only; a sync called directly is never a retry.
  const bool retry = std::exchange(ctl.lock_state()->upkeep.sync_is_retry, false);
  const auto dir = mods_dir_locked(ctl);
  if (!dir) {
    ctl.lock_state()->status.pending = true;
    request_view(ctl);
    return false;
  }

  const bool running = dota::is_dota_running();
  {
    auto st = ctl.lock_state();
    st->status.running = running;
    if (running)
      st->status.pending = true;
    else
      st->status.syncing = true;
  }
  request_view(ctl);
  if (running) return false;

  auto outcome = guarded_apply(ctl, *dir, pass_through);
  if (!outcome) {
    const std::string text = error_text(outcome.error());
    bool told_already = false;
    {
      auto st = ctl.lock_state();
      // A retry that fails the same way again adds no toast: the status still shows the error.
      told_already = retry && st->status.error == text;
      st->status.pending = true;
      st->status.error = text;
      st->status.syncing = false;
    }
    if (!told_already) emit_toast(ctl.host(), text, "error");
    request_view(ctl);
    return false;
  }

  {
    auto st = ctl.lock_state();
    st->status.pending = false;
    st->status.error = outcome->warning;
  }
  refresh_patched(ctl);
  refresh_mount_status(ctl);

  const bool notifications = ctl.notifications.load(std::memory_order_relaxed);
  const auto& english = outcome->english;
  if (notifications && english && english->vpk && english->rebuilt && !english->first) {
    ctl.host().notify(i18n::tr("Английский текст обновлён"),
                      i18n::tr("Dota обновилась — Zelvora пересобрал английский текст для модов."));
  }
  if (notifications && notify) {
    ctl.host().notify(i18n::tr("Изменения применены"), i18n::tr("Dota закрыта — моды обновлены, можно запускать."));
  }

  ctl.lock_state()->status.syncing = false;
  request_view(ctl);
  return true;
}

}  // namespace zelv::controller

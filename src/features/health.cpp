/*
 * Counts, for each library mod, how many of the game files it replaces still appear in the game's
 * package directories, and keeps a per-mod record with the best count seen, so later losses show.
 * check_health copies the game folder, the previous health state and the ordered mod list under
 * the state lock and marks a check as running; all file reading then happens outside the lock, and
 * RunningFlag clears the mark on every later return. The path lists of the mods being examined
 * become one wanted set, the dota and core pak01_dir.vpk directories are walked against it, and
 * new records are merged with the old, saved once, then notified or toasted.
 */
#include "features/health.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/library/mod_paths.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "core/texts/english_fix.hpp"
#include "core/vpk/directory.hpp"
#include "features/game_fingerprint.hpp"
#include "i18n/i18n.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
namespace {

// Maps and the program's own helper files are not game files a mod replaces.
bool takes_part(std::string_view path) { return !path.starts_with("maps/") && !path.starts_with("zxc/"); }

// A transparent hash, together with std::equal_to<> in PathSet, lets `find` take the string_view
// handed to the package visitor without building a std::string for each of the many directory
// entries.
struct PathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PathSet = std::unordered_set<std::string, PathHash, std::equal_to<>>;

struct ModName {
  std::string id;
  std::string name;
};

// Clears the running flag on every way out of a check that set it.
class RunningFlag {
 public:
  explicit RunningFlag(controller::ControllerState& ctl) : ctl_(ctl) {}
  ~RunningFlag() { ctl_.lock_state()->upkeep.health_running = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  controller::ControllerState& ctl_;
};

// The desktop notification names at most six mods; the toast lists every one.
constexpr std::size_t kNotifiedNames = 6;

// A limit above the list size is clamped: eight names with limit 6 give the first six joined by ",
// ", and two names give both.
std::string join_names(const std::vector<std::string>& names, std::size_t limit) {
  const std::size_t n = std::min(names.size(), limit);
  return fmt::format("{}", fmt::join(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n), ", "));
}

}  // namespace

// Example: total 10, present 7, lost 0 needs nothing; present 0, or lost 3, needs attention; total
// 0 never does.
bool needs_attention(const library::HealthRec& rec) { return rec.total > 0 && (rec.present == 0 || rec.lost > 0); }

json::Value check_health(controller::ControllerState& ctl, bool force, bool toasts) {
  fs::path game_dir;
  library::HealthState before;
  std::vector<ModName> mods;
  {
    auto st = ctl.lock_state();
    auto dir = controller::game_dir_in_effect(*st);
    // Returning here leaves the flag alone: it is set only below, and only after this test passes.
    if (!dir || st->upkeep.health_running) return nullptr;
    st->upkeep.health_running = true;
    game_dir = std::move(*dir);
    before = st->library.state.health.value_or(library::HealthState{});
    for (const library::ModRec* m : library::ordered_mods(st->library)) mods.push_back({m->id, m->name});
  }
  RunningFlag running(ctl);

  const std::string fp1 = game_fingerprint(game_dir);
  // A first check, with no stored signature, never counts as changed, so it sends no update
  // notification.
  const bool changed = before.sig && *before.sig != fp1;
  const bool all = force || changed || before.mods.empty();
  std::vector<std::size_t> to_check;  // indexes into `mods`
  for (std::size_t i = 0; i < mods.size(); ++i)
    if (all || !before.mods.contains(mods[i].id)) to_check.push_back(i);
  // `before.sig == fp1` is false when no signature is stored, so a first run with an empty library
  // still goes on and stores one.
  if (to_check.empty() && before.sig == fp1) return json::Value{{"checked", 0}};

  // Mods that already needed attention before this run are not reported again as newly broken.
  std::vector<bool> bad_before(mods.size(), false);
  for (std::size_t i = 0; i < mods.size(); ++i) {
    auto it = before.mods.find(mods[i].id);
    bad_before[i] = it != before.mods.end() && needs_attention(it->second);
  }

  // The lists are shared and read-only; a check after a game update reads every mod's.
  std::vector<std::string> ids;
  ids.reserve(to_check.size());
  for (std::size_t i : to_check) ids.push_back(mods[i].id);
  // `lists[k]` belongs to `mods[to_check[k]]`, because `ids` was filled in the order of
  // `to_check`; a null list gives that mod a total of 0.
  const std::vector<library::PathList> lists = controller::mod_path_lists(ctl, ids);
  PathSet wanted;
  for (const auto& list : lists)
    if (list)
      for (const std::string& p : *list)
        if (takes_part(p)) wanted.insert(p);

  // Only the wanted paths are kept: the game's trees hold far more entries than any library.
  PathSet found;
  bool any_package = false;
  for (const char* folder : {"dota", "core"}) {
    const fs::path pak = game_dir / folder / "pak01_dir.vpk";
    std::error_code ec;
    const fs::file_status status = fs::status(pak, ec);
    // A status error is handled like a missing package: that folder is skipped.
    if (ec || !fs::exists(status)) continue;
    any_package = true;
    auto read = vpk::read_directory(pak, vpk::EntryFilter::visit([&](std::string_view path) {
                                      if (auto it = wanted.find(path); it != wanted.end()) found.insert(*it);
                                    }));
    // A failed read ends the whole check before anything is saved; the error is toasted only when
    // toasts are on.
    if (!read) {
      if (toasts) controller::emit_toast(ctl.host(), controller::error_text(read.error()), "error");
      return nullptr;
    }
  }
  // With neither package present nothing is saved and the answer is null.
  if (!any_package) return nullptr;
  // The state keeps fp1, taken before the reading, while each record keeps fp2 from after it; if
  // the game changed during the reading in a way the fingerprint sees, the next check finds a
  // different signature and examines every mod again.
  const std::string fp2 = game_fingerprint(game_dir);
  const std::int64_t now = fsutil::now_ms();

  std::map<std::string, library::HealthRec> records;
  for (std::size_t k = 0; k < to_check.size(); ++k) {
    library::HealthRec rec;
    if (lists[k]) {
      for (const std::string& p : *lists[k]) {
        if (!takes_part(p)) continue;
        ++rec.total;
        if (found.contains(p)) ++rec.present;
      }
    }
    // `base` is the best present count ever seen. Example: old base 40 and present 35 give base
    // 40, lost 5; present 45 gives base 45, lost 0. Since base is never below present, lost is
    // never negative.
    rec.base = rec.present;
    if (auto old = before.mods.find(mods[to_check[k]].id); old != before.mods.end())
      rec.base = std::max(rec.present, old->second.base);
    rec.lost = rec.base - rec.present;
    rec.sig = fp2;
    rec.at = now;
    records[mods[to_check[k]].id] = std::move(rec);
  }
  // Every library mod of the copied list keeps its old record unless it was examined now; records
  // of mods gone from the library are dropped.
  library::HealthState after;
  after.sig = fp1;
  after.checkedAt = now;
  std::vector<std::string> attention;
  std::vector<std::string> broken_ids, broken_names;
  for (std::size_t i = 0; i < mods.size(); ++i) {
    const library::HealthRec* rec = nullptr;
    if (auto it = records.find(mods[i].id); it != records.end())
      rec = &it->second;
    else if (auto old = before.mods.find(mods[i].id); old != before.mods.end())
      rec = &old->second;
    if (!rec) continue;
    after.mods[mods[i].id] = *rec;
    // `attention` lists every mod needing attention, while the broken lists keep only those that
    // did not need it before this run.
    if (!needs_attention(*rec)) continue;
    attention.push_back(mods[i].name);
    if (!bad_before[i]) {
      broken_ids.push_back(mods[i].id);
      broken_names.push_back(mods[i].name);
    }
  }

  {
    auto st = ctl.lock_state();
    st->library.state.health = std::move(after);
    library::save_state(st->library);
  }

  // The desktop notice goes out only for newly broken mods and only when the game signature
  // differs from the stored one.
  if (!broken_names.empty() && changed && ctl.notifications.load(std::memory_order_relaxed))
    ctl.host().notify(i18n::tr("После обновления Dota могли сломаться моды"), join_names(broken_names, kNotifiedNames));
  if (toasts) {
    if (attention.empty())
      controller::emit_toast(ctl.host(), i18n::tr("Проверено: все моды совпадают с файлами текущей Dota"), "success");
    else
      controller::emit_toast(
          ctl.host(), i18n::tr("Проверено. Внимания требуют: {0}", {join_names(attention, attention.size())}), "info");
  }
  controller::request_view(ctl);
  // `checked` is the number of mods examined now, not the number of records kept.
  return json::Value{{"checked", to_check.size()}, {"broken", broken_ids}};
}

// A view is requested only when a record was changed, because the early returns leave the block
// before it.
void health_dismiss(controller::ControllerState& ctl, const std::string& id) {
  {
    auto st = ctl.lock_state();
    auto& health = st->library.state.health;
    if (!health) return;
    auto it = health->mods.find(id);
    if (it == health->mods.end()) return;
    it->second.base = it->second.present;
    it->second.lost = 0;
    it->second.dismissed = true;
    library::save_state(st->library);
  }
  controller::request_view(ctl);
}

void register_health_methods(controller::MethodTable& table) {
  // A user request always examines every mod and shows toasts.
  table.add("checkHealth", [](const controller::Call& c) { return check_health(c.ctl, true, true); });
  table.add("healthDismiss", [](const controller::Call& c) {
    health_dismiss(c.ctl, controller::arg_string(c.args, 0));
    return json::Value();
  });
}

}  // namespace zelv::features

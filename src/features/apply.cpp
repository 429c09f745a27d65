#include "features/apply.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/deploy/clear.hpp"
#include "core/deploy/deploy_item.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/deploy/slots.hpp"
#include "core/fsutil/inside.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/library/load.hpp"
#include "core/library/names.hpp"
#include "core/library/operations.hpp"
#include "core/library/placements.hpp"
#include "core/merge/merge.hpp"
#include "core/merge/split.hpp"
#include "core/util/ascii.hpp"
#include "features/gameinfo_lines.hpp"
#include "features/gameinfo_mount.hpp"
#include "features/language_texts.hpp"
#include "features/texts_package.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
using controller::ControllerState;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

std::unexpected<FsError> io_failure(const std::error_code& ec) { return std::unexpected(fsutil::to_fs_error(ec)); }

// ---- the program's packages ----------------------------------------------------------------------

struct Packages {
  std::optional<texts::EnglishFixOutcome> english;
  std::optional<fs::path> english_vpk;  // takes part in the placement
  std::optional<fs::path> texts_vpk;    // takes part in the placement
  std::optional<std::string> warning;
};

void english_package(ControllerState& ctl, Packages& out) {
  auto built = build_english_fix(ctl, false);
  if (!built) {
    out.warning = i18n::tr("Не получилось собрать английский текст: {0}", {built.error().text});
    return;
  }
  out.english_vpk = built->vpk;
  out.english = std::move(*built);
}

void texts_package(ControllerState& ctl, const fs::path& game_dir, Packages& out) {
  TextsPackageInputs in;
  library::Settings settings;
  {
    auto st = ctl.lock_state();
    in = texts_package_record(st->library.state);
    settings = st->library.state.settings;
  }
  // The language may come from the game's manifest: read outside the lock, from the game folder
  // the pak files go to.
  in.gameDir = game_dir;
  in.lang = texts_language(settings.mount, settings.gameLang, game_dir);
  TextsPackageOutcome built = build_texts_package(ctl.data_dir, in);
  if (built.built) {
    auto st = ctl.lock_state();
    store_texts_built(st->library.state, std::move(*built.built));
    library::save_state(st->library);
  }
  out.texts_vpk = built.vpk;
  if (built.failure && !out.warning)
    out.warning = i18n::tr("Не получилось применить свои надписи: {0}", {*built.failure});
}

// ---- what is placed --------------------------------------------------------------------------------

// The merged package as one item: it carries the first merged mod that has maps, so those maps
// can still be placed.
deploy::DeployItem merged_item(std::span<const deploy::DeployItem> overflow, const merge::MergeResult& merged) {
  deploy::DeployItem item;
  item.id = "__merged";
  auto maps = std::find_if(overflow.begin(), overflow.end(), [](const deploy::DeployItem& i) { return i.hasMaps; });
  if (maps != overflow.end()) {
    item.id = maps->id;
    item.hasMaps = true;
    item.updatedAt = maps->updatedAt;
    item.addedAt = maps->addedAt;
  }
  library::Unit unit;
  unit.dir = merged.dir.string();
  for (const fs::path& part : merged.parts) unit.parts.push_back(part.string());
  item.units.push_back(std::move(unit));
  return item;
}

FsResult<deploy::DeployItem> merge_overflow(ControllerState& ctl, std::span<const deploy::DeployItem> overflow) {
  controller::TaskScope task(ctl, i18n::tr("Склеиваю {0} модов в один файл", {std::to_string(overflow.size())}));
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    controller::task_progress(ctl, task.id(), done, total);
    // The merge counts files, not bytes: the detail says so.
    controller::update_task(ctl, task.id(), std::nullopt,
                            i18n::tr("{0} из {1}", {std::to_string(done), std::to_string(total)}));
  };
  auto merged = merge::merge_mods(overflow, ctl.library_dir, ctl.data_dir / "merged", progress);
  if (!merged) return std::unexpected(merged.error());
  return merged_item(overflow, *merged);
}

FsResult<deploy::SlotPlan> plan_placement(ControllerState& ctl, const Packages& packages) {
  std::vector<deploy::DeployItem> items;
  {
    auto st = ctl.lock_state();
    for (const library::ModRec* mod : library::enabled_mods(st->library)) items.push_back(deploy::deploy_item_of(*mod));
  }
  std::vector<deploy::DeployItem> pseudo = deploy::pseudo_mods(packages.english_vpk, packages.texts_vpk);
  merge::SplitResult split = merge::split_overflow(items, pseudo.size());
  std::vector<deploy::DeployItem> extras;
  if (!split.overflow.empty()) {
    auto merged = merge_overflow(ctl, split.overflow);
    if (!merged) return std::unexpected(merged.error());
    extras.push_back(std::move(*merged));
  }
  for (auto& item : pseudo) extras.push_back(std::move(item));
  return deploy::plan_slots(split.direct, ctl.library_dir, extras);
}

// ---- the mount folder ----------------------------------------------------------------------------

struct MountTarget {
  fs::path game_dir;
  std::string folder;      // the mount folder's name
  std::string mod_folder;  // the setting, also the gameinfo line's folder
  std::optional<library::Deployed> previous;
};

// The state's mount folder, checked: only a mount folder directly inside the game folder, and
// really there (no link out of it), is ever filled or emptied, and `mods_dir` must be that folder.
FsResult<MountTarget> mount_target(ControllerState& ctl, const fs::path& mods_dir) {
  MountTarget t;
  std::optional<std::string> game_dir;
  bool gameinfo_mount = false;
  {
    auto st = ctl.lock_state();
    const auto& state = st->library.state;
    game_dir = st->status.gameDir;
    t.folder = deploy::mount_folder_name(state);
    t.mod_folder = state.settings.modFolder;
    t.previous = state.deployed;
    gameinfo_mount = state.settings.mount == "gameinfo";
  }
  if (!game_dir || game_dir->empty()) return std::unexpected(FsError::other(i18n::tr("Dota 2 не найдена")));
  t.game_dir = *game_dir;
  const bool valid = gameinfo_mount ? library::is_valid_mod_folder(t.folder) : deploy::is_mount_folder_name(t.folder);
  if (!valid) return std::unexpected(deploy::refused_mount_folder(t.folder));
  if (mods_dir != t.game_dir / t.folder)
    return std::unexpected(deploy::refused_mount_folder(fsutil::file_name_string(mods_dir)));
  // Nor one that is a link out of the game folder (what it holds is someone else's), nor one
  // leading nowhere (it cannot be made into the folder).
  if (auto inside = fsutil::check_place_in_game(t.game_dir, mods_dir); !inside) return std::unexpected(inside.error());
  return t;
}

// What the mount folder holds as far as the program knows. It starts as the previous record and
// follows every change made to the folder, so a run that stops half-way can store it and the next
// run compares against what is really there.
struct DiskRecord {
  library::Deployed record;
  bool changed = false;

  void forget(const std::string& name) {
    if (record.files.erase(name)) changed = true;
  }
  void placed(const std::string& name, const library::DeployedFile& file) {
    record.files.insert_or_assign(name, file);
    changed = true;
  }
  void set_maps(std::optional<std::string> id, std::optional<std::string> key) {
    record.mapsModId = std::move(id);
    record.mapsKey = std::move(key);
    changed = true;
  }
};

class Placement {
 public:
  Placement(const fs::path& mods_dir, const fs::path& library_dir, const deploy::SlotPlan& plan,
            const std::optional<library::Deployed>& previous, DiskRecord& disk)
      : mods_dir_(mods_dir),
        staging_(mods_dir / deploy::kStagingFolder),
        library_dir_(library_dir),
        plan_(plan),
        previous_(previous),
        disk_(disk) {}

  const library::OrderedMap<library::DeployedFile>& files() const { return files_; }

  // Every planned file's source read; the changed ones copied into the staging folder.
  FsResult<void> stage_files() {
    files_.reserve(plan_.files.size());
    for (const deploy::SlotFile& f : plan_.files) {
      const auto stamp = fsutil::size_and_mtime(f.src);
      if (!stamp) return io_failure(stamp.error());
      library::DeployedFile rec{fsutil::path_string(f.src), stamp->size, stamp->mtimeMs, f.modId};
      planned_.insert(util::lower_ascii(f.name));
      if (!unchanged(f, rec)) {
        if (auto e = platform::copy_file(f.src, staging_ / f.name, /*keep_mtime=*/false)) return io_failure(e);
        copied_.push_back(f.name);
      }
      files_.insert_or_assign(f.name, std::move(rec));
    }
    return {};
  }

  // Replaced when the maps mod or its time changed, or when its maps are missing from the folder.
  FsResult<void> stage_maps() {
    const std::optional<std::string> old_key = previous_ ? previous_->mapsKey : std::nullopt;
    maps_replaced_ = old_key != plan_.mapsKey || (plan_.mapsModId && !present(mods_dir_ / deploy::kMapsFolder));
    if (!maps_replaced_ || !plan_.mapsModId) return {};
    return fsutil::copy_dir(library_dir_ / *plan_.mapsModId / deploy::kMapsFolder, staging_ / deploy::kMapsFolder);
  }

  // Deletes the program's pak names the plan does not keep as they are; the game's pak01 files and
  // every other name stay.
  FsResult<void> sweep() {
    std::unordered_set<std::string> copied;
    for (const std::string& name : copied_) copied.insert(util::lower_ascii(name));
    std::vector<std::string> doomed;
    std::error_code ec;
    fs::directory_iterator it(mods_dir_, ec);
    if (ec) return io_failure(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().native();
      if (!deploy::parse_pak_name(name)) continue;
      // A folder under a pak name is not one the program wrote.
      std::error_code type_ec;
      if (fs::is_directory(it->symlink_status(type_ec))) continue;
      const std::string lower = util::lower_ascii(name);
      if (planned_.contains(lower) && !copied.contains(lower)) continue;
      doomed.push_back(name);
    }
    if (ec) return io_failure(ec);
    for (const std::string& name : doomed) {
      // Busy files (the game or Steam holding them) are retried with growing pauses.
      if (auto r = fsutil::remove_path(mods_dir_ / name); !r) return r;
      disk_.forget(name);
    }
    return {};
  }

  FsResult<void> move_in() {
    const fs::path maps = mods_dir_ / deploy::kMapsFolder;
    if (maps_replaced_ && previous_ && previous_->mapsModId) {
      if (auto r = fsutil::remove_path(maps); !r) {
        // Part of it may be gone: no longer the recorded maps, but still the program's to delete.
        disk_.set_maps(disk_.record.mapsModId, std::nullopt);
        return r;
      }
      disk_.set_maps(std::nullopt, std::nullopt);
    }
    for (const std::string& name : copied_) {
      if (auto ec = fsutil::rename_with_retry(staging_ / name, mods_dir_ / name)) return io_failure(ec);
      disk_.placed(name, *files_.find(name));
    }
    if (maps_replaced_ && plan_.mapsModId) {
      // Maps the record does not account for belong to someone else: moved aside, never deleted.
      if (present(maps)) {
        const fs::path aside = mods_dir_ / fmt::format("maps.backup-{}", fsutil::now_ms());
        if (auto ec = fsutil::rename_with_retry(maps, aside)) return io_failure(ec);
      }
      if (auto ec = fsutil::rename_with_retry(staging_ / deploy::kMapsFolder, maps)) return io_failure(ec);
      disk_.set_maps(plan_.mapsModId, plan_.mapsKey);
    }
    return {};
  }

 private:
  static bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  }

  bool unchanged(const deploy::SlotFile& f, const library::DeployedFile& now) const {
    if (!previous_) return false;
    const library::DeployedFile* old = previous_->files.find(f.name);
    if (!old) return false;
    if (fs::path(old->src) != f.src || old->size != now.size || std::abs(old->mtimeMs - now.mtimeMs) >= 0.5)
      return false;
    // The program places files, never links: a link under a planned name is replaced, not followed.
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(mods_dir_ / f.name, ec))) return false;
    const std::uint64_t placed = fs::file_size(mods_dir_ / f.name, ec);
    return !ec && placed == now.size;
  }

  const fs::path& mods_dir_;
  const fs::path staging_;
  const fs::path& library_dir_;
  const deploy::SlotPlan& plan_;
  const std::optional<library::Deployed>& previous_;
  DiskRecord& disk_;
  library::OrderedMap<library::DeployedFile> files_;  // every planned file, in plan order
  std::unordered_set<std::string> planned_;           // planned names, lower-cased
  std::vector<std::string> copied_;                   // names staged for moving in, in plan order
  bool maps_replaced_ = false;
};

void store_deployed(ControllerState& ctl, library::Deployed deployed) {
  auto st = ctl.lock_state();
  library::set_deployed(st->library, std::move(deployed));
}

// Stages D to G: the mount folder made to match the plan. On failure the record of what the folder
// now holds is stored when the folder changed, and the error returned.
FsResult<library::Deployed> fill_mount_folder(ControllerState& ctl, const fs::path& mods_dir, MountTarget& target,
                                              const deploy::SlotPlan& plan) {
  DiskRecord disk;
  if (target.previous) {
    const std::string old = target.previous->folder.value_or(target.mod_folder);
    if (util::iequals_ascii(old, target.folder)) {
      disk.record = *target.previous;
    } else {
      // A stored name that is no mount folder was never filled by the program: nothing to clear.
      if (deploy::is_mount_folder_name(old)) {
        if (auto r = deploy::clear_mount_folder(target.game_dir, old, &*target.previous); !r)
          return std::unexpected(r.error());
      }
      target.previous.reset();
      disk.changed = true;  // the old folder's record no longer tells the truth
    }
  }
  disk.record.folder = target.folder;

  const fs::path staging = mods_dir / deploy::kStagingFolder;
  auto fail = [&](FsError error) -> FsResult<library::Deployed> {
    (void)fsutil::remove_path(staging);
    if (disk.changed) store_deployed(ctl, std::move(disk.record));
    return std::unexpected(std::move(error));
  };

  std::error_code ec;
  fs::create_directories(mods_dir, ec);
  if (ec) return fail(fsutil::to_fs_error(ec));
  if (auto r = fsutil::remove_path(staging); !r) return fail(r.error());
  fs::create_directory(staging, ec);
  if (ec) return fail(fsutil::to_fs_error(ec));

  Placement placement(mods_dir, ctl.library_dir, plan, target.previous, disk);
  for (auto step : {&Placement::stage_files, &Placement::stage_maps, &Placement::sweep, &Placement::move_in}) {
    if (auto r = (placement.*step)(); !r) return fail(r.error());
  }
  (void)fsutil::remove_path(staging);

  library::Deployed deployed;
  deployed.files = placement.files();
  deployed.mapsModId = plan.mapsModId;
  deployed.mapsKey = plan.mapsKey;
  deployed.folder = target.folder;
  return deployed;
}

// ---- the mount ---------------------------------------------------------------------------------------

struct MountSettings {
  std::string mount;
  std::string mod_folder;
  bool auto_repair = false;
  bool any_enabled = false;
};

MountSettings mount_settings(ControllerState& ctl) {
  auto st = ctl.lock_state();
  const auto& settings = st->library.state.settings;
  return {settings.mount, settings.modFolder, settings.autoRepair, !library::enabled_mods(st->library).empty()};
}

// The gameinfo mount writes the line when mods are on and it may; the other mount takes the
// program's line out. A name that is no mods folder has no line of the program's (and could match
// the game's own).
bool mounts_gameinfo(const MountSettings& m, bool force_mount) {
  return m.mount == "gameinfo" && m.any_enabled && (force_mount || m.auto_repair);
}
// The program's line that the apply leaves in gameinfo.gi: the current folder's, in the gameinfo mount.
std::optional<std::string_view> kept_gameinfo_line(const MountSettings& m) {
  if (m.mount == "gameinfo") return std::string_view(m.mod_folder);
  return std::nullopt;
}

FsResult<void> update_mount(ControllerState& ctl, const fs::path& game_dir, bool force_mount) {
  const MountSettings m = mount_settings(ctl);
  // What a killed write of gameinfo.gi or autoexec.cfg left in the game goes, once per run; a
  // folder that is a link out of the game is not looked into.
  for (const fs::path& folder : {game_dir / "dota", game_dir / "dota" / "cfg"})
    if (fsutil::really_inside(game_dir, folder)) fsutil::remove_stale_temp_files_once(folder);
  // The program's lines for other folders (an earlier setting, or one a lost state no longer
  // names) go; in the gameinfo mount the current folder's line stays.
  if (auto r = remove_gameinfo_lines(ctl, game_dir, kept_gameinfo_line(m)); !r) return std::unexpected(r.error());
  if (!mounts_gameinfo(m, force_mount)) return {};
  auto r = mount_gameinfo(ctl);
  if (!r) return std::unexpected(r.error());
  return {};
}

// The folders of the game the apply changes after the mount folder, checked before the first
// change (the mount folder is checked with the target, an old mount folder as the first thing
// emptied): the add-on texts folders, and the folder of gameinfo.gi when the file is to be
// rewritten. A refusal met half-way would leave the game half changed, the mount folder filled for
// a mount that never comes.
FsResult<void> check_game_folders(ControllerState& ctl, const MountTarget& target, bool english_in_use,
                                  bool force_mount) {
  if (auto addons = check_language_addons(ctl, english_in_use); !addons) return addons;
  const MountSettings m = mount_settings(ctl);
  bool rewrites = mounts_gameinfo(m, force_mount);
  if (!rewrites) {
    // Only a file that holds a line of the program's that goes is rewritten by the unmount.
    std::vector<std::string> folders;
    {
      auto st = ctl.lock_state();
      folders = library::gameinfo_line_folders(st->library, m.mod_folder);
    }
    const auto keep = kept_gameinfo_line(m);
    auto bytes = fsutil::read_file(gameinfo::gameinfo_path(target.game_dir));
    for (const std::string& folder : folders) {
      if (!bytes || rewrites) break;
      if (keep && util::iequals_ascii(folder, *keep)) continue;
      rewrites = gameinfo::unmount_text(*bytes, folder) != *bytes;
    }
  }
  if (rewrites) return fsutil::check_in_game(target.game_dir, gameinfo::gameinfo_path(target.game_dir).parent_path());
  return {};
}

}  // namespace

FsResult<ApplyOutcome> apply_to_game(ControllerState& ctl, const fs::path& mods_dir, bool force_mount) {
  // Refused before any work when the state names no folder the program may fill.
  auto checked = mount_target(ctl, mods_dir);
  if (!checked) return std::unexpected(checked.error());

  Packages packages;
  english_package(ctl, packages);
  texts_package(ctl, checked->game_dir, packages);

  auto plan = plan_placement(ctl, packages);
  if (!plan) return std::unexpected(plan.error());

  auto target = mount_target(ctl, mods_dir);
  if (!target) return std::unexpected(target.error());
  if (auto checked_all = check_game_folders(ctl, *target, packages.english_vpk.has_value(), force_mount); !checked_all)
    return std::unexpected(checked_all.error());
  auto deployed = fill_mount_folder(ctl, mods_dir, *target, *plan);
  if (!deployed) return std::unexpected(deployed.error());
  store_deployed(ctl, std::move(*deployed));

  if (auto r = sync_language_addons(ctl, packages.english_vpk.has_value()); !r) return std::unexpected(r.error());
  if (auto r = update_mount(ctl, target->game_dir, force_mount); !r) return std::unexpected(r.error());

  ApplyOutcome outcome;
  outcome.english = std::move(packages.english);
  outcome.warning = std::move(packages.warning);
  return outcome;
}

}  // namespace zelv::features

#include "controller/game/mounts.hpp"

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "core/deploy/clear.hpp"
#include "core/gameinfo/gameinfo.hpp"
#include "core/language/language.hpp"
#include "core/library/names.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

std::string mount_folder_name(const library::State& state) {
  const auto& s = state.settings;
  if (s.mount == "gameinfo") return s.modFolder;
  return fmt::format("dota_{}", language::carrier_language(s.gameLang));
}

std::optional<std::filesystem::path> mods_dir(const StateRecord& record) {
  if (!record.status.gameDir) return std::nullopt;
  return std::filesystem::path(*record.status.gameDir) / mount_folder_name(record.library.state);
}

std::optional<std::filesystem::path> mods_dir_locked(ControllerState& ctl) {
  auto st = ctl.lock_state();
  return mods_dir(*st);
}

fsutil::FsError refused_mount_folder(std::string_view name) {
  return fsutil::FsError::other(
      i18n::tr("Папка «{0}» не подходит для модов — выбери другую в настройках", {name}));
}

void refresh_mount_status(ControllerState& ctl) {
  auto st = ctl.lock_state();
  auto& status = st->status;
  const auto& state = st->library.state;
  const bool gameinfo_mount = state.settings.mount == "gameinfo";
  status.mount = gameinfo_mount ? "gameinfo" : "language";
  status.folderName = mount_folder_name(state);
  status.gameLang = state.settings.gameLang;
  if (needs_english_fix(st->library) && state.englishFix) {
    status.englishFix = state.englishFix;
  } else {
    status.englishFix.reset();
  }
  status.connected = gameinfo_mount ? status.patched : (status.launch && status.launch->ok);
}

void refresh_patched(ControllerState& ctl) {
  std::optional<std::string> game_dir;
  std::string folder;
  bool gameinfo_mount = false;
  {
    auto st = ctl.lock_state();
    game_dir = st->status.gameDir;
    folder = st->library.state.settings.modFolder;
    gameinfo_mount = st->library.state.settings.mount == "gameinfo";
  }
  bool patched = false;
  if (gameinfo_mount && game_dir) {
    patched = gameinfo::read_gameinfo(std::filesystem::path(*game_dir), folder).mounted;
  }
  auto st = ctl.lock_state();
  st->status.patched = patched;
}

deploy::DeployItem deploy_item_of(const library::ModRec& mod) {
  deploy::DeployItem item;
  item.id = mod.id;
  item.units = mod.units;
  item.hasMaps = mod.hasMaps;
  item.updatedAt = mod.updatedAt;
  item.addedAt = mod.addedAt;
  item.name = mod.name;
  return item;
}

namespace {
deploy::DeployItem package_item(std::string id, const std::filesystem::path& vpk) {
  deploy::DeployItem item;
  item.id = std::move(id);
  library::Unit unit;
  unit.dir = vpk.string();
  item.units.push_back(std::move(unit));
  return item;
}
}  // namespace

std::vector<deploy::DeployItem> pseudo_mods(const std::optional<std::filesystem::path>& english_vpk,
                                            const std::optional<std::filesystem::path>& texts_vpk) {
  std::vector<deploy::DeployItem> items;
  if (texts_vpk) items.push_back(package_item("__texts", *texts_vpk));
  if (english_vpk) items.push_back(package_item("__english", *english_vpk));
  return items;
}

bool needs_english_fix(const library::Library& library) {
  const auto& s = library.state.settings;
  return s.mount != "gameinfo" && s.gameLang == "english";
}

}  // namespace zelv::controller

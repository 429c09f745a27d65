// Mods that already lie on the computer: the scan that lists them for the page, and the one-time
// adoption of the pak files found in the game's mount folders.
#include <unordered_set>

#include "controller/runtime/controller_state.hpp"
#include "controller/library/import.hpp"
#include "core/deploy/mount_folder.hpp"
#include "core/importer/adopt.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "core/scanner/scanner.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

// The known fingerprints, the game folder and the mount folder name are copied under the state
// lock. The scanner then gets them while no lock is held.
json::Value scan_folders(ControllerState& ctl, const std::optional<fs::path>& picked) {
  std::unordered_set<std::string> fingerprints;
  std::optional<std::string> game_dir;
  std::string mount_folder;
  {
    auto st = ctl.lock_state();
    for (const auto& [id, mod] : st->library.state.mods) fingerprints.insert(mod.fingerprint);
    game_dir = st->status.gameDir;
    mount_folder = deploy::mount_folder_name(st->library.state);
  }
  // Walking, hashing and reading archives run with no lock held.
  std::optional<std::vector<scanner::ScanRoot>> roots;
  std::optional<fs::path> game;
  // A picked folder becomes the only root, labelled by its file name, and no game folder is
  // passed. Otherwise the roots come from the environment and the game folder is passed as well,
  // when it is known.
  if (picked) {
    roots = std::vector<scanner::ScanRoot>{{*picked, fsutil::file_name_string(*picked)}};
  } else {
    roots = scanner::roots_from_env();
    if (game_dir) game = fs::path(*game_dir);
  }
  json::Value list = json::Value::array();
  for (auto& item : scanner::scan_for_mods(game, mount_folder, roots, fingerprints, ctl.data_dir))
    list.push_back(std::move(item));
  json::Value answer = json::Value::object();
  answer["ok"] = true;
  answer["list"] = std::move(list);
  return answer;
}

// Gated by state.migrated. When the game folder is unknown, it returns without setting the flag,
// so a later call tries again.
void adopt_game_mods_once(ControllerState& ctl) {
  std::vector<std::string> folders;
  std::optional<std::string> game_dir;
  {
    auto st = ctl.lock_state();
    const library::State& s = st->library.state;
    if (s.migrated) return;
    game_dir = st->status.gameDir;
    folders.push_back(deploy::mount_folder_name(s));
    // The configured mod folder is added only when it differs from the mount folder name, so no
    // folder is adopted twice.
    if (s.settings.modFolder != folders.front()) folders.push_back(s.settings.modFolder);
  }
  if (!game_dir) return;

  importer::AdoptTarget target;
  target.data_dir = ctl.data_dir;
  target.library_dir = ctl.library_dir;
  target.downloads_dir = importer::default_downloads_dir();
  // Each batch of adopted records takes the state lock only while it is added, so the adoption
  // itself runs unlocked. The lambda holds `ctl` by reference and is used only within the loop
  // below.
  target.add_mods = [&ctl](std::vector<library::ModRec> records) {
    auto st = ctl.lock_state();
    importer::add_adopted_mods(st->library, std::move(records));
  };
  for (const auto& name : folders) fsutil::adopt_game_mods(target, fs::path(*game_dir) / name);

  // The flag is set and saved after every folder was tried, whatever adoption found.
  auto st = ctl.lock_state();
  st->library.state.migrated = true;
  library::save_state(st->library);
}

}  // namespace zelv::controller

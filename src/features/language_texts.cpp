#include "features/language_texts.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "controller/runtime/controller_state.hpp"
#include "core/library/load.hpp"
#include "core/texts/addon_texts.hpp"

namespace zelv::features {
using controller::ControllerState;

fsutil::FsResult<texts::EnglishFixOutcome> build_english_fix(ControllerState& ctl, bool force) {
  texts::EnglishFixInputs in;
  {
    auto st = ctl.lock_state();
    in = texts::english_fix_inputs(st->library.state);
    in.gameDir = controller::game_dir_in_effect(*st);
  }
  auto run = texts::run_english_fix(ctl.data_dir, in, force);
  if (!run) return std::unexpected(run.error());
  if (run->record) {
    auto st = ctl.lock_state();
    st->library.state.englishFix = std::move(*run->record);
    library::save_state(st->library);
  }
  return run->outcome;
}

namespace {

texts::AddonSyncInputs addon_inputs(ControllerState& ctl) {
  auto st = ctl.lock_state();
  texts::AddonSyncInputs in = texts::addon_sync_inputs(st->library.state);
  in.gameDir = controller::game_dir_in_effect(*st);
  return in;
}

}  // namespace

fsutil::FsResult<void> check_language_addons(ControllerState& ctl, bool install) {
  return texts::check_addon_texts_folders(ctl.data_dir, addon_inputs(ctl), install);
}

fsutil::FsResult<void> sync_language_addons(ControllerState& ctl, bool install) {
  const texts::AddonSyncInputs in = addon_inputs(ctl);
  // What the copy will have placed is on disk before it makes a folder or puts a file in the game,
  // so a kill at any point leaves nothing there that the next run does not know of.
  auto save_before = [&ctl](const library::AddonTexts& planned) -> fsutil::FsResult<void> {
    auto st = ctl.lock_state();
    auto& stored = st->library.state.addonTexts;
    std::optional<library::AddonTexts> previous = std::exchange(stored, planned);
    auto saved = library::save_state_checked(st->library);
    if (!saved) stored = std::move(previous);
    return saved;
  };
  auto record = texts::sync_addon_texts(ctl.data_dir, in, install, save_before);
  if (!record) return std::unexpected(record.error());
  if (!*record) return {};
  auto st = ctl.lock_state();
  auto& stored = st->library.state.addonTexts;
  // An unchanged record needs no save: an apply with nothing to do writes state.json once.
  if (stored == **record) return {};
  stored = std::move(**record);
  library::save_state(st->library);
  return {};
}

}  // namespace zelv::features

#pragma once
// The English-text fix of the language mount and the English add-on texts it places in the game,
// run on the controller's state: settings and records read and stored under the state lock, the file
// work outside it. The caller holds the action lock.
#include "core/fsutil/fsutil.hpp"
#include "core/texts/english_fix.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// Builds (or, unless forced, reuses) the English-text package for the game folder in effect and
// records the build in the state's `englishFix`. Nothing (no `vpk`) without a game folder or when
// the fix is not needed. A failure leaves the stored record and the previous package as they were.
[[nodiscard]] fsutil::FsResult<texts::EnglishFixOutcome> build_english_fix(controller::ControllerState& ctl,
                                                                           bool force);

// Removes the add-on text copies that are no longer wanted and, with `install` on while the fix is
// needed, copies the fix's add-on texts into the game; records what lies there in `addonTexts`.
// The record of what the copy will place is saved before it writes anything into the game (a
// failed save stops it); after a failed copy that record stays, so the next sync deletes by it.
[[nodiscard]] fsutil::FsResult<void> sync_language_addons(controller::ControllerState& ctl, bool install);

// The refusal `sync_language_addons` with the same `install` would answer for a folder that is a
// link out of the game folder (or leads nowhere where a text would go), without changing anything.
[[nodiscard]] fsutil::FsResult<void> check_language_addons(controller::ControllerState& ctl, bool install);

}  // namespace zelv::features

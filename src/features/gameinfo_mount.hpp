#pragma once
// The gameinfo mount: the game loads the mods folder because gameinfo.gi names it above the game's
// own search path.
#include "core/fsutil/fsutil.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// Makes the game folder's gameinfo.gi mount the `modFolder` setting. True when the file was
// rewritten, false when it already mounted it (then it is not touched). Never writes while the game
// runs. On success sets the status flag `patched`; the first success, and every rewrite, records
// `everPatched` and saves the state; a rewrite after an earlier success means a game update dropped
// the line, which the user is told by a desktop notification (while notifications are on). The
// caller holds the action lock; the state lock is taken only to read the settings and to record.
[[nodiscard]] fsutil::FsResult<bool> mount_gameinfo(controller::ControllerState& ctl);

}  // namespace zelv::features

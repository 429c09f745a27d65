#pragma once
// The trash: a removed mod's folder moves to trash/<id> and its record to State.trash, so an undo
// can bring it back; old entries are purged.
#include <cstdint>
#include <string>

#include "core/fsutil/fsutil.hpp"
#include "core/library/library.hpp"

namespace zelv::library {

// Removes the mod from the library into the trash and saves. When its folder cannot be moved into
// the trash (after the busy retries) the mod stays in the library untouched and the error is
// returned; a mod is never deleted outright. An unknown id changes nothing. A mod whose library
// folder is already gone just leaves the state (there is nothing to keep).
[[nodiscard]] fsutil::FsResult<void> trash_mod(Library& library, const std::string& id);

// Deletes every trash entry removed at least `age_ms` ago (-1: everything not dated in the future)
// with its folder, and saves when it removed any.
void purge_trash(Library& library, std::int64_t age_ms);

}  // namespace zelv::library

#pragma once
// The program's own release notes, carried inside the executable, and what the user has seen.
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// The embedded document: an array of {version, date, ru, en}, newest first.
std::string_view changelog_document();

// [{version, date, items}] in the user's language: every entry with `all`, else the entries newer
// than `seenVersion` up to the running version (none while `seenVersion` is unset).
json::Value whats_new(controller::ControllerState& ctl, bool all);
// Records the running version as seen.
void mark_seen(controller::ControllerState& ctl);

}  // namespace zelv::features

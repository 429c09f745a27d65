#pragma once
// The disk tool: how much space the library, the unused mods, the trash, leftovers of downloads,
// old merged packages, the web view's caches, downloaded updates and the program's pak files in
// unmounted game folders take (`diskUsage`), and freeing each of them (`diskClean`).
#include <cstdint>
#include <string_view>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"

namespace zelv::controller {
class ControllerState;
}

namespace zelv::features {

// The mods of the global order that no profile but the built-in one enables and that no group the
// enabled randomizer draws from holds: [{id, name, size, category label}], in the global order.
json::Value unused_mods(const library::Library& library);

// {library, unused, trash, downloads, merged, cache, updates, game, english}. The state is copied
// under the state lock; the folders are walked after it is released. The leftover game folders
// listed are remembered: only those can be cleaned.
json::Value disk_usage(controller::ControllerState& ctl, std::uint64_t cache_size, std::uint64_t update_size);

// Frees one kind ("trash", "unused", "downloads", "merged", "game") under the action lock:
// {ok: true} or {ok: false}; an unknown kind answers {ok: false} and changes nothing.
json::Value disk_clean(controller::ControllerState& ctl, std::string_view kind, const json::Value& arg);

void register_disk_methods(controller::MethodTable& table);

}  // namespace zelv::features

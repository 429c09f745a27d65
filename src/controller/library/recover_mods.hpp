#pragma once
// Mods whose folders lie in the library but whose records a lost state.json took with it.
#include <cstddef>
#include <optional>
#include <string>

#include "core/library/library.hpp"

namespace zelv::controller {

// After a load that fell back to a daily copy or the defaults: every whole mod folder of the
// library (importer::rebuild_mod) that neither the mods nor the trash name, and whose import had
// finished, comes back at the end of the order, switched off, its name marked as restored in the
// library's interface language. Saves the state when any came back and counts them in the
// recovery. Nothing happens after a load that read state.json.
std::size_t bring_back_unnamed_mods(library::Library& library);

// The sentence of the recovery notice that tells how many mods came back; none when none did. In
// the current language.
std::optional<std::string> recovered_mods_notice(const library::StateRecovery& recovery);

}  // namespace zelv::controller

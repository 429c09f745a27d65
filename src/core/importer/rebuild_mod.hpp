#pragma once
// A library mod's record read back from its folder alone, for a folder that a lost state no longer
// names (the state came back from a copy older than the mod's import).
#include <filesystem>
#include <optional>

#include "core/library/records.hpp"

namespace zelv::importer {

// The record of the mod whose folder is `folder` (named by its id), as its build made it but for
// what only the import knew: its name (made from its heroes or category), category source ("guess"),
// origin ("file"), priority and preview. Only a whole folder gives one: units numbered from
// "u0_dir.vpk" on, each a readable package whose parts are all there and hold all its data, and a
// paths.json (written last by the build) listing exactly the units' and the maps' files. None for
// anything else (an import that was cut off, a folder with nothing of a mod).
std::optional<library::ModRec> rebuild_mod(const std::filesystem::path& folder);

}  // namespace zelv::importer

#pragma once
// What placing a mod into the game needs of it: the deploy copy of a library mod, and of the
// packages the program builds itself (the merged package, the text packages), whose unit names are
// absolute paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/library/records.hpp"

namespace zelv::deploy {

struct DeployItem {
  std::optional<std::int64_t> updatedAt;
  std::string id;
  std::vector<library::Unit> units;
  std::int64_t addedAt = 0;
  bool hasMaps = false;
  // The mod's name as the user knows it, for messages only; empty for the program's own packages.
  std::string name;

  bool operator==(const DeployItem&) const = default;
};

// The name a message calls the item by: its name, else its id.
inline const std::string& display_name(const DeployItem& item) { return item.name.empty() ? item.id : item.name; }

// The deploy copy of a library mod.
DeployItem deploy_item_of(const library::ModRec& mod);
// The program's own packages as items: "__texts" (when its path is given), then "__english".
std::vector<DeployItem> pseudo_mods(const std::optional<std::filesystem::path>& english_vpk,
                                    const std::optional<std::filesystem::path>& texts_vpk);

}  // namespace zelv::deploy

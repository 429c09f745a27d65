/*
 * Builds deploy items: a field-by-field copy of a library mod, and one-unit items for the
 * program's own packages, whose unit name is the package's path as given.
 */
#include "core/deploy/deploy_item.hpp"

#include <utility>

namespace zelv::deploy {

DeployItem deploy_item_of(const library::ModRec& mod) {
  DeployItem item;
  item.id = mod.id;
  item.units = mod.units;
  item.hasMaps = mod.hasMaps;
  item.updatedAt = mod.updatedAt;
  item.addedAt = mod.addedAt;
  item.name = mod.name;
  return item;
}

namespace {
// One unit with no archive parts gets a single slot holding only its directory file. hasMaps stays
// false, and the empty name makes messages show the id.
DeployItem package_item(std::string id, const std::filesystem::path& vpk) {
  DeployItem item;
  item.id = std::move(id);
  library::Unit unit;
  unit.dir = vpk.string();
  item.units.push_back(std::move(unit));
  return item;
}
}  // namespace

std::vector<DeployItem> pseudo_mods(const std::optional<std::filesystem::path>& english_vpk,
                                    const std::optional<std::filesystem::path>& texts_vpk) {
  std::vector<DeployItem> items;
  // Texts come first, so "__texts" takes the lower pak number when both are planned.
  if (texts_vpk) items.push_back(package_item("__texts", *texts_vpk));
  if (english_vpk) items.push_back(package_item("__english", *english_vpk));
  return items;
}

}  // namespace zelv::deploy

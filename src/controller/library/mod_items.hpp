#pragma once
// The view's entry of one library mod (`ModItem`) and what it is computed from: the per-view item
// context (the enabled set, the file conflicts, the pak-slot plan and the merged package, the
// catalog's revisions, the health records), built once per view under the state lock.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/deploy/deploy_item.hpp"
#include "core/json/json.hpp"
#include "core/json/writer.hpp"
#include "core/library/library.hpp"
#include "core/library/operations.hpp"

namespace zelv::controller {

// The origin under which the window shell serves the `zelv` scheme to the page; its route
// "/library/<mod id>/<file>" serves the mods' preview images.
inline constexpr std::string_view kSchemeOrigin = "zelv://localhost";
// The game's public image host.
inline constexpr std::string_view kHeroImageHost = "https://cdn.cloudflare.steamstatic.com";

// Percent-encodes every byte but ASCII letters, digits and - _ . ! ~ * ' ( ) (the set of the
// page's encodeURIComponent), so a name stays one path segment of an address.
std::string encode_uri_component(std::string_view text);

// The address of a mod's preview image on the scheme; none unless the id and the file name are of
// the forms the library uses (an address is never built from anything else).
std::optional<std::string> library_image_url(std::string_view mod_id, std::string_view preview);
// The portrait address of a hero key: the host, this folder, the key (encoded) and ".png".
inline constexpr std::string_view kHeroImageFolder = "/apps/dota2/images/dota_react/heroes/";
std::string hero_image_url(std::string_view hero_key);

// The mod came from the community catalog: it has a source whose type is exactly "catalog".
bool is_catalog_source(const library::ModRec& mod);

// What the view needs of the catalog held in memory.
struct CatalogFacts {
  std::string asset_base;  // the base of the catalog's images
  // Per variant key, the revision of the first catalog item (in catalog order) holding a variant
  // with that key; none when that item has no revision.
  std::unordered_map<std::string, std::optional<std::string>> revision_by_variant;
};

// The facts of a catalog record: anything with `items`, each with `rev` (optional text) and
// `variants`, each with `key`.
template <class Data>
CatalogFacts catalog_facts(const Data& data, std::string asset_base) {
  CatalogFacts facts;
  facts.asset_base = std::move(asset_base);
  for (const auto& item : data.items)
    for (const auto& variant : item.variants) facts.revision_by_variant.try_emplace(variant.key, item.rev);
  return facts;
}

// A catalog mod whose catalog entry carries another revision than the one installed. False
// without a catalog, for any other mod, or when either revision is unknown.
bool is_updatable(const library::ModRec& mod, const CatalogFacts* catalog);

// The health verdict of a mod's record: "outdated" (none of its files is left in the game, unless
// the user dismissed that) or "changed" (some of them were lost); none when there is nothing to say.
std::optional<std::string_view> health_verdict(const library::HealthRec& record);
struct HealthVerdict {
  std::string_view verdict;
  const library::HealthRec* record;
};

// The program's own packages the view counts as pseudo-mods: the text replacements when the state
// holds any and their package exists, the English-text fix when it is needed and its package
// exists. Two existence checks; no other file access.
std::vector<deploy::DeployItem> view_pseudo_mods(const library::Library& library);

struct ItemContext {
  const library::State* state = nullptr;
  std::vector<const library::ModRec*> ordered;   // every mod in the global order
  std::unordered_set<std::string_view> enabled;  // the active profile's enabled mods
  // Among the enabled mods, in the order met.
  std::shared_ptr<const std::vector<library::FileConflict>> conflicts;
  // Per mod id, the positions in `conflicts` of the pairs it takes part in, in list order.
  std::unordered_map<std::string_view, std::vector<std::size_t>> conflicts_of;
  std::unordered_map<std::string, std::vector<std::string>> slots;  // mod id -> its "_dir.vpk" slot names
  std::unordered_set<std::string> overflow;                         // ids the slot plan could not fit
  std::unordered_set<std::string_view> merged;                      // ids that go into the merged package
  std::unordered_map<std::string_view, std::string> labels;         // category key -> translated label
  const CatalogFacts* catalog = nullptr;
  std::unordered_map<std::string_view, HealthVerdict> health;  // mods with a verdict
};

// Builds the context over the library as it is now (under the state lock; it points into the
// library and is only used while the lock is held). The enabled mods are split between pak slots
// and the merged package as the apply step splits them, and the slots are planned for the direct
// ones followed by `pseudo`.
ItemContext make_item_context(library::Library& library, std::span<const deploy::DeployItem> pseudo,
                              const CatalogFacts* catalog);

// Write [{id, name, count}]: the enabled mods that override files of this mod, and the enabled
// mods whose files this mod overrides, each in conflict-list order.
void loses_to_items(json::TextWriter& w, const ItemContext& ctx, const library::ModRec& mod);
void beats_items(json::TextWriter& w, const ItemContext& ctx, const library::ModRec& mod);

// Writes the view's entry of one mod at position `index` of the global order.
void write_mod_item(json::TextWriter& w, const ItemContext& ctx, std::size_t index, const library::ModRec& mod);
// The same entry as a tree.
json::Value mod_item_json(const ItemContext& ctx, std::size_t index, const library::ModRec& mod);

}  // namespace zelv::controller

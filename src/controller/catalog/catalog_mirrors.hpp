#pragma once
// The catalog's mirrors: the built-in lists, the ZELV_CATALOG_BASE override, the preferred mirror
// and the race that fetches one JSON document from the first mirror that answers well.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/catalog/catalog_data.hpp"
#include "controller/catalog/external_links.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

inline constexpr std::string_view kPagesBase = kCatalogSiteUrl;
inline constexpr std::string_view kRawFileBase = "https://raw.githubusercontent.com/velquin-community/velquin/main";
inline constexpr std::string_view kSiteMirror1 = "https://velquin.pagewell.app";
inline constexpr std::string_view kSiteMirror2 = "https://velquin.quillhost.dev";
inline constexpr std::string_view kSiteMirror3 = "https://velquin.norrowstatic.net";
inline constexpr std::string_view kDataHubBase =
    "https://huggingface.co/datasets/velquin-community/velquin/resolve/main";

// Between the starts of two mirrors of one race.
inline constexpr std::chrono::milliseconds kMirrorStagger{2500};
// Catalog documents are read into memory up to this size.
inline constexpr std::uint64_t kMaxCatalogBody = 16ull << 20;

std::vector<std::string> json_mirror_list();  // built-in order, six entries
std::vector<std::string> file_mirror_list();  // built-in order, five entries (no pages base)

// ZELV_CATALOG_BASE when set and not empty; read anew at every call.
std::optional<std::string> catalog_base_override();
// The preferred base first, then the others in their order; unchanged without one or when it is
// not in the list.
std::vector<std::string> prefer_mirror(std::vector<std::string> bases, const std::optional<std::string>& preferred);
// The list a caller asks: the override alone, else `builtin` with the preferred mirror first.
std::vector<std::string> mirrors_for(CatalogState& catalog, std::vector<std::string> builtin);
// One of the built-in mirrors: reached over https only, also on redirects.
bool is_builtin_mirror(std::string_view base);
// "?download=true" on the data hub, nothing elsewhere.
std::string_view mirror_suffix(std::string_view base);
std::optional<std::string> value_as_string(const json::Value& v);
// The base of the catalog's images for a catalog fetched from `base`.
std::string catalog_asset_base(const std::optional<std::string>& base);

// Says what is wrong with a document a mirror served (its failure text), or nothing.
using DocumentCheck = std::function<std::optional<std::string>(const json::Value&)>;

struct RaceWin {
  json::Value document;
  std::string base;
};
// Races `bases` for `path` (relative, no leading "/"): mirror i starts after i times `stagger`
// unless the race is won by then; the first good document wins and its base becomes the
// preferred mirror. All failing: "Каталог недоступен: {0}" with the last failure to arrive.
std::expected<RaceWin, std::string> race_mirrors(CatalogState& catalog, const std::vector<std::string>& bases,
                                                 std::string_view path, const DocumentCheck& check,
                                                 std::chrono::milliseconds stagger = kMirrorStagger);
// The race over the JSON mirror list, with the document's expected shape for the catalog's two
// documents ("assets/data/mods.json": an object with an object "modsData"; any other path: an object).
std::expected<RaceWin, std::string> fetch_catalog_json(CatalogState& catalog, std::string_view path);

}  // namespace zelv::controller

#pragma once
// Turning the catalog's published index and checksum list into the program's own catalog record,
// and the catalog fetch that does it over the mirrors and keeps catalog-cache.json.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controller/catalog/catalog_data.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

// Variant key -> checksum text.
using ChecksumMap = std::unordered_map<std::string_view, std::string_view>;
// The string members of a checksum list (none when it is not an object); points into `list`.
ChecksumMap checksum_map(const json::Value& list);
// The checksums a catalog carries; points into `data`.
ChecksumMap checksum_map(const Data& data);

// One style of a mod as the index gives it.
struct Style {
  std::optional<std::string> label;
  std::optional<std::string> file;
  std::optional<std::string> preview;
};
// The style as a downloadable variant, or none when its file is missing, absolute or not a .zip
// or .vpk.
std::optional<Variant> next_catalog_variant(const Style& style, std::string_view cat, const ChecksumMap& checksums,
                                            const std::optional<std::string>& index_base);

// The heroes named in an entry's name and then its group name: whole-word aliases, earliest first,
// overlaps dropped, no key twice.
std::vector<std::string> detect_catalog_heroes(std::string_view name, const std::optional<std::string>& group);

// The catalog record of an index (`fetchedAt` = now_ms, `base` = index_base).
Data normalize_catalog(const json::Value& index, const ChecksumMap& checksums, const std::string& index_base,
                       std::int64_t now_ms);

// Writes catalog-cache.json (folder created); failures are dropped.
void write_catalog_cache(const std::filesystem::path& path, const Data& data);

// Fetches the index and the checksum list through the mirror races, normalises them, rewrites the
// cache file and returns the new catalog. A checksum list that cannot be fetched leaves the
// checksums of `previous` in place. An index that yields no entry at all is refused, so an empty
// answer never replaces a catalog the user had.
std::expected<DataPtr, std::string> fetch_catalog(CatalogState& catalog, const Data* previous);

}  // namespace zelv::controller

#pragma once
// The community catalog as the program keeps it: a flat list of entries, each with the files that
// can be downloaded for it, plus the per-category counts and the "recently added" list. A finished
// Data is never changed; it is shared by reference counting between the loader, the view, the
// listing, installs and the linking pass.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/runtime/guarded.hpp"
#include "core/json/json.hpp"
#include "core/json/writer.hpp"

namespace zelv::controller {

struct Variant {
  std::optional<std::string> label;
  std::string key;                     // category id, "/", the file as the index writes it
  std::string file;                    // relative path ending in .zip or .vpk (any case)
  std::optional<std::string> preview;  // absolute address of an image or a video
  bool video = false;
  std::optional<std::string> sha256;
};

struct Item {
  std::string id;  // category id, "/", group id, "/", name
  std::string name;
  std::string cat;
  std::optional<std::string> group;
  json::Value date;  // passed on as the index gives it
  std::optional<std::string> rev;
  std::vector<std::string> tags;
  std::vector<std::string> heroes;
  bool priority = false;
  std::vector<Variant> variants;
};

struct CatCount {
  std::string id;
  std::uint64_t count = 0;
};

struct Data {
  std::vector<Item> items;
  std::vector<CatCount> cats;
  std::vector<std::string> recent;
  std::int64_t fetchedAt = 0;
  std::optional<std::string> base;  // the mirror that served the index
};

using DataPtr = std::shared_ptr<const Data>;

struct CatalogFacts;  // what the view reads of a catalog (mod_items.hpp)

// The catalog's part of the controller state.
struct CatalogState {
  std::filesystem::path cache_path;                      // <data folder>/catalog-cache.json
  std::filesystem::path downloads_dir;                   // <data folder>/downloads
  Guarded<DataPtr> memory;                               // the catalog in memory; the lock only guards the pointer
  Guarded<std::optional<std::string>> preferred_mirror;  // base of the last mirror that won a race
  // The view's facts of the catalog in memory, kept with the catalog they were made from.
  Guarded<std::pair<DataPtr, std::shared_ptr<const CatalogFacts>>> view_facts;
};

// Writes the members of `data` (items, cats, recent, fetchedAt, base) into an object already
// opened on `w`: every key present, absent optional texts as null.
void write_data_members(json::TextWriter& w, const Data& data);
// The same as one compact object.
std::string data_to_compact(const Data& data);
// The cache file's form: pretty, one space per level.
std::string data_to_pretty(const Data& data);

}  // namespace zelv::controller

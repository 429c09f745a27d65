/*
 * Turns the published index, whose modsData maps each category to an array of mods or to an object
 * of groups of mods, and the checksum list into the program's Data. normalize_catalog walks the
 * categories, build_item turns each mod into an Item with one Variant per usable style, and
 * detect_in finds hero names through an alias index built once. fetch_catalog runs the index race,
 * then the checksum race, chooses which checksums to use, refuses an empty result and writes the
 * cache file.
 */
#include "controller/catalog/catalog_normalize.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/library/mod_items.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/heroes/heroes.hpp"
#include "core/util/ascii.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

// Categories left out of the catalog entirely.
constexpr std::array<std::string_view, 7> kSkipped{"tools", "sites", "guides", "news", "packs", "cursors", "fonts"};
// Items in these categories get priority set.
constexpr std::array<std::string_view, 8> kPriority{"trees",         "river",      "shaders",      "herofx",
                                                    "ranged-attack", "hero-items", "optimization", "parts"};

bool one_of(std::string_view s, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Null for a value that is not an object or lacks the key.
const json::Value* get(const json::Value& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> get_string(const json::Value& obj, std::string_view key) {
  const json::Value* v = get(obj, key);
  return v ? value_as_string(*v) : std::nullopt;
}

bool starts_with_http(std::string_view s) { return s.starts_with("http:") || s.starts_with("https:"); }

// Aliases grouped by their first word, so a text only tries the heroes one of its words may start.
struct HeroIndex {
  // The keys are views into the alias table's own strings.
  std::unordered_map<std::string_view, std::vector<std::size_t>> heroes_by_word;  // word -> hero positions
  std::vector<std::size_t> always;  // heroes with an alias that has no first word
};

const HeroIndex& hero_index() {
  // Built on the first call only; static initialisation of a local is thread-safe in C++.
  static const HeroIndex index = [] {
    HeroIndex ix;
    const auto& table = heroes::alias_table();
    for (std::size_t h = 0; h < table.size(); ++h) {
      for (const std::string& alias : table[h].aliases) {
        std::string_view a(alias);
        const std::size_t start = a.find_first_not_of(' ');
        // An alias of only spaces has no first word, so its hero is a candidate for every text.
        if (start == std::string_view::npos) {
          ix.always.push_back(h);
          continue;
        }
        // The first word runs to the next space or to the end. Example: the alias "  storm spirit"
        // files its hero under "storm".
        std::string_view word = a.substr(start, a.find(' ', start) - start);
        auto& list = ix.heroes_by_word[word];
        // Heroes come in ascending order, so checking the last entry is enough to avoid listing a
        // hero twice under one word.
        if (list.empty() || list.back() != h) list.push_back(h);
      }
    }
    return ix;
  }();
  return index;
}

struct Hit {
  std::size_t hero;
  std::size_t pos;
  std::size_t len;
};

void detect_in(std::string_view raw, std::vector<std::string>& out) {
  const std::string text = heroes::normalize(raw);
  const HeroIndex& ix = hero_index();
  std::vector<std::size_t> candidates = ix.always;
  // Splits on single spaces; end > i skips the empty words that two spaces in a row would make.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end > i)
      if (auto it = ix.heroes_by_word.find(std::string_view(text).substr(i, end - i)); it != ix.heroes_by_word.end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    i = end + 1;
  }
  if (candidates.empty()) return;
  std::sort(candidates.begin(), candidates.end());
  // Sorted and unique, so each candidate hero is tried once and in table order.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  const auto& table = heroes::alias_table();
  std::vector<Hit> hits;
  for (std::size_t h : candidates) {
    for (const std::string& alias : table[h].aliases) {
      // The first alias of a hero found anywhere in the text, as a substring, stands for that
      // hero; later aliases are not tried.
      if (auto pos = text.find(alias); pos != std::string::npos) {
        hits.push_back({h, pos, alias.size()});
        break;
      }
    }
  }
  // Table order is the candidates' order, which stable_sort keeps for full ties.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.pos != b.pos ? a.pos < b.pos : a.len > b.len; });
  long long last_end = -1;
  for (const Hit& hit : hits) {
    // A hit starting inside the last kept hit is dropped. Example: a hit at 0 of length 12 sets
    // last_end to 11, so a hit at 7 is skipped.
    if (static_cast<long long>(hit.pos) < last_end) continue;
    const std::string& key = table[hit.hero].key;
    // out may already hold heroes found in the name, so a key is added only once.
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
    last_end = static_cast<long long>(hit.pos + hit.len) - 1;
  }
}

std::optional<Item> build_item(const json::Value& mod, const std::string& cat, const std::string& group_id,
                               const std::optional<std::string>& group_name, const ChecksumMap& checksums,
                               const std::optional<std::string>& base) {
  if (!mod.is_object()) return std::nullopt;
  auto name = get_string(mod, "name");
  // A mod without a non-empty string name is dropped.
  if (!name || name->empty()) return std::nullopt;

  std::vector<Style> styles;
  const json::Value* st = get(mod, "styles");
  const auto mod_preview = get_string(mod, "preview");
  // Without a non-empty styles array, the mod itself is the one style.
  if (st && st->is_array() && !st->empty()) {
    for (const json::Value& s : *st) {
      Style style;
      if (auto label = get_string(s, "label"); label && !label->empty()) style.label = std::move(label);
      style.file = get_string(s, "file");
      style.preview = get_string(s, "preview");
      // A style without its own preview takes the mod's preview.
      if (!style.preview) style.preview = mod_preview;
      styles.push_back(std::move(style));
    }
  } else {
    styles.push_back({std::nullopt, get_string(mod, "file"), mod_preview});
  }
  Item item;
  for (const Style& s : styles)
    if (auto v = next_catalog_variant(s, cat, checksums, base)) item.variants.push_back(std::move(*v));
  // A mod with no downloadable variant is dropped.
  if (item.variants.empty()) return std::nullopt;

  item.date = 0;
  const json::Value* meta = get(mod, "meta");
  if (meta && meta->is_object()) {
    if (const json::Value* d = get(*meta, "date")) {
      // Null, false or an empty string leave date at 0; any other value is copied as it stands.
      const bool empty = d->is_null() || (d->is_boolean() && !d->get<bool>()) ||
                         (d->is_string() && d->get_ref<const std::string&>().empty());
      if (!empty) item.date = *d;
    }
    item.rev = get_string(*meta, "commit-sha");
  }
  if (const json::Value* tags = get(mod, "tags"); tags && tags->is_object())
    for (const auto& [k, v] : tags->items())
      if (v.is_boolean() && v.get<bool>()) item.tags.push_back(k);
  // An ungrouped mod has an empty group id, giving cat//name.
  item.id = cat + "/" + group_id + "/" + *name;
  item.heroes = detect_catalog_heroes(*name, group_name);
  item.name = std::move(*name);
  item.cat = cat;
  item.group = group_name;
  item.priority = one_of(cat, kPriority);
  return item;
}

}  // namespace

ChecksumMap checksum_map(const json::Value& list) {
  ChecksumMap map;
  if (!list.is_object()) return map;
  map.reserve(list.size());
  for (const auto& [k, v] : list.items())
    if (v.is_string()) map.insert_or_assign(std::string_view(k), std::string_view(v.get_ref<const std::string&>()));
  return map;
}

ChecksumMap checksum_map(const Data& data) {
  ChecksumMap map;
  for (const Item& item : data.items)
    for (const Variant& v : item.variants)
      if (v.sha256) map.try_emplace(v.key, *v.sha256);
  return map;
}

std::optional<Variant> next_catalog_variant(const Style& style, std::string_view cat, const ChecksumMap& checksums,
                                            const std::optional<std::string>& index_base) {
  if (!style.file) return std::nullopt;
  const std::string lower = util::lower_ascii(*style.file);
  // Compared in lower case, so a .ZIP or .VPK file passes; absolute addresses are refused.
  if (starts_with_http(lower) || !(lower.ends_with(".zip") || lower.ends_with(".vpk"))) return std::nullopt;
  Variant v;
  v.label = style.label;
  v.key = std::string(cat) + "/" + *style.file;
  v.file = *style.file;
  if (style.preview) {
    const std::string p = util::lower_ascii(*style.preview);
    v.video = p.ends_with(".mp4") || p.ends_with(".webm");
  }
  // Looked up by the variant key, category/file.
  if (auto it = checksums.find(v.key); it != checksums.end()) v.sha256 = std::string(it->second);
  if (style.preview && !style.preview->empty()) {
    // An absolute preview is kept as given; any other preview is placed under the asset base's
    // /assets/previews/ and category folder, with the file name encoded.
    if (starts_with_http(*style.preview)) {
      v.preview = *style.preview;
    } else {
      v.preview = catalog_asset_base(index_base) + "/assets/previews/" + std::string(cat) + "/" +
                  encode_uri_component(*style.preview);
    }
  }
  return v;
}

std::vector<std::string> detect_catalog_heroes(std::string_view name, const std::optional<std::string>& group) {
  std::vector<std::string> out;
  detect_in(name, out);
  if (group && !group->empty()) detect_in(*group, out);
  return out;
}

Data normalize_catalog(const json::Value& index, const ChecksumMap& checksums, const std::string& index_base,
                       std::int64_t now_ms) {
  Data data;
  const std::optional<std::string> base = index_base;
  const json::Value* mods_data = get(index, "modsData");
  if (mods_data && mods_data->is_object()) {
    for (const auto& [cat, value] : mods_data->items()) {
      if (one_of(cat, kSkipped)) continue;
      // The item count before this category gives its tally; a category that adds nothing gets no
      // cats entry.
      const std::size_t before = data.items.size();
      auto add_group = [&](const json::Value* mods, const std::string& gid, const std::optional<std::string>& gname) {
        if (!mods || !mods->is_array()) return;
        for (const json::Value& mod : *mods)
          if (auto item = build_item(mod, cat, gid, gname, checksums, base)) data.items.push_back(std::move(*item));
      };
      if (value.is_array()) {
        add_group(&value, "", std::nullopt);
      } else if (const json::Value* groups = get(value, "groups"); groups && groups->is_array()) {
        for (const json::Value& g : *groups) {
          if (!g.is_object()) continue;
          std::string gid;
          // A missing or null id gives an empty group id; an id that is not a string is written as
          // its compact JSON text, so 3 gives "3".
          if (const json::Value* id = get(g, "id"); id && !id->is_null())
            gid = id->is_string() ? id->get<std::string>() : json::dump_compact(*id);
          add_group(get(g, "mods"), gid, get_string(g, "name"));
        }
      }
      if (data.items.size() > before) data.cats.push_back({cat, data.items.size() - before});
    }
  }
  if (const json::Value* recent = get(index, "recentlyAddedMods"); recent && recent->is_array()) {
    for (const json::Value& r : *recent)
      data.recent.push_back(get_string(r, "category").value_or("") + "|" + get_string(r, "name").value_or(""));
  }
  data.fetchedAt = now_ms;
  data.base = index_base;
  return data;
}

void write_catalog_cache(const std::filesystem::path& path, const Data& data) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // When the folder cannot be made the write is skipped; a failed write is ignored too.
  if (ec) return;
  (void)fsutil::write_atomic(path, data_to_pretty(data));
}

std::expected<DataPtr, std::string> fetch_catalog(CatalogState& catalog, const Data* previous) {
  auto index = fetch_catalog_json(catalog, "assets/data/mods.json");
  if (!index) return std::unexpected(std::move(index.error()));
  // Runs after the index race, so it starts with the mirror that just won put first.
  auto hashes = fetch_catalog_json(catalog, "assets/data/mod-hashes.json");
  // Without a fresh list the checksums the user already had stay in force, rather than none.
  const ChecksumMap checksums = hashes     ? checksum_map(hashes->document)
                                : previous ? checksum_map(*previous)
                                           : ChecksumMap{};
  auto data = std::make_shared<Data>(normalize_catalog(index->document, checksums, index->base, fsutil::now_ms()));
  // An index that yields no item fails before the cache is touched.
  if (data->items.empty())
    return std::unexpected(i18n::tr("Каталог недоступен: {0}", {i18n::tr("в каталоге нет модов")}));
  // The cache file is written only for a catalog that is returned.
  write_catalog_cache(catalog.cache_path, *data);
  return DataPtr(std::move(data));
}

}  // namespace zelv::controller

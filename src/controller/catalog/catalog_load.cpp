/*
 * Loads the catalog into memory from the in-memory copy, the cache file or a mirror fetch, and
 * turns it into the JSON answer of the catalogLoad method. load_catalog picks the source and
 * leaves the result in catalog.memory. catalog_answer_text writes the shared Data straight into
 * text and adds a tally of heroes sorted by display name. catalog_load_text and
 * catalog_refresh_job both follow a good load by linking library mods to catalog entries and
 * requesting a view; the first runs the linking as a spawned job so its answer does not wait for
 * it.
 */
#include "controller/catalog/catalog_load.hpp"

#include <algorithm>
#include <unordered_map>

#include "controller/runtime/args.hpp"
#include "controller/catalog/catalog_cache.hpp"
#include "controller/catalog/catalog_install.hpp"
#include "controller/catalog/catalog_links.hpp"
#include "controller/catalog/catalog_normalize.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/library/mod_items.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/heroes/heroes.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::controller {

bool catalog_fresh(std::int64_t fetched_at, std::int64_t now) {
  std::int64_t age = 0;
  // fetchedAt comes from the cache file and can hold any int64, so an overflowing difference
  // counts as stale instead of wrapping. Example: fetched at 1000, now 1000 + 1'799'999 gives
  // fresh; now 1000 + 1'800'000 gives stale; a fetch time later than now gives a negative age,
  // also stale.
  if (__builtin_sub_overflow(now, fetched_at, &age)) return false;
  return age >= 0 && age < kCatalogFreshMs;
}

DataPtr cached_catalog(CatalogState& catalog) { return catalog.memory.get(); }

std::expected<CatalogLoad, std::string> load_catalog(CatalogState& catalog, bool force) {
  DataPtr cache = cached_catalog(catalog);
  // The file is read only when memory holds nothing; a file that cannot be read or parsed leaves
  // cache null.
  if (!cache) {
    if (auto text = fsutil::read_file(catalog.cache_path))
      if (auto data = read_catalog_cache(*text)) cache = std::make_shared<const Data>(std::move(*data));
  }
  // With force, even a fresh copy is fetched anew, but it is still kept as the previous copy and
  // the fallback below.
  if (cache && !force && catalog_fresh(cache->fetchedAt, fsutil::now_ms())) {
    {
      catalog.memory.set(cache);
      return CatalogLoad{cache, false};
    }
  }
  // The older copy is passed so its checksums stay in force when the checksum list cannot be
  // fetched.
  auto fresh = fetch_catalog(catalog, cache.get());
  if (fresh) {
    catalog.memory.set(*fresh);
    return CatalogLoad{std::move(*fresh), false};
  }
  // A failed fetch with any older copy, stale or not, serves that copy marked offline.
  if (cache) {
    catalog.memory.set(cache);
    return CatalogLoad{cache, true};
  }
  return std::unexpected(std::move(fresh.error()));
}

std::string catalog_answer_text(const Data& data, bool offline) {
  // Hero key -> count, in the order of first occurrence.
  std::vector<std::pair<std::string_view, std::uint64_t>> tally;
  // Maps a hero key to its slot in tally; both hold views into data.items. Example: items with
  // heroes [a, b] and [b] give a:1, b:2 in that order.
  std::unordered_map<std::string_view, std::size_t> where;
  for (const Item& item : data.items)
    for (const std::string& h : item.heroes) {
      auto [it, inserted] = where.try_emplace(h, tally.size());
      if (inserted) tally.emplace_back(h, 0);
      ++tally[it->second].second;
    }
  struct Hero {
    std::string_view id;
    std::string name;
    std::string sort_key;
    std::uint64_t count;
  };
  std::vector<Hero> heroes;
  heroes.reserve(tally.size());
  for (const auto& [id, count] : tally) {
    std::string name = heroes::display_name(id);
    std::string key = util::to_lower(name);
    heroes.push_back({id, std::move(name), std::move(key), count});
  }
  // Sorted by the lower-cased display name; stable_sort keeps first-occurrence order among equal
  // names.
  std::stable_sort(heroes.begin(), heroes.end(), [](const Hero& a, const Hero& b) { return a.sort_key < b.sort_key; });

  std::string text;
  // A size estimate only, to cut reallocations while writing.
  text.reserve(4096 + data.items.size() * 512);
  json::TextWriter w(text);
  w.begin_object();
  write_data_members(w, data);
  w.member("ok", true);
  w.member("offline", offline);
  w.key("heroes").begin_array();
  for (const Hero& h : heroes) {
    w.begin_object();
    w.member("id", h.id);
    w.member("name", h.name);
    // The image address is written in pieces, with the hero id percent-encoded.
    w.key("image").string_pieces({kHeroImageHost, kHeroImageFolder, encode_uri_component(h.id), ".png"});
    w.member("count", h.count);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return text;
}

std::string catalog_load_text(const std::shared_ptr<ControllerState>& ctl, bool force) {
  auto loaded = load_catalog(ctl->catalog, force);
  if (!loaded) {
    json::Value answer = json::Value::object();
    json::append_member(answer, "ok", false);
    json::append_member(answer, "error", loaded.error());
    return json::dump_compact(answer);
  }
  // The job holds its own shared pointer, so the state outlives this call until linking ends.
  ctl->jobs().spawn([ctl] { catalog_links_thread(ctl); });
  request_view(*ctl);
  return catalog_answer_text(*loaded->data, loaded->offline);
}

void catalog_links_thread(const std::shared_ptr<ControllerState>& ctl) {
  link_catalog_previews(*ctl);
  request_view(*ctl);
}

void catalog_refresh_job(const std::shared_ptr<ControllerState>& ctl) {
  // A failed load ends the job silently, with no linking and no view.
  if (!load_catalog(ctl->catalog, false)) return;
  link_catalog_previews(*ctl);
  request_view(*ctl);
}

void register_catalog_methods(MethodTable& table) {
  table.add_text("catalogLoad", [](const Call& c) { return catalog_load_text(c.shared, arg_bool(c.args, 0)); });
  table.add("catalogInstall",
            [](const Call& c) { return catalog_install(c.ctl, arg_string(c.args, 0), std::nullopt); });
}

}  // namespace zelv::controller

#pragma once
// The catalog held in memory: the load (memory, then the cache file, fresh for 30 minutes, else a
// fetch with the older copy as the offline fallback), the listing request and the threads that
// follow a load.
#include <expected>
#include <memory>
#include <string>

#include "controller/catalog/catalog_data.hpp"
#include "controller/runtime/dispatcher.hpp"

namespace zelv::controller {

class ControllerState;

// A copy younger than this is served without a fetch.
inline constexpr std::int64_t kCatalogFreshMs = 1'800'000;

// A copy fetched at `fetched_at` is fresh at `now`: younger than kCatalogFreshMs and not dated in
// the future (a clock set back must not keep an old copy forever).
bool catalog_fresh(std::int64_t fetched_at, std::int64_t now);

struct CatalogLoad {
  DataPtr data;
  bool offline = false;  // an older copy, because the fetch failed
};

// A new reference to the catalog in memory, or null. Never loads.
DataPtr cached_catalog(CatalogState& catalog);
// Loads as described above; the catalog in memory holds the result afterwards. Fails with the
// fetch's text when there is no copy at all.
std::expected<CatalogLoad, std::string> load_catalog(CatalogState& catalog, bool force);

// The answer of `catalogLoad` as compact JSON text, written straight from the shared catalog:
// {items, cats, recent, fetchedAt, base, ok: true, offline, heroes} or {ok: false, error}. A
// successful load starts the linking thread and requests a view.
std::string catalog_load_text(const std::shared_ptr<ControllerState>& ctl, bool force);
// The same answer's text for a loaded catalog (no thread, no view).
std::string catalog_answer_text(const Data& data, bool offline);

// Links library mods to catalog entries and fetches their previews, then requests a view.
void catalog_links_thread(const std::shared_ptr<ControllerState>& ctl);
// The start-up refresh: loads without forcing and, when that worked, links and requests a view.
// Reports nothing. Runs on the thread the start-up worker starts for it.
void catalog_refresh_job(const std::shared_ptr<ControllerState>& ctl);

// `catalogLoad` and `catalogInstall`.
void register_catalog_methods(MethodTable& table);

}  // namespace zelv::controller

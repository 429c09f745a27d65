#pragma once
// The game's news for the page (served from a cache fresh for 15 minutes) and the background
// check that announces a new game patch once.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "controller/runtime/dispatcher.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

inline constexpr std::int64_t kNewsFreshMs = 900'000;

// A list fetched at `fetched_at` is fresh at `now`: younger than kNewsFreshMs and not dated in the
// future.
bool news_fresh(std::int64_t fetched_at, std::int64_t now);
// The item the news check records as seen and may announce: the first official one, else the
// first; none for an empty list. (newsLoad records the first item, the one the user sees on top.)
std::optional<std::size_t> top_news_item(const std::vector<json::Value>& items);

// {ok: true, items}, {ok: true, items, offline: true} or {ok: false, error}. A fetched list that is
// not empty records its first item as seen.
json::Value load_news(ControllerState& ctl, bool force);
// The tick's news check: refreshes the cache, records the top item as seen and notifies a new
// patch. Silent on failure.
void news_check_job(const std::shared_ptr<ControllerState>& ctl);

// `newsLoad`, `whatsNew` and `markSeen`.
void register_news_methods(MethodTable& table);

}  // namespace zelv::controller

#include "controller/catalog/news.hpp"

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "core/news/news.hpp"
#include "features/changelog.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

json::Value items_value(const std::vector<json::Value>& items) {
  json::Value a = json::Value::array();
  for (const auto& i : items) a.push_back(i);
  return a;
}

// Records the item as seen (saving the state) and says whether that is news worth a notice.
struct Seen {
  bool notify = false;
  std::string title;
};

Seen record_seen(ControllerState& ctl, const json::Value& item) {
  const std::string id = item.value("id", "");
  auto st = ctl.lock_state();
  library::State& state = st->library.state;
  Seen seen;
  seen.notify = state.newsSeen && *state.newsSeen != id && state.settings.newsNotify && item.value("patch", false);
  seen.title = item.value("title", "");
  state.newsSeen = id;
  library::save_state(st->library);
  return seen;
}

}  // namespace

bool news_fresh(std::int64_t fetched_at, std::int64_t now) {
  std::int64_t age = 0;
  if (__builtin_sub_overflow(now, fetched_at, &age)) return false;
  return age >= 0 && age < kNewsFreshMs;
}

std::optional<std::size_t> top_news_item(const std::vector<json::Value>& items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].value("official", false)) return i;
  if (items.empty()) return std::nullopt;
  return 0;
}

json::Value load_news(ControllerState& ctl, bool force) {
  {
    auto cache = ctl.news.lock();
    if (cache->filled && !force && news_fresh(cache->fetched_at_ms, fsutil::now_ms()))
      return json::Value{{"ok", true}, {"items", cache->items}};
  }
  auto fetched = news::fetch_news();
  if (!fetched) {
    auto cache = ctl.news.lock();
    if (cache->filled) return json::Value{{"ok", true}, {"items", cache->items}, {"offline", true}};
    return json::Value{{"ok", false}, {"error", fetched.error()}};
  }
  json::Value items = items_value(*fetched);
  {
    auto cache = ctl.news.lock();
    cache->filled = true;
    cache->fetched_at_ms = fsutil::now_ms();
    cache->items = items;
  }
  // The item recorded is the one the check compares with, the newest official post: recording the
  // first post instead (often a blog post above the patch notes) made the next check take a patch
  // it had announced already for a new one and announce it again. A patch the user has been shown
  // here is not announced afterwards.
  if (const auto top = top_news_item(*fetched)) (void)record_seen(ctl, (*fetched)[*top]);
  return json::Value{{"ok", true}, {"items", std::move(items)}};
}

void news_check_job(const std::shared_ptr<ControllerState>& ctl) {
  auto fetched = news::fetch_news();
  if (!fetched) return;
  {
    auto cache = ctl->news.lock();
    cache->filled = true;
    cache->fetched_at_ms = fsutil::now_ms();
    cache->items = items_value(*fetched);
  }
  const auto top = top_news_item(*fetched);
  if (!top) return;
  const Seen seen = record_seen(*ctl, (*fetched)[*top]);
  if (seen.notify && ctl->notifications.load(std::memory_order_relaxed))
    ctl->host().notify(i18n::tr("Вышло обновление Dota 2"), seen.title);
}

void register_news_methods(MethodTable& table) {
  table.add("newsLoad", [](const Call& c) { return load_news(c.ctl, arg_bool(c.args, 0)); });
  table.add("whatsNew", [](const Call& c) { return features::whats_new(c.ctl, arg_bool(c.args, 0)); });
  table.add("markSeen", [](const Call& c) {
    features::mark_seen(c.ctl);
    return json::Value(nullptr);
  });
}

}  // namespace zelv::controller

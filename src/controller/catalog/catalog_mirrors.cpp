/*
 * Fetches one catalog JSON document by racing a list of mirror bases, and builds those lists.
 * race_mirrors starts one background job per base; each waits its turn, sends one result through a
 * shared Channel and then drops itself as a sender. The caller takes replies in arrival order; the
 * first good one sets the done flag, so jobs still waiting give up, and its base becomes the
 * catalog's preferred mirror. mirrors_for puts that mirror first next time, unless the
 * ZELV_CATALOG_BASE override replaces the whole list.
 */
#include "controller/catalog/catalog_mirrors.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "controller/runtime/job_group.hpp"
#include "core/net/client.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

struct Reply {
  bool ok = false;
  json::Value document;
  // The text "skipped" marks a job that stopped before requesting, so the caller does not count it
  // as a failure.
  std::string text;  // the base on success, the failure otherwise ("skipped": no request made)
};

// One race's channel: many senders, one receiver, unbounded.
struct Channel {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Reply> replies;
  // Set to the number of jobs before any starts; receive ends once it reaches zero with nothing
  // queued.
  std::size_t senders = 0;
  // Atomic because jobs read it without taking the mutex.
  std::atomic<bool> done{false};

  void send(Reply r) {
    std::lock_guard l(mutex);
    replies.push_back(std::move(r));
    cv.notify_one();
  }
  void drop_sender() {
    std::lock_guard l(mutex);
    --senders;
    // The receiver waits on senders reaching zero too, so dropping must wake it as well as
    // sending.
    cv.notify_one();
  }
  // A reply, or none once every sender is gone and nothing is left.
  std::optional<Reply> receive() {
    std::unique_lock l(mutex);
    cv.wait(l, [&] { return !replies.empty() || senders == 0; });
    if (replies.empty()) return std::nullopt;
    Reply r = std::move(replies.front());
    replies.pop_front();
    return r;
  }
};

void mirror_fetch_job(const std::shared_ptr<Channel>& channel, const std::string& url, const std::string& base,
                      std::size_t index, std::chrono::milliseconds stagger, const DocumentCheck& check) {
  const auto step = std::chrono::milliseconds(100);
  // Waits in 100 ms steps so a won race stops it early. Example: index 2 with stagger 2500 ms
  // waits 5000 ms in 50 steps; min shortens a last partial step.
  for (auto waited = std::chrono::milliseconds(0); waited < stagger * index; waited += step) {
    if (channel->done.load(std::memory_order_acquire)) return channel->send({false, {}, "skipped"});
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(step, stagger * index - waited));
  }
  // Checked again after the wait, so a race won during the last step sends no request.
  if (channel->done.load(std::memory_order_acquire)) return channel->send({false, {}, "skipped"});
  net::RequestOptions options;
  options.max_body = kMaxCatalogBody;
  // The built-in mirrors are https only; the override (a test server) may be plain http.
  options.https_only = is_builtin_mirror(base);
  auto doc = net::get_json(url, options);
  if (!doc) return channel->send({false, {}, doc.error().text});
  if (check) {
    if (auto wrong = check(*doc)) return channel->send({false, {}, *wrong});
  }
  // On success the text carries the base that served the document.
  channel->send({true, std::move(*doc), base});
}

std::optional<std::string> wrong_shape() { return i18n::tr("зеркало ответило не каталогом"); }

}  // namespace

std::vector<std::string> json_mirror_list() {
  return {std::string(kPagesBase),   std::string(kRawFileBase), std::string(kSiteMirror1),
          std::string(kSiteMirror2), std::string(kSiteMirror3), std::string(kDataHubBase)};
}

std::vector<std::string> file_mirror_list() {
  return {std::string(kRawFileBase), std::string(kSiteMirror1), std::string(kSiteMirror2), std::string(kSiteMirror3),
          std::string(kDataHubBase)};
}

std::optional<std::string> catalog_base_override() {
  const char* v = std::getenv("ZELV_CATALOG_BASE");
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> prefer_mirror(std::vector<std::string> bases, const std::optional<std::string>& preferred) {
  // Example: bases [A, B, C] with preferred C give [C, A, B]; preferred D leaves [A, B, C].
  if (!preferred || std::find(bases.begin(), bases.end(), *preferred) == bases.end()) return bases;
  std::vector<std::string> out{*preferred};
  for (auto& b : bases)
    if (b != *preferred) out.push_back(std::move(b));
  return out;
}

std::vector<std::string> mirrors_for(CatalogState& catalog, std::vector<std::string> builtin) {
  // The override is the only base, and the preferred mirror is ignored.
  if (auto base = catalog_base_override()) return {*base};
  return prefer_mirror(std::move(builtin), catalog.preferred_mirror.get());
}

bool is_builtin_mirror(std::string_view base) {
  for (std::string_view b : {kPagesBase, kRawFileBase, kSiteMirror1, kSiteMirror2, kSiteMirror3, kDataHubBase})
    if (b == base) return true;
  return false;
}

std::string_view mirror_suffix(std::string_view base) { return base == kDataHubBase ? "?download=true" : ""; }

std::optional<std::string> value_as_string(const json::Value& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::string catalog_asset_base(const std::optional<std::string>& base) {
  if (auto o = catalog_base_override()) return *o;
  // A catalog fetched from the data hub takes its images from the raw file base instead.
  if (base && !base->empty()) return *base == kDataHubBase ? std::string(kRawFileBase) : *base;
  return std::string(kPagesBase);
}

std::expected<RaceWin, std::string> race_mirrors(CatalogState& catalog, const std::vector<std::string>& bases,
                                                 std::string_view path, const DocumentCheck& check,
                                                 std::chrono::milliseconds stagger) {
  auto channel = std::make_shared<Channel>();
  // Set before any job is spawned, so receive cannot see zero senders too early.
  channel->senders = bases.size();
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::string url = bases[i] + "/" + std::string(path) + std::string(mirror_suffix(bases[i]));
    // Not waited for here: a fetch that already sent its request finishes it, and its reply is dropped.
    background().spawn("catalog mirror", [channel, url = std::move(url), base = bases[i], i, stagger, check] {
      try {
        mirror_fetch_job(channel, url, base, i, stagger, check);
      } catch (const std::exception& e) {
        channel->send({false, {}, e.what()});
      }
      channel->drop_sender();
    });
  }
  std::string last_error;
  // At most one reply per base is taken; a null reply means every job has ended.
  for (std::size_t n = 0; n < bases.size(); ++n) {
    auto reply = channel->receive();
    if (!reply) break;
    if (!reply->ok) {
      // Skipped replies keep last_error as the last real failure to arrive.
      if (reply->text != "skipped") last_error = std::move(reply->text);
      continue;
    }
    // The release store pairs with the jobs' acquire loads of done.
    channel->done.store(true, std::memory_order_release);
    catalog.preferred_mirror.set(reply->text);
    return RaceWin{std::move(reply->document), std::move(reply->text)};
  }
  // With no real failure at all, the message says there is no connection.
  return std::unexpected(
      i18n::tr("Каталог недоступен: {0}", {last_error.empty() ? i18n::tr("нет связи") : last_error}));
}

std::expected<RaceWin, std::string> fetch_catalog_json(CatalogState& catalog, std::string_view path) {
  // Only the index path requires an object member modsData; other paths need just an object.
  const bool index = path == "assets/data/mods.json";
  DocumentCheck check = [index](const json::Value& doc) -> std::optional<std::string> {
    if (!doc.is_object()) return wrong_shape();
    if (index) {
      auto it = doc.find("modsData");
      if (it == doc.end() || !it->is_object()) return wrong_shape();
    }
    return std::nullopt;
  };
  return race_mirrors(catalog, mirrors_for(catalog, json_mirror_list()), path, check);
}

}  // namespace zelv::controller

/*
 * Sets up the process's libcurl client and the GET requests that read a bounded body into memory.
 * Client holds a curl share object that lets requests share name lookups and TLS sessions, guarded
 * by one mutex per kind of shared data. configure copies the client's settings onto each easy
 * handle. fetch fills in a transfer spec whose head and body callbacks build the Response while
 * enforcing the status and size rules, then maps how the transfer ended to an FsError. http_get,
 * get_json and get_text are thin wrappers over fetch.
 */
#include "core/net/client.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <stdexcept>

#include "core/net/charset.hpp"
#include "core/net/transfer.hpp"
#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "i18n/i18n.hpp"

namespace zelv::net {
namespace {

// Read chunk of a transfer.
constexpr long kReadChunk = 256 * 1024;

// If curl_global_init fails, the exception leaves the once_flag unset, so a later call tries
// again.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("http client");
  });
}

std::string connection_label(std::string_view url, const RequestOptions& options) {
  return options.unreachable_label.empty() ? url_host(url) : options.unreachable_label;
}

}  // namespace

// Name lookups and TLS sessions are shared by every request of the client, each kind under its
// own lock. Connections are kept per thread (see the transfer), never shared across threads.
struct Client::Shared {
  CURLSH* share = nullptr;
  // Indexed by curl_lock_data, which runs up to CURL_LOCK_DATA_LAST.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  // The access kind is ignored: shared and exclusive requests both take the mutex exclusively.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

ClientConfig with_user_agent(ClientConfig config) {
  config.user_agent = std::string(kUserAgent);
  return config;
}

// shared_ is allocated before the body runs, so its address can be handed to curl as the lock
// callbacks' user data.
Client::Client(ClientConfig config) : config_(std::move(config)), shared_(std::make_unique<Shared>()) {
  global_init();
  shared_->share = curl_share_init();
  if (!shared_->share) throw std::runtime_error("http client");
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// The null checks cover a share handle that failed to initialize, or a shared_ that is already
// empty.
Client::~Client() {
  if (shared_ && shared_->share) curl_share_cleanup(shared_->share);
}

// NOSIGNAL keeps curl from using signals for timeouts, which matters when requests run on many
// threads. Keep-alive uses the same value for the idle time and the probe interval.
void Client::configure(void* handle) const {
  CURL* easy = static_cast<CURL*>(handle);
  curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, config_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config_.connect_limit.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, static_cast<long>(config_.keepalive.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, static_cast<long>(config_.keepalive.count()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, config_.max_redirects);
  // Neither the address nor a redirect may lead anywhere but to a web server.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Sets how large each piece handed to the body callback can be.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadChunk);
  // Response headers from a proxy CONNECT are not passed on as the response's headers.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

std::unique_ptr<Client> build_client() { return std::make_unique<Client>(with_user_agent({})); }

// A function-local static is initialized once even when threads race for it, which gives the
// single build.
Client& client() {
  // Deliberately never destroyed: threads may still be using it while the process exits.
  static Client* shared = build_client().release();
  return *shared;
}

// Linear scan, so the earliest matching header wins.
std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (util::iequals_ascii(h.name, name)) return h.value;
  return std::nullopt;
}

FsError no_connection_error(std::string_view host) {
  return FsError::other(i18n::tr("Нет связи с сервером ({0})", {host}));
}

namespace {

// The GET behind every bounded request. With `require_ok` the status is looked at as soon as the
// head arrives, so the body of an error page is never read.
FsResult<Response> fetch(std::string_view url, const RequestOptions& options, bool require_ok) {
  Response response;
  auto too_large = [] { return FsError::other(i18n::tr("ответ сервера слишком большой")); };
  detail::TransferSpec spec;
  spec.client = options.via;
  spec.https_only = options.https_only;
  spec.head_limit = options.time_limit;
  spec.body_limit = options.time_limit;
  spec.idle_limit = options.idle_limit;
  spec.no_cache = options.no_cache;
  spec.decompress = true;
  spec.on_head = [&](const detail::Head& head) -> std::optional<FsError> {
    response.status = head.status;
    response.url = head.url;
    response.headers = head.headers;
    // The status is checked before the length, so an error page fails as "HTTP <status>" even when
    // it is large.
    if (require_ok && (head.status < 200 || head.status > 299))
      return FsError::other(fmt::format("HTTP {}", head.status));
    // A declared length over the limit fails before any body byte is read.
    if (head.length && *head.length > options.max_body) return too_large();
    return std::nullopt;
  };
  spec.on_body = [&](std::string_view piece) -> std::optional<FsError> {
    // Written so it cannot wrap, since the body never exceeds max_body: with a 32 MiB limit, 31
    // MiB read and a 2 MiB piece, 2 > 1 fails.
    if (piece.size() > options.max_body - response.body.size()) return too_large();
    response.body.append(piece);
    return std::nullopt;
  };
  auto result = detail::run_transfer(url, spec);
  switch (result.end) {
    case detail::End::Done: return response;
    case detail::End::Stopped: return std::unexpected(result.stop);
    case detail::End::BodyFailed: return std::unexpected(FsError::other(result.reason));
    // Cancellation and no answer both become the connection error, labelled with unreachable_label
    // or the host.
    case detail::End::Cancelled:
    case detail::End::NoAnswer: break;
  }
  return std::unexpected(no_connection_error(connection_label(url, options)));
}

}  // namespace

FsResult<Response> http_get(std::string_view url, const RequestOptions& options) { return fetch(url, options, false); }

FsResult<Response> http_get(std::string_view url, bool limited) {
  RequestOptions options;
  // Only the time limit is dropped; the idle limit and the body limit still apply.
  if (!limited) options.time_limit.reset();
  return http_get(url, options);
}

FsResult<json::Value> get_json(std::string_view url, const RequestOptions& options) {
  auto response = fetch(url, options, true);
  if (!response) return std::unexpected(response.error());
  auto value = json::parse(response->body);
  if (!value) return std::unexpected(FsError::other(value.error()));
  return std::move(*value);
}

FsResult<std::string> get_text(std::string_view url, const RequestOptions& options) {
  auto response = fetch(url, options, true);
  if (!response) return std::unexpected(response.error());
  // With no Content-Type header the text is decoded as UTF-8.
  return decode_text(response->body, response->header("content-type").value_or(""));
}

}  // namespace zelv::net

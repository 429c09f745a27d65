#pragma once
// The program's one HTTP client and the requests that return a whole (bounded) body: plain GETs,
// JSON documents and text. Every failure is an FsError whose text is ready to show to the user.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"

namespace zelv::net {

using fsutil::FsError;
using fsutil::FsErrorKind;
template <class T>
using FsResult = fsutil::FsResult<T>;

inline constexpr std::string_view kUserAgent = "Zelvora";
// Time allowed for the head of a limited request and, afresh, for reading its body.
inline constexpr std::chrono::milliseconds kRequestLimit{25'000};
// Bodies read into memory (JSON and text answers) are refused beyond this size.
inline constexpr std::uint64_t kMaxBodySize = 32ull << 20;
// A transfer that receives nothing for this long is abandoned (longer than the connect limit, so
// a slow connect is never taken for a stall).
inline constexpr std::chrono::milliseconds kIdleLimit{60'000};

struct ClientConfig {
  std::string user_agent;
  std::chrono::milliseconds connect_limit{20'000};  // name lookup, TCP and TLS
  std::chrono::seconds keepalive{30};
  long max_redirects = 10;
};

// The configuration with the program's user agent.
ClientConfig with_user_agent(ClientConfig config);

// Holds the settings every request is made with and what requests share (name lookups and TLS
// sessions). Safe to use from any number of threads at once.
class Client {
 public:
  explicit Client(ClientConfig config);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const ClientConfig& config() const { return config_; }
  // Applies the client's settings to a libcurl easy handle (a CURL*).
  void configure(void* easy) const;

 private:
  struct Shared;
  ClientConfig config_;
  std::unique_ptr<Shared> shared_;
};

// A client with the program's settings. Throws std::runtime_error("http client") when the network
// layer cannot be set up.
std::unique_ptr<Client> build_client();
// The shared client, built on first use (exactly once, whichever threads ask) and never dropped.
Client& client();

struct RequestOptions {
  // Limit for receiving the head, and again for reading the body; none = no limit.
  std::optional<std::chrono::milliseconds> time_limit = kRequestLimit;
  bool no_cache = true;  // send "Cache-Control: no-cache"
  std::uint64_t max_body = kMaxBodySize;
  std::chrono::milliseconds idle_limit = kIdleLimit;
  // Shown in the connection-failure text instead of the address's host when not empty.
  std::string unreachable_label;
  const Client* via = nullptr;  // the shared client when null
  // Refuse plain http, also on a redirect (for addresses of the program's own services).
  bool https_only = false;
};

struct Header {
  std::string name;
  std::string value;
};

// The first header of that name (compared without regard to case).
std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name);

struct Response {
  long status = 0;
  std::string url;              // the final address, after redirects
  std::vector<Header> headers;  // of the final response, in the order received
  std::string body;

  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

// The error for a request that got no answer: "Нет связи с сервером ({0})".
FsError no_connection_error(std::string_view host);

// GET with the bounded body read into memory, whatever the status. Fails with the connection
// text when no head arrives, with the failure's own text when the body cannot be read.
[[nodiscard]] FsResult<Response> http_get(std::string_view url, const RequestOptions& options = {});
// GET with or without the request limit and the other defaults.
[[nodiscard]] FsResult<Response> http_get(std::string_view url, bool limited);

// GET whose body must be one JSON document; a status outside 200..299 is "HTTP <status>".
[[nodiscard]] FsResult<json::Value> get_json(std::string_view url, const RequestOptions& options = {});
// GET whose body is returned as UTF-8 text, decoded by the charset Content-Type names;
// a status outside 200..299 is "HTTP <status>".
[[nodiscard]] FsResult<std::string> get_text(std::string_view url, const RequestOptions& options = {});

}  // namespace zelv::net

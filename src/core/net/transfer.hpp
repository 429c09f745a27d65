#pragma once
// One GET run on the caller's thread, with the cancel flag, the time limits and the idle limit
// checked every few tens of milliseconds whether or not bytes arrive.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/client.hpp"

namespace zelv::net::detail {

// The head of the final response (redirects already followed).
struct Head {
  long status = 0;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::uint64_t> length;  // a declared exact length
};

struct TransferSpec {
  const Client* client = nullptr;
  std::optional<std::chrono::milliseconds> head_limit;
  std::optional<std::chrono::milliseconds> body_limit;  // counted from the head's arrival
  std::chrono::milliseconds idle_limit = kIdleLimit;
  bool no_cache = true;
  bool decompress = false;  // ask for and undo a content encoding
  bool https_only = false;  // no plain http, also not on a redirect
  const std::atomic<bool>* cancel = nullptr;
  // Called once with the final head, then with each piece of the body; an error ends the transfer.
  std::function<std::optional<FsError>(const Head&)> on_head;
  std::function<std::optional<FsError>(std::string_view)> on_body;
};

enum class End {
  Done,        // the whole body arrived
  Stopped,     // a callback returned an error (in `stop`)
  Cancelled,   // the cancel flag was seen
  NoAnswer,    // no head: not sent, not connected, refused, timed out...
  BodyFailed,  // the body broke off; `reason` says why
};

struct TransferResult {
  End end = End::Done;
  FsError stop;
  std::string reason;
};

// Runs the GET. Exceptions thrown by the callbacks are carried out after the transfer is cleaned up.
TransferResult run_transfer(std::string_view url, const TransferSpec& spec);

// Seconds as the user reads them in messages ("25", "0.3").
std::string seconds_text(std::chrono::milliseconds ms);

}  // namespace zelv::net::detail

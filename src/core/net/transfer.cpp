/*
 * Runs one libcurl GET on the calling thread by adding an easy handle to a per-thread multi handle
 * and driving it in a loop that wakes at least every 50 ms. on_header collects each response's
 * header lines into State. At the blank line that ends the final head it calls fire_head, which
 * passes a Head to spec.on_head, and on_body then forwards each body piece to spec.on_body. A
 * callback error is kept in State::stop and a thrown exception in State::exception; both make the
 * callback return 0 so curl aborts. The loop itself ends the transfer on the cancel flag, the time
 * limits or a multi failure, and the outcome is then folded into one End.
 */
#include "core/net/transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>

#include <fmt/format.h>

#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "i18n/i18n.hpp"

namespace zelv::net::detail {
namespace {

using Clock = std::chrono::steady_clock;

// How often a transfer that receives nothing wakes up to look at its flag and deadlines.
constexpr std::chrono::milliseconds kPollStep{50};

// One multi handle per thread: transfers on a thread run one at a time, and connections left open
// by one are reused by the next one to the same server.
class ThreadMulti {
 public:
  // curl_multi_init may return null, and run_transfer then reports NoAnswer.
  ThreadMulti() : multi_(curl_multi_init()) {}
  ~ThreadMulti() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  CURLM* get() const { return multi_; }

 private:
  CURLM* multi_;
};

CURLM* thread_multi() {
  // The handle lives until the thread exits, so its open connections outlast each transfer on that
  // thread.
  thread_local ThreadMulti multi;
  return multi.get();
}

// The exact length the response declares: one Content-Length value (repeats must agree) and no
// transfer coding that overrides it.
std::optional<std::uint64_t> declared_length(const std::vector<Header>& headers) {
  // Two "Content-Length: 10" headers give 10, while 10 and 12 give none. "10x", "-1" or an empty
  // value give none. Any Transfer-Encoding header gives none, wherever it stands.
  std::optional<std::uint64_t> length;
  for (const auto& h : headers) {
    if (util::iequals_ascii(h.name, "transfer-encoding")) return std::nullopt;
    if (!util::iequals_ascii(h.name, "content-length")) continue;
    std::uint64_t v = 0;
    const char* b = h.value.data();
    const char* e = b + h.value.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || h.value.empty()) return std::nullopt;
    if (length && *length != v) return std::nullopt;
    length = v;
  }
  return length;
}

struct State {
  const TransferSpec* spec = nullptr;
  CURL* easy = nullptr;
  Clock::time_point last_activity;
  Clock::time_point head_at;
  bool head_done = false;
  std::vector<Header> block;  // headers of the response being received
  bool block_has_location = false;
  std::optional<FsError> stop;
  std::exception_ptr exception;

  // Hands the head over; false when the callback refused it.
  bool fire_head() {
    // head_done is set before the callback runs, so an on_head that refuses or throws is never
    // called a second time.
    head_done = true;
    head_at = Clock::now();
    Head head;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    head.status = code;
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url;
    // The block is cleared after the move so it is left in a known empty state.
    head.headers = std::move(block);
    block.clear();
    head.length = declared_length(head.headers);
    if (spec->on_head) stop = spec->on_head(head);
    return !stop;
  }
};

// Returning anything other than n makes curl abort with a write error. 0 is returned for a refused
// head and for a caught exception, because an exception must not pass through curl's C code.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& st = *static_cast<State*>(user);
  const size_t n = size * count;
  try {
    st.last_activity = Clock::now();
    if (st.head_done) return n;  // trailers
    std::string_view line(data, n);
    // A status line starts a new response, such as after an informational answer or a redirect, so
    // headers from the earlier response are dropped.
    if (line.starts_with("HTTP/")) {
      st.block.clear();
      st.block_has_location = false;
      return n;
    }
    std::string_view text = util::trim_ascii(line, " \t\r\n");
    if (!text.empty()) {
      std::size_t colon = text.find(':');
      // A line without a colon is skipped rather than failing the transfer.
      if (colon == std::string_view::npos) return n;
      Header h{std::string(util::trim_ascii(text.substr(0, colon))),
               std::string(util::trim_ascii(text.substr(colon + 1)))};
      if (util::iequals_ascii(h.name, "location") && !h.value.empty()) st.block_has_location = true;
      st.block.push_back(std::move(h));
      return n;
    }
    // The end of one response's head: informational answers and redirects that will be followed
    // are not the final head.
    long code = 0;
    curl_easy_getinfo(st.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return n;
    // A 3xx with a non-empty Location is passed over as a hop. A 3xx without one, such as a 304,
    // is handed over as the final head.
    if (code >= 300 && code < 400 && st.block_has_location) return n;
    return st.fire_head() ? n : 0;
  } catch (...) {
    st.exception = std::current_exception();
    return 0;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& st = *static_cast<State*>(user);
  const size_t n = size * count;
  try {
    st.last_activity = Clock::now();
    // If the body starts before the head was handed over, the head is handed over here first, and
    // a refusal aborts with 0.
    if (!st.head_done && !st.fire_head()) return 0;
    if (n == 0 || !st.spec->on_body) return n;
    // The callback's error is kept in stop so run_transfer can report Stopped with it.
    if ((st.stop = st.spec->on_body(std::string_view(data, n)))) return 0;
    return n;
  } catch (...) {
    st.exception = std::current_exception();
    return 0;
  }
}

struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

TransferResult no_answer() {
  TransferResult r;
  r.end = End::NoAnswer;
  return r;
}

}  // namespace

// Example: 25000 ms gives "25", 300 gives "0.3" and 1500 gives "1.5".
std::string seconds_text(std::chrono::milliseconds ms) {
  return fmt::format("{:g}", static_cast<double>(ms.count()) / 1000.0);
}

TransferResult run_transfer(std::string_view url, const TransferSpec& spec) {
  auto parsed = parse_url(url);
  // Only http and https are fetched. Other schemes and text that does not parse end as NoAnswer
  // without sending a request.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return no_answer();

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  CURLM* multi = thread_multi();
  if (!easy || !multi) return no_answer();
  (spec.client ? *spec.client : client()).configure(easy.get());

  State st;
  st.spec = &spec;
  st.easy = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  // The list must stay alive while the handle uses it, so it is held until the function ends.
  if (spec.no_cache) headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));

  curl_easy_setopt(easy.get(), CURLOPT_URL, parsed->text.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  if (headers) curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  // An empty string lets curl offer every encoding it supports and decode the body before on_body
  // sees it.
  if (spec.decompress) curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
  if (spec.https_only) {
    // Restricts both the first request and any redirect to https.
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errbuf);

  const auto start = Clock::now();
  st.last_activity = start;
  // last_activity starts at the request, so the idle limit also covers the wait for the first
  // byte.
  if (curl_multi_add_handle(multi, easy.get()) != CURLM_OK) return no_answer();

  // Set when the loop itself ends the transfer (flag, limits, multi failure).
  bool forced = false;
  End forced_end = End::NoAnswer;
  std::string forced_reason;
  auto force = [&](End end, std::string reason) {
    forced = true;
    forced_end = end;
    forced_reason = std::move(reason);
  };
  CURLcode result = CURLE_OK;
  bool finished = false;
  while (true) {
    // The flag is checked before each perform, so it is seen within one poll step even when
    // nothing arrives.
    if (spec.cancel && spec.cancel->load()) {
      force(End::Cancelled, {});
      break;
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    // A captured exception ends the loop at once and is rethrown after cleanup.
    if (st.exception) break;
    if (mc != CURLM_OK) {
      force(st.head_done ? End::BodyFailed : End::NoAnswer, curl_multi_strerror(mc));
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      // Only this transfer's completion is taken, and result keeps curl's code for it.
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished) break;

    const auto now = Clock::now();
    auto wake = now + kPollStep;
    // head_limit counts from the start and applies until the head arrives, while body_limit counts
    // from head_at. Each deadline also shortens the next wait so that it is checked on time.
    if (!st.head_done && spec.head_limit) {
      auto due = start + *spec.head_limit;
      if (now >= due) {
        force(End::NoAnswer, {});
        break;
      }
      wake = std::min(wake, due);
    }
    if (st.head_done && spec.body_limit) {
      auto due = st.head_at + *spec.body_limit;
      if (now >= due) {
        force(End::BodyFailed, i18n::tr("ответ не пришёл целиком за {0} с", {seconds_text(*spec.body_limit)}));
        break;
      }
      wake = std::min(wake, due);
    }
    // With an idle_limit of 30 s and the last byte at t=10 s, a silent server ends the transfer at
    // t=40 s. The result is NoAnswer if no head had arrived, and BodyFailed otherwise.
    auto idle_due = st.last_activity + spec.idle_limit;
    if (now >= idle_due) {
      force(st.head_done ? End::BodyFailed : End::NoAnswer,
            i18n::tr("сервер не присылает данные {0} с", {seconds_text(spec.idle_limit)}));
      break;
    }
    wake = std::min(wake, idle_due);
    // The wait is rounded up to whole milliseconds and is at least 1, so a deadline 0.3 ms away
    // waits 1 ms instead of polling with 0.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait, 1)), nullptr);
  }
  curl_multi_remove_handle(multi, easy.get());
  // A response without a body may end before its head was recognised (no body bytes arrived).
  bool head_refused = false;
  // Runs only for a transfer that finished cleanly without handing over its head. A refusal here
  // turns curl's success into Stopped.
  if (!st.exception && !forced && finished && result == CURLE_OK && !st.head_done) {
    try {
      head_refused = !st.fire_head();
    } catch (...) {
      st.exception = std::current_exception();
    }
  }
  // The handle is freed before rethrowing or returning, while the header list and errbuf it points
  // to are still in scope.
  easy.reset();
  if (st.exception) std::rethrow_exception(st.exception);
  TransferResult out;
  // An end forced by the loop takes precedence over whatever curl reported.
  if (forced) {
    out.end = forced_end;
    out.reason = std::move(forced_reason);
    return out;
  }

  if (result == CURLE_OK && !head_refused) {
    out.end = End::Done;
  } else if (st.stop) {
    out.end = End::Stopped;
    out.stop = std::move(*st.stop);
  } else if (!st.head_done) {
    out.end = End::NoAnswer;
  } else {
    out.end = End::BodyFailed;
    // Uses curl's detailed message when errbuf was filled, and the generic text for the code
    // otherwise.
    out.reason = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
  }
  return out;
}

}  // namespace zelv::net::detail

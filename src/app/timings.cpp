/*
 * Appends a label and the current millisecond time to the file named by ZELV_TIMINGS; atomic flags
 * let the first request and the first rendererReady each be written once, even from concurrent
 * callers.
 */
#include "app/timings.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/fsutil/fsutil.hpp"

namespace zelv::app {

namespace {

void append(const char* what) {
  // Read on the first call only; a later change to the variable is not seen.
  static const char* file = std::getenv("ZELV_TIMINGS");
  if (!file || !*file) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%s %lld\n", what, static_cast<long long>(fsutil::now_ms()));
    std::fclose(f);
  }
}

std::atomic<bool> g_first_api{false};
std::atomic<bool> g_first_view{false};

}  // namespace

void note_request(std::string_view method) {
  if (!g_first_api.exchange(true)) append("first-api");
  if (method == "rendererReady" && !g_first_view.exchange(true)) append("first-view");
}

}  // namespace zelv::app

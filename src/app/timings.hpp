#pragma once
// Start-up timings for the benchmark: with ZELV_TIMINGS naming a file, the wall-clock time (ms since
// 1970) of the page's first request and of its first drawn view (its `rendererReady`) are appended
// there. Nothing happens without the variable.
#include <string_view>

namespace zelv::app {

void note_request(std::string_view method);

}  // namespace zelv::app

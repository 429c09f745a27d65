// The web process's own settings: the extension module WebKit loads into it (web_process/), found in
// a folder beside the executable, in the build tree as in the installed program.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace zelv::app {

// Points `context` at the extension folder in `exe_dir`; false (and nothing set) when the folder is
// missing, which leaves the web process on the library's defaults. Call before the context loads anything.
bool use_web_process_extension(WebKitWebContext* context, const std::filesystem::path& exe_dir);

// What the extension answers about the web process's heap.
struct WebProcessHeap {
  bool applied = false;  // both thresholds were accepted
  std::size_t trim_threshold = 0, mmap_threshold = 0, in_use = 0;
  unsigned trims = 0;
};

// Asks the page's web process to return its freed heap memory now; `done` gets the answer on the
// main thread, nothing when no extension answered.
void trim_web_process(WebKitWebView* view, std::function<void(std::optional<WebProcessHeap>)> done);

}  // namespace zelv::app

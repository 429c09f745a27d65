// Start-up of the real program on a virtual display: from process start to the page's first
// request and to its first drawn view (the page reports rendererReady after drawing it), and the
// memory of the program and its web view processes then and once idle; beside it, the same for the
// anchor, the least GTK + WebKit program that shows a small local page (minimal_webview).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <vector>
#include <sstream>
#include <string>
#include <thread>

#include "core/fsutil/fsutil.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zelv;

long long timing(const std::filesystem::path& file, const std::string& what) {
  std::ifstream in(file);
  std::string name;
  long long ms;
  while (in >> name >> ms)
    if (name == what) return ms;
  return -1;
}

std::string status_field(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// Proportional set size in MiB (shared pages split between their users, so a sum over processes
// counts the web engine's libraries once).
double pss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024.0;
  return 0;
}

// Memory of the program (`own`) and of all its descendants, the web view's processes (`web`).
double tree_pss_mib(pid_t root, double* own, double* web) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string n = e.path().filename().string();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(n);
    const std::string ppid = status_field(pid, "PPid");
    if (!ppid.empty()) children[std::stoi(ppid)].push_back(pid);
  }
  double total = 0;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    const double mib = pss_mib(p);
    if (p == root)
      *own = mib;
    else
      *web += mib;
    total += mib;
    for (pid_t c : children[p]) todo.push_back(c);
  }
  return total;
}

// Starts `exe` with an empty data folder or one holding a library of `mods` mods, waits for its
// first drawn view and reads the memory then and after `kIdle` without input.
constexpr auto kIdle = std::chrono::seconds(3);

void start_to_first_view(benchmark::State& state, const std::string& exe) {
  const std::string display = test::e2e_display();
  if (display.empty()) {
    state.SkipWithError("no virtual display (Xvfb, openbox)");
    return;
  }
  const int mods = static_cast<int>(state.range(0));
  double api_ms = 0, view_ms = 0, ui_mib = 0, web_mib = 0, all_mib = 0, idle_web_mib = 0;
  for (auto _ : state) {
    test::TempDir dir;
    if (mods > 0) test::write_data_dir(dir / "data", test::sample_state(mods, 5));
    const auto timings = dir / "timings.txt";
    const long long start = fsutil::now_ms();
    test::ChildProcess app({exe}, {{"DISPLAY", display},
                                   {"ZELV_DATA_DIR", (dir / "data").string()},
                                   {"HOME", (dir / "home").string()},
                                   {"XDG_CACHE_HOME", (dir / "cache").string()},
                                   {"ZELV_E2E", "1"},
                                   {"ZELV_TIMINGS", timings.string()},
                                   {"ZELV_STEAM_DIR", (dir / "no-steam").string()},
                                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                   {"GDK_BACKEND", "x11"},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}});
    // The bound only catches a page that never draws: on a busy machine a start takes tens of seconds.
    long long view = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((view = timing(timings, "first-view")) < 0 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (view < 0) {
      state.SkipWithError("the page never reported its first view");
      return;
    }
    const double elapsed = static_cast<double>(view - start);
    const long long api = timing(timings, "first-api");
    api_ms += api < 0 ? 0.0 : static_cast<double>(api - start);
    view_ms += elapsed;
    double own = 0, web = 0;
    all_mib += tree_pss_mib(app.pid(), &own, &web);
    ui_mib += own;
    web_mib += web;
    std::this_thread::sleep_for(kIdle);
    double idle_own = 0, idle_web = 0;
    (void)tree_pss_mib(app.pid(), &idle_own, &idle_web);
    idle_web_mib += idle_web;
    state.SetIterationTime(elapsed / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_api_ms"] = api_ms / n;
  state.counters["first_view_ms"] = view_ms / n;
  state.counters["shell_pss_mib"] = ui_mib / n;
  state.counters["web_processes_pss_mib"] = web_mib / n;
  state.counters["total_pss_mib"] = all_mib / n;
  state.counters["idle_web_pss_mib"] = idle_web_mib / n;
}

void BM_StartToFirstView(benchmark::State& state) {
#ifndef ZELV_EXE
  state.SkipWithError("the window shell is not built");
#else
  start_to_first_view(state, ZELV_EXE);
#endif
}
BENCHMARK(BM_StartToFirstView)
    ->ArgName("mods")
    ->Arg(0)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The anchor (its data folder unused).
void BM_MinimalWebViewStart(benchmark::State& state) {
#ifndef ZELV_MINIMAL_WEBVIEW
  state.SkipWithError("the window shell is not built");
#else
  start_to_first_view(state, ZELV_MINIMAL_WEBVIEW);
#endif
}
BENCHMARK(BM_MinimalWebViewStart)
    ->ArgName("mods")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

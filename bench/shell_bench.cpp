// Start-up of the real program on a virtual display beside its anchor, the least GTK + WebKit program
// that shows a small local page (minimal_webview): from process start to the page's first request
// and to its first drawn view (the page reports rendererReady after drawing it), and the memory of
// the program and its web view processes then and once idle. The two start in turns, the first of a
// round alternating, so a machine that grows busier or quieter weighs on both alike; the figures are
// medians of the rounds and the ratios are the program's median over the anchor's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

struct Memory {
  double own = 0;  // the program itself
  double web = 0;  // all its descendants: the web view's processes
};

Memory tree_pss_mib(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string n = e.path().filename().string();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(n);
    const std::string ppid = status_field(pid, "PPid");
    if (!ppid.empty()) children[std::stoi(ppid)].push_back(pid);
  }
  Memory m;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    (p == root ? m.own : m.web) += pss_mib(p);
    for (pid_t c : children[p]) todo.push_back(c);
  }
  return m;
}

struct Start {
  double first_api_ms = -1;  // the program only: the anchor makes no requests
  double first_view_ms = 0;
  Memory at_view;
  Memory idle;
};

// How long the window is left without input before its idle memory is read.
constexpr auto kIdle = std::chrono::seconds(3);

// Starts `exe` with an empty data folder or one holding a library of `mods` mods, waits for its
// first drawn view and reads the memory then and after kIdle; none when the page never drew.
std::optional<Start> start_once(const std::string& exe, int mods) {
  test::TempDir dir;
  if (mods > 0) test::write_data_dir(dir / "data", test::sample_state(mods, 5));
  const auto timings = dir / "timings.txt";
  // As in the end-to-end tests: the catalog and the news point at a closed local port, no Steam.
  auto env = test::e2e_program_env(dir / "data", dir / "home");
  env["ZELV_TIMINGS"] = timings.string();
  env["ZELV_STEAM_DIR"] = (dir / "no-steam").string();
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  const long long start = fsutil::now_ms();
  test::ChildProcess app({exe}, env);
  // The bound only catches a page that never draws: on a busy machine a start takes tens of seconds.
  long long view = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((view = timing(timings, "first-view")) < 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (view < 0) return std::nullopt;
  Start s;
  s.first_view_ms = static_cast<double>(view - start);
  if (const long long api = timing(timings, "first-api"); api >= 0) s.first_api_ms = static_cast<double>(api - start);
  s.at_view = tree_pss_mib(app.pid());
  std::this_thread::sleep_for(kIdle);
  s.idle = tree_pss_mib(app.pid());
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration is one round: the program and the anchor once each, the order alternating.
void BM_StartToFirstView(benchmark::State& state) {
#if !defined(ZELV_EXE) || !defined(ZELV_MINIMAL_WEBVIEW)
  state.SkipWithError("the window shell is not built");
#else
  if (test::e2e_display().empty()) {
    state.SkipWithError("no virtual display (Xvfb, openbox)");
    return;
  }
  const int mods = static_cast<int>(state.range(0));
  std::vector<Start> program, anchor;
  bool program_first = true;
  for (auto _ : state) {
    std::optional<Start> p, a;
    if (program_first) {
      p = start_once(ZELV_EXE, mods);
      a = start_once(ZELV_MINIMAL_WEBVIEW, 0);
    } else {
      a = start_once(ZELV_MINIMAL_WEBVIEW, 0);
      p = start_once(ZELV_EXE, mods);
    }
    program_first = !program_first;
    if (!p || !a) {
      state.SkipWithError(p ? "the anchor never drew its page" : "the page never reported its first view");
      return;
    }
    program.push_back(*p);
    anchor.push_back(*a);
    state.SetIterationTime(p->first_view_ms / 1000.0);
  }
  const auto med = [](const std::vector<Start>& runs, auto field) {
    std::vector<double> v;
    for (const Start& s : runs) v.push_back(field(s));
    return median(v);
  };
  const double view = med(program, [](const Start& s) { return s.first_view_ms; });
  const double anchor_view = med(anchor, [](const Start& s) { return s.first_view_ms; });
  const double idle_web = med(program, [](const Start& s) { return s.idle.web; });
  const double anchor_idle_web = med(anchor, [](const Start& s) { return s.idle.web; });
  state.counters["first_api_ms"] = med(program, [](const Start& s) { return s.first_api_ms; });
  state.counters["first_view_ms"] = view;
  state.counters["anchor_first_view_ms"] = anchor_view;
  state.counters["first_view_ratio"] = view / anchor_view;
  state.counters["shell_pss_mib"] = med(program, [](const Start& s) { return s.at_view.own; });
  state.counters["web_pss_mib"] = med(program, [](const Start& s) { return s.at_view.web; });
  state.counters["idle_web_pss_mib"] = idle_web;
  state.counters["anchor_idle_web_pss_mib"] = anchor_idle_web;
  state.counters["idle_web_ratio"] = idle_web / anchor_idle_web;
#endif
}
BENCHMARK(BM_StartToFirstView)
    ->ArgName("mods")
    ->Arg(0)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

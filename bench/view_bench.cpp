// The view of a large library: every record field set, each mod with its paths.json (read once,
// then from the cache), written as JSON text; the page's `view` and `toggle` requests beside it.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/wiring/view.hpp"
#include "core/json/json.hpp"
#include "core/library/operations.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zelv;

// A data folder with the sample library; each mod lists `paths` game files, the first tenth of
// them shared with the mod two places before it (the enabled mod before it in the profiles that
// enable every other mod).
struct LargeLibrary {
  test::TempDir dir;
  std::shared_ptr<controller::ControllerState> ctl;

  LargeLibrary(int mods, int profiles, int paths) {
    library::State state = test::sample_state(mods, profiles);
    test::write_data_dir(dir.path(), state);
    for (int m = 0; m < mods; ++m) {
      std::vector<std::string> list;
      for (int p = 0; p < paths; ++p) {
        if (p < paths / 10 && m > 1)
          list.push_back(fmt::format("materials/mod{}/file_{:04}.vmat_c", m - 2, p + paths / 2));
        else
          list.push_back(fmt::format("materials/mod{}/file_{:04}.vmat_c", m, p));
      }
      test::write_mod_paths(dir.path(), test::mod_id(m), list);
    }
    ctl = controller::new_controller(dir.path(), nullptr, "2.2.2");
    (void)controller::build_view(*ctl);  // the first view reads every paths.json into the cache
  }
};

// What the scheduler emits after every change: the view written as JSON text.
void BM_ViewText(benchmark::State& state) {
  LargeLibrary lib(2000, 5, static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = controller::view_text(*lib.ctl);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
  state.counters["conflicts"] = static_cast<double>(controller::build_view(*lib.ctl)["totals"]["conflicts"].get<int>());
}
BENCHMARK(BM_ViewText)->Arg(0)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The view right after a mod was switched on or off: the conflicts between the enabled mods are
// computed again from the cached path lists.
void BM_ViewTextAfterToggle(benchmark::State& state) {
  LargeLibrary lib(2000, 5, static_cast<int>(state.range(0)));
  const std::string id = test::mod_id(1);
  bool on = true;
  for (auto _ : state) {
    state.PauseTiming();  // the switch itself (and its save of state.json) is not the view's
    {
      auto st = lib.ctl->lock_state();
      (void)library::set_enabled(st->library, id, on = !on);
    }
    state.ResumeTiming();
    std::string text = controller::view_text(*lib.ctl);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ViewTextAfterToggle)->Arg(0)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The page's requests at 100 / 1,000 / 5,000 mods (5 profiles, 20 paths a mod), each beside its
// anchor: the snapshot the scheduler writes for the same library.
constexpr int kRequestPaths = 20;

struct RequestLibrary : LargeLibrary {
  controller::Dispatcher dispatcher;
  explicit RequestLibrary(int mods)
      : LargeLibrary(mods, 5, kRequestPaths), dispatcher(controller::build_method_table(), [c = ctl] { return c; }) {}
  std::string request(std::string_view method, json::Value args) {
    auto answer = dispatcher.api_text(method, std::move(args));
    return answer ? std::move(*answer) : std::string();
  }
};

void BM_ViewSnapshotAnchor(benchmark::State& state) {
  RequestLibrary lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string text = controller::view_text(*lib.ctl);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ViewSnapshotAnchor)->ArgName("mods")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The method `view` as the window shell answers it (compact JSON text).
void BM_ViewRequest(benchmark::State& state) {
  RequestLibrary lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string text = lib.request("view", json::Value::array());
    if (text.empty()) state.SkipWithError("view failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ViewRequest)->ArgName("mods")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Switches one mod back and forth, from a full undo history on.
struct Switching {
  RequestLibrary lib;
  const std::string id = test::mod_id(1);
  bool on = true;
  explicit Switching(int mods) : lib(mods) {
    for (int i = 0; i < 41; ++i) (void)next();
  }
  std::string next() { return lib.request("toggle", json::Value::array({id, on = !on})); }
};

// The method `toggle` to its answer, with a full undo history: the switch, its undo step and the
// saves of state.json and history.json.
void BM_ToggleRequest(benchmark::State& state) {
  Switching sw(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string text = sw.next();
    if (text.empty()) state.SkipWithError("toggle failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToggleRequest)->ArgName("mods")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

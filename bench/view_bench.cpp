// The view of a large library: 2,000 mods in 5 profiles (half of them on), every record field set,
// each mod with its paths.json (read once, then from the cache), written as JSON text.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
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
        if (p < paths / 10 && m > 1) list.push_back(fmt::format("materials/mod{}/file_{:04}.vmat_c", m - 2, p + paths / 2));
        else list.push_back(fmt::format("materials/mod{}/file_{:04}.vmat_c", m, p));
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

// The answer of the method `view` (the page asks for it when it loads), written out as the shell
// sends it.
void BM_ViewMethodAnswer(benchmark::State& state) {
  LargeLibrary lib(2000, 5, 50);
  for (auto _ : state) {
    std::string text = json::dump_compact(controller::build_view(*lib.ctl));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ViewMethodAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

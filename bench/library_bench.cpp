// Operations of the state store on a large library: the file conflicts of the view (paths cached,
// as after the first view) and one undo step (snapshot taken, history.json of 40 entries written).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zelv;

// `mods` enabled mods of `paths` paths each; every mod shares a tenth of its paths with the next.
void BM_FileConflicts(benchmark::State& state) {
  const int mods = static_cast<int>(state.range(0));
  const int paths = static_cast<int>(state.range(1));
  test::TempDir tmp;
  library::Library lib = library::load(tmp.path());
  for (int m = 0; m < mods; ++m) {
    std::string id = test::mod_id(m);
    auto list = std::make_shared<std::vector<std::string>>();
    for (int p = 0; p < paths; ++p) {
      if (p < paths / 10 && m > 0)
        list->push_back(fmt::format("materials/mod{}/sub/file_{:05}.vmat_c", m - 1, p + paths / 2));
      else
        list->push_back(fmt::format("materials/mod{}/sub/file_{:05}.vmat_c", m, p));
    }
    lib.paths_cache[id] = std::move(list);
    lib.state.mods.insert_or_assign(id, test::store_mod(id, id));
    lib.state.order.push_back(id);
    lib.state.profiles[0].enabled.push_back(id);
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto c = library::file_conflicts(lib);
    found = c.size();
    benchmark::DoNotOptimize(c);
  }
  state.counters["conflicts"] = static_cast<double>(found);
}
BENCHMARK(BM_FileConflicts)->Args({100, 1000})->Args({300, 3000})->Unit(benchmark::kMillisecond);

// A toggle's undo entry in a library of 2,000 mods and 5 profiles with a full history.
void BM_PushHistory(benchmark::State& state) {
  test::TempDir tmp;
  library::Library lib = library::load(tmp.path());
  lib.state = test::sample_state(2000, 5);
  for (int i = 0; i < 40; ++i) library::push_history(lib, "Включён «мод»");
  for (auto _ : state) library::push_history(lib, "Включён «мод»");
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(lib.history_path));
}
BENCHMARK(BM_PushHistory)->Unit(benchmark::kMillisecond);

}  // namespace

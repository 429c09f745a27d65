// Steam's launch options as the program rewrites them: the time grows with the length of the
// options, never with the square of it (a user's options may be a megabyte of repeated flags).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "core/steamconfig/launch_option.hpp"

namespace {

void BM_WantedLaunchOptions(benchmark::State& state) {
  std::string before;
  while (before.size() < static_cast<std::size_t>(state.range(0))) before += "-language x -novid \"a b\" ";
  const std::optional<std::string> language = "russian";
  for (auto _ : state) benchmark::DoNotOptimize(zelv::steamconfig::wanted_launch_options(before, language));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * before.size()));
}
BENCHMARK(BM_WantedLaunchOptions)->Arg(12'000)->Arg(120'000)->Arg(1'200'000)->Unit(benchmark::kMillisecond);

}  // namespace

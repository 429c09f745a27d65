// What the disk benchmarks share: letting writeback finish between rounds, and timing an anchor
// command (cp, zip, unzip…) the same way the program's own figure is timed beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelv::bench {

// Lets the disk finish the previous round's writes so they do not slow the next one down.
inline void settle() {
  if (std::system("sync") != 0) std::fputs("sync failed\n", stderr);
}

inline bool has_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `cmd` once per round; `output` is removed (untimed, then settled) before each round and at the end.
inline void time_command(benchmark::State& state, const std::string& cmd, const std::filesystem::path& output) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(output);
    settle();
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("failed: " + cmd).c_str());
      break;
    }
  }
  std::filesystem::remove_all(output);
}

}  // namespace zelv::bench

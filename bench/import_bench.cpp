// Importing a folder of 20 VPK sets (1 GiB in all) into the library, against `cp -r` of the same
// folder: both copy by the kernel, so the tool's time is the yardstick. A second shape puts all
// the data inside the directory files, which the fingerprint hashes (the worst case for it).
//
// Run by hand: build/rel/import_bench --benchmark_min_time=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "anchor.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/import_path.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kSets = 20;
constexpr std::uint64_t kImportTotal = std::uint64_t{1} << 30;
constexpr std::size_t kEntriesPerSet = 200;
constexpr std::size_t kEntrySize = kImportTotal / kSets / kEntriesPerSet;  // about 262 KiB
constexpr int kPartsPerSet = 3;

zelv::test::TempDir& import_work() {
  static zelv::test::TempDir dir;
  return dir;
}

std::string noise(std::size_t n, std::uint64_t seed) {
  std::string s(n, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (std::size_t k = 0; k < 8 && i + k < n; ++k) s[i + k] = static_cast<char>(x >> (8 * k));
  }
  return s;
}

using zelv::bench::settle;

// "parts": each set a small directory file and three archives; "inline": all data in the
// directory files.
fs::path source_folder(bool in_parts) {
  fs::path folder = import_work() / (in_parts ? "src-parts" : "src-inline");
  if (fs::exists(folder)) return folder;
  const std::string block = noise(kEntrySize + kEntriesPerSet * 64, 7);
  for (int set = 0; set < kSets; ++set) {
    zelv::test::VpkBuilder b;
    for (std::size_t i = 0; i < kEntriesPerSet; ++i) {
      std::uint16_t archive = in_parts ? static_cast<std::uint16_t>(i % kPartsPerSet) : zelv::test::kVpkInDir;
      b.add(fmt::format("particles/set{}/effect_{:03}.vpcf_c", set, i), block.substr(i * 64, kEntrySize), archive);
    }
    b.write(folder / fmt::format("mod{:02}", set), fmt::format("pak{:02}", set));
  }
  // The fixture is on the disk before anything is timed: otherwise the first rounds run while the
  // kernel still writes it back.
  settle();
  return folder;
}

void BM_ImportFolder(benchmark::State& state) {
  const bool in_parts = state.range(0) != 0;
  const fs::path src = source_folder(in_parts);
  const fs::path library = import_work() / "library";
  for (auto _ : state) {
    auto out = zelv::importer::import_path(src, library, {});
    if (!out) {
      state.SkipWithError(out.error().text.c_str());
      return;
    }
    state.PauseTiming();
    fs::remove_all(library);
    settle();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImportTotal));
  state.SetLabel(in_parts ? "data in parts" : "data in directory files");
}
BENCHMARK(BM_ImportFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: cp -r of the same folder; with `sync` after it, until the disk holds the copy.
void copy_tool(benchmark::State& state, bool flush) {
  const bool in_parts = state.range(0) != 0;
  const fs::path src = source_folder(in_parts);
  const fs::path dest = import_work() / "cp-copy";
  std::string cmd = "cp -r '" + src.string() + "' '" + dest.string() + "'";
  if (flush) cmd += " && sync";
  zelv::bench::time_command(state, cmd, dest);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImportTotal));
  state.SetLabel(in_parts ? "data in parts" : "data in directory files");
}
void BM_CopyTool(benchmark::State& state) { copy_tool(state, false); }
void BM_CopyToolSync(benchmark::State& state) { copy_tool(state, true); }
BENCHMARK(BM_CopyTool)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyToolSync)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

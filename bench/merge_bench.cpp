// Merging overflow mods: 40 generated mods of 1,000 files each (about 1 GiB; half of them keep
// their data in the directory file, half in an archive) merged into one package, in turns with a
// plain `cat` of the same source files into one file (the disk's own copy speed). Peak memory is
// read per case: run each case alone (--benchmark_filter) to compare the 1 GiB and the 256 MiB
// sets; it should not follow the data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "anchor.hpp"
#include "core/deploy/deploy_item.hpp"
#include "core/merge/merge.hpp"
#include "platform/process.hpp"
#include "support/generated_mods.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

constexpr int kMergedMods = 40;
constexpr int kFiles = 1000;
constexpr int kPerDir = 25;

zelv::test::TempDir& merge_work() {
  static zelv::test::TempDir dir;
  return dir;
}

struct ModSet {
  fs::path lib;
  std::vector<deploy::DeployItem> items;
  std::vector<fs::path> files;  // every source file, for cat
  std::uint64_t bytes = 0;      // file data in all mods
};

// Writes one mod's unit with bounded memory: data streamed to its file while the tree is built.
// `in_dir`: the data follows the tree in the directory file; else it goes to archive 000.
std::uint64_t write_mod(const fs::path& folder, int mod, std::uint32_t mean_size, bool in_dir) {
  fs::create_directories(folder);
  const fs::path data_file = in_dir ? folder / "data.tmp" : folder / "u1_000.vpk";
  std::ofstream data(data_file, std::ios::binary);
  std::string tree = std::string("vmat_c") + '\0';
  std::string buf;
  std::uint64_t offset = 0;
  for (int i = 0; i < kFiles; ++i) {
    if (i % kPerDir == 0) {
      if (i) tree += '\0';
      tree += fmt::format("materials/mod_{:02}/set_{:03}", mod, i / kPerDir) + '\0';
    }
    // Sizes from 1/16 to about 2x the mean.
    const std::uint32_t size =
        mean_size / 16 + static_cast<std::uint32_t>((i * 7919u + mod * 104729u) % (mean_size * 15 / 8));
    buf.resize(size);
    test::fill_pseudo_random(buf, static_cast<std::uint64_t>(mod) * kFiles + i);
    data.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    tree += fmt::format("texture_{:04}", i) + '\0';
    tree += test::le32(test::crc32_of(buf)) + test::le16(0) + test::le16(in_dir ? test::kVpkInDir : 0) +
            test::le32(static_cast<std::uint32_t>(offset)) + test::le32(size) + test::le16(0xFFFF);
    offset += size;
  }
  tree += std::string(3, '\0');
  data.close();
  std::ofstream dir(folder / "u1_dir.vpk", std::ios::binary);
  const std::string header = test::vpk_header(1, static_cast<std::uint32_t>(tree.size()));
  dir.write(header.data(), static_cast<std::streamsize>(header.size()));
  dir.write(tree.data(), static_cast<std::streamsize>(tree.size()));
  if (in_dir) {
    std::ifstream in(data_file, std::ios::binary);
    dir << in.rdbuf();
    in.close();
    fs::remove(data_file);
  }
  return offset;
}

const ModSet& mods(std::uint32_t mean_size) {
  static std::map<std::uint32_t, ModSet> sets;
  auto it = sets.find(mean_size);
  if (it != sets.end()) return it->second;
  ModSet s;
  s.lib = merge_work().path() / fmt::format("library_{}", mean_size);
  for (int m = 0; m < kMergedMods; ++m) {
    deploy::DeployItem d;
    d.id = fmt::format("m_{:02}", m);
    const bool in_dir = m % 2 == 0;
    s.bytes += write_mod(s.lib / d.id, m, mean_size, in_dir);
    library::Unit u{"u1_dir.vpk", {}, {}};
    s.files.push_back(s.lib / d.id / "u1_dir.vpk");
    if (!in_dir) {
      u.parts.push_back("u1_000.vpk");
      s.files.push_back(s.lib / d.id / "u1_000.vpk");
    }
    d.units.push_back(std::move(u));
    s.items.push_back(std::move(d));
  }
  return sets.emplace(mean_size, std::move(s)).first->second;
}

using zelv::bench::settle;

void report(benchmark::State& state, const ModSet& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes));
  state.counters["data_MiB"] = static_cast<double>(s.bytes) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(platform::peak_memory_bytes()) / (1 << 20);
}

// Against its anchor, the same source files copied into one file by `cat`, in turns in one run;
// neither flushes (the merged package is derived data, written without flushing). Before every
// round both outputs are removed and the disk given time to finish writing.
void BM_MergeVsCat(benchmark::State& state) {
  const ModSet& s = mods(static_cast<std::uint32_t>(state.range(0)));
  const fs::path out = merge_work().path() / "merged";
  const fs::path cat_out = merge_work().path() / "cat.out";
  std::vector<std::string> cat = {"cat"};
  for (const fs::path& f : s.files) cat.push_back(f.string());
  bench::paired(state, bench::timed([&] { return merge::merge_mods(s.items, s.lib, out).has_value(); }),
                bench::timed([&] { return bench::run_program(cat, cat_out.string()); }), {.before = [&] {
                  fs::remove_all(out);
                  fs::remove(cat_out);
                  settle();
                }});
  report(state, s);
}
BENCHMARK(BM_MergeVsCat)->Arg(26 << 10)->Arg(6 << 10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The unchanged overflow: metadata and the manifest only.
void BM_MergeReused(benchmark::State& state) {
  const ModSet& s = mods(26 << 10);
  const fs::path out = merge_work().path() / "merged_reused";
  if (auto r = merge::merge_mods(s.items, s.lib, out); !r) state.SkipWithError(r.error().text.c_str());
  for (auto _ : state) {
    auto r = merge::merge_mods(s.items, s.lib, out);
    benchmark::DoNotOptimize(r);
  }
  fs::remove_all(out);
}
BENCHMARK(BM_MergeReused)->Unit(benchmark::kMicrosecond);

}  // namespace

// VPK package speed: listing a game-sized directory (one read of header and tree, one pass over
// it) and writing single-file packages of many small files and of one large file with bounded
// memory. Run the 512 MiB cases alone (--benchmark_filter) to read their peak memory cleanly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "anchor.hpp"

#include "core/vpk/archive.hpp"
#include "core/vpk/directory.hpp"
#include "core/vpk/writer.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

zelv::test::TempDir& work() {
  static zelv::test::TempDir dir;
  return dir;
}

// A package shaped like the game's own: 250,000 entries in 10,000 folders of 25 files under a
// handful of extensions, data spread over 40 archives.
struct GamePackage {
  fs::path dir;
  std::uint64_t tree_bytes = 0;
};

const GamePackage& game_package() {
  static GamePackage pkg = [] {
    const char* exts[] = {"vmat_c", "vtex_c", "vmdl_c", "vpcf_c", "vsnd_c"};
    test::VpkBuilder b;
    for (int i = 0; i < 250000; ++i) {
      int folder = i / 25;
      test::VpkBuilder::Entry e;
      e.ext = exts[folder % 5];
      e.dir = fmt::format("materials/models/heroes/hero_{:03}/set_{:04}", folder % 150, folder);
      e.name = fmt::format("{}_texture_{:02}_color", folder % 150 ? "hero" : "Hero", i % 25);
      e.archive = static_cast<std::uint16_t>(i % 40);
      e.crc = 0;
      b.add_raw(std::move(e));
    }
    GamePackage p;
    p.dir = b.write(work().path(), "pak01");
    p.tree_bytes = b.tree_bytes().size();
    return p;
  }();
  return pkg;
}

void report_tree(benchmark::State& state, std::uint64_t tree_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree_bytes));
  state.counters["tree_MiB"] = static_cast<double>(tree_bytes) / (1 << 20);
}

void BM_ReadDirectory250k(benchmark::State& state) {
  const auto& pkg = game_package();
  std::size_t n = 0;
  for (auto _ : state) {
    auto d = vpk::read_directory(pkg.dir);
    if (!d) state.SkipWithError(d.error().text.c_str());
    n = d->entries.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["entries"] = static_cast<double>(n);
  report_tree(state, pkg.tree_bytes);
}
BENCHMARK(BM_ReadDirectory250k)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read with one positioned read and nothing parsed.
void BM_ReadTreeBytesOnly(benchmark::State& state) {
  const auto& pkg = game_package();
  const std::uint64_t n = 12 + pkg.tree_bytes;
  for (auto _ : state) {
    platform::ReadFile f;
    if (f.open(pkg.dir)) state.SkipWithError("open");
    std::unique_ptr<char[]> buf(new char[n]);
    auto got = f.read_at(0, buf.get(), n);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(buf.get());
  }
  report_tree(state, pkg.tree_bytes);
}
BENCHMARK(BM_ReadTreeBytesOnly)->Unit(benchmark::kMillisecond);

// Against its anchor, `cat` of the whole directory file (a whole process, its start included, warm
// cache), in turns in one run.
void BM_ReadDirectory250kVsCat(benchmark::State& state) {
  const auto& pkg = game_package();
  const std::vector<std::string> cat = {"cat", pkg.dir.string()};
  bench::paired(state, bench::timed([&] {
                  auto d = vpk::read_directory(pkg.dir);
                  benchmark::DoNotOptimize(d);
                  return d && d->entries.size() == 250000;
                }),
                bench::timed([&] { return bench::run_program(cat, "/dev/null"); }));
  report_tree(state, pkg.tree_bytes);
}
BENCHMARK(BM_ReadDirectory250kVsCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The texts reader's case: three wanted files out of the whole package.
void BM_ReadDirectory250kKeep3(benchmark::State& state) {
  const auto& pkg = game_package();
  for (auto _ : state) {
    auto d =
        vpk::read_directory(pkg.dir, vpk::EntryFilter::keep([](std::string_view p) {
                              return p == "materials/models/heroes/hero_001/set_0001/hero_texture_00_color.vtex_c" ||
                                     p == "materials/models/heroes/hero_002/set_0002/hero_texture_01_color.vmdl_c" ||
                                     p == "materials/models/heroes/hero_003/set_0003/hero_texture_02_color.vpcf_c";
                            }));
    if (!d || d->entries.size() != 3) state.SkipWithError("filter");
    benchmark::DoNotOptimize(d);
  }
  report_tree(state, pkg.tree_bytes);
}
BENCHMARK(BM_ReadDirectory250kKeep3)->Unit(benchmark::kMillisecond);

void BM_ReadDirectory250kVisit(benchmark::State& state) {
  const auto& pkg = game_package();
  for (auto _ : state) {
    std::size_t seen = 0;
    auto d = vpk::read_directory(pkg.dir, vpk::EntryFilter::visit([&](std::string_view) { ++seen; }));
    if (!d || seen != 250000) state.SkipWithError("visit");
    benchmark::DoNotOptimize(d);
  }
  report_tree(state, pkg.tree_bytes);
}
BENCHMARK(BM_ReadDirectory250kVisit)->Unit(benchmark::kMillisecond);

void BM_WriteSingleFile10kSmall(benchmark::State& state) {
  std::vector<vpk::VpkFile> files;
  std::uint64_t bytes = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string data(200 + (i * 37) % 1800, static_cast<char>('a' + i % 26));
    bytes += data.size();
    files.push_back({fmt::format("resource/dir_{:03}/file_{:05}.txt", i % 100, i), std::move(data), {}});
  }
  const fs::path target = work() / "small_dir.vpk";
  for (auto _ : state) {
    auto r = vpk::write_single_file(target, files);
    if (!r) state.SkipWithError(r.error().text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}
BENCHMARK(BM_WriteSingleFile10kSmall)->Unit(benchmark::kMillisecond);

constexpr std::size_t kLarge = std::size_t{512} << 20;

void large_counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLarge));
  state.counters["peak_rss_MiB"] = static_cast<double>(platform::peak_memory_bytes()) / (1 << 20);
}

// One 512 MiB file held by the caller: the writer adds only its small buffer.
void BM_WriteSingleFile512MiBFromMemory(benchmark::State& state) {
  std::vector<vpk::VpkFile> files(1);
  files[0].path = "media/big.webm";
  files[0].data.assign(kLarge, 'x');
  const fs::path target = work() / "large_dir.vpk";
  for (auto _ : state) {
    auto r = vpk::write_single_file(target, files);
    if (!r) state.SkipWithError(r.error().text.c_str());
  }
  fs::remove(target);
  large_counters(state);
}
BENCHMARK(BM_WriteSingleFile512MiBFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file taken from disk: checksum pass, then the kernel's copy; memory stays small.
void BM_WriteSingleFile512MiBFromFile(benchmark::State& state) {
  const fs::path src = work() / "large.bin";
  {
    std::ofstream out(src, std::ios::binary);
    std::string block(1 << 20, 'y');
    for (std::size_t i = 0; i < kLarge / block.size(); ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  std::vector<vpk::VpkFile> files(1);
  files[0].path = "media/big.webm";
  files[0].source = src;
  const fs::path target = work() / "large_dir.vpk";
  for (auto _ : state) {
    auto r = vpk::write_single_file(target, files);
    if (!r) state.SkipWithError(r.error().text.c_str());
  }
  fs::remove(target);
  fs::remove(src);
  large_counters(state);
}
BENCHMARK(BM_WriteSingleFile512MiBFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Copying every entry of a split package out through the kernel copy (the merge's data path).
void BM_CopyEntries(benchmark::State& state) {
  static const fs::path dir = [] {
    test::VpkBuilder b;
    for (int i = 0; i < 2000; ++i)
      b.add(fmt::format("models/m{:04}.vmdl_c", i), std::string(64 * 1024, static_cast<char>(i)),
            static_cast<std::uint16_t>(i % 4));
    return b.write(work() / "split", "m");
  }();
  auto a = vpk::open_archive(dir);
  const fs::path out_path = work() / "copy.bin";
  for (auto _ : state) {
    platform::WriteFile out;
    if (out.create(out_path)) state.SkipWithError("create");
    for (const auto& e : a->entries)
      if (!vpk::copy_entry(*a, e, out)) state.SkipWithError("copy");
    out.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2000 * 64 * 1024));
}
BENCHMARK(BM_CopyEntries)->Unit(benchmark::kMillisecond);

}  // namespace

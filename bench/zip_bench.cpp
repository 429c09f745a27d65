// Extracting a 512 MiB archive of 1,024 members, stored and deflated, with the program's
// extraction and with the `unzip` tool (`unzip -o -q <archive> -d <folder>`), when it is installed.
// The tool's figures are the yardstick: the ratio of the two times per archive kind.
//
// Run by hand: build/rel/zip_bench --benchmark_min_time=3
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/importer/zip.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMembers = 1024;
constexpr std::size_t kMemberSize = 512u << 10;
constexpr std::size_t kTotal = kMembers * kMemberSize;

// Half of every 4 KiB block is noise and half is a repeated pattern: deflate halves it, as it
// does game files that are partly compressed already.
const std::string& pool() {
  static const std::string data = [] {
    std::string s(2 * kMemberSize, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if ((i / 2048) % 2 == 0) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x);
      } else {
        s[i] = "vpk entry data "[i % 15];
      }
    }
    return s;
  }();
  return data;
}

zelv::test::TempDir& zip_work() {
  static zelv::test::TempDir dir;
  return dir;
}

fs::path build_archive(bool deflate) {
  fs::path path = zip_work() / (deflate ? "deflated.zip" : "stored.zip");
  if (fs::exists(path)) return path;
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) throw std::runtime_error("zip_open");
  for (std::size_t i = 0; i < kMembers; ++i) {
    std::size_t offset = (i * 4099) % kMemberSize;
    zip_source_t* src = zip_source_buffer(za, pool().data() + offset, kMemberSize, 0);
    std::string name = "pack" + std::to_string(i / 64) + "/unit" + std::to_string(i) + "_dir.vpk";
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, 0);
    if (idx < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  return path;
}

void BM_ExtractAll(benchmark::State& state) {
  const bool deflate = state.range(0) != 0;
  const fs::path archive = build_archive(deflate);
  const fs::path out = zip_work() / (deflate ? "out-ours-deflated" : "out-ours-stored");
  for (auto _ : state) {
    auto listing = zelv::importer::open_zip(archive);
    if (!listing) {
      state.SkipWithError(listing.error().text.c_str());
      return;
    }
    for (const auto& e : listing->entries) {
      auto r = zelv::importer::extract_entry(listing->archive.get(), e, out / e.path);
      if (!r) {
        state.SkipWithError(r.error().text.c_str());
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
  state.SetLabel(deflate ? "deflated" : "stored");
}
BENCHMARK(BM_ExtractAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipTool(benchmark::State& state) {
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  const bool deflate = state.range(0) != 0;
  const fs::path archive = build_archive(deflate);
  const fs::path out = zip_work() / (deflate ? "out-unzip-deflated" : "out-unzip-stored");
  const std::string cmd = "unzip -o -q '" + archive.string() + "' -d '" + out.string() + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("unzip failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
  state.SetLabel(deflate ? "deflated" : "stored");
}
BENCHMARK(BM_UnzipTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing alone: the central directory plus one local-header read per member.
void BM_ListArchive(benchmark::State& state) {
  const fs::path archive = build_archive(true);
  for (auto _ : state) {
    auto listing = zelv::importer::open_zip(archive);
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_ListArchive)->Unit(benchmark::kMillisecond);

}  // namespace

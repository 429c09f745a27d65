// A backup of a library of generated mods (mostly .vpk packages, 1 GiB by default,
// ZELV_BACKUP_BENCH_MIB to change it) written to a file, against `zip -0 -r` of the same library;
// and the restore of that backup into an empty data folder, against `unzip` of it. Both tools are
// skipped when they are not installed. The disk's own speed bounds all four, so compare the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "anchor.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/backup/export.hpp"
#include "features/backups.hpp"
#include "support/generated_mods.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

// The restore benchmark expects exactly this many mods back. Each mod's share is the total divided
// by it: 1024 MiB gives 1073741824 / 40 = 26843545 bytes per mod.
constexpr int kBackedUpMods = 40;

// Built once by backup_setup and shared by all four benchmarks. `dir` owns the temporary folder
// that holds the data, the backup and every target.
struct BackupSetup {
  test::TempDir dir;
  fs::path data;
  fs::path backup;  // written once, restored by the restore benchmarks
  library::State state;
  // Counts every regular file under the library folder, including the added paths.json files. It
  // feeds the throughput figures.
  std::uint64_t bytes = 0;
};

// Unset or empty gives 1024. Otherwise the value is whatever atoll reads from the variable.
std::int64_t total_mib() {
  const char* env = std::getenv("ZELV_BACKUP_BENCH_MIB");
  return env && *env ? std::atoll(env) : 1024;
}

using zelv::bench::has_tool;

using zelv::bench::settle;

// Builds the manifest from the stored state, plans the export of data/library, then writes it. A
// planning error is returned as the result's error, so callers test only one value.
fsutil::FsResult<std::uint64_t> export_backup(const BackupSetup& s, const fs::path& target) {
  const backup::Manifest m = backup::manifest_of(s.state, "bench", 0);
  auto plan = backup::plan_export(s.data / "library", m);
  if (!plan) return std::unexpected(plan.error());
  return backup::write_backup(target, m, *plan);
}

// Runs on first use, before any benchmark loop starts. Generating the library and writing the
// shared backup therefore never count in a timing.
BackupSetup& backup_setup() {
  static std::unique_ptr<BackupSetup> slot;
  if (slot) return *slot;
  slot = std::make_unique<BackupSetup>();
  BackupSetup& s = *slot;
  s.data = s.dir / "data";
  const auto per_mod = static_cast<std::uint64_t>(total_mib()) * (1 << 20) / kBackedUpMods;
  library::Library lib = test::generated_library(s.data, kBackedUpMods, {.archive_bytes = per_mod, .maps = true});
  // A few small files beside the packages, as intake leaves them.
  for (const auto& [id, mod] : lib.state.mods) {
    // Adds 4096 bytes per mod, so 40 mods add 160 KiB of small files.
    std::string text(4096, 'p');
    std::FILE* f = std::fopen((lib.library_dir / id / "paths.json").c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  // The state is kept because export_backup builds every manifest from it.
  s.state = lib.state;
  // Summed after paths.json is written, so those files count in the bytes.
  for (const auto& e : fs::recursive_directory_iterator(lib.library_dir))
    if (e.is_regular_file()) s.bytes += e.file_size();
  s.backup = s.dir / "library.zelvbak";
  // This failure is only reported. The restore and unzip benchmarks then have no backup to read.
  if (!export_backup(s, s.backup)) std::fputs("the backup could not be written\n", stderr);
  return s;
}

void report(benchmark::State& state, const BackupSetup& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes));
  state.counters["data_MiB"] = static_cast<double>(s.bytes) / (1 << 20);
}

void BM_ExportBackup(benchmark::State& state) {
  BackupSetup& s = backup_setup();
  const fs::path target = s.dir / "export.zelvbak";
  for (auto _ : state) {
    // Removing the previous file and settling happen untimed. Each export then writes a new file
    // onto an idle disk.
    state.PauseTiming();
    fs::remove(target);
    settle();
    state.ResumeTiming();
    if (!export_backup(s, target)) {
      state.SkipWithError("the export failed");
      break;
    }
  }
  fs::remove(target);
  report(state, s);
}

void BM_ZipStoreSameFiles(benchmark::State& state) {
  if (!has_tool("zip")) {
    state.SkipWithError("zip is not installed");
    return;
  }
  BackupSetup& s = backup_setup();
  const fs::path target = s.dir / "zip-0.zip";
  // The archive is made from inside the data folder, so its paths begin at library. `-0` stores
  // the files without compressing them.
  const std::string cmd = fmt::format("cd '{}' && zip -0 -r -q '{}' library", s.data.string(), target.string());
  zelv::bench::time_command(state, cmd, target);
  report(state, s);
}

void BM_RestoreIntoEmptyDataFolder(benchmark::State& state) {
  BackupSetup& s = backup_setup();
  const fs::path target = s.dir / "restored";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    settle();
    // A new controller and task are created while timing is paused, over an empty folder. Only the
    // restore itself is measured.
    auto ctl = controller::new_controller(target, nullptr, "bench");
    const controller::TaskHandle task = controller::start_task(*ctl, "restore");
    state.ResumeTiming();
    auto action = ctl->lock_action();
    auto outcome = features::restore_backup(*ctl, s.backup, task, true);
    // Any count of added mods other than kBackedUpMods counts as a failure, as does an error.
    if (!outcome || outcome->added.size() != static_cast<std::size_t>(kBackedUpMods)) {
      state.SkipWithError("the restore failed");
      break;
    }
  }
  fs::remove_all(target);
  report(state, s);
}

void BM_UnzipSameBackup(benchmark::State& state) {
  if (!has_tool("unzip")) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  BackupSetup& s = backup_setup();
  const fs::path target = s.dir / "unzipped";
  // `-o` overwrites without prompting. time_command also empties the target before each round.
  const std::string cmd = fmt::format("unzip -q -o '{}' -d '{}'", s.backup.string(), target.string());
  zelv::bench::time_command(state, cmd, target);
  report(state, s);
}

// Three real-time iterations each, since most of the time is spent waiting on the disk or on child
// processes.
BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipStoreSameFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RestoreIntoEmptyDataFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipSameBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

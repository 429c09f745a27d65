// The sync step placing 50 generated mods into an empty mount folder, against `cp` of the same
// files into an empty folder (the disk's own copy speed), and the second sync with nothing changed.
// The argument is the library's total size in MiB: 512 by default, ZELV_APPLY_BENCH_MIB=2048 for the
// 2 GiB case (it needs about 6 GiB free in the temporary folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/game/sync.hpp"
#include "core/library/operations.hpp"
#include "anchor.hpp"
#include "support/fake_steam.hpp"
#include "support/generated_mods.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

constexpr int kAppliedMods = 50;

struct Setup {
  test::TempDir dir;
  std::unique_ptr<test::ScopedEnv> not_running;
  fs::path game;
  fs::path mods_dir;
  fs::path library_dir;
  std::uint64_t bytes = 0;  // every file the apply places
  std::shared_ptr<controller::ControllerState> ctl;
};

Setup& setup(std::int64_t total_mib) {
  static std::map<std::int64_t, std::unique_ptr<Setup>> setups;
  auto& slot = setups[total_mib];
  if (slot) return *slot;
  slot = std::make_unique<Setup>();
  Setup& s = *slot;
  // The game never "runs" here, whatever the machine runs.
  s.not_running = std::make_unique<test::ScopedEnv>("ZELV_FAKE_RUNNING", (s.dir / "no-such-marker").string());
  test::FakeSteam steam(s.dir / "machine");
  s.game = steam.install_game(steam.dir());
  s.mods_dir = s.game / "dota_russian";

  const auto per_mod = static_cast<std::uint64_t>(total_mib) * (1 << 20) / kAppliedMods;
  library::Library lib = test::generated_library(s.dir / "data", kAppliedMods, {.archive_bytes = per_mod});
  lib.state.settings.gameDir = s.game.string();
  lib.state.settings.gameLang = "russian";
  s.library_dir = lib.library_dir;
  for (const library::ModRec* mod : library::enabled_mods(lib)) {
    for (const auto& unit : mod->units) {
      s.bytes += fs::file_size(lib.library_dir / mod->id / unit.dir);
      for (const auto& part : unit.parts) s.bytes += fs::file_size(lib.library_dir / mod->id / part);
    }
  }
  s.ctl = controller::make_controller(std::move(lib), nullptr, "bench");
  s.ctl->lock_state()->status.gameDir = s.game.string();
  return s;
}

using zelv::bench::settle;

bool run_sync(Setup& s) {
  auto action = s.ctl->lock_action();
  return controller::run_sync(*s.ctl, false, true);
}

// Back to an empty mount folder and no record of it.
void empty_mount_folder(Setup& s) {
  fs::remove_all(s.mods_dir);
  s.ctl->lock_state()->library.state.deployed.reset();
}

void report(benchmark::State& state, const Setup& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes));
  state.counters["data_MiB"] = static_cast<double>(s.bytes) / (1 << 20);
}

// The first sync into an empty mount folder, in turns with one `cp -r` of the whole library folder
// (the same files, one process) in one run. With `flush`, each side is followed by `sync`: the time
// until the disk holds them all.
void first_apply_vs_cp(benchmark::State& state, bool flush) {
  Setup& s = setup(state.range(0));
  const fs::path target = s.dir / "cp-target";
  const std::vector<std::string> cp = {"cp", "-r", s.library_dir.string(), target.string()};
  auto then_flush = [flush](bool ok) {
    if (ok && flush) settle();
    return ok;
  };
  bench::paired(state, bench::timed([&] { return then_flush(run_sync(s)); }),
                bench::timed([&] { return then_flush(bench::run_program(cp)); }), {.before = [&] {
                  empty_mount_folder(s);
                  fs::remove_all(target);
                  settle();
                }});
  report(state, s);
}
void BM_FirstApplyVsCp(benchmark::State& state) { first_apply_vs_cp(state, false); }
void BM_FirstApplySyncVsCpSync(benchmark::State& state) { first_apply_vs_cp(state, true); }

void BM_SecondApplyUnchanged(benchmark::State& state) {
  Setup& s = setup(state.range(0));
  empty_mount_folder(s);
  if (!run_sync(s)) state.SkipWithError("the first sync failed");
  settle();
  for (auto _ : state) {
    if (!run_sync(s)) {
      state.SkipWithError("the sync failed");
      break;
    }
  }
  state.counters["data_MiB"] = static_cast<double>(s.bytes) / (1 << 20);
}

std::int64_t library_mib() {
  const char* v = std::getenv("ZELV_APPLY_BENCH_MIB");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? n : 512;
}

const bool registered = [] {
  const std::int64_t mib = library_mib();
  for (auto [name, fn] : {std::pair{"BM_FirstApplyVsCp", &BM_FirstApplyVsCp},
                          std::pair{"BM_FirstApplySyncVsCpSync", &BM_FirstApplySyncVsCpSync}})
    benchmark::RegisterBenchmark(name, fn)->Arg(mib)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
  benchmark::RegisterBenchmark("BM_SecondApplyUnchanged", BM_SecondApplyUnchanged)
      ->Arg(mib)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace

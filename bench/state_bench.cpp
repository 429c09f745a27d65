// Loading and saving state.json for a large library: 2,000 mods, 5 profiles, every record set,
// and the snapshot records of a full 40-entry undo history.
//
// Two library shapes: "rich", every mod with one or two units of two archive parts each and three
// heroes; "typical", one unit per mod, archive parts on every fourth, one hero on two mods of three.
#include <benchmark/benchmark.h>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/profile_record.hpp"
#include "core/library/state_file.hpp"
#include "support/library_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zelv;

library::State make_state(bool rich) {
  library::State s = test::sample_state(2000, 5);
  if (rich) return s;
  int n = 0;
  for (auto& [id, m] : s.mods) {
    m.units.resize(1);
    if (n % 4 != 0) m.units[0].parts.clear();
    m.heroes.resize(n % 3 == 2 ? 0 : 1);
    ++n;
  }
  return s;
}

const library::State& big_state(bool rich) {
  static const library::State typical = make_state(false);
  static const library::State full = make_state(true);
  return rich ? full : typical;
}

const std::string& big_text(bool rich) {
  static const std::string typical = library::state_to_text(big_state(false));
  static const std::string full = library::state_to_text(big_state(true));
  return rich ? full : typical;
}

std::vector<library::Snapshot> history_snapshots() {
  const auto& s = big_state(true);
  return std::vector<library::Snapshot>(40, library::Snapshot{s.order, s.profiles, s.activeProfile});
}

void BM_StateLoad(benchmark::State& state) {
  const std::string& text = big_text(state.range(0) != 0);
  for (auto _ : state) {
    auto r = library::read_state(text);
    if (!r || r->state.mods.size() != 2000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StateLoad)->ArgName("rich")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole save: the text built from the records, then the atomic write (durable, with rename).
void BM_StateSave(benchmark::State& state) {
  test::TempDir dir;
  auto path = dir / "state.json";
  const auto& s = big_state(state.range(0) != 0);
  for (auto _ : state)
    if (!library::write_state_file(path, s)) state.SkipWithError("save failed");
}
BENCHMARK(BM_StateSave)->ArgName("rich")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The save without the file write: what the caller pays under the state lock besides the disk.
void BM_StateToText(benchmark::State& state) {
  const auto& s = big_state(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(library::state_to_text(s));
}
BENCHMARK(BM_StateToText)->ArgName("rich")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The snapshots a 40-entry history carries, each with the whole order and every profile.
void BM_HistorySnapshotsWrite(benchmark::State& state) {
  auto snaps = history_snapshots();
  for (auto _ : state) {
    json::Value arr = json::Value::array();
    for (const auto& s : snaps) arr.push_back(library::snapshot_to_value(s));
    benchmark::DoNotOptimize(json::dump_pretty(arr));
  }
}
BENCHMARK(BM_HistorySnapshotsWrite)->Unit(benchmark::kMillisecond);

void BM_HistorySnapshotsRead(benchmark::State& state) {
  json::Value arr = json::Value::array();
  for (const auto& s : history_snapshots()) arr.push_back(library::snapshot_to_value(s));
  const std::string text = json::dump_pretty(arr);
  for (auto _ : state) {
    auto tape = json::parse_tape(text);
    std::size_t n = 0;
    (void)tape->root().each_element([&](std::size_t, json::Node e) -> json::Result<void> {
      n += library::read_snapshot(e)->order.size();
      return {};
    });
    if (n != 40u * 2000u) state.SkipWithError("read failed");
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_HistorySnapshotsRead)->Unit(benchmark::kMillisecond);

}  // namespace

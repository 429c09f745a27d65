// Loading and saving state.json for a large library: 2,000 mods, 5 profiles, every record set,
// and the snapshot records of a full 40-entry undo history.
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

const library::State& big_state() {
  static const library::State s = test::sample_state(2000, 5);
  return s;
}

const std::string& big_text() {
  static const std::string t = library::state_to_text(big_state());
  return t;
}

std::vector<library::Snapshot> history_snapshots() {
  const auto& s = big_state();
  return std::vector<library::Snapshot>(40, library::Snapshot{s.order, s.profiles, s.activeProfile});
}

void BM_StateLoad(benchmark::State& state) {
  const std::string& text = big_text();
  for (auto _ : state) {
    auto r = library::read_state(text);
    if (!r || r->state.mods.size() != 2000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StateLoad)->Unit(benchmark::kMillisecond);

// The whole save: the text built from the records, then the atomic write (durable, with rename).
void BM_StateSave(benchmark::State& state) {
  test::TempDir dir;
  auto path = dir / "state.json";
  for (auto _ : state)
    if (!library::write_state_file(path, big_state())) state.SkipWithError("save failed");
}
BENCHMARK(BM_StateSave)->Unit(benchmark::kMillisecond);

// The save without the file write: what the caller pays under the state lock besides the disk.
void BM_StateToText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(library::state_to_text(big_state()));
}
BENCHMARK(BM_StateToText)->Unit(benchmark::kMillisecond);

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

// The community catalog at 10,000 mods: normalising the published index with a 10,000-key
// checksum list, writing the cache file's text, reading it back, and the listing answer; and the
// first `catalogLoad` of a 1,000-entry cache beside its anchor, Python's json reading the same file
// and writing it out again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "anchor.hpp"
#include "controller/catalog/catalog_cache.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_normalize.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zelv;

constexpr int kMods = 10'000;
const char* kNames[] = {"Pudge hook",       "Crystal Maiden arcana", "Tree pack",  "River of blood",
                        "Juggernaut sword", "Shadow Fiend wings",    "Simple HUD", "Terrain autumn"};
const char* kCats[] = {"trees", "heroes", "huds", "terrains", "river", "hero-items", "sounds", "weather"};

struct Published {
  json::Value index = json::Value::object();
  json::Value hashes = json::Value::object();

  explicit Published(int mods = kMods) {
    json::Value mods_data = json::Value::object();
    for (int c = 0; c < 8; ++c) mods_data[kCats[c]] = {{"groups", json::Value::array()}};
    for (int i = 0; i < mods; ++i) {
      const char* cat = kCats[i % 8];
      json::Value mod = {{"name", fmt::format("{} {}", kNames[(i / 8) % 8], i)},
                         {"preview", fmt::format("{}/p{}.webp", cat, i)},
                         {"meta", {{"date", 1700000000 + i}, {"commit-sha", fmt::format("{:040x}", i)}}},
                         {"tags", {{"new", i % 3 == 0}, {"hd", true}}}};
      if (i % 4 == 0) {
        mod["styles"] = json::Value::array({{{"label", "Red"}, {"file", fmt::format("{}/red{}.vpk", cat, i)}},
                                            {{"label", "Blue"}, {"file", fmt::format("{}/blue{}.zip", cat, i)}}});
      } else {
        mod["file"] = fmt::format("{}/m{}.zip", cat, i);
      }
      const std::string file =
          mod.contains("file") ? mod["file"].get<std::string>() : mod["styles"][0]["file"].get<std::string>();
      hashes[std::string(cat) + "/" + file] = fmt::format("{:064x}", i);
      auto& groups = mods_data[cat]["groups"];
      if (groups.empty() || groups.back()["mods"].size() >= 50)
        groups.push_back(
            {{"id", groups.size()}, {"name", fmt::format("Group {}", groups.size())}, {"mods", json::Value::array()}});
      groups.back()["mods"].push_back(std::move(mod));
    }
    index["modsData"] = std::move(mods_data);
    index["recentlyAddedMods"] = json::Value::array({{{"category", "trees"}, {"name", "Tree pack 2"}}});
  }
};

const Published& published() {
  static const Published p;
  return p;
}

void BM_NormaliseIndex(benchmark::State& state) {
  const Published& p = published();
  for (auto _ : state) {
    const controller::ChecksumMap sums = controller::checksum_map(p.hashes);
    controller::Data d = controller::normalize_catalog(p.index, sums, "https://mirror.example", 1);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_NormaliseIndex)->Unit(benchmark::kMillisecond);

void BM_CacheText(benchmark::State& state) {
  const Published& p = published();
  const controller::Data d = controller::normalize_catalog(p.index, controller::checksum_map(p.hashes), "https://m", 1);
  for (auto _ : state) benchmark::DoNotOptimize(controller::data_to_pretty(d));
}
BENCHMARK(BM_CacheText)->Unit(benchmark::kMillisecond);

void BM_ReadCache(benchmark::State& state) {
  const Published& p = published();
  const std::string text = controller::data_to_pretty(
      controller::normalize_catalog(p.index, controller::checksum_map(p.hashes), "https://m", 1));
  for (auto _ : state) benchmark::DoNotOptimize(controller::read_catalog_cache(text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadCache)->Unit(benchmark::kMillisecond);

void BM_CatalogLoadAnswer(benchmark::State& state) {
  const Published& p = published();
  const controller::Data d = controller::normalize_catalog(p.index, controller::checksum_map(p.hashes), "https://m", 1);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = controller::catalog_answer_text(d, false);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CatalogLoadAnswer)->Unit(benchmark::kMillisecond);

// A data folder whose catalog-cache.json holds 1,000 entries, fresh (no download is tried).
struct CachedCatalog {
  test::TempDir dir;
  std::shared_ptr<controller::ControllerState> ctl = controller::new_controller(dir.path(), nullptr, "2.2.2");
  CachedCatalog() {
    const Published p(1000);
    controller::write_catalog_cache(
        ctl->catalog.cache_path,
        controller::normalize_catalog(p.index, controller::checksum_map(p.hashes), "https://m", fsutil::now_ms()));
  }
};

constexpr int kLoads = 21;

// The method as the page calls it at first: the cache file read and the answer written; the medians
// of kLoads loads, each with the catalog in memory dropped and the previous load's threads done.
std::optional<bench::Took> first_catalog_loads(CachedCatalog& c) {
  std::vector<double> time, cpu, faults;
  for (int i = 0; i < kLoads; ++i) {
    c.ctl->catalog.memory.set(nullptr);
    c.ctl->jobs().join_all();
    const bench::Usage used = bench::Usage::now();
    const auto start = std::chrono::steady_clock::now();
    std::string text = controller::catalog_load_text(c.ctl, false);
    time.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const bench::Usage now = bench::Usage::now();
    cpu.push_back(now.cpu - used.cpu);
    faults.push_back(now.faults - used.faults);
    if (text.find("\"ok\":true") == std::string::npos) return std::nullopt;
    benchmark::DoNotOptimize(text);
  }
  c.ctl->jobs().join_all();
  return bench::Took{bench::median(std::move(time)), bench::median(std::move(cpu)), bench::median(std::move(faults))};
}

// The anchor: python3 loads the same file with json and writes it out as text, kLoads times in one
// interpreter. It measures each load itself (wall clock, processor time, page faults) and prints the
// medians, so neither the interpreter's start and imports nor the spawning count against it.
std::optional<bench::Took> python_json_loads(const std::vector<std::string>& argv) {
  const std::optional<std::string> out = bench::program_output(argv);
  bench::Took took;
  double cpu = 0, faults = 0;
  if (!out || std::sscanf(out->c_str(), "%lf %lf %lf", &took.seconds, &cpu, &faults) != 3 || took.seconds <= 0)
    return std::nullopt;
  took.cpu = cpu;
  took.faults = faults;
  return took;
}

void BM_FirstCatalogLoadVsPythonJson(benchmark::State& state) {
  CachedCatalog c;
  const std::string code = fmt::format(
      "import json,resource,statistics,sys,time\n"
      "def faults(): return resource.getrusage(resource.RUSAGE_SELF).ru_minflt\n"
      "t,c,f=[],[],[]\n"
      "for _ in range({}):\n"
      " s,p,m=time.perf_counter(),time.process_time(),faults()\n"
      " with open(sys.argv[1],encoding='utf-8') as fh: d=json.load(fh)\n"
      " x=json.dumps(d,ensure_ascii=False,separators=(',',':'))\n"
      " t.append(time.perf_counter()-s);c.append(time.process_time()-p);f.append(faults()-m)\n"
      "print(statistics.median(t),statistics.median(c),statistics.median(f))\n",
      kLoads);
  const std::vector<std::string> python = {"python3", "-c", code, c.ctl->catalog.cache_path.string()};
  bench::paired(
      state, [&] { return first_catalog_loads(c); }, [&] { return python_json_loads(python); });
  state.counters["cache_KiB"] = static_cast<double>(std::filesystem::file_size(c.ctl->catalog.cache_path)) / 1024;
}
BENCHMARK(BM_FirstCatalogLoadVsPythonJson)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

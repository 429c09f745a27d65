// The community catalog at 10,000 mods: normalising the published index with a 10,000-key
// checksum list, writing the cache file's text, reading it back, and the listing answer.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "controller/catalog/catalog_cache.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_normalize.hpp"
#include "core/json/json.hpp"

namespace {

using namespace zelv;

constexpr int kMods = 10'000;
const char* kNames[] = {"Pudge hook", "Crystal Maiden arcana", "Tree pack", "River of blood", "Juggernaut sword",
                        "Shadow Fiend wings", "Simple HUD", "Terrain autumn"};
const char* kCats[] = {"trees", "heroes", "huds", "terrains", "river", "hero-items", "sounds", "weather"};

struct Published {
  json::Value index = json::Value::object();
  json::Value hashes = json::Value::object();

  Published() {
    json::Value mods_data = json::Value::object();
    for (int c = 0; c < 8; ++c) mods_data[kCats[c]] = {{"groups", json::Value::array()}};
    for (int i = 0; i < kMods; ++i) {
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
      const std::string file = mod.contains("file") ? mod["file"].get<std::string>()
                                                    : mod["styles"][0]["file"].get<std::string>();
      hashes[std::string(cat) + "/" + file] = fmt::format("{:064x}", i);
      auto& groups = mods_data[cat]["groups"];
      if (groups.empty() || groups.back()["mods"].size() >= 50)
        groups.push_back({{"id", groups.size()}, {"name", fmt::format("Group {}", groups.size())}, {"mods", json::Value::array()}});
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

}  // namespace

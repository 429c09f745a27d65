// Game texts speed on a generated localization file of 20 MB (the size of the game's largest
// English text): reading it out of the package, finding its "key" "value" lines, one search as the
// page sends it, and rewriting it with replacements.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/texts/game_texts.hpp"
#include "core/texts/kv_lines.hpp"
#include "core/texts/replacements.hpp"
#include "core/texts/search.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;

// The loop stops at the first line that reaches this size, so the text ends slightly past 20 MiB
// plus its closing lines.
constexpr std::size_t kTextBytes = 20u << 20;

// Lines shaped like the game's: tab-indented keys, escaped quotes and line breaks, condition tags,
// comments, some non-ASCII text.
std::string make_text() {
  std::string t = "\xEF\xBB\xBF\"lang\"\r\n{\r\n\t\"Language\"\t\t\"English\"\r\n\t\"Tokens\"\r\n\t{\r\n";
  // Five line shapes in turn by i % 5, each key carrying i, so every key is unique and keys whose
  // number is divisible by 5 are always case 0 tooltips.
  for (int i = 0; t.size() < kTextBytes; ++i) {
    switch (i % 5) {
      case 0: t += fmt::format("\t\t\"DOTA_Tooltip_ability_hero_{}\"\t\t\"Ability Number {}\"\r\n", i, i); break;
      case 1:
        t += fmt::format(
            "\t\t\"DOTA_Tooltip_ability_hero_{}_Description\"\t\t\"Deals damage to the \\\"target\\\" "
            "and nearby units.\\nLasts {} seconds.\"\r\n",
            i, i % 30);
        break;
      // A condition tag after the value and non-ASCII text inside it.
      case 2: t += fmt::format("\t\t\"DOTA_Chat_{}\"\t\"Хорошая игра — «{}»\"\t[$WIN32]\r\n", i, i); break;
      case 3:
        // A comment line before the key, which the parser must step over.
        t += fmt::format("\t\t// comment {}\r\n\t\t\"DOTA_Note_{}\"\t\"<font color='#ff0000'>{}</font>\"\r\n", i, i, i);
        break;
      default:
        t += fmt::format("\t\t\"DOTA_Lore_{}\"\t\"A long story about hero number {} who walked far away\"\r\n", i, i);
    }
  }
  // Closes the Tokens and lang blocks opened in the header.
  t += "\t}\r\n}\r\n";
  return t;
}

struct Fixture {
  test::TempDir dir;
  fs::path game;
  std::string text;
  // `dir` is declared before `game`, so it already exists when `game` is built from it.
  Fixture() : game(dir / "game"), text(make_text()) {
    test::VpkBuilder b;
    // The text goes into archive 0; together with the 5,000 small entries below, the reader must
    // look it up in a directory of real size.
    b.add("resource/localization/abilities_english.txt", text, /*archive=*/0);
    // A few thousand other entries, so the directory is not trivially small.
    for (int i = 0; i < 5000; ++i) b.add(fmt::format("materials/x/file_{}.vmat_c", i), "x", 0);
    fs::create_directories(game / "dota");
    // Writes the package as pak01 under game/dota.
    b.write(game / "dota", "pak01");
  }
};

// Built once, on the first case that needs it; every later case reuses the same package and text.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadGameTexts(benchmark::State& state) {
  auto& f = fixture();
  const std::string_view kinds[] = {"abilities"};
  for (auto _ : state) {
    // Asks for one kind in one language, so exactly one entry is expected back.
    auto t = texts::read_game_texts(f.game, "english", kinds);
    if (!t || t->size() != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ReadGameTexts)->Unit(benchmark::kMillisecond);

void BM_ParseKvLines(benchmark::State& state) {
  auto& f = fixture();
  std::size_t n = 0;
  for (auto _ : state) {
    auto lines = texts::parse_kv_lines(f.text);
    n = lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ParseKvLines)->Unit(benchmark::kMillisecond);

void BM_ReadAndParse(benchmark::State& state) {
  auto& f = fixture();
  const std::string_view kinds[] = {"abilities"};
  for (auto _ : state) {
    auto t = texts::read_game_texts(f.game, "english", kinds);
    auto lines = texts::parse_kv_lines(t->at("abilities"));
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, const char* query) {
  auto& f = fixture();
  // Searches the text already in memory, so no package read is timed.
  const texts::GameTexts game{{"abilities", f.text}};
  std::size_t n = 0;
  for (auto _ : state) {
    auto r = texts::search_texts(game, query, {});
    n = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["results"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
// A rare phrase, a common word and a two-letter query that matches many lines, so result count
// drives the cost.
BENCHMARK_CAPTURE(BM_Search, rare, "number 4242 ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common, "target")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, two_letters, "er")->Unit(benchmark::kMillisecond);

void BM_ReplaceValues(benchmark::State& state) {
  auto& f = fixture();
  std::vector<library::TextItem> items;
  // Keys 0, 1000 … 49000 are all multiples of 5 and so are case 0 tooltip keys, which exist
  // because the 20 MiB text runs well past i = 49000.
  for (int i = 0; i < 50; ++i)
    items.push_back({"abilities", fmt::format("DOTA_Tooltip_ability_hero_{}", i * 1000), "New \"name\"", ""});
  std::vector<const library::TextItem*> ptrs;
  // Pointers into `items`, which must not grow after this.
  for (const auto& i : items) ptrs.push_back(&i);
  for (auto _ : state) {
    auto r = texts::replace_values(f.text, ptrs);
    // Any key not found would mean the replacements were not applied.
    if (!r.missing.empty()) state.SkipWithError("missing keys");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ReplaceValues)->Unit(benchmark::kMillisecond);

}  // namespace

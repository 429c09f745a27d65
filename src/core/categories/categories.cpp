/*
 * Holds the fixed category table and the heuristic that picks a category from a mod's file paths.
 * Lookups scan kTable or kSingleSlot one entry at a time for an exact key. guess_category runs
 * path tests in a fixed priority order, and the first test that passes decides. Each test checks
 * either whether any path matches or whether the share of matching paths exceeds a threshold. The
 * patterns are compiled once into a function-local static and only read afterwards.
 */
#include "core/categories/categories.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "i18n/i18n.hpp"

namespace zelv::categories {
namespace {

// table() exposes this order as it stands. Labels pass through i18n::tr only when shown, so the
// Russian text itself is what gets looked up for translation.
constexpr std::array<Category, 36> kTable{{
    {"heroes", "Герои"},
    {"hero-items", "Предметы героев"},
    {"herofx", "Эффекты героев"},
    {"hero-sounds", "Звуки героев"},
    {"ti-bp-effects", "Пакеты эффектов"},
    {"item-effects", "Эффекты предметов"},
    {"item-icons", "Иконки предметов"},
    {"shaders", "Шейдеры"},
    {"terrains", "Ландшафты"},
    {"trees", "Деревья"},
    {"river", "Река"},
    {"huds", "HUD"},
    {"backgrounds", "Фоны меню"},
    {"versus-screens", "Экраны Versus"},
    {"emblems", "Эмблемы"},
    {"creep-deny", "Денай"},
    {"creeps", "Крипы"},
    {"towers", "Башни"},
    {"roshan", "Рошан"},
    {"ancient", "Трон"},
    {"tormentor", "Торментор"},
    {"ranged-attack", "Атаки"},
    {"mega-kill", "Мега-киллы"},
    {"announcers", "Комментаторы"},
    {"music", "Музыка"},
    {"sounds", "Звуки"},
    {"pedestal", "Пьедесталы"},
    {"high-five", "Дай пять"},
    {"ranks", "Ранги"},
    {"wards", "Варды"},
    {"couriers", "Курьеры"},
    {"pings", "Пинги"},
    {"parts", "Части карты"},
    {"optimization", "Оптимизация"},
    {"other", "Разное"},
    {"pack", "Сборки"},
}};

// Every key here is also a key of kTable, and is_exclusive consults only this list.
constexpr std::array<std::string_view, 22> kSingleSlot{
    "terrains",  "shaders",       "ti-bp-effects", "emblems",  "versus-screens", "trees",       "roshan", "ancient",
    "tormentor", "ranged-attack", "mega-kill",     "pedestal", "high-five",      "backgrounds", "river",  "ranks",
    "wards",     "couriers",      "announcers",    "music",    "pings",          "huds",
};

constexpr std::string_view kOtherLabel = "Разное";

// A pattern that did not compile gives 0, and an empty path list divides by 1, so it also gives 0.
// For example, 3 matches out of 10 paths give 0.3, which fails a "> 0.3" test.
double share(std::span<const std::string> paths, const RE2& re) {
  if (!re.ok()) return 0.0;
  std::size_t hits = 0;
  for (const auto& p : paths)
    if (RE2::PartialMatch(p, re)) ++hits;
  return static_cast<double>(hits) / static_cast<double>(paths.empty() ? 1 : paths.size());
}

bool any(std::span<const std::string> paths, const RE2& re) {
  // PartialMatch finds the pattern anywhere in a path unless the pattern is anchored with ^.
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return RE2::PartialMatch(p, re); });
}

RE2::Options case_sensitive() {
  RE2::Options o;
  // Default options are already case-sensitive; only error logging is turned off, so a bad pattern
  // passed to path_share fails quietly through ok().
  o.set_log_errors(false);
  return o;
}

// The guess's patterns, compiled once and shared read-only.
struct GuessPatterns {
  RE2 shaders{"^materials/dev/deferred_post_process", case_sensitive()};
  RE2 maps{"^maps/", case_sensitive()};
  // Unanchored patterns such as hud, ward and tree match inside any word, so "models/street_lamp"
  // counts toward tree.
  RE2 hud{"hud", case_sensitive()};
  RE2 panorama{"^panorama/", case_sensitive()};
  RE2 dashboard{"^panorama/layout/dashboard", case_sensitive()};
  RE2 backgrounds{"backgrounds?/", case_sensitive()};
  RE2 announcer{"^sounds/.*announcer", case_sensitive()};
  RE2 music{"^sounds/music", case_sensitive()};
  RE2 courier{"^models/courier", case_sensitive()};
  RE2 ward{"ward", case_sensitive()};
  RE2 events{"^particles/econ/events", case_sensitive()};
  RE2 sounds{"^sounds/", case_sensitive()};
  RE2 tree{"tree", case_sensitive()};
};

}  // namespace

std::span<const Category> table() { return kTable; }
std::span<const std::string_view> single_slot_keys() { return kSingleSlot; }

bool is_known(std::string_view key) {
  return std::any_of(kTable.begin(), kTable.end(), [&](const Category& c) { return c.key == key; });
}

std::string display_name(std::string_view key) {
  for (const auto& c : kTable)
    if (c.key == key) return i18n::tr(c.label);
  return i18n::tr(kOtherLabel);
}

bool is_exclusive(std::string_view category, std::string_view category_source) {
  // A key outside the single-slot list is never exclusive, and an empty source counts as given.
  if (std::find(kSingleSlot.begin(), kSingleSlot.end(), category) == kSingleSlot.end()) return false;
  return category_source != "guess";
}

double path_share(std::span<const std::string> paths, std::string_view pattern) {
  // The pattern is compiled anew on every call, unlike the guess patterns.
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), case_sensitive());
  return share(paths, re);
}

std::string guess_category(const std::optional<std::string>& given, std::span<const std::string> paths,
                           std::size_t hero_count) {
  // A given key is returned without checking, even one outside the table.
  if (given) return *given;
  static const GuessPatterns p;
  if (any(paths, p.shaders)) return "shaders";
  if (share(paths, p.maps) > 0.3) return "terrains";
  // huds needs both conditions: some path containing "hud" and more than 60% of the paths under
  // "panorama/".
  if (any(paths, p.hud) && share(paths, p.panorama) > 0.6) return "huds";
  if (any(paths, p.dashboard)) return "backgrounds";
  if (any(paths, p.backgrounds)) return "backgrounds";
  if (share(paths, p.announcer) > 0.5) return "announcers";
  if (share(paths, p.music) > 0.5) return "music";
  // The hero test runs after the announcer and music tests, so a one-hero mod whose paths are more
  // than half music still reads as music. With zero or several heroes, the later tests run.
  if (hero_count == 1) return "heroes";
  if (share(paths, p.courier) > 0.5) return "couriers";
  if (share(paths, p.ward) > 0.5) return "wards";
  if (share(paths, p.events) > 0.3) return "ti-bp-effects";
  if (share(paths, p.sounds) > 0.6) return "sounds";
  if (share(paths, p.tree) > 0.5) return "trees";
  // When no test passes, the answer is "other", which is a row of the table.
  return "other";
}

}  // namespace zelv::categories

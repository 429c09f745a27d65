/*
 * Holds the game's hero keys and derives from them display names and search aliases. A key's
 * display name is its title-cased key unless the override table gives one. The alias table
 * gathers, for each key, the normalized display name, the key with spaces, and the key's
 * nicknames, each padded with one space at both ends. Tables built from the key list are made
 * once, on first call, in function-local statics, so later calls only read them.
 */
#include "core/heroes/heroes.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::heroes {
namespace {

// The internal key of each hero; this order is the order keys() gives and the tie order of
// keys_by_length() and alias_table().
constexpr std::array<std::string_view, 127> kKeys{
    "antimage",
    "axe",
    "bane",
    "bloodseeker",
    "crystal_maiden",
    "drow_ranger",
    "earthshaker",
    "juggernaut",
    "mirana",
    "morphling",
    "nevermore",
    "phantom_lancer",
    "puck",
    "pudge",
    "razor",
    "sand_king",
    "storm_spirit",
    "sven",
    "tiny",
    "vengefulspirit",
    "windrunner",
    "zuus",
    "kunkka",
    "lina",
    "lion",
    "shadow_shaman",
    "slardar",
    "tidehunter",
    "witch_doctor",
    "lich",
    "riki",
    "enigma",
    "tinker",
    "sniper",
    "necrolyte",
    "warlock",
    "beastmaster",
    "queenofpain",
    "venomancer",
    "faceless_void",
    "skeleton_king",
    "death_prophet",
    "phantom_assassin",
    "pugna",
    "templar_assassin",
    "viper",
    "luna",
    "dragon_knight",
    "dazzle",
    "rattletrap",
    "leshrac",
    "furion",
    "life_stealer",
    "dark_seer",
    "clinkz",
    "omniknight",
    "enchantress",
    "huskar",
    "night_stalker",
    "broodmother",
    "bounty_hunter",
    "weaver",
    "jakiro",
    "batrider",
    "chen",
    "spectre",
    "ancient_apparition",
    "doom_bringer",
    "ursa",
    "spirit_breaker",
    "gyrocopter",
    "alchemist",
    "invoker",
    "silencer",
    "obsidian_destroyer",
    "lycan",
    "brewmaster",
    "shadow_demon",
    "lone_druid",
    "chaos_knight",
    "meepo",
    "treant",
    "ogre_magi",
    "undying",
    "rubick",
    "disruptor",
    "nyx_assassin",
    "naga_siren",
    "keeper_of_the_light",
    "wisp",
    "visage",
    "slark",
    "medusa",
    "troll_warlord",
    "centaur",
    "magnataur",
    "shredder",
    "bristleback",
    "tusk",
    "skywrath_mage",
    "abaddon",
    "elder_titan",
    "legion_commander",
    "techies",
    "ember_spirit",
    "earth_spirit",
    "abyssal_underlord",
    "terrorblade",
    "phoenix",
    "oracle",
    "winter_wyvern",
    "arc_warden",
    "monkey_king",
    "dark_willow",
    "pangolier",
    "grimstroke",
    "hoodwink",
    "void_spirit",
    "snapfire",
    "mars",
    "dawnbreaker",
    "marci",
    "primal_beast",
    "muerta",
    "ringmaster",
    "kez",
    "largo",
};

// Display names that differ from the title-cased key; each replaces the title_case result for its
// key in display_map.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNames{{
    {"antimage", "Anti-Mage"},
    {"nevermore", "Shadow Fiend"},
    {"vengefulspirit", "Vengeful Spirit"},
    {"windrunner", "Windranger"},
    {"zuus", "Zeus"},
    {"necrolyte", "Necrophos"},
    {"queenofpain", "Queen of Pain"},
    {"skeleton_king", "Wraith King"},
    {"rattletrap", "Clockwerk"},
    {"furion", "Nature's Prophet"},
    {"life_stealer", "Lifestealer"},
    {"doom_bringer", "Doom"},
    {"obsidian_destroyer", "Outworld Destroyer"},
    {"treant", "Treant Protector"},
    {"keeper_of_the_light", "Keeper of the Light"},
    {"wisp", "Io"},
    {"centaur", "Centaur Warrunner"},
    {"magnataur", "Magnus"},
    {"shredder", "Timbersaw"},
    {"abyssal_underlord", "Underlord"},
}};

// One key's extra aliases; each name goes through normalize before use, so case and punctuation
// here do not change the stored alias.
struct Nicknames {
  std::string_view key;
  std::initializer_list<std::string_view> names;
};

// Rows are searched linearly by key; a key with no row gets no nicknames, and a name that repeats
// an alias already added is dropped by alias_table.
const std::array<Nicknames, 55>& nicknames() {
  static const std::array<Nicknames, 55> table{{
      {"antimage", {"anti mage", "antimage", "am"}},
      {"nevermore", {"shadow fiend", "sf"}},
      {"windrunner", {"windranger", "windrunner", "wr"}},
      {"zuus", {"zeus"}},
      {"necrolyte", {"necrophos", "necrolyte"}},
      {"queenofpain", {"queen of pain", "qop"}},
      {"skeleton_king", {"wraith king", "wk", "skeleton king"}},
      {"rattletrap", {"clockwerk"}},
      {"furion", {"natures prophet", "nature prophet", "furion"}},
      {"life_stealer", {"lifestealer", "life stealer"}},
      {"doom_bringer", {"doom"}},
      {"obsidian_destroyer", {"outworld destroyer", "outworld devourer", "od"}},
      {"treant", {"treant protector", "treant"}},
      {"wisp", {"io", "wisp"}},
      {"centaur", {"centaur warrunner", "centaur"}},
      {"magnataur", {"magnus"}},
      {"shredder", {"timbersaw"}},
      {"abyssal_underlord", {"underlord"}},
      {"keeper_of_the_light", {"keeper of the light", "kotl"}},
      {"vengefulspirit", {"vengeful spirit", "venge"}},
      {"sand_king", {"sand king", "sk"}},
      {"crystal_maiden", {"crystal maiden", "cm"}},
      {"phantom_assassin", {"phantom assassin", "pa"}},
      {"templar_assassin", {"templar assassin", "ta"}},
      {"faceless_void", {"faceless void", "void"}},
      {"monkey_king", {"monkey king", "mk"}},
      {"dragon_knight", {"dragon knight", "dk"}},
      {"legion_commander", {"legion commander", "legion"}},
      {"nyx_assassin", {"nyx assassin", "nyx"}},
      {"bounty_hunter", {"bounty hunter", "bh"}},
      {"night_stalker", {"night stalker", "ns"}},
      {"ogre_magi", {"ogre magi", "ogre"}},
      {"storm_spirit", {"storm spirit", "storm"}},
      {"ember_spirit", {"ember spirit", "ember"}},
      {"earth_spirit", {"earth spirit"}},
      {"void_spirit", {"void spirit"}},
      {"primal_beast", {"primal beast"}},
      {"troll_warlord", {"troll warlord", "troll"}},
      {"spirit_breaker", {"spirit breaker", "bara"}},
      {"lone_druid", {"lone druid", "ld"}},
      {"chaos_knight", {"chaos knight", "ck"}},
      {"winter_wyvern", {"winter wyvern", "wyvern"}},
      {"elder_titan", {"elder titan"}},
      {"death_prophet", {"death prophet", "dp"}},
      {"witch_doctor", {"witch doctor", "wd"}},
      {"shadow_shaman", {"shadow shaman", "shaman"}},
      {"shadow_demon", {"shadow demon"}},
      {"ancient_apparition", {"ancient apparition", "aa"}},
      {"skywrath_mage", {"skywrath mage", "skywrath"}},
      {"naga_siren", {"naga siren", "naga"}},
      {"arc_warden", {"arc warden"}},
      {"dark_willow", {"dark willow"}},
      {"dark_seer", {"dark seer"}},
      {"phantom_lancer", {"phantom lancer", "pl"}},
      {"drow_ranger", {"drow ranger", "drow"}},
  }};
  return table;
}

// Each "_"-separated piece with its first character in upper case, joined with spaces.
std::string title_case(std::string_view key) {
  // For "sand_king" the pieces are "sand" and "king", giving "Sand King"; a key with no "_" is a
  // single piece.
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = key.find('_', start);
    // A space goes before every piece but the first, so two "_" in a row give two spaces around an
    // empty piece.
    if (start != 0) out += ' ';
    out += util::upper_first(key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::span<const std::string_view> keys() { return kKeys; }

// The keys ordered longest first; stable_sort keeps kKeys order among keys of equal length, so the
// order is the same on every run.
std::span<const std::string_view> keys_by_length() {
  static const std::array<std::string_view, 127> sorted = [] {
    auto a = kKeys;
    std::stable_sort(a.begin(), a.end(), [](std::string_view x, std::string_view y) { return x.size() > y.size(); });
    return a;
  }();
  return sorted;
}

// Every key first maps to its title case, then the kNames entries overwrite the ones they name.
// The map's keys are views into the constexpr tables, which last for the whole program.
const std::unordered_map<std::string_view, std::string>& display_map() {
  static const std::unordered_map<std::string_view, std::string> map = [] {
    std::unordered_map<std::string_view, std::string> m;
    for (std::string_view key : kKeys) m.emplace(key, title_case(key));
    for (const auto& [key, name] : kNames) m[key] = std::string(name);
    return m;
  }();
  return map;
}

// True exactly for the keys of kKeys: display_map holds each of them, and every kNames key is one
// of them.
bool is_hero_key(std::string_view key) { return display_map().contains(key); }

std::string display_name(std::string_view key) {
  const auto& map = display_map();
  if (auto it = map.find(key); it != map.end()) return it->second;
  // An unknown key still gets a name, title-cased the same way as the known ones.
  return title_case(key);
}

// Lowercases, then keeps only ASCII letters and digits; apostrophes (straight, typographic,
// backtick) vanish without making a break, and every other character, non-ASCII letters included,
// separates words. "Nature's Prophet" gives " natures prophet ", "Anti-Mage" gives " anti mage ",
// and an empty or all-separator text gives two spaces.
std::string normalize(std::string_view text) {
  std::string lower = util::to_lower(text);
  std::string out = " ";
  bool gap = false;
  std::string_view rest = lower;
  while (!rest.empty()) {
    char32_t c = util::pop_code_point(rest);
    if (c == U'\'' || c == U'\u2019' || c == U'`') continue;
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      // A run of separators between words becomes one space; leading runs vanish.
      if (gap && out.size() > 1) out += ' ';
      gap = false;
      out += static_cast<char>(c);
    } else {
      gap = true;
    }
  }
  // The closing space pairs with the opening one, so a padded alias occurs inside other padded
  // text only as whole words.
  out += ' ';
  return out;
}

// One entry per key, in kKeys order. Aliases are the display name, the key with "_" as spaces,
// then the key's nicknames, all normalized, without duplicates, and ordered longest first. For
// "antimage" that is " anti mage ", " antimage ", " am "; the nicknames "anti mage" and "antimage"
// repeat earlier aliases and are dropped.
const std::vector<HeroEntry>& alias_table() {
  static const std::vector<HeroEntry> table = [] {
    std::vector<HeroEntry> t;
    t.reserve(kKeys.size());
    for (std::string_view key : kKeys) {
      HeroEntry e{std::string(key), {}};
      // Duplicates are compared after normalizing, so names differing only in case or punctuation
      // count as one.
      auto add = [&](std::string_view alias) {
        std::string n = normalize(alias);
        if (std::find(e.aliases.begin(), e.aliases.end(), n) == e.aliases.end()) e.aliases.push_back(std::move(n));
      };
      // trim_ascii strips the padding from the first normalize; add normalizes again, giving the
      // same padded form.
      add(util::trim_ascii(normalize(display_name(key)), " "));
      std::string spaced(key);
      std::replace(spaced.begin(), spaced.end(), '_', ' ');
      add(spaced);
      for (const auto& row : nicknames())
        if (row.key == key)
          for (std::string_view nick : row.names) add(nick);
      // stable_sort keeps insertion order among aliases of equal length, so on a tie the display
      // name stays ahead of the spaced key and the nicknames.
      std::stable_sort(e.aliases.begin(), e.aliases.end(),
                       [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
      t.push_back(std::move(e));
    }
    return t;
  }();
  return table;
}

}  // namespace zelv::heroes

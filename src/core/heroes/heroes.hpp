#pragma once
// The game's heroes: their internal keys (as the game's file paths name them), display names,
// and the aliases under which free text may name them.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelv::heroes {

struct HeroEntry {
  std::string key;
  // Normalized names (with their outer spaces), distinct, longest first.
  std::vector<std::string> aliases;
};

// The 127 hero keys in table order.
std::span<const std::string_view> keys();
// The keys ordered by length in bytes, longest first; equal lengths keep table order.
std::span<const std::string_view> keys_by_length();
bool is_hero_key(std::string_view key);

// The English name shown for a hero key; for a key outside the table, the key's "_"-separated
// pieces each with its first character in upper case, joined with spaces.
std::string display_name(std::string_view key);
// Hero key to display name, built once.
const std::unordered_map<std::string_view, std::string>& display_map();

// Lower case, apostrophes removed, every run of characters other than a-z and 0-9 turned into
// one space, trimmed, then one space added at each end: aliases then match whole words only.
std::string normalize(std::string_view text);

// One entry per hero in table order, built once.
const std::vector<HeroEntry>& alias_table();

}  // namespace zelv::heroes

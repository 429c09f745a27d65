#pragma once
// The category table: every mod's category key, its label, the single-slot categories (at most
// one enabled mod each) and the guess of a category from a mod's file paths.
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelv::categories {

struct Category {
  std::string_view key;
  std::string_view label;  // Russian; shown through the translation function
};

// The 36 categories in the order the page lists them.
std::span<const Category> table();
// The 22 single-slot category keys.
std::span<const std::string_view> single_slot_keys();

// Whether the key is a row of the table (exact, case-sensitive).
bool is_known(std::string_view key);
// The translated label of the key; the translated "Разное" for a key outside the table.
std::string display_name(std::string_view key);

// A category is single-slot for a mod when its key is one of the single-slot keys and it was
// given (any source but "guess"): a guessed category never switches other mods off.
bool is_exclusive(std::string_view category, std::string_view category_source);

template <class Mod>
requires requires(const Mod& m) {
  { m.category } -> std::convertible_to<std::string_view>;
  { m.categorySource } -> std::convertible_to<std::string_view>;
}
bool is_exclusive(const Mod& mod) {
  return is_exclusive(std::string_view(mod.category), std::string_view(mod.categorySource));
}

// The share (0..1) of paths in which the regular expression finds a match; 0 without paths or
// for a pattern that does not compile.
double path_share(std::span<const std::string> paths, std::string_view pattern);

// The given key unchanged; without one, the category guessed from the mod's sorted paths and the
// number of heroes detected in them.
std::string guess_category(const std::optional<std::string>& given, std::span<const std::string> paths,
                           std::size_t hero_count);

}  // namespace zelv::categories

#pragma once
// Searching the game's texts for the user's query: values and keys matched as plain text without
// regard to letter case, best matches first.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/texts/game_texts.hpp"
#include "core/library/records.hpp"

namespace zelv::texts {

inline constexpr std::size_t kMaxSearchResults = 60;

// The user's replacements by "<kind>/<key>" (of two items for one key, the later wins).
using UserTexts = std::unordered_map<std::string, std::string>;
UserTexts user_texts(std::span<const library::TextItem> items);

struct SearchResult {
  std::string kind;
  std::string key;
  std::string value;                // the game's value unescaped, its letter case kept
  std::optional<std::string> mine;  // the user's replacement for this kind and key
  int rank = 0;                     // 0 best
};

// The query is trimmed and lower-cased; with fewer than 2 characters nothing is found. Ranks: 0 the
// value equals the query, 1 it begins with it, 2 + min(length / 40, 5) it contains it (length in
// UTF-16 units), 8 only the key contains it. The "Language" and "Tokens" entries are skipped. Sorted
// by rank, value length, key length (stable: kind order, then file order), at most `limit`.
std::vector<SearchResult> search_texts(const GameTexts& texts, std::string_view query, const UserTexts& mine,
                                       std::size_t limit = kMaxSearchResults);

// Length of a UTF-8 text in UTF-16 code units.
std::size_t utf16_length(std::string_view text);

}  // namespace zelv::texts

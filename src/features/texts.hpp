#pragma once
// The user's replacements of single game texts: the language the texts are read in, the edits of
// the replacement list and the answers of the page's texts methods. The callers hold the state and
// its lock; everything here works on the values they pass.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/library.hpp"
#include "core/texts/game_texts.hpp"
#include "core/library/records.hpp"
#include "core/texts/search.hpp"

namespace zelv::features {

inline constexpr std::size_t kMaxTextValueChars = 500;
inline constexpr std::size_t kMaxTextKeyChars = 200;
inline constexpr std::size_t kMaxTextQueryChars = 100;

// The language the game's texts are read and shown in, and the language suffix the replacement
// files carry in the game.
struct TextsLanguage {
  std::string text;
  std::string file;
  bool operator==(const TextsLanguage&) const = default;
};

// Mount "gameinfo": the language Steam recorded for the game (when a game folder is set and its
// manifest names one), else the game-language setting, else "english"; both the same. Any other
// mount: the setting (or "english") for reading, its carrier language for the files.
TextsLanguage texts_language(std::string_view mount, std::string_view game_lang,
                             const std::optional<std::filesystem::path>& game_dir);

// The same from the settings (the gameinfo mount reads the game's manifest: keep it outside the
// state lock when the settings can be copied first).
TextsLanguage texts_language(const library::Settings& settings);
TextsLanguage texts_language(const library::Library& lib);

// [{"kind", "key", "value", "original"}, ...].
json::Value text_item_to_json(std::span<const library::TextItem> items);

// "<data folder>/custom-texts/texts_dir.vpk": the replacement package.
std::filesystem::path custom_texts_path(const std::filesystem::path& data_dir);

// ---- textsSet, textsRemove, textsList -----------------------------------------------------------

// The argument of textsSet checked: `value` and `original` cut to 500 characters; none when the
// kind is not one of the three or the key is not 1 to 200 characters free of quotes and line
// breaks. A member that is absent or not a string counts as empty, and so do all four when the
// argument is not an object.
std::optional<library::TextItem> read_text_edit(const json::Value& arg);

// A blank value, or one equal to the game's text, takes the replacement back (removes the first
// item of that kind and key); otherwise the item's value changes (its first `original` stays) or
// a new item is appended.
void apply_text_edit(std::vector<library::TextItem>& items, const library::TextItem& edit);

// Drops every item of that kind and key.
void remove_text_items(std::vector<library::TextItem>& items, std::string_view kind, std::string_view key);

// {"ok": false}
json::Value texts_refused_answer();
// {"ok": true, "items": [...]}
json::Value texts_items_answer(std::span<const library::TextItem> items);
// {"items": [...], "missing": [...], "lang": "<text language>"}
json::Value texts_list_answer(std::span<const library::TextItem> items, std::span<const std::string> missing,
                              std::string_view lang);

// The request methods' work on the state, under the caller's state lock. After a change the
// caller saves the state, releases the lock, schedules the sync 250 ms ahead and requests a view.

// textsSet: none when the argument is refused (answer {"ok": false}; nothing changed, nothing to
// save); else the answer {"ok": true, "items"}, the texts record created when absent.
std::optional<json::Value> set_text_in_state(library::State& state, const json::Value& arg);
// textsRemove: the answer {"ok": true, "items"}; an absent texts record stays absent.
json::Value remove_text_in_state(library::State& state, std::string_view kind, std::string_view key);
// textsList: the whole answer (nothing changes), its language read from `game_dir`, the game folder
// in effect.
json::Value texts_list_of(const library::Settings& settings, const std::optional<std::filesystem::path>& game_dir,
                          const std::optional<library::TextsState>& texts);
// The user's replacements by "<kind>/<key>", for the search.
texts::UserTexts user_texts_of(const library::State& state);

// ---- textsSearch ------------------------------------------------------------------------------

// The part of the page's query that counts: its first 100 characters.
std::string search_query(std::string_view arg);

using texts::GameTextsCache;

// The cached texts when language and signature still match, else the three kinds read anew (the
// answer's `texts` then differs from the cached pointer and the caller stores the new entry).
[[nodiscard]] fsutil::FsResult<GameTextsCache> game_texts_for_search(const std::filesystem::path& game_dir,
                                                                     std::string_view lang,
                                                                     const std::optional<GameTextsCache>& cached);

// {"ok": true, "lang": ..., "results": [{kind, key, value, mine}, ...]}
json::Value texts_search_answer(std::string_view lang, std::span<const texts::SearchResult> results);
// {"ok": false, "error": <text>}
json::Value texts_search_error(std::string_view text);
// The error answer without a game folder.
json::Value texts_no_game_answer();

}  // namespace zelv::features

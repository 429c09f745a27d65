/*
 * Works out the language the game texts are read in, checks the page's edits and merges them into
 * the replacement list, and shapes the JSON answers of the texts methods. set_text_in_state reads
 * an edit with read_text_edit and merges it with apply_text_edit, while the search path pairs
 * game_texts_for_search, which reuses or rereads the game's texts, with texts_search_answer.
 * Nothing here locks or saves: callers hold the state lock and save afterwards.
 */
#include "features/texts.hpp"

#include <algorithm>

#include "core/language/language.hpp"
#include "core/texts/english_fix.hpp"
#include "core/texts/items.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::features {
namespace fs = std::filesystem;

namespace {

// An empty string stands for every failure (argument not an object, member absent, member not a
// string), so read_text_edit cannot tell a missing member from an empty one.
std::string string_member(const json::Value& arg, const char* name) {
  if (!arg.is_object()) return {};
  auto it = arg.find(name);
  if (it == arg.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Length counts UTF-8 characters, not bytes: a key of 200 two-byte characters passes although it
// is 400 bytes long.
bool is_valid_key(std::string_view key) {
  if (key.find_first_of("\"\r\n") != std::string_view::npos) return false;
  const std::size_t n = util::utf8_length(key);
  return n >= 1 && n <= kMaxTextKeyChars;
}

}  // namespace

TextsLanguage texts_language(std::string_view mount, std::string_view game_lang,
                             const std::optional<fs::path>& game_dir) {
  // An empty setting falls back to the default game language before either branch uses it.
  const std::string setting = game_lang.empty() ? std::string(language::kDefaultGameLanguage) : std::string(game_lang);
  if (mount == "gameinfo") {
    std::string lang = setting;
    // The manifest's language replaces the setting only when a game folder is known and the
    // manifest names one; text and file then share that language.
    if (game_dir)
      if (auto from_manifest = language::game_language_from_manifest(*game_dir)) lang = std::move(*from_manifest);
    return {lang, lang};
  }
  // Other mounts read texts in the setting's language but name the files after its carrier
  // language, which may differ.
  return {setting, language::carrier_language(setting)};
}

TextsLanguage texts_language(const library::Settings& settings) {
  return texts_language(settings.mount, settings.gameLang, texts::settings_game_dir(settings));
}

TextsLanguage texts_language(const library::Library& lib) { return texts_language(lib.state.settings); }

json::Value text_item_to_json(std::span<const library::TextItem> items) { return texts::items_to_json(items); }

fs::path custom_texts_path(const fs::path& data_dir) { return data_dir / "custom-texts" / "texts_dir.vpk"; }

std::optional<library::TextItem> read_text_edit(const json::Value& arg) {
  library::TextItem edit;
  edit.kind = string_member(arg, "kind");
  edit.key = string_member(arg, "key");
  // Value and original are cut to 500 characters and never refused for length; only kind and key
  // can reject the edit.
  edit.value = std::string(util::utf8_prefix(string_member(arg, "value"), kMaxTextValueChars));
  edit.original = std::string(util::utf8_prefix(string_member(arg, "original"), kMaxTextValueChars));
  if (!texts::is_text_kind(edit.kind) || !is_valid_key(edit.key)) return std::nullopt;
  return edit;
}

void apply_text_edit(std::vector<library::TextItem>& items, const library::TextItem& edit) {
  auto found = std::find_if(items.begin(), items.end(),
                            [&](const library::TextItem& i) { return i.kind == edit.kind && i.key == edit.key; });
  // Whitespace-only values count as blank. Both cases remove only the first matching item, so
  // duplicates in the list survive, unlike with remove_text_items.
  if (util::trim_space(edit.value).empty() || edit.value == edit.original) {
    if (found != items.end()) items.erase(found);
    return;
  }
  if (found != items.end())
    found->value = edit.value;
  else
    items.push_back(edit);
}

void remove_text_items(std::vector<library::TextItem>& items, std::string_view kind, std::string_view key) {
  std::erase_if(items, [&](const library::TextItem& i) { return i.kind == kind && i.key == key; });
}

json::Value texts_refused_answer() {
  json::Value o = json::Value::object();
  o["ok"] = false;
  return o;
}

json::Value texts_items_answer(std::span<const library::TextItem> items) {
  json::Value o = json::Value::object();
  o["ok"] = true;
  o["items"] = text_item_to_json(items);
  return o;
}

json::Value texts_list_answer(std::span<const library::TextItem> items, std::span<const std::string> missing,
                              std::string_view lang) {
  json::Value o = json::Value::object();
  o["items"] = text_item_to_json(items);
  json::Value m = json::Value::array();
  for (const auto& key : missing) m.push_back(key);
  o["missing"] = std::move(m);
  o["lang"] = std::string(lang);
  return o;
}

std::optional<json::Value> set_text_in_state(library::State& state, const json::Value& arg) {
  auto edit = read_text_edit(arg);
  if (!edit) return std::nullopt;
  // The record is created only after the edit passed, so a refused argument leaves an absent
  // record absent.
  if (!state.texts) state.texts.emplace();
  apply_text_edit(state.texts->items, *edit);
  return texts_items_answer(state.texts->items);
}

json::Value remove_text_in_state(library::State& state, std::string_view kind, std::string_view key) {
  // Nothing to remove: answers an empty list without creating the record.
  if (!state.texts) return texts_items_answer({});
  remove_text_items(state.texts->items, kind, key);
  return texts_items_answer(state.texts->items);
}

json::Value texts_list_of(const library::Settings& settings, const std::optional<fs::path>& game_dir,
                          const std::optional<library::TextsState>& t) {
  static const std::vector<std::string> none;
  const auto& items = t ? t->items : std::vector<library::TextItem>{};
  // Missing keys come from the last build record; with no record or no build the shared empty list
  // is used.
  const auto& missing = t && t->built ? t->built->missing : none;
  return texts_list_answer(items, missing, texts_language(settings.mount, settings.gameLang, game_dir).text);
}

texts::UserTexts user_texts_of(const library::State& state) {
  return state.texts ? texts::user_texts(state.texts->items) : texts::UserTexts{};
}

std::string search_query(std::string_view arg) { return std::string(util::utf8_prefix(arg, kMaxTextQueryChars)); }

fsutil::FsResult<GameTextsCache> game_texts_for_search(const fs::path& game_dir, std::string_view lang,
                                                       const std::optional<GameTextsCache>& cached) {
  std::string sig = language::game_texts_sig(game_dir);
  // A hit needs a loaded texts pointer plus equal language and signature; a different language or
  // a changed signature of the game folder forces a reread.
  if (cached && cached->texts && cached->lang == lang && cached->sig == sig) return *cached;
  auto read = texts::read_game_texts(game_dir, lang, texts::kTextKinds);
  if (!read) return std::unexpected(read.error());
  // The fresh entry carries a new shared pointer, which texts_search compares with the cached one
  // to decide whether to store it.
  return GameTextsCache{std::string(lang), std::move(sig), std::make_shared<const texts::GameTexts>(std::move(*read))};
}

json::Value texts_search_answer(std::string_view lang, std::span<const texts::SearchResult> results) {
  json::Value list = json::Value::array();
  for (const auto& r : results) {
    json::Value o = json::Value::object();
    o["kind"] = r.kind;
    o["key"] = r.key;
    o["value"] = r.value;
    // Null when the user has no replacement for this text, else the user's value.
    o["mine"] = r.mine ? json::Value(*r.mine) : json::Value(nullptr);
    list.push_back(std::move(o));
  }
  json::Value o = json::Value::object();
  o["ok"] = true;
  o["lang"] = std::string(lang);
  o["results"] = std::move(list);
  return o;
}

json::Value texts_search_error(std::string_view text) {
  json::Value o = json::Value::object();
  o["ok"] = false;
  o["error"] = std::string(text);
  return o;
}

json::Value texts_no_game_answer() { return texts_search_error(i18n::tr("Dota 2 не найдена")); }

}  // namespace zelv::features

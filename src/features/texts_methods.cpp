/*
 * Runs the page's texts methods against the controller state. Each copies what it needs under a
 * short state lock, does the slow reads (the game's texts, the manifest behind the language) with
 * the lock released, and relocks only to store results; the changing methods save inside the lock
 * and schedule the sync and view after leaving it.
 */
#include "features/texts_methods.hpp"

#include <optional>
#include <string>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/user_texts.hpp"
#include "core/library/load.hpp"
#include "core/texts/english_fix.hpp"
#include "core/texts/search.hpp"
#include "features/texts.hpp"

namespace zelv::features {
namespace fs = std::filesystem;
namespace {

// After a change of the replacements: the apply step rebuilds the package, the page redraws.
void after_texts_change(controller::ControllerState& ctl) {
  controller::schedule_sync(ctl, controller::kEditSyncDelayMs, /*notify=*/false, /*pass_through=*/true);
  controller::request_view(ctl);
}

}  // namespace

json::Value texts_search(controller::ControllerState& ctl, std::string_view query) {
  library::Settings settings;
  std::optional<GameTextsCache> cached;
  std::optional<fs::path> game_dir;
  {
    auto st = ctl.lock_state();
    settings = st->library.state.settings;
    cached = st->game_texts;
    // Settings, cache and folder are copied so the lock is free before the language lookup and the
    // texts read.
    game_dir = controller::game_dir_in_effect(*st);
  }
  if (!game_dir) return texts_no_game_answer();
  const TextsLanguage lang = texts_language(settings.mount, settings.gameLang, game_dir);

  auto read = game_texts_for_search(*game_dir, lang.text, cached);
  if (!read) return texts_search_error(controller::error_text(read.error()));

  texts::UserTexts mine;
  {
    auto st = ctl.lock_state();
    // Stores the entry only when it was read anew; a concurrent search may store its own in
    // between, and the later store wins.
    if (!cached || read->texts != cached->texts) st->game_texts = *read;
    // Replacements are taken at this later moment, so edits made during the read still show in the
    // results.
    mine = user_texts_of(st->library.state);
  }
  // The search runs unlocked on the shared, read-only texts.
  const auto results = texts::search_texts(*read->texts, query, mine);
  return texts_search_answer(lang.text, results);
}

json::Value texts_list(controller::ControllerState& ctl) {
  library::Settings settings;
  std::optional<fs::path> game_dir;
  std::optional<library::TextsState> texts;
  {
    auto st = ctl.lock_state();
    settings = st->library.state.settings;
    game_dir = controller::game_dir_in_effect(*st);
    texts = st->library.state.texts;
  }
  return texts_list_of(settings, game_dir, texts);
}

json::Value texts_set(controller::ControllerState& ctl, const json::Value& arg) {
  std::optional<json::Value> answer;
  {
    auto st = ctl.lock_state();
    answer = set_text_in_state(st->library.state, arg);
    // Returning here skips the save and the sync, so a refused edit leaves nothing behind.
    if (!answer) return texts_refused_answer();
    library::save_state(st->library);
  }
  after_texts_change(ctl);
  return std::move(*answer);
}

json::Value texts_remove(controller::ControllerState& ctl, std::string_view kind, std::string_view key) {
  json::Value answer;
  {
    auto st = ctl.lock_state();
    answer = remove_text_in_state(st->library.state, kind, key);
    // Saved and synced even when no item matched.
    library::save_state(st->library);
  }
  after_texts_change(ctl);
  return answer;
}

void register_texts_methods(controller::MethodTable& table) {
  table.add("textsSearch", [](const controller::Call& c) {
    // The query is cut to 100 characters before the search sees it.
    return texts_search(c.ctl, search_query(controller::arg_string(c.args, 0)));
  });
  table.add("textsList", [](const controller::Call& c) { return texts_list(c.ctl); });
  table.add("textsSet", [](const controller::Call& c) { return texts_set(c.ctl, controller::arg_value(c.args, 0)); });
  table.add("textsRemove", [](const controller::Call& c) {
    return texts_remove(c.ctl, controller::arg_string(c.args, 0), controller::arg_string(c.args, 1));
  });
}

}  // namespace zelv::features

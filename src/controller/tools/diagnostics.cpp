/*
 * Builds the plain support text from the game status, the library and its settings under one hold
 * of the state lock, then joins the lines with newlines.
 */
#include "controller/tools/diagnostics.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/game/mounts.hpp"
#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/operations.hpp"
#include "i18n/i18n.hpp"
#include "platform/system_info.hpp"

namespace zelv::controller {

// Forwards to the platform's os_version.
std::string windows_version() { return platform::os_version(); }

std::string diagnostics_text(ControllerState& ctl) {
  // Read before the state lock: it reads files.
  const std::string system = windows_version();
  // Shown in place of any missing value.
  const std::string dash = "—";
  auto yes_no = [](bool b) { return i18n::tr(b ? "да" : "нет"); };

  std::vector<std::string> lines;
  // The lock is held from here until every line is built, so all lines come from one state.
  auto st = ctl.lock_state();
  const GameStatus& status = st->status;
  const library::Library& lib = st->library;
  const library::Settings& settings = lib.state.settings;

  lines.push_back(fmt::format("Zelvora {} ({})", ctl.version, kShellName));
  lines.push_back(system);
  lines.push_back("Dota: " + (status.gameDir ? *status.gameDir : i18n::tr("не найдена")));
  const auto mods = mods_dir(*st);
  lines.push_back(i18n::tr("Папка модов: {0}", {mods ? fsutil::path_string(*mods) : dash}));

  std::string method;
  // Any mount other than "gameinfo" is shown as the language method, with the game language and
  // the one the launch status requires, or "?" when there is no launch status.
  if (settings.mount == "gameinfo") {
    method = i18n::tr("через gameinfo.gi");
  } else {
    method = i18n::tr("через язык ({0}, нужен {1})",
                      {settings.gameLang, status.launch ? status.launch->required : std::string("?")});
  }
  lines.push_back(i18n::tr("Способ: {0}", {method}));

  std::string launch_ok = dash;
  if (status.launch && status.launch->ok) {
    launch_ok = i18n::tr("да");
  } else if (status.launch) {
    const auto& given = status.launch->given;
    // Example: a launch given "russian" gives "нет (стоит -language russian)"; with no launch
    // status the line keeps the dash.
    launch_ok = i18n::tr("нет{0}", {given ? i18n::tr(" (стоит -language {0})", {*given}) : std::string()});
  }
  lines.push_back(i18n::tr("Параметр запуска в порядке: {0}", {launch_ok}));

  const auto& fix = lib.state.englishFix;
  lines.push_back(
      i18n::tr("Английский текст: {0}", {fix ? i18n::tr("{0} файлов", {fmt::format("{}", fix->files)}) : dash}));
  lines.push_back(i18n::tr("gameinfo подключён: {0}", {yes_no(status.patched)}));
  lines.push_back(i18n::tr("Dota запущена: {0}", {yes_no(status.running)}));
  lines.push_back(i18n::tr("Ожидают применения: {0}", {yes_no(status.pending)}));
  lines.push_back(i18n::tr("Профиль: {0}", {library::active_profile(lib).name}));

  std::string options;
  // The launch options of each entry are joined by " | ", and an empty one shows as "(пусто)".
  for (const auto& entry : status.launchOptions) {
    if (!options.empty()) options += " | ";
    options += entry.launchOptions.empty() ? i18n::tr("(пусто)") : entry.launchOptions;
  }
  lines.push_back(i18n::tr("Параметры запуска: {0}", {options.empty() ? dash : options}));
  lines.push_back(i18n::tr("Ошибка: {0}", {status.error ? *status.error : i18n::tr("нет")}));
  lines.emplace_back();
  lines.push_back(i18n::tr("Моды (сверху — главнее):"));

  std::size_t n = 0;
  for (const library::ModRec* mod : library::ordered_mods(lib)) {
    // Numbered from 1 in library order, e.g. "1. [вкл] Name — <category>, 2.5 МБ".
    lines.push_back(fmt::format("{}. [{}] {} — {}, {}", ++n,
                                i18n::tr(library::is_enabled(lib, mod->id) ? "вкл" : "выкл"), mod->name,
                                categories::display_name(mod->category), human_size(mod->size)));
  }
  // Released before the join, which needs only the lines already built.
  st.unlock();
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace zelv::controller

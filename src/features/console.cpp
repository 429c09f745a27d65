/*
 * Backs the console options page. console_get builds the page's view from the saved choices and
 * the launch options under a single state lock. console_save copies the game folder under the
 * lock, cleans the input, and refuses marker lines. It then rewrites the program's block in
 * autoexec.cfg outside any lock, and stores the choices only after the file step succeeds. Every
 * refusal shows an error toast and answers {ok:false} without changing the file or the state.
 * register_console_methods binds both functions to the page's method names.
 */
#include "features/console.hpp"

#include <re2/re2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/user_texts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/autoexec/autoexec.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/fsutil/inside.hpp"
#include "core/library/load.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

json::Value console_get(ControllerState& ctl) {
  // "\s" as Unicode white space: RE2's own class is ASCII only.
  static const RE2 exec_autoexec(R"((?i)\+exec[\t\n\x{0B}\f\r\x{85}\p{Z}]+autoexec)");
  auto st = ctl.lock_state();
  const auto& console = st->library.state.console;
  const auto& launch = st->status.launch;
  // Without a launch record the answer is false.
  const bool exec = launch && RE2::PartialMatch(launch->current, exec_autoexec);
  json::Value o = json::Value::object();
  json::append_member(o, "options", autoexec::options_json());
  json::append_member(o, "settings", console ? console->settings : json::Value::object());
  json::append_member(o, "extra", console ? console->extra : std::string());
  json::append_member(o, "file",
                      st->status.gameDir ? json::Value(fsutil::path_string(autoexec::cfg_path(*st->status.gameDir)))
                                         : json::Value(nullptr));
  json::append_member(o, "execInLaunch", exec);
  return o;
}

}  // namespace zelv::controller

namespace zelv::autoexec {
namespace {

// Shows the text as an error toast and answers {ok:false}.
json::Value refuse(controller::ControllerState& ctl, const std::string& text) {
  controller::emit_toast(ctl.host(), text, "error");
  return json::Value{{"ok", false}};
}

}  // namespace

json::Value console_save(controller::ControllerState& ctl, const json::Value& choices, std::string_view extra_arg) {
  std::optional<std::string> game_dir;
  {
    auto st = ctl.lock_state();
    game_dir = st->status.gameDir;
  }
  // Only the folder is copied, so the file work below runs without the state lock.
  if (!game_dir) return refuse(ctl, i18n::tr("Dota 2 не найдена"));

  const json::Value settings = clean_settings(choices);
  const std::string extra = cut_extra(extra_arg);
  // A marker line inside the block would end it early or start another one on the next save.
  for (const auto& command : commands(extra))
    for (std::string_view mark : {kHeaderMark, kEndMark})
      if (command.find(mark) != std::string::npos)
        return refuse(ctl,
                      i18n::tr("Команда не может содержать «{0}» — это метка блока программы", {std::string(mark)}));

  const std::filesystem::path file = cfg_path(*game_dir);
  // A "cfg" folder (or "dota") that is a link out of the game holds someone else's file: it is
  // neither read nor rewritten, nor made through a link that leads nowhere.
  if (auto inside = fsutil::check_place_in_game(*game_dir, file.parent_path()); !inside)
    return refuse(ctl, controller::error_text(inside.error()));
  std::optional<std::string> old;
  // A missing file counts as no old text; any other read error refuses, so existing lines are
  // never overwritten blindly.
  if (auto read = fsutil::read_file(file))
    old = std::move(*read);
  else if (read.error().kind != fsutil::FsErrorKind::NotFound)
    return refuse(ctl, controller::error_text(read.error()));

  // When new_file_text gives nothing, the file is left as it is, but the choices are still stored
  // below.
  if (auto text = new_file_text(old, block_lines(settings, extra))) {
    std::error_code ec;
    // The cfg folder is created only after its place inside the game has been checked.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return refuse(ctl, controller::error_text(fsutil::to_fs_error(ec)));
    if (auto w = fsutil::write_atomic(file, *text); !w) return refuse(ctl, controller::error_text(w.error()));
  }

  {
    auto st = ctl.lock_state();
    // Stored only after the file step succeeded, so the state never claims choices the file lacks.
    st->library.state.console = library::ConsoleState{settings, extra};
    library::save_state(st->library);
  }
  controller::emit_toast(ctl.host(), i18n::tr("Сохранено в autoexec.cfg — сработает при следующем запуске Dota"),
                         "success");
  return json::Value{{"ok", true}};
}

}  // namespace zelv::autoexec

namespace zelv::features {

void register_console_methods(controller::MethodTable& table) {
  table.add("consoleGet", [](const controller::Call& c) { return controller::console_get(c.ctl); });
  table.add("consoleSave", [](const controller::Call& c) {
    return autoexec::console_save(c.ctl, controller::arg_value(c.args, 0), controller::arg_string(c.args, 1));
  });
}

}  // namespace zelv::features

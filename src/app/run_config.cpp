/*
 * Settles the run configuration from the command line and an environment reader, and makes
 * relative folder variables absolute. Every environment read passes through `usable` (set and
 * valid UTF-8) and, where an empty value means nothing, `non_empty`; `absolute_against` joins a
 * relative value to the working folder. `absolute_folder_variables` answers only the variables
 * whose value changes, so the caller can set them before `parse_run_config` reads the same
 * environment. Nothing here touches the disk beyond path arithmetic and the platform's default
 * data folder.
 */
#include "app/run_config.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/util/utf8.hpp"

namespace zelv::app {

namespace {

// A set value that is valid UTF-8 (unusable values count as unset).
std::optional<std::string> usable(const EnvReader& env, const char* name) {
  auto v = env(name);
  if (!v || !util::is_valid_utf8(*v)) return std::nullopt;
  return v;
}

// Unset, invalid UTF-8 and empty all give nullopt; code that must tell a set-but-empty variable
// apart calls `usable` instead.
std::optional<std::string> non_empty(const EnvReader& env, const char* name) {
  auto v = usable(env, name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace

namespace {

// `value` against `cwd`, without the "." steps ("./data" is cwd/data); ".." stays, as a link may lie
// before it.
std::string absolute_against(const std::string& value, const std::filesystem::path& cwd) {
  const std::filesystem::path p(value);
  if (p.is_absolute()) return value;
  std::filesystem::path out = cwd;
  // Iterating a path yields "." parts and, for a trailing slash, an empty part; both are skipped.
  // Example: "./data/../x" against "/w" gives "/w/data/../x".
  for (const auto& part : p)
    if (part != "." && !part.empty()) out /= part;
  return out.string();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> absolute_folder_variables(const EnvReader& env,
                                                                           const std::filesystem::path& cwd) {
  std::vector<std::pair<std::string, std::string>> out;
  // A failed current_path gives an empty, relative path; joining to it would stay relative, so
  // nothing is rewritten.
  if (!cwd.is_absolute()) return out;
  for (const char* name : {"ZELV_DATA_DIR", "ZELV_GAME_DIR", "ZELV_STEAM_DIR", "ZELV_FAKE_RUNNING",
                           "ZELV_FAKE_STEAM_RUNNING", "ZELV_SCREENSHOT", "ZELV_TIMINGS"}) {
    auto v = non_empty(env, name);
    // Only relative values are answered; an absolute one needs no new value.
    if (v && !std::filesystem::path(*v).is_absolute()) out.emplace_back(name, absolute_against(*v, cwd));
  }
  // A ";"-separated list: each relative piece on its own, the empty pieces kept.
  if (auto v = non_empty(env, "ZELV_SCAN_DIRS")) {
    std::string list;
    bool changed = false;
    // Example with cwd "/w": "a;;/b" splits into "a", "" and "/b" and becomes "/w/a;;/b" with
    // `changed` true. When every piece is already absolute or empty, `changed` stays false and the
    // variable is not answered.
    for (std::size_t from = 0;;) {
      const std::size_t end = v->find(';', from);
      const std::string piece = v->substr(from, end == std::string::npos ? std::string::npos : end - from);
      const std::string made = piece.empty() ? piece : absolute_against(piece, cwd);
      changed = changed || made != piece;
      list += made;
      if (end == std::string::npos) break;
      list += ';';
      from = end + 1;
    }
    if (changed) out.emplace_back("ZELV_SCAN_DIRS", std::move(list));
  }
  return out;
}

std::filesystem::path webview_data_dir(const std::filesystem::path& data_dir) { return data_dir / "webview"; }

RunConfig parse_run_config(const std::vector<std::string>& argv, const EnvReader& env,
                           const std::function<bool(const std::string&)>& is_file) {
  RunConfig cfg;
  const auto has = [&](std::string_view sw) { return std::find(argv.begin(), argv.end(), sw) != argv.end(); };
  // The data folder comes from ZELV_DATA_DIR, else the platform default (read through `usable`),
  // else the relative "./Zelvora" that the run step makes absolute.
  if (auto dir = non_empty(env, "ZELV_DATA_DIR"))
    cfg.data_dir = *dir;
  else if (auto dir = platform::default_data_dir([&](const char* name) { return usable(env, name); }); !dir.empty())
    cfg.data_dir = dir;
  else
    cfg.data_dir = std::filesystem::path(".") / "Zelvora";
  cfg.game_dir_override = non_empty(env, "ZELV_GAME_DIR");
  cfg.cleanup_game = has("--cleanup-game");
  cfg.hidden = has("--hidden");
  cfg.automation = has("--automation");
  // All three must hold: `--automation`, a non-empty usable value, and an absolute path; otherwise
  // `dialog_answers` stays empty.
  if (auto answers = non_empty(env, "ZELV_DIALOG_ANSWERS");
      cfg.automation && answers && std::filesystem::path(*answers).is_absolute())
    cfg.dialog_answers = *answers;
  // A set ZELV_DATA_DIR, even an empty one, means a data folder of its own: no hand-over.
  cfg.single_instance = !usable(env, "ZELV_DATA_DIR").has_value();
  // Index 0 is the program path; each later argument that `is_file` accepts is kept in its
  // original order.
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (is_file(argv[i])) cfg.files.push_back(argv[i]);
  return cfg;
}

}  // namespace zelv::app

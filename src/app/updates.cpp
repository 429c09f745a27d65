/*
 * Connects the updater to the shell. One updater is built with hooks that read settings from the
 * controller, store status and request a view. It is exposed through three request methods and
 * checked by a background loop. The installer is started either on request, which quits the
 * program, or at exit, and installer_started guards against starting it twice.
 */
#include "app/updates.hpp"

#include <cstdio>

#include "app/setup.hpp"

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/tasks.hpp"
#include "platform/install_lock.hpp"
#include "platform/known_folders.hpp"
#include "updater/updater.hpp"

namespace zelv::app {

std::optional<int> leave_start_to_installer(const std::vector<std::string>& args, const EnvReader& env) {
  // Only the start of an installed build is handed on, and only while an installer is at work.
  if (!is_installed(launch_path(exe_path()))) return std::nullopt;
  const std::filesystem::path home = platform::home_dir(env);
  if (!platform::installer_at_work(home)) return std::nullopt;
  // Drops the first argument and keeps the rest for the program started later; an empty args list
  // gives no arguments.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (platform::start_after_install(home, platform::installed_program(home), rest)) return 0;
  std::fprintf(stderr, "Zelvora: an installer is at work; start Zelvora again once it has finished\n");
  return 1;
}

void setup_updater(App& app, const std::string& version, const std::string& install_id, bool enabled) {
  updater::UpdaterHooks hooks;
  hooks.settings = [&app] {
    updater::UpdaterSettings s;
    auto ctl = app.state.controller.get();
    if (!ctl) return s;
    auto st = ctl->lock_state();
    const auto& settings = st->library.state.settings;
    s.updateUrl = settings.updateUrl;
    s.autoUpdate = settings.autoUpdate;
    auto it = settings.other_keys.find("usageStats");
    // Usage stats count as on unless the other keys hold an explicit false; a missing or
    // non-boolean value means on.
    s.usageStats = it == settings.other_keys.end() || !(it->is_boolean() && !it->get<bool>());
    return s;
  };
  // Each status is stored in the controller and a view requested, so the page and the tray pick it
  // up.
  hooks.status = [&app](json::Value copy) {
    auto ctl = app.state.controller.get();
    if (!ctl) return;
    ctl->update_status.set(std::move(copy));
    controller::request_view(*ctl);
  };
  hooks.notify = [&app](const std::string& title, const std::string& body) {
    auto ctl = app.state.controller.get();
    // Sent only when a controller exists and its notifications member is set.
    if (ctl && ctl->notifications) ctl->host().notify(title, body);
  };
  auto u = std::make_shared<updater::Updater>(version, app.state.data_dir / "logs" / "updater.log", install_id,
                                              std::move(hooks), enabled, platform::updater_pending_dir());
  app.state.updater.set(u);
  // The status carries the server address from the start, before any check has run.
  json::Value change = json::Value::object();
  change["url"] = u->base_url();
  u->set_status(change);
  u->read_install_outcome();
}

void register_update_methods(controller::MethodTable& table, App& app) {
  table.add("updateCheck", [&app](const controller::Call&) {
    auto u = app.state.updater.get();
    // Null when no updater exists.
    return u ? u->check(updater::CheckKind::ByHand) : json::Value(nullptr);
  });
  table.add("updateDownload", [&app](const controller::Call&) {
    if (auto u = app.state.updater.get()) u->start_download_thread();
    return json::Value(nullptr);
  });
  table.add("updateInstall", [&app](const controller::Call&) { return json::Value(install_update(app)); });
}

void start_update_loop(App& app) {
  auto u = app.state.updater.get();
  // A disabled updater never starts the loop; the loop is given app.state.exiting to watch.
  if (!u || !u->enabled) return;
  controller::background().spawn("update check", [u, &app] { u->check_loop(app.state.exiting); });
}

void update_server_changed(App& app) {
  auto u = app.state.updater.get();
  if (!u) return;
  json::Value change = json::Value::object();
  change["url"] = u->base_url();
  u->set_status(change);
  // The single check runs detached and its result is dropped here; it reaches the page through the
  // status hook.
  controller::background().spawn("update check", [u] { (void)u->check(); });
}

bool install_update(App& app) {
  auto u = app.state.updater.get();
  if (!u || !u->ready_installer()) return false;
  // Quitting is marked only once the installer runs: a failed start leaves closing as it was. One the
  // system could not start is told now, as a failed install of that update.
  if (!u->start_installer()) {
    u->read_install_outcome();
    announce_install_failure(app);
    return false;
  }
  // Set before quitting so that install_at_exit does not start the installer a second time.
  app.state.installer_started = true;
  quit(app);
  return true;
}

void announce_install_failure(App& app) {
  auto u = app.state.updater.get();
  auto ctl = app.state.controller.get();
  if (!u || !ctl) return;
  if (auto text = u->take_install_notice()) controller::emit_toast(ctl->host(), *text, "error");
}

void install_at_exit(App& app) {
  // A started installer, whether on request or here, is never started again.
  if (app.state.installer_started) return;
  if (auto u = app.state.updater.get(); u && u->start_installer()) app.state.installer_started = true;
}

}  // namespace zelv::app

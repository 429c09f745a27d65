#include "app/run.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/file_args.hpp"
#include "app/gtk_services.hpp"
#include "app/gtk_shell.hpp"
#include "app/gtk_tray.hpp"
#include "app/host.hpp"
#include "app/main_thread.hpp"
#include "app/run_config.hpp"
#include "app/setup.hpp"
#include "app/single_instance.hpp"
#include "app/startup.hpp"
#include "app/toolkit_language.hpp"
#include "app/tour.hpp"
#include "app/updates.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/job_group.hpp"
#include "controller/wiring/method_table.hpp"
#include "controller/tools/window_methods.hpp"
#include "core/dota/processes.hpp"
#include "core/library/load.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

namespace {

constexpr std::chrono::seconds kExitWait{30};

// Why the program does not start on its state, in the library's last known language (English, as a
// first start speaks, when none is known): on the error stream and, with a window shell, in a message
// box the program waits on before it ends.
int refuse_start(const library::StateRefusal& refusal, bool window) {
  i18n::set_lang(refusal.lang.value_or("en"));
  const std::string text = library::refusal_text(refusal);
  std::fprintf(stderr, "%s\n", text.c_str());
  if (window) {
    follow_program_language();
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", "Zelvora");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Zelvora");
    gtk_dialog_add_button(GTK_DIALOG(dialog), i18n::tr("Закрыть").c_str(), GTK_RESPONSE_CLOSE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  return 1;
}

int run_cleanup(const RunConfig& cfg, const EnvReader& env) {
  if (dota::is_dota_running()) {
    std::fprintf(stderr, "%s\n", i18n::tr("Сначала закрой Dota").c_str());
    return 1;
  }
  // The running program would put its mods back at its next sync.
  if (cfg.single_instance && instance_running(instance_socket_path(env))) {
    std::fprintf(stderr, "%s\n", i18n::tr("Сначала закрой Zelvora").c_str());
    return 1;
  }
  auto ctl = controller::new_controller_checked(cfg.data_dir, nullptr, std::string(kVersion), cfg.game_dir_override);
  // Without its state the cleanup does not know what the program placed, and must not save another.
  if (!ctl) return refuse_start(ctl.error(), /*window=*/false);
  const auto outcome = features::cleanup_game(**ctl);
  return outcome.ok() ? 0 : 1;
}

}  // namespace

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto env = process_env();
  {
    std::error_code ec;
    for (const auto& [name, value] : absolute_folder_variables(env, std::filesystem::current_path(ec)))
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  RunConfig cfg = parse_run_config(args, env, [](const std::string& a) { return is_file_arg(a); });
  // The fallback without a home folder is relative too; the program's files are found by absolute paths.
  if (std::error_code ec; !cfg.data_dir.is_absolute())
    if (auto dir = std::filesystem::absolute(cfg.data_dir, ec); !ec) cfg.data_dir = dir;
  if (cfg.cleanup_game) return run_cleanup(cfg, env);
  // Before anything reads the update's outcome or hands this start over: an installer at work may be
  // replacing this very copy.
  if (const auto left = leave_start_to_installer(args, env)) return *left;

  // One instance per user: a later start hands its arguments over and ends.
  std::unique_ptr<InstanceServer> instance;
  if (cfg.single_instance) {
    const auto socket = instance_socket_path(env);
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    const Handover mine{absolute_file_args(args, cwd), cwd.string()};
    if (send_handover(socket, mine)) return 0;
    instance = InstanceServer::listen(socket);
    // An instance that started an instant before this one may not answer yet: it is waited for (a
    // few seconds at most) rather than run beside.
    for (int i = 0; !instance && i < 100 && instance_locked(socket); ++i) {
      if (send_handover(socket, mine)) return 0;
      ::usleep(50'000);
      instance = InstanceServer::listen(socket);
    }
    if (!instance && send_handover(socket, mine)) return 0;
  }

  set_main_thread();
  reserve_toolkit_language();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while building Zelvora: cannot open the display\n");
    return 101;
  }
  // Lives until the process ends: background work the exit stopped waiting for may still reach it.
  App* app = new App;
  app->state.data_dir = cfg.data_dir;
  app->state.hidden = cfg.hidden;
  app->state.pending_open = cfg.files;

  try {
    const auto exe = launch_path(exe_path());
    const bool update_enabled = is_installed(exe) || env("ZELV_UPDATE_DEV").has_value();
    auto set_up = setup_backend({cfg.data_dir, cfg.game_dir_override, std::string(kVersion)}, make_host(*app), exe,
                                update_enabled);
    if (!set_up) return refuse_start(set_up.error(), /*window=*/true);
    const Backend& backend = *set_up;
    // Before the web view exists; after the state is known to read, so a refused start changes nothing.
    clear_cache_if_marked(cfg.data_dir, platform::webview_cache_dir(env));
    app->state.controller.set(backend.controller);
    follow_program_language();
    setup_updater(*app, std::string(kVersion), backend.install_id, update_enabled);
    auto table = controller::build_method_table();
    register_app_methods(table, *app);
    register_update_methods(table, *app);
    controller::register_window_methods(table, make_shell_services(*app, cfg.dialog_answers));
    app->dispatcher =
        std::make_shared<const controller::Dispatcher>(std::move(table), [app] { return controller(*app); });
    WindowOptions options;
    options.geometry = read_geometry(cfg.data_dir / "window.json");
    options.theme = backend.theme;
    options.skip_taskbar = env("ZELV_E2E").has_value() || env("ZELV_SCREENSHOT").has_value();
    create_main_window(*app, cfg, options);
    start_tray(*app, platform::webview_cache_dir(env).parent_path() / "tray");
    if (instance) {
      struct Watch {
        App* app;
        InstanceServer* server;
      };
      g_unix_fd_add(
          instance->fd(), G_IO_IN,
          +[](gint, GIOCondition, gpointer p) -> gboolean {
            auto* w = static_cast<Watch*>(p);
            for (int client; (client = w->server->accept_client()) >= 0;) {
              App* app = w->app;
              // Read off the main thread: a slow or silent peer never stalls the window.
              controller::background().spawn("second start", [app, client] {
                if (auto h = InstanceServer::read_client(client, ::getuid()))
                  post_to_main([app, argv = std::move(h->argv)] { on_second_instance(*app, argv); });
              });
            }
            return G_SOURCE_CONTINUE;
          },
          new Watch{app, instance.get()});
    }
    start_startup_threads(*app, backend);
    start_screenshot_tour(*app, env("ZELV_SCREENSHOT"), env("ZELV_PAGES"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building Zelvora: %s\n", e.what());
    return 101;
  }

  gtk_main();

  app->state.exiting = true;
  stop_background_loops(*app);
  // Work in progress (an import handed over by a second start) finishes first, within a bound:
  // a job stuck on the network must not keep a closed program alive.
  if (!controller::background().join_until(std::chrono::steady_clock::now() + kExitWait))
    std::fprintf(stderr, "exit: background work still running after %lld s\n",
                 static_cast<long long>(kExitWait.count()));
  install_at_exit(*app);
  if (auto ctl = app->state.controller.get()) {
    ctl->request_shutdown();
    ctl->flush_host();
  }
  return 0;
}

}  // namespace zelv::app

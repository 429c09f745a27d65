#include "app/run.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/config.hpp"
#include "app/file_args.hpp"
#include "app/gtk_shell.hpp"
#include "app/host.hpp"
#include "app/main_thread.hpp"
#include "app/run_config.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "app/updates.hpp"
#include "controller/controller_state.hpp"
#include "controller/method_table.hpp"
#include "core/dota/processes.hpp"
#include "features/cleanup_game.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

namespace {

int run_cleanup(const RunConfig& cfg) {
  if (dota::is_dota_running()) {
    std::fprintf(stderr, "%s\n", i18n::tr("Сначала закрой Dota").c_str());
    return 1;
  }
  auto ctl = controller::new_controller(cfg.data_dir, nullptr, std::string(kVersion), cfg.game_dir_override);
  const auto outcome = features::cleanup_game(*ctl);
  return outcome.ok() ? 0 : 1;
}

}  // namespace

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto env = process_env();
  const RunConfig cfg = parse_run_config(args, env, [](const std::string& a) { return is_file_arg(a); });
  if (cfg.cleanup_game) return run_cleanup(cfg);

  clear_cache_if_marked(cfg.data_dir, webview_cache_dir(env));

  set_main_thread();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while building Zelvora: cannot open the display\n");
    return 101;
  }
  // Lives until the process ends: detached threads may still reach it while the process exits.
  App* app = new App;
  app->state.data_dir = cfg.data_dir;
  app->state.hidden = cfg.hidden;
  app->state.pending_open = cfg.files;

  try {
    const bool update_enabled = is_installed(exe_path()) || env("ZELV_UPDATE_DEV").has_value();
    const Backend backend = setup_backend({cfg.data_dir, cfg.game_dir_override, std::string(kVersion)},
                                          make_host(*app), exe_path(), update_enabled);
    app->state.controller.set(backend.controller);
    setup_updater(*app, std::string(kVersion), backend.install_id, update_enabled);
    auto table = controller::build_method_table();
    register_app_methods(table, *app);
    register_update_methods(table, *app);
    app->dispatcher = std::make_shared<const controller::Dispatcher>(std::move(table),
                                                                     [app] { return controller(*app); });
    WindowOptions options;
    options.geometry = read_geometry(cfg.data_dir / "window.json");
    options.theme = backend.theme;
    options.skip_taskbar = env("ZELV_E2E").has_value() || env("ZELV_SCREENSHOT").has_value();
    create_main_window(*app, cfg, options);
    start_startup_threads(*app, backend);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building Zelvora: %s\n", e.what());
    return 101;
  }

  gtk_main();

  stop_background_loops(*app);
  install_at_exit(*app);
  if (auto ctl = app->state.controller.get()) {
    ctl->request_shutdown();
    ctl->flush_host();
  }
  return 0;
}

}  // namespace zelv::app

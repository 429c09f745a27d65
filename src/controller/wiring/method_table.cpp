/*
 * Builds the back end's method table by calling each feature's registration function on one fresh
 * table, then returns it. The window methods are not added here; they get their shell services
 * from register_window_methods.
 */
#include "controller/wiring/method_table.hpp"

#include "controller/catalog/catalog_load.hpp"
#include "controller/wiring/core_methods.hpp"
#include "controller/game/game_methods.hpp"
#include "controller/library/import.hpp"
#include "controller/game/remove_from_game.hpp"
#include "features/backups.hpp"
#include "features/console.hpp"
#include "features/disk.hpp"
#include "controller/wiring/settings_change.hpp"
#include "features/health.hpp"
#include "controller/library/mod_actions.hpp"
#include "controller/catalog/news.hpp"
#include "controller/library/profiles.hpp"
#include "controller/wiring/view.hpp"
#include "features/history_methods.hpp"
#include "controller/game/launch_methods.hpp"
#include "features/randomizer.hpp"
#include "features/texts_methods.hpp"

namespace zelv::controller {

MethodTable build_method_table() {
  MethodTable table;
  // The calls fill the same table in this order; what happens when two of them use the same name
  // is up to MethodTable::add.
  register_core_methods(table);
  register_import_methods(table);
  features::register_history_methods(table);
  register_launch_methods(table);
  features::register_texts_methods(table);
  features::register_health_methods(table);
  features::register_randomizer_methods(table);
  features::register_disk_methods(table);
  features::register_console_methods(table);
  register_removal_methods(table);
  register_game_methods(table);
  register_view_methods(table);
  register_profile_methods(table);
  register_mod_action_methods(table);
  register_catalog_methods(table);
  register_news_methods(table);
  register_settings_methods(table);
  features::register_backup_methods(table);
  // Returned by value, so each call builds a table of its own.
  return table;
}

}  // namespace zelv::controller

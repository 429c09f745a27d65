/*
 * Looks up a library mod's catalog variant key while holding the state lock. It then calls the
 * catalog installer with that key and the mod's id after the lock is released.
 */
#include "controller/catalog/update_mod.hpp"

#include "controller/catalog/catalog_install.hpp"
#include "controller/runtime/controller_state.hpp"
#include "core/library/operations.hpp"

namespace zelv::controller {

std::optional<std::string> catalog_update_key(ControllerState& ctl, std::string_view id) {
  auto st = ctl.lock_state();
  const library::ModRec* mod = library::mod_by_id(st->library, id);
  if (!mod || !mod->source || mod->source->type != "catalog" || !mod->source->key) return std::nullopt;
  return *mod->source->key;
}

json::Value update_mod(ControllerState& ctl, std::string_view id) {
  const auto key = catalog_update_key(ctl, id);
  // An unknown id, or a mod not from the catalog, answers {ok: false} and nothing is installed.
  if (!key) return json::Value{{"ok", false}};
  return catalog_install(ctl, *key, std::string(id));
}

}  // namespace zelv::controller

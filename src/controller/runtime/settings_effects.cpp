#include "controller/runtime/settings_effects.hpp"

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

bool switch_ui_lang(ControllerState& ctl, std::string_view lang) {
  const std::string_view next = lang == "en" ? "en" : "ru";
  if (i18n::current_lang() == next) return false;
  i18n::set_lang(next);
  // A status message was written in the old language: the next sync writes it again in the new one.
  if (ctl.lock_state()->status.error) schedule_sync(ctl, 0, /*notify=*/false, /*pass_through=*/true);
  if (auto effects = ctl.settings_effects.get()) effects->ui_lang_changed();
  return true;
}

}  // namespace zelv::controller

#include "controller/wiring/core_methods.hpp"

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/catalog/external_links.hpp"
#include "controller/runtime/tasks.hpp"
#include "controller/catalog/update_mod.hpp"
#include "core/language/language.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

void register_core_methods(MethodTable& table) {
  table.add("i18n", [](const Call&) { return i18n::i18n_answer(); });
  table.add("languages", [](const Call&) { return language::list_languages(); });
  // Only sets the flag: the job notices it and finishes its task, which updates the list.
  table.add("cancelTask", [](const Call& c) {
    cancel_task(c.ctl, arg_string(c.args, 0));
    return json::Value();
  });
  // Links of the page open only when they lead to the program's own places or the game's sites.
  table.add("openExternal", [](const Call& c) {
    const std::string url = arg_string(c.args, 0);
    if (is_external_allowed(url)) c.ctl.host().open_url(url);
    return json::Value();
  });
  table.add("openSupport", [](const Call& c) {
    c.ctl.host().open_url(kSupportChatUrl);
    return json::Value();
  });
  table.add("updateMod", [](const Call& c) { return update_mod(c.ctl, arg_string(c.args, 0)); });
}

}  // namespace zelv::controller

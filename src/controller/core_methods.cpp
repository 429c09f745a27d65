#include "controller/core_methods.hpp"

#include "controller/args.hpp"
#include "controller/tasks.hpp"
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
}

}  // namespace zelv::controller

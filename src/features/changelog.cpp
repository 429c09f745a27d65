/*
 * Serves the embedded release notes to the page and records which version the user has read.
 * whats_new copies seenVersion under the state lock, then parses and filters the document without
 * holding it. mark_seen stores the running version and saves the state, so later calls list
 * nothing until the running version changes.
 */
#include "features/changelog.hpp"

#include "controller/runtime/controller_state.hpp"
#include "core/library/load.hpp"
#include "core/util/versions.hpp"
#include "i18n/i18n.hpp"

namespace zelv::assets {
std::string_view changelog();
}

namespace zelv::features {

std::string_view changelog_document() { return assets::changelog(); }

json::Value whats_new(controller::ControllerState& ctl, bool all) {
  std::optional<std::string> seen;
  {
    auto st = ctl.lock_state();
    seen = st->library.state.seenVersion;
  }
  const std::string lang = i18n::current_lang();
  json::Value out = json::Value::array();
  auto doc = json::parse(changelog_document());
  if (!doc || !doc->is_array()) return out;
  for (const json::Value& entry : *doc) {
    if (!entry.is_object()) continue;
    if (!all) {
      if (!seen) continue;
      const auto v_it = entry.find("version");
      const std::string v = v_it != entry.end() && v_it->is_string() ? v_it->get<std::string>() : "0";
      // Keeps an entry only when seen < version <= running. With seen "1.2" and running "1.4",
      // entries "1.3" and "1.4" pass, while "1.2" and "1.5" are skipped. An entry without a string
      // version is compared as "0".
      if (updater::compare_versions(v, *seen) <= 0 || updater::compare_versions(v, ctl.version) > 0) continue;
    }
    auto member = [&](std::string_view key) {
      auto it = entry.find(key);
      return it == entry.end() ? json::Value(nullptr) : *it;
    };
    json::Value items = member(lang);
    // When the current language has no list, the "ru" list is used instead; if that is missing
    // too, items stays null.
    if (!items.is_array()) items = member("ru");
    json::Value e = json::Value::object();
    json::append_member(e, "version", member("version"));
    json::append_member(e, "date", member("date"));
    json::append_member(e, "items", std::move(items));
    out.push_back(std::move(e));
  }
  return out;
}

void mark_seen(controller::ControllerState& ctl) {
  auto st = ctl.lock_state();
  st->library.state.seenVersion = ctl.version;
  library::save_state(st->library);
}

}  // namespace zelv::features

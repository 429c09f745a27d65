/*
 * Derives the tray's texts from a view payload through a lookup that returns null for any missing
 * or mistyped step, so no member access throws. tray_status_text picks one line by a fixed order
 * of checks. tray_key bundles that line with the other values the menu shows. tray_menu builds the
 * items top to bottom from the same values.
 */
#include "app/tray_model.hpp"

#include "i18n/i18n.hpp"

namespace zelv::app {
namespace {

// A static null, so that at can return a reference that stays valid for the caller.
const json::Value kNull = nullptr;

// Walks the keys in order; a non-object or an absent key at any step gives kNull, as with
// {"launch", "required"} on a status without launch.
const json::Value& at(const json::Value& v, std::initializer_list<const char*> path) {
  const json::Value* cur = &v;
  for (const char* key : path) {
    if (!cur->is_object()) return kNull;
    auto it = cur->find(key);
    if (it == cur->end()) return kNull;
    cur = &*it;
  }
  return *cur;
}

// Only a JSON true counts: 1, "true" or a missing member are all false.
bool is_true(const json::Value& v) { return v.is_boolean() && v.get<bool>(); }
std::string text_or_empty(const json::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

std::string tray_status_text(const json::Value& view) {
  const json::Value& status = at(view, {"status"});
  // Order of checks: not found, running (with or without pending changes), any non-null error, a
  // language mount that is not connected, then the count of enabled mods.
  if (!is_true(at(status, {"found"}))) return i18n::tr("Dota 2 не найдена");
  const bool running = is_true(at(status, {"running"}));
  if (running && is_true(at(status, {"pending"}))) return i18n::tr("Dota запущена — изменения ждут выхода из игры");
  if (running) return i18n::tr("Dota запущена");
  if (!at(status, {"error"}).is_null()) return i18n::tr("Нужна помощь — открой программу");
  const bool connected = is_true(at(status, {"connected"}));
  if (at(status, {"mount"}) == "language" && !connected)
    return i18n::tr("Нужен параметр запуска {0}", {text_or_empty(at(status, {"launch", "required"}))});
  const json::Value& enabled = at(view, {"totals", "enabled"});
  // The count must be an integer above zero: 3 with connected gives the line with 3, 3 without
  // connected gives the not-connected line, and 0 gives the all-off line.
  const bool some = enabled.is_number_integer() && enabled.get<std::int64_t>() > 0;
  if (some && connected) return i18n::tr("Моды подключены · {0} вкл.", {std::to_string(enabled.get<std::int64_t>())});
  if (some) return i18n::tr("Моды не подключены");
  return i18n::tr("Все моды выключены");
}

std::string tray_key(const json::Value& view, const std::string& lang) {
  // Compared as text, so the order matters. The mod folder and the update status enter only as
  // booleans (known, ready), and the language is included so that translated labels are rebuilt
  // after a switch.
  json::Value key = json::Value::array();
  key.push_back(tray_status_text(view));
  key.push_back(at(view, {"status", "found"}));
  key.push_back(at(view, {"status", "running"}));
  key.push_back(at(view, {"activeProfile"}));
  key.push_back(at(view, {"profiles"}));
  key.push_back(at(view, {"settings", "autoRepair"}));
  key.push_back(at(view, {"status", "modFolder"}).is_null());
  key.push_back(at(view, {"update", "status"}) == "ready");
  key.push_back(at(view, {"update", "version"}));
  key.push_back(lang);
  return json::dump_compact(key);
}

std::string tray_tooltip(const json::Value& view) { return "Zelvora — " + tray_status_text(view); }

std::vector<TrayItem> tray_menu(const json::Value& view) {
  using K = TrayItem::Kind;
  const std::string status = tray_status_text(view);
  const bool found = is_true(at(view, {"status", "found"}));
  const bool running = is_true(at(view, {"status", "running"}));
  std::vector<TrayItem> menu;
  menu.push_back({K::Item, "open", i18n::tr("Открыть Zelvora"), true, false, {}});
  menu.push_back({K::Item, "status", status, false, false, {}});
  menu.push_back({K::Separator, "", "", true, false, {}});
  menu.push_back({K::Item,
                  "launch",
                  running ? i18n::tr("Dota запущена") : i18n::tr("Запустить Dota"),
                  found && !running,
                  false,
                  {}});
  TrayItem profiles{K::Submenu, "", i18n::tr("Профиль"), true, false, {}};
  const json::Value& active = at(view, {"activeProfile"});
  const json::Value& list = at(view, {"profiles"});
  if (list.is_array()) {
    for (const json::Value& p : list) {
      const std::string id = text_or_empty(at(p, {"id"}));
      std::string label = text_or_empty(at(p, {"name"}));
      // A profile that is not built in shows its count as JSON, such as "Main  (4)"; a missing
      // count prints "null".
      if (!is_true(at(p, {"builtin"}))) label += "  (" + json::dump_compact(at(p, {"count"})) + ")";
      // Checked only when activeProfile is a string equal to this id.
      profiles.children.push_back({K::Check, "profile:" + id, label, true, active.is_string() && active == id, {}});
    }
  }
  menu.push_back(std::move(profiles));
  menu.push_back({K::Check,
                  "autoRepair",
                  i18n::tr("Авто-починка после обновлений"),
                  true,
                  is_true(at(view, {"settings", "autoRepair"})),
                  {}});
  menu.push_back({K::Separator, "", "", true, false, {}});
  menu.push_back(
      {K::Item, "openMods", i18n::tr("Открыть папку модов"), !at(view, {"status", "modFolder"}).is_null(), false, {}});
  menu.push_back({K::Separator, "", "", true, false, {}});
  // The update item and its separator appear only when update.status is "ready".
  if (at(view, {"update", "status"}) == "ready") {
    menu.push_back({K::Item,
                    "update",
                    i18n::tr("Установить обновление {0}", {text_or_empty(at(view, {"update", "version"}))}),
                    true,
                    false,
                    {}});
    menu.push_back({K::Separator, "", "", true, false, {}});
  }
  menu.push_back({K::Item, "quit", i18n::tr("Выход"), true, false, {}});
  return menu;
}

}  // namespace zelv::app

/*
 * Builds the view the page draws from: view_text writes one compact JSON object straight into a
 * string with a text writer, while build_view parses that text back into a tree and
 * register_view_methods answers the "view" method with the text itself. Before it takes the state
 * lock, view_text fetches the catalog facts, which catalog_in_memory caches per loaded catalog,
 * and reads the enabled mods' paths. Under the lock it writes the mod items from one item context
 * and counts the totals in the same pass. It also adds profiles, status, tasks, wardrobe, undo,
 * randomizer, updater, install, trash and categories. status_to_json and status_fingerprint serve
 * both the view and the tick's change check.
 */
#include "controller/wiring/view.hpp"

#include <array>
#include <exception>

#include "controller/runtime/args.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/library/mod_paths.hpp"
#include "controller/library/mod_items.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/categories/categories.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/writer.hpp"
#include "core/language/launch_state.hpp"
#include "core/library/game_records.hpp"
#include "core/library/operations.hpp"
#include "core/library/settings_record.hpp"
#include "features/randomizer.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace {

using json::append_member;

// One wardrobe row; every field is a view into constant text, so the table needs no storage at run
// time.
struct WardrobeRow {
  std::string_view id;
  std::string_view image;  // empty: no image
  std::string_view desc;   // Russian; translated when the view is built
};

// The wardrobe's rows in the page's order; the last one, "heroes", is described but not listed.
constexpr std::array<WardrobeRow, 36> kWardrobe{{
    {"terrains", "terrains.webp", "Карта целиком"},
    {"huds", "huds.webp", "Интерфейс в игре"},
    {"shaders", "shaders.webp", "Туман войны и цвет картинки"},
    {"ti-bp-effects", "effects-packs.webp", "Эффекты Battle Pass и TI"},
    {"trees", "trees.webp", "Деревья на карте"},
    {"river", "river.webp", "Цвет реки"},
    {"backgrounds", "backgrounds.webp", "Фон главного меню"},
    {"couriers", "couriers.webp", "Курьеры"},
    {"wards", "wards.webp", "Варды"},
    {"creeps", "creeps.webp", "Модели крипов"},
    {"towers", "towers.webp", "Башни"},
    {"announcers", "announcer.webp", "Комментаторы"},
    {"music", "music.webp", "Музыка в игре"},
    {"mega-kill", "megakill.webp", "Озвучка мега-киллов"},
    {"emblems", "emblems.webp", "Эмблемы под героем"},
    {"versus-screens", "vs.webp", "Экран перед игрой"},
    {"hero-items", "hero-items.webp", "Отдельные предметы героев"},
    {"herofx", "hero-spells.webp", "Эффекты способностей"},
    {"hero-sounds", "hero-sounds.webp", "Голоса и звуки героев"},
    {"item-effects", "item-effects.webp", "Эффекты предметов"},
    {"ranged-attack", "ranged-atk.webp", "Снаряды атак"},
    {"pings", "pings.webp", "Пинги на карте"},
    {"roshan", "roshan.webp", "Рошан"},
    {"ancient", "ancient.webp", "Трон"},
    {"tormentor", "tormentor.webp", "Торментор"},
    {"pedestal", "pedestal.webp", "Пьедесталы героев"},
    {"high-five", "high-five.webp", "Анимации «дай пять»"},
    {"item-icons", "item-icons.webp", "Иконки предметов"},
    {"ranks", "rank-icons.webp", "Иконки рангов"},
    {"sounds", "sounds.webp", "Звуки игры"},
    {"creep-deny", "creep-deny.webp", "Анимации деная"},
    {"parts", "parts.webp", "Части интерфейса"},
    {"optimization", "optimization.webp", "Для слабых компьютеров"},
    {"other", "other.webp", "Всё остальное"},
    {"pack", "", "Наборы из нескольких модов"},
    {"heroes", "heroes.webp", "Модели и сеты героев"},
}};
// The order list stops before the last row, so "heroes" gets an entry in info but never appears in
// order; here that gives 35 listed ids out of 36 rows.
constexpr std::size_t kWardrobeListed = kWardrobe.size() - 1;

// Sent as heroCats; "heroes" is here even though the order list leaves it out.
constexpr std::array<std::string_view, 4> kHeroCategories{"heroes", "hero-items", "herofx", "hero-sounds"};

// The catalog held in memory, as the view reads it; none while no catalog has been loaded. The
// facts are worked out once per catalog, not once per view.
std::shared_ptr<const CatalogFacts> catalog_in_memory(ControllerState& ctl) {
  // With no catalog loaded there are no facts, and the wardrobe falls back to the default asset
  // base.
  const DataPtr data = cached_catalog(ctl.catalog);
  if (!data) return nullptr;
  // The memo is keyed by the catalog's data pointer: the same pointer reuses the stored facts, and
  // a newly loaded catalog recomputes them. The lock is held during the computation, so a second
  // view waits instead of computing them again.
  auto memo = ctl.catalog.view_facts.lock();
  if (memo->first != data) {
    memo->second = std::make_shared<const CatalogFacts>(catalog_facts(*data, catalog_asset_base(data->base)));
    memo->first = data;
  }
  return memo->second;
}

}  // namespace

// The key is always written, as null when there is no fix, so the page never has to test whether
// it exists.
void english_fix_to_json(json::Value& object, const std::optional<library::EnglishFix>& fix) {
  append_member(object, "englishFix", fix ? library::english_fix_to_value(*fix) : json::Value(nullptr));
}

void launch_field_to_json(json::Value& object, const std::optional<language::LaunchState>& launch) {
  append_member(object, "launch", language::launch_state_to_json(launch));
}

void launch_options_to_json(json::Value& object, std::span<const language::LaunchOptionsEntry> entries) {
  append_member(object, "launchOptions", language::launch_options_to_json(entries));
}

// gameDir and error are always present (null when unset), while mount, folderName and gameLang are
// left out entirely when they are absent.
json::Value status_to_json(const GameStatus& s) {
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? json::Value(*t) : json::Value(nullptr); };
  json::Value o = json::Value::object();
  append_member(o, "gameDir", text_or_null(s.gameDir));
  append_member(o, "found", s.found);
  append_member(o, "running", s.running);
  append_member(o, "patched", s.patched);
  append_member(o, "pending", s.pending);
  append_member(o, "syncing", s.syncing);
  append_member(o, "error", text_or_null(s.error));
  launch_options_to_json(o, s.launchOptions);
  launch_field_to_json(o, s.launch);
  append_member(o, "connected", s.connected);
  if (s.mount) append_member(o, "mount", *s.mount);
  if (s.folderName) append_member(o, "folderName", *s.folderName);
  if (s.gameLang) append_member(o, "gameLang", *s.gameLang);
  english_fix_to_json(o, s.englishFix);
  return o;
}

// The status tree is built under the state lock and serialised after the lock is released, so the
// lock covers only the copy.
std::string status_fingerprint(ControllerState& ctl) {
  json::Value status;
  {
    auto st = ctl.lock_state();
    status = status_to_json(st->status);
  }
  try {
    return json::dump_compact(status);
  } catch (const std::exception&) {
    return {};
  }
}

json::Value profiles_json(const library::State& state) {
  json::Value out = json::Value::array();
  for (const auto& p : state.profiles) {
    // A name is translated only for built-in profiles, or for "main" while it still has its
    // default name; a "main" renamed by the user is sent as stored.
    const bool translated = p.builtin || (p.id == "main" && p.name == "Основной");
    json::Value o = json::Value::object();
    append_member(o, "id", p.id);
    append_member(o, "name", translated ? i18n::tr(p.name) : p.name);
    append_member(o, "builtin", p.builtin);
    // count is the number of mods enabled in that profile.
    append_member(o, "count", p.enabled.size());
    out.push_back(std::move(o));
  }
  return out;
}

json::Value wardrobe_json(std::string_view asset_base) {
  json::Value order = json::Value::array();
  // Only the first kWardrobeListed ids go into the order list.
  for (std::size_t i = 0; i < kWardrobeListed; ++i) order.push_back(kWardrobe[i].id);
  json::Value hero_cats = json::Value::array();
  for (auto c : kHeroCategories) hero_cats.push_back(c);
  json::Value info = json::Value::object();
  for (const auto& row : kWardrobe) {
    json::Value o = json::Value::object();
    append_member(o, "label", categories::display_name(row.id));
    append_member(o, "desc", i18n::tr(row.desc));
    // The "pack" row has no image and gets null; any other row gets asset_base +
    // "/assets/previews/categories/" + its file, so with base "B" the huds row becomes
    // "B/assets/previews/categories/huds.webp".
    append_member(o, "image",
                  row.image.empty()
                      ? json::Value(nullptr)
                      : json::Value(std::string(asset_base) + "/assets/previews/categories/" + std::string(row.image)));
    append_member(info, row.id, std::move(o));
  }
  json::Value w = json::Value::object();
  append_member(w, "order", std::move(order));
  append_member(w, "heroCats", std::move(hero_cats));
  append_member(w, "info", std::move(info));
  return w;
}

json::Value categories_json() {
  json::Value o = json::Value::object();
  for (const auto& c : categories::table()) append_member(o, c.key, categories::display_name(c.key));
  return o;
}

json::Value undo_json(const std::vector<library::HistoryEntry>& history) {
  // With an empty history the undo member is null; otherwise it takes the front entry, the one the
  // undo acts on.
  if (history.empty()) return nullptr;
  const auto& e = history.front();
  json::Value o = json::Value::object();
  append_member(o, "id", e.id);
  append_member(o, "label", e.label);
  append_member(o, "at", e.at);
  return o;
}

json::Value random_json(const library::State& state) {
  const library::RandomState random = features::random_state(state);
  json::Value o = json::Value::object();
  append_member(o, "enabled", random.enabled);
  // last is copied when the randomizer record has one and is null otherwise.
  append_member(o, "last", random.last ? *random.last : json::Value(nullptr));
  return o;
}

std::string view_text(ControllerState& ctl) {
  // The facts are fetched before the state lock below is taken, and no lock is held across the two
  // steps.
  const std::shared_ptr<const CatalogFacts> catalog = catalog_in_memory(ctl);
  // The conflicts need every enabled mod's paths.json: the ones not read yet are read first.
  read_enabled_mod_paths(ctl);
  std::string text;
  json::TextWriter w(text);
  auto st = ctl.lock_state();
  library::Library& lib = st->library;
  const library::State& state = lib.state;

  // The pseudo mods join the library's own mods in the item context, so they show up in the
  // ordered list and the counts.
  const std::vector<deploy::DeployItem> pseudo = view_pseudo_mods(lib);
  const ItemContext ctx = make_item_context(lib, pseudo, catalog.get());
  const auto& ordered = ctx.ordered;
  // About 1 KiB per mod.
  text.reserve(16384 + ordered.size() * 1024);

  w.begin_object();
  w.member("version", ctl.version);
  // The totals are counted in the same loop that writes the items, so no second pass over the mods
  // is needed.
  std::uint64_t enabled = 0, size = 0, health = 0;
  w.key("mods").begin_array();
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const library::ModRec& mod = *ordered[i];
    write_mod_item(w, ctx, i, mod);
    // enabled counts mods found in the context's enabled set; health counts mods that have an
    // entry in the context's health map.
    enabled += ctx.enabled.contains(mod.id) ? 1 : 0;
    size += mod.size;
    health += ctx.health.contains(mod.id) ? 1 : 0;
  }
  w.end_array();
  w.member("profiles", profiles_json(state));
  w.member("activeProfile", state.activeProfile);
  w.member("settings", library::settings_to_value(state.settings));

  // modFolder is added only here, so the tick's fingerprint is not affected by it; it is null when
  // mods_dir yields no folder.
  json::Value status = status_to_json(st->status);
  const auto folder = mods_dir(*st);
  append_member(status, "modFolder", folder ? json::Value(fsutil::path_string(*folder)) : json::Value(nullptr));
  w.member("status", status);
  w.member("tasks", tasks_to_json(ctl));
  // The asset base comes from the cached facts when a catalog is loaded, and otherwise from
  // catalog_asset_base with no base.
  w.member("wardrobe", wardrobe_json(catalog ? catalog->asset_base : catalog_asset_base(std::nullopt)));
  w.member("undo", undo_json(lib.history));
  w.member("random", random_json(state));
  w.member("update", ctl.update_status.get());
  w.member("install", ctl.install.get());
  // Only the number of trashed entries is sent, not the entries themselves.
  w.member("trash", state.trash.size());
  w.member("categories", categories_json());
  w.key("totals").begin_object();
  w.member("mods", ordered.size());
  w.member("enabled", enabled);
  w.member("size", size);
  // The conflicts total is the size of the context's conflict list, which is built from the paths
  // read at the start.
  w.member("conflicts", ctx.conflicts->size());
  w.member("health", health);
  w.end_object();
  w.end_object();
  return text;
}

// Parsing the written text guarantees the tree holds exactly what the text method would send, at
// the cost of a second pass over it.
json::Value build_view(ControllerState& ctl) { return json::Value::parse(view_text(ctl)); }

void register_view_methods(MethodTable& table) {
  // The answer is the scheduler's snapshot text itself, sent as written (no tree in between).
  table.add_text("view", [](const Call& c) { return view_text(c.ctl); });
}

}  // namespace zelv::controller

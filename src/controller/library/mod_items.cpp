/*
 * Builds the JSON item the page shows for each library mod. make_item_context first gathers what
 * all items share, once per view: the health verdicts, the enabled mods in global order, the
 * conflict pairs among them indexed by mod id, the category labels, the mods merged beyond the
 * direct slots, and each direct mod's slot files. write_mod_item then streams one mod's object
 * through a TextWriter, using only that context and the record; mod_item_json turns the same
 * output into a parsed json::Value. The context keeps pointers into the library's state and health
 * records, so it is valid only while that state stays unchanged.
 */
#include "controller/library/mod_items.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "controller/game/mounts.hpp"
#include "core/categories/categories.hpp"
#include "core/deploy/slots.hpp"
#include "core/heroes/heroes.hpp"
#include "core/library/mod_record.hpp"
#include "core/library/names.hpp"
#include "core/merge/split.hpp"
#include "core/net/url.hpp"
#include "core/texts/english_fix.hpp"
#include "features/texts.hpp"

namespace zelv::controller {
namespace {

// The file's metadata can be read.
bool metadata_readable(const std::filesystem::path& p) {
  // Only the error code is used; the returned status, and so the entry's type, is ignored.
  std::error_code ec;
  (void)std::filesystem::status(p, ec);
  return !ec;
}

// The pairs of `mod` where it is the loser (winners listed) or the winner (losers listed).
void write_pairs(json::TextWriter& w, const ItemContext& ctx, const library::ModRec& mod, bool as_loser) {
  w.begin_array();
  // conflicts_of maps a mod id to the indexes of every pair it appears in, on either side. The
  // check below keeps only the side that was asked for, so each pair is written at most once per
  // call.
  if (auto it = ctx.conflicts_of.find(mod.id); it != ctx.conflicts_of.end()) {
    for (std::size_t i : it->second) {
      const library::FileConflict& c = (*ctx.conflicts)[i];
      if ((as_loser ? c.loser : c.winner) != mod.id) continue;
      const std::string& other = as_loser ? c.winner : c.loser;
      w.begin_object();
      w.member("id", other);
      // A pair may name a mod that the state no longer holds; its name is then written as null.
      if (const library::ModRec* m = ctx.state->mods.find(other))
        w.member("name", m->name);
      else
        w.member_null("name");
      w.member("count", c.count);
      w.end_object();
    }
  }
  w.end_array();
}

// The same address as hero_image_url, written without building the text first.
void write_hero_image(json::TextWriter& w, std::string_view hero_key) {
  // The pieces are written back to back as one string: host, folder, the encoded key, then ".png".
  w.string_pieces({kHeroImageHost, kHeroImageFolder, encode_uri_component(hero_key), ".png"});
}

// Answers a view into the display map when the key is found. Otherwise the view points into
// `scratch`, which stays valid only until the next use of that buffer.
std::string_view hero_name(std::string_view key, std::string& scratch) {
  const auto& names = heroes::display_map();
  if (auto it = names.find(key); it != names.end()) return it->second;
  scratch = heroes::display_name(key);
  return scratch;
}

// The source as library::source_to_value writes it: `type`, the optional keys that are set, then
// the undeclared keys in their order.
void write_source(json::TextWriter& w, const library::Source& s) {
  w.begin_object();
  w.member("type", s.type);
  if (s.key) w.member("key", *s.key);
  if (s.cat) w.member("cat", *s.cat);
  if (s.rev) w.member("rev", *s.rev);
  if (s.name) w.member("name", *s.name);
  if (s.url) w.member("url", *s.url);
  // Extra keys are written only when they form an object. A name that matches a declared key is
  // skipped, so no key appears twice.
  if (s.other_keys.is_object())
    for (const auto& [name, value] : s.other_keys.get_ref<const json::Object&>())
      if (!library::is_source_key(name)) w.key_text(name).value(value);
  w.end_object();
}

void write_strings(json::TextWriter& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const auto& s : items) w.string(s);
  w.end_array();
}

// As with hero_name, a fallback label lives in `scratch`, and the result refers to it.
const std::string& label_of(const ItemContext& ctx, const std::string& category, std::string& scratch) {
  if (auto it = ctx.labels.find(category); it != ctx.labels.end()) return it->second;
  scratch = categories::display_name(category);
  return scratch;
}

}  // namespace

// The kept characters -_.!~*'() are the punctuation that JavaScript's encodeURIComponent leaves
// unencoded.
std::string encode_uri_component(std::string_view text) { return net::percent_encode(text, "-_.!~*'()"); }

std::optional<std::string> library_image_url(std::string_view mod_id, std::string_view preview) {
  // Either check failing gives no address at all; the preview name that passes is still
  // percent-encoded.
  if (!library::is_valid_mod_id(mod_id) || !library::is_valid_preview_name(preview)) return std::nullopt;
  return fmt::format("{}/library/{}/{}", kSchemeOrigin, mod_id, encode_uri_component(preview));
}

std::string hero_image_url(std::string_view hero_key) {
  return fmt::format("{}{}{}.png", kHeroImageHost, kHeroImageFolder, encode_uri_component(hero_key));
}

bool is_catalog_source(const library::ModRec& mod) { return mod.source && mod.source->type == "catalog"; }

bool is_updatable(const library::ModRec& mod, const CatalogFacts* catalog) {
  // A mod is updatable only when it came from the catalog, has a key the catalog lists, and both
  // revisions are known and differ. A missing revision on either side answers false.
  if (!catalog || !is_catalog_source(mod) || !mod.source->key) return false;
  auto it = catalog->revision_by_variant.find(*mod.source->key);
  if (it == catalog->revision_by_variant.end()) return false;
  return it->second && mod.source->rev && *it->second != *mod.source->rev;
}

std::optional<std::string_view> health_verdict(const library::HealthRec& r) {
  // Example: total 10, present 7 and lost 2 give "changed"; present 0 gives "outdated" unless
  // dismissed. Total 0, or files present with none lost, gives no verdict.
  if (r.total == 0) return std::nullopt;
  if (r.present > 0) return r.lost > 0 ? std::optional<std::string_view>("changed") : std::nullopt;
  return r.dismissed ? std::nullopt : std::optional<std::string_view>("outdated");
}

std::vector<deploy::DeployItem> view_pseudo_mods(const library::Library& library) {
  std::optional<std::filesystem::path> texts_vpk;
  std::optional<std::filesystem::path> english_vpk;
  const auto& texts = library.state.texts;
  // Each pseudo-mod file is passed on only when its feature is in use and the file's status can be
  // read; otherwise nullopt goes to pseudo_mods in its place.
  if (texts && !texts->items.empty()) {
    auto p = features::custom_texts_path(library.data_dir);
    if (metadata_readable(p)) texts_vpk = std::move(p);
  }
  if (needs_english_fix(library)) {
    auto p = texts::english_fix_path(library.data_dir);
    if (metadata_readable(p)) english_vpk = std::move(p);
  }
  return deploy::pseudo_mods(english_vpk, texts_vpk);
}

ItemContext make_item_context(library::Library& library, std::span<const deploy::DeployItem> pseudo,
                              const CatalogFacts* catalog) {
  ItemContext ctx;
  ctx.catalog = catalog;
  if (const auto& health = library.state.health)
    for (const auto& [id, rec] : health->mods)
      if (auto verdict = health_verdict(rec)) ctx.health.emplace(id, HealthVerdict{*verdict, &rec});

  ctx.state = &library.state;
  ctx.ordered = library::ordered_mods(library);
  // The enabled mods are taken in the global order, not in the profile list's order, and the later
  // steps rely on that order.
  const auto& active = library::active_profile(library).enabled;
  const std::unordered_set<std::string_view> on(active.begin(), active.end());
  std::vector<const library::ModRec*> enabled;  // as enabled_mods gives them
  for (const library::ModRec* m : ctx.ordered)
    if (on.contains(m->id)) {
      enabled.push_back(m);
      ctx.enabled.insert(m->id);
    }

  // Conflicts are computed among the enabled mods alone, so a disabled mod shows no losesTo or
  // beats entries.
  ctx.conflicts = library::cached_file_conflicts(library, enabled);
  for (std::size_t i = 0; i < ctx.conflicts->size(); ++i) {
    ctx.conflicts_of[(*ctx.conflicts)[i].winner].push_back(i);
    ctx.conflicts_of[(*ctx.conflicts)[i].loser].push_back(i);
  }

  // Labels for every category in the table are computed once; label_of computes the rest one item
  // at a time.
  for (const auto& c : categories::table()) ctx.labels.emplace(c.key, categories::display_name(c.key));

  std::vector<deploy::DeployItem> items;
  items.reserve(enabled.size());
  for (const library::ModRec* m : enabled) items.push_back(deploy::deploy_item_of(*m));
  // The split is given the enabled items and the number of pseudo-mods, and returns the direct
  // items as a leading part of the input.
  merge::SplitResult split = merge::split_overflow(items, pseudo.size());
  // The split keeps the order: the merged mods are the enabled ones after the direct ones.
  for (std::size_t i = split.direct.size(); i < enabled.size(); ++i) ctx.merged.insert(enabled[i]->id);
  // Only the directly placed mods and the pseudo-mods are planned. A file whose name ends in
  // "_dir.vpk" is recorded as its mod's slot, and every mod the plan lists as overflow is flagged.
  deploy::SlotPlan plan = deploy::plan_slots(split.direct, library.library_dir, pseudo);
  for (const auto& file : plan.files)
    if (file.name.ends_with("_dir.vpk")) ctx.slots[file.modId].push_back(file.name);
  ctx.overflow.insert(plan.overflow.begin(), plan.overflow.end());
  return ctx;
}

void loses_to_items(json::TextWriter& w, const ItemContext& ctx, const library::ModRec& mod) {
  write_pairs(w, ctx, mod, true);
}

void beats_items(json::TextWriter& w, const ItemContext& ctx, const library::ModRec& mod) {
  write_pairs(w, ctx, mod, false);
}

void write_mod_item(json::TextWriter& w, const ItemContext& ctx, std::size_t index, const library::ModRec& mod) {
  // One buffer serves both the category label and the hero names. Each result is written out
  // before the buffer is reused.
  std::string scratch;
  w.begin_object();
  w.member("id", mod.id);
  w.member("name", mod.name);
  w.member("category", mod.category);
  w.member("categoryLabel", label_of(ctx, mod.category, scratch));
  w.member("single", categories::is_exclusive(mod));
  w.member("enabled", ctx.enabled.contains(mod.id));
  w.member("index", index);
  w.member("size", mod.size);
  w.member("fileCount", mod.fileCount);

  w.key("heroes").begin_array();
  for (const auto& key : mod.heroes) {
    w.begin_object();
    w.member("id", key);
    w.member("name", hero_name(key, scratch));
    w.key("image");
    write_hero_image(w, key);
    w.end_object();
  }
  w.end_array();

  w.key("image");
  // A preview that fails the name checks gives null rather than a hero picture. A mod without a
  // preview shows its hero's picture only when it has exactly one hero.
  if (mod.preview) {
    if (auto url = library_image_url(mod.id, *mod.preview))
      w.string(*url);
    else
      w.null();
  } else if (mod.heroes.size() == 1) {
    write_hero_image(w, mod.heroes.front());
  } else {
    w.null();
  }

  w.key("source");
  if (mod.source)
    write_source(w, *mod.source);
  else
    w.null();

  // A catalog-sourced mod reports its source's key, even when that key is absent; any other mod
  // reports its own catalogKey.
  const std::optional<std::string>& catalog_key = is_catalog_source(mod) ? mod.source->key : mod.catalogKey;
  if (catalog_key)
    w.member("catalogKey", *catalog_key);
  else
    w.member_null("catalogKey");

  w.member("hasMaps", mod.hasMaps);
  w.key("slots");
  // A mod with no slot files, such as a merged or disabled one, gets an empty list.
  if (auto slots = ctx.slots.find(mod.id); slots != ctx.slots.end())
    write_strings(w, slots->second);
  else
    write_strings(w, {});
  w.member("overflow", ctx.overflow.contains(mod.id));
  w.member("merged", ctx.merged.contains(mod.id));
  w.key("losesTo");
  loses_to_items(w, ctx, mod);
  w.key("beats");
  beats_items(w, ctx, mod);
  w.member("updatable", is_updatable(mod, ctx.catalog));
  w.member("addedAt", mod.addedAt);

  w.key("health");
  // Null for a mod without a verdict, including one the health check found intact.
  if (auto health = ctx.health.find(mod.id); health != ctx.health.end()) {
    const library::HealthRec& r = *health->second.record;
    w.begin_object();
    w.member("verdict", health->second.verdict);
    w.member("present", r.present);
    w.member("total", r.total);
    w.member("lost", r.lost);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

json::Value mod_item_json(const ItemContext& ctx, std::size_t index, const library::ModRec& mod) {
  // The object is written as text and then parsed back, which costs a second pass. write_mod_item
  // alone writes straight into a larger writer.
  std::string text;
  json::TextWriter w(text);
  write_mod_item(w, ctx, index, mod);
  return json::Value::parse(text);
}

}  // namespace zelv::controller

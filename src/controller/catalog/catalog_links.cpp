/*
 * Links library mods to catalog variants and then gives mods without a preview one from their
 * catalog entry. A first pass under the action and state locks sets catalogKey, first by a .vpk
 * checksum fingerprint and otherwise by a normalised name. It then gathers the mods still needing
 * a preview, along with the mod names. The previews are downloaded with no lock held, and each
 * result is written back under the locks, one mod at a time. search_key is the shared name
 * normalisation.
 */
#include "controller/catalog/catalog_links.hpp"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "controller/catalog/catalog_install.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/library/mod_items.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/operations.hpp"
#include "core/library/load.hpp"
#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

namespace {

struct Pending {
  std::string id;
  std::optional<std::string> key;
};

struct VariantPos {
  std::size_t item;
  std::size_t variant;
};

}  // namespace

std::string search_key(std::string_view text) {
  std::string lower = util::to_lower(text);
  std::string out;
  std::string_view rest(lower);
  while (!rest.empty()) {
    const char32_t c = util::pop_code_point(rest);
    // Only ASCII digits, Latin letters, Cyrillic а–я and ё survive the lowercasing. "Big-Map v2!"
    // gives "bigmapv2", and "!!!" gives an empty key.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= U'а' && c <= U'я') || c == U'ё')
      util::append_utf8(out, c);
  }
  return out;
}

void link_catalog_previews(ControllerState& ctl) {
  static std::mutex running;
  // A second call while one is running returns at once instead of waiting.
  std::unique_lock single(running, std::try_to_lock);
  if (!single.owns_lock()) return;

  const DataPtr data = cached_catalog(ctl.catalog);
  if (!data) return;

  std::unordered_map<std::string, std::size_t> names;  // search key -> item position, first wins
  // The fingerprint a library mod is expected to carry is the SHA-256 of the lowercased hex
  // checksum. Only .vpk variants that have a checksum take part, and a later variant with the same
  // checksum overwrites an earlier one.
  std::unordered_map<std::string, VariantPos> prints;  // expected fingerprint -> variant, last wins
  for (std::size_t i = 0; i < data->items.size(); ++i) {
    const Item& item = data->items[i];
    if (std::string k = search_key(item.name); !k.empty()) names.try_emplace(std::move(k), i);
    for (std::size_t v = 0; v < item.variants.size(); ++v) {
      const Variant& var = item.variants[v];
      if (!var.sha256 || !util::lower_ascii(var.file).ends_with(".vpk")) continue;
      prints.insert_or_assign(fsutil::sha256_text(util::lower_ascii(*var.sha256)), VariantPos{i, v});
    }
  }

  std::vector<Pending> pending;
  std::unordered_map<std::string, std::string> library_names;
  {
    auto action = ctl.lock_action();
    auto st = ctl.lock_state();
    library::Library& lib = st->library;
    bool linked = false;
    const std::vector<std::string> order = lib.state.order;
    for (const std::string& id : order) {
      library::ModRec* mod = library::mod_by_id_mut(lib, id);
      // Mods installed from the catalog, and mods that already have a catalogKey, are left alone.
      if (!mod || is_catalog_source(*mod) || mod->catalogKey) continue;
      // A fingerprint match wins and skips the name test.
      if (!mod->fingerprint.empty())
        if (auto it = prints.find(mod->fingerprint); it != prints.end()) {
          mod->catalogKey = data->items[it->second.item].variants[it->second.variant].key;
          linked = true;
          continue;
        }
      // An empty key (a name of punctuation only) never links: it would match any such entry.
      if (std::string k = search_key(mod->name); !k.empty())
        if (auto it = names.find(k); it != names.end()) {
          // A name match links to the item's first variant.
          mod->catalogKey = data->items[it->second].variants.front().key;
          linked = true;
        }
    }
    // State is saved only when a link was added.
    if (linked) library::save_state(lib);
    for (const library::ModRec* mod : library::ordered_mods(lib)) {
      if (mod->preview || mod->previewTried) continue;
      // A catalog key is used to find the entry, falling back to the key in the mod's source; with
      // neither, the name is tried later.
      std::optional<std::string> key = mod->catalogKey;
      if (!key && mod->source && mod->source->key) key = mod->source->key;
      pending.push_back({mod->id, std::move(key)});
    }
    for (const auto& [id, mod] : lib.state.mods) library_names.emplace(id, mod.name);
  }

  // The views point into the catalog kept alive by `data`. The map is built only when some mod
  // needs a preview.
  std::unordered_map<std::string_view, std::size_t> by_key;  // variant key -> item position, first wins
  if (!pending.empty())
    for (std::size_t i = 0; i < data->items.size(); ++i)
      for (const Variant& v : data->items[i].variants) by_key.try_emplace(v.key, i);

  for (const Pending& p : pending) {
    // The pass stops between mods once shutdown begins; previews already written stay.
    if (ctl.shutting_down()) return;
    const Item* item = nullptr;
    if (p.key)
      if (auto it = by_key.find(*p.key); it != by_key.end()) item = &data->items[it->second];
    if (!item)
      if (auto n = library_names.find(p.id); n != library_names.end())
        if (std::string k = search_key(n->second); !k.empty())
          if (auto it = names.find(k); it != names.end()) item = &data->items[it->second];

    std::optional<std::string> file_name;
    std::optional<FetchedPreview> downloaded;
    if (item) {
      // Only the first variant with an image preview is considered. If its address is not a plain
      // image file, no other variant is tried.
      for (const Variant& v : item->variants) {
        if (!v.preview || v.video) continue;
        file_name = preview_file_name(*v.preview);
        if (file_name) downloaded = fetch_preview(ctl, *v.preview);
        break;
      }
    }
    {
      auto action = ctl.lock_action();
      auto st = ctl.lock_state();
      library::ModRec* mod = library::mod_by_id_mut(st->library, p.id);
      // The mod may have been removed while the download ran. Then nothing is recorded and the
      // downloaded file is deleted below.
      if (mod) {
        mod->previewTried = true;
        // previewTried is set even when nothing was fetched, so later passes skip this mod. The
        // file is moved into the mod's folder, and a failed move leaves `downloaded` set for
        // deletion.
        if (downloaded) {
          // Moved into the mod's folder only now, while the mod is known to be there.
          if (!fsutil::rename_with_retry(downloaded->path, ctl.library_dir / p.id / *file_name)) {
            mod->preview = *file_name;
            downloaded.reset();
          }
        }
        library::save_state(st->library);
      }
    }
    // Any image not moved into a mod's folder is deleted here, outside the locks.
    if (downloaded) (void)fsutil::remove_path(downloaded->path);
  }
}

}  // namespace zelv::controller

/*
 * Reads and writes the game-integration records stored in state.json. Each reader is a template
 * over a node type, so it runs both on an in-memory json::Value wrapped in ValueNode and on a
 * parsed tape Node, and the two paths accept the same input. read_as seeds a record and hands each
 * declared key's index and value to a per-record switch. Nested maps and arrays are read member by
 * member; a failing member fails the whole record, and inside maps its error carries the member's
 * name. After a read, folders and paths that fail the game-subfolder and relative-path checks are
 * dropped. The writers build the matching objects key by key and leave out some unset members.
 */
#include "core/library/game_records.hpp"

#include "core/library/names.hpp"
#include "core/library/record_io.hpp"
#include "core/library/settings_record.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// Moves `start` into the record so a caller can seed non-default values. read_record passes each
// key's index in `keys` with its value, and `field` sets that member. The first error comes back
// in place of the record, and the partly filled record is discarded.
template <class T, class N, class F>
Result<T> read_as(const N& value, std::initializer_list<std::string_view> keys, T start, F&& field) {
  T rec = std::move(start);
  auto r = read_record(value, keys, [&](std::size_t i, const auto& v) { return field(rec, i, v); });
  if (!r) return std::unexpected(r.error());
  return rec;
}

template <class N>
Result<DeployedFile> deployed_file_from(const N& value) {
  // The switch index follows the order of the keys list, so the default case serves the last key.
  // A new key must go in at the same place in the list and in the switch, here and in every reader
  // below.
  return read_as(value, {"src", "size", "mtimeMs", "modId"}, DeployedFile{},
                 [](DeployedFile& f, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(f.src, v);
                     case 1: return set(f.size, v);
                     case 2: return set(f.mtimeMs, v);
                     default: return set(f.modId, v);
                   }
                 });
}

template <class N>
Result<Deployed> deployed_from(const N& value) {
  auto r = read_as(value, {"files", "mapsModId", "mapsKey", "folder"}, Deployed{},
                   [](Deployed& d, std::size_t i, const auto& v) -> Result<void> {
                     switch (i) {
                       case 0: {
                         if (!v.is_object()) return fail("invalid type: expected object");
                         OrderedMap<DeployedFile> files;
                         // Members are read in stored order. A bad file fails the whole record,
                         // and its error is prefixed with the file's name. When a name is given
                         // twice, insert_or_assign keeps the later value.
                         auto ok = v.each_member([&](std::string_view name, const auto& e) -> Result<void> {
                           auto f = deployed_file_from(e);
                           if (!f) return fail_at(name, f.error());
                           files.insert_or_assign(std::string(name), std::move(*f));
                           return {};
                         });
                         if (!ok) return ok;
                         d.files = std::move(files);
                         return {};
                       }
                       case 1: return set(d.mapsModId, v);
                       case 2: return set(d.mapsKey, v);
                       default: return set(d.folder, v);
                     }
                   });
  // The folder check runs only after a successful read, so an error is passed up unchanged. An
  // invalid folder clears only `folder`; the files are kept.
  if (r && r->folder && !is_valid_game_subfolder(*r->folder)) r->folder.reset();
  return r;
}

template <class N>
Result<EnglishFix> english_fix_from(const N& value) {
  return read_as(value, {"sig", "files", "addons", "size", "builtAt"}, EnglishFix{},
                 [](EnglishFix& f, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(f.sig, v);
                     case 1: return set(f.files, v);
                     case 2: return set(f.addons, v);
                     case 3: return set(f.size, v);
                     default: return set(f.builtAt, v);
                   }
                 });
}

template <class N>
Result<AddonTexts> addon_texts_from(const N& value) {
  auto r = read_as(value, {"folder", "files", "dirs"}, AddonTexts{},
                   [](AddonTexts& a, std::size_t i, const auto& v) -> Result<void> {
                     switch (i) {
                       case 0: return set(a.folder, v);
                       case 1: return set(a.files, v);
                       default: {
                         // A null `dirs` leaves the member unset, so it stays distinct from an
                         // empty list, which is set but holds nothing.
                         if (v.is_null()) return {};
                         std::vector<std::string> dirs;
                         if (auto ok = set(dirs, v); !ok) return ok;
                         a.dirs = std::move(dirs);
                         return {};
                       }
                     }
                   });
  if (!r) return r;
  // Without a valid folder the files are cleared along with it, because they have nothing to lie
  // under. With a valid folder, only the entries that fail the relative-path check are dropped,
  // and the rest keep their order.
  if (!r->folder || !is_valid_game_subfolder(*r->folder)) {
    r->folder.reset();
    r->files.clear();
  } else {
    std::erase_if(r->files, [](const std::string& f) { return !is_plain_relative_path(f); });
  }
  if (r->dirs) {
    // Each one a folder inside one of the game folder's own sub-folders, never the game's "dota".
    std::erase_if(*r->dirs, [](const std::string& d) {
      // The text before the first '/' must be a valid game subfolder: for "a/b" that is "a". For
      // "a", which has no '/', find returns npos, so the whole name is checked as the subfolder.
      return !is_plain_relative_path(d) || !is_valid_game_subfolder(std::string_view(d).substr(0, d.find('/')));
    });
  }
  return r;
}

template <class N>
Result<HealthRec> health_rec_from(const N& value) {
  return read_as(value, {"total", "present", "base", "sig", "lost", "at", "dismissed"}, HealthRec{},
                 [](HealthRec& h, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(h.total, v);
                     case 1: return set(h.present, v);
                     case 2: return set(h.base, v);
                     case 3: return set(h.sig, v);
                     case 4: return set(h.lost, v);
                     case 5: return set(h.at, v);
                     default: return set(h.dismissed, v);
                   }
                 });
}

template <class N>
Result<HealthState> health_state_from(const N& value) {
  return read_as(value, {"sig", "mods", "checkedAt"}, HealthState{},
                 [](HealthState& h, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(h.sig, v);
                     case 1: {
                       if (!v.is_object()) return fail("invalid type: expected object");
                       // The mods are held in a std::map, so they are sorted by id rather than
                       // kept in stored order. An id given twice keeps its last record, and a bad
                       // record fails with the id in front of its error.
                       std::map<std::string, HealthRec> mods;
                       auto ok = v.each_member([&](std::string_view id, const auto& e) -> Result<void> {
                         auto rec = health_rec_from(e);
                         if (!rec) return fail_at(id, rec.error());
                         mods[std::string(id)] = std::move(*rec);
                         return {};
                       });
                       if (!ok) return ok;
                       h.mods = std::move(mods);
                       return {};
                     }
                     default: return set(h.checkedAt, v);
                   }
                 });
}

template <class N>
Result<TextItem> text_item_from(const N& value) {
  return read_as(value, {"kind", "key", "value", "original"}, TextItem{},
                 [](TextItem& t, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(t.kind, v);
                     case 1: return set(t.key, v);
                     case 2: return set(t.value, v);
                     default: return set(t.original, v);
                   }
                 });
}

template <class N>
Result<TextsBuilt> texts_built_from(const N& value) {
  return read_as(value, {"key", "sig", "missing", "at", "error"}, TextsBuilt{},
                 [](TextsBuilt& b, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(b.key, v);
                     case 1: return set(b.sig, v);
                     case 2: return set(b.missing, v);
                     case 3: return set(b.at, v);
                     default: return set(b.error, v);
                   }
                 });
}

template <class N>
Result<TextsState> texts_state_from(const N& value) {
  return read_as(value, {"items", "built"}, TextsState{},
                 [](TextsState& t, std::size_t i, const auto& v) -> Result<void> {
                   // Only two keys exist, so every index other than 1 is `items`. The built record
                   // is read through set_record with texts_built_from.
                   if (i == 1) return set_record(t.built, v, [](const auto& x) { return texts_built_from(x); });
                   std::vector<TextItem> items;
                   // Every item must read. One bad item fails the whole state, and because the
                   // list is local, `t.items` is left untouched.
                   auto r = read_array(v, [&](std::size_t, const auto& e) -> Result<void> {
                     auto item = text_item_from(e);
                     if (!item) return std::unexpected(item.error());
                     items.push_back(std::move(*item));
                     return {};
                   });
                   if (!r) return r;
                   t.items = std::move(items);
                   return {};
                 });
}

template <class N>
Result<RandomState> random_state_from(const N& value) {
  return read_as(value, {"enabled", "groups", "last"}, default_random_groups(),
                 [](RandomState& r, std::size_t i, const auto& v) -> Result<void> {
                   switch (i) {
                     case 0: return set(r.enabled, v);
                     case 1: return set(r.groups, v);
                     default:
                       // A null `last` clears it. Any other value is kept as the whole value,
                       // without being read further.
                       if (v.is_null())
                         r.last.reset();
                       else
                         r.last = v.to_value();
                       return {};
                   }
                 });
}

template <class N>
Result<ConsoleState> console_state_from(const N& value) {
  return read_as(value, {"settings", "extra"}, ConsoleState{},
                 [](ConsoleState& c, std::size_t i, const auto& v) -> Result<void> {
                   if (i == 1) return set(c.extra, v);
                   // `settings` has to be an object, but its members are not read one by one; the
                   // whole value is kept.
                   if (!v.is_object()) return fail("invalid type: expected object");
                   c.settings = v.to_value();  // repeated keys: first place, last value
                   return {};
                 });
}

}  // namespace

using json::Node;
using json::ValueNode;

// The readers over an in-memory Value wrap it in ValueNode, so they run the same templates as the
// tape readers below.
json::Result<DeployedFile> read_deployed_file(const Value& v) { return deployed_file_from(ValueNode(v)); }
json::Result<Deployed> read_deployed(const Value& v) { return deployed_from(ValueNode(v)); }
json::Result<EnglishFix> read_english_fix(const Value& v) { return english_fix_from(ValueNode(v)); }
json::Result<AddonTexts> read_addon_texts(const Value& v) { return addon_texts_from(ValueNode(v)); }
json::Result<HealthRec> read_health_rec(const Value& v) { return health_rec_from(ValueNode(v)); }
json::Result<HealthState> read_health_state(const Value& v) { return health_state_from(ValueNode(v)); }
json::Result<TextItem> read_text_item(const Value& v) { return text_item_from(ValueNode(v)); }
json::Result<TextsBuilt> read_texts_built(const Value& v) { return texts_built_from(ValueNode(v)); }
json::Result<TextsState> read_texts_state(const Value& v) { return texts_state_from(ValueNode(v)); }
json::Result<RandomState> read_random_state(const Value& v) { return random_state_from(ValueNode(v)); }
json::Result<ConsoleState> read_console_state(const Value& v) { return console_state_from(ValueNode(v)); }

// The tape readers cover only the top-level records; the nested records have just the Value form.
json::Result<Deployed> read_deployed(Node v) { return deployed_from(v); }
json::Result<EnglishFix> read_english_fix(Node v) { return english_fix_from(v); }
json::Result<AddonTexts> read_addon_texts(Node v) { return addon_texts_from(v); }
json::Result<HealthState> read_health_state(Node v) { return health_state_from(v); }
json::Result<TextsState> read_texts_state(Node v) { return texts_state_from(v); }
json::Result<RandomState> read_random_state(Node v) { return random_state_from(v); }
json::Result<ConsoleState> read_console_state(Node v) { return console_state_from(v); }

// ---- writers ----

json::Value deployed_to_value(const Deployed& d) {
  Value o = Value::object();
  Value files = Value::object();
  // Reserving space up front avoids repeated regrowth of the object when a library has many
  // deployed files.
  files.get_ref<json::Object&>().reserve(d.files.size());
  for (const auto& [name, f] : d.files) {
    Value fo = Value::object();
    put(fo, "src", f.src);
    put(fo, "size", f.size);
    put(fo, "mtimeMs", f.mtimeMs);
    put(fo, "modId", f.modId);
    put(files, name, std::move(fo));
  }
  put(o, "files", std::move(files));
  put(o, "mapsModId", optional_string(d.mapsModId));
  put(o, "mapsKey", optional_string(d.mapsKey));
  // An unset folder is left out rather than written as null.
  if (d.folder) put(o, "folder", *d.folder);
  return o;
}

json::Value english_fix_to_value(const EnglishFix& f) {
  Value o = Value::object();
  put(o, "sig", f.sig);
  put(o, "files", f.files);
  put(o, "addons", f.addons);
  put(o, "size", f.size);
  put(o, "builtAt", f.builtAt);
  return o;
}

json::Value addon_texts_to_value(const AddonTexts& a) {
  Value o = Value::object();
  put(o, "folder", optional_string(a.folder));
  put(o, "files", string_array(a.files));
  if (a.dirs) put(o, "dirs", string_array(*a.dirs));
  return o;
}

json::Value health_to_value(const HealthState& h) {
  Value o = Value::object();
  put(o, "sig", optional_string(h.sig));
  Value mods = Value::object();
  for (const auto& [id, r] : h.mods) {
    Value ro = Value::object();
    put(ro, "total", r.total);
    put(ro, "present", r.present);
    put(ro, "base", r.base);
    put(ro, "sig", r.sig);
    put(ro, "lost", r.lost);
    put(ro, "at", r.at);
    // `dismissed` is written only when it is true, so a record that is not dismissed carries no
    // such key.
    if (r.dismissed) put(ro, "dismissed", true);
    put(mods, id, std::move(ro));
  }
  put(o, "mods", std::move(mods));
  put(o, "checkedAt", h.checkedAt);
  return o;
}

json::Value texts_to_value(const TextsState& t) {
  Value o = Value::object();
  Value items = Value::array();
  for (const auto& item : t.items) {
    Value io = Value::object();
    put(io, "kind", item.kind);
    put(io, "key", item.key);
    put(io, "value", item.value);
    put(io, "original", item.original);
    items.get_ref<json::Array&>().push_back(std::move(io));
  }
  put(o, "items", std::move(items));
  // An unset built record is left out entirely, and inside it `error` appears only when it is set.
  if (t.built) {
    const TextsBuilt& b = *t.built;
    Value bo = Value::object();
    put(bo, "key", optional_string(b.key));
    put(bo, "sig", b.sig);
    put(bo, "missing", string_array(b.missing));
    put(bo, "at", b.at);
    if (b.error) put(bo, "error", *b.error);
    put(o, "built", std::move(bo));
  }
  return o;
}

json::Value random_to_value(const RandomState& r) {
  Value o = Value::object();
  put(o, "enabled", r.enabled);
  put(o, "groups", string_array(r.groups));
  // `last` is left out when it is unset or when it holds null; the reader also reads a null `last`
  // as unset.
  if (r.last && !r.last->is_null()) put(o, "last", *r.last);
  return o;
}

json::Value console_to_value(const ConsoleState& c) {
  Value o = Value::object();
  // The settings go through write_settings_entry rather than a plain put of the value.
  write_settings_entry(o, c.settings);
  put(o, "extra", c.extra);
  return o;
}

void write_health(json::Value& object, const std::optional<HealthState>& health) {
  // An unset record is written as an explicit null member, so the key is present either way.
  put(object, "health", health ? health_to_value(*health) : Value(nullptr));
}
void write_texts(json::Value& object, const std::optional<TextsState>& texts) {
  put(object, "texts", texts ? texts_to_value(*texts) : Value(nullptr));
}
void write_random(json::Value& object, const std::optional<RandomState>& random) {
  put(object, "random", random ? random_to_value(*random) : Value(nullptr));
}
void write_console(json::Value& object, const std::optional<ConsoleState>& console) {
  put(object, "console", console ? console_to_value(*console) : Value(nullptr));
}

}  // namespace zelv::library

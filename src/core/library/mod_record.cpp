/*
 * Converts mod records between JSON and `ModRec` in both directions. The readers are templates
 * over the node type, so a parsed `json::Value` (wrapped in `json::ValueNode`) and a tape
 * `json::Node` go through the same rules. Each declared key is dispatched by its index in a key
 * list to a setter, and the undeclared keys of mods and sources are kept in `other_keys` and
 * written back by `put_other`. Array reading adds the name check on top of the type rules, and
 * writing emits the declared keys in fixed order, leaving out unset optional ones.
 */
#include "core/library/mod_record.hpp"

#include <algorithm>

#include "core/library/names.hpp"
#include "core/library/record_io.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// A key's index in this list is its case number in mod_from's switch, and the last key falls to
// `default`; adding or reordering keys must be matched there. put_other also uses the list to skip
// keys already written.
const std::initializer_list<std::string_view> kModKeys = {
    "id",        "name",   "category",   "categorySource", "units",       "hasMaps",
    "fileCount", "size",   "heroes",     "priority",       "fingerprint", "addedAt",
    "updatedAt", "source", "catalogKey", "preview",        "previewTried"};
// Positions match the cases of unit_from: 0 `dir`, 1 `parts`, anything else `files`.
const std::initializer_list<std::string_view> kUnitKeys = {"dir", "parts", "files"};
// Positions match the cases of source_from; is_source_key also tests membership in this list.
const std::initializer_list<std::string_view> kSourceKeys = {"type", "key", "cat", "rev", "name", "url"};

template <class N>
Result<Unit> unit_from(const N& value) {
  Unit u;
  // read_record is given no `other_keys` slot, unlike the mod and source readers; a setter's
  // failing Result ends up in `r` and is passed on unchanged.
  auto r = read_record(value, kUnitKeys, [&](std::size_t i, const auto& v) -> Result<void> {
    switch (i) {
      case 0: return set(u.dir, v);
      case 1: return set(u.parts, v);
      default: return set(u.files, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return u;
}

template <class N>
Result<Source> source_from(const N& value) {
  Source s;
  auto r = read_object(value, kSourceKeys, &s.other_keys, [&](std::size_t i, const auto& v) -> Result<void> {
    switch (i) {
      case 0: return set(s.type, v);
      case 1: return set(s.key, v);
      case 2: return set(s.cat, v);
      case 3: return set(s.rev, v);
      case 4: return set(s.name, v);
      default: return set(s.url, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return s;
}

template <class N>
Result<ModRec> mod_from(const N& value) {
  ModRec m;
  auto r = read_object(value, kModKeys, &m.other_keys, [&](std::size_t i, const auto& v) -> Result<void> {
    switch (i) {
      case 0: return set(m.id, v);
      case 1: return set(m.name, v);
      case 2: return set(m.category, v);
      case 3: return set(m.categorySource, v);
      // The units are gathered in a local vector and moved into `m.units` only after read_array
      // reports success, so a bad unit leaves the record's units as they were and its error is
      // returned.
      case 4: {
        std::vector<Unit> units;
        auto ok = read_array(v, [&](std::size_t, const auto& e) -> Result<void> {
          auto unit = unit_from(e);
          if (!unit) return std::unexpected(unit.error());
          units.push_back(std::move(*unit));
          return {};
        });
        if (!ok) return ok;
        m.units = std::move(units);
        return {};
      }
      case 5: return set(m.hasMaps, v);
      case 6: return set(m.fileCount, v);
      case 7: return set(m.size, v);
      case 8: return set(m.heroes, v);
      case 9: return set(m.priority, v);
      case 10: return set(m.fingerprint, v);
      case 11: return set(m.addedAt, v);
      case 12: return set(m.updatedAt, v);
      case 13:
        // Any type other than object or null is refused here before set_record runs; an object is
        // read by source_from.
        if (!v.is_null() && !v.is_object()) return fail("invalid type: expected object or null");
        return set_record(m.source, v, [](const auto& x) { return source_from(x); });
      case 14: return set(m.catalogKey, v);
      case 15: return set(m.preview, v);
      default: return set(m.previewTried, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return m;
}

// The mods are pushed in array order. The first mod that fails its type rules or has_valid_names
// ends the read, and no partial vector is returned.
template <class N>
Result<std::vector<ModRec>> mod_array_from(const N& value) {
  std::vector<ModRec> mods;
  auto r = read_array(value, [&](std::size_t, const auto& e) -> Result<void> {
    auto mod = mod_from(e);
    if (!mod) return std::unexpected(mod.error());
    // The message names the offending id as read, before any use of it as a path.
    if (!has_valid_names(*mod)) return fail(fmt::format("mod `{}` has an invalid id, unit or preview name", mod->id));
    mods.push_back(std::move(*mod));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return mods;
}

}  // namespace

// Each `json::Value` overload wraps the value in `json::ValueNode` so that it reaches the same
// template as the tape `json::Node` overload.
json::Result<Unit> read_unit(const json::Value& value) { return unit_from(json::ValueNode(value)); }
json::Result<Source> read_source(const json::Value& value) { return source_from(json::ValueNode(value)); }
json::Result<ModRec> read_mod(const json::Value& value) { return mod_from(json::ValueNode(value)); }
json::Result<ModRec> read_mod(json::Node value) { return mod_from(value); }
json::Result<std::vector<ModRec>> read_mod_array(const json::Value& value) {
  return mod_array_from(json::ValueNode(value));
}
json::Result<std::vector<ModRec>> read_mod_array(json::Node value) { return mod_array_from(value); }

bool is_source_key(std::string_view key) {
  return std::find(kSourceKeys.begin(), kSourceKeys.end(), key) != kSourceKeys.end();
}

json::Value source_to_value(const Source& s) {
  Value so = Value::object();
  put(so, "type", s.type);
  // `type` is always written; each optional key is written only when set, and the undeclared keys
  // come after all declared ones.
  if (s.key) put(so, "key", *s.key);
  if (s.cat) put(so, "cat", *s.cat);
  if (s.rev) put(so, "rev", *s.rev);
  if (s.name) put(so, "name", *s.name);
  if (s.url) put(so, "url", *s.url);
  put_other(so, s.other_keys, kSourceKeys);
  return so;
}

json::Value mod_to_value(const ModRec& m) {
  Value o = Value::object();
  // Reserving the declared key count plus the undeclared keys covers every member this function
  // can put.
  o.get_ref<json::Object&>().reserve(kModKeys.size() + m.other_keys.size());
  put(o, "id", m.id);
  put(o, "name", m.name);
  put(o, "category", m.category);
  put(o, "categorySource", m.categorySource);
  Value units = Value::array();
  for (const auto& u : m.units) {
    Value uo = Value::object();
    put(uo, "dir", u.dir);
    put(uo, "parts", string_array(u.parts));
    // `parts` is always written, even when empty, while `files` appears only when set.
    if (u.files) put(uo, "files", *u.files);
    units.get_ref<json::Array&>().push_back(std::move(uo));
  }
  put(o, "units", std::move(units));
  put(o, "hasMaps", m.hasMaps);
  put(o, "fileCount", m.fileCount);
  put(o, "size", m.size);
  put(o, "heroes", string_array(m.heroes));
  put(o, "priority", m.priority);
  put(o, "fingerprint", m.fingerprint);
  put(o, "addedAt", m.addedAt);
  if (m.updatedAt) put(o, "updatedAt", *m.updatedAt);
  if (m.source) put(o, "source", source_to_value(*m.source));
  if (m.catalogKey) put(o, "catalogKey", *m.catalogKey);
  if (m.preview) put(o, "preview", *m.preview);
  // `previewTried` is written only when true, so a false value leaves the key out.
  if (m.previewTried) put(o, "previewTried", true);
  put_other(o, m.other_keys, kModKeys);
  return o;
}

// The array is filled in place after one reserve for all records, then put as the `mods` member.
void write_mods_array(json::Value& object, const std::vector<ModRec>& mods) {
  Value arr = Value::array();
  auto& a = arr.get_ref<json::Array&>();
  a.reserve(mods.size());
  for (const auto& m : mods) a.push_back(mod_to_value(m));
  put(object, "mods", std::move(arr));
}

}  // namespace zelv::library

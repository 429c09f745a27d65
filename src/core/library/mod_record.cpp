#include "core/library/mod_record.hpp"

#include "core/library/names.hpp"
#include "core/library/record_io.hpp"

namespace zelv::library {
namespace {

using namespace detail;

const std::initializer_list<std::string_view> kModKeys = {
    "id",      "name",        "category", "categorySource", "units",   "hasMaps",    "fileCount", "size",     "heroes",
    "priority", "fingerprint", "addedAt", "updatedAt",      "source",  "catalogKey", "preview",   "previewTried"};
const std::initializer_list<std::string_view> kUnitKeys = {"dir", "parts", "files"};
const std::initializer_list<std::string_view> kSourceKeys = {"type", "key", "cat", "rev", "name", "url"};

}  // namespace

json::Result<Unit> read_unit(const json::Value& value) {
  Unit u;
  auto r = read_record(value, kUnitKeys, [&](std::size_t i, const Value& v) -> Result<void> {
    switch (i) {
      case 0: return set(u.dir, v);
      case 1: return set(u.parts, v);
      default: return set(u.files, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return u;
}

json::Result<Source> read_source(const json::Value& value) {
  Source s;
  auto r = read_object(value, kSourceKeys, &s.other_keys, [&](std::size_t i, const Value& v) -> Result<void> {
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

json::Result<ModRec> read_mod(const json::Value& value) {
  ModRec m;
  auto r = read_object(value, kModKeys, &m.other_keys, [&](std::size_t i, const Value& v) -> Result<void> {
    switch (i) {
      case 0: return set(m.id, v);
      case 1: return set(m.name, v);
      case 2: return set(m.category, v);
      case 3: return set(m.categorySource, v);
      case 4: {
        std::vector<Unit> units;
        auto ok = read_array(v, [&](std::size_t, const Value& e) -> Result<void> {
          auto unit = read_unit(e);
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
      case 13: {
        if (v.is_null()) {
          m.source.reset();
          return {};
        }
        if (!v.is_object()) return fail("invalid type: expected object or null");
        auto src = read_source(v);
        if (!src) return std::unexpected(src.error());
        m.source = std::move(*src);
        return {};
      }
      case 14: return set(m.catalogKey, v);
      case 15: return set(m.preview, v);
      default: return set(m.previewTried, v);
    }
  });
  if (!r) return std::unexpected(r.error());
  return m;
}

json::Result<std::vector<ModRec>> read_mod_array(const json::Value& value) {
  std::vector<ModRec> mods;
  auto r = read_array(value, [&](std::size_t, const Value& e) -> Result<void> {
    if (!e.is_object()) return fail("invalid type: expected object");
    auto mod = read_mod(e);
    if (!mod) return std::unexpected(mod.error());
    if (!has_valid_names(*mod)) return fail("mod `" + mod->id + "` has an invalid id, unit or preview name");
    mods.push_back(std::move(*mod));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return mods;
}

json::Value mod_to_value(const ModRec& m) {
  Value o = Value::object();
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
  if (m.source) {
    const Source& s = *m.source;
    Value so = Value::object();
    put(so, "type", s.type);
    if (s.key) put(so, "key", *s.key);
    if (s.cat) put(so, "cat", *s.cat);
    if (s.rev) put(so, "rev", *s.rev);
    if (s.name) put(so, "name", *s.name);
    if (s.url) put(so, "url", *s.url);
    put_other(so, s.other_keys, kSourceKeys);
    put(o, "source", std::move(so));
  }
  if (m.catalogKey) put(o, "catalogKey", *m.catalogKey);
  if (m.preview) put(o, "preview", *m.preview);
  if (m.previewTried) put(o, "previewTried", true);
  put_other(o, m.other_keys, kModKeys);
  return o;
}

void write_mods_array(json::Value& object, const std::vector<ModRec>& mods) {
  Value arr = Value::array();
  auto& a = arr.get_ref<json::Array&>();
  a.reserve(mods.size());
  for (const auto& m : mods) a.push_back(mod_to_value(m));
  put(object, "mods", std::move(arr));
}

}  // namespace zelv::library

/*
 * Turns the cache file's text back into a Data record and gives nothing at all when any part is
 * off. The text is parsed into a JSON tape and the root must be an object. A first pass over the
 * whole value rejects repeated keys, and then one reader per record kind fills its struct member
 * by member. Every reader returns an Ok that is empty on success, so one failure anywhere travels
 * up through the visitors and makes read_catalog_cache give up.
 */
#include "controller/catalog/catalog_cache.hpp"

#include <algorithm>

#include "core/json/tape.hpp"

namespace zelv::controller {
namespace {

using json::Kind;
using json::Node;
using Ok = json::Result<void>;

// The single error every reader returns; its text never reaches the caller, which only sees an
// empty optional.
Ok fail() { return std::unexpected(std::string("bad catalog cache")); }

// No object anywhere in the value names a key twice.
bool unique_keys(const Node& n) {
  // Arrays have no keys of their own but may hold objects, so each element is checked. Returning
  // fail() from the visitor only carries the failure out of the walk; ok keeps the answer because
  // the walk's own result is dropped.
  if (n.kind() == Kind::Array) {
    bool ok = true;
    (void)n.each_element([&](std::size_t, const Node& e) -> Ok {
      if (!unique_keys(e)) {
        ok = false;
        return fail();
      }
      return {};
    });
    return ok;
  }
  if (n.kind() != Kind::Object) return true;
  std::vector<std::string_view> keys;
  keys.reserve(n.size());
  bool ok = true;
  (void)n.each_member([&](std::string_view k, const Node& v) -> Ok {
    keys.push_back(k);
    if (!unique_keys(v)) {
      ok = false;
      return fail();
    }
    return {};
  });
  if (!ok) return false;
  // After sorting, duplicates sit side by side: keys "a","b","a" sort to "a","a","b", and
  // adjacent_find stops at the first "a".
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

Ok read_string(const Node& n, std::string& out) {
  if (n.kind() != Kind::String) return fail();
  out = std::string(n.as_string());
  return {};
}

// An explicit null clears the field, so a null member and a missing one both end as no value.
Ok read_opt_string(const Node& n, std::optional<std::string>& out) {
  if (n.is_null()) {
    out.reset();
    return {};
  }
  if (n.kind() != Kind::String) return fail();
  out = std::string(n.as_string());
  return {};
}

Ok read_bool(const Node& n, bool& out) {
  if (n.kind() != Kind::Bool) return fail();
  out = n.as_bool();
  return {};
}

template <class T>
Ok read_int(const Node& n, T& out) {
  // get_int gives nothing for a value that is not an integer or does not fit T, and that counts as
  // a bad record.
  auto v = json::get_int<T>(n);
  if (!v) return fail();
  out = *v;
  return {};
}

Ok read_strings(const Node& n, std::vector<std::string>& out) {
  if (!n.is_array()) return fail();
  out.reserve(n.size());
  return n.each_element([&](std::size_t, const Node& e) -> Ok {
    if (e.kind() != Kind::String) return fail();
    out.emplace_back(e.as_string());
    return {};
  });
}

template <class T, class F>
Ok read_records(const Node& n, std::vector<T>& out, F&& read_one) {
  if (!n.is_array()) return fail();
  out.reserve(n.size());
  return n.each_element([&](std::size_t, const Node& e) -> Ok {
    if (!e.is_object()) return fail();
    T rec;
    if (auto r = read_one(e, rec); !r) return r;
    out.push_back(std::move(rec));
    return {};
  });
}

Ok read_variant(const Node& n, Variant& v) {
  // Keys outside this set are accepted and ignored. key and file must be strings when present, but
  // may be absent and stay empty.
  return n.each_member([&](std::string_view k, const Node& val) -> Ok {
    if (k == "key") return read_string(val, v.key);
    if (k == "file") return read_string(val, v.file);
    if (k == "label") return read_opt_string(val, v.label);
    if (k == "preview") return read_opt_string(val, v.preview);
    if (k == "sha256") return read_opt_string(val, v.sha256);
    if (k == "video") return read_bool(val, v.video);
    return {};
  });
}

Ok read_item(const Node& n, Item& item) {
  // The date is taken as whatever JSON value the file holds; starting from null means a record
  // without "date" carries null, as the writer emits it.
  item.date = nullptr;
  return n.each_member([&](std::string_view k, const Node& val) -> Ok {
    if (k == "id") return read_string(val, item.id);
    if (k == "name") return read_string(val, item.name);
    if (k == "cat") return read_string(val, item.cat);
    if (k == "group") return read_opt_string(val, item.group);
    if (k == "rev") return read_opt_string(val, item.rev);
    if (k == "date") {
      item.date = val.to_value();
      return {};
    }
    if (k == "tags") return read_strings(val, item.tags);
    if (k == "heroes") return read_strings(val, item.heroes);
    if (k == "priority") return read_bool(val, item.priority);
    if (k == "variants") return read_records<Variant>(val, item.variants, read_variant);
    return {};
  });
}

Ok read_cat(const Node& n, CatCount& c) {
  return n.each_member([&](std::string_view k, const Node& val) -> Ok {
    if (k == "id") return read_string(val, c.id);
    if (k == "count") return read_int(val, c.count);
    return {};
  });
}

}  // namespace

std::optional<Data> read_catalog_cache(std::string_view text) {
  auto tape = json::parse_tape(text);
  if (!tape) return std::nullopt;
  const Node root = tape->root();
  // Checking for duplicates first means each member below is visited once per object. The
  // appending readers (read_strings, read_records) therefore fill each list exactly once.
  if (!root.is_object() || !unique_keys(root)) return std::nullopt;
  Data data;
  auto ok = root.each_member([&](std::string_view k, const Node& val) -> Ok {
    if (k == "items") return read_records<Item>(val, data.items, read_item);
    if (k == "cats") return read_records<CatCount>(val, data.cats, read_cat);
    if (k == "recent") return read_strings(val, data.recent);
    if (k == "base") return read_opt_string(val, data.base);
    if (k == "fetchedAt") return read_int(val, data.fetchedAt);
    return {};
  });
  // A failure in any member, however deep, discards the partly filled Data.
  if (!ok) return std::nullopt;
  return data;
}

}  // namespace zelv::controller

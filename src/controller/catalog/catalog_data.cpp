/*
 * Writes a Data record as JSON text through the TextWriter, in one fixed key order, with every
 * member present. The reader accepts any order. data_to_compact wraps the members in an object,
 * and data_to_pretty reformats that compact text for the cache file.
 */
#include "controller/catalog/catalog_data.hpp"

namespace zelv::controller {
namespace {

// An absent optional becomes an explicit null rather than a missing key, so every key is always
// present.
void opt_member(json::TextWriter& w, json::Name name, const std::optional<std::string>& v) {
  if (v)
    w.member(name, *v);
  else
    w.member_null(name);
}

void string_array(json::TextWriter& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

}  // namespace

void write_data_members(json::TextWriter& w, const Data& data) {
  // Each Item and Variant is written as an object in this fixed key order. The date value is
  // passed through unchanged.
  w.key("items").begin_array();
  for (const Item& item : data.items) {
    w.begin_object();
    w.member("id", item.id);
    w.member("name", item.name);
    w.member("cat", item.cat);
    opt_member(w, "group", item.group);
    w.member("date", item.date);
    opt_member(w, "rev", item.rev);
    w.key("tags");
    string_array(w, item.tags);
    w.key("heroes");
    string_array(w, item.heroes);
    w.member("priority", item.priority);
    w.key("variants").begin_array();
    for (const Variant& v : item.variants) {
      w.begin_object();
      opt_member(w, "label", v.label);
      w.member("key", v.key);
      w.member("file", v.file);
      opt_member(w, "preview", v.preview);
      w.member("video", v.video);
      opt_member(w, "sha256", v.sha256);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("cats").begin_array();
  for (const CatCount& c : data.cats) {
    w.begin_object();
    w.member("id", c.id);
    w.member("count", c.count);
    w.end_object();
  }
  w.end_array();
  w.key("recent");
  string_array(w, data.recent);
  w.member("fetchedAt", data.fetchedAt);
  opt_member(w, "base", data.base);
}

std::string data_to_compact(const Data& data) {
  std::string text;
  // A size guess to spare regrowth: 100 items reserve 1024 + 100 × 512 = 52,224 bytes. The string
  // still grows past that when needed.
  text.reserve(1024 + data.items.size() * 512);
  json::TextWriter w(text);
  w.begin_object();
  write_data_members(w, data);
  w.end_object();
  return text;
}

// The pretty form is derived from the compact text, so both always hold the same members.
std::string data_to_pretty(const Data& data) { return json::pretty_from_compact(data_to_compact(data)); }

}  // namespace zelv::controller

/*
 * Converts the library's placement records to and from the text of placements.json and keeps that
 * file in step with the state. placements_of gathers the records from the state and from
 * library.gameinfo_lines; save_placements compares them with the shared memo placements_written
 * and writes only on a difference; load_placements parses the file, always takes its gameinfo
 * lines, and copies the other records into the state only on a recovered or fresh start. Both save
 * and load set the memo, so a save right after a load writes nothing while the records still match
 * the file.
 */
#include "core/library/placements.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/library/game_records.hpp"
#include "core/library/names.hpp"
#include "platform/files.hpp"

namespace zelv::library {
namespace {

using json::Value;

// Builds "key: what", e.g. ("gameinfoLines", "invalid type: expected array") gives "gameinfoLines:
// invalid type: expected array".
json::Result<void> placements_fail(std::string_view key, std::string_view what) {
  return std::unexpected(std::string(key) + ": " + std::string(what));
}

// A JSON null resets `out`; any other value goes through `reader`, whose error is prefixed with
// the key, and on failure `out` is left as it was.
template <class T, class F>
json::Result<void> read_placed_optional(const Value& v, std::string_view key, std::optional<T>& out, F&& reader) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto r = reader(v);
  if (!r) return placements_fail(key, r.error());
  out = std::move(*r);
  return {};
}

// Only a JSON boolean is accepted; a number such as 0 or 1 fails.
json::Result<void> read_placed_bool(const Value& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return placements_fail(key, "invalid type: expected boolean");
  out = v.get<bool>();
  return {};
}

// Appends to `out`, dropping names that are not plain mods folder names and repeats, so ["a","a"]
// keeps one "a" in its first place; any non-string element fails the whole file.
json::Result<void> read_placed_lines(const Value& v, std::vector<std::string>& out) {
  if (!v.is_array()) return placements_fail("gameinfoLines", "invalid type: expected array");
  for (const auto& e : v) {
    if (!e.is_string()) return placements_fail("gameinfoLines", "invalid type: expected string");
    const auto& name = e.get_ref<const std::string&>();
    if (is_valid_mod_folder(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return {};
}

}  // namespace

// The five records come from the state, the line folders from the library itself.
Placements placements_of(const Library& library) {
  const State& s = library.state;
  return Placements{s.deployed, s.englishFix, s.addonTexts, s.launchSetByUs, s.everPatched, library.gameinfo_lines};
}

// Every member is written each time, an absent record as null, which read_placements reads back as
// unset, so the text round-trips.
std::string placements_to_text(const Placements& p) {
  Value o = Value::object();
  json::append_member(o, "deployed", p.deployed ? deployed_to_value(*p.deployed) : Value(nullptr));
  json::append_member(o, "englishFix", p.englishFix ? english_fix_to_value(*p.englishFix) : Value(nullptr));
  json::append_member(o, "addonTexts", p.addonTexts ? addon_texts_to_value(*p.addonTexts) : Value(nullptr));
  json::append_member(o, "launchSetByUs", p.launchSetByUs);
  json::append_member(o, "everPatched", p.everPatched);
  Value lines = Value::array();
  for (const auto& name : p.gameinfoLines) lines.push_back(name);
  json::append_member(o, "gameinfoLines", std::move(lines));
  return json::dump_pretty(o);
}

// Members are read in file order; unknown keys are skipped and missing ones keep the defaults of
// Placements (unset records, false flags, no lines). One failing member fails the whole read.
json::Result<Placements> read_placements(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("invalid type: expected object"));
  Placements p;
  for (const auto& [key, v] : parsed->items()) {
    // A default-constructed Result<void> holds success, so a skipped key passes the check below.
    json::Result<void> r;
    if (key == "deployed")
      r = read_placed_optional(v, key, p.deployed, [](const Value& e) { return read_deployed(e); });
    else if (key == "englishFix")
      r = read_placed_optional(v, key, p.englishFix, [](const Value& e) { return read_english_fix(e); });
    else if (key == "addonTexts")
      r = read_placed_optional(v, key, p.addonTexts, [](const Value& e) { return read_addon_texts(e); });
    else if (key == "launchSetByUs")
      r = read_placed_bool(v, key, p.launchSetByUs);
    else if (key == "everPatched")
      r = read_placed_bool(v, key, p.everPatched);
    else if (key == "gameinfoLines")
      r = read_placed_lines(v, p.gameinfoLines);
    if (!r) return std::unexpected(r.error());
  }
  return p;
}

fsutil::FsResult<void> save_placements(const Library& library) {
  auto now = std::make_shared<const Placements>(placements_of(library));
  // Unchanged since the last write or the load: the disk is not touched and nothing is synced.
  if (library.placements_written && *library.placements_written == *now) return {};
  const std::filesystem::path file = library.data_dir / kPlacementsFile;
  std::error_code ec;
  // A failure here is ignored and left to show up through the write below.
  std::filesystem::create_directories(library.data_dir, ec);
  // On failure the memo is not updated, so the next save compares against the old one and tries
  // again.
  if (auto r = fsutil::write_atomic(file, placements_to_text(*now)); !r) return r;
  // It changes only when the program places or removes something: flushed, as it is what a lost
  // state.json falls back on.
  (void)platform::sync_file(file);
  library.placements_written = std::move(now);
  return {};
}

// A missing or unparseable file leaves the library, its memo included, untouched and answers
// false.
bool load_placements(Library& library) {
  auto text = fsutil::read_file(library.data_dir / kPlacementsFile);
  if (!text) return false;
  auto read = read_placements(*text);
  if (!read) return false;
  library.gameinfo_lines = read->gameinfoLines;
  // A state read from state.json as it was last saved holds the same records, or older ones only
  // when a kill came between the two writes: that gap the state always had.
  const bool take_over = library.recovery.has_value() || library.fresh;
  // Stays false when the state is not taken over, even though the gameinfo lines were just
  // replaced.
  bool changed = false;
  if (take_over) {
    State& s = library.state;
    const Placements before = placements_of(library);
    s.deployed = read->deployed;
    s.englishFix = read->englishFix;
    s.addonTexts = read->addonTexts;
    s.launchSetByUs = read->launchSetByUs;
    s.everPatched = read->everPatched;
    // Compares whole records, so a fresh start whose file holds only nulls and false flags answers
    // false.
    changed = placements_of(library) != before;
  }
  // The memo now holds the file's contents, so the next save writes only if the library's records
  // differ from them.
  library.placements_written = std::make_shared<const Placements>(std::move(*read));
  return changed;
}

// Recorded lines first, then `mod_folder` unless already listed or not a plain name: lines
// ["a","b"] with mod_folder "b" give ["a","b"].
std::vector<std::string> gameinfo_line_folders(const Library& library, std::string_view mod_folder) {
  std::vector<std::string> out;
  auto add = [&](std::string_view name) {
    if (is_valid_mod_folder(name) && std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  };
  for (const auto& name : library.gameinfo_lines) add(name);
  add(mod_folder);
  return out;
}

}  // namespace zelv::library

/*
 * Reads and writes the program's state file. Reading runs one template, `state_from`, over either
 * the parsed tape's `Node` (from text) or a tree `Value` wrapped in `ValueNode`. It walks the root
 * with `read_object` over `kStateKeys` and hands each key to its reader in `kStateFields`;
 * afterwards, mods and trash entries with refused ids or names are dropped and listed. Writing
 * builds the root object in `state_value` and pretty-prints it. The memo overloads splice in a
 * cached text of the mods object, so mods that have not changed are not serialised again. Files
 * are written atomically after their folder is created, and `save_state` only reports failures.
 */
#include "core/library/state_file.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/library/game_records.hpp"
#include "core/library/mod_record.hpp"
#include "core/library/names.hpp"
#include "core/library/profile_record.hpp"
#include "core/library/record_io.hpp"
#include "core/library/settings_record.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// A declared key with no entry in `kStateFields` makes `read_state_field` fail the whole read with
// "no reader".
const std::initializer_list<std::string_view> kStateKeys = {
    "v",           "mods",     "order",   "profiles",   "activeProfile", "settings",      "deployed",
    "migrated",    "trash",    "aliases", "englishFix", "addonTexts",    "launchSetByUs", "trayHintShown",
    "everPatched", "newsSeen", "console", "random",     "health",        "texts",         "seenVersion"};

// Nested readers take the tape's Node or the tree's Value.
const json::Value& native(const json::ValueNode& n) { return n.value(); }
// The tape's `Node` is passed on as it is, so the nested readers get a `Value` on the tree path
// and a `Node` on the tape path.
json::Node native(json::Node n) { return n; }

// An object keyed by mod id whose repeated ids keep their first place and their last record.
template <class T, class N, class Reader>
Result<void> read_id_map(OrderedMap<T>& out, const N& v, Reader&& reader) {
  if (!v.is_object()) return fail("invalid type: expected object");
  // Members are gathered into a local map first, so a failure partway through leaves `out`
  // untouched.
  OrderedMap<T> map;
  map.reserve(v.size());
  auto r = v.each_member([&](std::string_view id, const auto& e) -> Result<void> {
    auto rec = reader(e);
    // The error is tagged with the member's id, so the failure names which entry was bad.
    if (!rec) return fail_at(id, rec.error());
    // `insert_or_assign` keeps an id's first position and replaces its record. For members a, b,
    // a, the order is a, b, and a holds the record from the third member.
    map.insert_or_assign(std::string(id), std::move(*rec));
    return {};
  });
  if (!r) return r;
  out = std::move(map);
  return {};
}

// Leaves out the entries `ok` refuses and lists their keys.
template <class T, class Ok>
void drop_refused(OrderedMap<T>& map, std::vector<std::string>& refused, Ok&& ok) {
  // The first pass only collects the refused keys. When none are refused, the map is left as it is
  // and not copied.
  for (const auto& [id, rec] : map)
    if (!ok(id, rec)) refused.push_back(id);
  if (refused.empty()) return;
  OrderedMap<T> kept;
  kept.reserve(map.size() - refused.size());
  // `ok` is asked a second time for each entry, so it must give the same answer both times for the
  // kept and refused entries to add up to the map.
  for (auto& [id, rec] : map)
    if (ok(id, rec)) kept.insert_or_assign(id, std::move(rec));
  map = std::move(kept);
}

// Index 1 is `removedAt`; any other index is the nested mod record, read by `read_mod` from the
// native form of the node.
template <class N>
Result<TrashEntry> trash_entry_from(const N& value) {
  TrashEntry t;
  auto r = read_record(value, {"mod", "removedAt"}, [&](std::size_t i, const auto& v) -> Result<void> {
    if (i == 1) return set(t.removedAt, v);
    auto mod = read_mod(native(v));
    if (!mod) return std::unexpected(mod.error());
    t.mod = std::move(*mod);
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return t;
}

// Each root key and its reader. Fields are found by their key, so adding or moving a key moves
// nothing else.
template <class N>
struct StateField {
  std::string_view key;
  Result<void> (*read)(State&, const N&);
};

template <class N>
Result<void> read_aliases(State& s, const N& v) {
  if (!v.is_object()) return fail("invalid type: expected object");
  std::map<std::string, std::string> aliases;
  auto r = v.each_member([&](std::string_view from, const N& to) -> Result<void> {
    // Every alias target must be a string; the first one that is not fails the read, tagged with
    // its key.
    if (to.kind() != Kind::String) return fail_at(from, "invalid type: expected string");
    aliases[std::string(from)] = std::string(to.as_string());
    return {};
  });
  if (!r) return r;
  s.aliases = std::move(aliases);
  return {};
}

template <class N>
const StateField<N> kStateFields[] = {
    {"v", [](State& s, const N& v) { return set(s.v, v); }},
    {"mods",
     [](State& s, const N& v) { return read_id_map(s.mods, v, [](const N& e) { return read_mod(native(e)); }); }},
    {"order", [](State& s, const N& v) { return set(s.order, v); }},
    {"profiles",
     [](State& s, const N& v) -> Result<void> {
       auto list = read_profile(native(v));
       if (!list) return std::unexpected(list.error());
       s.profiles = std::move(*list);
       return {};
     }},
    {"activeProfile", [](State& s, const N& v) { return set(s.activeProfile, v); }},
    {"settings",
     [](State& s, const N& v) -> Result<void> {
       auto settings = settings_from_value(native(v));
       if (!settings) return std::unexpected(settings.error());
       s.settings = std::move(*settings);
       return {};
     }},
    {"deployed",
     [](State& s, const N& v) {
       return set_record(s.deployed, v, [](const N& e) { return read_deployed(native(e)); });
     }},
    {"migrated", [](State& s, const N& v) { return set(s.migrated, v); }},
    {"trash",
     [](State& s, const N& v) { return read_id_map(s.trash, v, [](const N& e) { return trash_entry_from(e); }); }},
    {"aliases", read_aliases<N>},
    {"englishFix",
     [](State& s, const N& v) {
       return set_record(s.englishFix, v, [](const N& e) { return read_english_fix(native(e)); });
     }},
    {"addonTexts",
     [](State& s, const N& v) {
       return set_record(s.addonTexts, v, [](const N& e) { return read_addon_texts(native(e)); });
     }},
    {"launchSetByUs", [](State& s, const N& v) { return set(s.launchSetByUs, v); }},
    {"trayHintShown", [](State& s, const N& v) { return set(s.trayHintShown, v); }},
    {"everPatched", [](State& s, const N& v) { return set(s.everPatched, v); }},
    {"newsSeen", [](State& s, const N& v) { return set(s.newsSeen, v); }},
    {"console",
     [](State& s, const N& v) {
       return set_record(s.console, v, [](const N& e) { return read_console_state(native(e)); });
     }},
    {"random",
     [](State& s, const N& v) {
       return set_record(s.random, v, [](const N& e) { return read_random_state(native(e)); });
     }},
    {"health",
     [](State& s, const N& v) {
       return set_record(s.health, v, [](const N& e) { return read_health_state(native(e)); });
     }},
    {"texts",
     [](State& s, const N& v) {
       return set_record(s.texts, v, [](const N& e) { return read_texts_state(native(e)); });
     }},
    {"seenVersion", [](State& s, const N& v) { return set(s.seenVersion, v); }},
};

// This is a linear scan of about twenty entries for each key read, matching the key text exactly.
template <class N>
Result<void> read_state_field(State& s, std::string_view key, const N& v) {
  for (const auto& field : kStateFields<N>) {
    if (field.key == key) return field.read(s, v);
  }
  return fail(fmt::format("no reader for `{}`", key));
}

template <class N>
Result<ReadStateResult> state_from(const N& root) {
  // Starts from `default_state()` so that absent keys keep their defaults; both refused lists
  // start empty.
  ReadStateResult out{default_state(), {}, {}};
  State& s = out.state;
  auto r = read_object(root, kStateKeys, &s.other_keys,
                       [&](std::size_t i, const N& v) { return read_state_field(s, *(kStateKeys.begin() + i), v); });
  if (!r) return std::unexpected(r.error());
  // A mod id names the mod's folder and its unit and preview names name files in it.
  drop_refused(s.mods, out.refused_mods,
               [](const std::string& id, const ModRec& m) { return is_valid_mod_id(id) && has_valid_names(m); });
  drop_refused(s.trash, out.refused_trash, [](const std::string& id, const TrashEntry& t) {
    return is_valid_mod_id(id) && has_valid_names(t.mod);
  });
  return out;
}

}  // namespace

json::Result<TrashEntry> read_trash_entry(const json::Value& value) { return trash_entry_from(json::ValueNode(value)); }

json::Result<ReadStateResult> read_state_value(const json::Value& root) { return state_from(json::ValueNode(root)); }

// Parses into a tape and reads from its root, without building a tree.
json::Result<ReadStateResult> read_state(std::string_view text) {
  auto tape = json::parse_tape(text);
  if (!tape) return std::unexpected(tape.error());
  return state_from(tape->root());
}

// Always writes the object form: `mod` first, then `removedAt`.
json::Value trash_entry_to_value(const TrashEntry& entry) {
  Value o = Value::object();
  put(o, "mod", mod_to_value(entry.mod));
  put(o, "removedAt", entry.removedAt);
  return o;
}

namespace {

// The state's object; with `with_mods` false its "mods" member is left empty (filled in as text).
json::Value state_value(const State& s, bool with_mods) {
  // Keys are written in the order of these `put` calls. `state_text` relies on "mods" coming right
  // after "v" to find its placeholder.
  Value o = Value::object();
  o.get_ref<json::Object&>().reserve(kStateKeys.size() + s.other_keys.size());
  put(o, "v", s.v);
  Value mods = Value::object();
  // With `with_mods` false, the empty object stays in place and becomes the "{}" that `state_text`
  // replaces with the memo's text.
  if (with_mods) {
    mods.get_ref<json::Object&>().reserve(s.mods.size());
    for (const auto& [id, m] : s.mods) put(mods, id, mod_to_value(m));
  }
  put(o, "mods", std::move(mods));
  put(o, "order", string_array(s.order));
  write_profiles(o, s.profiles);
  put(o, "activeProfile", s.activeProfile);
  put(o, "settings", settings_to_value(s.settings));
  // `deployed` is always present and written as null when absent, while the optional records below
  // are left out entirely when unset.
  put(o, "deployed", s.deployed ? deployed_to_value(*s.deployed) : Value(nullptr));
  put(o, "migrated", s.migrated);
  Value trash = Value::object();
  for (const auto& [id, t] : s.trash) put(trash, id, trash_entry_to_value(t));
  put(o, "trash", std::move(trash));
  Value aliases = Value::object();
  for (const auto& [from, to] : s.aliases) put(aliases, from, to);
  put(o, "aliases", std::move(aliases));
  if (s.englishFix) put(o, "englishFix", english_fix_to_value(*s.englishFix));
  if (s.addonTexts) put(o, "addonTexts", addon_texts_to_value(*s.addonTexts));
  // These flags are written only when true, so a false flag leaves no key in the file.
  if (s.launchSetByUs) put(o, "launchSetByUs", true);
  if (s.trayHintShown) put(o, "trayHintShown", true);
  if (s.everPatched) put(o, "everPatched", true);
  if (s.newsSeen) put(o, "newsSeen", *s.newsSeen);
  if (s.console) write_console(o, s.console);
  if (s.random) write_random(o, s.random);
  if (s.health) write_health(o, s.health);
  if (s.texts) write_texts(o, s.texts);
  if (s.seenVersion) put(o, "seenVersion", *s.seenVersion);
  // The undeclared keys kept from reading go last.
  put_other(o, s.other_keys, kStateKeys);
  return o;
}

// Compares ids and records pair by pair in order. The same mods in a different order count as
// different and force a new text.
bool same_mods(const OrderedMap<ModRec>& a, const OrderedMap<ModRec>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !(i->second == j->second)) return false;
  return true;
}

// The "mods" object as the pretty text holds it one level deep.
std::string mods_text(const OrderedMap<ModRec>& mods) {
  Value o = Value::object();
  o.get_ref<json::Object&>().reserve(mods.size());
  for (const auto& [id, m] : mods) put(o, id, mod_to_value(m));
  return json::dump_pretty_nested(o);
}

}  // namespace

json::Value state_to_value(const State& s) { return state_value(s, true); }

namespace {

// The text of state.json in pieces: everything but the mods, and the mods' text from the memo.
struct StateText {
  std::string rest;
  std::shared_ptr<const ModsTextMemo> mods = nullptr;  // none: `rest` is the whole text
  std::size_t open = 0, close = 0;                     // the "{}" of "mods" in `rest`

  // With a memo, the text is three pieces: the part of `rest` before "{}", the memo's mods text,
  // and the part after "{}". The views point into `rest` and the memo, so both must outlive the
  // pieces.
  std::vector<std::string_view> pieces() const {
    const std::string_view r = rest;
    if (!mods) return {r};
    return {r.substr(0, open), mods->text, r.substr(close)};
  }
};

StateText state_text(const State& state, std::shared_ptr<const ModsTextMemo>& memo) {
  // With no mods, the plain writer is used and the memo is left as it was.
  if (state.mods.size() == 0) return {state_to_text(state)};
  // A new memo is made when there is none or when the mods differ in any id, position or record;
  // otherwise its text is reused as it is.
  if (!memo || !same_mods(memo->mods, state.mods))
    memo = std::make_shared<const ModsTextMemo>(ModsTextMemo{state.mods, mods_text(state.mods)});
  std::string rest = json::dump_pretty(state_value(state, false));
  // "mods" follows "v", a number: its empty object is the first "{}" of the text.
  constexpr std::string_view kEmpty = "\n \"mods\": {}";
  const std::size_t at = rest.find(kEmpty);
  // If the placeholder is not found, the whole text is written without splicing, though the memo
  // may already have been replaced above.
  if (at == std::string::npos) return {state_to_text(state)};
  // `kEmpty` is 12 characters long. If it is found at 10, `open` is 20 (the '{') and `close` is 22
  // (just past the '}'), so the pieces leave out exactly the "{}".
  return {std::move(rest), memo, at + kEmpty.size() - 2, at + kEmpty.size()};
}

}  // namespace

std::string state_to_text(const State& state, std::shared_ptr<const ModsTextMemo>& memo) {
  const StateText text = state_text(state, memo);
  std::string out;
  // The reserve counts all of `rest` plus the mods text, which covers the joined result (the "{}"
  // left out is two bytes less).
  out.reserve(text.rest.size() + (text.mods ? text.mods->text.size() : 0));
  for (const std::string_view piece : text.pieces()) out += piece;
  return out;
}

std::string state_to_text(const State& state) {
  // Growing the text while it is written would copy it again and again: reserve about enough.
  std::size_t enabled = 0;
  for (const auto& p : state.profiles) enabled += p.enabled.size();
  // For example, 100 mods, an empty trash, 100 order entries, one profile with 50 enabled, and no
  // deployed or health records give 8192 + 102400 + 32 × 150 = 115392 bytes.
  std::size_t estimate = 8192 + 1024 * (state.mods.size() + state.trash.size()) + 32 * (state.order.size() + enabled) +
                         (state.deployed ? 256 * state.deployed->files.size() : 0) +
                         (state.health ? 192 * state.health->mods.size() : 0);
  std::string out;
  out.reserve(estimate);
  json::dump_pretty_to(out, state_to_value(state));
  return out;
}

namespace {

fsutil::FsResult<void> write_state_text(const std::filesystem::path& state_path,
                                        std::span<const std::string_view> pieces) {
  std::error_code ec;
  // A bare file name has no parent, so no folder is made; a folder that cannot be made fails
  // before any write.
  if (state_path.has_parent_path()) {
    std::filesystem::create_directories(state_path.parent_path(), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  }
  return fsutil::write_atomic(state_path, pieces);
}

void report_save(const fsutil::FsResult<void>& r) {
  if (r) return;
  std::string line = "save state: " + r.error().text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// The single text is passed as a one-piece span to the same writer that the memo overload uses.
fsutil::FsResult<void> write_state_file(const std::filesystem::path& state_path, const State& state) {
  const std::string text = state_to_text(state);
  const std::string_view piece = text;
  return write_state_text(state_path, std::span(&piece, 1));
}

fsutil::FsResult<void> write_state_file(const std::filesystem::path& state_path, const State& state,
                                        std::shared_ptr<const ModsTextMemo>& memo) {
  // The mods' text is megabytes long in a large library: it is written as it is, not copied.
  const StateText text = state_text(state, memo);
  // `pieces()` views `text.rest` and the memo's text, and `text` keeps both alive until the write
  // returns.
  return write_state_text(state_path, text.pieces());
}

void save_state(const std::filesystem::path& state_path, const State& state) {
  report_save(write_state_file(state_path, state));
}

void save_state(const std::filesystem::path& state_path, const State& state,
                std::shared_ptr<const ModsTextMemo>& memo) {
  report_save(write_state_file(state_path, state, memo));
}

}  // namespace zelv::library

/*
 * Keeps the undo history: a newest-first list of entries, each holding a snapshot of the mod
 * order, each profile's enabled list and the active profile. The history is saved to its own file
 * as a pretty JSON array. push_history snapshots the current state and saves, and it folds a quick
 * run of same-kind changes into one entry. undo records an entry of its own; apply_snapshot then
 * brings trashed mods back, rebuilds the order and the profiles, and saves state. Saving reuses
 * each unchanged entry's text from a memo keyed by id and checked by hash, and writes the pieces
 * without joining them.
 */
#include "core/library/history.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "core/fsutil/fsutil.hpp"
#include "core/json/tape.hpp"
#include "core/library/load.hpp"
#include "core/library/profile_record.hpp"
#include "core/library/record_io.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::library {
namespace {

using namespace detail;

// The order of these keys matches the indices in read_entry's switch; `snap` is the last key and
// so the default case.
const std::initializer_list<std::string_view> kEntryKeys = {"id", "at", "label", "kind", "snap"};
// The longest alias chain resolve_alias follows. A chain that loops ends after this many steps.
constexpr int kAliasSteps = 10;

Result<HistoryEntry> read_entry(json::Node value) {
  HistoryEntry e;
  auto r = read_record(value, kEntryKeys, [&](std::size_t i, json::Node v) -> Result<void> {
    switch (i) {
      case 0: return set(e.id, v);
      case 1: return set(e.at, v);
      case 2: return set(e.label, v);
      case 3: return set(e.kind, v);
      default: {
        auto snap = read_snapshot(v);
        if (!snap) return std::unexpected(snap.error());
        e.snap = std::move(*snap);
        return {};
      }
    }
  });
  if (!r) return std::unexpected(r.error());
  return e;
}

// now - at, without overflow for any stored time.
__int128 elapsed(std::int64_t now, std::int64_t at) { return static_cast<__int128>(now) - at; }

Snapshot take_snapshot(const State& s) {
  // Only the order, each profile's id, name, enabled list and builtin flag, and the active profile
  // are copied. Every other profile field stays at its default in the copy.
  Snapshot snap;
  snap.order = s.order;
  snap.profiles.reserve(s.profiles.size());
  for (const auto& p : s.profiles) {
    Profile copy;
    copy.id = p.id;
    copy.name = p.name;
    copy.enabled = p.enabled;
    copy.builtin = p.builtin;
    snap.profiles.push_back(std::move(copy));
  }
  snap.activeProfile = s.activeProfile;
  return snap;
}

}  // namespace

json::Result<std::vector<HistoryEntry>> read_history(std::string_view text) {
  auto tape = json::parse_tape(text);
  if (!tape) return std::unexpected(tape.error());
  std::vector<HistoryEntry> list;
  // One bad entry fails the whole history, so nothing is returned partly read.
  auto r = read_array(tape->root(), [&](std::size_t, json::Node e) -> Result<void> {
    auto entry = read_entry(e);
    if (!entry) return std::unexpected(entry.error());
    list.push_back(std::move(*entry));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return list;
}

json::Value history_entry_to_value(const HistoryEntry& e) {
  Value o = Value::object();
  put(o, "id", e.id);
  put(o, "at", e.at);
  put(o, "label", e.label);
  put(o, "kind", optional_string(e.kind));
  put(o, "snap", snapshot_to_value(e.snap));
  return o;
}

namespace {

// A hash of everything an entry's text is written from.
std::uint64_t entry_hash(const HistoryEntry& e) {
  // Each string is mixed as its std::hash and its length, and each list as its count followed by
  // its items. Moving text from one field into its neighbour therefore changes the hash.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL + (h >> 29); };
  auto text = [&mix](std::string_view s) {
    mix(std::hash<std::string_view>{}(s));
    mix(s.size());
  };
  auto list = [&](const std::vector<std::string>& items) {
    mix(items.size());
    for (const auto& i : items) text(i);
  };
  text(e.id);
  mix(static_cast<std::uint64_t>(e.at));
  text(e.label);
  mix(e.kind.has_value());
  // Whether a kind is present is mixed before its text, so an unset kind and an empty kind hash
  // differently.
  if (e.kind) text(*e.kind);
  list(e.snap.order);
  mix(e.snap.profiles.size());
  for (const auto& p : e.snap.profiles) {
    text(p.id);
    text(p.name);
    list(p.enabled);
    mix(p.builtin);
    // A profile read from the file may carry extra keys. They are mixed as their compact dump, and
    // an empty set of keys is mixed as an empty string.
    text(p.other_keys.empty() ? std::string() : json::dump_compact(p.other_keys));
  }
  text(e.snap.activeProfile);
  return h;
}

// The entry as it stands one level deep in the file's array.
std::string entry_text(const HistoryEntry& e) { return json::dump_pretty_nested(history_entry_to_value(e)); }

using Texts = std::vector<std::shared_ptr<const std::string>>;

// The array as dump_pretty writes it, in pieces: the entries' texts (which must outlive the pieces)
// and what stands between them.
std::vector<std::string_view> array_pieces(const Texts& texts) {
  // For two texts the pieces are "[\n ", t0, ",\n ", t1, "\n]". An empty history writes just "[]".
  if (texts.empty()) return {"[]"};
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    pieces.emplace_back(i == 0 ? "[\n " : ",\n ");
    pieces.emplace_back(*texts[i]);
  }
  pieces.emplace_back("\n]");
  return pieces;
}

// Each entry's text, from the library's memo when the entry is unchanged.
Texts entry_texts(const Library& library) {
  auto& memo = library.history_texts;
  // The memo is rebuilt on each save and then swapped in, so ids no longer in the history drop out
  // of it.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::shared_ptr<const std::string>>> kept;
  Texts texts;
  texts.reserve(library.history.size());
  for (const auto& e : library.history) {
    const std::uint64_t hash = entry_hash(e);
    std::shared_ptr<const std::string> text;
    // A text is reused only when both the id and the hash match; an edited entry is dumped again.
    if (auto it = memo.find(e.id); it != memo.end() && it->second.first == hash)
      text = it->second.second;
    else
      text = std::make_shared<const std::string>(entry_text(e));
    kept.insert_or_assign(e.id, std::pair{hash, text});
    texts.push_back(std::move(text));
  }
  memo = std::move(kept);  // entries no longer held are forgotten
  return texts;
}

}  // namespace

std::string history_to_text(const std::vector<HistoryEntry>& history) {
  Texts texts;
  texts.reserve(history.size());
  // No memo is used here: every entry is dumped fresh and the pieces are joined into one string.
  for (const auto& e : history) texts.push_back(std::make_shared<const std::string>(entry_text(e)));
  std::string out;
  for (const std::string_view piece : array_pieces(texts)) out += piece;
  return out;
}

void save_history(const Library& library) {
  const auto& path = library.history_path;
  // If the directory cannot be created, the save is skipped silently and the file keeps its
  // earlier contents.
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return;
  }
  // The file is megabytes long in a large library: its pieces are written as they are, not joined.
  const Texts texts = entry_texts(library);
  (void)fsutil::write_atomic(path, array_pieces(texts));
}

void push_history(Library& library, std::string_view label, std::optional<std::string_view> kind) {
  const std::int64_t now = fsutil::now_ms();
  auto& history = library.history;
  // Folding needs a kind on both entries, the same kind, and at most kHistoryFoldMs since the
  // front entry's time. Each fold moves that time to now, so a run of changes keeps folding as
  // long as each gap stays within the limit. The label of a folded call is dropped.
  if (kind && !history.empty() && history.front().kind && *history.front().kind == *kind &&
      elapsed(now, history.front().at) <= kHistoryFoldMs) {
    // One run of the same change (a drag's reorders) stays one step, undone to before its first.
    history.front().at = now;
  } else {
    HistoryEntry e;
    e.id = fsutil::new_id("h");
    e.at = now;
    // Invalid UTF-8 in the label is replaced lossily, and the result is cut with utf8_prefix at
    // kHistoryLabelMax.
    std::string text = util::is_valid_utf8(label) ? std::string(label) : util::utf8_lossy(label);
    e.label = std::string(util::utf8_prefix(text, kHistoryLabelMax));
    if (kind) e.kind = std::string(*kind);
    e.snap = take_snapshot(library.state);
    history.insert(history.begin(), std::move(e));
    // The list is newest first, so trimming it drops the oldest entries.
    if (history.size() > kHistoryMax) history.resize(kHistoryMax);
  }
  // The history is saved on both paths, so a fold's new time also reaches the file.
  save_history(library);
}

std::string resolve_alias(const State& state, std::string_view id) {
  std::string current(id);
  // With aliases a→b and b→c, "a" resolves to "c". An id with no alias comes back unchanged.
  for (int steps = 0; steps < kAliasSteps; ++steps) {
    auto it = state.aliases.find(current);
    if (it == state.aliases.end()) break;
    current = it->second;
  }
  return current;
}

std::vector<std::string> apply_snapshot(Library& library, const Snapshot& snapshot) {
  State& s = library.state;

  std::vector<std::string> resolved;
  resolved.reserve(snapshot.order.size());
  for (const auto& id : snapshot.order) resolved.push_back(resolve_alias(s, id));

  // Mods the snapshot names that were removed since come back from the trash first.
  std::vector<std::string> wanted = resolved;
  for (const auto& p : snapshot.profiles)
    for (const auto& id : p.enabled) wanted.push_back(resolve_alias(s, id));
  std::vector<std::string> restored;
  std::unordered_set<std::string> seen;
  for (const auto& id : wanted) {
    // Each id is considered once. A mod that is already present, or one that is not in the trash,
    // needs no restore.
    if (!seen.insert(id).second) continue;
    if (s.mods.contains(id) || !s.trash.contains(id)) continue;
    // The trash keys were checked at load to be plain folder names.
    if (fsutil::rename_with_retry(library.trash_dir / id, library.library_dir / id)) continue;  // stays in the trash
    TrashEntry entry = std::move(*s.trash.find(id));
    s.trash.erase(id);
    restored.push_back(entry.mod.name);
    s.mods.insert_or_assign(id, std::move(entry.mod));
    s.order.push_back(id);
    // State is saved after each restore, so the file records a mod as soon as its folder has moved
    // back.
    save_state(library);
  }

  std::vector<std::string> order;
  order.reserve(s.order.size());
  std::unordered_set<std::string> taken;
  // The snapshot's order comes first, skipping mods that no longer exist and any repeats; mods
  // added since then follow in their current order. For a snapshot of [x, y] and a current order
  // of [y, z, x], the result is [x, y, z].
  for (const auto& id : resolved)
    if (s.mods.contains(id) && taken.insert(id).second) order.push_back(id);
  for (const auto& id : s.order)
    if (taken.insert(id).second) order.push_back(id);
  s.order = std::move(order);

  for (const auto& snap_profile : snapshot.profiles) {
    std::unordered_set<std::string> want;
    for (const auto& id : snap_profile.enabled) {
      std::string r = resolve_alias(s, id);
      if (s.mods.contains(r)) want.insert(std::move(r));
    }
    auto it =
        std::find_if(s.profiles.begin(), s.profiles.end(), [&](const Profile& p) { return p.id == snap_profile.id; });
    // A profile deleted since the snapshot is recreated just before the profile with id "clean",
    // or at the front when there is none.
    if (it == s.profiles.end()) {
      Profile created;
      created.id = snap_profile.id;
      created.name = snap_profile.name;
      auto clean = std::find_if(s.profiles.begin(), s.profiles.end(), [](const Profile& p) { return p.id == "clean"; });
      it = s.profiles.insert(clean == s.profiles.end() ? s.profiles.begin() : clean, std::move(created));
    }
    // A builtin profile keeps its current name; only its enabled list is taken from the snapshot.
    if (!it->builtin) it->name = snap_profile.name;
    it->enabled.clear();
    // The enabled list follows the new order. Ids that resolve to no existing mod were already
    // left out of `want`.
    for (const auto& id : s.order)
      if (want.contains(id)) it->enabled.push_back(id);
  }

  // Every profile, including those the snapshot does not name, has its enabled list put in the new
  // order. The set drops repeats, and any id not in the order is dropped.
  for (auto& p : s.profiles) {
    std::unordered_set<std::string_view> on(p.enabled.begin(), p.enabled.end());
    std::vector<std::string> enabled;
    enabled.reserve(on.size());
    for (const auto& id : s.order)
      if (on.contains(id)) enabled.push_back(id);
    p.enabled = std::move(enabled);
  }

  // The active profile changes only when a profile with the snapshot's id exists. After the loop
  // above, that is the case whenever the snapshot lists that profile.
  if (std::any_of(s.profiles.begin(), s.profiles.end(),
                  [&](const Profile& p) { return p.id == snapshot.activeProfile; }))
    s.activeProfile = snapshot.activeProfile;

  save_state(library);
  return restored;
}

// Each listed entry has only its id, time and label; the snapshots are left out.
json::Value history_list(const Library& library) {
  Value arr = Value::array();
  auto& a = arr.get_ref<json::Array&>();
  a.reserve(library.history.size());
  for (const auto& e : library.history) {
    Value o = Value::object();
    put(o, "id", e.id);
    put(o, "at", e.at);
    put(o, "label", e.label);
    a.push_back(std::move(o));
  }
  return arr;
}

std::optional<UndoOutcome> undo(Library& library, std::optional<std::string_view> id) {
  const auto& history = library.history;
  auto it = history.begin();
  // With no id, or an empty one, the newest entry is undone. An unknown id returns nothing and
  // changes nothing.
  if (id && !id->empty())
    it = std::find_if(history.begin(), history.end(), [&](const HistoryEntry& e) { return e.id == *id; });
  if (it == history.end()) return std::nullopt;

  // A copy: the push below may drop the entry from the list (the 40th of 40).
  UndoOutcome out{*it, {}, {}};
  // The undo is recorded first, with no kind, so it never folds. Its snapshot holds the state
  // before the restore, which lets the undo itself be undone.
  push_history(library, i18n::tr("Отмена: {0}", {out.undone.label}));
  out.restored = apply_snapshot(library, out.undone.snap);

  out.message = i18n::tr("Вернул как было до «{0}»", {out.undone.label});
  // The names of any mods brought back from the trash are appended to the message, separated by
  // commas.
  if (!out.restored.empty()) {
    std::string names;
    for (const auto& n : out.restored) {
      if (!names.empty()) names += ", ";
      names += n;
    }
    out.message += i18n::tr(" · из корзины: {0}", {names});
  }
  return out;
}

}  // namespace zelv::library

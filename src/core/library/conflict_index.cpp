/*
 * Keeps, for an ordered list of mods, which mod wins each file path and what every later mod
 * loses, and updates that after small changes instead of rebuilding. An open-addressing table maps
 * each path to a linked list of the mods that hold it, stored in a node pool with a free list.
 * Entries are numbered by serial and never erased, while order_ and pos_ give each present entry
 * its position. The constructor computes every loss in one pass; update applies additions,
 * removals and re-enablings and recomputes only the mods behind a changed one; conflicts reads the
 * stored losses in order.
 */
#include "core/library/conflict_index.hpp"

#include <functional>
#include <unordered_map>

#include "core/library/operations.hpp"

namespace zelv::library {

ConflictIndex::ConflictIndex(std::vector<Mod> mods) {
  std::size_t total = 0;
  for (const Mod& m : mods) total += m.paths->size();
  std::size_t cap = 16;
  while (cap < total * 2) cap *= 2;
  slots_.resize(cap);
  nodes_.reserve(total);
  entries_.reserve(mods.size());
  for (Mod& m : mods) entries_.push_back({std::move(m), {}, true});
  order_.resize(entries_.size());
  for (std::uint32_t n = 0; n < order_.size(); ++n) order_[n] = n;
  set_positions();
  serial_of_.reserve(entries_.size());

  // One pass in order: the first mod met with a path owns it, as in the definition.
  std::unordered_map<std::uint32_t, std::size_t> pairs;  // winner -> index in the loser's list
  for (std::uint32_t n = 0; n < entries_.size(); ++n) {
    Entry& e = entries_[n];
    // A repeated id blocks every later update, because serial_of_ keeps only the first entry for
    // it.
    if (!serial_of_.try_emplace(e.mod.id, n).second) repeated_id_ = true;
    // pairs groups this mod's losses by winner, so it is reset for each mod.
    pairs.clear();
    for (const std::string& path : *e.mod.paths) {
      Slot& s = slot_of(path);
      std::uint32_t owner = n;
      // The first holder of a path is its owner and stays at the head of the list.
      if (s.head == kNone) {
        s.head = new_node(n, kNone);
      } else {
        owner = nodes_[s.head].mod;
        // New holders go right behind the owner: the newest is there when a mod lists a path twice.
        const std::uint32_t second = nodes_[s.head].next;
        if (owner != n && (second == kNone || nodes_[second].mod != n)) nodes_[s.head].next = new_node(n, second);
      }
      // A mod that lists a path it owns twice never counts as losing it.
      if (owner != n) note(e.lost, pairs, owner, path);
    }
  }
}

void ConflictIndex::note(std::vector<FileConflict>& lost, std::unordered_map<std::uint32_t, std::size_t>& pairs,
                         std::uint32_t owner, const std::string& path) const {
  // There is one FileConflict per winner: the first lost path adds it, and later ones raise the
  // count and add sample names up to kConflictSamples. The loser is left empty until conflicts()
  // fills it in.
  auto [it, added] = pairs.try_emplace(owner, lost.size());
  if (added) lost.push_back(FileConflict{entries_[owner].mod.id, {}, {}, 0});
  FileConflict& c = lost[it->second];
  ++c.count;
  if (c.files.size() < kConflictSamples) c.files.push_back(path);
}

std::uint32_t ConflictIndex::new_node(std::uint32_t mod, std::uint32_t next) {
  // Nodes freed by remove_holder are reused before the pool grows.
  if (free_ != kNone) {
    const std::uint32_t n = free_;
    free_ = nodes_[n].next;
    nodes_[n] = {mod, next};
    return n;
  }
  nodes_.push_back({mod, next});
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

ConflictIndex::Slot& ConflictIndex::slot_of(const std::string& path) {
  // Growth is checked before the probe, as if every call inserted, so the table stays at most half
  // full; a reference returned by an earlier call is invalid after a growth.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t h = std::hash<std::string_view>{}(path);
  // The upper half of the hash is kept as a tag, so most mismatches are rejected without comparing
  // strings.
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.path) {
      // Slots are never emptied, because remove_holder only unlinks nodes, so a probe never meets
      // a gap that would hide a later slot.
      s = Slot{&path, tag, kNone};
      ++used_;
      return s;
    }
    if (s.tag == tag && *s.path == path) return s;
  }
}

void ConflictIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.path) continue;
    // The tag is kept as stored; only the position is recomputed under the larger mask.
    const std::size_t h = std::hash<std::string_view>{}(*s.path);
    std::size_t i = h & mask;
    while (slots_[i].path) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void ConflictIndex::set_positions() {
  pos_.assign(entries_.size(), kNone);
  // Entries missing from the order keep kNone, which exceeds every position, so they never win in
  // recompute and are skipped by sharers_after.
  for (std::uint32_t p = 0; p < order_.size(); ++p) pos_[order_[p]] = p;
}

void ConflictIndex::add_holder(std::uint32_t serial) {
  for (const std::string& path : *entries_[serial].mod.paths) {
    Slot& s = slot_of(path);
    bool held = false;
    // The holder list is scanned first, so a mod added again still has one node per path.
    for (std::uint32_t n = s.head; n != kNone && !held; n = nodes_[n].next) held = nodes_[n].mod == serial;
    // A returning mod goes to the head; the order within the list does not matter here, since
    // recompute picks the winner by position.
    if (!held) s.head = new_node(serial, s.head);
  }
}

void ConflictIndex::remove_holder(std::uint32_t serial) {
  for (const std::string& path : *entries_[serial].mod.paths) {
    Slot& s = slot_of(path);
    // link points at the field that holds the current node, so unlinking the head and unlinking an
    // inner node are the same step.
    for (std::uint32_t* link = &s.head; *link != kNone; link = &nodes_[*link].next) {
      if (nodes_[*link].mod != serial) continue;
      const std::uint32_t gone = *link;
      *link = nodes_[gone].next;
      nodes_[gone].next = free_;
      free_ = gone;
      break;
    }
  }
}

void ConflictIndex::sharers_after(std::uint32_t serial, std::vector<std::uint32_t>& out, std::vector<char>& seen) {
  const std::uint32_t at = pos_[serial];
  for (const std::string& path : *entries_[serial].mod.paths) {
    for (std::uint32_t n = slot_of(path).head; n != kNone; n = nodes_[n].next) {
      const std::uint32_t m = nodes_[n].mod;
      // Only present mods behind serial can have lost a path to it or win one back from it.
      if (m == serial || pos_[m] == kNone || pos_[m] < at || seen[m]) continue;
      seen[m] = 1;
      out.push_back(m);
    }
  }
}

void ConflictIndex::recompute(std::uint32_t serial) {
  Entry& e = entries_[serial];
  e.lost.clear();
  std::unordered_map<std::uint32_t, std::size_t> pairs;
  for (const std::string& path : *e.mod.paths) {
    std::uint32_t owner = serial;
    for (std::uint32_t n = slot_of(path).head; n != kNone; n = nodes_[n].next) {
      const std::uint32_t m = nodes_[n].mod;
      // The winner is the present holder with the smallest position, or serial itself when none
      // comes before it.
      if (pos_[m] < pos_[owner]) owner = m;
    }
    if (owner != serial) note(e.lost, pairs, owner, path);
  }
}

bool ConflictIndex::update(const std::vector<Mod>& mods) {
  constexpr std::size_t kMostChanges = 16;
  if (repeated_id_) return false;
  // Every refusal below happens before any member changes, so a false leaves the index as it was.
  std::vector<std::uint32_t> next_order;
  next_order.reserve(mods.size());
  std::vector<Mod> fresh;  // mods never indexed
  std::vector<char> kept(entries_.size(), 0);
  std::size_t added = 0;
  for (const Mod& m : mods) {
    auto it = serial_of_.find(m.id);
    if (it == serial_of_.end()) {
      // Numbered after every known entry, in the order met.
      next_order.push_back(static_cast<std::uint32_t>(entries_.size() + fresh.size()));
      fresh.push_back(m);
      ++added;
      continue;
    }
    const Entry& e = entries_[it->second];
    if (e.mod.paths != m.paths || kept[it->second]) return false;  // a re-read list, or an id twice
    kept[it->second] = 1;
    // A known entry that was absent counts as a change, like a new mod, since it has to be
    // switched on again.
    if (!e.present) ++added;
    next_order.push_back(it->second);
  }
  std::vector<std::uint32_t> removed;
  for (std::uint32_t s : order_)
    if (!kept[s]) removed.push_back(s);
  // For example, 10 new mods and 7 removed ones make 17 changes, more than 16, and are refused.
  if (added + removed.size() > kMostChanges) return false;
  // The mods present before and after keep their relative order.
  std::size_t i = 0;
  for (std::uint32_t s : next_order) {
    if (s >= entries_.size() || !entries_[s].present) continue;
    while (i < order_.size() && !kept[order_[i]]) ++i;
    // [A, B, C] becoming [A, D, C] with B removed passes, since D is new and B is skipped, while
    // [A, B] becoming [B, A] fails at B.
    if (i == order_.size() || order_[i] != s) return false;
    ++i;
  }

  // The mods that may lose a path to a removed mod or win one back: the holders of its paths
  // behind it.
  std::vector<std::uint32_t> affected;
  std::vector<char> seen(entries_.size() + fresh.size(), 0);
  // sharers_after runs before the holders are unlinked and while pos_ still places the removed
  // mods at their old positions.
  for (std::uint32_t s : removed) sharers_after(s, affected, seen);
  for (std::uint32_t s : removed) {
    remove_holder(s);
    entries_[s].present = false;
    entries_[s].lost.clear();
  }
  for (Mod& m : fresh) {
    serial_of_.emplace(m.id, static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back({std::move(m), {}, false});
  }
  order_ = std::move(next_order);
  set_positions();
  std::vector<std::uint32_t> newly;
  for (std::uint32_t s : order_) {
    if (entries_[s].present) continue;
    entries_[s].present = true;
    add_holder(s);
    newly.push_back(s);
  }
  // A mod switched on: its own conflicts, and those of the holders of its paths behind it.
  for (std::uint32_t s : newly) {
    if (!seen[s]) {
      seen[s] = 1;
      affected.push_back(s);
    }
    sharers_after(s, affected, seen);
  }
  for (std::uint32_t s : affected)
    if (entries_[s].present) recompute(s);
  return true;
}

std::vector<FileConflict> ConflictIndex::conflicts() const {
  std::vector<FileConflict> out;
  for (std::uint32_t s : order_) {
    for (const FileConflict& c : entries_[s].lost) {
      out.push_back(c);
      // The stored records leave the loser empty; it is set here from the entry they belong to, in
      // the current order.
      out.back().loser = entries_[s].mod.id;
    }
  }
  return out;
}

}  // namespace zelv::library

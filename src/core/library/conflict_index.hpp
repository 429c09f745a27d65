#pragma once
// The file conflicts between the enabled mods, kept up to date as mods are switched: which mods
// hold each path, and each mod's conflicts as the loser. Switching one mod recomputes only the
// mods that share a path with it; the answer is the one a computation from scratch gives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelv::library {

struct FileConflict;
using PathList = std::shared_ptr<const std::vector<std::string>>;

// Samples kept per conflict.
inline constexpr std::size_t kConflictSamples = 6;

class ConflictIndex {
 public:
  struct Mod {
    std::string id;
    PathList paths;
  };

  // Indexes the mods (strongest first).
  explicit ConflictIndex(std::vector<Mod> mods);

  // Brings the index to `mods` when they differ from the indexed ones by a few mods switched on or
  // off (the others in the same relative order, with the same path lists); false, with the index
  // unchanged, otherwise.
  bool update(const std::vector<Mod>& mods);

  // One record per (winner, loser) pair, in the order a pass over the mods and their paths meets
  // them.
  std::vector<FileConflict> conflicts() const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    const std::string* path = nullptr;
    std::uint32_t tag = 0;
    std::uint32_t head = kNone;  // first holder node; the first holder of a full build is the owner
  };
  struct Node {
    std::uint32_t mod = 0;  // serial
    std::uint32_t next = kNone;
  };
  struct Entry {
    Mod mod;
    std::vector<FileConflict> lost;  // this mod's conflicts as the loser, in the order met
    bool present = false;
  };

  Slot& slot_of(const std::string& path);
  void grow();
  std::uint32_t new_node(std::uint32_t mod, std::uint32_t next);
  void add_holder(std::uint32_t serial);
  void remove_holder(std::uint32_t serial);
  // Adds the present mods behind `serial` that hold one of its paths and are not `seen` yet.
  void sharers_after(std::uint32_t serial, std::vector<std::uint32_t>& out, std::vector<char>& seen);
  // Counts one shared path of a loser against its winner.
  void note(std::vector<FileConflict>& lost, std::unordered_map<std::uint32_t, std::size_t>& pairs, std::uint32_t owner,
            const std::string& path) const;
  // Recomputes one mod's lost conflicts from the holders and the current positions.
  void recompute(std::uint32_t serial);
  void set_positions();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<Node> nodes_;
  std::uint32_t free_ = kNone;        // free node list
  std::vector<Entry> entries_;        // by serial; paths of every entry stay alive for the slots
  std::vector<std::uint32_t> order_;  // serials of the present mods, strongest first
  std::vector<std::uint32_t> pos_;    // by serial: position in order_, or kNone
  std::unordered_map<std::string, std::uint32_t> serial_of_;  // by mod id
  bool repeated_id_ = false;                                  // an id given twice: only a full build is right then
};

}  // namespace zelv::library

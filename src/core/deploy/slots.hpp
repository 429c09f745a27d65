#pragma once
// The program's pak numbers in a mount folder: pak02 to pak99, one per VPK set, given to the
// enabled mods in order and then to the program's own packages.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/deploy/deploy_item.hpp"

namespace zelv::deploy {

inline constexpr int kFirstSlot = 2;
inline constexpr int kLastSlot = 99;
inline constexpr int kSlotCount = kLastSlot - kFirstSlot + 1;  // 98

// One planned file of the mount folder.
struct SlotFile {
  std::string name;           // target name, "pak05_dir.vpk" or "pak05_001.vpk"
  std::filesystem::path src;  // full path of the file placed there
  std::string modId;          // the item it belongs to

  bool operator==(const SlotFile&) const = default;
};

struct SlotPlan {
  std::vector<SlotFile> files;           // slot order; per unit its directory file, then its archives
  std::vector<std::string> overflow;     // ids of the items that got no slots
  std::optional<std::string> mapsModId;  // the first item (in walking order) that has maps
  std::optional<std::string> mapsKey;    // "<id>:<updatedAt or addedAt>" of that item

  bool operator==(const SlotPlan&) const = default;
};

// Gives consecutive slots from pak02 to the units of the direct items, then of the extra items;
// an item whose units do not all fit any more is listed in `overflow` and a later, smaller item
// may still take the remaining slots. Unit names that are not absolute paths are taken from
// `<library_dir>/<item id>/`. Archive names without a three-digit number ("_NNN.vpk") are left
// out. Touches no file.
SlotPlan plan_slots(std::span<const DeployItem> direct, const std::filesystem::path& library_dir,
                    std::span<const DeployItem> extras);

struct PakName {
  int slot = 0;      // 2..99
  std::string part;  // "dir" or three digits
  bool operator==(const PakName&) const = default;
};

// Recognises the program's pak file names: "pakNN_dir.vpk" and "pakNN_MMM.vpk" in any letter case
// with NN from 02 to 99 (pak00 and pak01 belong to the game). The part is lower-cased.
std::optional<PakName> parse_pak_name(std::string_view name);

}  // namespace zelv::deploy

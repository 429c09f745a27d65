/*
 * Assigns pak numbers to deploy items and recognises the program's pak file names. plan_slots runs
 * the direct items and then the extras through one lambda that shares a running slot counter. For
 * each unit it emits a directory file plus its numbered archives. parse_pak_name reads such names
 * back for the folder-clearing code. Both it and archive_digits compare letters without regard to
 * case.
 */
#include "core/deploy/slots.hpp"

#include "core/util/ascii.hpp"

#include <fmt/format.h>

namespace zelv::deploy {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The three digits of an archive name ending in "_NNN.vpk" (any letter case), or none.
std::optional<std::string_view> archive_digits(std::string_view name) {
  constexpr std::size_t kTail = 8;  // "_NNN.vpk"
  if (name.size() < kTail) return std::nullopt;
  const std::string_view tail = name.substr(name.size() - kTail);
  // For example, "mod_007.VPK" gives "007", while "mod_dir.vpk" fails the digit test.
  if (tail[0] != '_' || !is_digit(tail[1]) || !is_digit(tail[2]) || !is_digit(tail[3])) return std::nullopt;
  if (!util::iequals_ascii(tail.substr(4), ".vpk")) return std::nullopt;
  return tail.substr(1, 3);
}

std::filesystem::path source_of(const std::string& name, const std::filesystem::path& library_dir,
                                const std::string& id) {
  std::filesystem::path p(name);
  // Absolute names, the program's own packages, are used unchanged. For item "m1", the name
  // "a/x_dir.vpk" becomes "<library>/m1/a/x_dir.vpk".
  return p.is_absolute() ? p : library_dir / id / p;
}

}  // namespace

SlotPlan plan_slots(std::span<const DeployItem> direct, const std::filesystem::path& library_dir,
                    std::span<const DeployItem> extras) {
  SlotPlan plan;
  int next = kFirstSlot;
  auto place = [&](const DeployItem& item) {
    // The maps mod is the first one with maps, whether or not its units find slots.
    if (!plan.mapsModId && item.hasMaps) {
      plan.mapsModId = item.id;
      // A missing or zero updatedAt falls back to addedAt: with updatedAt unset and addedAt 42,
      // item "m1" gets key "m1:42".
      const std::int64_t stamp = item.updatedAt && *item.updatedAt != 0 ? *item.updatedAt : item.addedAt;
      plan.mapsKey = fmt::format("{}:{}", item.id, stamp);
    }
    // An item places all its units or none. With next at 98, a three-unit item needs 98..100; 98 +
    // 3 > 100, so it overflows. next is not advanced, so a later one- or two-unit item can still
    // take 98 and 99.
    if (static_cast<std::size_t>(next) + item.units.size() > kLastSlot + 1) {
      plan.overflow.push_back(item.id);
      return;
    }
    for (const library::Unit& unit : item.units) {
      // {:02} pads the number, so slot 5 gives "pak05_dir.vpk", the 13-character form
      // parse_pak_name accepts.
      plan.files.push_back({fmt::format("pak{:02}_dir.vpk", next), source_of(unit.dir, library_dir, item.id), item.id});
      for (const std::string& part : unit.parts) {
        auto digits = archive_digits(part);
        // Parts without a three-digit tail get no target name and are not placed.
        if (!digits) continue;
        plan.files.push_back(
            {fmt::format("pak{:02}_{}.vpk", next, *digits), source_of(part, library_dir, item.id), item.id});
      }
      // One slot per unit, shared by its directory file and all its archives.
      ++next;
    }
  };
  for (const DeployItem& item : direct) place(item);
  for (const DeployItem& item : extras) place(item);
  return plan;
}

std::optional<PakName> parse_pak_name(std::string_view name) {
  // "pakNN_" + ("dir" | "NNN") + ".vpk"
  if (name.size() != 13) return std::nullopt;
  if (!util::iequals_ascii(name.substr(0, 3), "pak") || !is_digit(name[3]) || !is_digit(name[4]) || name[5] != '_')
    return std::nullopt;
  if (!util::iequals_ascii(name.substr(9), ".vpk")) return std::nullopt;
  const std::string_view part = name.substr(6, 3);
  std::string lowered;
  if (util::iequals_ascii(part, "dir"))
    lowered = "dir";
  else if (is_digit(part[0]) && is_digit(part[1]) && is_digit(part[2]))
    lowered = std::string(part);
  else
    return std::nullopt;
  // "PAK07_DIR.vpk" gives slot 7 and part "dir". "pak01_dir.vpk" gives slot 1 and is refused next,
  // as one of the game's own. Two digits keep the slot at 99 or below.
  const int slot = (name[3] - '0') * 10 + (name[4] - '0');
  if (slot < kFirstSlot) return std::nullopt;
  return PakName{slot, std::move(lowered)};
}

}  // namespace zelv::deploy

/*
 * Turns a source listing into mod plans. sort_source_files sorts the entries into four sets: VPK
 * units with their part files (skipping any under a maps folder), maps files, the guide, and
 * program files. plan_mods groups units by the exact set of guide entries that name them and makes
 * one plan per group. It adds one more plan for units no entry names and for leftover maps files.
 * Without a guide, everything becomes a single plan with the import's name and the caller's
 * category.
 */
#include "core/importer/import_plan.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "core/importer/source_listing.hpp"
#include "core/importer/text_paths.hpp"
#include "core/util/unicode_case.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"

namespace zelv::importer {
namespace {

struct PlanPatterns {
  RE2 in_maps{"(?i)(^|/)maps/"};
  RE2 guide_file{"(?i)!guide"};
  RE2 program{"(?i)\\.(exe|bat|cmd|sh|ps1|dll)$"};
};

const PlanPatterns& plan_patterns() {
  static const PlanPatterns p;
  return p;
}

// This is a partial match, so the pattern may hit anywhere in the text unless it is anchored.
bool matches(std::string_view text, const RE2& re) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

bool is_program(std::string_view path) { return matches(path, plan_patterns().program); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

template <class Units>
bool any_bang(const Units& units) {
  return std::any_of(units.begin(), units.end(), [](const PlanUnit& u) { return u.bang; });
}

}  // namespace

std::optional<std::string> maps_file_path(std::string_view path) {
  // Guide files, VPK directory files and programs are never maps files, even when they sit under a
  // maps folder.
  if (matches(path, plan_patterns().guide_file) || is_vpk_dir_path(path) || is_program(path)) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find('/', start);
    // Components are compared without regard to case, and the first "maps" component wins.
    // "Pack/Maps/dota.vpk" gives "Maps/dota.vpk" with its original case kept.
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (util::to_lower(part) == "maps") {
      // Only files under the folder count, and only paths that stay inside the mod's folder.
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view inside = path.substr(start);
      if (!vpk::is_safe_entry_path(inside)) return std::nullopt;
      return std::string(inside);
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

SourceFiles sort_source_files(std::span<const ArchiveEntry> entries, bool maps_only) {
  SourceFiles files;
  if (!maps_only) {
    PartIndex parts(entries);
    for (const ArchiveEntry& e : entries) {
      // Directory files under a maps folder are not units. maps_file_path also rejects them, so
      // they are dropped entirely.
      if (!is_vpk_dir_path(e.path) || matches(e.path, plan_patterns().in_maps)) continue;
      files.units.push_back(
          PlanUnit{e, parts.parts_of(e), unit_name(e.path), entry_file_name(e.path).starts_with('!')});
    }
  }
  for (const ArchiveEntry& e : entries)
    if (auto inside = maps_file_path(e.path)) files.maps_files.push_back(PlanMapsFile{e, std::move(*inside)});
  files.guide = find_guide(entries);
  // Programs are collected by file name only, for the warning. They never become units or maps
  // files.
  for (const ArchiveEntry& e : entries)
    if (is_program(e.path)) files.executables.emplace_back(entry_file_name(e.path));
  return files;
}

std::vector<ModPlan> plan_mods(SourceFiles files, std::span<const GuideEntry> guide, const ImportOptions& options,
                               const PlanBase& base) {
  auto new_plan = [&] {
    ModPlan p;
    p.source = base.source;
    p.library_folder = base.library_folder;
    return p;
  };
  std::vector<ModPlan> plans;

  if (guide.empty()) {
    ModPlan p = new_plan();
    p.category_source = options.category_source.value_or("catalog");
    p.category = options.category;
    p.name = base.import_name;
    p.priority = any_bang(files.units);
    p.units = std::move(files.units);
    p.maps_files = std::move(files.maps_files);
    plans.push_back(std::move(p));
    return plans;
  }

  // Units named by the same guide entries make one mod.
  struct Group {
    std::vector<std::size_t> entries;
    std::vector<std::size_t> units;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> group_by_key;
  std::vector<std::size_t> loose;
  // The key is the names of the matching entries in guide order, joined by '\0'. Units listed
  // under the same entries share a key, and the separator keeps "ab"+"c" apart from "a"+"bc".
  for (std::size_t u = 0; u < files.units.size(); ++u) {
    std::vector<std::size_t> matching;
    std::string key;
    for (std::size_t g = 0; g < guide.size(); ++g) {
      const auto& listed = guide[g].files;
      if (std::find(listed.begin(), listed.end(), files.units[u].name) == listed.end()) continue;
      if (!matching.empty()) key += '\0';
      key += guide[g].name;
      matching.push_back(g);
    }
    if (matching.empty()) {
      loose.push_back(u);
      continue;
    }
    // try_emplace keeps the first group's index, so matching is only moved into groups when the
    // key is new.
    auto [it, fresh] = group_by_key.try_emplace(key, groups.size());
    if (fresh) groups.push_back(Group{std::move(matching), {}});
    groups[it->second].units.push_back(u);
  }

  // entry_used records which guide entries got a group, so the fallback terrain name is taken only
  // from an unused entry.
  std::vector<bool> entry_used(guide.size(), false);
  std::vector<bool> maps_taken(files.maps_files.size(), false);
  auto take_remaining_maps = [&](ModPlan& p) {
    for (std::size_t i = 0; i < files.maps_files.size(); ++i)
      if (!maps_taken[i]) {
        maps_taken[i] = true;
        p.maps_files.push_back(std::move(files.maps_files[i]));
      }
  };
  auto take_units = [&](ModPlan& p, const std::vector<std::size_t>& which) {
    for (std::size_t u : which) p.units.push_back(std::move(files.units[u]));
    p.priority = any_bang(p.units);
  };

  for (const Group& group : groups) {
    for (std::size_t g : group.entries) entry_used[g] = true;
    ModPlan p = new_plan();
    p.category_source = "pack";
    if (group.entries.size() == 1) {
      const GuideEntry& entry = guide[group.entries.front()];
      p.name = entry.name;
      // An empty category string is treated like no category.
      if (entry.category && !entry.category->empty()) p.category = entry.category;
      // The first single-entry terrains group takes all the maps files, which leaves none for
      // later groups or for the final plan.
      if (p.category == "terrains") take_remaining_maps(p);
    } else {
      std::vector<std::string> names;
      for (std::size_t g : group.entries) names.push_back(guide[g].name);
      p.name = i18n::tr("Сборка: {0}", {join(names, ", ")});
      p.category = "pack";
    }
    take_units(p, group.units);
    plans.push_back(std::move(p));
  }

  // This stays true when the guide gave no terrains group, or when there are maps files and no
  // terrains group took them.
  bool maps_left = std::find(maps_taken.begin(), maps_taken.end(), false) != maps_taken.end();
  if (!loose.empty() || maps_left) {
    ModPlan p = new_plan();
    p.category_source = "pack";
    // When loose units exist, the final plan is named after the import and has no category, even
    // though it also takes the leftover maps files. Otherwise it holds only maps files and is
    // named after the first unused terrains entry, or gets a fixed name when there is none.
    if (!loose.empty()) {
      p.name = base.import_name;
      take_units(p, loose);
    } else {
      p.name = i18n::tr("Ландшафт");
      for (std::size_t g = 0; g < guide.size(); ++g)
        if (!entry_used[g] && guide[g].category == "terrains") {
          p.name = guide[g].name;
          break;
        }
      p.category = "terrains";
    }
    take_remaining_maps(p);
    plans.push_back(std::move(p));
  }
  return plans;
}

}  // namespace zelv::importer

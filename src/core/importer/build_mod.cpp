#include <re2/re2.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/categories/categories.hpp"
#include "core/heroes/heroes.hpp"
#include "core/importer/guide.hpp"
#include "core/importer/hero_detect.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/importer/zip.hpp"
#include "core/library/incoming.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/directory.hpp"
#include "core/vpk/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::importer {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

// The unit's base name for messages: every "_dir.vpk" taken out.
std::string bare_unit_name(std::string name) {
  for (std::size_t at; (at = name.find("_dir.vpk")) != std::string::npos;) name.erase(at, 8);
  return name;
}

FsError mod_too_large() { return too_large_error(); }

// The name a unit's file goes by in messages: its path in the source, with the name the file has on
// disk (a single x.vpk is listed as the unit x_dir.vpk).
std::string source_name(const ArchiveEntry& entry) {
  if (!entry.disk_path) return entry.path;
  const std::size_t slash = entry.path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : entry.path.substr(0, slash + 1);
  return folder + fsutil::file_name_string(*entry.disk_path);
}

// A unit whose tree places data past the end of `index` (kDirArchive: the directory file itself).
FsError cut_data_error(const PlanUnit& unit, std::uint16_t index) {
  const std::string package = source_name(unit.dir);
  if (index == vpk::kDirArchive)
    return FsError::other(i18n::tr("VPK {0} обрезан (данные выходят за конец файла)", {package}));
  auto part = std::find_if(unit.parts.begin(), unit.parts.end(), [&](const PlanPart& p) { return p.index == index; });
  const std::string part_name =
      part != unit.parts.end() ? std::string(entry_file_name(part->entry.path)) : fmt::format("{:03}", index);
  return FsError::other(i18n::tr("VPK {0} обрезан (данные выходят за конец части {1})", {package, part_name}));
}

// Makes `<library>/<new id>`, marked as coming in until a saved record names it; a folder that
// already exists is never taken over (it would be another mod's, and a failed build deletes its
// folder).
FsResult<std::pair<std::string, fs::path>> make_mod_folder(const fs::path& library) {
  std::error_code ec;
  fs::create_directories(library, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  for (int attempt = 0;; ++attempt) {
    if (attempt == 16) return std::unexpected(fsutil::to_fs_error(std::make_error_code(std::errc::file_exists)));
    std::string id = fsutil::new_id("m");
    fs::path folder = library / id;
    if (fs::exists(fs::symlink_status(folder, ec))) continue;
    if (auto marked = library::mark_incoming(library, id); !marked) return std::unexpected(std::move(marked.error()));
    if (fs::create_directory(folder, ec)) return std::pair{std::move(id), std::move(folder)};
    library::unmark_incoming(library, id);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  }
}

// The kernel copies a file on disk in pieces of this size, so a cancel is seen within one piece.
constexpr std::uint64_t kCopyPiece = std::uint64_t{64} << 20;

}  // namespace

FsResult<void> copy_entry(ZipArchive* archive, const ArchiveEntry& entry, const fs::path& target, CopyBudget& budget,
                          const std::function<bool()>* cancelled) {
  auto stop = [&] { return cancelled && *cancelled && (*cancelled)(); };
  if (stop()) return std::unexpected(cancelled_error());
  if (!entry.disk_path) {
    if (entry.size > budget.remaining) return std::unexpected(mod_too_large());
    if (auto r = extract_entry(archive, entry, target, cancelled); !r) return r;
    budget.remaining -= entry.size;
    return {};
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  platform::ReadFile in;
  if (auto e = in.open(*entry.disk_path)) return std::unexpected(fsutil::to_fs_error(e));
  auto size = in.size();
  if (!size) return std::unexpected(fsutil::to_fs_error(size.error()));
  if (*size > budget.remaining) return std::unexpected(mod_too_large());
  platform::WriteFile out;
  if (auto e = out.create(target)) return std::unexpected(fsutil::to_fs_error(e));
  for (std::uint64_t done = 0; done < *size;) {
    if (done && stop()) return std::unexpected(cancelled_error());
    const std::uint64_t piece = std::min(kCopyPiece, *size - done);
    if (auto e = out.copy_from(in, done, piece)) return std::unexpected(fsutil::to_fs_error(e));
    done += piece;
  }
  if (auto e = out.close()) return std::unexpected(fsutil::to_fs_error(e));
  budget.remaining -= *size;
  return {};
}

FsResult<vpk::VpkDirectory> read_unit_tree(const fs::path& dir_copy, std::string_view unit_name,
                                           const std::function<bool(std::uint16_t)>& supplied) {
  auto tree = vpk::read_directory(dir_copy);
  if (!tree) return std::unexpected(std::move(tree.error()));
  for (std::uint16_t used : tree->archives)
    if (!supplied(used))
      return std::unexpected(
          FsError::other(i18n::tr("Не хватает частей VPK ({0}_{1}.vpk)",
                                  {bare_unit_name(std::string(unit_name)), fmt::format("{:03}", used)})));
  return tree;
}

namespace {

FsResult<std::uint64_t> size_on_disk(const fs::path& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  return static_cast<std::uint64_t>(n);
}

// Removes the mod's folder unless the build got through.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    // A folder that stays keeps its mark: the next start removes it.
    if (!kept_) (void)library::remove_unrecorded(folder_.parent_path(), fsutil::file_name_string(folder_));
  }
  void keep() { kept_ = true; }

 private:
  fs::path folder_;
  bool kept_ = false;
};

// Hashes the copied directory files on helper threads while the rest of the mod is copied: a
// pack of single-file packages is mostly directory-file bytes, and hashing them one after the
// other would cost more than copying them.
class DigestPool {
 public:
  explicit DigestPool(std::size_t slots) : results_(slots) {}
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;
  // A failed build leaves at once: queued files are dropped, running hashes are waited for (the
  // folder they read is removed after this).
  ~DigestPool() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }

  void submit(std::size_t slot, fs::path file) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({slot, std::move(file)});
      ++submitted_;
    }
    wake_.notify_one();
    if (workers_.size() < std::min(submitted_, max_workers())) workers_.emplace_back([this] { run(); });
  }

  // The digests in slot order, or the first failure in slot order.
  FsResult<std::vector<std::string>> collect() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    std::vector<std::string> digests;
    digests.reserve(results_.size());
    for (auto& r : results_) {
      if (!r) return std::unexpected(std::move(r.error()));
      digests.push_back(std::move(*r));
    }
    return digests;
  }

 private:
  struct Job {
    std::size_t slot;
    fs::path file;
  };

  static std::size_t max_workers() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n > 1 ? n - 1 : 1, 1, 4);
  }

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Each slot is written by one worker only and read after the workers are joined.
      results_[job.slot] = fsutil::sha256_file(job.file);
    }
  }

  std::vector<FsResult<std::string>> results_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t submitted_ = 0;
  bool closed_ = false;
  std::vector<std::thread> workers_;
};

struct CopiedMaps {
  fs::path target;
  std::string lower_path;
};

}  // namespace

library::Source new_source(std::string type) {
  library::Source s;
  s.type = std::move(type);
  return s;
}

std::string paths_json_text(std::span<const std::string> sorted_paths) {
  json::Value list = json::Value::array();
  for (const auto& p : sorted_paths) list.push_back(p);
  return json::dump_pretty(list);
}

void sort_distinct_paths(std::vector<std::string>& paths) {
  for (auto& p : paths)
    if (!util::is_valid_utf8(p)) p = util::utf8_lossy(p);
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

std::string mod_fingerprint(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += '|';
    joined += items[i];
  }
  return fsutil::sha256_text(joined);
}

std::string new_mod_name(const std::optional<std::string>& name, std::span<const std::string> heroes,
                         std::string_view category) {
  static const RE2 bare_pak("(?i)^!?pak\\d+(_dir)?$");
  if (name && !name->empty() && !RE2::PartialMatch(*name, bare_pak)) return *name;
  if (heroes.size() == 1) return i18n::tr("{0} — мод", {heroes::display_name(heroes[0])});
  if (category.empty() || category == "other") return i18n::tr("Новый мод");
  return i18n::tr("{0} — мод", {categories::display_name(category)});
}

FsResult<library::ModRec> build_mod(ZipArchive* archive, const ModPlan& plan) {
  auto made = make_mod_folder(plan.library_folder);
  if (!made) return std::unexpected(std::move(made.error()));
  auto& [id, folder] = *made;
  FolderGuard guard(folder);

  CopyBudget own_budget;
  CopyBudget& budget = plan.budget ? *plan.budget : own_budget;

  std::vector<std::string> paths;
  std::vector<library::Unit> units;
  std::uint64_t size = 0;
  units.reserve(plan.units.size());
  // Declared after the guard: its threads stop before the folder is removed.
  DigestPool digests(plan.units.size());
  for (std::size_t n = 0; n < plan.units.size(); ++n) {
    const PlanUnit& unit = plan.units[n];
    library::Unit rec;
    rec.dir = fmt::format("u{}_dir.vpk", n);
    const fs::path dir_copy = folder / rec.dir;
    if (auto r = copy_entry(archive, unit.dir, dir_copy, budget, plan.cancelled); !r)
      return std::unexpected(std::move(r.error()));
    // Refused before the parts (nearly all the bytes) are copied.
    auto tree = read_unit_tree(dir_copy, unit.name, [&](std::uint16_t used) {
      return std::any_of(unit.parts.begin(), unit.parts.end(), [&](const PlanPart& p) { return p.index == used; });
    });
    if (!tree) return std::unexpected(std::move(tree.error()));
    digests.submit(n, dir_copy);
    for (const PlanPart& part : unit.parts) {
      std::string part_name = fmt::format("u{}_{:03}.vpk", n, part.index);
      if (auto r = copy_entry(archive, part.entry, folder / part_name, budget, plan.cancelled); !r)
        return std::unexpected(std::move(r.error()));
      rec.parts.push_back(std::move(part_name));
    }
    // The copies' sizes, each read once, count towards the mod's size and must hold every entry's
    // data: a package cut short (a download broken off, a copy that ran out of room) would be
    // placed in the game as it is and read short there.
    auto dir_size = size_on_disk(dir_copy);
    if (!dir_size) return std::unexpected(std::move(dir_size.error()));
    size += *dir_size;
    std::vector<std::uint64_t> part_sizes;
    part_sizes.reserve(rec.parts.size());
    for (const auto& part : rec.parts) {
      auto part_size = size_on_disk(folder / part);
      if (!part_size) return std::unexpected(std::move(part_size.error()));
      size += *part_size;
      part_sizes.push_back(*part_size);
    }
    auto cut = vpk::cut_file(*tree, *dir_size, [&](std::uint16_t index) -> std::uint64_t {
      for (std::size_t k = 0; k < unit.parts.size(); ++k)
        if (unit.parts[k].index == index) return part_sizes[k];
      return 0;  // never asked: the tree's archives are all among the parts
    });
    if (cut) return std::unexpected(cut_data_error(unit, *cut));
    for (auto& e : tree->entries) paths.emplace_back(e.path);
    rec.files = tree->entries.size();
    units.push_back(std::move(rec));
  }

  // Two maps files of one path (a repeated member, or names that differ only in case and would
  // land on one file on a case-blind disk): the first is kept.
  std::vector<CopiedMaps> maps;
  std::set<std::string> maps_taken;
  for (const PlanMapsFile& m : plan.maps_files) {
    std::string lower = util::to_lower(m.path);
    if (!maps_taken.insert(lower).second) continue;
    auto target = vpk::entry_target(folder, m.path);
    if (!target) return std::unexpected(FsError::other(i18n::tr("Недопустимый путь в архиве: {0}", {m.path})));
    if (auto r = copy_entry(archive, m.entry, *target, budget, plan.cancelled); !r)
      return std::unexpected(std::move(r.error()));
    paths.push_back(lower);
    maps.push_back({std::move(*target), std::move(lower)});
  }

  sort_distinct_paths(paths);
  if (auto r = fsutil::write_atomic(folder / "paths.json", paths_json_text(paths)); !r)
    return std::unexpected(std::move(r.error()));

  std::vector<std::string> heroes = heroes_from_paths(paths);
  std::optional<std::string> given;
  if (plan.category && !plan.category->empty()) given = plan.category;
  std::string category = categories::guess_category(given, paths, heroes.size());

  // Only the directory files are hashed: the parts hold nearly all the bytes, and the tree
  // already records every file's CRC.
  auto items = digests.collect();
  if (!items) return std::unexpected(std::move(items.error()));
  for (const auto& m : maps) {
    auto file_size = size_on_disk(m.target);
    if (!file_size) return std::unexpected(std::move(file_size.error()));
    size += *file_size;
    items->push_back(fmt::format("{}:{}", m.lower_path, *file_size));
  }

  library::ModRec mod;
  mod.id = id;
  mod.name = new_mod_name(plan.name, heroes, category);
  mod.categorySource = given ? plan.category_source : "guess";
  mod.category = std::move(category);
  mod.units = std::move(units);
  mod.hasMaps = !plan.maps_files.empty();
  mod.fileCount = paths.size();
  mod.size = size;
  mod.heroes = std::move(heroes);
  mod.priority = plan.priority;
  mod.fingerprint = mod_fingerprint(std::move(*items));
  mod.addedAt = fsutil::now_ms();
  mod.source = plan.source;
  guard.keep();
  return mod;
}

}  // namespace zelv::importer

#include "core/library/load.hpp"

#include <algorithm>
#include <cstdio>
#include <expected>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/history.hpp"
#include "core/library/incoming.hpp"
#include "core/library/placements.hpp"
#include "core/library/state_file.hpp"
#include "core/library/trash.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace zelv::library {
namespace {

namespace fs = std::filesystem;

void log_line(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Only a folder that is certainly absent counts as gone: a folder that cannot be examined right now
// (permissions, a flaky disk) must not cost the user a mod.
bool certainly_missing(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec) return fsutil::classify_io_error(ec) == fsutil::FsErrorKind::NotFound;
  return !fs::exists(st);
}

// Keeps a rejected state.json beside it under a name no earlier copy holds, flushed to the disk: only
// then may anything replace the file. Answers the copy's path, or why no copy could be kept (nothing
// of a failed copy stays).
std::expected<fs::path, std::error_code> keep_rejected(const fs::path& state_path) {
  const std::int64_t ms = fsutil::now_ms();
  for (std::int64_t i = 0; i < 1000; ++i) {
    fs::path to = state_path;
    to += fmt::format(".broken-{}", ms + i);
    std::error_code ec;
    // copy_options::none refuses an existing target, so an earlier copy is never replaced.
    if (fs::copy_file(state_path, to, fs::copy_options::none, ec)) {
      if (auto flushed = platform::sync_file(to)) {
        std::error_code ignored;
        fs::remove(to, ignored);
        return std::unexpected(flushed);
      }
      return to;
    }
    if (ec == std::errc::file_exists) continue;
    // The copy made the target itself (it refuses one that exists), so what is there is its own.
    std::error_code ignored;
    fs::remove(to, ignored);
    return std::unexpected(ec);
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// The whole file, or the system's error (a folder in its place fails with is_a_directory).
std::error_code read_whole(const fs::path& path, std::string& out) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return ec;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(f.size_when_opened(), std::uint64_t{1} << 30)));
  char buf[65536];
  for (;;) {
    auto n = f.read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return {};
    out.append(buf, *n);
  }
}

// Ids that may hold anything are logged as JSON strings.
std::string quoted_list(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ", ";
    out += json::dump_compact(json::Value(util::utf8_lossy(id)));
  }
  return out;
}

struct StateRead {
  State state;
  // False when the records are not the latest ones (the file was rejected): they do not tell which
  // folders are whose.
  bool trusted = true;
  // Ids of records left out for unsafe names: their folders are still theirs.
  std::unordered_set<std::string> refused;
  std::optional<StateRecovery> recovery;
};

StateRead accepted(ReadStateResult read) {
  // Records whose names would make unsafe paths were left out by the reader: they are dropped like
  // mods without a folder, and their folders are left alone.
  if (!read.refused_mods.empty())
    log_line(fmt::format("load state: left out mods with unsafe names: {}", quoted_list(read.refused_mods)));
  if (!read.refused_trash.empty())
    log_line(fmt::format("load state: left out trash entries with unsafe names: {}", quoted_list(read.refused_trash)));
  StateRead out{std::move(read.state), true, {}, std::nullopt};
  out.refused.insert(read.refused_mods.begin(), read.refused_mods.end());
  out.refused.insert(read.refused_trash.begin(), read.refused_trash.end());
  return out;
}

// The newest daily copy that the state reader accepts; a damaged one is passed over for the next
// older one.
std::optional<std::pair<StateCopy, ReadStateResult>> newest_readable_copy(const StateCopies& copies) {
  if (!copies) return std::nullopt;
  for (StateCopy& copy : copies()) {
    auto text = fsutil::read_file(copy.file);
    if (!text) {
      log_line(
          fmt::format("load state: daily copy {} passed over ({})", fsutil::path_string(copy.file), text.error().text));
      continue;
    }
    auto read = read_state(*text);
    if (!read) {
      log_line(fmt::format("load state: daily copy {} passed over ({})", fsutil::path_string(copy.file), read.error()));
      continue;
    }
    return std::pair{std::move(copy), std::move(*read)};
  }
  return std::nullopt;
}

StateRefusal refused(StateRefusal::Cause cause, const fs::path& state_path, std::error_code error,
                     const StateCopies& copies) {
  StateRefusal out{cause, state_path, error, std::nullopt};
  if (auto copy = newest_readable_copy(copies)) out.lang = copy->second.state.settings.uiLang;
  return out;
}

std::expected<StateRead, StateRefusal> rejected(const fs::path& state_path, const std::string& reason,
                                                const StateCopies& copies) {
  auto kept = keep_rejected(state_path);
  if (!kept) {
    log_line(fmt::format("load state: {} rejected ({}); no copy kept ({}); left as it is, the library not started",
                         fsutil::path_string(state_path), reason, platform::error_message(kept.error())));
    return std::unexpected(refused(StateRefusal::Cause::NotKept, state_path, kept.error(), copies));
  }
  StateRead out{default_state(), false, {}, StateRecovery{state_path, *kept, std::nullopt}};
  std::string from = "starting from the default state";
  if (auto copy = newest_readable_copy(copies)) {
    from = fmt::format("taking the state of {}", fsutil::path_string(copy->first.file));
    out = accepted(std::move(copy->second));
    // The copy may be older than the library: its records do not name every folder there.
    out.trusted = false;
    out.recovery = StateRecovery{state_path, *kept, std::move(copy->first.day)};
  }
  log_line(fmt::format("load state: {} rejected ({}); kept as {}; {}", fsutil::path_string(state_path), reason,
                       fsutil::path_string(*kept), from));
  return out;
}

std::expected<StateRead, StateRefusal> read_state_file(const fs::path& state_path, const StateCopies& copies) {
  std::string text;
  if (auto ec = read_whole(state_path, text)) {
    // Nothing to lose when there is no file. One that is there but cannot be read may hold the whole
    // library: it is no damage, and nothing may replace it.
    if (fsutil::classify_io_error(ec) == fsutil::FsErrorKind::NotFound)
      return StateRead{default_state(), true, {}, std::nullopt};
    log_line(fmt::format("load state: {} cannot be read ({}); left as it is, the library not started",
                         fsutil::path_string(state_path), platform::error_message(ec)));
    return std::unexpected(refused(StateRefusal::Cause::Unreadable, state_path, ec, copies));
  }
  auto read = read_state(text);
  if (!read) return rejected(state_path, read.error(), copies);
  return accepted(std::move(*read));
}

template <class T>
void drop_missing(OrderedMap<T>& map, const fs::path& dir) {
  std::vector<std::string> gone;
  for (const auto& [id, value] : map)
    if (certainly_missing(dir / id)) gone.push_back(id);
  for (const auto& id : gone) map.erase(id);
}

bool real_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// A mod moves between the library and the trash first and is recorded after: a kill in between left
// its folder where the saved state does not look for it, and the repair below would drop the record
// (a removed mod lost to undo, a restored one's folder named by nothing). The folder goes back where
// the record says it is.
void undo_unrecorded_moves(const State& s, const fs::path& library_dir, const fs::path& trash_dir) {
  for (const auto& [id, mod] : s.mods)
    if (!s.trash.contains(id) && certainly_missing(library_dir / id) && real_folder(trash_dir / id))
      (void)fsutil::rename_with_retry(trash_dir / id, library_dir / id);
  for (const auto& [id, entry] : s.trash)
    if (!s.mods.contains(id) && certainly_missing(trash_dir / id) && real_folder(library_dir / id))
      (void)fsutil::rename_with_retry(library_dir / id, trash_dir / id);
}

void repair(State& s, const fs::path& library_dir, const fs::path& trash_dir) {
  drop_missing(s.mods, library_dir);

  std::vector<std::string> order;
  order.reserve(s.mods.size());
  std::unordered_set<std::string> kept;
  for (auto& id : s.order)
    if (s.mods.contains(id) && kept.insert(id).second) order.push_back(std::move(id));
  for (const auto& [id, mod] : s.mods)
    if (!kept.contains(id)) order.push_back(id);
  s.order = std::move(order);

  if (s.profiles.empty()) s.profiles = builtin_profiles();
  if (std::none_of(s.profiles.begin(), s.profiles.end(), [](const Profile& p) { return p.id == "clean"; }))
    s.profiles.push_back(builtin_profiles()[1]);

  for (auto& p : s.profiles) std::erase_if(p.enabled, [&](const std::string& id) { return !s.mods.contains(id); });

  if (std::none_of(s.profiles.begin(), s.profiles.end(), [&](const Profile& p) { return p.id == s.activeProfile; }))
    s.activeProfile = s.profiles.front().id;

  drop_missing(s.trash, trash_dir);
}

void remove_leftover_temp_files(const Library& lib) {
  // The program's own writes happen in the data folder, its sub-folders and the mods' folders. Only
  // the process holding the data folder's lock gets here: no other writes there.
  (void)fsutil::remove_stale_temp_files(lib.data_dir, true);
  std::error_code ec;
  for (auto it = fs::directory_iterator(lib.data_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_symlink(kind_ec) || !it->is_directory(kind_ec)) continue;
    (void)fsutil::remove_stale_temp_files(it->path(), true);
  }
  for (const auto& [id, mod] : lib.state.mods) (void)fsutil::remove_stale_temp_files(lib.library_dir / id, true);
}

// What a killed import, restore, adoption or download left: its work folders and files, and the mod
// folders it brought into the library that no record names. Run only by the process that holds the
// data folder alone, before any of its own operations start, so nothing removed here is in use.
void remove_unfinished_work(const Library& lib, const StateRead& read) {
  remove_staging_folders(lib.data_dir);
  remove_work_leftovers(lib.data_dir);
  const auto named = [&](const std::string& id) {
    return lib.state.mods.contains(id) || lib.state.trash.contains(id) || read.refused.contains(id);
  };
  const std::vector<std::string> removed = remove_unfinished(lib.library_dir, named, read.trusted);
  if (!removed.empty())
    log_line(
        fmt::format("load state: removed mod folders of unfinished imports and restores: {}", quoted_list(removed)));
}

}  // namespace

std::expected<Library, StateRefusal> load_checked(const fs::path& data_dir, const StateCopies& copies) {
  Library lib;
  lib.data_dir = data_dir;
  lib.library_dir = data_dir / "library";
  lib.state_path = data_dir / "state.json";
  lib.history_path = data_dir / "history.json";
  {
    std::error_code sec;
    lib.fresh = !fs::exists(fs::status(lib.state_path, sec));
  }
  lib.trash_dir = data_dir / "trash";

  // Read before anything is written in the data folder: a refusal leaves it as it was.
  auto read = read_state_file(lib.state_path, copies);
  if (!read) return std::unexpected(std::move(read.error()));

  std::error_code ec;
  fs::create_directories(lib.library_dir, ec);  // operations that need it fail on their own

  // Another process working in this folder (a "--cleanup-game" run beside the program, or a second
  // program given the same data folder) may be using what looks left behind: only the sole one
  // puts right or clears it.
  const bool sole = platform::claim_folder(data_dir);

  lib.state = std::move(read->state);
  lib.recovery = read->recovery;
  if (sole && read->trusted) undo_unrecorded_moves(lib.state, lib.library_dir, lib.trash_dir);
  repair(lib.state, lib.library_dir, lib.trash_dir);
  (void)load_placements(lib);
  if (lib.recovery) lib.recovery->unfinished = marked_incoming(lib.library_dir);
  // The restore is on the disk before anything else runs: the day's copy of state.json and a start
  // after a kill read it, not the damaged file.
  if (lib.recovery && lib.recovery->day) save_state(lib);

  if (auto text = fsutil::read_file(lib.history_path)) {
    if (auto history = read_history(*text)) lib.history = std::move(*history);
  }

  purge_trash(lib, kTrashKeepMs);
  if (sole) {
    remove_unfinished_work(lib, *read);
    remove_leftover_temp_files(lib);
  }
  return lib;
}

Library load(const fs::path& data_dir, const StateCopies& copies) {
  auto lib = load_checked(data_dir, copies);
  if (!lib) throw std::runtime_error(refusal_text(lib.error()));
  return std::move(*lib);
}

std::string refusal_text(const StateRefusal& refusal) {
  const std::string file = fsutil::path_string(refusal.file);
  const std::error_code& ec = refusal.error;
  const bool unreadable = refusal.cause == StateRefusal::Cause::Unreadable;
  std::string reason;
  if (ec == std::errc::is_a_directory)
    reason = i18n::tr("на его месте папка");
  else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    reason = unreadable ? i18n::tr("нет прав на его чтение") : i18n::tr("нет прав на запись в его папку");
  else
    reason = platform::error_message(ec);
  std::string text = unreadable
                         ? i18n::tr("Не удалось прочитать файл {0}: {1}.", {file, reason})
                         : i18n::tr("Файл {0} повреждён, а сохранить его копию не удалось: {1}.", {file, reason});
  text += ' ';
  text += i18n::tr(
      "Zelvora не запущена: чтобы не потерять библиотеку, она ничего не изменила. Исправь доступ и запусти её снова.");
  return text;
}

void save_state(const Library& library) {
  if (auto r = save_state_checked(library); !r) log_line("save state: " + r.error().text);
}

fsutil::FsResult<void> save_state_checked(const Library& library) {
  // First: the record of what lies in the game is never older than state.json.
  if (auto r = save_placements(library); !r) log_line("save placements: " + r.error().text);
  if (auto r = write_state_file(library.state_path, library.state, library.mods_text); !r) return r;
  // The folders of the mods it names are no longer on their way in.
  unmark_recorded(library.library_dir, library.state);
  return {};
}

}  // namespace zelv::library

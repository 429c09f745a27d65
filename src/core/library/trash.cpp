#include "core/library/trash.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/library/load.hpp"
#include "i18n/i18n.hpp"

namespace zelv::library {
namespace {

namespace fs = std::filesystem;

// Takes the mod out of everything but the trash: `mods`, `order`, the profiles and the path cache.
ModRec take_out(State& s, Library& library, const std::string& id) {
  ModRec rec = std::move(*s.mods.find(id));
  s.mods.erase(id);
  std::erase(s.order, id);
  for (auto& p : s.profiles) std::erase(p.enabled, id);
  library.paths_cache.erase(id);
  return rec;
}

fsutil::FsError move_failed(const ModRec& mod, const fsutil::FsError& error) {
  return {i18n::tr("Не удалось переместить «{0}» в корзину: {1}", {mod.name, error.text}), error.kind};
}

}  // namespace

fsutil::FsResult<void> trash_mod(Library& library, const std::string& id_arg) {
  const std::string id = id_arg;  // the caller's text may live in the record or the order we change
  State& s = library.state;
  const ModRec* mod = s.mods.find(id);
  if (!mod) return {};

  const fs::path from = library.library_dir / id;
  const fs::path to = library.trash_dir / id;
  {
    std::error_code ec;
    auto st = fs::symlink_status(from, ec);
    if ((ec && fsutil::classify_io_error(ec) == fsutil::FsErrorKind::NotFound) || (!ec && !fs::exists(st))) {
      // The folder is already gone: nothing to keep, so the mod just leaves the library.
      take_out(s, library, id);
      save_state(library);
      return {};
    }
  }

  // The folder moves first; the state changes only when it did. A mod whose folder cannot be moved
  // stays in the library as it was: the user may close whatever holds it and remove it again.
  std::error_code ec;
  fs::create_directories(library.trash_dir, ec);
  if (ec) return std::unexpected(move_failed(*mod, fsutil::to_fs_error(ec)));
  if (auto r = fsutil::remove_path(to); !r) return std::unexpected(move_failed(*mod, r.error()));
  if (auto e = fsutil::rename_with_retry(from, to)) return std::unexpected(move_failed(*mod, fsutil::to_fs_error(e)));

  TrashEntry entry{take_out(s, library, id), fsutil::now_ms()};
  s.trash.insert_or_assign(id, std::move(entry));
  save_state(library);
  return {};
}

void purge_trash(Library& library, std::int64_t age_ms) {
  State& s = library.state;
  const std::int64_t now = fsutil::now_ms();
  std::vector<std::string> old;
  for (const auto& [id, entry] : s.trash)
    if (static_cast<__int128>(now) - entry.removedAt >= age_ms) old.push_back(id);
  if (old.empty()) return;
  for (const auto& id : old) {
    // The entry goes even when its folder cannot be deleted now.
    (void)fsutil::remove_path(library.trash_dir / id);
    s.trash.erase(id);
  }
  save_state(library);
}

}  // namespace zelv::library

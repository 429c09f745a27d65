#include "core/deploy/mount_folder.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/deploy/clear.hpp"
#include "core/fsutil/inside.hpp"
#include "core/language/language.hpp"
#include "core/library/names.hpp"
#include "i18n/i18n.hpp"

namespace zelv::deploy {
namespace fs = std::filesystem;

std::string mount_folder_name(const library::State& state) {
  const auto& s = state.settings;
  if (s.mount == "gameinfo") return s.modFolder;
  return fmt::format("dota_{}", language::carrier_language(s.gameLang));
}

bool is_mount_folder_name(std::string_view name) {
  if (!library::is_valid_game_subfolder(name)) return false;
  if (library::is_valid_mod_folder(name)) return true;
  constexpr std::string_view kPrefix = "dota_";
  if (!name.starts_with(kPrefix)) return false;
  const std::string_view lang = name.substr(kPrefix.size());
  for (const auto& l : language::game_languages())
    if (language::carrier_language(l.id) == lang) return true;
  return false;
}

fsutil::FsError refused_mount_folder(std::string_view name) {
  return fsutil::FsError::other(i18n::tr("Папка «{0}» не подходит для модов — выбери другую в настройках", {name}));
}

fsutil::FsResult<void> clear_mount_folder(const fs::path& game_dir, std::string_view name,
                                          const library::Deployed* deployed) {
  if (!is_mount_folder_name(name)) return {};
  const fs::path folder = game_dir / fs::path(std::string(name));
  // A mount folder that is a link to somewhere else holds someone else's files, whatever their names.
  if (auto inside = fsutil::check_in_game(game_dir, folder); !inside) return inside;
  if (auto ok = clear_folder(folder, deployed); !ok) return ok;
  // The folder goes too once it is empty, so the game folder looks as it did before the program
  // placed anything. Removing a directory fails unless it is empty; anything else is left alone.
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::directory && fs::is_empty(folder, ec) && !ec)
    fs::remove(folder, ec);
  return {};
}

}  // namespace zelv::deploy

#include "core/fsutil/inside.hpp"

#include <algorithm>
#include <vector>

#include "i18n/i18n.hpp"

namespace zelv::fsutil {

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;

bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Puts the parts of `path` in front of those still to walk (the stack's top is the next part).
void push_parts(std::vector<fs::path>& todo, const fs::path& path) {
  const fs::path rel = path.relative_path();
  std::vector<fs::path> parts(rel.begin(), rel.end());
  std::reverse(parts.begin(), parts.end());
  todo.insert(todo.end(), parts.begin(), parts.end());
}

}  // namespace

std::expected<fs::path, std::error_code> real_path(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::unexpected(ec);
  fs::path done = absolute.root_path();
  std::vector<fs::path> todo;
  push_parts(todo, absolute);
  int links = 0;
  bool missing = false;  // from here on nothing exists: the rest is taken as named
  while (!todo.empty()) {
    const fs::path part = std::move(todo.back());
    todo.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      done = done.parent_path();
      continue;
    }
    fs::path next = done / part;
    if (missing) {
      done = std::move(next);
      continue;
    }
    const fs::file_status st = fs::symlink_status(next, ec);
    if (ec) {
      if (!is_missing(ec)) return std::unexpected(ec);
      ec.clear();
      missing = true;
      done = std::move(next);
      continue;
    }
    if (!fs::is_symlink(st)) {
      done = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) return std::unexpected(ec);
    // A relative link counts from the folder that holds it, which `done` already is.
    if (target.has_root_path()) done = target.root_path();
    push_parts(todo, target);
  }
  return done;
}

namespace {

bool below(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

}  // namespace

bool really_inside(const fs::path& root, const fs::path& path) {
  const auto real_root = real_path(root);
  const auto real = real_path(path);
  return real_root && real && below(*real_root, *real);
}

FsResult<void> check_in_game(const fs::path& game_dir, const fs::path& folder) {
  const auto real_game = real_path(game_dir);
  if (!real_game)
    return std::unexpected(FsError::other(i18n::tr("Не получилось проверить, куда ведёт папка {0}: {1}",
                                                   {path_string(game_dir), to_fs_error(real_game.error()).text})));
  const auto real = real_path(folder);
  if (!real)
    return std::unexpected(FsError::other(i18n::tr("Не получилось проверить, куда ведёт папка {0}: {1}",
                                                   {path_string(folder), to_fs_error(real.error()).text})));
  if (below(*real_game, *real)) return {};
  return std::unexpected(FsError::other(
      i18n::tr("Папка {0} ведёт за пределы папки игры, в {1}. Zelvora ничего там не пишет и не удаляет — замени "
               "ссылку обычной папкой.",
               {path_string(folder), path_string(*real)})));
}

}  // namespace zelv::fsutil

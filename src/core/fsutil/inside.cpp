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

namespace {

FsError cannot_check(const fs::path& folder, const std::error_code& ec) {
  return FsError::other(
      i18n::tr("Не получилось проверить, куда ведёт папка {0}: {1}", {path_string(folder), to_fs_error(ec).text}));
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// The folders on the way from the game folder to `folder`, the nearest to the game first; none when
// `folder` is not named below the game folder.
std::vector<fs::path> folders_on_the_way(const fs::path& game_dir, const fs::path& folder) {
  const fs::path rel = folder.lexically_relative(game_dir);
  std::vector<fs::path> out;
  if (rel.empty() || *rel.begin() == "..") return out;
  fs::path at = game_dir;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    at /= part;
    out.push_back(at);
  }
  return out;
}

}  // namespace

FsResult<void> check_in_game(const fs::path& game_dir, const fs::path& folder) {
  const auto real_game = real_path(game_dir);
  if (!real_game) return std::unexpected(cannot_check(game_dir, real_game.error()));
  const auto real = real_path(folder);
  if (!real) return std::unexpected(cannot_check(folder, real.error()));
  if (below(*real_game, *real)) return {};
  // The user is told of the link itself, the one thing to replace, not of a folder behind it.
  fs::path named = folder;
  fs::path leads_to = *real;
  for (const fs::path& at : folders_on_the_way(game_dir, folder)) {
    const auto real_at = real_path(at);
    if (!real_at || below(*real_game, *real_at)) continue;
    if (is_link(at)) {
      named = at;
      leads_to = *real_at;
    }
    break;
  }
  return std::unexpected(FsError::other(
      i18n::tr("Папка {0} ведёт за пределы папки игры, в {1}. Zelvora ничего там не пишет и не удаляет — замени "
               "ссылку обычной папкой.",
               {path_string(named), path_string(leads_to)})));
}

FsResult<void> check_place_in_game(const fs::path& game_dir, const fs::path& folder) {
  if (auto inside = check_in_game(game_dir, folder); !inside) return inside;
  // A link to nothing cannot be made into a folder, and making what it names would be making a
  // folder the user did not ask for: it is theirs to mend.
  for (const fs::path& at : folders_on_the_way(game_dir, folder)) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(at, ec);
    if (ec || !fs::exists(own)) break;  // the rest is still to be made
    if (!fs::is_symlink(own)) continue;
    const fs::file_status target = fs::status(at, ec);
    if (fs::exists(target)) continue;
    if (target.type() != fs::file_type::not_found) return std::unexpected(cannot_check(at, ec));
    const auto real_at = real_path(at);
    if (!real_at) return std::unexpected(cannot_check(at, real_at.error()));
    return std::unexpected(FsError::other(
        i18n::tr("Папка {0} — ссылка на {1}, а там ничего нет. Zelvora не пишет через такую ссылку — замени её обычной "
                 "папкой или удали.",
                 {path_string(at), path_string(*real_at)})));
  }
  return {};
}

}  // namespace zelv::fsutil

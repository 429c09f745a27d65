#include "core/gameinfo/gameinfo.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "core/fsutil/inside.hpp"
#include "core/util/join.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::gameinfo {
namespace fs = std::filesystem;
namespace {

// White space as Unicode defines it (the game's files may carry a no-break space or a vertical tab).
#define ZELV_WS "[" ZELV_UNICODE_SPACE "]"

const RE2& search_paths_re() {
  static const RE2 re("(?i)^" ZELV_WS "*SearchPaths" ZELV_WS "*(//.*)?$");
  return re;
}

const RE2& game_line_re() {
  static const RE2 re("(?i)^(" ZELV_WS "*)Game(" ZELV_WS "+)\"?dota\"?" ZELV_WS "*(//.*)?$");
  return re;
}

std::string our_pattern(std::string_view folder) {
  return "(?i)^" ZELV_WS "*Game" ZELV_WS "+\"?" + RE2::QuoteMeta(re2::StringPiece(folder.data(), folder.size())) +
         "\"?" ZELV_WS "*(//.*)?$";
}

#undef ZELV_WS

re2::StringPiece piece(std::string_view s) { return {s.data(), s.size()}; }

// The pieces between "\n", each without one trailing "\r".
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string_view line_ending(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// The analysis over the lines of the decoded text. A line of the raw bytes and the same line of
// the decoded text hold the same characters apart from replaced invalid bytes ("\n" never sits
// inside an invalid sequence), so indices found here address the raw lines too.
void find_block(GameinfoLayout& layout, std::string_view folder) {
  const auto& lines = layout.lines;
  std::size_t head = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (RE2::FullMatch(piece(lines[i]), search_paths_re())) {
      head = i;
      break;
    }
  }
  if (head + 1 >= lines.size()) return;
  long depth = 0;
  bool opened = false;
  std::optional<std::size_t> last;
  for (std::size_t i = head + 1; i < lines.size() && !last; ++i) {
    std::string_view code = lines[i];
    if (auto c = code.find("//"); c != std::string_view::npos) code = code.substr(0, c);
    for (char ch : code) {
      if (ch == '{') {
        ++depth;
        opened = true;
      } else if (ch == '}') {
        --depth;
      }
    }
    if (opened && depth == 0) last = i;
  }
  if (!last) return;
  layout.found = true;
  layout.first = head + 1;
  layout.last = *last;
  const RE2 ours(our_pattern(folder));
  for (std::size_t i = layout.first; i <= layout.last; ++i) {
    if (RE2::FullMatch(piece(lines[i]), ours))
      layout.ours.push_back(i);
    else if (!layout.dota && RE2::FullMatch(piece(lines[i]), game_line_re()))
      layout.dota = i;
  }
}

bool mounted(const GameinfoLayout& l) { return !l.ours.empty() && l.dota && l.ours.front() < *l.dota; }

GameinfoLayout analyze_bytes(std::string_view bytes, std::string_view folder) {
  return analyze(util::utf8_lossy(bytes), folder);
}

}  // namespace

fs::path gameinfo_path(const fs::path& game_dir) { return game_dir / "dota" / "gameinfo.gi"; }

GameinfoLayout analyze(std::string_view text, std::string_view folder) {
  GameinfoLayout layout;
  layout.lines = split_lines(text);
  find_block(layout, folder);
  return layout;
}

bool is_mounted_text(std::string_view text, std::string_view folder) { return mounted(analyze(text, folder)); }

GameinfoFile read_gameinfo(const fs::path& game_dir, std::string_view folder) {
  GameinfoFile file;
  file.path = gameinfo_path(game_dir);
  auto bytes = fsutil::read_file(file.path);
  if (!bytes) return file;
  file.exists = true;
  file.text = util::utf8_lossy(*bytes);
  file.mounted = is_mounted_text(file.text, folder);
  return file;
}

std::string unmount_text(std::string_view bytes, std::string_view folder) {
  const GameinfoLayout layout = analyze_bytes(bytes, folder);
  if (layout.ours.empty()) return std::string(bytes);
  std::vector<std::string> raw = split_lines(bytes);
  std::vector<std::string> kept;
  kept.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!std::binary_search(layout.ours.begin(), layout.ours.end(), i)) kept.push_back(std::move(raw[i]));
  return util::join(kept, line_ending(bytes));
}

namespace {

// The file is written only where it really lies inside the game folder: a "dota" folder that is a
// link out of it is not written into.
fsutil::FsResult<void> write_gameinfo(const fs::path& game_dir, const std::string& text) {
  const fs::path path = gameinfo_path(game_dir);
  if (auto inside = fsutil::check_in_game(game_dir, path.parent_path()); !inside) return inside;
  return fsutil::write_atomic(path, text);
}

}  // namespace

fsutil::FsResult<bool> unmount(const fs::path& game_dir, std::string_view folder) {
  const fs::path path = gameinfo_path(game_dir);
  auto bytes = fsutil::read_file(path);
  if (!bytes) return false;
  std::string updated = unmount_text(*bytes, folder);
  if (updated == *bytes) return false;
  if (auto w = write_gameinfo(game_dir, updated); !w) return std::unexpected(w.error());
  return true;
}

MountEdit mount_text(std::string_view bytes, std::string_view folder) {
  MountEdit edit;
  const GameinfoLayout layout = analyze_bytes(bytes, folder);
  if (mounted(layout)) return edit;
  if (!layout.found || !layout.dota) {
    edit.kind = MountEdit::Kind::NoGameLine;
    return edit;
  }
  const std::size_t dota = *layout.dota;
  re2::StringPiece indent, gap;
  RE2::FullMatch(piece(layout.lines[dota]), game_line_re(), &indent, &gap);
  std::string line;
  line.append(indent.data(), indent.size()).append("Game").append(gap.data(), gap.size()).append(folder);

  std::vector<std::string> raw = split_lines(bytes);
  std::vector<std::string> kept;
  kept.reserve(raw.size() + 1);
  std::size_t above = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (std::binary_search(layout.ours.begin(), layout.ours.end(), i)) {
      if (i < dota) ++above;
      continue;
    }
    kept.push_back(std::move(raw[i]));
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(dota - above), std::move(line));
  edit.kind = MountEdit::Kind::Edited;
  edit.text = util::join(kept, line_ending(bytes));
  return edit;
}

fsutil::FsResult<bool> mount(const std::optional<fs::path>& game_dir, std::string_view folder,
                             const std::function<bool()>& game_running) {
  using fsutil::FsError;
  if (!game_dir || game_dir->empty()) return std::unexpected(FsError::other(i18n::tr("Dota 2 не найдена")));
  const fs::path path = gameinfo_path(*game_dir);
  // Checked before the file is read, so a file that already mounts the folder is no way round it:
  // a line in someone else's file would be kept as the program's mount, and no removal could take
  // it out again.
  if (auto inside = fsutil::check_in_game(*game_dir, path.parent_path()); !inside)
    return std::unexpected(inside.error());
  auto bytes = fsutil::read_file(path);
  if (!bytes)
    return std::unexpected(FsError::other(i18n::tr("gameinfo.gi не найден — проверь папку Dota в настройках")));
  MountEdit edit = mount_text(*bytes, folder);
  switch (edit.kind) {
    case MountEdit::Kind::Mounted: return false;
    case MountEdit::Kind::NoGameLine:
      return std::unexpected(
          FsError::other(i18n::tr("Не нашёл строку «Game dota» в gameinfo.gi — формат файла изменился")));
    case MountEdit::Kind::Edited: break;
  }
  if (edit.text == *bytes) return false;
  // The game holds its files while it runs; the line is put back once it has exited.
  if (game_running && game_running()) return std::unexpected(FsError::other(i18n::tr("Сначала закрой Dota")));
  if (auto w = write_gameinfo(*game_dir, edit.text); !w) return std::unexpected(w.error());
  return true;
}

MountFollowUp mount_follow_up(bool written, bool ever_patched) {
  return {written || !ever_patched, written && ever_patched};
}

Notice restored_notice() {
  return {i18n::tr("Моды снова подключены"), i18n::tr("Dota обновилась и сбросила подключение — Zelvora всё вернул.")};
}

}  // namespace zelv::gameinfo

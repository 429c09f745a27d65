#include "core/library/incoming.hpp"

#include <re2/re2.h>

#include <system_error>

#include "core/library/names.hpp"
#include "platform/files.hpp"

namespace zelv::library {
namespace fs = std::filesystem;

namespace {

fs::path marks_dir(const fs::path& library_dir) { return library_dir / ".incoming"; }

// The names in the marks folder (nothing when there is none).
std::vector<std::string> marked(const fs::path& library_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(marks_dir(library_dir), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(fsutil::file_name_string(it->path()));
  return names;
}

void drop_marks_dir_if_empty(const fs::path& library_dir) {
  std::error_code ec;
  fs::remove(marks_dir(library_dir), ec);  // only succeeds when empty
}

}  // namespace

fsutil::FsResult<void> mark_incoming(const fs::path& library_dir, std::string_view id) {
  // Another import dropping its own last mark removes the marks folder when it finds it empty: one
  // made again and taken away before this mark lands in it is made once more.
  for (int attempt = 0;; ++attempt) {
    std::error_code ec;
    fs::create_directories(marks_dir(library_dir), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
    // A kill, not a power cut, is what the mark guards against: it needs no flush to the disk.
    platform::WriteFile mark;
    if (auto e = mark.create(marks_dir(library_dir) / std::string(id))) {
      if (attempt < 3 && fsutil::classify_io_error(e) == fsutil::FsErrorKind::NotFound) continue;
      return std::unexpected(fsutil::to_fs_error(e));
    }
    if (auto e = mark.close()) return std::unexpected(fsutil::to_fs_error(e));
    return {};
  }
}

std::vector<std::string> marked_incoming(const fs::path& library_dir) { return marked(library_dir); }

void unmark_incoming(const fs::path& library_dir, std::string_view id) {
  std::error_code ec;
  fs::remove(marks_dir(library_dir) / std::string(id), ec);
  drop_marks_dir_if_empty(library_dir);
}

bool remove_unrecorded(const fs::path& library_dir, std::string_view id) {
  if (!fsutil::remove_path(library_dir / std::string(id))) return false;
  unmark_incoming(library_dir, id);
  return true;
}

void unmark_recorded(const fs::path& library_dir, const State& state) {
  const std::vector<std::string> names = marked(library_dir);
  if (names.empty()) return;
  for (const auto& id : names)
    if (state.mods.contains(id)) {
      std::error_code ec;
      fs::remove(marks_dir(library_dir) / id, ec);
    }
  drop_marks_dir_if_empty(library_dir);
}

std::vector<std::string> remove_unfinished(const fs::path& library_dir,
                                           const std::function<bool(const std::string&)>& named, bool trusted) {
  std::vector<std::string> removed;
  for (const auto& id : marked(library_dir)) {
    // A mark under any other name was not made here: only it goes.
    if (trusted && is_valid_mod_id(id) && !named(id)) {
      const fs::path folder = library_dir / id;
      std::error_code ec;
      const bool present = fs::exists(fs::symlink_status(folder, ec));
      // A folder that cannot be removed now keeps its mark for the next start.
      if (present && !fsutil::remove_path(folder)) continue;
      if (present) removed.push_back(id);
    }
    std::error_code ec;
    fs::remove(marks_dir(library_dir) / id, ec);
  }
  drop_marks_dir_if_empty(library_dir);
  return removed;
}

bool is_staging_folder_name(std::string_view name) {
  static const RE2 re(R"(^\.(adopt|restore)-\d+$)");
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), re);
}

void remove_staging_folders(const fs::path& data_dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (is_staging_folder_name(fsutil::file_name_string(it->path())) && it->is_directory(kind_ec) &&
        !it->is_symlink(kind_ec))
      found.push_back(it->path());
  }
  for (const auto& p : found) (void)fsutil::remove_path(p);
}

void remove_work_leftovers(const fs::path& data_dir) {
  for (const char* folder : {"downloads", ".bg-tmp"}) (void)fsutil::remove_path(data_dir / folder);
  (void)fsutil::remove_path(data_dir / "english-fix" / ".stage");
  static const RE2 package_temp(R"(.+\.tmp-\d+)");
  for (const char* folder : {"english-fix", "custom-texts"}) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(data_dir / folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind_ec;
      if (RE2::FullMatch(fsutil::file_name_string(it->path()), package_temp) && it->is_regular_file(kind_ec) &&
          !it->is_symlink(kind_ec))
        found.push_back(it->path());
    }
    for (const auto& p : found) (void)fsutil::remove_path(p);
  }
}

}  // namespace zelv::library

/*
 * Builds a main-menu background package from a template and a WebM clip, and keeps the template on
 * disk for later makes. make_menu_background takes the template from bg-template, else from the
 * first library background mod that gives one, else through template_from_catalog, which downloads
 * catalog candidates into a scratch library. Every template found this way is written back through
 * write_bg_template. is_template_path checks every entry path taken from a package, written to
 * disk or read from template.json, and join_entry turns such a path into a file under the folder.
 * create_background_task lets one make run at a time and removes the temporary package;
 * record_background separately turns a video or picture into a clip as its own task.
 */
#include "controller/tools/background.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "controller/catalog/catalog_install.hpp"
#include "controller/catalog/catalog_load.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/library/import.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/importer/import_path.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/library/operations.hpp"
#include "core/media/clip.hpp"
#include "core/net/download.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/archive.hpp"
#include "core/vpk/writer.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::controller {
namespace {

namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

// Name of the list file kept in bg-template; is_template_path refuses it as an entry path, so no
// template entry can overwrite the list.
constexpr std::string_view kTemplateList = "template.json";

// Appends each "/"-separated component of `path` to `folder` as its own element, e.g. "a/b.txt"
// under F gives F/a/b.txt; callers pass only paths that passed is_template_path, so no component
// is empty, "." or "..".
fs::path join_entry(const fs::path& folder, std::string_view path) {
  fs::path out = folder;
  std::size_t start = 0;
  // The "<=" lets the last component, after the final "/" or the whole path when there is none, be
  // appended too; start then passes the end and the loop stops.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out /= fs::path(std::string(path.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// One library background mod: its id, used as its folder name under the library folder, and the
// unit dirs that first_template tries.
struct LibraryBackground {
  std::string id;
  std::vector<std::string> dirs;
};

// Copies every mod of category "backgrounds" under the state lock, in library order, so the caller
// can read packages after the lock is released.
std::vector<LibraryBackground> library_backgrounds(ControllerState& ctl) {
  std::vector<LibraryBackground> out;
  auto st = ctl.lock_state();
  for (const library::ModRec* mod : library::ordered_mods(st->library)) {
    if (mod->category != "backgrounds") continue;
    LibraryBackground b{mod->id, {}};
    for (const auto& u : mod->units) b.dirs.push_back(u.dir);
    out.push_back(std::move(b));
  }
  return out;
}

// The first package among `dirs` of the mod folder that gives a template, written to `folder`.
// Packages that cannot be read or give no template are passed over; a failed write is returned.
FsResult<std::optional<BgTemplate>> first_template(const fs::path& mod_dir, const std::vector<std::string>& dirs,
                                                   const fs::path& folder) {
  for (const auto& dir : dirs) {
    // Only a single plain name is tried; a unit dir holding "/" is passed over.
    if (!is_template_path(dir) || dir.find('/') != std::string::npos) continue;
    auto found = bg_template_from_vpk(mod_dir / dir);
    // A package that cannot be read and one without a template both move on to the next dir.
    if (!found || !*found) continue;
    if (auto w = write_bg_template(folder, **found); !w) return std::unexpected(w.error());
    return std::move(*found);
  }
  return std::optional<BgTemplate>();
}

// Compiled once on first use and shared; names it matches are tried first by
// background_candidates.
const RE2& preferred_background() {
  static const RE2 re("(?i)field grass|cloudy");
  return re;
}

// The catalog's step: each candidate downloaded (capped, reported to the task), imported into the
// scratch library .bg-tmp and looked through for a template, which is written to `folder`. A
// candidate that fails in any way is passed over; a cancel or a failed catalog load ends the step
// with its error. None: no candidate gave a template.
FsResult<std::optional<BgTemplate>> template_from_catalog(ControllerState& ctl, const fs::path& folder,
                                                          const TaskHandle& task) {
  // A catalog not yet cached is loaded here, and its failure text becomes the step's error.
  if (!cached_catalog(ctl.catalog)) {
    auto loaded = load_catalog(ctl.catalog, false);
    if (!loaded) return std::unexpected(FsError::other(loaded.error()));
  }
  const DataPtr catalog = cached_catalog(ctl.catalog);
  if (!catalog) return std::unexpected(FsError::other("catalog"));
  // Scratch library for the imports; it is emptied before each import and removed after each
  // candidate, so nothing of one candidate reaches the next.
  const fs::path scratch = ctl.data_dir / ".bg-tmp";
  const auto scratch_mark = ctl.in_use.mark(scratch);
  const std::string title = i18n::tr("Делаю фон главного меню");
  for (const Item& item : background_candidates(*catalog)) {
    if (task.cancelled()) return std::unexpected(net::cancelled_error());
    // The task line names the candidate while it downloads and goes back to the make's title once
    // the download ends.
    update_task(ctl, task.id, i18n::tr("Скачиваю шаблон фона «{0}»", {item.name}), std::nullopt, true);
    // Only the item's first variant is downloaded, capped at kMaxCandidateDownload.
    auto file = download_catalog_file(
        ctl, item.cat, item.variants.front(),
        [&](std::uint64_t done, std::uint64_t total) { task_progress(ctl, task.id, done, total); }, task.cancel,
        kMaxCandidateDownload);
    update_task(ctl, task.id, title, std::nullopt, true);
    if (!file) {
      // A cancel ends the step; any other download failure only skips this candidate.
      if (file.error().kind == fsutil::FsErrorKind::Cancelled) return std::unexpected(std::move(file.error()));
      continue;
    }
    // Starts as a failure, so a scratch folder that cannot be made counts as a failed import and
    // the candidate is skipped.
    FsResult<importer::ImportOutcome> outcome = std::unexpected(FsError{});
    {
      // The downloaded file stays marked while it is imported and is removed afterwards, whatever
      // the outcome.
      const auto file_mark = ctl.in_use.mark(*file);
      (void)fsutil::remove_path(scratch);
      std::error_code ec;
      fs::create_directories(scratch, ec);
      if (!ec) {
        importer::ImportOptions options;
        options.name = item.name;
        options.category = "backgrounds";
        options.category_source = "catalog";
        options.skip_guide = true;
        options.cancelled = [&task] { return task.cancelled(); };
        outcome = importer::import_path(*file, scratch, std::move(options));
      }
      (void)fsutil::remove_path(*file);
    }
    std::optional<BgTemplate> found;
    if (outcome) {
      // Each imported mod's unit dirs are searched under scratch/<mod id>; the first template
      // found has already been written to `folder` by first_template.
      for (const auto& mod : outcome->mods) {
        std::vector<std::string> dirs;
        for (const auto& u : mod.units) dirs.push_back(u.dir);
        auto got = first_template(scratch / mod.id, dirs, folder);
        if (!got) break;  // written wrong: the next candidate
        if (*got) {
          found = std::move(*got);
          break;
        }
      }
    }
    (void)fsutil::remove_path(scratch);
    // Returned only after the scratch folder is gone.
    if (found) return found;
    // Only a cancelled import ends the step; other import failures go on to the next candidate.
    if (!outcome && outcome.error().kind == fsutil::FsErrorKind::Cancelled)
      return std::unexpected(std::move(outcome.error()));
  }
  return std::optional<BgTemplate>();
}

}  // namespace

// Preferred names collect in `first` and the rest in `rest`, and `rest` is then appended, so each
// group keeps catalog order: [A, Cloudy sky, B] gives [Cloudy sky, A, B], then the list is cut to
// kMaxCatalogCandidates.
std::vector<Item> background_candidates(const Data& catalog) {
  std::vector<Item> first, rest;
  for (const Item& item : catalog.items) {
    if (item.cat != "backgrounds" || item.variants.empty()) continue;
    (RE2::PartialMatch(item.name, preferred_background()) ? first : rest).push_back(item);
  }
  first.insert(first.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  if (first.size() > kMaxCatalogCandidates) first.resize(kMaxCatalogCandidates);
  return first;
}

// Each "/"-separated part is checked, so a leading, trailing or doubled "/" gives an empty part
// and fails ("/a", "a/", "a//b"); only the top-level "template.json" is refused, while
// "x/template.json" passes.
bool is_template_path(std::string_view path) {
  if (path.empty() || path == kTemplateList) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// Two passes: the first checks every path and sums the listed sizes without reading any data, and
// only a package that passes has its entries read.
FsResult<std::optional<BgTemplate>> bg_template_from_vpk(const fs::path& path) {
  auto archive = vpk::open_archive(path);
  if (!archive) return std::unexpected(archive.error());
  bool has_clip = false;
  std::uint64_t total = 0;
  for (const auto& e : archive->entries) {
    if (e.path == kClipPath) {
      has_clip = true;
      continue;
    }
    // One unfit path rejects the whole package, not only that entry.
    if (!is_template_path(e.path)) return std::optional<BgTemplate>();
    total += e.size;
  }
  // Fewer than two entries means the clip alone, with nothing left to serve as a template.
  if (!has_clip || total > kMaxTemplateBytes || archive->entries.size() < 2) return std::optional<BgTemplate>();
  BgTemplate tmpl;
  for (const auto& e : archive->entries) {
    if (e.path == kClipPath) continue;
    // A read failure here is an error, unlike the none given for an unfit package.
    auto data = vpk::read_entry(*archive, e);
    if (!data) return std::unexpected(data.error());
    tmpl.push_back(TemplateEntry{std::string(e.path), std::move(*data)});
  }
  return std::optional<BgTemplate>(std::move(tmpl));
}

// The old folder is removed first, so no file of an earlier template is left behind.
FsResult<void> write_bg_template(const fs::path& folder, const BgTemplate& tmpl) {
  (void)fsutil::remove_path(folder);
  json::Value list = json::Value::array();
  for (const auto& e : tmpl) {
    if (!is_template_path(e.path))
      return std::unexpected(FsError::other(i18n::tr("Недопустимый путь в шаблоне фона: {0}", {e.path})));
    const fs::path file = join_entry(folder, e.path);
    std::error_code ec;
    // Creates the entry's parent folders, `folder` itself included, before the atomic write.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
    if (auto w = fsutil::write_atomic(file, e.data); !w) return w;
    list.push_back(e.path);
  }
  // The folder is made here too for a template with no entries; template.json is written last, so
  // a failure earlier leaves no list and read_bg_template then gives none.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  return fsutil::write_atomic(folder / kTemplateList, json::dump_compact(list));
}

std::optional<BgTemplate> read_bg_template(const fs::path& folder) {
  auto text = fsutil::read_file(folder / kTemplateList);
  // An unreadable list and one starting with a UTF-8 byte order mark both give none.
  if (!text || text->starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto list = json::parse(*text);
  // An empty list gives none, so a kept template always holds at least one file.
  if (!list || !list->is_array() || list->empty()) return std::nullopt;
  BgTemplate tmpl;
  std::uint64_t total = 0;
  for (const auto& p : *list) {
    if (!p.is_string() || !is_template_path(p.get_ref<const std::string&>())) return std::nullopt;
    const std::string& path = p.get_ref<const std::string&>();
    auto data = fsutil::read_file(join_entry(folder, path));
    if (!data) return std::nullopt;
    total += data->size();
    // Stops at the first file that brings the total above kMaxTemplateBytes, without reading the
    // rest.
    if (total > kMaxTemplateBytes) return std::nullopt;
    tmpl.push_back(TemplateEntry{path, std::move(*data)});
  }
  return tmpl;
}

// Example: "My Clip.WEBM" loses ".WEBM" and gives the translated "Мой фон: My Clip"; "a.tar.gz"
// keeps "a.tar".
std::string background_mod_name(std::string_view file_name) {
  static const RE2 extension(R"((?i)\.[a-z0-9]+$)");
  std::string stem(file_name);
  // The pattern is anchored at the end, so at most one extension is removed.
  RE2::Replace(&stem, extension, "");
  stem = std::string(util::utf8_prefix(stem, 40));
  if (stem.empty()) stem = i18n::tr("видео");
  return i18n::tr("Мой фон: {0}", {stem});
}

bool is_webm_file(const fs::path& clip) {
  platform::ReadFile file;
  // A truthy result from open is taken as failure; a file that cannot be opened is not WebM.
  if (file.open(clip)) return false;
  std::array<unsigned char, 5> head{};
  auto n = file.read_at(0, head.data(), head.size());
  // All five bytes must be read, so a file of only the four signature bytes fails.
  return n && *n == head.size() && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
}

FsResult<void> make_menu_background(ControllerState& ctl, const fs::path& video, std::string_view name,
                                    const fs::path& output, const TaskHandle& task) {
  const fs::path folder = ctl.data_dir / "bg-template";
  std::optional<BgTemplate> tmpl = read_bg_template(folder);
  if (!tmpl) {
    for (const auto& mod : library_backgrounds(ctl)) {
      auto found = first_template(ctl.library_dir / mod.id, mod.dirs, folder);
      // A failed write of a library template ends the make, unlike in the catalog step.
      if (!found) return std::unexpected(found.error());
      if (*found) {
        tmpl = std::move(*found);
        break;
      }
    }
  }
  if (!tmpl) {
    // Reached only when neither the kept folder nor the library gave a template; a catalog error,
    // a cancel included, ends the make.
    auto found = template_from_catalog(ctl, folder, task);
    if (!found) return std::unexpected(std::move(found.error()));
    tmpl = std::move(*found);
  }
  // The catalog step ran and none of its candidates gave a template.
  if (!tmpl)
    return std::unexpected(
        FsError::other(i18n::tr("Не нашёл шаблон фона: нужен интернет, чтобы один раз скачать фон из каталога")));
  // The clip is checked only once a template is in hand.
  if (!is_webm_file(video)) return std::unexpected(FsError::other(i18n::tr("Видео должно быть в формате WebM")));

  std::vector<vpk::VpkFile> files;
  // The template's bytes are moved into the package list; tmpl is not used after this.
  for (auto& e : *tmpl) files.push_back(vpk::VpkFile{e.path, std::move(e.data), std::nullopt});
  // The clip goes in last under kClipPath, given by its file path with its data left empty.
  files.push_back(vpk::VpkFile{std::string(kClipPath), {}, video});
  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  if (auto w = vpk::write_single_file(output, files); !w) return std::unexpected(w.error());

  importer::ImportOptions options;
  options.name = background_mod_name(name);
  options.category = "backgrounds";
  options.category_source = "user";
  options.source = importer::new_source("custom-bg");
  options.skip_guide = true;
  // The written package is imported into the library as a user background with a new "custom-bg"
  // source.
  auto outcome = importer::import_path(output, ctl.library_dir, std::move(options));
  if (!outcome) return std::unexpected(outcome.error());

  // The action lock is held only while the imported mods are added.
  AddedMods added;
  {
    auto action = ctl.lock_action();
    // The made background is the one the game plays: every other background goes off, also one
    // whose category was only guessed.
    added = add_imported_mods(ctl, std::move(*outcome), std::nullopt, "backgrounds");
  }
  // The toast names the first mod added; none is shown when nothing was added.
  if (!added.added.empty())
    emit_toast(ctl.host(), i18n::tr("«{0}» добавлен и включён", {added.added.front()}), "success");
  return {};
}

json::Value create_background_task(ControllerState& ctl, const fs::path& video, std::string_view name) {
  // One make at a time: both would rewrite bg-template and .bg-tmp.
  std::lock_guard one_make(ctl.background_make);
  // The received clip stays marked as in use for the whole make.
  auto video_mark = ctl.in_use.mark(video);
  FsResult<void> made;
  {
    // The task lives only inside this block, so it has ended before the answer is built.
    TaskScope task(ctl, i18n::tr("Делаю фон главного меню"));
    // A fresh name from the current milliseconds; the package there is only a step and is removed
    // after the make, whether it succeeded or not.
    const fs::path output = ctl.data_dir / "downloads" / ("bg-" + std::to_string(fsutil::now_ms()) + "_dir.vpk");
    auto output_mark = ctl.in_use.mark(output);
    made = make_menu_background(ctl, video, name, output, task.handle());
    (void)fsutil::remove_path(output);
  }
  if (made) return json::Value{{"ok", true}};
  // A cancel gets the failed answer without an error toast.
  if (made.error().kind != fsutil::FsErrorKind::Cancelled) emit_toast(ctl.host(), made.error().text, "error");
  return json::Value{{"ok", false}, {"error", made.error().text}};
}

FsResult<void> record_background(ControllerState& ctl, const fs::path& source, const RecordRequest& request,
                                 const fs::path& output) {
  // The task exists for the whole recording: it takes the progress shares, and its cancel flag
  // stops the clip.
  TaskScope task(ctl, i18n::tr("Записываю фон главного меню"));
  media::ClipSettings settings;
  // A NaN or infinite length falls back to 10 seconds; any other length is clamped to the media
  // limits.
  settings.seconds =
      std::isfinite(request.seconds) ? std::clamp(request.seconds, media::kMinSeconds, media::kMaxSeconds) : 10;
  settings.zoom = request.zoom;
  const auto made = media::make_clip(source, request.video, settings, output,
                                     {.progress =
                                          [&](double p) {
                                            // Each progress report goes both to the task and to
                                            // the page.
                                            task_share(ctl, task.id(), p);
                                            ctl.host().emit("backgroundProgress", json::Value{{"progress", p}});
                                          },
                                      .cancelled = [&] { return task.cancelled(); }});
  if (made) return {};
  switch (made.error().kind) {
    // A cancel becomes the file error kind Cancelled with an empty text.
    case media::ClipErrorKind::Cancelled: return std::unexpected(FsError{"", fsutil::FsErrorKind::Cancelled});
    case media::ClipErrorKind::NotMedia:
      return std::unexpected(
          FsError::other(request.video ? i18n::tr("Это видео не открывается — попробуй другой формат (MP4 или WebM)")
                                       : i18n::tr("Нужен видеофайл или картинка")));
    case media::ClipErrorKind::Failed: break;
  }
  // Only Failed reaches here; its detail goes to stderr, and the user gets a generic text asking
  // to try again.
  std::fprintf(stderr, "background clip: %s\n", made.error().detail.c_str());
  return std::unexpected(FsError::other(i18n::tr("Запись не получилась — попробуй ещё раз")));
}

}  // namespace zelv::controller

/*
 * Brings a catalog variant into the library. It looks up the variant in the catalog in memory and
 * downloads its file from the file mirrors under a task that shows progress and can be cancelled.
 * The file is checked against its SHA-256 when one is published, then handed to the importer. Each
 * resulting mod gets its preview image, and add_imported_mods adds or replaces the mods. The
 * downloaded file is always removed afterwards, and the caller gets an {ok} answer, with a toast
 * for the user on failure or success. The preview helpers are shared with the linking pass.
 */
#include "controller/catalog/catalog_install.hpp"

#include <cstdio>
#include <system_error>

#include <re2/re2.h>

#include "controller/catalog/catalog_load.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/library/import.hpp"
#include "controller/library/mod_items.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/util/ascii.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

namespace {

const RE2& preview_pattern() {
  // Case-insensitive, anchored at the end, with the extension captured as written. "…/shot.JPG"
  // gives ".JPG", while "…/shot.png?x=1" does not match.
  static const RE2 re("(?i)(\\.(?:webp|png|jpe?g|gif))$");
  return re;
}

// PNG, JPEG, GIF or WebP by the file's first bytes.
bool image_signature(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char b[12] = {};
  const std::size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  const std::string_view s(reinterpret_cast<const char*>(b), n);
  // At most 12 bytes are read, so a file shorter than a signature fails the test. WebP needs all
  // 12: "RIFF", four size bytes, then "WEBP" at offset 8.
  return s.starts_with("\x89PNG\r\n\x1a\n") || s.starts_with("\xff\xd8\xff") || s.starts_with("GIF87a") ||
         s.starts_with("GIF89a") || (n == 12 && s.starts_with("RIFF") && s.substr(8, 4) == "WEBP");
}

json::Value answer_ok(bool ok) {
  json::Value a = json::Value::object();
  json::append_member(a, "ok", ok);
  return a;
}

}  // namespace

std::optional<std::pair<Item, Variant>> find_catalog_variant(CatalogState& catalog, std::string_view key) {
  // The item and variant are returned as copies, so they stay valid after this DataPtr is
  // released.
  const DataPtr data = cached_catalog(catalog);
  if (!data) return std::nullopt;
  for (const Item& item : data->items)
    for (const Variant& v : item.variants)
      if (v.key == key) return std::pair<Item, Variant>(item, v);
  return std::nullopt;
}

std::string install_name(const Item& item, const Variant& variant) {
  return variant.label ? item.name + " (" + *variant.label + ")" : item.name;
}

std::string catalog_download_name(const Variant& variant) {
  std::string_view last(variant.file);
  // Only the last path segment is used, so a dot in a folder name is ignored. For
  // "maps/big.v2/Map.VPK" the extension is ".VPK", and the name becomes "<ms>-<d id>.VPK".
  if (auto slash = last.find_last_of('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  const auto dot = last.rfind('.');
  const std::string ext = dot == std::string_view::npos ? ".zip" : std::string(last.substr(dot));
  return std::to_string(fsutil::now_ms()) + "-" + fsutil::new_id("d") + ext;
}

fsutil::FsResult<fs::path> download_catalog_file(ControllerState& ctl, std::string_view cat, const Variant& variant,
                                                 const net::ProgressFn& progress, const net::CancelFlag& cancel,
                                                 std::uint64_t max_size) {
  std::error_code ec;
  fs::create_directories(ctl.catalog.downloads_dir, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  // One destination serves every mirror attempt. A later download writes over an earlier failed or
  // mismatched one, and the mark keeps disk cleanup off it while this runs.
  const fs::path dest = ctl.catalog.downloads_dir / catalog_download_name(variant);
  const auto in_use = ctl.in_use.mark(dest);
  std::optional<fsutil::FsError> last;
  // Mirrors are tried in the order mirrors_for gives. After a failure the error is remembered and
  // the next mirror is tried.
  for (const std::string& base : mirrors_for(ctl.catalog, file_mirror_list())) {
    const std::string url = base + "/assets/files/" + std::string(cat) + "/" + encode_uri_component(variant.file) +
                            std::string(mirror_suffix(base));
    net::DownloadOptions options;
    // Only the built-in mirrors are held to HTTPS.
    options.https_only = is_builtin_mirror(base);
    options.max_size = max_size;
    auto got = net::download_file(url, dest, progress, cancel, options);
    if (!got) {
      // A cancel stops the whole download, not just this mirror.
      if (got.error().kind == fsutil::FsErrorKind::Cancelled) return std::unexpected(std::move(got.error()));
      last = std::move(got.error());
      continue;
    }
    if (!variant.sha256) {
      std::fprintf(stderr, "catalog: %s has no published checksum; installed unverified\n", variant.key.c_str());
      return dest;
    }
    auto digest = fsutil::sha256_file(dest);
    // If the local file cannot be hashed, the error is returned at once and no other mirror is
    // tried.
    if (!digest) return std::unexpected(std::move(digest.error()));
    // Hex digests are compared ignoring ASCII case, so "AB12…" matches "ab12…". On a mismatch the
    // file is deleted and the next mirror is tried with a checksum error kept.
    if (util::iequals_ascii(*digest, *variant.sha256)) return dest;
    (void)fsutil::remove_path(dest);
    last =
        fsutil::FsError{i18n::tr("Файл скачался с ошибкой (контрольная сумма не совпала)"), fsutil::FsErrorKind::Other};
  }
  // The last mirror's error is returned. The generic message covers an empty mirror list, where no
  // attempt was made.
  if (last) return std::unexpected(std::move(*last));
  return std::unexpected(fsutil::FsError{i18n::tr("Не удалось скачать мод"), fsutil::FsErrorKind::Other});
}

std::optional<std::string> preview_file_name(std::string_view url) {
  std::string ext;
  if (!RE2::PartialMatch(url, preview_pattern(), &ext)) return std::nullopt;
  return "preview" + ext;
}

std::optional<FetchedPreview> fetch_preview(ControllerState& ctl, std::string_view url) {
  // A fresh path in the downloads folder, marked in use before the download begins.
  FetchedPreview got{net::new_download_path(ctl.catalog.downloads_dir, "preview"), {}};
  got.mark = ctl.in_use.mark(got.path);
  net::DownloadOptions options;
  options.max_size = kMaxPreviewSize;
  if (!net::download_file(url, got.path, nullptr, nullptr, options)) return std::nullopt;
  // The server's content type is not trusted: a file that is not PNG, JPEG, GIF or WebP by its
  // first bytes is deleted.
  if (!image_signature(got.path)) {
    (void)fsutil::remove_path(got.path);
    return std::nullopt;
  }
  return got;
}

bool download_preview(ControllerState& ctl, const std::optional<std::string>& url, const fs::path& destination) {
  if (!url) return false;
  auto tmp = fetch_preview(ctl, *url);
  if (!tmp) return false;
  // A non-empty result from rename_with_retry means the move failed, so the temporary is deleted.
  // The in-use mark ends with tmp on either path.
  if (fsutil::rename_with_retry(tmp->path, destination)) {
    (void)fsutil::remove_path(tmp->path);
    return false;
  }
  return true;
}

json::Value catalog_install(ControllerState& ctl, std::string_view key, const std::optional<std::string>& replace) {
  // The catalog is loaded only when none is in memory, so an install right after start still finds
  // its variant.
  if (!cached_catalog(ctl.catalog)) (void)load_catalog(ctl.catalog, false);
  auto found = find_catalog_variant(ctl.catalog, key);
  if (!found) {
    emit_toast(ctl.host(), i18n::tr("Мод не найден в каталоге"), "error");
    return answer_ok(false);
  }
  const auto& [item, variant] = *found;
  const std::string name = install_name(item, variant);

  // Starts as an error, and every branch in the block below sets it.
  fsutil::FsResult<AddedMods> result = std::unexpected(fsutil::FsError{});
  {
    // The task lives only for this block, so it is over before the result is turned into toasts
    // below.
    TaskScope task(ctl, i18n::tr("Скачиваю «{0}»", {name}), std::string(key));
    const std::string task_id = task.id();
    auto file = download_catalog_file(
        ctl, item.cat, variant,
        [&](std::uint64_t done, std::uint64_t total) { task_progress(ctl, task_id, done, total); },
        task.handle().cancel);
    if (!file) {
      result = std::unexpected(std::move(file.error()));
    } else {
      // The file stays in use until it is deleted below, after the import.
      const auto in_use = ctl.in_use.mark(*file);
      update_task(ctl, task_id, i18n::tr("Устанавливаю «{0}»", {name}), std::nullopt, true);
      importer::ImportOptions options;
      options.name = name;
      options.category = item.cat;
      options.category_source = "catalog";
      library::Source source = importer::new_source("catalog");
      source.key = std::string(key);
      source.cat = item.cat;
      source.rev = item.rev;
      options.source = std::move(source);
      // Terrain archives in .zip form are imported as maps only. A terrains .vpk, or a .zip in
      // another category, takes the normal path.
      options.maps_only = item.cat == "terrains" && util::lower_ascii(variant.file).ends_with(".zip");
      options.skip_guide = true;
      auto outcome = importer::import_path(*file, ctl.library_dir, std::move(options));
      if (!outcome) {
        result = std::unexpected(std::move(outcome.error()));
      } else {
        // Video previews and addresses that are not plain image files are skipped. Otherwise every
        // imported mod gets its own copy in its folder, and the mod's preview is set only when
        // that copy landed.
        if (variant.preview && !variant.video) {
          if (auto preview = preview_file_name(*variant.preview)) {
            for (library::ModRec& mod : outcome->mods)
              if (download_preview(ctl, variant.preview, ctl.library_dir / mod.id / *preview)) mod.preview = *preview;
          }
        }
        // The action lock is held while the mods are added, or while `replace` is swapped out.
        auto action = ctl.lock_action();
        result = add_imported_mods(ctl, std::move(*outcome), replace);
      }
      (void)fsutil::remove_path(*file);
    }
  }

  if (!result) {
    const fsutil::FsError& e = result.error();
    // A cancel answers with its error but shows no toast, since the user asked for it.
    if (e.kind != fsutil::FsErrorKind::Cancelled) emit_toast(ctl.host(), name + ": " + e.text, "error");
    json::Value a = answer_ok(false);
    json::append_member(a, "error", e.text);
    return a;
  }
  // An import that added nothing still answers ok without a toast. `replace` decides between the
  // update and install wording.
  if (!result->added.empty()) {
    const bool update = replace.has_value();
    emit_toast(ctl.host(), i18n::tr(update ? "«{0}» обновлён" : "«{0}» установлен", {name}), "success");
    if (ctl.notifications.load(std::memory_order_relaxed))
      ctl.host().notify(i18n::tr(update ? "Мод обновлён" : "Мод установлен"), name);
  }
  return answer_ok(true);
}

}  // namespace zelv::controller

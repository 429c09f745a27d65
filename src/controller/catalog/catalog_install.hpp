#pragma once
// Installing a catalog variant, and updating a library mod from the catalog: download from the
// file mirrors under a task (progress, cancel), the SHA-256 test, the import, the preview image,
// and the adding (or the putting in place) through add_imported_mods.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "controller/catalog/catalog_data.hpp"
#include "controller/runtime/in_use.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/net/download.hpp"

namespace zelv::controller {

class ControllerState;

// Preview images are refused beyond this size.
inline constexpr std::uint64_t kMaxPreviewSize = 16ull << 20;

// Answers {ok: false} (variant unknown, with an "error" toast), {ok: false, error} or {ok: true}.
// `replace`: the library mod an update replaces; none for an install.
json::Value catalog_install(ControllerState& ctl, std::string_view key, const std::optional<std::string>& replace);

// The first variant (catalog order) whose key is `key`, with its entry; none without a catalog in
// memory. Never loads.
std::optional<std::pair<Item, Variant>> find_catalog_variant(CatalogState& catalog, std::string_view key);
// "Name (Label)", or the name alone for a variant without a label.
std::string install_name(const Item& item, const Variant& variant);
// The download file's name: the time in ms, "-", a new "d" identifier, and the extension of the
// variant's file (".zip" when it has none).
std::string catalog_download_name(const Variant& variant);

// Downloads the variant's file from the file mirrors in turn (the next one after a failure or a
// checksum mismatch; a cancel ends at once) into the downloads folder. A variant without a
// checksum is taken from the first mirror that delivers it, with an "unverified" line in the log.
// A file larger than `max_size` is refused ("Файл слишком большой").
fsutil::FsResult<std::filesystem::path> download_catalog_file(ControllerState& ctl, std::string_view cat,
                                                              const Variant& variant, const net::ProgressFn& progress,
                                                              const net::CancelFlag& cancel,
                                                              std::uint64_t max_size = net::kMaxDownloadSize);

// "preview.png" and the like for an image address ending in .webp, .png, .jpg, .jpeg or .gif
// (any case); none for anything else (a video, an address with a query).
std::optional<std::string> preview_file_name(std::string_view url);
// An image downloaded into the downloads folder, marked in use (so the disk cleanup leaves it)
// until the caller has moved it where it belongs and drops this.
struct FetchedPreview {
  std::filesystem::path path;
  InUseFiles::Mark mark;
};
// Downloads an image (at most kMaxPreviewSize bytes, an image by its first bytes) into the
// downloads folder. None on any failure (nothing left).
std::optional<FetchedPreview> fetch_preview(ControllerState& ctl, std::string_view url);
// fetch_preview moved to `destination`; true when the file lies there now.
bool download_preview(ControllerState& ctl, const std::optional<std::string>& url,
                      const std::filesystem::path& destination);

}  // namespace zelv::controller

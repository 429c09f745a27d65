#pragma once
// The main-menu background maker: a WebM clip from the page becomes a background mod. The package
// takes the other files of a working background mod (the template) and the clip as zxc/zxc.webm;
// the template comes from the data folder's bg-template, else from a background mod of the library,
// else from a background of the community catalog, and is kept in bg-template for the next time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/catalog/catalog_data.hpp"
#include "controller/runtime/task.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

inline constexpr std::string_view kClipPath = "zxc/zxc.webm";
// A template is a few small files; a package offering more than this is not one.
inline constexpr std::uint64_t kMaxTemplateBytes = 64ull << 20;
// At most this many catalog backgrounds are downloaded while looking for a template.
inline constexpr std::size_t kMaxCatalogCandidates = 5;
// A catalog background larger than this is not downloaded as a template candidate: it is the
// template and one clip.
inline constexpr std::uint64_t kMaxCandidateDownload = 256ull << 20;

struct TemplateEntry {
  std::string path;  // relative, "/" separators, as the package lists it
  std::string data;

  bool operator==(const TemplateEntry&) const = default;
};
using BgTemplate = std::vector<TemplateEntry>;

// A relative path of plain names joined by "/": no empty, "." or ".." component, no "\", no NUL,
// and not template.json (bg-template's own list).
bool is_template_path(std::string_view path);

// The template of a VPK package: every entry but the clip, in directory order, with its bytes.
// None when the package holds no zxc/zxc.webm, when it holds nothing else, when an entry path is
// not a plain relative path, or when the entries exceed kMaxTemplateBytes. A package that cannot be
// opened or read is an error.
fsutil::FsResult<std::optional<BgTemplate>> bg_template_from_vpk(const std::filesystem::path& path);
// Replaces `folder` with the template's files and its template.json (a compact array of the paths).
fsutil::FsResult<void> write_bg_template(const std::filesystem::path& folder, const BgTemplate& tmpl);
// The template kept in `folder`; none when template.json is missing, not an array of plain paths,
// empty, or names a file that cannot be read.
std::optional<BgTemplate> read_bg_template(const std::filesystem::path& folder);

// "Мой фон: {0}" (translated) with the file name's stem: one final ASCII extension removed, the
// first 40 characters kept, the translated "видео" when nothing is left.
std::string background_mod_name(std::string_view file_name);
// The file starts with the WebM (EBML) signature 1A 45 DF A3 and holds more than those four bytes.
bool is_webm_file(const std::filesystem::path& clip);

// The catalog's backgrounds to try as templates, in catalog order with those named "field grass"
// or "cloudy" (any case) first; entries without a file are passed over; at most
// kMaxCatalogCandidates.
std::vector<Item> background_candidates(const Data& catalog);

// Finds the template, checks the clip, writes the package to `output` and imports it into the
// library (switched on). `task` is the make's task: a catalog download reports its progress there,
// and its cancel flag stops the catalog step (the kind Cancelled). A failure carries the user's text.
fsutil::FsResult<void> make_menu_background(ControllerState& ctl, const std::filesystem::path& video,
                                            std::string_view name, const std::filesystem::path& output,
                                            const TaskHandle& task);

// The body of the shell's `create_background` command. `video` is the clip the shell received
// (a file the shell owns and removes), `name` the file name the user picked. Makes run one at a
// time. Answers {ok: true} or {ok: false, error} with an "error" toast (none for a cancel).
json::Value create_background_task(ControllerState& ctl, const std::filesystem::path& video, std::string_view name);

// What the page asks of a clip the back end records for it (where the web view cannot record).
struct RecordRequest {
  double seconds = 10;  // kept within the slider's 4 to 30
  bool zoom = true;
  bool video = false;  // else a picture
};

// The body of the shell's `record_background` command: the clip the page would have recorded from
// `source`, written to `output`. Runs as a task whose progress and cancel the page shows; each whole
// percent also goes to the page as the event "backgroundProgress" {progress}. A failure carries the
// user's text (the kind Cancelled after a cancel).
fsutil::FsResult<void> record_background(ControllerState& ctl, const std::filesystem::path& source,
                                         const RecordRequest& request, const std::filesystem::path& output);

}  // namespace zelv::controller

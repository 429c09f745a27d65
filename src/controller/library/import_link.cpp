// Importing the file behind a pasted link.
#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/library/import.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/importer/mod_builder.hpp"
#include "core/library/incoming.hpp"
#include "core/net/direct_link.hpp"
#include "core/net/download.hpp"
#include "core/vpk/vpk.hpp"
#include "platform/files.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;
namespace {

bool starts_with_vpk_signature(const fs::path& file) {
  platform::ReadFile f;
  if (f.open(file)) return false;
  unsigned char head[4] = {};
  auto n = f.read(head, sizeof head);
  if (!n || *n != sizeof head) return false;
  const std::uint32_t signature = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                  static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  return signature == vpk::kSignature;
}

}  // namespace

json::Value import_link(ControllerState& ctl, std::string_view link, const ImportWatch* watch) {
  fsutil::FsResult<AddedMods> result = std::unexpected(fsutil::FsError{});
  {
    TaskScope task(ctl, i18n::tr("Скачиваю по ссылке"));
    // Unique within the process: two links pasted in the same millisecond get two files.
    const fs::path download = net::new_download_path(ctl.catalog.downloads_dir, "link");
    const fs::path vpk_download = fs::path(download.native() + ".vpk");
    // The disk cleanup leaves both names alone until they are deleted below.
    const auto download_mark = ctl.in_use.mark(download);
    const auto vpk_mark = ctl.in_use.mark(vpk_download);
    fs::path imported = download;
    result = [&]() -> fsutil::FsResult<AddedMods> {
      auto direct = net::direct_link(link);
      if (!direct) return std::unexpected(std::move(direct.error()));
      const std::string task_id = task.id();
      auto file = net::download_file(
          *direct, download, [&](std::uint64_t done, std::uint64_t total) { task_progress(ctl, task_id, done, total); },
          task.handle().cancel);
      if (!file) return std::unexpected(std::move(file.error()));
      update_task(ctl, task_id, i18n::tr("Устанавливаю {0}", {file->name}), std::nullopt);

      importer::ImportOptions options;
      if (std::string name = importer::name_from_path(file->name); !name.empty()) options.name = std::move(name);
      library::Source source = importer::new_source("link");
      source.url = std::string(link);
      options.source = std::move(source);
      options.cancelled = [&] {
        if (watch && watch->on_copy) watch->on_copy(task.handle());
        return task.cancelled() || ctl.shutting_down();
      };
      // The download is saved without an extension; a single VPK package is named after its
      // signature, so it imports as one unit whatever the link's name (a zip is known by its own).
      if (starts_with_vpk_signature(download)) {
        std::error_code ec;
        fs::rename(download, vpk_download, ec);
        if (!ec) imported = vpk_download;
      }
      // Unpacking runs without the action lock, like any import; only the adding takes it.
      auto outcome = importer::import_path(imported, ctl.library_dir, std::move(options));
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      if (task.cancelled()) {
        for (const auto& m : outcome->mods) (void)library::remove_unrecorded(ctl.library_dir, m.id);
        return std::unexpected(importer::cancelled_error());
      }
      return add_imported_mods(ctl, std::move(*outcome), std::nullopt);
    }();
    std::error_code ignored;
    fs::remove(download, ignored);
    fs::remove(vpk_download, ignored);
  }

  json::Value answer = json::Value::object();
  if (!result) {
    const std::string text = import_error_text(result.error());
    if (result.error().kind != fsutil::FsErrorKind::Cancelled) emit_toast(ctl.host(), text, "error");
    answer["ok"] = false;
    answer["error"] = text;
    return answer;
  }
  if (result->added.size() == 1) {
    emit_toast(ctl.host(), i18n::tr("Добавлен «{0}»", {result->added[0]}), "success");
  } else if (result->added.size() > 1) {
    emit_toast(ctl.host(), i18n::tr("Добавлено модов: {0}", {fmt::format("{}", result->added.size())}), "success");
  }
  answer["ok"] = true;
  answer["added"] = json::Value(result->added);
  answer["dupes"] = json::Value(result->dupes);
  return answer;
}

}  // namespace zelv::controller

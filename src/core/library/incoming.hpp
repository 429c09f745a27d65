#pragma once
// Mod folders on their way into the library folder. An import builds its mods' folders there, and
// a backup restore moves its folders in, before a saved state names them; a kill in between would
// leave folders that nothing knows. Each such folder is marked in "<library>/.incoming/<id>" before
// it appears, and the mark goes once a saved state names it. The next start removes a marked folder
// no record names: its operation never finished, and nobody was told it had.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

// Marks the folder `id` of `library_dir` as coming in. Made before the folder is.
[[nodiscard]] fsutil::FsResult<void> mark_incoming(const std::filesystem::path& library_dir, std::string_view id);
// The ids marked as coming in, in no defined order.
std::vector<std::string> marked_incoming(const std::filesystem::path& library_dir);
// Drops one mark (its folder is gone again).
void unmark_incoming(const std::filesystem::path& library_dir, std::string_view id);
// Removes the folder `id` of `library_dir` that no saved record names (a build given up, a
// duplicate of a mod the library holds, an import cancelled at its end), then its mark. A folder
// that cannot be removed keeps its mark, so the next start removes it. True when it is gone.
bool remove_unrecorded(const std::filesystem::path& library_dir, std::string_view id);
// Drops the marks of the mods `state` holds; called once that state is saved.
void unmark_recorded(const std::filesystem::path& library_dir, const State& state);

// At start: removes each marked folder for which `named` is false, then every mark. Without
// `trusted` (the state file was rejected, so the records are not known) no folder is removed.
// Answers the ids of the folders removed.
std::vector<std::string> remove_unfinished(const std::filesystem::path& library_dir,
                                           const std::function<bool(const std::string&)>& named, bool trusted);

// ".adopt-<digits>" or ".restore-<digits>": the work folders that adoptions and restores make in the
// data folder.
bool is_staging_folder_name(std::string_view name);
// At start: removes the work folders a killed adoption or restore left in `data_dir`.
void remove_staging_folders(const std::filesystem::path& data_dir);

// At start: removes what killed jobs left among the data folder's work files: everything in
// "downloads" (catalog and link downloads, previews on their way, received clips, made
// backgrounds) and ".bg-tmp" (the background maker's scratch library), the English-text fix's
// ".stage" folder, and the package writer's temporary files ("<package>.tmp-<pid>") beside the
// English-text fix and the text-replacement package. Each of these lives only while its job runs.
void remove_work_leftovers(const std::filesystem::path& data_dir);

}  // namespace zelv::library

#include "controller/library/library_folder.hpp"

#include <system_error>

#include "controller/runtime/controller_state.hpp"
#include "core/library/names.hpp"
#include "core/library/operations.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

std::optional<fs::path> library_folder_to_open(ControllerState& ctl, const std::optional<std::string>& id) {
  std::error_code ec;
  const fs::path root = fs::canonical(ctl.library_dir, ec);
  if (ec || !fs::is_directory(root, ec)) return std::nullopt;
  if (!id) return root;

  // The id comes from the page: a mod of the library, named as ids are, or nothing.
  if (!library::is_valid_mod_id(*id)) return std::nullopt;
  if (!library::mod_by_id(ctl.lock_state()->library, *id)) return std::nullopt;
  // Resolved first: a link in the library's place of the mod may lead anywhere.
  const fs::path folder = fs::canonical(root / *id, ec);
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  if (folder.parent_path() != root) return std::nullopt;
  return folder;
}

}  // namespace zelv::controller

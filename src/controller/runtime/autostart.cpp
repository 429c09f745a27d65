/*
 * Adds or removes the platform's autostart entry. It acts only when the install record is an
 * object with "installed" true and the platform gives a non-empty entry path.
 */
#include "controller/runtime/autostart.hpp"

#include <system_error>

#include "controller/runtime/controller_state.hpp"
#include "core/fsutil/fsutil.hpp"
#include "platform/autostart.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;

void set_autostart(ControllerState& ctl, bool enable) {
  const json::Value install = ctl.install.get();
  if (!install.is_object() || !install.value("installed", false)) return;
  const fs::path entry = platform::autostart_entry_path();
  if (entry.empty()) return;
  if (!enable) {
    (void)fsutil::remove_path(entry);
    return;
  }
  const json::Value exe = install.value("exe", json::Value());
  if (!exe.is_string() || exe.get_ref<const std::string&>().empty()) return;
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return;
  (void)fsutil::write_atomic(
      entry, platform::autostart_entry_text(platform::autostart_target(fs::path(exe.get<std::string>()))));
}

}  // namespace zelv::controller

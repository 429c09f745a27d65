/*
 * Builds the half of the setup that needs no display. `setup_backend` creates the data folder and
 * asks for a checked controller, handing any state refusal back unchanged before anything else
 * runs. Then it migrates settings (which also sets the message language), stores the install
 * record, takes the stored theme, loads or creates the install id and stores the first update
 * status. The path helpers find the running executable, the link path an installer keeps stable
 * across updates, and whether an installer's `uninstall.sh` sits beside it.
 */
#include "app/setup.hpp"

#include "updater/updater.hpp"

#include <random>
#include <system_error>

#include "controller/runtime/controller_state.hpp"
#include "core/cleanup/webview.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

namespace fs = std::filesystem;

namespace {

// Exactly 32 ASCII hexadecimal digits in either letter case; any other length or character fails.
bool is_hex_id(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Strips ASCII whitespace at both ends; an all-blank text gives an empty view, which `is_hex_id`
// then rejects.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

}  // namespace

void migrate_settings(controller::ControllerState& ctl) {
  // The state lock is held for the whole function, so both saves and the language switch see one
  // consistent state.
  auto st = ctl.lock_state();
  auto& settings = st->library.state.settings;
  // The `look21` key records that this migration ran, so a `ui` the user picks afterwards is never
  // overwritten on a later start.
  if (!settings.other_keys.contains("look21")) {
    settings.ui = "kestrow";
    settings.other_keys["look21"] = true;
    library::save_state(st->library);
  }
  if (!settings.uiLang) {
    settings.uiLang = "en";
    library::save_state(st->library);
  }
  i18n::set_lang(*settings.uiLang);
}

std::string read_or_create_install_id(const fs::path& data_dir) {
  const fs::path file = data_dir / ".installId";
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    // The buffer is capped at 4096 bytes; on a size error `file_size` answers -1, which the cap
    // also turns into 4096.
    std::string text(std::min<std::uintmax_t>(fs::file_size(file, ec), 4096), '\0');
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      // The text shrinks to the bytes actually read, so a shorter file or a failed read never
      // leaves trailing NULs.
      text.resize(std::fread(text.data(), 1, text.size(), f));
      std::fclose(f);
      if (const auto id = trim(text); is_hex_id(id)) return std::string(id);
    }
  }
  std::random_device rd;
  // The seed mixes two `random_device` draws with the clock in milliseconds.
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(fsutil::now_ms()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  // Each digit takes the low four bits of one 64-bit draw, giving 32 lower-case hexadecimal
  // digits.
  for (char& c : id) c = kHex[gen() & 15];
  (void)fsutil::write_atomic(file, id);
  return id;
}

fs::path exe_path() {
  std::error_code ec;
  // On Linux, /proc/self/exe is a link to the running executable; a read error gives an empty
  // path.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path launch_path(const fs::path& exe) {
  const fs::path folder = exe.parent_path();
  // Example: for "/opt/a/.zelvora.x/bin", the folder is ".zelvora.x" and the candidate link is
  // "/opt/a/zelvora"; if that link leads to the same folder, the answer is "/opt/a/zelvora/bin".
  if (!folder.filename().native().starts_with(".zelvora.")) return exe;
  const fs::path link = folder.parent_path() / "zelvora";
  std::error_code ec;
  if (fs::is_symlink(link, ec) && fs::equivalent(link, folder, ec)) return link / exe.filename();
  return exe;
}

bool is_installed(const fs::path& exe) {
  if (exe.empty()) return false;
  std::error_code ec;
  (void)fs::symlink_status(exe.parent_path() / "uninstall.sh", ec);
  return !ec;
}

json::Value install_record(const fs::path& exe) {
  json::Value v = json::Value::object();
  v["packaged"] = true;
  v["installed"] = is_installed(exe);
  v["exe"] = fsutil::path_string(exe);
  return v;
}

json::Value initial_update_status(bool enabled, std::string_view version) {
  return updater::initial_status(enabled, version);
}

void clear_cache_if_marked(const fs::path& data_dir, const fs::path& cache_dir) {
  (void)cleanup::clear_cache_at_start(data_dir, cache_dir);
}

std::expected<Backend, library::StateRefusal> setup_backend(const SetupPackage& pkg,
                                                            std::shared_ptr<controller::AppHost> host,
                                                            const fs::path& exe, bool update_enabled) {
  std::error_code ec;
  // An error here is ignored; the checked controller construction reports whatever it cannot do.
  fs::create_directories(pkg.data_dir, ec);
  Backend b;
  auto ctl = controller::new_controller_checked(pkg.data_dir, std::move(host), pkg.version, pkg.game_dir_override);
  // On refusal nothing else runs: no migration, no install id, no status.
  if (!ctl) return std::unexpected(std::move(ctl.error()));
  b.controller = std::move(*ctl);
  // Runs before the theme is read and before anything else uses the message language, which it
  // sets.
  migrate_settings(*b.controller);
  b.controller->install.set(install_record(exe));
  b.theme = b.controller->lock_state()->library.state.settings.theme;
  b.install_id = read_or_create_install_id(pkg.data_dir);
  b.controller->update_status.set(initial_update_status(update_enabled, pkg.version));
  return b;
}

}  // namespace zelv::app

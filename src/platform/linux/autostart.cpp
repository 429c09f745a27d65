#include "platform/autostart.hpp"

#include "platform/known_folders.hpp"

namespace zelv::platform {
namespace fs = std::filesystem;

fs::path autostart_entry_path() {
  const fs::path config = config_dir();
  return config.empty() ? fs::path() : config / "autostart" / "zelvora.desktop";
}

fs::path autostart_target(const fs::path& exe) {
  const std::string appimage = env("APPIMAGE");
  if (!appimage.empty() && appimage.front() == '/') return fs::path(appimage);
  return exe;
}

namespace {

// One argument of Exec: inside double quotes, ", `, $ and \ take a backslash; % is doubled because
// it starts a field code everywhere in Exec.
std::string quote_exec_argument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// A value of type string: backslashes and control characters are escaped (applied after the Exec
// quoting, as the format reads them in the opposite order).
std::string escape_string_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string autostart_entry_text(const fs::path& exe) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Zelvora\n";
  text += "Exec=" + escape_string_value(quote_exec_argument(exe.string()) + " --hidden") + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

}  // namespace zelv::platform

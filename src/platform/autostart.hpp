#pragma once
// Starting the program at sign-in: on Linux a desktop entry in the user's XDG autostart folder that
// runs the executable hidden in the tray.
#include <filesystem>
#include <string>

namespace zelv::platform {

// <config folder>/autostart/zelvora.desktop; empty when the configuration folder is unknown.
std::filesystem::path autostart_entry_path();

// The executable the entry names: inside an AppImage the running binary lies in a mount that
// disappears when the program ends, so the AppImage file itself ($APPIMAGE, when it is an absolute
// path) is named instead.
std::filesystem::path autostart_target(const std::filesystem::path& exe);

// The desktop entry that starts `exe` with --hidden. The path is quoted and escaped as the desktop
// entry format requires, so any file name (spaces, quotes, $, %, backslashes, line breaks) survives.
std::string autostart_entry_text(const std::filesystem::path& exe);

}  // namespace zelv::platform

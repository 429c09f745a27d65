#pragma once
// What a user sends when asking for support: a short text about the installation and the library
// (put on the clipboard), and a report archive in the Downloads folder with a snapshot of the view
// and the tails of the logs, personal data masked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// The window shell named on the first line of the diagnostics.
inline constexpr std::string_view kShellName = "WebKitGTK";
// The most of each log file that goes into the report: its tail.
inline constexpr std::uint64_t kReportLogTail = 256 * 1024;

// The program and system versions, the game folder and the mount, the launch option, the status
// flags, the active profile, and one line per library mod in the global order. Never fails: every
// missing value has its stand-in.
std::string diagnostics_text(ControllerState& ctl);

// The system's name and version for support texts (the report keeps it under the key "windows",
// the name its readers know).
std::string windows_version();

// What the support report hides.
struct PersonalData {
  std::string profile;                 // the home folder, replaced by "%USERPROFILE%"
  std::vector<std::string> users;      // the user's names, each replaced as a whole word by "<user>"
  std::vector<std::string> steam_ids;  // Steam account numbers, replaced by "<steam-id>"
};
// The home folder and user names of this computer; the Steam ids are the caller's to add.
PersonalData local_personal_data();

// The text with personal data masked: the profile path in its plain, "/"-separated and
// JSON-escaped forms (each of at least 4 bytes); every user name of more than 2 bytes where it
// stands as a whole word, in any case and in any script; Steam account numbers where they stand as
// a whole number, under a "userdata" folder, or as 64-bit Steam ids.
std::string scrub_user_paths(std::string_view text, const PersonalData& who);

// Writes "Zelvora-report-<local %Y%m%d-%H%M>.zip" into the user's Downloads folder: report.json
// (the view's status, totals, settings without favorites, profiles, update and a short line per
// mod) and "logs/<name>" with the last 256 KiB of each log file, all masked. The archive is
// written as "<name>.part" and renamed into place only when complete; a failure deletes it.
// Answers {ok: true, path} with a "success" toast, or {ok: false, error} with an "error" toast.
json::Value support_report(ControllerState& ctl);

}  // namespace zelv::controller

#pragma once
// Setting and removing the game's "-language" launch option in Steam users' localconfig.vdf.
// Only the bytes of the one value change (or one line or one small block is inserted); a dated
// copy of each file is kept before it is rewritten. Steam must be closed while this runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/steamconfig/localconfig.hpp"

namespace zelv::steamconfig {

// Why a file was left alone.
inline constexpr std::string_view kSkipUnreadable = "unreadable";  // reading it failed
inline constexpr std::string_view kSkipNoApps = "no-apps";         // no closed apps block under the Steam settings
inline constexpr std::string_view kSkipVerify = "verify";          // the edited text did not read back as wanted
inline constexpr std::string_view kSkipWrite = "write";            // the copy or the write failed

struct LaunchOptionChange {
  std::string user;
  std::string before;    // the launch options read before ("" when none)
  std::string after;     // the launch options wanted
  bool changed = false;  // the file was rewritten
  std::optional<std::string> skipped;
};

// At most this many dated copies of one user's file stay in the copy folder.
inline constexpr std::size_t kCopiesKept = 5;

// The launch options wanted: every "-language" option (any letter case, alone or with its value,
// a quoted text or a word that does not begin with "-" or "+") taken out of `before`, runs of
// white space made one space, the ends trimmed; with a language "-language <language>" in front.
std::string wanted_launch_options(std::string_view before, const std::optional<std::string>& language);

// The file's text with its launch options set to `after`, or none when the file has no closed
// apps block under the Steam settings. The value is replaced in place; a missing "LaunchOptions"
// line or "570" block is inserted above the closing brace of its parent, indented with tabs, in
// the file's own line ending. The result is not yet checked.
std::optional<std::string> edit_launch_options(std::string_view bytes, std::string_view after);

// The copy's name: "<user>-localconfig-<UTC time as %Y-%m-%dT%H-%M-%S>.vdf".
std::string copy_name(std::string_view user, std::int64_t unix_ms);

// Sets "-language <language>" in each file, or with none removes every "-language" option. One
// change per file, in the given order; a file whose options already read as wanted is not
// touched. Before a file is rewritten it is copied into `copy_dir` (created when missing) and the
// user's copies beyond the newest five are deleted. `now_ms` names the copies (the clock when
// unset). Never fails as a whole: each file's problem is its `skipped` reason.
std::vector<LaunchOptionChange> set_language_option(std::span<const LocalConfigFile> files,
                                                    const std::optional<std::string>& language,
                                                    const std::filesystem::path& copy_dir,
                                                    const std::function<std::int64_t()>& now_ms = {});

// [{user, before, after, changed, skipped?}, ...]
json::Value launch_change_to_json(std::span<const LaunchOptionChange> changes);

}  // namespace zelv::steamconfig

#pragma once
// The game's "dota/gameinfo.gi": the mods are loaded when its SearchPaths block names the mods
// folder in a "Game <folder>" line above the game's own "Game dota" line. Analysis, the mounted
// test, the mount and the unmount. Edits work on whole lines and keep every other byte.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsutil/fsutil.hpp"

namespace zelv::gameinfo {

// The file as read.
struct GameinfoFile {
  std::filesystem::path path;  // <game folder>/dota/gameinfo.gi
  std::string text;            // UTF-8, invalid sequences replaced; empty when unreadable
  bool exists = false;         // false when reading failed for any reason
  bool mounted = false;        // `is_mounted_text` of the text
};

// The analysis of a text for one mods folder name.
struct GameinfoLayout {
  // The text split at every "\n", one trailing "\r" dropped from each piece; a final "\n" gives a
  // final empty line, an empty text one empty line.
  std::vector<std::string> lines;
  bool found = false;               // a closed SearchPaths block
  std::size_t first = 0;            // the line after the SearchPaths line
  std::size_t last = 0;             // the line on which the block's braces balance
  std::optional<std::size_t> dota;  // the game's own "Game dota" line in the block
  std::vector<std::size_t> ours;    // the program's "Game <folder>" lines in the block, ascending
};

std::filesystem::path gameinfo_path(const std::filesystem::path& game_dir);

GameinfoLayout analyze(std::string_view text, std::string_view folder);

// A program line stands in the block above the game's own line.
bool is_mounted_text(std::string_view text, std::string_view folder);

// Never fails: an unreadable file is a file that does not exist.
GameinfoFile read_gameinfo(const std::filesystem::path& game_dir, std::string_view folder);

// The text without the program's lines, in the file's line ending ("\r\n" when the text holds one
// anywhere); the text unchanged when there is no such line or no closed SearchPaths block.
std::string unmount_text(std::string_view bytes, std::string_view folder);

// Removes the program's lines from the file. True when it was rewritten (atomically); false when
// it is missing, unreadable or holds no such line (then it is not written). A "dota" folder that
// is a link out of the game folder is not written into: the refusal naming it.
[[nodiscard]] fsutil::FsResult<bool> unmount(const std::filesystem::path& game_dir, std::string_view folder);

// How a text has to change to mount the folder.
struct MountEdit {
  enum class Kind {
    Mounted,     // already mounted: nothing to write
    Edited,      // `text` mounts the folder
    NoGameLine,  // no closed SearchPaths block, or no "Game dota" line in it: not understood
  };
  Kind kind = Kind::Mounted;
  std::string text;
};

// The mount's edit: every program line is dropped (wherever it stands in the block) and one line
// "Game <folder>", in the indentation and separator of the game's own line, is put directly above
// that line; lines are joined with "\r\n" when the text holds one anywhere, else "\n".
MountEdit mount_text(std::string_view bytes, std::string_view folder);

// Makes the game folder's gameinfo.gi mount `folder`. True when the file was rewritten, false
// when it already mounted it (it is then not touched). Failures, each with its user text: no game
// folder, a missing or unreadable file, a file the program does not understand (never rewritten),
// the game running when the file would have to change (never written then), a "dota" folder that
// is a link out of the game folder (refused before the file is read, also when it already mounts
// the folder), the write itself.
[[nodiscard]] fsutil::FsResult<bool> mount(const std::optional<std::filesystem::path>& game_dir,
                                           std::string_view folder, const std::function<bool()>& game_running);

// What follows a successful mount in the controller, from whether the file was written and whether
// the state's `everPatched` was already set: the first mount only records itself; a later one that
// had to write means the game dropped the line (an update) and the user is told it is back.
struct MountFollowUp {
  bool save_ever_patched = false;  // set `everPatched` and save the state
  bool notify_restored = false;    // show `restored_notice` (only while notifications are on)
};
MountFollowUp mount_follow_up(bool written, bool ever_patched);

struct Notice {
  std::string title;
  std::string body;
};
// The desktop notification after the line was put back (translated).
Notice restored_notice();

}  // namespace zelv::gameinfo

#pragma once
// Where installed games may lie: the roots a search of the local disks starts from.
#include <filesystem>
#include <string_view>
#include <vector>

namespace zelv::platform {

// The folders that stand for the computer's drives, each listed once, in this order: the mount
// points of local disk file systems in the order the system lists them, then the home folder.
std::vector<std::filesystem::path> drive_roots();

// The mount points of local disk file systems in a mount table of the /proc/self/mounts form
// ("device mount-point type options dump pass" per line, octal escapes such as "\040" for a
// space), in table order; pseudo, network and image file systems are left out.
std::vector<std::filesystem::path> parse_mount_table(std::string_view text);

}  // namespace zelv::platform

#pragma once
// Which command-line arguments are files to open (mod packages, archives, backups).
#include <filesystem>
#include <string>
#include <vector>

namespace zelv::app {

// Not an option (no leading "-"), ends in .vpk, .zip or .zelvbak (any case) and exists as a file or
// a folder; a relative path is resolved against `cwd`.
bool is_file_arg(const std::string& arg, const std::filesystem::path& cwd = std::filesystem::current_path());
// The file arguments of a whole argument list (the program path first, skipped), order kept.
std::vector<std::string> file_args(const std::vector<std::string>& argv,
                                   const std::filesystem::path& cwd = std::filesystem::current_path());

}  // namespace zelv::app

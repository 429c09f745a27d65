/*
 * Picks, from the command line, the arguments naming existing packages, archives or backups, with
 * the cheap name checks first and the filesystem check last.
 */
#include "app/file_args.hpp"

#include <system_error>

#include "core/util/ascii.hpp"

namespace zelv::app {

bool is_file_arg(const std::string& arg, const std::filesystem::path& cwd) {
  if (arg.empty() || arg.front() == '-') return false;
  const std::string lower = util::lower_ascii(arg);
  if (!lower.ends_with(".vpk") && !lower.ends_with(".zip") && !lower.ends_with(".zelvbak")) return false;
  std::filesystem::path p(arg);
  if (p.is_relative()) p = cwd / p;
  std::error_code ec;
  // The error_code overload turns an unreadable path into false instead of an exception.
  return std::filesystem::exists(p, ec);
}

std::vector<std::string> file_args(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (is_file_arg(argv[i], cwd)) out.push_back(argv[i]);
  return out;
}

}  // namespace zelv::app

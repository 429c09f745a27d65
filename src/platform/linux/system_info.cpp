#include "platform/system_info.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/known_folders.hpp"

namespace zelv::platform {
namespace {

// PRETTY_NAME of os-release, its quotes taken off; empty when the file or the key is missing.
std::string pretty_name() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      std::string value = line.substr(12);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
    return {};
  }
  return {};
}

}  // namespace

std::string os_version() {
  std::string pretty = pretty_name();
  std::string kernel;
  if (utsname u{}; uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release;
  if (pretty.empty()) return kernel;
  if (kernel.empty()) return pretty;
  return pretty + ", " + kernel;
}

std::vector<std::string> user_names() {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  add(env("USER"));
  add(env("LOGNAME"));
  // The reentrant lookup: support reports run on request threads.
  passwd entry{};
  passwd* pw = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &pw) == 0 && pw) {
    if (pw->pw_name) add(pw->pw_name);
    // The full name is the first comma-separated field of the account's comment.
    if (pw->pw_gecos) {
      std::string full = pw->pw_gecos;
      add(full.substr(0, full.find(',')));
    }
  }
  add(home_dir().filename().string());
  return names;
}

}  // namespace zelv::platform

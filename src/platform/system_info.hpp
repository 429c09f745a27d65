#pragma once
// What the program tells about the computer in its support texts: the system's version and the
// names under which the user is known on it.
#include <string>
#include <vector>

namespace zelv::platform {

// The system's name and version for support texts, such as
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"; empty when nothing can be read.
std::string os_version();

// Every name of the current user that may show in paths and logs: the login name (from the
// environment and from the account database), the home folder's name and the account's full name.
// Distinct, non-empty, in that order.
std::vector<std::string> user_names();

}  // namespace zelv::platform

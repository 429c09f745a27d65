#pragma once
// The installed program as the end-to-end tests of installs and updates see it from outside: an update
// server for it, its data folder past the first start, the copies of it that run, the installer held
// at a step, and folder trees to compare.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/http_server.hpp"

namespace zelv::test::installed {

// The Base64 SHA-512 of the bytes, as the update feed gives it.
std::string sha512_base64(const std::string& bytes);

// An update server: a feed offering `update` (bytes the caller keeps while it serves) as the installer
// of `version`, which it serves too; `downloads`, when given, counts the installer's downloads.
HttpServer::Setup update_feed(const std::string& version, const std::string& update,
                              std::atomic<int>* downloads = nullptr);

// A data folder past its first start, in English, whose user has read every version's news.
void write_past_first_start(const std::filesystem::path& data, const std::string& update_url = {},
                            bool auto_update = false);

// Runs a program to its end with `env`; its exit code (none when it did not end in time) and output.
struct Ran {
  std::optional<int> code;
  std::string output;
};
Ran run(const std::vector<std::string>& argv, const ChildProcess::Env& env, const std::filesystem::path& log);

// The processes of this machine whose folder in /proc `pick` takes.
std::set<pid_t> processes(const std::function<bool(const std::filesystem::path& proc)>& pick);

// The processes of this user whose executable is the file `exe` now stands for (through the link of the
// program folder: the system names it by the folder the link leads to), but for a child a copy forked
// that has not yet started its own program.
std::set<pid_t> copies(const std::filesystem::path& exe);

// The process still runs (a zombie nobody reaped has ended).
bool alive(pid_t pid);

// The process id that an installer stopped at its step wrote into the fifo; 0 when none came in time.
pid_t stopped_installer(const std::filesystem::path& fifo);

// Takes the update in `app` as its user does when updates are automatic: the settings page's check,
// then "Restart and update" once it has downloaded by itself. Empty when done, else what went wrong.
std::string take_update(E2eApp& app, const std::filesystem::path& data);

// Ends a program the test did not start (the update did) and waits until it has gone.
void end_program(pid_t pid);

// A folder tree as it stands: each entry by its path under the root, with its kind and content (a
// file's bytes, a link's target).
using Tree = std::map<std::filesystem::path, std::string>;
Tree snapshot(const std::filesystem::path& root);

}  // namespace zelv::test::installed

#include "support/installed_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/library/records.hpp"
#include "core/util/digest.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test::installed {

namespace fs = std::filesystem;

std::string sha512_base64(const std::string& bytes) {
  util::Digest d(util::DigestKind::Sha512);
  d.update(bytes);
  return util::base64_encode(d.bytes());
}

HttpServer::Setup update_feed(const std::string& version, const std::string& update, std::atomic<int>* downloads) {
  return [version, &update, downloads](httplib::Server& s, HttpServer&) {
    const std::string name = "Zelvora-Setup-" + version + ".sh";
    const std::string yml = "version: " + version + "\npath: " + name + "\nsha512: " + sha512_base64(update) + "\n";
    s.Get("/latest.yml", [yml](const httplib::Request&, httplib::Response& res) { res.set_content(yml, "text/yaml"); });
    s.Get("/" + name, [&update, downloads](const httplib::Request&, httplib::Response& res) {
      if (downloads) ++*downloads;
      res.set_content(update, "application/octet-stream");
    });
  };
}

void write_past_first_start(const fs::path& data, const std::string& update_url, bool auto_update) {
  library::State state = library::default_state();
  state.settings.uiLang = "en";
  state.settings.other_keys["onboarded"] = true;
  state.seenVersion = "999";
  state.settings.autoUpdate = auto_update;
  if (!update_url.empty()) state.settings.updateUrl = update_url;
  write_data_dir(data, state);
}

Ran run(const std::vector<std::string>& argv, const ChildProcess::Env& env, const fs::path& log) {
  ChildProcess p(argv, env, log.string());
  Ran r;
  r.code = p.wait(120'000);
  r.output = read_file(log);
  return r;
}

std::set<pid_t> processes(const std::function<bool(const fs::path& proc)>& pick) {
  std::set<pid_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pick(it->path())) pids.insert(std::stoi(name));
  }
  return pids;
}

namespace {

// The fields of /proc/<pid>/stat after the command name: the state first, then the parent's id.
std::string stat_after_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2) : std::string();
}

}  // namespace

std::set<pid_t> copies(const fs::path& exe) {
  return processes([&](const fs::path& proc) {
    std::error_code ec;
    if (!fs::equivalent(proc / "exe", exe, ec)) return false;
    std::istringstream fields(stat_after_name(std::stoi(proc.filename().string())));
    std::string state;
    pid_t parent = 0;
    // Gone or a zombie: as `alive` tells it.
    if (!(fields >> state >> parent) || state == "Z") return false;
    // A child that a copy forked runs the copy's file until it starts its own program (the installer,
    // the update's watcher, the web processes): it is no copy, and it goes, or becomes one, soon.
    return parent <= 1 || !fs::equivalent("/proc/" + std::to_string(parent) + "/exe", proc / "exe", ec);
  });
}

bool alive(pid_t pid) {
  const std::string fields = stat_after_name(pid);
  return !fields.empty() && fields[0] != 'Z';
}

pid_t stopped_installer(const fs::path& fifo) {
  // Opened for writing too, so that no writer yet (or one gone) never reads as the end.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string text;
  const auto end = std::chrono::steady_clock::now() + kWait * 2;
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text.find('\n') == std::string::npos ? 0 : static_cast<pid_t>(std::stol(text));
}

std::string take_update(E2eApp& app, const fs::path& data) {
  if (!app.error().empty()) return app.error();
  if (app.wait_for(kBooted, kWait) != true) return "the program did not start\n" + app.log();
  if (std::string why = app.click(nav("settings"), kWait); !why.empty()) return why;
  // The program checks by itself twelve seconds after it starts and, with automatic updates on, fetches
  // what it finds: on a busy machine that can be done before the page is shown, leaving no check to press.
  const std::string check = "document.querySelector('.update-check')";
  const std::string restart = by_text("button", "Restart and update");
  const std::string fetched = "return " + restart + " !== undefined";
  if (app.wait_for(check + " !== null || " + restart + " !== undefined", kWait) != true)
    return "no update check on the page\n" + read_file(data / "logs" / "updater.log");
  if (app.execute(fetched) != true) {
    if (std::string why = app.click(check, kWait); !why.empty() && app.execute(fetched) != true) return why;
  }
  if (std::string why = app.click(restart, kWait); !why.empty())
    return why + "\n" + read_file(data / "logs" / "updater.log");
  return "";
}

void end_program(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!eventually([&] { return !alive(pid); }, kWait)) ::kill(pid, SIGKILL);
  EXPECT_TRUE(eventually([&] { return !alive(pid); }, kWait));
}

Tree snapshot(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status();
    std::string& entry = tree[it->path().lexically_relative(root)];
    if (fs::is_symlink(st)) {
      entry = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      entry = "folder";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      entry = "file " + bytes.str();
    }
  }
  return tree;
}

}  // namespace zelv::test::installed

// The installer that scripts/package makes (here from the program built for the tests), used as a
// user and the updater use it: installed into a home of its own, a damaged installer changes nothing,
// the installed program counts as an installed copy (no notice, the update check works, the autostart
// switch writes and removes its entry), an update served from a loopback feed is downloaded, checked,
// installed over the running copy and the program starts again, and uninstall.sh leaves nothing but
// the data folder.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/library/records.hpp"
#include "core/util/digest.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/http_server.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a program to its end with `env`; its exit code (none when it did not end in time) and output.
struct Ran {
  std::optional<int> code;
  std::string output;
};
Ran run(const std::vector<std::string>& argv, const ChildProcess::Env& env, const fs::path& log) {
  ChildProcess p(argv, env, log.string());
  Ran r;
  r.code = p.wait(120'000);
  r.output = read_file(log);
  return r;
}

// The processes of this user whose executable is the file `exe` now stands for.
std::set<pid_t> running(const fs::path& exe) {
  std::set<pid_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code lec;
    if (fs::read_symlink(it->path() / "exe", lec) == exe) pids.insert(std::stoi(name));
  }
  return pids;
}

// The process still runs (a zombie nobody reaped has ended).
bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Some web process of this machine has a module from `folder` loaded.
bool web_process_maps(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code lec;
    if (fs::read_symlink(it->path() / "exe", lec).filename() != "WebKitWebProcess") continue;
    if (read_file(it->path() / "maps").find(folder.string() + "/") != std::string::npos) return true;
  }
  return false;
}

ino_t inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A desktop entry's Exec split into words as the session splits it; empty when it cannot be read.
std::vector<std::string> exec_of(const fs::path& entry) {
  std::vector<std::string> words;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr))
      for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
    g_strfreev(argv);
    g_free(exec);
  }
  g_key_file_free(kf);
  return words;
}

std::string sha512_base64(const std::string& bytes) {
  util::Digest d(util::DigestKind::Sha512);
  d.update(bytes);
  return util::base64_encode(d.bytes());
}

class InstallerE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
  fs::path home_ = dir_ / "home";
  // The data folder where the program keeps it by default ($XDG_DATA_HOME/Zelvora).
  fs::path data_ = home_ / "share" / "Zelvora";
  ChildProcess::Env env_ = e2e_program_env(data_, home_);
  fs::path prefix_ = home_ / ".local" / "lib" / "zelvora";
  fs::path exe_ = prefix_ / "zelvora";
};

TEST_F(InstallerE2e, InstallsUpdatesOverTheRunningCopyAndUninstallsLeavingTheData) {
  const std::string installer = read_file(ZELV_INSTALLER);
  ASSERT_FALSE(installer.empty()) << ZELV_INSTALLER;
  const std::string update_name = "Zelvora-Setup-99.0.0.sh";
  HttpServer feed([&](httplib::Server& s, HttpServer&) {
    const std::string yml = "version: 99.0.0\npath: " + update_name + "\nsha512: " + sha512_base64(installer) + "\n";
    s.Get("/latest.yml", [yml](const httplib::Request&, httplib::Response& res) { res.set_content(yml, "text/yaml"); });
    s.Get("/" + update_name, [&installer](const httplib::Request&, httplib::Response& res) {
      res.set_content(installer, "application/octet-stream");
    });
  });

  // Installing.
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  ASSERT_TRUE(fs::exists(prefix_ / "uninstall.sh"));
  // The web process extension is installed beside the program.
  EXPECT_FALSE(names_in(prefix_ / "web-process").empty());
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(home_ / ".local" / "bin" / "zelvora", ec), exe_);
  const fs::path menu_entry = home_ / "share" / "applications" / "zelvora.desktop";
  EXPECT_EQ(exec_of(menu_entry), (std::vector<std::string>{exe_.string(), "%F"}));
  EXPECT_TRUE(
      read_file(home_ / "share" / "icons" / "hicolor" / "256x256" / "apps" / "zelvora.png").starts_with("\x89PNG"));
  EXPECT_TRUE(
      read_file(home_ / "share" / "icons" / "hicolor" / "16x16" / "apps" / "zelvora.png").starts_with("\x89PNG"));
  // The session knows both file types and which program opens them.
  write_file(dir_ / "files" / "pudge.vpk", std::string("\x34\x12\xaa\x55\x02\x00\x00\x00", 8));
  write_file(dir_ / "files" / "moved.zelvbak", "PK\x03\x04");
  const Ran types = run({"gio", "info", "-a", "standard::content-type", (dir_ / "files" / "pudge.vpk").string(),
                         (dir_ / "files" / "moved.zelvbak").string()},
                        env_, dir_ / "types.log");
  EXPECT_NE(types.output.find("standard::content-type: application/x-vpk\n"), std::string::npos) << types.output;
  EXPECT_NE(types.output.find("standard::content-type: application/x-zelvbak\n"), std::string::npos) << types.output;
  const std::string handlers = read_file(home_ / "share" / "applications" / "mimeinfo.cache");
  EXPECT_NE(handlers.find("application/x-vpk=zelvora.desktop;"), std::string::npos) << handlers;
  EXPECT_NE(handlers.find("application/x-zelvbak=zelvora.desktop;"), std::string::npos) << handlers;

  // A damaged installer (a download cut short) fails and leaves the installed copy as it was.
  const fs::path cut = dir_ / "cut" / "Zelvora-Setup.sh";
  write_file(cut, std::string_view(installer).substr(0, installer.size() / 2));
  fs::permissions(cut, fs::perms::owner_exec, fs::perm_options::add);
  const ino_t installed = inode(exe_);
  const Ran damaged = run({cut.string()}, env_, dir_ / "damaged.log");
  EXPECT_NE(damaged.code, 0) << damaged.output;
  EXPECT_EQ(inode(exe_), installed);
  EXPECT_EQ(names_in(prefix_.parent_path()), std::vector<std::string>{"zelvora"});

  // The installed program: an installed copy, with its update base on the loopback feed.
  library::State state = library::default_state();
  state.settings.uiLang = "en";
  state.settings.other_keys["onboarded"] = true;
  state.seenVersion = "999";
  state.settings.autoUpdate = false;
  state.settings.updateUrl = feed.url("/");
  write_data_dir(data_, state);
  std::set<pid_t> before;
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    // Its web process runs with the extension from the program folder.
    EXPECT_TRUE(eventually([&] { return web_process_maps(prefix_ / "web-process"); }, kWait));
    ASSERT_EQ(app.click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
    // The update check is offered (a copy that is not installed shows none) and there is no notice.
    ASSERT_TRUE(app.wait_for("document.querySelector('.update-check')", kWait).is_object());
    EXPECT_EQ(app.execute("return document.body.innerText.includes(\"The app isn't running from an installed copy\");"),
              false);
    EXPECT_EQ(app.call("view")["install"]["installed"], true);

    // The autostart switch writes its entry (starting this copy hidden) and takes it away again.
    const fs::path autostart = home_ / "config" / "autostart" / "zelvora.desktop";
    app.call("updateSettings", json::Value::array({json::Value{{"autostart", true}}}));
    ASSERT_TRUE(wait_for_file(autostart, true, kWait));
    EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{exe_.string(), "--hidden"}));
    app.call("updateSettings", json::Value::array({json::Value{{"autostart", false}}}));
    EXPECT_TRUE(wait_for_file(autostart, false, kWait));

    // The update, as the user takes it: check, download, restart.
    before = running(exe_);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(app.click("document.querySelector('.update-check')", kWait), "");
    ASSERT_EQ(app.click(by_text("button", "Download"), kWait), "");
    ASSERT_EQ(app.click(by_text("button", "Restart and update"), kWait), "");
    // The program quits by itself (ending the session earlier would stop it before it starts the installer).
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }

  // The installer replaced the copy once it had quit, and started the new one.
  const bool back = eventually(
      [&] {
        if (inode(exe_) == installed) return false;
        for (pid_t p : running(exe_))
          if (!before.contains(p)) return true;
        return false;
      },
      kWait * 2);
  EXPECT_TRUE(back) << read_file(data_ / "logs" / "updater.log");
  for (pid_t p : before) EXPECT_FALSE(alive(p)) << "the old copy still runs";
  // The restarted copy is this test's to end (it is no child of it), before uninstalling.
  for (pid_t p : running(exe_)) {
    ::kill(p, SIGTERM);
    if (!eventually([&] { return !alive(p); }, kWait)) ::kill(p, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !alive(p); }, kWait));
  }
  EXPECT_TRUE(fs::exists(prefix_ / "uninstall.sh"));

  // Uninstalling leaves the data folder and nothing else of the program.
  const Ran uninstall = run({(prefix_ / "uninstall.sh").string()}, env_, dir_ / "uninstall.log");
  EXPECT_EQ(uninstall.code, 0) << uninstall.output;
  // Besides the data folder, only the driver's log and the caches that libraries the program uses keep
  // for every program (the graphics driver's shaders, the settings store, the fonts) may stay.
  const std::set<fs::path> kept = {fs::relative(data_, home_), "program.log", "cache/mesa_shader_cache", "cache/dconf",
                                   "cache/fontconfig"};
  std::vector<std::string> left;
  for (fs::recursive_directory_iterator it(home_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && !it->is_symlink()) continue;
    const fs::path rel = fs::relative(it->path(), home_);
    fs::path head;
    bool keep = false;
    for (const auto& part : rel) keep = keep || kept.contains(head /= part);
    if (!keep) left.push_back(rel.string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});

  EXPECT_TRUE(fs::exists(data_ / "state.json"));
}

}  // namespace
}  // namespace zelv::test

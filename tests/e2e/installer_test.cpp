// The installer that scripts/package makes (here from the program built for the tests), used as a
// user and the updater use it: installed into a home of its own, a damaged installer changes nothing,
// the installed program counts as an installed copy (no notice, the update check works, the autostart
// switch writes and removes its entry), an update to the next version served from a loopback feed is
// downloaded, checked, installed over the running copy and the program that comes back is that
// version; a broken update brings the copy that was there back, which says why and does not take it
// again by itself. Over a table of homes (odd folder names, XDG folders that coincide, other programs' files
// beside the program's, the user's files named as installers' leftovers), install, a start with
// autostart on, an update and uninstall.sh leave the home as it was but for the data folder; what is
// not the installer's own it refuses to replace. Installers and uninstall.sh take turns, and however an
// update's installer dies the program comes back once.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/http_server.hpp"
#include "support/installed_program.hpp"
#include "support/x_windows.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using installed::alive;
using installed::copies;
using installed::end_program;
using installed::processes;
using installed::Ran;
using installed::run;
using installed::sha512_base64;
using installed::snapshot;
using installed::stopped_installer;
using installed::take_update;
using installed::Tree;
using installed::update_feed;
using installed::write_past_first_start;

// A copy of `exe` that runs besides those of `before` (the program started again); 0 when none came.
pid_t new_copy(const fs::path& exe, const std::set<pid_t>& before) {
  pid_t back = 0;
  eventually(
      [&] {
        for (pid_t p : copies(exe))
          if (!before.contains(p)) back = p;
        return back != 0;
      },
      kWait * 2);
  return back;
}

// Some web process of this machine has a module from `folder` loaded.
bool web_process_maps(const fs::path& folder) {
  return !processes([&](const fs::path& proc) {
            std::error_code ec;
            return fs::read_symlink(proc / "exe", ec).filename() == "WebKitWebProcess" &&
                   read_file(proc / "maps").find(folder.string() + "/") != std::string::npos;
          }).empty();
}

// What the folder of the program folder holds when all is whole: the link "zelvora" and the copy it
// leads to, nothing else.
std::vector<std::string> whole_installation(const fs::path& prefix) {
  std::error_code ec;
  return {fs::read_symlink(prefix, ec).string(), "zelvora"};
}

ino_t inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A desktop entry's Exec split into words as the session splits it (a doubled % is one %, other field
// codes stay); empty when it cannot be read.
std::vector<std::string> exec_of(const fs::path& entry) {
  std::vector<std::string> words;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr))
      for (gchar** a = argv; *a; ++a) {
        std::string& word = words.emplace_back(*a);
        for (auto at = word.find("%%"); at != std::string::npos; at = word.find("%%", at + 1)) word.erase(at, 1);
      }
    g_strfreev(argv);
    g_free(exec);
  }
  g_key_file_free(kf);
  return words;
}

// How `after` differs from `before`: entries gone or changed, and entries added but for those in or
// above a `kept` path.
std::vector<std::string> changes(const Tree& before, const Tree& after, const std::vector<fs::path>& kept = {}) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end())
      out.push_back("gone: " + path.string());
    else if (now->second != entry)
      out.push_back("changed: " + path.string());
  }
  const auto may_stay = [&](const fs::path& path) {
    const std::string p = path.string() + "/";
    for (const fs::path& k : kept) {
      const std::string keep = k.string() + "/";
      if (p.starts_with(keep) || (keep.starts_with(p) && after.contains(k))) return true;
    }
    return false;
  };
  for (const auto& [path, entry] : after)
    if (!before.contains(path) && !may_stay(path)) out.push_back("left: " + path.string());
  return out;
}

// The caches that libraries the program uses keep for every program in the cache folder (the graphics
// driver's shaders, the settings store, the fonts): not the program's to remove.
std::vector<fs::path> shared_caches(const fs::path& cache) {
  return {cache / "mesa_shader_cache", cache / "dconf", cache / "fontconfig"};
}

// How many times the updater's log says it started an installer.
int installs_started(const fs::path& data) {
  std::istringstream log(read_file(data / "logs" / "updater.log"));
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.find(" install /") != std::string::npos;
  return n;
}

// The text of the settings page's update status.
constexpr const char* kUpdateLine =
    "[...document.querySelectorAll('.set-row')].find((r) => r.querySelector('.set-title')?.textContent === "
    "'Zelvora')?.querySelector('.set-status')?.textContent";

// The same without the time of the last check that follows an error found after a check.
const std::string kUpdateLineUntimed = std::string("(") + kUpdateLine + ")?.replace(/ \\([^()]*\\d\\d:\\d\\d\\)$/, '')";

// Brings the settings page's update status to the middle of the window and lets the page paint it.
void show_update_line(E2eApp& app) {
  app.execute_async(
      "const done = arguments[arguments.length - 1];"
      "const row = [...document.querySelectorAll('.set-row')].find("
      "  (r) => r.querySelector('.set-title')?.textContent === 'Zelvora');"
      "row.scrollIntoView({block: 'center', behavior: 'instant'});"
      "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

// The settings page's update status (`line`, a page expression) says `told_en`, then, once the page
// speaks Russian, `told_ru`; each is saved as a picture `<shot>-en.png`, `<shot>-ru.png` in the build
// folder's ui-shots.
void expect_update_line_in_both_languages(E2eApp& app, const std::string& line, const std::string& told_en,
                                          const std::string& told_ru, const std::string& shot) {
  const fs::path shots = fs::path(ZELV_EXE).parent_path() / "ui-shots";
  fs::create_directories(shots);
  EXPECT_EQ(app.wait_for_value(line, told_en, kWait), told_en);
  EXPECT_TRUE(app.wait_animations_done());
  show_update_line(app);
  EXPECT_TRUE(app.screenshot(shots / (shot + "-en.png")));
  app.call("updateSettings", json::Value::array({json::Value{{"uiLang", "ru"}}}));
  ASSERT_EQ(app.wait_for(
                "document.documentElement.lang === 'ru' && document.querySelector('.nav-item.active') !== null", kWait),
            true);
  ASSERT_EQ(app.click(nav("settings"), kWait), "");
  EXPECT_EQ(app.wait_for_value(line, told_ru, kWait), told_ru);
  EXPECT_TRUE(app.wait_animations_done());
  show_update_line(app);
  EXPECT_TRUE(app.screenshot(shots / (shot + "-ru.png")));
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

TEST_F(InstallerE2e, InstallsUpdatesToTheNextVersionOverTheRunningCopyAndUninstallsLeavingTheData) {
  const std::string installer = read_file(ZELV_INSTALLER);
  ASSERT_FALSE(installer.empty()) << ZELV_INSTALLER;
  // The update: the same program built as the next version.
  const std::string next = read_file(ZELV_NEXT_INSTALLER);
  ASSERT_FALSE(next.empty()) << ZELV_NEXT_INSTALLER;
  HttpServer feed(update_feed(ZELV_NEXT_VERSION, next));
  fs::create_directories(home_);
  const Tree before = snapshot(home_);

  // Installing.
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  ASSERT_TRUE(fs::exists(prefix_ / "uninstall.sh"));
  EXPECT_EQ(run({exe_.string(), "--version"}, env_, dir_ / "version.log").output, "Zelvora " ZELV_VERSION "\n");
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
  EXPECT_EQ(names_in(prefix_.parent_path()), whole_installation(prefix_));

  // The installed program: an installed copy, with its update base on the loopback feed.
  write_past_first_start(data_, feed.url("/"));
  std::set<pid_t> before_update;
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    // Its web process runs with the extension from the program folder.
    EXPECT_TRUE(eventually([&] { return web_process_maps(fs::canonical(prefix_) / "web-process"); }, kWait));
    ASSERT_EQ(app.click("document.querySelector('.nav-item[data-page=\"settings\"]')", kWait), "");
    // The update check is offered (a copy that is not installed shows none) and there is no notice.
    ASSERT_TRUE(app.wait_for("document.querySelector('.update-check')", kWait).is_object());
    EXPECT_EQ(app.execute("return document.body.innerText.includes(\"The app isn't running from an installed copy\");"),
              false);
    EXPECT_EQ(app.call("view")["install"]["installed"], true);
    EXPECT_EQ(app.call("view")["version"], ZELV_VERSION);

    // The autostart switch writes its entry (starting this copy hidden) and takes it away again.
    const fs::path autostart = home_ / "config" / "autostart" / "zelvora.desktop";
    app.call("updateSettings", json::Value::array({json::Value{{"autostart", true}}}));
    ASSERT_TRUE(wait_for_file(autostart, true, kWait));
    EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{exe_.string(), "--hidden"}));
    app.call("updateSettings", json::Value::array({json::Value{{"autostart", false}}}));
    EXPECT_TRUE(wait_for_file(autostart, false, kWait));

    // The update, as the user takes it: check, download, restart.
    before_update = copies(exe_);
    ASSERT_FALSE(before_update.empty());
    ASSERT_EQ(app.click("document.querySelector('.update-check')", kWait), "");
    ASSERT_EQ(app.click(by_text("button", "Download"), kWait), "");
    ASSERT_EQ(app.click(by_text("button", "Restart and update"), kWait), "");
    // The program quits by itself (ending the session earlier would stop it before it starts the installer).
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }

  // The installer replaced the copy once it had quit, and started the new one.
  pid_t back = 0;
  eventually(
      [&] {
        if (inode(exe_) == installed) return false;
        for (pid_t p : copies(exe_))
          if (!before_update.contains(p)) back = p;
        return back != 0;
      },
      kWait * 2);
  ASSERT_NE(back, 0) << read_file(data_ / "logs" / "updater.log");
  for (pid_t p : before_update) EXPECT_FALSE(alive(p)) << "the old copy still runs";
  // The program that came back is the next version: its own executable says so.
  const std::string back_exe = "/proc/" + std::to_string(back) + "/exe";
  EXPECT_EQ(run({back_exe, "--version"}, env_, dir_ / "back.log").output, "Zelvora " ZELV_NEXT_VERSION "\n");
  // It is this test's to end (it is no child of it).
  for (pid_t p : copies(exe_)) end_program(p);
  EXPECT_TRUE(fs::exists(prefix_ / "uninstall.sh"));
  // The copy it replaced is gone; the program folder leads to the new one.
  EXPECT_EQ(names_in(prefix_.parent_path()), whole_installation(prefix_));

  // Started again, it shows the next version and finds that the feed offers nothing newer.
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    EXPECT_EQ(app.call("view")["version"], ZELV_NEXT_VERSION);
    const json::Value checked = app.call("updateCheck");
    EXPECT_EQ(checked["status"], "none") << checked.dump();
    EXPECT_EQ(checked["current"], ZELV_NEXT_VERSION) << checked.dump();
  }
  EXPECT_TRUE(eventually([&] { return copies(exe_).empty(); }, kWait));

  // Uninstalling leaves the data folder and nothing else of the program.
  const Ran uninstall = run({(prefix_ / "uninstall.sh").string()}, env_, dir_ / "uninstall.log");
  EXPECT_EQ(uninstall.code, 0) << uninstall.output;
  std::vector<fs::path> kept = shared_caches("cache");
  kept.insert(kept.end(), {"share/Zelvora", "program.log"});
  EXPECT_EQ(changes(before, snapshot(home_), kept), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(data_ / "state.json"));
}

// The update's installer is broken (cut short; the feed's digest is its own). The program quits for it,
// the installer fails and starts the copy that was there again; that copy has read why, and takes that
// update neither at exit nor at a check of its own, later starts too; a check by hand offers it again.
TEST_F(InstallerE2e, AFailedUpdateBringsTheOldCopyBackThatSaysWhyAndDoesNotTryItAgainByItself) {
  const std::string next = read_file(ZELV_NEXT_INSTALLER);
  ASSERT_FALSE(next.empty()) << ZELV_NEXT_INSTALLER;
  const std::string cut = next.substr(0, next.size() / 2);
  const std::string key = ZELV_NEXT_VERSION "|" + sha512_base64(cut);
  std::atomic<int> downloads = 0;
  HttpServer feed(update_feed(ZELV_NEXT_VERSION, cut, &downloads));
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  const ino_t installed = inode(exe_);
  write_past_first_start(data_, feed.url("/"), /*auto_update=*/true);
  const fs::path own = home_ / "cache" / "zelvora-updater";
  // The data folder but for what every run writes (its logs, the window's place) and the web view's
  // own storage, which its engine writes when it chooses (a first start's may still be coming as the
  // update is taken).
  const auto data_now = [&] {
    Tree tree = snapshot(data_);
    std::erase_if(tree, [](const auto& entry) {
      const fs::path& p = entry.first;
      return p == "window.json" || *p.begin() == "logs" || *p.begin() == "webview";
    });
    return tree;
  };

  Tree data_before;
  std::set<pid_t> first;
  {
    E2eApp app(exe_, data_, home_);
    // Downloaded by itself; its digest is right.
    ASSERT_EQ(take_update(app, data_), "");
    data_before = data_now();
    first = copies(exe_);
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }

  // The installer failed and started the program that was there: the same file, this version, its
  // window shown.
  const pid_t back = new_copy(exe_, first);
  ASSERT_NE(back, 0) << read_file(data_ / "logs" / "updater.log");
  EXPECT_EQ(inode(exe_), installed);
  EXPECT_EQ(run({"/proc/" + std::to_string(back) + "/exe", "--version"}, env_, dir_ / "back.log").output,
            "Zelvora " ZELV_VERSION "\n");
  XWindows x;
  ASSERT_TRUE(x.ok());
  std::vector<xcb_window_t> windows;
  ASSERT_TRUE(eventually([&] { return !(windows = x.of(back)).empty(); }, kWait));
  // It has read why (the record is gone), dropped the broken installer and keeps its key.
  const std::string why = "the installer is damaged (unpacking failed)";
  EXPECT_FALSE(fs::exists(own / "install-failed"));
  EXPECT_FALSE(fs::exists(own / "pending"));
  EXPECT_EQ(read_file(own / "skipped"), key + "\n" + why + "\ndamaged\n");
  EXPECT_NE(read_file(data_ / "logs" / "updater.log").find(" install error " ZELV_NEXT_VERSION ": " + why + "\n"),
            std::string::npos);
  // Closing its window ends it, and nothing is installed.
  x.close(windows.front());
  EXPECT_TRUE(eventually([&] { return !alive(back); }, kWait));
  EXPECT_EQ(installs_started(data_), 1);
  EXPECT_EQ(changes(data_before, data_now()), std::vector<std::string>{});

  // Started again, it tells the failure on its page, in both languages.
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    ASSERT_EQ(app.click(nav("settings"), kWait), "");
    // The sort of failure the installer named, in the page's language.
    const std::string told = "Обновление " ZELV_NEXT_VERSION " не установилось: установщик повреждён";
    expect_update_line_in_both_languages(app, kUpdateLine,
                                         "Update " ZELV_NEXT_VERSION " didn't install: the installer is damaged", told,
                                         "update-failed");

    // A check of its own (a new server address is checked once) finds the same update again: it is
    // neither offered nor downloaded, although updates are automatic.
    app.call("updateSettings", json::Value::array({json::Value{{"updateUrl", feed.url("")}}}));
    json::Value status;
    EXPECT_TRUE(eventually([&] { return (status = app.call("view")["update"])["checkedAt"].is_number(); }, kWait));
    EXPECT_EQ(status["status"], "error") << status.dump();
    EXPECT_EQ(status["error"], told) << status.dump();
    EXPECT_EQ(downloads, 1);

    // By hand it is offered again (here to download by hand, so that closing does not install it).
    app.call("updateSettings", json::Value::array({json::Value{{"autoUpdate", false}}}));
    ASSERT_EQ(app.click("document.querySelector('.update-check')", kWait), "");
    EXPECT_EQ(app.wait_for(by_text("button", "Скачать"), kWait).is_object(), true);
    EXPECT_FALSE(fs::exists(own / "skipped"));
  }
  EXPECT_TRUE(eventually([&] { return copies(exe_).empty(); }, kWait));
  EXPECT_EQ(installs_started(data_), 1);
  EXPECT_EQ(inode(exe_), installed);
  EXPECT_EQ(downloads, 1);
}

// Whether a watcher of an update for this home still runs: the program's own or an installer's.
bool watcher_runs(const fs::path& home) {
  return !processes([&](const fs::path& proc) {
            const std::string cmdline = read_file(proc / "cmdline");
            return (cmdline.find("zelvora-update") != std::string::npos ||
                    cmdline.find("zelvora-installer-watcher") != std::string::npos) &&
                   read_file(proc / "environ").find("HOME=" + home.string() + '\0') != std::string::npos;
          }).empty();
}

// The processes whose executable lies in `folder` (also a file removed since).
std::set<pid_t> running_from(const fs::path& folder) {
  return processes([&](const fs::path& proc) {
    std::error_code ec;
    return fs::read_symlink(proc / "exe", ec).string().starts_with(folder.string() + "/");
  });
}

// A folder for PATH with every program of the system's but flock, whose lack the installers meet
// with a lock folder of their own.
fs::path path_without_flock(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* bin : {"/usr/bin", "/bin"}) {
    std::error_code ec;
    for (fs::directory_iterator it(bin, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path link = folder / it->path().filename();
      std::error_code lec;
      if (it->path().filename() != "flock" && !fs::exists(fs::symlink_status(link)))
        fs::create_symlink(it->path(), link, lec);
    }
  }
  return folder;
}

// Lets an installer that stopped itself at its step go on: once it has stopped (it writes its id
// before it stops, so a signal sent at once could come first and be lost).
void go_on(pid_t pid) {
  EXPECT_TRUE(eventually(
      [&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
      },
      kWait));
  EXPECT_EQ(::kill(pid, SIGCONT), 0);
}

// An installer stopped at its step `step` (ZELV_INSTALLER_STOP) in the fifo `fifo`, made here.
ChildProcess::Env stopping_at(ChildProcess::Env env, const std::string& step, const fs::path& fifo) {
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  env["ZELV_INSTALLER_STOP"] = step;
  env["ZELV_INSTALLER_FIFO"] = fifo.string();
  return env;
}

// Run by hand with /R (as a program from before the watcher starts an update), the installer starts the
// program it installed, which keeps nothing of the installer's: the next installer is not held up.
TEST_F(InstallerE2e, RunByHandWithRItStartsTheInstalledProgram) {
  const Ran install = run({ZELV_INSTALLER, "/S", "/R"}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  EXPECT_EQ(install.output, "");
  std::set<pid_t> started;
  ASSERT_TRUE(eventually([&] { return !(started = copies(exe_)).empty(); }, kWait));
  XWindows x;
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(eventually([&] { return !x.of(*started.begin()).empty(); }, kWait));
  const Ran again = run({ZELV_INSTALLER, "/S"}, env_, dir_ / "again.log");
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(names_in(prefix_.parent_path()), whole_installation(prefix_));
  for (pid_t p : started) end_program(p);
}

// How an update's installer dies: SIGKILL of its shell at one of its steps (as a logout or an
// out-of-memory kill would end it), or a published file cut inside its opening comment lines (the
// shell runs them and ends well, having done nothing).
struct Death {
  std::string name;
  std::string step;         // where it is stopped and killed; empty: the file cut short
  bool earlier_folder;      // over an earlier installer's program folder (a real folder, not a link)
  bool goes_in;             // the new copy was in place: the update went in
  bool then_uninstall;      // what it left is removed by uninstall.sh; otherwise by the next install
  bool page_tells = false;  // the page's words are looked at too, in both languages
};

std::ostream& operator<<(std::ostream& out, const Death& d) { return out << d.name; }

class InstallerDies : public InstallerE2e, public ::testing::WithParamInterface<Death> {};

// However the installer ends, the program comes back: a whole copy, the old one or (once it was in
// place) the new one, started once the quitting copy has gone. Back as the old version it says that
// the update failed and does not take it again by itself; nothing stray is left after the next
// install or an uninstall.
TEST_P(InstallerDies, TheProgramComesBackWholeAndSaysWhetherTheUpdateWentIn) {
  const Death& d = GetParam();
  const std::string next = read_file(ZELV_NEXT_INSTALLER);
  ASSERT_FALSE(next.empty()) << ZELV_NEXT_INSTALLER;
  const std::size_t opening = next.find("\nset -eu\n");
  ASSERT_NE(opening, std::string::npos);
  const std::string update = d.step.empty() ? next.substr(0, opening + 1) : next;
  const std::string key = ZELV_NEXT_VERSION "|" + sha512_base64(update);
  HttpServer feed(update_feed(ZELV_NEXT_VERSION, update));
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  const fs::path lib = prefix_.parent_path();
  if (d.earlier_folder) {
    // As an installer before the link left it: the program folder itself.
    const fs::path copy = fs::canonical(prefix_);
    fs::remove(prefix_);
    fs::rename(copy, prefix_);
  }
  const ino_t installed = inode(exe_);
  write_past_first_start(data_, feed.url("/"), /*auto_update=*/true);
  const fs::path fifo = dir_ / "stopped";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  E2eApp::Env stop;
  if (!d.step.empty()) stop = {{"ZELV_INSTALLER_STOP", d.step}, {"ZELV_INSTALLER_FIFO", fifo.string()}};

  std::set<pid_t> first;
  {
    E2eApp app(exe_, data_, home_, stop);
    ASSERT_EQ(take_update(app, data_), "");
    first = copies(exe_);
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }
  if (!d.step.empty()) {
    const pid_t installer = stopped_installer(fifo);
    ASSERT_NE(installer, 0) << "the installer did not come to " << d.step;
    ASSERT_EQ(::kill(installer, SIGKILL), 0);
  }

  // The program is back, once: a whole copy in the program folder, the old version or the new one.
  const pid_t back = new_copy(exe_, first);
  ASSERT_NE(back, 0) << read_file(data_ / "logs" / "updater.log");
  for (pid_t p : first) EXPECT_FALSE(alive(p)) << "the old copy still runs";
  EXPECT_EQ(run({"/proc/" + std::to_string(back) + "/exe", "--version"}, env_, dir_ / "back.log").output,
            d.goes_in ? "Zelvora " ZELV_NEXT_VERSION "\n" : "Zelvora " ZELV_VERSION "\n");
  EXPECT_EQ(inode(exe_) == installed, !d.goes_in);
  EXPECT_TRUE(fs::is_regular_file(prefix_ / "uninstall.sh"));
  XWindows x;
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(eventually([&] { return !x.of(back).empty(); }, kWait));
  // Started once: the watcher has gone, and no other copy came.
  EXPECT_TRUE(eventually([&] { return !watcher_runs(home_); }, kWait));
  EXPECT_EQ(copies(exe_), std::set<pid_t>{back});
  // It has read how the update ended (the record of its start is gone).
  const fs::path own = home_ / "cache" / "zelvora-updater";
  ASSERT_TRUE(eventually([&] { return !fs::exists(own / "installing"); }, kWait));
  const std::string log = read_file(data_ / "logs" / "updater.log");
  if (d.goes_in) {
    EXPECT_FALSE(fs::exists(own / "skipped"));
    EXPECT_EQ(log.find(" install error "), std::string::npos) << log;
  } else {
    EXPECT_EQ(read_file(own / "skipped"), key + "\nthe installer stopped before it finished\nunfinished\n");
    EXPECT_NE(log.find(" install error " ZELV_NEXT_VERSION ": the installer stopped before it finished\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(own / "pending"));
  }
  EXPECT_EQ(installs_started(data_), 1);
  end_program(back);

  if (d.page_tells) {
    // Started again, it tells the failure on its page, in both languages.
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    ASSERT_EQ(app.click(nav("settings"), kWait), "");
    expect_update_line_in_both_languages(
        app, kUpdateLine, "Update " ZELV_NEXT_VERSION " didn't install: the installer stopped before it finished",
        "Обновление " ZELV_NEXT_VERSION " не установилось: установщик остановился, не закончив работу",
        "update-unfinished");
  }
  EXPECT_TRUE(eventually([&] { return copies(exe_).empty(); }, kWait));

  if (d.then_uninstall) {
    const Ran uninstall = run({(prefix_ / "uninstall.sh").string()}, env_, dir_ / "uninstall.log");
    EXPECT_EQ(uninstall.code, 0) << uninstall.output;
    EXPECT_FALSE(fs::exists(lib)) << testing::PrintToString(names_in(lib));
  } else {
    const Ran again = run({ZELV_INSTALLER}, env_, dir_ / "again.log");
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(names_in(lib), whole_installation(prefix_));
  }
}

INSTANTIATE_TEST_SUITE_P(Deaths, InstallerDies,
                         ::testing::Values(Death{"unpacking", "unpacking", false, false, false, true},
                                           Death{"before_the_replacement", "replacing", false, false, true},
                                           Death{"replaced", "replaced", false, true, false},
                                           Death{"earlier_folder_moved_aside", "moved-aside", true, false, true},
                                           Death{"earlier_folder_replaced", "replaced", true, true, true},
                                           Death{"cut_in_its_opening_lines", "", false, false, false}),
                         [](const ::testing::TestParamInfo<Death>& info) { return info.param.name; });

// An installation by an earlier installer (the program folder itself, not a link) is updated by its own
// program, which starts the installer with /S /UPDATE /R and has no watcher: killed while it unpacks
// (the program still quitting) or in the instant the folder is moved aside, the installer's own watcher
// brings the program back whole, the copy that was there, started once after the program quit.
TEST_F(InstallerE2e, AnEarlierInstallationUpdatedByItsOwnProgramComesBackOnceHoweverTheInstallerDies) {
  struct Case {
    std::string step;
    bool program_quits_first;  // else it quits after the kill
  };
  int n = 0;
  for (const Case& c : {Case{"unpacking", false}, Case{"moved-aside", true}}) {
    SCOPED_TRACE(c.step);
    const fs::path home = dir_ / ("earlier" + std::to_string(++n)), data = home / "share" / "Zelvora";
    const fs::path prefix = home / ".local" / "lib" / "zelvora", exe = prefix / "zelvora";
    const ChildProcess::Env env = e2e_program_env(data, home);
    const auto log = [&](const std::string& name) { return home.parent_path() / (home.filename().string() + name); };
    const Ran install = run({ZELV_INSTALLER}, env, log("-install.log"));
    ASSERT_EQ(install.code, 0) << install.output;
    const fs::path copy = fs::canonical(prefix);
    fs::remove(prefix);
    fs::rename(copy, prefix);
    const ino_t installed = inode(exe);
    write_past_first_start(data);

    std::optional<E2eApp> program(std::in_place, exe, data, home);
    ASSERT_EQ(program->error(), "");
    ASSERT_EQ(program->wait_for(kBooted, kWait), true) << program->log();
    const std::set<pid_t> first = copies(exe);
    const fs::path fifo = log("-stopped");
    ChildProcess installer({ZELV_NEXT_INSTALLER, "/S", "/UPDATE", "/R"}, stopping_at(env, c.step, fifo),
                           log("-update.log").string());
    if (c.program_quits_first) program.reset();
    const pid_t stopped = stopped_installer(fifo);
    ASSERT_NE(stopped, 0) << "the installer did not come to " << c.step;
    ASSERT_EQ(::kill(stopped, SIGKILL), 0);
    program.reset();

    const pid_t back = new_copy(exe, first);
    ASSERT_NE(back, 0) << testing::PrintToString(names_in(prefix.parent_path()));
    EXPECT_EQ(run({"/proc/" + std::to_string(back) + "/exe", "--version"}, env, log("-back.log")).output,
              "Zelvora " ZELV_VERSION "\n");
    EXPECT_EQ(inode(exe), installed);
    EXPECT_FALSE(fs::is_symlink(prefix));
    XWindows x;
    ASSERT_TRUE(x.ok());
    EXPECT_TRUE(eventually([&] { return !x.of(back).empty(); }, kWait));
    EXPECT_TRUE(eventually([&] { return !watcher_runs(home); }, kWait));
    EXPECT_EQ(copies(exe), std::set<pid_t>{back});
    end_program(back);

    // The next installer removes what the killed one left and replaces the folder.
    const Ran again = run({ZELV_INSTALLER, "/S"}, env, log("-again.log"));
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(names_in(prefix.parent_path()), whole_installation(prefix));
  }
}

// uninstall.sh run while an update's installer is at work (it has unpacked the new copy and waits
// for its turn to swap it in) waits for it, then removes the installation whole: no program link to a
// copy it removed, no launcher, menu entry or program folder left.
TEST_F(InstallerE2e, UninstallDuringAnUpdateWaitsForItAndLeavesNoLinkToNothing) {
  const std::string next = read_file(ZELV_NEXT_INSTALLER);
  ASSERT_FALSE(next.empty()) << ZELV_NEXT_INSTALLER;
  HttpServer feed(update_feed(ZELV_NEXT_VERSION, next));
  fs::create_directories(home_);
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  write_past_first_start(data_, feed.url("/"), /*auto_update=*/true);
  const fs::path lib = prefix_.parent_path();
  {
    E2eApp app(exe_, data_, home_, stopping_at({}, "replacing", dir_ / "stopped"));
    ASSERT_EQ(take_update(app, data_), "");
    EXPECT_TRUE(eventually([&] { return app.url().empty(); }, kWait));
  }
  const pid_t installer = stopped_installer(dir_ / "stopped");
  ASSERT_NE(installer, 0) << "the installer did not come to the replacement";

  ChildProcess uninstall({(prefix_ / "uninstall.sh").string(), "/S"},
                         stopping_at(env_, "lock-wait", dir_ / "uninstall-stopped"), (dir_ / "uninstall.log").string());
  const pid_t waiting = stopped_installer(dir_ / "uninstall-stopped");
  ASSERT_NE(waiting, 0) << "uninstall.sh did not wait for the installer";
  go_on(waiting);
  go_on(installer);
  EXPECT_EQ(uninstall.wait(120'000), 0) << read_file(dir_ / "uninstall.log");
  // The update's watcher may have started the new copy before the uninstall took its turn.
  EXPECT_TRUE(eventually([&] { return !watcher_runs(home_); }, kWait));
  for (pid_t p : running_from(lib)) end_program(p);

  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix_)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / ".local" / "bin" / "zelvora")));
  EXPECT_FALSE(fs::exists(home_ / "share" / "applications" / "zelvora.desktop"));
  EXPECT_FALSE(fs::exists(lib)) << testing::PrintToString(names_in(lib));
  // A new install finds nothing in its way.
  const Ran again = run({ZELV_INSTALLER, "/S"}, env_, dir_ / "again.log");
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(names_in(lib), whole_installation(prefix_));
}

// Two installers started at once on a fresh home take turns (the second waits before it looks at
// anything, then installs over the first as over an earlier installation), with flock and, where it
// is missing, with the lock folder: uninstall.sh then leaves the home as one install and its uninstall
// leave it.
TEST_F(InstallerE2e, TwoInstallersAtOnceTakeTurnsAndTheUninstallLeavesWhatOneLeaves) {
  const fs::path no_flock = path_without_flock(dir_ / "bin");
  struct Case {
    std::string what;
    bool flock;
  };
  for (const Case& c : {Case{"flock", true}, Case{"lock-folder", false}}) {
    SCOPED_TRACE(c.what);
    const auto env_of = [&](const fs::path& home) {
      ChildProcess::Env env = e2e_program_env(home / "share" / "Zelvora", home);
      if (!c.flock) env["PATH"] = no_flock.string();
      return env;
    };
    const auto uninstall = [&](const fs::path& home) {
      const Ran r = run({(home / ".local/lib/zelvora/uninstall.sh").string(), "/S"}, env_of(home),
                        dir_ / (c.what + "-uninstall.log"));
      EXPECT_EQ(r.code, 0) << r.output;
    };
    const fs::path one = dir_ / (c.what + "-one"), two = dir_ / (c.what + "-two");
    fs::create_directories(one);
    fs::create_directories(two);
    const Ran install = run({ZELV_INSTALLER, "/S"}, env_of(one), dir_ / (c.what + "-one.log"));
    ASSERT_EQ(install.code, 0) << install.output;
    uninstall(one);

    ChildProcess first({ZELV_INSTALLER, "/S"}, stopping_at(env_of(two), "replacing", dir_ / (c.what + "-1")),
                       (dir_ / (c.what + "-first.log")).string());
    const pid_t holder = stopped_installer(dir_ / (c.what + "-1"));
    ASSERT_NE(holder, 0);
    ChildProcess second({ZELV_INSTALLER, "/S"}, stopping_at(env_of(two), "lock-wait", dir_ / (c.what + "-2")),
                        (dir_ / (c.what + "-second.log")).string());
    const pid_t waiting = stopped_installer(dir_ / (c.what + "-2"));
    ASSERT_NE(waiting, 0) << "the second installer did not wait for the first";
    go_on(waiting);
    go_on(holder);
    EXPECT_EQ(first.wait(120'000), 0) << read_file(dir_ / (c.what + "-first.log"));
    EXPECT_EQ(second.wait(120'000), 0) << read_file(dir_ / (c.what + "-second.log"));
    const fs::path prefix = two / ".local" / "lib" / "zelvora";
    EXPECT_EQ(names_in(prefix.parent_path()), whole_installation(prefix));
    uninstall(two);
    EXPECT_EQ(changes(snapshot(one), snapshot(two)), std::vector<std::string>{});
  }
}

// A program link that leads to a copy that is gone (a link to nothing) is an earlier installation that
// the next installer replaces.
TEST_F(InstallerE2e, AProgramLinkToACopyThatIsGoneIsRepairedByTheNextInstaller) {
  const Ran install = run({ZELV_INSTALLER, "/S"}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  fs::remove_all(fs::canonical(prefix_));
  ASSERT_TRUE(fs::is_symlink(prefix_));
  ASSERT_FALSE(fs::exists(prefix_));
  const Ran again = run({ZELV_INSTALLER, "/S"}, env_, dir_ / "again.log");
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(names_in(prefix_.parent_path()), whole_installation(prefix_));
  EXPECT_EQ(run({exe_.string(), "--version"}, env_, dir_ / "version.log").output, "Zelvora " ZELV_VERSION "\n");
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(home_ / ".local" / "bin" / "zelvora", ec), exe_);
}

// A downloaded file the system cannot start (random bytes whose digest is right): "Restart and update"
// keeps the program running and tells, in the user's language, that the update failed; the file is
// gone, and that update is neither downloaded nor offered again by itself, at the next start neither.
TEST_F(InstallerE2e, AnUpdateTheSystemCannotStartIsToldAndNotTakenAgain) {
  std::string noise(2 << 20, '\0');
  std::mt19937 bytes(11);
  for (char& b : noise) b = static_cast<char>(bytes());
  std::atomic<int> downloads = 0;
  HttpServer feed(update_feed(ZELV_NEXT_VERSION, noise, &downloads));
  const Ran install = run({ZELV_INSTALLER}, env_, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  write_past_first_start(data_, feed.url("/"), /*auto_update=*/true);
  const fs::path own = home_ / "cache" / "zelvora-updater";
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    ASSERT_EQ(app.click(nav("settings"), kWait), "");
    ASSERT_EQ(app.click("document.querySelector('.update-check')", kWait), "");
    app.execute("window.__toasts = []; window.zelv.on('toast', (t) => window.__toasts.push(t.text)); return null;");
    ASSERT_EQ(app.click(by_text("button", "Restart and update"), kWait), "");
    const std::string told_en = "Update " ZELV_NEXT_VERSION " didn't install: the installer can't be started";
    EXPECT_EQ(app.wait_for_value(kUpdateLineUntimed, told_en, kWait), told_en);
    // Told once as a toast too, and the button is gone.
    EXPECT_EQ(app.wait_for_value("window.__toasts.join('|')", told_en, kWait), told_en);
    EXPECT_EQ(app.execute("return " + by_text("button", "Restart and update") + " === undefined;"), true);
    EXPECT_EQ(app.call("updateInstall"), false);
    EXPECT_FALSE(app.url().empty());
    EXPECT_EQ(installs_started(data_), 1);
    EXPECT_FALSE(fs::exists(own / "pending"));
    expect_update_line_in_both_languages(app, kUpdateLineUntimed, told_en,
                                         "Обновление " ZELV_NEXT_VERSION " не установилось: установщик не запускается",
                                         "update-not-started");
    app.call("updateSettings", json::Value::array({json::Value{{"uiLang", "en"}}}));
  }
  EXPECT_TRUE(eventually([&] { return copies(exe_).empty(); }, kWait));
  // Nothing was started at its exit either.
  EXPECT_EQ(installs_started(data_), 1);

  // The next start knows it: its own check (a new server address is checked once) does not take it.
  {
    E2eApp app(exe_, data_, home_);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    app.call("updateSettings", json::Value::array({json::Value{{"updateUrl", feed.url("")}}}));
    json::Value status;
    EXPECT_TRUE(eventually([&] { return (status = app.call("view")["update"])["checkedAt"].is_number(); }, kWait));
    EXPECT_EQ(status["status"], "error") << status.dump();
    EXPECT_EQ(status["error"], "Update " ZELV_NEXT_VERSION " didn't install: the installer can't be started")
        << status.dump();
  }
  EXPECT_EQ(downloads, 1);
}

// What the installer does not own it does not replace: it refuses, says why, and changes nothing.
TEST_F(InstallerE2e, RefusesWhatIsNotItsOwnAndChangesNothing) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& home)> make;
    std::string says;
    // XDG_DATA_HOME under the home, when it is set.
    std::optional<std::string> data_home = std::nullopt;
    bool piped = false;
  };
  const Case cases[] = {
      {"a launcher of the user's own",
       [](const fs::path& home) { write_file(home / ".local" / "bin" / "zelvora", "#!/bin/sh\necho mine\n"); },
       "/.local/bin/zelvora is not the launcher of Zelvora"},
      {"a link to another program",
       [](const fs::path& home) {
         fs::create_directories(home / ".local" / "bin");
         fs::create_symlink("/bin/true", home / ".local" / "bin" / "zelvora");
       },
       "/.local/bin/zelvora is not the launcher of Zelvora"},
      {"a folder of the user's own where the program goes",
       [](const fs::path& home) { write_file(home / ".local" / "lib" / "zelvora" / "notes.txt", "mine"); },
       "/.local/lib/zelvora is not an installation of Zelvora"},
      {"another program's uninstall.sh there",
       [](const fs::path& home) {
         write_file(home / ".local" / "lib" / "zelvora" / "uninstall.sh", "#!/bin/sh\n# Removes mine\n");
       },
       "/.local/lib/zelvora is not an installation of Zelvora"},
      {"the data folder inside the program folder", [](const fs::path& home) { fs::create_directories(home); },
       "the data folder lies in", ".local/lib/zelvora/share"},
      {"the installer piped into a shell", [](const fs::path& home) { fs::create_directories(home); },
       "run the installer as a file, not through a pipe: save it, then run: sh Zelvora-Setup-" ZELV_VERSION ".sh",
       std::nullopt, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path home = dir_ / ("home" + std::to_string(++n));
    c.make(home);
    ChildProcess::Env env = e2e_program_env(home / "share" / "Zelvora", home);
    if (c.data_home) env["XDG_DATA_HOME"] = (home / *c.data_home).string();
    const Tree before = snapshot(home);
    const std::vector<std::string> argv = c.piped
                                              ? std::vector<std::string>{"sh", "-c", "cat \"$0\" | sh", ZELV_INSTALLER}
                                              : std::vector<std::string>{ZELV_INSTALLER};
    const Ran r = run(argv, env, dir_ / ("refused" + std::to_string(n) + ".log"));
    EXPECT_EQ(r.code, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("Zelvora installer: "), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(changes(before, snapshot(home)), std::vector<std::string>{}) << c.what;
  }
}

// A home as a user may have it: its folder's name, where XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME point (under the home, "" the home itself; none: unset, the defaults) and what
// other programs or the user put there before.
struct Home {
  std::string name;
  std::string folder;
  std::optional<std::string> data, cache, config;
  void (*before)(const fs::path& home, const fs::path& data_home) = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Home& h) { return out << h.name; }

// Another program's launcher, program folder, file type, menu entry and icon, registered as its
// installer does.
void other_program(const fs::path& home, const fs::path& data_home) {
  write_file(home / ".local" / "bin" / "other", "#!/bin/sh\nexec ~/.local/lib/other/other \"$@\"\n");
  write_file(home / ".local" / "lib" / "other" / "other", "#!/bin/sh\n");
  write_file(data_home / "mime" / "packages" / "other.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"text/x-other\"><comment>Other</comment><glob pattern=\"*.oth\"/></mime-type>\n"
             "</mime-info>\n");
  write_file(data_home / "applications" / "other.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=text/x-other;\n");
  write_file(data_home / "icons" / "hicolor" / "48x48" / "apps" / "other.png", "\x89PNG other");
  const ChildProcess::Env env = {{"HOME", home.string()}};
  EXPECT_EQ(run({"update-mime-database", (data_home / "mime").string()}, env, home.parent_path() / "other1.log").code,
            0);
  EXPECT_EQ(
      run({"update-desktop-database", (data_home / "applications").string()}, env, home.parent_path() / "other2.log")
          .code,
      0);
}

// The user's own files in folders named as the shared ones, here in the home itself.
void own_files(const fs::path& home, const fs::path&) {
  write_file(home / "mime" / "notes.txt", "my mime notes");
  write_file(home / "icons" / "me.svg", "<svg/>");
  fs::create_directories(home / "applications");
}

// The user's own files beside the program folder, named as what installers leave there: a folder of
// notes, a folder with another program's uninstall.sh, a file, a link.
void own_files_beside_the_program(const fs::path& home, const fs::path&) {
  const fs::path lib = home / ".local" / "lib";
  write_file(lib / ".zelvora.backup" / "notes.txt", "my notes");
  write_file(lib / ".zelvora-old.mine" / "uninstall.sh", "#!/bin/sh\n# Removes my things\n");
  write_file(lib / ".zelvora-new.list", "mine");
  fs::create_symlink("../../notes.txt", lib / ".zelvora-link.notes");
}

class InstallerHomes : public ::testing::TestWithParam<Home> {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir_;
};

TEST_P(InstallerHomes, InstallStartWithAutostartUpdateAndUninstallLeaveOnlyTheData) {
  const Home& h = GetParam();
  const fs::path home = dir_ / h.folder;
  const auto under = [&](const std::optional<std::string>& rel, const char* otherwise) {
    return !rel ? home / otherwise : rel->empty() ? home : home / *rel;
  };
  const fs::path data_home = under(h.data, ".local/share"), cache_home = under(h.cache, ".cache"),
                 config_home = under(h.config, ".config");
  const fs::path data = data_home / "Zelvora";
  const fs::path prefix = home / ".local" / "lib" / "zelvora", exe = prefix / "zelvora";
  const auto value = [](const std::optional<std::string>& rel, const fs::path& folder) {
    return rel ? std::optional<std::string>(folder.string()) : std::nullopt;
  };
  const E2eApp::Env xdg = {{"XDG_DATA_HOME", value(h.data, data_home)},
                           {"XDG_CACHE_HOME", value(h.cache, cache_home)},
                           {"XDG_CONFIG_HOME", value(h.config, config_home)}};
  ChildProcess::Env env = e2e_program_env(data, home);
  for (const auto& [k, v] : xdg) env[k] = v;
  fs::create_directories(home);
  if (h.before) h.before(home, data_home);
  const Tree before = snapshot(home);

  const Ran install = run({ZELV_INSTALLER}, env, dir_ / "install.log");
  ASSERT_EQ(install.code, 0) << install.output;
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(home / ".local" / "bin" / "zelvora", ec), exe);
  EXPECT_EQ(exec_of(data_home / "applications" / "zelvora.desktop"), (std::vector<std::string>{exe.string(), "%F"}));

  // Started, its autostart switch turned on: the entry starts this copy.
  const fs::path autostart = config_home / "autostart" / "zelvora.desktop";
  write_past_first_start(data);
  {
    E2eApp app(exe, data, home, xdg);
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
    app.call("updateSettings", json::Value::array({json::Value{{"autostart", true}}}));
    ASSERT_TRUE(wait_for_file(autostart, true, kWait));
    EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{exe.string(), "--hidden"}));
  }
  EXPECT_TRUE(eventually([&] { return copies(exe).empty(); }, kWait));

  // An update over it, as the program starts it.
  const Ran update = run({ZELV_NEXT_INSTALLER, "/S", "/UPDATE"}, env, dir_ / "update.log");
  ASSERT_EQ(update.code, 0) << update.output;
  EXPECT_EQ(run({exe.string(), "--version"}, env, dir_ / "version.log").output, "Zelvora " ZELV_NEXT_VERSION "\n");

  const Ran uninstall = run({(prefix / "uninstall.sh").string()}, env, dir_ / "uninstall.log");
  EXPECT_EQ(uninstall.code, 0) << uninstall.output;
  EXPECT_FALSE(fs::exists(autostart));
  std::vector<fs::path> kept = shared_caches(cache_home.lexically_relative(home));
  kept.insert(kept.end(), {data.lexically_relative(home), "program.log"});
  EXPECT_EQ(changes(before, snapshot(home), kept), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(data / "state.json"));
}

INSTANTIATE_TEST_SUITE_P(Homes, InstallerHomes,
                         ::testing::Values(Home{"plain", "home", std::nullopt, std::nullopt, std::nullopt},
                                           Home{"spaces", "my home", "my data", "my cache", "my config"},
                                           Home{"marks", "a $HOME \"q\" 'q' `id` 100%", "share", "cache", "config"},
                                           Home{"backslashes", "h\\nome \\t \\\\x\ttab", "share", "cache", "config"},
                                           Home{"cache_is_data", "home", "share", "share", "config"},
                                           Home{"data_is_home", "home", "", "cache", "config", own_files},
                                           Home{"other_program", "home", std::nullopt, std::nullopt, std::nullopt,
                                                other_program},
                                           Home{"own_files_beside_the_program", "home", std::nullopt, std::nullopt,
                                                std::nullopt, own_files_beside_the_program}),
                         [](const ::testing::TestParamInfo<Home>& info) { return info.param.name; });

}  // namespace
}  // namespace zelv::test

#include "support/e2e_app.hpp"

#include <httplib.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/http_server.hpp"

namespace zelv::test {

namespace {

// A window manager that has taken the screen names its check window on the root window.
bool window_manager_running(const std::string& display) {
  const std::string cmd = "xprop -display '" + display + "' -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return false;
  std::string text;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  ::pclose(out);
  return text.find("window id #") != std::string::npos;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Xvfb on a display number of its choosing, with openbox on it, for the whole test program.
struct VirtualDisplay {
  std::unique_ptr<ChildProcess> xvfb, wm;
  std::string display;

  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                                   "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display = ":" + number;
    wm = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                        ChildProcess::Env{{"DISPLAY", display}});
    // Window operations need the window manager to have taken the screen.
    (void)eventually([&] { return window_manager_running(display); });
  }
};

VirtualDisplay& virtual_display() {
  // Stopped when the test program exits: every test runs as its own process, and a display left
  // behind by each would pile up.
  static VirtualDisplay d;
  return d;
}

// The bytes of WebDriver's Base64 screenshot.
std::string from_base64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return out;
}

// WebDriver's key of an element reference in a script's answer.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

std::string e2e_display() {
  for (const char* p : {"Xvfb", "openbox"})
    if (!on_path(p)) return {};
  return virtual_display().display;
}

std::string e2e_unavailable() {
  for (const char* p : {"Xvfb", "openbox", "WebKitWebDriver"})
    if (!on_path(p)) return std::string(p) + " is not installed";
  if (virtual_display().display.empty()) return "Xvfb did not start";
  return {};
}

std::map<std::string, std::optional<std::string>> e2e_program_env(const std::filesystem::path& data,
                                                                  const std::filesystem::path& home) {
  // The catalog and the news point at a closed loopback port unless a test serves them: the home
  // page asks for both at every start, and a test must never reach the internet.
  const std::string offline = "http://127.0.0.1:" + std::to_string(closed_port());
  return {{"ZELV_CATALOG_BASE", offline},
          {"ZELV_STEAM_API_BASE", offline},
          {"DISPLAY", virtual_display().display},
          {"ZELV_DATA_DIR", data.string()},
          {"ZELV_E2E", "1"},
          {"HOME", home.string()},
          {"XDG_DATA_HOME", (home / "share").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_RUNTIME_DIR", std::nullopt},
          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"GDK_BACKEND", "x11"},
          {"ASAN_OPTIONS", "detect_leaks=0"},
          // Under Xvfb the web view has only Mesa's software GL: painting the page with Skia on the
          // processor rather than through it gives the same page for about a fifth less of these
          // tests' time. The layers are still composited through GL.
          {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
          {"ZELV_STEAM_DIR", (home / "no-steam").string()},
          {"ZELV_GAME_DIR", std::nullopt}};
}

std::string by_text(const std::string& css, const std::string& text) {
  return "[...document.querySelectorAll(" + json::Value(css).dump() +
         ")].find((e) => e.textContent.trim() === " + json::Value(text).dump() + ")";
}

std::string nav(const std::string& id) {
  return "document.querySelector('.nav-item[data-page=" + json::Value(id).dump() + "]')";
}

E2eApp::E2eApp(const std::filesystem::path& exe, const std::filesystem::path& data, const std::filesystem::path& home,
               Env env, const std::filesystem::path& cwd) {
  if (auto why = e2e_unavailable(); !why.empty()) {
    error_ = why;
    return;
  }
  std::filesystem::create_directories(home);
  log_path_ = home / "program.log";
  Env vars = e2e_program_env(data, home);
  for (auto& [k, v] : env) vars[k] = v;
  // A free port stays free only until someone binds it: tests starting side by side take turns from
  // choosing their driver's port until the driver answers on it, or two could pick the same port and
  // one would talk to the other's driver.
  const std::filesystem::path turn = std::filesystem::temp_directory_path() / "zelvora-e2e-driver-port.lock";
  const int turn_fd = ::open(turn.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (turn_fd >= 0) (void)::flock(turn_fd, LOCK_EX);
  port_ = free_port();
  driver_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port_)},
                                     vars, log_path_.string(), cwd.string());
  httplib::Client cli("127.0.0.1", port_);
  const bool up = eventually([&] {
    auto r = cli.Get("/status");
    return r && r->status == 200;
  });
  if (turn_fd >= 0) ::close(turn_fd);  // closing ends the turn
  if (!up) {
    error_ = "WebKitWebDriver did not answer";
    return;
  }
  json::Value caps = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", exe.string()}, {"args", {"--automation"}}}}}}}}};
  const auto answer = command("POST", "", caps);
  if (answer.contains("sessionId") && answer["sessionId"].is_string()) {
    session_ = answer["sessionId"].get<std::string>();
  } else {
    error_ = "no session: " + answer.dump() + "\n" + log();
  }
}

E2eApp::~E2eApp() {
  if (!session_.empty()) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(5, 0);
    (void)cli.Delete("/session/" + session_);
  }
}

json::Value E2eApp::command(const std::string& method, const std::string& path, const json::Value& body) {
  httplib::Client cli("127.0.0.1", port_);
  // Only catches a hang: a new session starts the sanitized program, which takes minutes when
  // every core is busy.
  cli.set_read_timeout(300, 0);
  const std::string url = session_.empty() ? "/session" + path : "/session/" + session_ + path;
  httplib::Result r = method == "GET"      ? cli.Get(url)
                      : method == "DELETE" ? cli.Delete(url)
                                           : cli.Post(url, body.is_null() ? "{}" : body.dump(), "application/json");
  if (!r) return {{"error", "no answer from the driver"}};
  auto v = json::Value::parse(r->body, nullptr, false);
  if (v.is_discarded() || !v.contains("value")) return {{"error", r->body}};
  return v["value"];
}

json::Value E2eApp::execute(const std::string& script, json::Value args) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", std::move(args)}});
}

json::Value E2eApp::execute_async(const std::string& script, json::Value args) {
  return command("POST", "/execute/async", {{"script", script}, {"args", std::move(args)}});
}

json::Value E2eApp::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  json::Value v;
  for (;;) {
    v = execute("try { return (" + expression + ") || null; } catch (e) { return null; }");
    const bool truthy = !v.is_null() && !(v.is_boolean() && !v.get<bool>()) && !(v.is_object() && v.contains("error"));
    if (truthy || std::chrono::steady_clock::now() >= until) return truthy ? v : json::Value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool E2eApp::wait_animations_done() {
  return wait_for(
             "document.getAnimations().every((a) => a.effect.getComputedTiming().iterations === Infinity || "
             "a.playState !== 'running')") == json::Value(true);
}

json::Value E2eApp::wait_for_value(const std::string& expression, const json::Value& expected,
                                   std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto v = execute("try { const v = (" + expression +
                     "); return v === undefined ? null : v; } catch (e) { return null; }");
    if (v == expected || std::chrono::steady_clock::now() >= until) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

json::Value E2eApp::call(const std::string& method, json::Value args) {
  json::Value all = json::Value::array();
  all.push_back(method);
  for (auto& a : args) all.push_back(a);
  return execute_async(
      "const done = arguments[arguments.length - 1];"
      "const [m, ...rest] = arguments[0];"
      "window.zelv.call(m, ...rest).then((v) => done(v === undefined ? null : v),"
      " (e) => done({error: String(e && e.message || e)}));",
      json::Value::array({all}));
}

std::string E2eApp::click(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The element, once it holds still for two frames (menus and sheets open with an animation, and a
    // press lands where the element is when it is sent) and its centre is its own, not a cover's.
    const auto el = execute_async(
        "const done = arguments[arguments.length - 1];"
        "let e; try { e = (" +
        expression +
        "); } catch (x) { e = null; }"
        "if (!(e instanceof Element)) return done('no element for the expression');"
        "e.scrollIntoView({block: 'nearest', inline: 'nearest'});"
        "const box = () => JSON.stringify(e.getBoundingClientRect());"
        "const before = box();"
        "requestAnimationFrame(() => requestAnimationFrame(() => {"
        "  if (box() !== before) return done('the element is still moving');"
        "  const r = e.getBoundingClientRect();"
        "  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
        "  if (!hit || (hit !== e && !e.contains(hit))) return done('covered by ' + (hit ? hit.outerHTML.slice(0, 160) "
        ": 'nothing'));"
        "  done(e);"
        "}));");
    std::string why = el.is_string() ? el.get<std::string>() + ": " + expression : "no answer: " + el.dump();
    if (el.is_object() && el.contains(kElementKey) && el[kElementKey].is_string()) {
      const auto answer = command("POST", "/element/" + el[kElementKey].get<std::string>() + "/click");
      if (answer.is_null()) return {};
      why = "click refused: " + answer.dump();
    }
    if (std::chrono::steady_clock::now() >= until) return why;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string E2eApp::type(const std::string& expression, const std::string& text, std::chrono::milliseconds timeout) {
  if (auto why = click(expression, timeout); !why.empty()) return why;
  const auto el = execute("return (" + expression + ")");
  if (!el.is_object() || !el.contains(kElementKey)) return "the element went away: " + expression;
  const auto answer = command("POST", "/element/" + el[kElementKey].get<std::string>() + "/value", {{"text", text}});
  return answer.is_null() ? std::string() : "typing refused: " + answer.dump();
}

bool E2eApp::screenshot(const std::filesystem::path& png) {
  const auto shot = command("GET", "/screenshot");
  if (!shot.is_string()) return false;
  const auto bytes = from_base64(shot.get<std::string>());
  if (!bytes.starts_with("\x89PNG")) return false;
  std::filesystem::create_directories(png.parent_path());
  std::ofstream out(png, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string E2eApp::url() {
  auto v = command("GET", "/url");
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string E2eApp::log() const {
  std::ifstream in(log_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool wait_for_file(const std::filesystem::path& file, bool present, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (std::filesystem::exists(file) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::filesystem::exists(file) == present;
}

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ok();
}

}  // namespace zelv::test

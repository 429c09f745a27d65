#pragma once
// The real program driven through WebDriver (WebKitWebDriver) on a virtual display (Xvfb with the
// openbox window manager), for the `e2e` tests. The display is started once per test program; each
// E2eApp starts its own driver, which starts the program with `--automation` and the environment
// given here (a data folder of the test's own, ZELV_E2E set).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "support/child_process.hpp"

namespace zelv::test {

// The virtual display (":N") the real program runs on, started on first use; empty when it cannot start.
std::string e2e_display();

// Why the real program cannot be driven here (no Xvfb, openbox or WebKitWebDriver); empty when it can.
std::string e2e_unavailable();

// Waits until the file's presence is `present` (the program works on its own thread); false when it
// did not come to that within `limit`.
bool wait_for_file(const std::filesystem::path& file, bool present,
                   std::chrono::milliseconds limit = std::chrono::seconds(15));

// The environment the real program runs in: the virtual display, the data folder `data`, HOME, XDG_*
// and the cache inside `home`, no session bus, no Steam.
std::map<std::string, std::optional<std::string>> e2e_program_env(const std::filesystem::path& data,
                                                                  const std::filesystem::path& home);

// A page expression: the first element matching `css` whose text, trimmed, is `text`.
std::string by_text(const std::string& css, const std::string& text);

// A page expression: the sidebar's button of the page `id`.
std::string nav(const std::string& id);

class E2eApp {
 public:
  using Env = std::map<std::string, std::optional<std::string>>;

  // Starts the program on `data` (ZELV_DATA_DIR) with HOME, XDG_* and the cache inside `home`, in the
  // working folder `cwd` when given (a relative `data` is the program's to resolve against it).
  E2eApp(const std::filesystem::path& exe, const std::filesystem::path& data, const std::filesystem::path& home,
         Env env = {}, const std::filesystem::path& cwd = {});
  ~E2eApp();
  E2eApp(const E2eApp&) = delete;
  E2eApp& operator=(const E2eApp&) = delete;

  // Empty once the session runs; otherwise what went wrong.
  const std::string& error() const { return error_; }

  // Runs a script in the page (WebDriver "execute sync"): `return ...;` gives the value.
  json::Value execute(const std::string& script, json::Value args = json::Value::array());
  // "execute async": the script ends by calling `arguments[arguments.length - 1](value)`.
  json::Value execute_async(const std::string& script, json::Value args = json::Value::array());
  // Polls the expression until it is truthy; its last value (null on time-out). The limits only
  // catch a hang: a sanitized program on a busy machine may take long.
  json::Value wait_for(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Polls the expression until it equals `expected`; its last value, so a failure shows what was there.
  // (A truthy state on the way, such as a status that is still applying, does not end the wait.)
  json::Value wait_for_value(const std::string& expression, const json::Value& expected,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits until the page's animations that end have ended (a sheet's or a page's entrance), so a
  // picture taken next shows the page at rest. False on time-out.
  bool wait_animations_done();
  // The answer of window.zelv.call(method, ...args), or {"error": message} when it failed.
  json::Value call(const std::string& method, json::Value args = json::Value::array());
  // Waits until the expression gives an element of the page, then clicks it as a user does (WebDriver's
  // element click: scrolled into view, a pointer press and release at its centre). Empty once clicked;
  // otherwise why not (no such element came, or the driver refused the click until the time-out).
  std::string click(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Clicks the element the expression gives (as click does) and types `text` into it with the keyboard.
  std::string type(const std::string& expression, const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The window as the user sees it, written as a PNG file; false when the driver gave no picture.
  bool screenshot(const std::filesystem::path& png);
  // The top-level document's address.
  std::string url();
  // The program's output so far (standard output and error).
  std::string log() const;

  // A raw WebDriver command on the session ("" for the session itself).
  json::Value command(const std::string& method, const std::string& path, const json::Value& body = nullptr);

 private:
  std::filesystem::path log_path_;
  std::unique_ptr<ChildProcess> driver_;
  int port_ = 0;
  std::string session_;
  std::string error_;
};

// How long a test waits for a step of the program (a page drawn, a file placed) on a busy machine.
inline constexpr std::chrono::seconds kWait{60};
// The page of a started program is drawn, in English.
inline constexpr const char* kBooted =
    "window.zelv && document.documentElement.lang === 'en' && "
    "document.querySelector('.brand-sub').textContent === 'mods for Dota 2'";
// Asks `ok` every 50 ms until it holds (true) or `timeout` passed (false).
bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds timeout = kWait);

}  // namespace zelv::test

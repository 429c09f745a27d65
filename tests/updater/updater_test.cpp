#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "core/util/digest.hpp"
#include "i18n/i18n.hpp"
#include "platform/install_lock.hpp"
#include "platform/process.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "updater/feed.hpp"
#include "updater/updater.hpp"

namespace zelv::updater {
namespace {

namespace fs = std::filesystem;

TEST(UpdaterFeed, ParsingTable) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> version, path, sha, notes;
  };
  const Case cases[] = {
      {"plain",
       "version: 2.3.0\npath: Zelvora-Setup-2.3.0.exe\nsha512: abc==\n",
       "2.3.0",
       "Zelvora-Setup-2.3.0.exe",
       "abc==",
       {}},
      {"quotes and CRLF", "version: '2.3.0'\r\npath: \"a b.exe\"\r\nsha512: x\r\n", "2.3.0", "a b.exe", "x", {}},
      {"indented key is no key", "  version: 2.3.0\npath: p\nsha512: s", {}, "p", "s", {}},
      {"notes block", "version: 1\nreleaseNotes: |\n  A\n\n  B\npath: p\nsha512: s\n", "1", "p", "s", "A\n\nB"},
      {"one-line notes", "releaseNotes: fixed things\nversion: 1", "1", {}, {}, "fixed things"},
      {"empty notes", "releaseNotes:\nversion: 1", "1", {}, {}, {}},
      {"later value wins, lines without colon skipped", "version: 1\nnonsense\nversion: 2", "2", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Feed f = parse_feed(c.text);
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.path, c.path);
    EXPECT_EQ(f.sha512, c.sha);
    EXPECT_EQ(f.notes, c.notes);
  }
}

TEST(UpdaterFeed, VersionComparison) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  const Case cases[] = {{"1.10.0", "1.9.9", 1},  {"2.2", "2.2.0", 0},   {"2.2.3-beta", "2.2.2", -1},
                        {"2.2.2.9", "2.2.2", 0}, {"2.3.0", "2.2.2", 1}, {"x.y", "0", 0},
                        {"+3", "2", 1},          {"-1", "0", -1},       {"99999999999999999999", "0", 0}};
  for (const Case& c : cases) {
    const int r = compare_versions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(UpdaterFeed, NamesAddressesAndTexts) {
  i18n::set_lang("ru");
  EXPECT_EQ(installer_name("Zelvora-Setup-2.3.0.exe"), "Zelvora-Setup-2.3.0.exe");
  EXPECT_EQ(installer_name("win/Zelvora Setup.exe"), "Zelvora Setup.exe");
  EXPECT_EQ(installer_name("win\\x.exe"), "x.exe");
  EXPECT_EQ(installer_name(""), "Zelvora-Setup.exe");
  EXPECT_EQ(installer_name("a/.."), "Zelvora-Setup.exe");
  // Control characters of the feed never reach the file name.
  EXPECT_EQ(installer_name(std::string("Zelvora\0-Setup\n\x1b.exe", 20)), "Zelvora-Setup.exe");
  EXPECT_EQ(installer_name(std::string("win/\0\r\t", 7)), "Zelvora-Setup.exe");
  EXPECT_EQ(installer_name("win/download"), "download");
  EXPECT_EQ(installer_url("https://h/u/", "win/Zelvora Setup.exe"), "https://h/u/win/Zelvora%20Setup.exe");
  EXPECT_EQ(without_user_info("https://me:secret@h.example/u/"), "https://h.example/u/");
  EXPECT_EQ(without_user_info("https://h.example/a@b/"), "https://h.example/a@b/");
  EXPECT_TRUE(allowed_address("https://h.example/u/"));
  EXPECT_TRUE(allowed_address("http://127.0.0.1:8080/u/"));
  EXPECT_FALSE(allowed_address("http://h.example/u/"));
  EXPECT_FALSE(allowed_address("file:///etc/"));
  EXPECT_EQ(error_text("HTTP 404"), "На сервере нет файлов обновления (latest.yml)");
  EXPECT_EQ(error_text("HTTP 500"), "HTTP 500");
  EXPECT_EQ(error_text("Нет связи с сервером (x)"), "Сервер обновлений недоступен");
  EXPECT_EQ(error_text(std::string(300, 'z')), std::string(200, 'z'));
  EXPECT_EQ(error_text("first\nsecond"), "first");
}

std::string sha512_b64(const std::string& bytes) {
  util::Digest d(util::DigestKind::Sha512);
  d.update(bytes);
  return util::base64_encode(d.bytes());
}

class UpdaterRun : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_lang("ru"); }

  std::shared_ptr<Updater> make(const std::string& version, bool auto_update = false) {
    UpdaterHooks hooks;
    hooks.settings = [this, auto_update] { return UpdaterSettings{server.url("/u"), auto_update, usage_stats}; };
    hooks.status = [this](json::Value v) {
      std::lock_guard lock(mutex);
      statuses.push_back(std::move(v));
    };
    hooks.notify = [this](const std::string& title, const std::string&) {
      std::lock_guard lock(mutex);
      notes.push_back(title);
    };
    auto u = std::make_shared<Updater>(version, tmp / "logs" / "updater.log", std::string(32, 'a'), hooks, true,
                                       tmp / "pending");
    u->spawn = [this](const std::string& program, const std::vector<std::string>& args) {
      std::lock_guard lock(mutex);
      started.push_back({program, args});
      return true;
    };
    at_work_in_home(*u);
    return u;
  }
  // The updater asks whether an installer is at work in the test's own home.
  void at_work_in_home(Updater& u) {
    fs::create_directories(home);
    u.installer_at_work = [home = home] { return platform::installer_at_work(home); };
  }
  std::string log_text() {
    std::ifstream in(tmp / "logs" / "updater.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir tmp;
  fs::path home = tmp / "home";
  std::string installer = std::string(300000, 'i');
  std::string feed_sha = sha512_b64(installer);
  std::string feed_version = "2.3.0";
  std::string last_query;
  bool usage_stats = true;
  test::HttpServer server{[this](httplib::Server& s, test::HttpServer&) {
    s.Get("/u/latest.yml", [this](const httplib::Request& req, httplib::Response& res) {
      last_query = req.params.empty() ? "" : req.get_param_value("id") + "|" + req.get_param_value("v");
      res.set_content("version: " + feed_version + "\npath: win/Zelvora Setup.exe\nsha512: " + feed_sha + "\n",
                      "text/plain");
    });
    s.Get("/u/win/Zelvora Setup.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(installer, "application/octet-stream");
    });
  }};
  std::mutex mutex;
  std::vector<json::Value> statuses;
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
};

TEST_F(UpdaterRun, CheckFindsANewerVersionOrNone) {
  auto newer = make("2.2.2")->check();
  EXPECT_EQ(newer["status"], "available");
  EXPECT_EQ(newer["version"], "2.3.0");
  EXPECT_EQ(last_query, std::string(32, 'a') + "|2.2.2");
  auto same = make("2.3.0")->check();
  EXPECT_EQ(same["status"], "none");
  EXPECT_TRUE(same["version"].is_null());
  // The keys keep their order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : same.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "current", "version", "progress", "notes", "error", "checkedAt",
                                            "url"}));
}

TEST_F(UpdaterRun, RightDigestIsReadyAndInstallsOnceWithItsArguments) {
  auto u = make("2.2.2");
  EXPECT_FALSE(u->start_installer());  // nothing ready yet
  (void)u->check();
  u->download();
  EXPECT_EQ(u->status(), "ready");
  const fs::path file = tmp / "pending" / "Zelvora Setup.exe";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::status(tmp / "pending").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(notes, (std::vector<std::string>{"Обновление 2.3.0 готово"}));
  // Progress only on whole-percent changes: strictly rising, ending at 100.
  std::vector<int> progress;
  for (const auto& s : statuses)
    if (s["status"] == "downloading") progress.push_back(s["progress"].get<int>());
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  EXPECT_EQ(statuses.back()["progress"], 100);

  // A second download after "ready" changes nothing.
  const std::size_t changes = statuses.size();
  u->download();
  EXPECT_EQ(statuses.size(), changes);

  ASSERT_TRUE(u->start_installer());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, file.string());
  EXPECT_EQ(started[0].second, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
  EXPECT_NE(log_text().find(" install " + file.string() + "\n"), std::string::npos);
}

TEST_F(UpdaterRun, WrongDigestDeletesTheFileAndLogs) {
  feed_sha = sha512_b64(installer + "x");
  auto u = make("2.2.2");
  (void)u->check();
  u->download();
  EXPECT_EQ(u->status(), "error");
  EXPECT_EQ(u->status_copy()["error"], "Файл обновления повреждён — попробуй ещё раз");
  EXPECT_FALSE(fs::exists(tmp / "pending" / "Zelvora Setup.exe"));
  EXPECT_NE(log_text().find(" download error Файл обновления повреждён — попробуй ещё раз\n"), std::string::npos);
  EXPECT_FALSE(u->start_installer());
  EXPECT_TRUE(started.empty());
}

TEST_F(UpdaterRun, AnInstallerChangedAfterItsCheckIsDeletedAndNotStarted) {
  auto u = make("2.2.2");
  (void)u->check();
  u->download();
  ASSERT_EQ(u->status(), "ready");
  std::ofstream(tmp / "pending" / "Zelvora Setup.exe", std::ios::app) << "tampered";
  EXPECT_FALSE(u->start_installer());
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(fs::exists(tmp / "pending" / "Zelvora Setup.exe"));
}

TEST_F(UpdaterRun, NoDownloadWithoutAFoundVersionAndNoCheckWhileReady) {
  auto u = make("2.2.2");
  u->download();
  EXPECT_TRUE(statuses.empty());
  (void)u->check();
  u->download();
  const int requests = server.requests();
  EXPECT_EQ(u->check()["status"], "ready");
  EXPECT_EQ(server.requests(), requests);
}

TEST_F(UpdaterRun, FailuresNeverCarryTheAddressUserPart) {
  UpdaterHooks hooks;
  const std::string secret_base = "http://me:secret@127.0.0.1:" + std::to_string(test::closed_port()) + "/u/";
  hooks.settings = [&] { return UpdaterSettings{secret_base, false, false}; };
  auto u = std::make_shared<Updater>("2.2.2", tmp / "logs" / "updater.log", std::string(32, 'a'), hooks, true,
                                     tmp / "pending");
  auto s = u->check();
  EXPECT_EQ(s["status"], "error");
  EXPECT_EQ(s["error"], "Сервер обновлений недоступен");
  EXPECT_EQ(log_text().find("secret"), std::string::npos);
  EXPECT_NE(log_text().find("error Нет связи с сервером (http://127.0.0.1:"), std::string::npos);
}

// The update's installer ran and failed: the program that comes back says so once, takes neither that
// installer nor that version and digest again by itself (not at a later start either), and a check by
// hand offers it again.
TEST_F(UpdaterRun, AFailedInstallIsToldOnceSkippedByAutomaticChecksAndOfferedAgainByHand) {
  auto before = make("2.2.2");
  (void)before->check();
  before->download();
  ASSERT_TRUE(before->start_installer());
  const std::string key = "2.3.0|" + feed_sha;
  EXPECT_EQ(test::read_file(tmp / "installing"), key + "\n");
  // What the installer leaves when it fails.
  test::write_file(tmp / "install-failed", "2.3.0\nthe installer is damaged (unpacking failed)\ndamaged\n");

  const std::string told = "Обновление 2.3.0 не установилось: установщик повреждён";
  auto back = make("2.2.2", true);
  back->read_install_outcome();
  EXPECT_EQ(back->status(), "error");
  EXPECT_EQ(back->status_copy()["error"], told);
  EXPECT_EQ(back->take_install_notice(), told);
  EXPECT_EQ(back->take_install_notice(), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp / "pending"));
  EXPECT_FALSE(fs::exists(tmp / "installing"));
  EXPECT_FALSE(fs::exists(tmp / "install-failed"));
  EXPECT_NE(log_text().find(" install error 2.3.0: the installer is damaged (unpacking failed)\n"), std::string::npos);

  // The automatic check finds the same update: it is neither offered nor downloaded, even with
  // automatic updates on, so there is nothing to install at exit either.
  const int requests = server.requests();
  const json::Value automatic = back->check();
  EXPECT_EQ(automatic["status"], "error");
  EXPECT_EQ(automatic["error"], told);
  EXPECT_TRUE(automatic["checkedAt"].is_number_integer());
  EXPECT_EQ(server.requests(), requests + 1);  // the feed only
  EXPECT_EQ(back->ready_installer(), std::nullopt);
  EXPECT_FALSE(back->start_installer());

  // A later start still knows it, without telling it again.
  auto later = make("2.2.2");
  later->read_install_outcome();
  EXPECT_EQ(later->status_copy()["error"], told);
  EXPECT_EQ(later->take_install_notice(), std::nullopt);
  // Told again in a new language.
  i18n::set_lang("en");
  later->language_changed();
  EXPECT_EQ(later->status_copy()["error"], "Update 2.3.0 didn't install: the installer is damaged");
  i18n::set_lang("ru");
  // By hand: offered again, and the failure forgotten.
  EXPECT_EQ(later->check(CheckKind::ByHand)["status"], "available");
  EXPECT_FALSE(fs::exists(tmp / "skipped"));
  auto fresh = make("2.2.2");
  fresh->read_install_outcome();
  EXPECT_EQ(fresh->status(), "idle");
}

TEST_F(UpdaterRun, WhatAnInstallLeftForTheNextStart) {
  struct Case {
    std::string what;
    std::optional<std::string> installing, record, skipped;
    std::string version;  // of the program that starts
    bool enabled;
    std::string error;        // the status's error, "" when the status stays "idle"/"dev"
    bool skips;               // the failure is kept for later starts
    bool files_left;          // the files are left as they were
    bool installer_left;      // the downloaded installer stays in the pending folder
    std::string logged = {};  // what the log says of it, "" for nothing
    bool at_work = false;     // an installer holds its lock meanwhile
  };
  const std::string key = "2.3.0|" + feed_sha;
  const Case cases[] = {
      {"the update went in: the new version reads its key, and its installer has done its work",
       key + "\n",
       {},
       {},
       "2.3.0",
       true,
       "",
       false,
       false,
       false},
      {"failed after the new copy was in place: this program is that version",
       key + "\n",
       "2.3.0\ncannot write the menu entry\n",
       {},
       "2.3.0",
       true,
       "",
       false,
       false,
       false,
       "install error 2.3.0: cannot write the menu entry"},
      {"no outcome while this program is still the older version: the installer was killed, or was a file "
       "cut short that ran only its first lines",
       key + "\n",
       {},
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик остановился, не закончив работу",
       true,
       false,
       false,
       "install error 2.3.0: the installer stopped before it finished"},
      {"an installer run by hand: told, but its digest is unknown",
       {},
       "2.3.0\nthe installer was stopped\nstopped\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установку прервали",
       false,
       false,
       false,
       "install error 2.3.0: the installer was stopped"},
      {"the sorts of failure the installer names are told in the user's language",
       key + "\n",
       "2.3.0\ncannot write /home/u/.local/lib/zelvora\nwrite\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: не получилось записать файлы программы",
       true,
       false,
       false,
       "install error 2.3.0: cannot write /home/u/.local/lib/zelvora"},
      {"a file the system could not start",
       key + "\n",
       "2.3.0\nthe installer could not be started\nnot-started\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик не запускается",
       true,
       false,
       false,
       "install error 2.3.0: the installer could not be started"},
      {"a failure it did not sort (a file cut inside its script): a general reason, its words in the log",
       key + "\n",
       "2.3.0\nthe installer stopped at an error (exit status 2)\n\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик остановился на ошибке",
       true,
       false,
       false,
       "install error 2.3.0: the installer stopped at an error (exit status 2)"},
      {"a sort it does not know",
       key + "\n",
       "2.3.0\nHOME is not set to an absolute folder\nsomething new\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик остановился на ошибке",
       true,
       false,
       false,
       "install error 2.3.0: HOME is not set to an absolute folder"},
      {"a reason with control characters and no line end",
       key + "\n",
       std::string("2.3.0\nbad\x1b[31m\tthing", 20),
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик остановился на ошибке",
       true,
       false,
       false,
       "install error 2.3.0: bad [31m thing"},
      {"an empty reason",
       key + "\n",
       "2.3.0\n",
       {},
       "2.2.2",
       true,
       "Обновление 2.3.0 не установилось: установщик остановился на ошибке",
       true,
       false,
       false,
       "install error 2.3.0: no reason given"},
      {"a kept failure of a version no longer newer", {}, {}, key + "\nwhy\n", "2.3.0", true, "", false, false, true},
      {"a kept failure without a key", {}, {}, "nonsense\nwhy\n", "2.2.2", true, "", false, false, true},
      {"a build that does not update leaves them for the installed one",
       key + "\n",
       "2.3.0\nwhy\n",
       {},
       "2.2.2",
       false,
       "",
       false,
       true,
       true},
      {"an installer at work: its records and its file are its own until it ends, nothing is read or changed",
       key + "\n", "2.3.0\nwhy\n", "2.3.0|" + sha512_b64("earlier") + "\nwhy\n\n", "2.2.2", true, "", true, true, true,
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const char* name : {"installing", "install-failed", "skipped"}) fs::remove(tmp / name, ec);
    fs::remove_all(tmp / "logs", ec);
    if (c.installing) test::write_file(tmp / "installing", *c.installing);
    if (c.record) test::write_file(tmp / "install-failed", *c.record);
    if (c.skipped) test::write_file(tmp / "skipped", *c.skipped);
    test::write_file(tmp / "pending" / "Zelvora Setup.exe", installer);
    UpdaterHooks hooks;
    auto u = std::make_shared<Updater>(c.version, tmp / "logs" / "updater.log", std::string(32, 'a'), hooks, c.enabled,
                                       tmp / "pending");
    at_work_in_home(*u);
    // As an installer holds it: exclusive, on the home folder itself.
    const int lock = c.at_work ? ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (c.at_work) {
      ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    }
    u->read_install_outcome();
    if (lock >= 0) ::close(lock);
    EXPECT_EQ(u->status(), c.error.empty() ? (c.enabled ? "idle" : "dev") : "error");
    if (!c.error.empty()) {
      EXPECT_EQ(u->status_copy()["error"], c.error);
    }
    // Told once at this start, unless it was only kept from an earlier one.
    EXPECT_EQ(u->take_install_notice().has_value(), !c.error.empty() && !c.skipped);
    EXPECT_EQ(fs::exists(tmp / "skipped"), c.skips);
    EXPECT_EQ(fs::exists(tmp / "installing"), c.files_left && c.installing);
    EXPECT_EQ(fs::exists(tmp / "install-failed"), c.files_left && c.record);
    if (c.files_left) {
      EXPECT_EQ(test::read_file(tmp / "installing"), c.installing.value_or(""));
      EXPECT_EQ(test::read_file(tmp / "install-failed"), c.record.value_or(""));
      EXPECT_EQ(test::read_file(tmp / "skipped"), c.skipped.value_or(""));
    }
    EXPECT_EQ(fs::exists(tmp / "pending" / "Zelvora Setup.exe"), c.installer_left);
    if (c.logged.empty()) {
      EXPECT_EQ(log_text().find(" install error "), std::string::npos) << log_text();
    } else {
      EXPECT_NE(log_text().find(" " + c.logged + "\n"), std::string::npos) << log_text();
    }
  }
}

// Failed updates stay out of the automatic checks, each by its version and digest, however the feed
// goes back and forth meanwhile (a cache), until the user's check takes one again or the program runs a
// version past it.
TEST_F(UpdaterRun, FailedUpdatesStayOutOfAutomaticChecksUntilTakenByHandOrPassed) {
  // What the feed may offer: A and B are two builds of 2.3.0, C is 2.4.0; each fails in a way of its own.
  struct Offer {
    std::string version, kind, told;
  };
  const std::map<std::string, Offer> offers = {
      {"A", {"2.3.0", "damaged", "Обновление 2.3.0 не установилось: установщик повреждён"}},
      {"B", {"2.3.0", "write", "Обновление 2.3.0 не установилось: не получилось записать файлы программы"}},
      {"C", {"2.4.0", "refused", "Обновление 2.4.0 не установилось: на месте программы лежат чужие файлы"}}};
  const auto key = [&](const std::string& name) {
    return offers.at(name).version + "|" + sha512_b64("installer " + name);
  };
  enum class Do {
    Fails,        // the program (2.2.2) started its installer, which failed; then it starts again
    StartAs,      // a start of the version `arg`
    Serve,        // the feed offers it
    Check,        // an automatic check
    CheckByHand,  // the user's check
  };
  struct Step {
    Do what;
    std::string arg;
    // After a start: the failures kept, by name ("A,B"). After a check: "available <name>", "skipped
    // <name>" (its failure told again), or "none".
    std::string expect = {};
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a feed that goes back to a failed installer",
       {{Do::Fails, "A", "A"},
        {Do::Serve, "B"},
        {Do::Check, "", "available B"},
        {Do::Serve, "A"},
        {Do::Check, "", "skipped A"},
        {Do::Serve, "B"},
        {Do::Check, "", "available B"},
        {Do::Serve, "A"},
        {Do::Check, "", "skipped A"},
        {Do::StartAs, "2.2.2", "A"}}},
      {"every failure is kept, not only the last",
       {{Do::Fails, "A", "A"},
        {Do::Fails, "B", "A,B"},
        {Do::Serve, "A"},
        {Do::Check, "", "skipped A"},
        {Do::Serve, "B"},
        {Do::Check, "", "skipped B"},
        {Do::Serve, "C"},
        {Do::Check, "", "available C"}}},
      {"one that fails again is kept once", {{Do::Fails, "A", "A"}, {Do::Fails, "B", "A,B"}, {Do::Fails, "A", "B,A"}}},
      {"the user's check takes one again, the others stay",
       {{Do::Fails, "A", "A"},
        {Do::Fails, "B", "A,B"},
        {Do::Serve, "A"},
        {Do::CheckByHand, "", "available A"},
        {Do::StartAs, "2.2.2", "B"},
        {Do::Serve, "A"},
        {Do::Check, "", "available A"},
        {Do::Serve, "B"},
        {Do::Check, "", "skipped B"}}},
      {"a version past them installed drops them",
       {{Do::Fails, "A", "A"},
        {Do::Fails, "C", "A,C"},
        {Do::StartAs, "2.3.0", "C"},
        {Do::Serve, "C"},
        {Do::Check, "", "skipped C"},
        {Do::StartAs, "2.4.0", ""},
        {Do::Check, "", "none"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const char* name : {"installing", "install-failed", "skipped", "pending"}) fs::remove_all(tmp / name, ec);
    std::shared_ptr<Updater> u = make("2.2.2");
    const auto kept = [&] {
      std::string names;
      for (const FailedInstall& f : u->skipped())
        for (const auto& [name, offer] : offers)
          if (f.key == key(name)) names += (names.empty() ? "" : ",") + name;
      return names;
    };
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.arg);
      switch (step.what) {
        case Do::Fails:
          test::write_file(tmp / "installing", key(step.arg) + "\n");
          test::write_file(tmp / "install-failed",
                           offers.at(step.arg).version + "\nwhy\n" + offers.at(step.arg).kind + "\n");
          u = make("2.2.2");
          u->read_install_outcome();
          EXPECT_EQ(u->status_copy()["error"], offers.at(step.arg).told);
          EXPECT_EQ(kept(), step.expect);
          break;
        case Do::StartAs:
          u = make(step.arg);
          u->read_install_outcome();
          EXPECT_EQ(kept(), step.expect);
          break;
        case Do::Serve:
          feed_version = offers.at(step.arg).version;
          feed_sha = sha512_b64("installer " + step.arg);
          break;
        case Do::Check:
        case Do::CheckByHand: {
          const json::Value got = u->check(step.what == Do::Check ? CheckKind::Automatic : CheckKind::ByHand);
          std::string seen = got["status"].get<std::string>();
          for (const auto& [name, offer] : offers) {
            if (got["status"] == "available" && got["version"] == offer.version &&
                feed_sha == sha512_b64("installer " + name))
              seen = "available " + name;
            if (got["status"] == "error" && got["error"] == offer.told) seen = "skipped " + name;
          }
          EXPECT_EQ(seen, step.expect) << got.dump();
          break;
        }
      }
    }
    // Nothing that failed was downloaded.
    EXPECT_FALSE(fs::exists(tmp / "pending"));
  }
}

// However many updates fail, only the newest few are kept.
TEST_F(UpdaterRun, KeptFailuresAreBounded) {
  for (std::size_t i = 0; i <= kMaxSkipped; ++i) {
    test::write_file(tmp / "installing", "2.3.0|" + sha512_b64("build " + std::to_string(i)) + "\n");
    test::write_file(tmp / "install-failed", "2.3.0\nwhy\ndamaged\n");
    make("2.2.2")->read_install_outcome();
  }
  auto u = make("2.2.2");
  u->read_install_outcome();
  const auto kept = u->skipped();
  ASSERT_EQ(kept.size(), kMaxSkipped);
  EXPECT_EQ(kept.front().key, "2.3.0|" + sha512_b64("build 1"));
  EXPECT_EQ(kept.back().key, "2.3.0|" + sha512_b64("build " + std::to_string(kMaxSkipped)));
}

// A downloaded file the system cannot start (random bytes whose digest is right): the program does not
// quit for it; it is a failed install of that update, told at once and not taken again by itself.
TEST_F(UpdaterRun, AnInstallerTheSystemCannotStartIsAFailedInstallOfThatUpdate) {
  std::mt19937 bytes(7);
  installer.resize(2 << 20);
  for (char& b : installer) b = static_cast<char>(bytes());
  feed_sha = sha512_b64(installer);
  // Downloaded here, not by a thread of the check: the test looks at the status the download ends in.
  auto u = make("2.2.2");
  u->spawn = platform::spawn_update_installer;
  (void)u->check();
  u->download();
  ASSERT_EQ(u->status(), "ready");
  EXPECT_FALSE(u->start_installer());
  u->read_install_outcome();
  const std::string told = "Обновление 2.3.0 не установилось: установщик не запускается";
  EXPECT_EQ(u->status_copy()["error"], told);
  EXPECT_EQ(u->take_install_notice(), told);
  EXPECT_EQ(u->ready_installer(), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp / "pending"));
  EXPECT_EQ(test::read_file(tmp / "skipped"),
            "2.3.0|" + feed_sha + "\nthe installer could not be started\nnot-started\n");
  EXPECT_NE(log_text().find(" install error 2.3.0: the installer could not be started\n"), std::string::npos);

  // The next start knows it: the automatic check neither offers nor downloads it again.
  auto next = make("2.2.2", true);
  next->read_install_outcome();
  const int requests = server.requests();
  EXPECT_EQ(next->check()["error"], told);
  EXPECT_EQ(server.requests(), requests + 1);  // the feed only
  EXPECT_EQ(next->status(), "error");
}

TEST_F(UpdaterRun, ADisabledUpdaterNeverAsks) {
  UpdaterHooks hooks;
  auto u = std::make_shared<Updater>("2.2.2", tmp / "l", "", hooks, false, tmp / "pending");
  EXPECT_EQ(u->check()["status"], "dev");
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
}  // namespace zelv::updater

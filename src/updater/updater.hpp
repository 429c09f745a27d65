#pragma once
// The program's self-update: the status the page and the tray show, the periodic check of the
// update server's feed, the download and verification of a newer installer, and its start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::updater {

// The built-in update folder (an HTTPS folder serving latest.yml and the installer).
inline constexpr std::string_view kDefaultBase = "https://download.zelvora.app/update/";

struct UpdaterSettings {
  std::optional<std::string> updateUrl;
  bool autoUpdate = true;
  bool usageStats = true;
};

struct PendingInstaller {
  std::filesystem::path path;
  std::string key;  // "<version>|<sha512>"
};

// An update whose installer ran and failed: the version, its key ("<version>|<sha512>", empty when the
// program did not start that installer itself), the installer's reason (for the log) and the sort of
// failure, told in the user's language: one the installer named (damaged, refused, write, stopped),
// one the program found (kUnfinished, kNotStarted), or another or none (a general reason).
struct FailedInstall {
  std::string key;
  std::string version;
  std::string reason;
  std::string kind;
};

// Who asks for a check: a check by hand may try again an update that failed to install.
enum class CheckKind { Automatic, ByHand };

// The files beside the pending folder that carry an install's outcome across the program's restart
// (scripts/installer.sh writes the second under the same name).
inline constexpr std::string_view kInstallingFile = "installing";         // the key being installed
inline constexpr std::string_view kInstallFailedFile = "install-failed";  // "<version>\n<reason>\n<kind>\n"
// The failed updates kept out of the automatic checks, oldest first: "<key>\n<reason>\n<kind>\n" each.
inline constexpr std::string_view kSkippedFile = "skipped";
// How many failed updates are kept: a feed that goes back and forth between a few installers (a cache)
// never brings a broken one back, and the file stays small.
inline constexpr std::size_t kMaxSkipped = 8;

// The sorts of failure the program finds itself: an installer that ended without an outcome while this
// program is still the older version, and a file the system could not start.
inline constexpr std::string_view kUnfinished = "unfinished";
inline constexpr std::string_view kNotStarted = "not-started";

struct UpdaterHooks {
  std::function<UpdaterSettings()> settings;
  std::function<void(json::Value)> status;  // a copy of the whole status after every change
  std::function<void(const std::string& title, const std::string& body)> notify;
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  // `pending_dir` must be absolute for downloads to run (none is made relative to the working folder).
  Updater(std::string current_version, std::filesystem::path log_path, std::string install_id, UpdaterHooks hooks,
          bool enabled, std::filesystem::path pending_dir);

  const std::string current_version;
  const std::filesystem::path log_path;
  const std::string install_id;
  const bool enabled;
  const std::filesystem::path pending_dir;

  // Writes each key of `change` into the status (order kept, new keys appended), then hands a copy
  // to the status hook.
  void set_status(const json::Value& change);
  json::Value status_copy() const;
  std::string status() const;
  // The update base address, ending in "/".
  std::string base_url() const;
  // One line "<UTC time> <text>" appended to the log; failures are dropped.
  void log(std::string_view text) const;

  // One check of the feed; answers the status after it. Refused (status unchanged, nothing sent)
  // while disabled, checking, downloading or ready. An automatic check neither offers nor downloads
  // an update that failed to install (any kept one, also after the feed offered others meanwhile); a
  // check by hand offers it again, and that one is no longer kept.
  json::Value check(CheckKind kind = CheckKind::Automatic);
  // One download of the pending installer; refused while one runs, after "ready", or with nothing
  // pending.
  void download();
  // Starts `download` on a thread of its own.
  void start_download_thread();
  // The downloader's progress: a status change only when the whole percent changed.
  void on_progress(std::uint64_t done, std::uint64_t total);
  // The verified installer, when the status is "ready" and the file is there.
  std::optional<std::filesystem::path> ready_installer() const;
  // Hashes the ready installer again and starts it detached with "/S /UPDATE /R"; a file that no
  // longer matches its digest is deleted and nothing starts. False when nothing was started; when the
  // file could not be started, it leaves the record of a failed install for read_install_outcome.
  bool start_installer();
  // At start (and after an installer could not be started): what the last install left beside the
  // pending folder. A failure the installer recorded, or an install this program started that left no
  // outcome at all (while this version is still older than the one it installed), becomes the status
  // "error" with its reason, to be announced once; its installer is deleted and its key kept from
  // being installed again by itself, also by later starts, beside the failures kept before (those of
  // versions this program is past are dropped). An update that went in (this program is its version)
  // leaves no installer behind. Only an enabled updater reads (and so takes) the records, and only
  // while no installer is at work: until it ends they are its own, and the program it starts reads
  // them.
  void read_install_outcome();
  // The text of the failure read at start, the first time it is asked; then none.
  std::optional<std::string> take_install_notice();
  // A new language: the failure shown in the status is told again in it.
  void language_changed();
  // The updates that failed to install and are not taken again by themselves, oldest first.
  std::vector<FailedInstall> skipped() const;
  // The periodic check: 12 s, then every 3 hours, until `stop` is set.
  void check_loop(const std::atomic<bool>& stop);

  // How the installer is started (tests record it instead).
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> spawn;
  // Whether an installer is at work now (tests look at a home of their own).
  std::function<bool()> installer_at_work;

 private:
  UpdaterSettings settings() const;
  // The folder beside the pending folder; empty when the pending folder is not absolute.
  std::filesystem::path own_dir() const;
  // Puts the failure's text, in the current language, into the status with `change`.
  void tell_failed_install(const FailedInstall& failed, json::Value change);
  // Stops keeping the failed update of `key` out of the automatic checks, in memory and on disk.
  void forget_failed_install(const std::string& key);
  // Writes the kept failures (none: the file goes).
  void write_skipped(const std::vector<FailedInstall>& skipped) const;

  UpdaterHooks hooks_;
  mutable std::mutex status_mutex_;
  json::Value status_;
  mutable std::mutex pending_mutex_;
  std::optional<PendingInstaller> pending_;
  std::vector<FailedInstall> skipped_;   // under pending_mutex_: oldest first
  std::optional<FailedInstall> notice_;  // under pending_mutex_: not yet announced
  std::optional<FailedInstall> told_;    // under pending_mutex_: the failure last put in the status
  std::string failed_told_;              // under pending_mutex_: its text
  std::mutex busy_mutex_;
  bool busy_ = false;
  std::uint64_t last_percent_ = 0;
};

// The first status: "idle" when enabled, else "dev".
json::Value initial_status(bool enabled, std::string_view version);

// What the user reads about an update that failed to install.
std::string failed_install_text(const FailedInstall& failed);

}  // namespace zelv::updater

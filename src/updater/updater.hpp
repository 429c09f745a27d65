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
  // while disabled, checking, downloading or ready.
  json::Value check();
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
  // longer matches its digest is deleted and nothing starts. False when nothing was started.
  bool start_installer();
  // The periodic check: 12 s, then every 3 hours, until `stop` is set.
  void check_loop(const std::atomic<bool>& stop);

  // How the installer is started (tests record it instead).
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> spawn;

 private:
  UpdaterSettings settings() const;

  UpdaterHooks hooks_;
  mutable std::mutex status_mutex_;
  json::Value status_;
  mutable std::mutex pending_mutex_;
  std::optional<PendingInstaller> pending_;
  std::mutex busy_mutex_;
  bool busy_ = false;
  std::uint64_t last_percent_ = 0;
};

// The first status: "idle" when enabled, else "dev".
json::Value initial_status(bool enabled, std::string_view version);

}  // namespace zelv::updater

#include "updater/updater.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "core/fsutil/fsutil.hpp"
#include "core/net/client.hpp"
#include "core/net/download.hpp"
#include "controller/runtime/job_group.hpp"
#include "core/util/digest.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/install_lock.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "updater/feed.hpp"

namespace zelv::updater {
namespace {

namespace fs = std::filesystem;

json::Value change(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::object();
  for (const auto& [k, val] : members) v[k] = val;
  return v;
}

// The Base64 SHA-512 of a file, read 1 MiB at a time; none when it cannot be read.
std::optional<std::string> file_sha512(const fs::path& file, std::string* error = nullptr) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = i18n::tr("Не получилось открыть {0}", {fsutil::path_string(file)});
    return std::nullopt;
  }
  util::Digest d(util::DigestKind::Sha512);
  std::string buf(1 << 20, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    d.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) {
    if (error) *error = i18n::tr("Не получилось прочитать {0}", {fsutil::path_string(file)});
    return std::nullopt;
  }
  return util::base64_encode(d.bytes());
}

// A small file of the updater's own folder, at most `limit` bytes of it; none when it cannot be read.
std::optional<std::string> read_small(const fs::path& file, std::size_t limit = 4096) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Line `n` (from 0) of a text, without its line end.
std::string_view line_of(std::string_view text, int n) {
  for (; n > 0; --n) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// A line from a file anyone of this user may have written, fit to be shown: valid UTF-8, no control
// characters, trimmed, at most 200 characters.
std::string clean_line(std::string_view line) {
  std::string text = util::utf8_lossy(line);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return std::string(util::utf8_prefix(util::trim_space(text), 200));
}

// "<version>|<sha512>" as the updater writes it; empty for anything else.
std::string key_of(std::string_view line) {
  const std::string key = clean_line(line);
  const std::size_t bar = key.find('|');
  return bar != std::string::npos && bar > 0 && bar + 1 < key.size() ? key : std::string();
}

std::string utc_now_text() {
  const auto now = std::chrono::system_clock::now();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
  long frac = static_cast<long>(ns % 1'000'000'000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    // 3, 6 or 9 digits, as the value needs.
    if (frac % 1'000'000 == 0)
      out += fmt::format(".{:03}", frac / 1'000'000);
    else if (frac % 1000 == 0)
      out += fmt::format(".{:06}", frac / 1000);
    else
      out += fmt::format(".{:09}", frac);
  }
  return out + "+00:00";
}

}  // namespace

json::Value initial_status(bool enabled, std::string_view version) {
  json::Value v = json::Value::object();
  v["status"] = enabled ? "idle" : "dev";
  v["current"] = std::string(version);
  v["version"] = nullptr;
  v["progress"] = 0;
  v["notes"] = nullptr;
  v["error"] = nullptr;
  v["checkedAt"] = nullptr;
  v["url"] = nullptr;
  return v;
}

namespace {
// The sort of failure in the user's language. The installer's own words (in the updater's log) are
// never shown: they are English, and a failure it did not sort gets a general reason.
std::string shown_reason(const FailedInstall& failed) {
  if (failed.kind == "damaged") return i18n::tr("установщик повреждён");
  if (failed.kind == "refused") return i18n::tr("на месте программы лежат чужие файлы");
  if (failed.kind == "write") return i18n::tr("не получилось записать файлы программы");
  if (failed.kind == "stopped") return i18n::tr("установку прервали");
  if (failed.kind == kUnfinished) return i18n::tr("установщик остановился, не закончив работу");
  if (failed.kind == kNotStarted) return i18n::tr("установщик не запускается");
  return i18n::tr("установщик остановился на ошибке");
}
}  // namespace

std::string failed_install_text(const FailedInstall& failed) {
  return i18n::tr("Обновление {0} не установилось: {1}", {failed.version, shown_reason(failed)});
}

Updater::Updater(std::string current_version_, fs::path log_path_, std::string install_id_, UpdaterHooks hooks,
                 bool enabled_, fs::path pending_dir_)
    : current_version(std::move(current_version_)),
      log_path(std::move(log_path_)),
      install_id(std::move(install_id_)),
      enabled(enabled_),
      pending_dir(std::move(pending_dir_)),
      spawn(platform::spawn_update_installer),
      installer_at_work([] { return platform::installer_at_work(platform::home_dir()); }),
      hooks_(std::move(hooks)),
      status_(initial_status(enabled, current_version)) {}

void Updater::set_status(const json::Value& ch) {
  json::Value copy;
  {
    std::lock_guard lock(status_mutex_);
    for (const auto& [k, v] : ch.items()) status_[k] = v;
    copy = status_;
  }
  if (hooks_.status) hooks_.status(std::move(copy));
}

json::Value Updater::status_copy() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

std::string Updater::status() const {
  std::lock_guard lock(status_mutex_);
  auto it = status_.find("status");
  return it != status_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

UpdaterSettings Updater::settings() const { return hooks_.settings ? hooks_.settings() : UpdaterSettings{}; }

std::string Updater::base_url() const {
  const UpdaterSettings s = settings();
  std::string base = s.updateUrl && !s.updateUrl->empty() ? *s.updateUrl : std::string(kDefaultBase);
  if (!base.ends_with('/')) base += '/';
  return base;
}

void Updater::log(std::string_view text) const {
  std::error_code ec;
  fs::create_directories(log_path.parent_path(), ec);
  std::ofstream out(log_path, std::ios::app | std::ios::binary);
  if (!out) return;
  out << utc_now_text() << ' ' << text << '\n';
}

json::Value Updater::check(CheckKind kind) {
  if (!enabled) return status_copy();
  json::Value copy;
  {
    // The test and the "checking" write are one step: two checks never both pass it, and a
    // download that started meanwhile is never overwritten.
    std::lock_guard lock(status_mutex_);
    const std::string s = status_.value("status", std::string());
    if (s == "checking" || s == "downloading" || s == "ready") return status_;
    status_["status"] = "checking";
    status_["error"] = nullptr;
    copy = status_;
  }
  if (hooks_.status) hooks_.status(std::move(copy));

  const std::string base = base_url();
  const std::string shown_base = without_user_info(base);
  auto fail = [&](const std::string& text) {
    log("error " + text);
    set_status(change({{"status", "error"}, {"error", error_text(text)}, {"checkedAt", fsutil::now_ms()}}));
    return status_copy();
  };
  if (!allowed_address(base)) return fail(i18n::tr("Нет связи с сервером ({0})", {shown_base}));
  const UpdaterSettings s = settings();
  const std::string query = s.usageStats ? "?id=" + install_id + "&v=" + current_version : std::string();
  net::RequestOptions options;
  options.time_limit = std::chrono::seconds(20);
  options.no_cache = false;
  auto response = net::http_get(base + "latest.yml" + query, options);
  if (!response) return fail(i18n::tr("Нет связи с сервером ({0})", {shown_base}));
  if (response->status < 200 || response->status > 299) return fail(fmt::format("HTTP {}", response->status));
  // Redirects may not leave https either.
  if (!allowed_address(response->url)) return fail(i18n::tr("Нет связи с сервером ({0})", {shown_base}));
  const Feed feed = parse_feed(response->body);
  if (!feed.version || !feed.path || !feed.sha512)
    return fail(i18n::tr("На сервере нет файлов обновления (latest.yml)"));
  if (compare_versions(*feed.version, current_version) <= 0) {
    set_status(change({{"status", "none"}, {"checkedAt", fsutil::now_ms()}, {"version", nullptr}}));
    return status_copy();
  }
  const std::string key = *feed.version + "|" + *feed.sha512;
  if (kind == CheckKind::ByHand) {
    forget_failed_install(key);
  } else {
    std::optional<FailedInstall> failed;
    {
      std::lock_guard lock(pending_mutex_);
      for (const FailedInstall& f : skipped_)
        if (f.key == key) failed = f;
    }
    if (failed) {
      // An installer that failed: it would fail again, at every check and every exit.
      tell_failed_install(*failed, change({{"status", "error"}, {"checkedAt", fsutil::now_ms()}}));
      return status_copy();
    }
  }
  set_status(change({{"status", "available"},
                     {"version", *feed.version},
                     {"notes", feed.notes ? json::Value(*feed.notes) : json::Value(nullptr)},
                     {"checkedAt", fsutil::now_ms()}}));
  {
    std::lock_guard lock(pending_mutex_);
    pending_ = PendingInstaller{fs::path(*feed.path), key};
  }
  if (settings().autoUpdate) start_download_thread();
  return status_copy();
}

void Updater::start_download_thread() {
  controller::background().spawn("update download", [self = shared_from_this()] { self->download(); });
}

void Updater::download() {
  {
    std::lock_guard busy(busy_mutex_);
    const std::string s = status();
    if (busy_ || s == "downloading" || s == "ready") return;
    busy_ = true;
  }
  auto clear_busy = [&] {
    std::lock_guard busy(busy_mutex_);
    busy_ = false;
  };
  std::optional<PendingInstaller> pending;
  {
    std::lock_guard lock(pending_mutex_);
    pending = pending_;
  }
  if (!pending) {
    clear_busy();
    return;
  }
  const std::size_t bar = pending->key.find('|');
  const std::string version = pending->key.substr(0, bar);
  const std::string expected = bar == std::string::npos ? std::string() : pending->key.substr(bar + 1);
  last_percent_ = 0;
  set_status(change({{"status", "downloading"}, {"progress", 0}}));

  auto fail = [&](const std::string& text) {
    clear_busy();
    log("download error " + text);
    set_status(change({{"status", "error"}, {"error", error_text(text)}}));
  };
  // Only an absolute folder of our own: a relative one would land wherever the program was started.
  if (pending_dir.empty() || !pending_dir.is_absolute())
    return fail(i18n::tr("Не получилось создать папку {0}", {fsutil::path_string(pending_dir)}));
  const std::string feed_path = pending->path.generic_string();
  const fs::path file = pending_dir / installer_name(feed_path);
  const std::string base = base_url();
  const std::string url = installer_url(base, feed_path);
  if (!allowed_address(url)) return fail(i18n::tr("Нет связи с сервером ({0})", {without_user_info(base)}));
  (void)fsutil::remove_path(pending_dir);
  std::error_code ec;
  fs::create_directories(pending_dir, ec);
  if (!ec) fs::permissions(pending_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return fail(fsutil::to_fs_error(ec).text);
  auto got = net::download_file(
      url, file, [this](std::uint64_t done, std::uint64_t total) { on_progress(done, total); }, nullptr);
  if (!got) {
    // The downloader names the server: never with the user part of the address.
    std::string text = got.error().text;
    const std::string full = base, shown = without_user_info(base);
    for (std::size_t at; full != shown && (at = text.find(full)) != std::string::npos;)
      text.replace(at, full.size(), shown);
    return fail(text);
  }
  std::string error;
  auto digest = file_sha512(file, &error);
  if (!digest) return fail(error);
  if (*digest != expected) {
    fs::remove(file, ec);
    return fail(i18n::tr("Файл обновления повреждён — попробуй ещё раз"));
  }
  clear_busy();
  {
    std::lock_guard lock(pending_mutex_);
    pending_ = PendingInstaller{file, pending->key};
  }
  set_status(change({{"status", "ready"}, {"version", version}, {"progress", 100}}));
  if (hooks_.notify)
    hooks_.notify(i18n::tr("Обновление {0} готово", {version}),
                  i18n::tr("Перезапусти Zelvora — или оно установится само, когда закроешь программу."));
}

void Updater::on_progress(std::uint64_t done, std::uint64_t total) {
  const std::uint64_t percent = total == 0 ? 0 : done * 100 / total;
  if (percent == last_percent_) return;
  last_percent_ = percent;
  set_status(change({{"progress", percent}}));
}

std::optional<fs::path> Updater::ready_installer() const {
  if (status() != "ready") return std::nullopt;
  std::lock_guard lock(pending_mutex_);
  if (!pending_) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(pending_->path, ec)) return std::nullopt;
  return pending_->path;
}

bool Updater::start_installer() {
  auto path = ready_installer();
  if (!path) return false;
  std::string key;
  {
    std::lock_guard lock(pending_mutex_);
    key = pending_ ? pending_->key : std::string();
    for (const FailedInstall& f : skipped_)
      if (f.key == key) return false;
  }
  // The file may have been changed since it was verified: it is checked again right before it runs.
  const std::size_t bar = key.find('|');
  auto digest = file_sha512(*path);
  if (bar == std::string::npos || !digest || *digest != key.substr(bar + 1)) {
    std::error_code ec;
    fs::remove(*path, ec);
    log("download error " + i18n::tr("Файл обновления повреждён — попробуй ещё раз"));
    return false;
  }
  log("install " + fsutil::path_string(*path));
  std::error_code ec;
  fs::permissions(*path, fs::perms::owner_exec, fs::perm_options::add, ec);
  // Which update this is, for the next start: the installer's record of a failure names no digest.
  const fs::path installing = own_dir() / kInstallingFile;
  (void)fsutil::write_atomic(installing, key + "\n");
  if (spawn && spawn(path->string(), {"/S", "/UPDATE", "/R"})) return true;
  // A file the system cannot run fails as an installer's failure does: the same record, read at once
  // by a program that goes on running (read_install_outcome) or at the next start.
  const std::string version = key.substr(0, bar);
  (void)fsutil::write_atomic(own_dir() / kInstallFailedFile,
                             version + "\nthe installer could not be started\n" + std::string(kNotStarted) + "\n");
  return false;
}

fs::path Updater::own_dir() const { return pending_dir.is_absolute() ? pending_dir.parent_path() : fs::path(); }

void Updater::read_install_outcome() {
  const fs::path dir = own_dir();
  if (!enabled || dir.empty()) return;
  // An installer at work writes these records and runs from the pending folder: what they say is
  // known once it has ended, and the program it starts then reads them.
  if (installer_at_work && installer_at_work()) return;
  const auto installing = read_small(dir / kInstallingFile);
  const auto record = read_small(dir / kInstallFailedFile);
  std::error_code ec;
  fs::remove(dir / kInstallingFile, ec);
  fs::remove(dir / kInstallFailedFile, ec);

  // The failures kept by earlier starts, but for versions this program is past.
  std::vector<FailedInstall> skipped;
  bool rewrite = false;
  if (const auto text = read_small(dir / kSkippedFile, kMaxSkipped * 1024)) {
    const std::size_t lines = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) +
                              (text->empty() || text->ends_with('\n') ? 0 : 1);
    for (std::size_t n = 0; n < lines; n += 3) {
      const int at = static_cast<int>(n);
      FailedInstall f;
      f.key = key_of(line_of(*text, at));
      f.version = f.key.substr(0, f.key.find('|'));
      f.reason = clean_line(line_of(*text, at + 1));
      f.kind = clean_line(line_of(*text, at + 2));
      if (!f.key.empty() && compare_versions(f.version, current_version) > 0)
        skipped.push_back(std::move(f));
      else
        rewrite = true;
    }
  }

  std::optional<FailedInstall> fresh;
  const std::string key = installing ? key_of(line_of(*installing, 0)) : std::string();
  if (record || !key.empty()) {
    FailedInstall f;
    f.key = key;
    if (record) {
      f.version = f.key.empty() ? clean_line(line_of(*record, 0)) : f.key.substr(0, f.key.find('|'));
      f.reason = clean_line(line_of(*record, 1));
      f.kind = clean_line(line_of(*record, 2));
    } else {
      // Started, and no outcome followed: the installer ended without its own exit handling (killed,
      // or a file cut short that ran only its first lines). This program being still the older
      // version tells that the update did not go in.
      f.version = f.key.substr(0, f.key.find('|'));
      f.reason = "the installer stopped before it finished";
      f.kind = kUnfinished;
    }
    // A failure after the new copy was in place (its menu entry, say) leaves this program that version.
    const bool newer = compare_versions(f.version, current_version) > 0;
    if (record || newer) log("install error " + f.version + ": " + (f.reason.empty() ? "no reason given" : f.reason));
    if (newer) {
      (void)fsutil::remove_path(pending_dir);
      // Only an installer this program started is known by its digest, and so kept from starting again.
      if (!f.key.empty()) {
        std::erase_if(skipped, [&](const FailedInstall& kept) { return kept.key == f.key; });
        skipped.push_back(f);
        rewrite = true;
      }
      fresh = std::move(f);
    } else if (!key.empty()) {
      // The update this program started is in: its installer has done its work.
      (void)fsutil::remove_path(pending_dir);
    }
  }
  if (skipped.size() > kMaxSkipped) {
    skipped.erase(skipped.begin(), skipped.end() - static_cast<std::ptrdiff_t>(kMaxSkipped));
    rewrite = true;
  }
  if (rewrite) write_skipped(skipped);
  // Told: this start's failure, else the last one kept.
  const std::optional<FailedInstall> told = fresh             ? fresh
                                            : skipped.empty() ? std::nullopt
                                                              : std::optional(skipped.back());
  {
    std::lock_guard lock(pending_mutex_);
    skipped_ = std::move(skipped);
    if (fresh) notice_ = fresh;
  }
  if (told) tell_failed_install(*told, change({{"status", "error"}}));
}

void Updater::write_skipped(const std::vector<FailedInstall>& skipped) const {
  const fs::path file = own_dir() / kSkippedFile;
  if (skipped.empty()) {
    std::error_code ec;
    fs::remove(file, ec);
    return;
  }
  std::string text;
  for (const FailedInstall& f : skipped) text += f.key + "\n" + f.reason + "\n" + f.kind + "\n";
  (void)fsutil::write_atomic(file, text);
}

void Updater::tell_failed_install(const FailedInstall& failed, json::Value ch) {
  const std::string text = failed_install_text(failed);
  {
    std::lock_guard lock(pending_mutex_);
    told_ = failed;
    failed_told_ = text;
  }
  ch["error"] = text;
  set_status(ch);
}

void Updater::language_changed() {
  std::optional<FailedInstall> failed;
  std::string told;
  {
    std::lock_guard lock(pending_mutex_);
    failed = told_;
    told = failed_told_;
  }
  if (!failed) return;
  const json::Value now = status_copy();
  if (now.value("status", std::string()) == "error" && now.value("error", json::Value()) == told)
    tell_failed_install(*failed, json::Value::object());
}

std::optional<std::string> Updater::take_install_notice() {
  std::optional<FailedInstall> notice;
  {
    std::lock_guard lock(pending_mutex_);
    notice.swap(notice_);
  }
  if (!notice) return std::nullopt;
  return failed_install_text(*notice);
}

std::vector<FailedInstall> Updater::skipped() const {
  std::lock_guard lock(pending_mutex_);
  return skipped_;
}

void Updater::forget_failed_install(const std::string& key) {
  std::vector<FailedInstall> now;
  {
    std::lock_guard lock(pending_mutex_);
    if (std::erase_if(skipped_, [&](const FailedInstall& f) { return f.key == key; }) == 0) return;
    now = skipped_;
  }
  if (!own_dir().empty()) write_skipped(now);
}

void Updater::check_loop(const std::atomic<bool>& stop) {
  auto sleep = [&](std::chrono::seconds d) {
    for (auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d); left.count() > 0 && !stop;
         left -= std::chrono::milliseconds(500))
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(500)));
  };
  sleep(std::chrono::seconds(12));
  while (!stop) {
    (void)check();
    sleep(std::chrono::seconds(10'800));
  }
}

}  // namespace zelv::updater

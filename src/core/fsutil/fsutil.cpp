/*
 * Carries out the program's file work over std::filesystem and the platform layer, giving failures
 * as FsError or std::error_code. Writes, renames, removals and folder creation run through
 * with_busy_retry and pass the test hooks first, which are read under one mutex and called outside
 * it. Atomic writes and copies go to a temporary name beside the target that carries this
 * process's id and the time; a process-wide set marks the names still being written, so a sweep of
 * leftover temporary files removes only what a finished or killed write left. The remaining
 * helpers read, hash, measure, copy, prune and list files and folders, convert file times to ms
 * since 1970, and make identifiers.
 */
#include "core/fsutil/fsutil.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "core/util/ascii.hpp"
#include "core/util/digest.hpp"
#include "core/util/utf8.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace zelv::fsutil {
namespace {

// Maps the platform's error class onto FsErrorKind; Cancelled is never produced here.
FsErrorKind from_class(platform::ErrorClass c) {
  switch (c) {
    case platform::ErrorClass::Busy: return FsErrorKind::Busy;
    case platform::ErrorClass::DiskFull: return FsErrorKind::DiskFull;
    case platform::ErrorClass::NotFound: return FsErrorKind::NotFound;
    case platform::ErrorClass::Other: break;
  }
  return FsErrorKind::Other;
}

// Guards the three hook pointers. Callers copy the shared_ptr under this lock and call the hook
// after releasing it, so a hook may itself call a setter, and a hook replaced mid-call stays alive
// until that call returns.
std::mutex g_hook_mutex;
std::shared_ptr<test_hooks::FaultHook> g_fault_hook;
std::shared_ptr<std::function<void(int)>> g_sleep_hook;
std::shared_ptr<std::function<void(test_hooks::Op, const fs::path&)>> g_done_hook;

std::error_code injected(test_hooks::Op op, const fs::path& p) {
  std::shared_ptr<test_hooks::FaultHook> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_fault_hook;
  }
  // An empty error_code means no fault is injected, so the caller goes on to the real operation.
  return hook ? (*hook)(op, p) : std::error_code{};
}

void done(test_hooks::Op op, const fs::path& p) {
  std::shared_ptr<std::function<void(test_hooks::Op, const fs::path&)>> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_done_hook;
  }
  if (hook) (*hook)(op, p);
}

void sleep_ms(int ms) {
  std::shared_ptr<std::function<void(int)>> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_sleep_hook;
  }
  // Tests replace the real sleep through set_sleep_hook, so the retry delays are recorded instead
  // of waited.
  if (hook)
    (*hook)(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With these values, a file that stays busy gets 6 attempts and sleeps of 60, 120, 180, 240 and
// 300 ms, 900 ms in all.
constexpr int kBusyRetries = 5;
constexpr int kBusySleepMs = 60;

std::error_code write_direct(const fs::path& path, std::span<const std::string_view> pieces, bool durable) {
  // The fault hook is consulted before the platform write; the done hook is told only after a
  // write that succeeded.
  if (auto ec = injected(test_hooks::Op::Write, path)) return ec;
  std::error_code ec = platform::write_file(path, pieces, durable);
  if (!ec) done(test_hooks::Op::Write, path);
  return ec;
}

}  // namespace

namespace test_hooks {
void set_fault_hook(FaultHook hook) {
  std::lock_guard lock(g_hook_mutex);
  // An empty function clears the hook instead of storing a callable that would throw when called.
  g_fault_hook = hook ? std::make_shared<FaultHook>(std::move(hook)) : nullptr;
}
void set_done_hook(std::function<void(Op, const fs::path&)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_done_hook = hook ? std::make_shared<std::function<void(Op, const fs::path&)>>(std::move(hook)) : nullptr;
}
void set_sleep_hook(std::function<void(int)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_sleep_hook = hook ? std::make_shared<std::function<void(int)>>(std::move(hook)) : nullptr;
}
}  // namespace test_hooks

FsErrorKind classify_io_error(const std::error_code& ec) { return from_class(platform::classify_error(ec)); }

FsErrorKind classify_windows_error(std::uint32_t code) { return from_class(platform::classify_windows_code(code)); }

FsError to_fs_error(const std::error_code& ec) { return {platform::error_message(ec), classify_io_error(ec)}; }

std::error_code with_busy_retry(const std::function<std::error_code()>& op) {
  std::error_code ec = op();
  // Only Busy failures are retried; any other error, or success, ends the loop at once.
  for (int retry = 1; ec && retry <= kBusyRetries && classify_io_error(ec) == FsErrorKind::Busy; ++retry) {
    sleep_ms(kBusySleepMs * retry);
    ec = op();
  }
  return ec;
}

// A name of write_atomic's temporary form beside `target`.
static fs::path temp_path_for(const fs::path& target) {
  // Example: target "cfg/a.json" in process 42 at ms 5000 gives "cfg/a.json.zelv-42-5000.tmp", the
  // form parse_temp_name reads back.
  return target.parent_path() /
         fmt::format("{}.zelv-{}-{}.tmp", file_name_string(target), platform::process_id(), now_ms());
}

namespace {

// The temporary files of this process's writes under way, by name: a sweep leaves them alone. Its
// lock is held by a sweep from the check of a name of this process to that file's removal.
std::mutex g_writing_mutex;
// A multiset, so two marks of the same name each count, and the name stays marked until the last
// of them ends.
std::multiset<std::string> g_writing;

// Marks a temporary file as under way from before it is made until it is gone.
class WritingMark {
 public:
  // The mark is inserted under g_writing_mutex, the lock sweep_folder holds while it checks and
  // removes a file of this process.
  explicit WritingMark(const fs::path& tmp) : name_(file_name_string(tmp)) {
    std::lock_guard lock(g_writing_mutex);
    g_writing.insert(name_);
  }
  ~WritingMark() {
    std::lock_guard lock(g_writing_mutex);
    // Erases one instance only, leaving any other mark of the same name in place.
    g_writing.erase(g_writing.find(name_));
  }
  WritingMark(const WritingMark&) = delete;
  WritingMark& operator=(const WritingMark&) = delete;

 private:
  std::string name_;
};

}  // namespace

// The folder is swept before the temporary name is made, and the mark lives until return, so no
// sweep of this process takes the part file while the copy or the rename is under way.
std::error_code copy_atomic(const fs::path& from, const fs::path& target) {
  remove_stale_temp_files_once(target.parent_path());
  const fs::path part = temp_path_for(target);
  const WritingMark mark(part);
  std::error_code failed = platform::copy_file(from, part, /*keep_mtime=*/true);
  // The rename happens only after a complete copy, so the target is never seen half-written.
  if (!failed) failed = rename_with_retry(part, target);
  if (failed) {
    std::error_code ignored;
    fs::remove(part, ignored);
  }
  return failed;
}

FsResult<void> write_atomic(const fs::path& target, std::string_view bytes) {
  return write_atomic(target, std::span(&bytes, 1));
}

FsResult<void> write_atomic(const fs::path& target, std::span<const std::string_view> pieces) {
  remove_stale_temp_files_once(target.parent_path());
  fs::path tmp = temp_path_for(target);
  const WritingMark mark(tmp);
  // The temporary file is written durably before the rename, so the file that replaces the target
  // already holds all its bytes.
  if (auto ec = write_direct(tmp, pieces, /*durable=*/true)) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return std::unexpected(to_fs_error(ec));
  }
  std::error_code ec = rename_with_retry(tmp, target);
  if (!ec) return {};
  // The target cannot be replaced (another program holds it in a way that refuses renames): write
  // it in place so the content still arrives. Not through a link: that would write where it leads.
  std::error_code link_ec;
  // When the target is a link, the failed rename's error is returned and nothing is written.
  if (fs::is_symlink(fs::symlink_status(target, link_ec))) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return std::unexpected(to_fs_error(ec));
  }
  // The fallback writes straight into the target, busy retried; this write is not atomic, and the
  // temporary file is removed whatever its result.
  ec = with_busy_retry([&] { return write_direct(target, pieces, /*durable=*/true); });
  std::error_code ignored;
  fs::remove(tmp, ignored);
  if (ec) return std::unexpected(to_fs_error(ec));
  return {};
}

namespace {

struct TempName {
  std::uint32_t pid = 0;
  std::int64_t ms = 0;
};

// "<name>.zelv-<pid>-<ms>.tmp", read back.
std::optional<TempName> parse_temp_name(std::string_view name) {
  // Example: "a.txt.zelv-42-5000.tmp" gives pid 42 and ms 5000. rfind takes the last ".zelv-", so
  // a target name that itself holds that mark still parses.
  constexpr std::string_view kMark = ".zelv-", kEnd = ".tmp";
  if (!name.ends_with(kEnd)) return std::nullopt;
  name.remove_suffix(kEnd.size());
  const auto mark = name.rfind(kMark);
  // Position 0 is refused: the form needs a target name before ".zelv-".
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view numbers = name.substr(mark + kMark.size());  // "<pid>-<ms>"
  const auto dash = numbers.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return std::nullopt;
  const std::string_view pid = numbers.substr(0, dash), ms = numbers.substr(dash + 1);
  auto digits = [](std::string_view s) { return std::all_of(s.begin(), s.end(), util::ascii_digit); };
  // The length limits keep the sums below from overflowing: 9 digits stay below the uint32 maximum
  // and 15 below the int64 maximum.
  if (!digits(pid) || !digits(ms) || ms.size() > 15 || pid.size() > 9) return std::nullopt;
  TempName out;
  for (char c : pid) out.pid = out.pid * 10 + static_cast<std::uint32_t>(c - '0');
  for (char c : ms) out.ms = out.ms * 10 + (c - '0');
  return out;
}

}  // namespace

std::optional<std::int64_t> own_temp_file_time(std::string_view name) {
  if (auto parsed = parse_temp_name(name)) return parsed->ms;
  return std::nullopt;
}

bool is_leftover_temp_file(std::string_view name, const TempWriter& writer, bool sole) {
  const auto made = parse_temp_name(name);
  if (!made) return false;
  // A name of this process is a leftover only when no write of this process has it marked; a
  // running write's file is never taken.
  if (writer.self) return !writer.writing;
  if (sole || !writer.alive) return true;
  // The process of that id started after the file was made, so it is not the one that made it. The
  // start is only known about, hence the margin: a write of a running process is never taken.
  constexpr std::int64_t kStartMarginMs = 10'000;
  // Example: a file made at ms 5000 whose pid belongs to a process started at 16000 goes, since
  // 16000 > 15000; a start at 14000, or an unknown start, keeps it.
  return writer.started_ms && *writer.started_ms > made->ms + kStartMarginMs;
}

namespace {

void remove_into(const fs::path& file, TempSweep& out) {
  if (remove_path(file))
    out.removed.push_back(file);
  else
    out.kept.push_back(file);
}

void sweep_folder(const fs::path& folder, bool sole, bool tree, TempSweep& out) {
  const std::uint32_t self = platform::process_id();
  std::vector<fs::path> below;
  std::error_code ec;
  // A folder that cannot be opened, or an iteration error, ends the listing quietly with what was
  // gathered so far.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    // symlink_status, so a link to a folder is never descended and a link to a file is skipped
    // below as not regular.
    const fs::file_status st = it->symlink_status(kind_ec);
    if (kind_ec) continue;
    if (fs::is_directory(st)) {
      // Subfolders are collected and visited after this folder's iteration ends.
      if (tree) below.push_back(it->path());
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    const std::string name = file_name_string(it->path());
    const auto made = parse_temp_name(name);
    if (!made) continue;
    TempWriter writer;
    // A file of this process is checked and removed under the lock a write takes to mark its file,
    // so no write of this process can start on this name in between.
    std::unique_lock<std::mutex> lock;
    // The lock stays held through the removal below and is released at the end of the iteration,
    // so no WritingMark can register this name between the check and the removal.
    if (made->pid == self) {
      lock = std::unique_lock(g_writing_mutex);
      writer.self = true;
      writer.writing = g_writing.contains(name);
    } else if (!sole) {
      writer.alive = platform::process_running(made->pid);
      if (writer.alive) writer.started_ms = platform::process_start_unix_ms(made->pid);
    }
    if (is_leftover_temp_file(name, writer, sole))
      remove_into(it->path(), out);
    else
      out.kept.push_back(it->path());
  }
  // Recurses only with tree set; each level takes the same sole and appends to the same result.
  for (const auto& sub : below) sweep_folder(sub, sole, tree, out);
}

}  // namespace

TempSweep remove_stale_temp_files(const fs::path& folder, bool sole) {
  TempSweep out;
  sweep_folder(folder, sole, /*tree=*/false, out);
  return out;
}

TempSweep remove_stale_temp_files_tree(const fs::path& folder) {
  TempSweep out;
  sweep_folder(folder, /*sole=*/false, /*tree=*/true, out);
  return out;
}

void remove_stale_temp_files_once(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<fs::path> swept;
  {
    std::lock_guard lock(mutex);
    // The normalized path is the key, so "a/b" and "a/./b" count as one folder. It is recorded
    // before the sweep runs, so a concurrent second call returns at once even while the first
    // sweep is still going.
    if (!swept.insert(folder.lexically_normal()).second) return;
  }
  (void)remove_stale_temp_files(folder);
}

std::error_code rename_with_retry(const fs::path& source, const fs::path& target) {
  return with_busy_retry([&] {
    // The hook and the done notice are keyed on the target, not the source.
    if (auto ec = injected(test_hooks::Op::Rename, target)) return ec;
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec) done(test_hooks::Op::Rename, target);
    return ec;
  });
}

FsResult<void> remove_path(const fs::path& path) {
  std::error_code ec = with_busy_retry([&]() -> std::error_code {
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    // A path that is already missing counts as removed, as does a NotFound from the status call
    // itself.
    if (ec || !fs::exists(st)) {
      if (!ec || classify_io_error(ec) == FsErrorKind::NotFound) return {};
      return ec;
    }
    if (auto hook = injected(test_hooks::Op::Remove, path)) return hook;
    // symlink_status makes a link count as no folder, so a link is removed itself and its target
    // stays; a real folder goes with everything in it.
    if (fs::is_directory(st))
      fs::remove_all(path, ec);
    else
      fs::remove(path, ec);
    // NotFound at removal time means the path vanished in between, which is treated as success.
    if (ec && classify_io_error(ec) == FsErrorKind::NotFound) return {};
    if (!ec) done(test_hooks::Op::Remove, path);
    return ec;
  });
  if (ec) return std::unexpected(to_fs_error(ec));
  return {};
}

std::error_code create_dir(const fs::path& folder) {
  return with_busy_retry([&]() -> std::error_code {
    if (auto ec = injected(test_hooks::Op::MakeDir, folder)) return ec;
    std::error_code ec;
    const bool made = fs::create_directory(folder, ec);
    // The done hook fires only when a folder was actually made, not when one was already there.
    if (!ec && made) done(test_hooks::Op::MakeDir, folder);
    return ec;
  });
}

bool is_not_empty_error(const std::error_code& ec) {
  // Platforms report removal of a folder with contents as either of these two codes, so both are
  // checked.
  return ec == std::errc::directory_not_empty || ec == std::errc::file_exists;
}

std::error_code remove_empty_dir(const fs::path& folder) {
  return with_busy_retry([&]() -> std::error_code {
    std::error_code ec;
    // A link, even to a folder, is not taken away.
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec) return classify_io_error(ec) == FsErrorKind::NotFound ? std::error_code{} : ec;
    if (!fs::is_directory(st)) return {};
    if (auto hook = injected(test_hooks::Op::Remove, folder)) return hook;
    // fs::remove refuses a folder that still holds anything, which leaves its contents untouched
    // and returns the not-empty error.
    if (fs::remove(folder, ec)) done(test_hooks::Op::Remove, folder);
    if (ec && classify_io_error(ec) == FsErrorKind::NotFound) return {};
    return ec;
  });
}

FsResult<std::string> read_file(const fs::path& path) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return std::unexpected(to_fs_error(ec));
  // Read straight into a string of the file's size plus one byte, so a regular file takes one read
  // and the read that finds its end; a file whose size says nothing (a pipe, a /proc file) or that
  // grew meanwhile goes on in growing steps.
  std::string out;
  std::size_t have = 0;
  const std::uint64_t size = f.size_when_opened();
  // Example: a 1000-byte file reserves 1001; the first read fills 1000 and the second, with 1 byte
  // of room, returns 0 and ends the loop. Sizes of 0 or 2^40 and up start at 64 KiB.
  out.reserve(size > 0 && size < (std::uint64_t{1} << 40) ? static_cast<std::size_t>(size) + 1 : 65536);
  for (;;) {
    // Full capacity doubles the reservation, so a file that grows, or one whose size was unknown,
    // keeps reading.
    if (out.capacity() == have) out.reserve(have * 2);
    const std::size_t room = out.capacity() - have;
    std::error_code error;
    std::size_t got = 0;
    out.resize_and_overwrite(have + room, [&](char* p, std::size_t) {
      auto n = f.read(p + have, room);
      if (!n)
        error = n.error();
      else
        got = *n;
      // The string's length becomes the bytes actually held, so unread room never enters the
      // result.
      return have + got;
    });
    if (error) return std::unexpected(to_fs_error(error));
    if (got == 0) break;
    have += got;
  }
  return out;
}

std::optional<json::Value> read_json_file(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto v = json::parse(*text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

FsResult<std::string> sha256_file(const fs::path& path) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return std::unexpected(to_fs_error(ec));
  // The file is hashed in 1 MiB pieces, so memory use stays the same for any file size.
  constexpr std::size_t kBuf = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kBuf]);
  util::Digest digest(util::DigestKind::Sha256);
  for (;;) {
    auto n = f.read(buf.get(), kBuf);
    if (!n) return std::unexpected(to_fs_error(n.error()));
    if (*n == 0) break;
    digest.update({buf.get(), *n});
  }
  return digest.hex();
}

std::string sha256_text(std::string_view text) { return util::sha256_hex(text); }

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock before 1970 gives 0, never a negative time.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// Milliseconds since 1970 from whole seconds and the nanoseconds after them: the one formula of every
// stored file time, so values read in different ways compare equal.
static double unix_ms(std::int64_t seconds, std::int64_t nanos) {
  // Example: 2 seconds and 500,000,000 ns give 2500.0 ms.
  return (static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0;
}

double filetime_to_ms(std::uint32_t low, std::uint32_t high) {
  constexpr std::int64_t kEpoch = 116444736000000000LL;
  auto value = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  // The value counts 100 ns ticks from kEpoch's origin (10,000,000 per second, the remainder times
  // 100 in ns); values below kEpoch give 0.
  if (value < kEpoch) return 0.0;
  std::int64_t d = value - kEpoch;
  std::int64_t seconds = d / 10000000;
  std::int64_t nanos = (d % 10000000) * 100;
  return unix_ms(seconds, nanos);
}

double file_time_to_ms(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  // Times before 1970 give 0, as in filetime_to_ms.
  if (ns < 0) return 0.0;
  std::int64_t seconds = ns / 1000000000;
  std::int64_t nanos = ns % 1000000000;
  return unix_ms(seconds, nanos);
}

std::expected<SizeAndTime, std::error_code> size_and_mtime(const fs::path& path) {
  auto st = platform::file_stamp(path);
  if (!st) return std::unexpected(st.error());
  // As file_time_to_ms: none before 1970.
  return SizeAndTime{st->size, st->mtime_sec < 0 ? 0.0 : unix_ms(st->mtime_sec, st->mtime_nsec)};
}

double mtime_ms(const fs::path& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  // An unreadable or missing file gives 0, not an error.
  return ec ? 0.0 : file_time_to_ms(t);
}

std::string base36(std::uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (n == 0) return "0";
  std::string out;
  while (n) {
    // Each digit goes at the front; example: 71 gives 'z' for 35, then 1, so "1z".
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  }
  return out;
}

std::string new_id(std::string_view prefix) {
  // Each thread has its own generator, seeded once from random_device and the steady clock, so no
  // lock is needed.
  thread_local std::mt19937_64 rng([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seq);
  }());
  auto r = rng();
  // Example: prefix "job" gives "job_" followed by the ms in base 36 and 6 hex digits from the low
  // 24 bits of the random number.
  return fmt::format("{}_{}{:06x}", prefix, base36(static_cast<std::uint64_t>(now_ms())),
                     static_cast<unsigned>(r & 0xFFFFFF));
}

std::uint64_t dir_size(const fs::path& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return 0;
  if (fs::is_symlink(st)) {
    auto target = fs::read_symlink(path, ec);
    // A link is not followed; it counts as the length of the path text it stores.
    return ec ? 0 : target.native().size();
  }
  if (!fs::is_directory(st)) {
    auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
  }
  std::uint64_t total = 0;
  fs::directory_iterator it(path, ec), end;
  if (ec) return 0;
  // An iteration error stops the walk and returns the sum so far; unreadable entries count 0.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    total += dir_size(it->path());
  }
  return total;
}

FsResult<void> copy_dir(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return std::unexpected(to_fs_error(ec));
  fs::directory_iterator it(source, ec), end;
  if (ec) return std::unexpected(to_fs_error(ec));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(to_fs_error(ec));
    const fs::path to = target / it->path().filename();
    auto st = it->symlink_status(ec);
    if (ec) return std::unexpected(to_fs_error(ec));
    if (fs::is_symlink(st)) {
      // A link is copied as a link: following it could pull in files from outside the tree.
      fs::remove(to, ec);
      fs::copy_symlink(it->path(), to, ec);
      if (ec) return std::unexpected(to_fs_error(ec));
    } else if (fs::is_directory(st)) {
      if (auto r = copy_dir(it->path(), to); !r) return r;
    } else {
      // Files are copied without their times, unlike copy_atomic.
      if (auto e = platform::copy_file(it->path(), to, /*keep_mtime=*/false)) return std::unexpected(to_fs_error(e));
    }
  }
  if (ec) return std::unexpected(to_fs_error(ec));
  return {};
}

void prune_empty_dirs(const fs::path& folder) {
  std::error_code ec;
  {
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code sec;
      auto st = it->symlink_status(sec);
      // Only real folders are descended; links to folders are left as they are.
      if (!sec && fs::is_directory(st) && !fs::is_symlink(st)) prune_empty_dirs(it->path());
    }
  }
  // The first iterator has been closed by its scope before the folder is listed again and, when
  // empty, removed; the folder passed in is removed too when it ends up empty.
  fs::directory_iterator again(folder, ec);
  if (ec) return;
  if (again == fs::directory_iterator()) fs::remove(folder, ec);
}

FsResult<void> list_files_relative(const fs::path& root, std::string_view rel, std::vector<std::string>& list) {
  const fs::path dir = rel.empty() ? root : root / fs::path(std::string(rel));
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return std::unexpected(to_fs_error(ec));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(to_fs_error(ec));
    std::string name = util::utf8_lossy(it->path().filename().native());
    // Relative paths always use "/" between parts. Folders are not listed themselves, so an empty
    // folder adds nothing, while links and any other entries are listed.
    std::string relpath = rel.empty() ? name : fmt::format("{}/{}", rel, name);
    auto st = it->symlink_status(ec);
    if (ec) return std::unexpected(to_fs_error(ec));
    if (fs::is_directory(st) && !fs::is_symlink(st)) {
      if (auto r = list_files_relative(root, relpath, list); !r) return r;
    } else {
      list.push_back(std::move(relpath));
    }
  }
  if (ec) return std::unexpected(to_fs_error(ec));
  return {};
}

std::string file_name_string(const fs::path& path) {
  // The last real component: trailing separators and "." are not names, ".." and a root have none.
  std::string last;
  // Example: "a/b/" yields "b"; "a/.." yields an empty string, as does "/", whose relative part
  // has no components.
  for (const auto& part : path.relative_path()) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    last = s;
  }
  if (last == "..") return {};
  return util::utf8_lossy(last);
}

std::string path_string(const fs::path& path) { return util::utf8_lossy(path.native()); }

}  // namespace zelv::fsutil

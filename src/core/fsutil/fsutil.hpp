#pragma once
// File operations every subsystem writes and reads files through: busy files retried, atomic
// writes of record and configuration files, streaming digests, walks, identifiers and time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::fsutil {

namespace fs = std::filesystem;

enum class FsErrorKind { Other, Busy, DiskFull, Cancelled, NotFound };

struct FsError {
  std::string text;
  FsErrorKind kind = FsErrorKind::Other;

  // An error of the program's own, with its (already translated) message.
  static FsError other(std::string text) { return {std::move(text), FsErrorKind::Other}; }
  bool operator==(const FsError&) const = default;
};

template <class T>
using FsResult = std::expected<T, FsError>;

FsErrorKind classify_io_error(const std::error_code& ec);
// Classification of a Windows error code (for codes carried in files and reports).
FsErrorKind classify_windows_error(std::uint32_t code);
FsError to_fs_error(const std::error_code& ec);

// Runs `op` with the busy retry: up to 5 retries after Busy failures, sleeping 60 ms times the
// retry's number before each. Any other failure ends at once; the last error is returned.
std::error_code with_busy_retry(const std::function<std::error_code()>& op);

// Writes through a temporary file "<name>.zelv-<pid>-<ms>.tmp" beside the target, renamed over it
// (a link at the target is replaced, never written through).
[[nodiscard]] FsResult<void> write_atomic(const fs::path& target, std::string_view bytes);
// The same for bytes held in pieces: the file holds them one after the other.
[[nodiscard]] FsResult<void> write_atomic(const fs::path& target, std::span<const std::string_view> pieces);
// Copies `from` (its time kept) to a temporary name beside `target` and renames it over the target,
// after clearing the folder's leftovers once per run: a kill leaves the old file or the new one, never
// a torn one. Nothing of the copy is left on failure.
std::error_code copy_atomic(const fs::path& from, const fs::path& target);
// The creation time (ms) in a name of write_atomic's temporary form; none for any other name.
std::optional<std::int64_t> own_temp_file_time(std::string_view name);

// What is known of the process whose id a temporary file's name carries.
struct TempWriter {
  bool self = false;     // this process
  bool writing = false;  // self: one of this process's writes has the file under way now
  bool alive = false;    // another process: one of that id runs
  // alive: when that process started, when known (about: it may be off by a second or more).
  std::optional<std::int64_t> started_ms = std::nullopt;
};
// Whether a file of write_atomic's temporary form is left by a write that can never finish, so it
// may go: one of this process that no write of it has under way (an earlier process had the id), or
// of a process that no longer runs, or of one that started well after the file was made (its id was
// reused). With `sole` (no other process writes in the folder: the caller holds its lock) every file
// but this process's writes under way. Files of other names are never leftovers.
bool is_leftover_temp_file(std::string_view name, const TempWriter& writer, bool sole);

// What a sweep of leftover temporary files did.
struct TempSweep {
  std::vector<fs::path> removed;
  // Temporary files that stay: a write of another running process has them under way, or they
  // could not be removed.
  std::vector<fs::path> kept;
};
// Removes the leftover temporary files (is_leftover_temp_file) of the folder, not below it: what a
// write that a crash or a kill interrupted left. A missing folder holds none.
TempSweep remove_stale_temp_files(const fs::path& folder, bool sole = false);
// The same for the folder and every folder below it (links not followed).
TempSweep remove_stale_temp_files_tree(const fs::path& folder);
// remove_stale_temp_files for `folder`, once per process and folder. write_atomic calls it, so the
// first write into any folder (the game's and Steam's included) clears what an earlier run's killed
// write left there.
void remove_stale_temp_files_once(const fs::path& folder);
std::error_code rename_with_retry(const fs::path& source, const fs::path& target);
[[nodiscard]] FsResult<void> remove_path(const fs::path& path);
// Makes one folder whose parent exists (busy retried); a folder already there is no failure.
std::error_code create_dir(const fs::path& folder);
// Removes a folder only when it is empty (busy retried): never what is in it. What is no folder
// there (nothing, a file, a link) is left alone and no failure; a folder that holds anything fails
// with the platform's "not empty" error (is_not_empty_error).
std::error_code remove_empty_dir(const fs::path& folder);
bool is_not_empty_error(const std::error_code& ec);
std::optional<json::Value> read_json_file(const fs::path& path);
[[nodiscard]] FsResult<std::string> sha256_file(const fs::path& path);
// The SHA-256 of the text's bytes as 64 lower-case hex digits.
std::string sha256_text(std::string_view text);

std::int64_t now_ms();
double filetime_to_ms(std::uint32_t low, std::uint32_t high);
// The last-write time of a file (links followed) in floating-point ms since 1970; 0 when unreadable.
double mtime_ms(const fs::path& path);
// The same computation from a file_time_type (kept in one place so stored and fresh values compare).
double file_time_to_ms(fs::file_time_type t);

// A file's size and last-write time (ms, the value file_time_to_ms gives) from one look at the file
// instead of one for each; fails as std::filesystem::file_size does (a folder, a missing file).
struct SizeAndTime {
  std::uint64_t size = 0;
  double mtimeMs = 0;
};
std::expected<SizeAndTime, std::error_code> size_and_mtime(const fs::path& path);

std::string new_id(std::string_view prefix);
// The base-36 digits of a non-negative number ("0" for 0).
std::string base36(std::uint64_t n);

std::uint64_t dir_size(const fs::path& path);
[[nodiscard]] FsResult<void> copy_dir(const fs::path& source, const fs::path& target);
void prune_empty_dirs(const fs::path& folder);
[[nodiscard]] FsResult<void> list_files_relative(const fs::path& root, std::string_view rel,
                                                 std::vector<std::string>& list);
std::string file_name_string(const fs::path& path);
// A path as UTF-8 text with undecodable bytes replaced.
std::string path_string(const fs::path& path);

// Reads a whole small file; NotFound and other failures as FsError.
[[nodiscard]] FsResult<std::string> read_file(const fs::path& path);

namespace test_hooks {

enum class Op { Write, Rename, Remove, MakeDir };
// When set, every attempt of the operations above consults the hook first; an error it returns
// stands in for the platform's failure of that attempt. Tests use it to make files "busy".
using FaultHook = std::function<std::error_code(Op, const fs::path&)>;
void set_fault_hook(FaultHook hook);
// When set, told of every operation above once it has succeeded: tests stop the program right after
// one step of a write.
void set_done_hook(std::function<void(Op, const fs::path&)> hook);
// When set, the busy retry calls this instead of sleeping (tests record the sleeps).
void set_sleep_hook(std::function<void(int ms)> hook);

}  // namespace test_hooks

}  // namespace zelv::fsutil

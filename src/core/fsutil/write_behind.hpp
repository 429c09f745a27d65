#pragma once
// Record files written after the change that made them has been answered: the bytes of the newest
// version wait per file, a version that a newer one replaces before its turn is never made, and a
// background job writes what waits (each file through write_atomic, so a crash leaves the old or
// the new file, never a torn one). A write of a file made at once goes through write_now, which
// drops the older version still waiting and waits for the one being written, so the newest bytes
// always land last.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"

namespace zelv::fsutil {

// Makes the bytes when the write happens, on the writing job's thread: it may only use what it
// holds itself.
using MakeBytes = std::function<std::string()>;
// Starts `job` in the background (the program's job group): the program's exit waits for it.
using SpawnJob = std::function<void(std::function<void()> job)>;
// Told how the write of the version ended, on the writing job's thread.
using WriteDone = std::function<void(const FsResult<void>&)>;

// Records `make` as the next content of `target`, replacing a version still waiting, and starts a
// job through `spawn` unless one is running. Files wait their turn in the order of their first
// waiting version. Callers order their calls for one file (they hold the lock of what it records).
void write_later(const fs::path& target, MakeBytes make, const SpawnJob& spawn, WriteDone done = {});

// write_atomic after the versions of `target` that wait or are being written: the waiting one is
// dropped (these bytes are newer), the one in progress is waited for.
[[nodiscard]] FsResult<void> write_now(const fs::path& target, std::string_view bytes);

// Waits until no version of `target` waits or is being written.
void wait_written(const fs::path& target);

}  // namespace zelv::fsutil

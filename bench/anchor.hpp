// What the disk benchmarks share: letting writeback finish between rounds, timing an anchor command
// (cp, zip, unzip…) the same way the program's own figure is timed beside it, and pairing a figure
// with its anchor in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zelv::bench {

// Lets the disk finish the previous round's writes so they do not slow the next one down.
inline void settle() {
  if (std::system("sync") != 0) std::fputs("sync failed\n", stderr);
}

inline bool has_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `cmd` once per round; `output` is removed (untimed, then settled) before each round and at the end.
inline void time_command(benchmark::State& state, const std::string& cmd, const std::filesystem::path& output) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(output);
    settle();
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("failed: " + cmd).c_str());
      break;
    }
  }
  std::filesystem::remove_all(output);
}

// Runs a program with its arguments, no shell in between (its start would count against the
// anchor), standard output sent to `out` (or left alone when empty). True when it exits with 0.
inline bool run_program(const std::vector<std::string>& argv, const std::string& out = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program as run_program does and answers what it wrote to its standard output, or none
// when it could not start or did not exit with 0.
inline std::optional<std::string> program_output(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
      if (n > 0)
        out.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        break;
    }
  }
  ::close(pipe_fds[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// What one turn of a side took: the seconds, and the processor seconds and page faults when the
// side measured them itself (otherwise the pair takes them around the whole turn).
struct Took {
  double seconds = 0;
  std::optional<double> cpu;
  std::optional<double> faults;
};

// One side of a pair: what it does, answering what it took (or none when it failed). Most sides are
// timed from outside (`timed`); a side whose turn holds more than the work compared (a process's
// start, several loads of which the median counts) measures itself and answers its own figures.
using Side = std::function<std::optional<Took>()>;

inline Side timed(std::function<bool()> run) {
  return [run = std::move(run)]() -> std::optional<Took> {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return std::nullopt;
    Took took;
    took.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return took;
  };
}

struct PairOptions {
  int rounds = 5;
  std::function<void()> before;  // untimed, before every round of either side (clean up, settle)
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processor time (user and system, the process and its waited-for children) and minor page faults
// so far.
struct Usage {
  double cpu = 0;
  double faults = 0;
  static Usage now() {
    Usage u;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
      rusage r{};
      ::getrusage(who, &r);
      u.cpu += static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
      u.faults += static_cast<double>(r.ru_minflt);
    }
    return u;
  }
};

// The program's figure and its anchor measured in turns within one run (the order alternating, so
// neither always runs on a cache or a disk the other just warmed or filled), `rounds` of each.
// Reported: the medians of both in milliseconds and the median of the rounds' ratios, the figure
// the goals are stated in; beside them the medians of each side's processor time and page faults,
// which a busy machine disturbs less than the wall clock. The benchmark's own time is the
// subject's median. Register with ->Iterations(1)->UseManualTime(); ZELV_BENCH_ROUNDS overrides
// the number of rounds.
inline void paired(benchmark::State& state, const Side& subject, const Side& anchor, PairOptions opt = {}) {
  if (const char* env = std::getenv("ZELV_BENCH_ROUNDS"); env && std::atoi(env) > 0) opt.rounds = std::atoi(env);
  struct Figures {
    std::vector<double> time, cpu, faults;
  } subj, anch;
  std::vector<double> ratios;
  const char* failed = nullptr;
  for (auto _ : state) {
    for (int r = 0; r < opt.rounds && !failed; ++r) {
      for (int k = 0; k < 2 && !failed; ++k) {
        const bool subject_turn = (k == 0) == (r % 2 == 0);
        if (opt.before) opt.before();
        const Usage start = Usage::now();
        const std::optional<Took> got = (subject_turn ? subject : anchor)();
        const Usage end = Usage::now();
        if (!got) {
          failed = subject_turn ? "the measured step failed" : "the anchor failed";
          break;
        }
        Figures& f = subject_turn ? subj : anch;
        f.time.push_back(got->seconds);
        f.cpu.push_back(got->cpu.value_or(end.cpu - start.cpu));
        f.faults.push_back(got->faults.value_or(end.faults - start.faults));
      }
      if (!failed) ratios.push_back(subj.time.back() / anch.time.back());
    }
    if (failed) {
      state.SkipWithError(failed);
      break;
    }
    state.SetIterationTime(median(subj.time));
  }
  if (opt.before) opt.before();
  if (failed) return;
  state.counters["subject_ms"] = median(subj.time) * 1e3;
  state.counters["anchor_ms"] = median(anch.time) * 1e3;
  state.counters["ratio"] = median(ratios);
  state.counters["subject_cpu_ms"] = median(subj.cpu) * 1e3;
  state.counters["anchor_cpu_ms"] = median(anch.cpu) * 1e3;
  state.counters["subject_faults"] = median(subj.faults);
  state.counters["anchor_faults"] = median(anch.faults);
}

}  // namespace zelv::bench

#pragma once
// The program's watch over the game while it runs in the background: every 3 s it looks whether the
// game runs, finds the game again while it is missing, keeps the status current, puts the gameinfo
// mount back after a game update, notices when the game's own files changed (English-text fix, text
// replacements, mod health), rolls the randomizer and applies waiting changes when the game exits,
// starts the news check every 30 minutes, and asks for a view when the status changed. It never
// writes game files while the game runs and never waits for a sync: it only moves deadlines.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace zelv::controller {

class ControllerState;

inline constexpr std::chrono::milliseconds kTickInterval{3000};
inline constexpr std::int64_t kLaunchRecheckMs = 8000;
inline constexpr std::int64_t kFingerprintCheckMs = 15'000;
inline constexpr std::int64_t kNewsCheckMs = 1'800'000;
// A re-sync after the game's texts changed is repeated while it fails, waiting twice as long each
// time, from one cycle up to five minutes.
inline constexpr std::int64_t kResyncFirstDelayMs = 3000;
inline constexpr std::int64_t kResyncMaxDelayMs = 300'000;

// What the tick takes from outside, so a cycle can be driven by hand.
struct TickDeps {
  std::function<std::int64_t()> now_ms;  // wall clock, ms since 1970
  std::function<bool()> game_running;
  // Called once when the game exits: the randomizer's quiet roll, when it is on and the active
  // profile is not the built-in one.
  std::function<void(ControllerState&)> exit_roll;
  // Starts the news check on a thread of its own.
  std::function<void(const std::shared_ptr<ControllerState>&)> start_news_check;
};

// The program's own: the real clock and process list, the randomizer and the news check.
TickDeps program_tick_deps();

// One cycle. An unexpected failure abandons the cycle with "tick panicked" on the standard error
// stream; the next cycle runs as usual.
void tick_cycle(const std::shared_ptr<ControllerState>& ctl, const TickDeps& deps);

// The tick thread: a cycle every 3 s until the controller's shutdown flag is set.
class TickLoop {
 public:
  TickLoop(std::shared_ptr<ControllerState> ctl, TickDeps deps);
  ~TickLoop();
  TickLoop(const TickLoop&) = delete;
  TickLoop& operator=(const TickLoop&) = delete;

  // Sets the controller's shutdown flag and waits for the thread.
  void stop();

 private:
  std::shared_ptr<ControllerState> ctl_;
  std::thread thread_;
};

}  // namespace zelv::controller

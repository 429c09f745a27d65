#pragma once
// The three deadlines the scheduler fires (sync, health check, view) and the actions they run.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct SyncDeadline {
  TimePoint at;
  bool notify = false;        // desktop notification after the sync (the game-exit sync)
  bool pass_through = false;  // the apply may re-mount gameinfo.gi although autoRepair is off
  bool retry = false;         // repeats a sync that failed: its failure is told only when the text changed
};

// Each deadline is one-shot: the scheduler clears it when it fires. Guarded by the deadline lock.
struct DeadlineSet {
  std::optional<SyncDeadline> sync;
  std::optional<TimePoint> health;
  std::optional<TimePoint> view;
};

// What a due deadline runs. Each is plugged in by the part of the program that owns it; an action
// not plugged in yet makes its deadline fire and clear without doing anything.
struct DeadlineActions {
  // A due sync, run on a thread of its own that holds the action lock for the whole call.
  std::function<void(ControllerState&, bool notify, bool pass_through)> sync;
  // A due health check (silent), run on a thread of its own.
  std::function<void(ControllerState&)> health_check;
  // Writes the view as JSON text; the scheduler emits it as the event "view" on its own thread.
  std::function<std::string(ControllerState&)> view_text;
};

}  // namespace zelv::controller

#pragma once
// Calendar dates in the user's local time zone.
#include <chrono>

namespace zelv::platform {

// The local calendar date of a moment (1970-01-01 when the system cannot convert it).
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point t);

// The local date and the time of day to the minute.
struct LocalMinute {
  std::chrono::year_month_day date;
  int hour = 0;
  int minute = 0;
};
// 1970-01-01 00:00 when the system cannot convert the moment.
LocalMinute local_minute(std::chrono::system_clock::time_point t);

}  // namespace zelv::platform

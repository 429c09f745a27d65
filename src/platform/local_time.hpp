#pragma once
// Calendar dates in the user's local time zone.
#include <chrono>

namespace zelv::platform {

// The local calendar date of a moment (1970-01-01 when the system cannot convert it).
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point t);

}  // namespace zelv::platform

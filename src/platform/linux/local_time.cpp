/*
 * Converts a system clock moment to the local date and time to the minute with localtime_r. It
 * falls back to 1970-01-01 00:00 when the conversion fails, and local_date returns only that date.
 */
#include "platform/local_time.hpp"

#include <ctime>

namespace zelv::platform {

LocalMinute local_minute(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return {year_month_day{year{1970}, month{1}, day{1}}, 0, 0};
  // tm_year counts years from 1900 and tm_mon starts at 0, so a tm_year of 124 with a tm_mon of 0
  // becomes January 2024.
  return {year_month_day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                         day{static_cast<unsigned>(tm.tm_mday)}},
          tm.tm_hour, tm.tm_min};
}

std::chrono::year_month_day local_date(std::chrono::system_clock::time_point t) { return local_minute(t).date; }

}  // namespace zelv::platform

// Local time and sleeping.
#pragma once

#include <cstdint>

#include "export.h"

// A local date and time, field by field in this order.
struct os_time {
  std::uint16_t day;           // 1..31
  std::uint16_t month;         // 1..12
  std::uint16_t year;          // e.g. 2024
  std::uint16_t hour;          // 0..23
  std::uint16_t minute;        // 0..59
  std::uint16_t second;        // 0..60 (a leap second)
  std::uint16_t milliseconds;  // 0..999
};

// The current local date and time (the time zone that TZ or the system names). Any thread.
DRVUTIL_API void bosdate(os_time* out);

// Suspends the calling thread for ms milliseconds, resuming the sleep after a signal; 0 does
// not sleep.
DRVUTIL_API void bossleep(std::uint16_t ms);

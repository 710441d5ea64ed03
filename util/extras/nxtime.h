// NxTime: a local date and time for trace stamps: captured from the clock, written as a stamp,
// read back from one, compared.
//
// Stamps:
//   short stamp  "HH:MM:SS.hh"             11 characters and a NUL
//   day stamp    "MM:DD:YYYY:HH:MM:SS.hh"  22 characters and a NUL
// where hh are the hundredths of a second (the first two digits of the milliseconds). Each
// two-digit field is written as value / 10 and value % 10 (the year as four such digits), so a
// value beyond the field's range is not clipped: its first character is then not a digit.
//
// The milliseconds field always holds milliseconds: a stamp read back stores its hundredths
// times 10, so a time captured at a whole hundredth reads back equal to itself.
//
// No locks: a record is used by one thread at a time; the clock may be read from any thread.
#pragma once

#include <cstdint>

#include "platform/bostime.h"
#include "export.h"
#include "memory/ram.h"

class DRVUTIL_API NxTime {
 public:
  // All fields 0.
  NxTime() = default;

  static constexpr std::uint32_t kShortStampLength = 11;
  static constexpr std::uint32_t kDayStampLength = 22;

  // Writes the short stamp of the current local time and a NUL into out (12 bytes); returns 11.
  static std::uint32_t getCurrentTimeStamp(unsigned char* out);
  // Writes the day stamp of the current local time and a NUL into out (23 bytes); returns 22.
  static std::uint32_t getCurrentDayTimeStamp(unsigned char* out);

  // Fills the record from the current local time.
  void captureCurrentTimeStamp();
  // The record's own stamps (same formats and buffer sizes as above).
  std::uint32_t formatTimeStamp(unsigned char* out) const;
  std::uint32_t formatDayTimeStamp(unsigned char* out) const;

  // Reads a day stamp: month ":" day ":" year ":" hour ":" minute ":" second "." hundredths,
  // each number read as a decimal integer (leading white space and a sign allowed) from just
  // behind the previous separator. The record is cleared first. A missing separator gives
  // NxFailure and keeps the fields read up to it; a value out of range (month above 12, day
  // above 31, year above 2100, hour above 23, minute or second above 59, hundredths above 99)
  // clears the record and gives NxFailure. Nothing is posted. A null text fails.
  NxStatus initialize(const char* text);

  // All seven fields equal.
  bool operator==(const NxTime& other) const;
  // Every one of the seven fields strictly smaller (greater) than the other's. These are not
  // orders: two real times are mostly neither; never sort by them.
  bool operator<(const NxTime& other) const;
  bool operator>(const NxTime& other) const;

  // (year, month, day, hour) of this record later than the other's, compared in that order.
  bool anHourElapsed(const NxTime& other) const;
  // (year, month, day) later than the other's.
  bool aDayElapsed(const NxTime& other) const;

  std::uint16_t m_day = 0;
  std::uint16_t m_month = 0;
  std::uint16_t m_year = 0;
  std::uint16_t m_hour = 0;
  std::uint16_t m_minute = 0;
  std::uint16_t m_second = 0;
  std::uint16_t m_milliseconds = 0;
};

// The clock the stamps read: bosdate unless a test installs its own (null restores bosdate).
// Process-wide.
using NxTimeClock = void (*)(os_time* out);
DRVUTIL_API void nxTimeSetClock(NxTimeClock clock);

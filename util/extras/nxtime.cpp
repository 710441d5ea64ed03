/*
 * Turns clock readings into fixed-width stamps and parses day stamps back into a record. All clock
 * access goes through readClock, which picks the installed clock or bosdate, and both stamp
 * formats end in shortStamp, so they cannot drift apart. Parsing walks a table of fields that ties
 * each member to its separator and its upper limit. The two elapsed tests compare calendar fields,
 * not durations.
 */
#include "extras/nxtime.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<NxTimeClock> clockFunction{nullptr};

void readClock(os_time* out) {
  // The pointer is loaded once, so the null test and the call see the same clock even if another
  // thread swaps it. Acquire pairs with the release in nxTimeSetClock: what the installer wrote
  // before is visible to the clock function.
  NxTimeClock clock = clockFunction.load(std::memory_order_acquire);
  if (clock != nullptr) {
    clock(out);
  } else {
    bosdate(out);
  }
}

unsigned char* twoDigits(unsigned char* out, std::uint16_t value) {
  *out++ = static_cast<unsigned char>('0' + value / 10);
  *out++ = static_cast<unsigned char>('0' + value % 10);
  return out;
}

unsigned char* fourDigits(unsigned char* out, std::uint16_t value) {
  *out++ = static_cast<unsigned char>('0' + value / 1000);
  *out++ = static_cast<unsigned char>('0' + value / 100 % 10);
  *out++ = static_cast<unsigned char>('0' + value / 10 % 10);
  *out++ = static_cast<unsigned char>('0' + value % 10);
  return out;
}

// "HH:MM:SS.hh" from the fields.
std::uint32_t shortStamp(unsigned char* out, std::uint16_t hour, std::uint16_t minute,
                         std::uint16_t second, std::uint16_t milliseconds) {
  unsigned char* p = twoDigits(out, hour);
  *p++ = ':';
  p = twoDigits(p, minute);
  *p++ = ':';
  p = twoDigits(p, second);
  *p++ = '.';
  // Cut, not rounded: 999 ms gives 99, so the field never reaches 100 and needs no carry into the
  // seconds.
  p = twoDigits(p, static_cast<std::uint16_t>(milliseconds / 10));
  *p = '\0';
  return NxTime::kShortStampLength;
}

// A decimal number the way atoi reads one; values outside 0..65535 become 65535, which every
// range check refuses.
std::uint16_t readNumber(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint32_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits stop counting once n passes 65535, so n stays at most 65535 * 10 + 9 and cannot wrap;
    // the remaining digits are only skipped.
    if (n <= 0xFFFF) n = n * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  // "-5" becomes 65535 and is refused later, while "-0" passes as 0.
  if (negative && n != 0) return 0xFFFF;
  return static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

}  // namespace

void nxTimeSetClock(NxTimeClock clock) { clockFunction.store(clock, std::memory_order_release); }

std::uint32_t NxTime::getCurrentTimeStamp(unsigned char* out) {
  os_time now = {};
  readClock(&now);
  return shortStamp(out, now.hour, now.minute, now.second, now.milliseconds);
}

std::uint32_t NxTime::getCurrentDayTimeStamp(unsigned char* out) {
  NxTime now;
  now.captureCurrentTimeStamp();
  return now.formatDayTimeStamp(out);
}

void NxTime::captureCurrentTimeStamp() {
  os_time now = {};
  readClock(&now);
  m_day = now.day;
  m_month = now.month;
  m_year = now.year;
  m_hour = now.hour;
  m_minute = now.minute;
  m_second = now.second;
  m_milliseconds = now.milliseconds;
}

std::uint32_t NxTime::formatTimeStamp(unsigned char* out) const {
  return shortStamp(out, m_hour, m_minute, m_second, m_milliseconds);
}

std::uint32_t NxTime::formatDayTimeStamp(unsigned char* out) const {
  unsigned char* p = twoDigits(out, m_month);
  *p++ = ':';
  p = twoDigits(p, m_day);
  *p++ = ':';
  p = fourDigits(p, m_year);
  *p++ = ':';
  // The date part has taken 2 + 1 + 2 + 1 + 4 + 1 = 11 characters; the short stamp adds 11 more
  // and the NUL, which fills the 23 bytes.
  shortStamp(p, m_hour, m_minute, m_second, m_milliseconds);
  return kDayStampLength;
}

NxStatus NxTime::initialize(const char* text) {
  *this = NxTime();
  if (text == nullptr) return NxFailure;
  struct Field {
    std::uint16_t* value;
    char separator;  // the separator behind the field; 0 for the last
    std::uint16_t limit;
  };
  std::uint16_t hundredths = 0;
  const Field fields[] = {{&m_month, ':', 12}, {&m_day, ':', 31},    {&m_year, ':', 2100},
                          {&m_hour, ':', 23},  {&m_minute, ':', 59}, {&m_second, '.', 59},
                          {&hundredths, 0, 99}};
  const char* p = text;
  for (const Field& field : fields) {
    *field.value = readNumber(p);
    // Hundredths are parsed into a local so that their limit of 99 is checked before scaling
    // matters: 65535 * 10 wraps in 16 bits here, but the range loop then clears the record. A
    // capture at 987 ms is written as 98 and reads back as 980.
    if (field.value == &hundredths) m_milliseconds = static_cast<std::uint16_t>(hundredths * 10);
    if (field.separator == 0) break;
    const char* next = std::strchr(p, field.separator);
    if (next == nullptr) return NxFailure;
    p = next + 1;
  }
  // Ranges are checked only once every separator was found, so a record kept after a missing
  // separator may hold values beyond the limits.
  for (const Field& field : fields) {
    if (*field.value > field.limit) {
      *this = NxTime();
      return NxFailure;
    }
  }
  return NxSuccess;
}

bool NxTime::operator==(const NxTime& o) const {
  return m_day == o.m_day && m_month == o.m_month && m_year == o.m_year && m_hour == o.m_hour &&
         m_minute == o.m_minute && m_second == o.m_second && m_milliseconds == o.m_milliseconds;
}

bool NxTime::operator<(const NxTime& o) const {
  return m_day < o.m_day && m_month < o.m_month && m_year < o.m_year && m_hour < o.m_hour &&
         m_minute < o.m_minute && m_second < o.m_second && m_milliseconds < o.m_milliseconds;
}

bool NxTime::operator>(const NxTime& o) const { return o < *this; }

// Tells whether a later clock hour has begun, not whether 60 minutes passed: 11:00 against 10:59
// is true, 10:59 against 10:00 is false. The first differing field decides, so an earlier year
// outweighs a later hour.
bool NxTime::anHourElapsed(const NxTime& o) const {
  if (m_year != o.m_year) return m_year > o.m_year;
  if (m_month != o.m_month) return m_month > o.m_month;
  if (m_day != o.m_day) return m_day > o.m_day;
  return m_hour > o.m_hour;
}

// Likewise by calendar date: 00:00 against 23:59 of the day before is true.
bool NxTime::aDayElapsed(const NxTime& o) const {
  if (m_year != o.m_year) return m_year > o.m_year;
  if (m_month != o.m_month) return m_month > o.m_month;
  return m_day > o.m_day;
}

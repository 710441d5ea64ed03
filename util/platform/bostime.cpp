/*
 * Converts the system clock to local calendar fields and sleeps through signal interruptions.
 */
#include "platform/bostime.h"

#include <cerrno>
#include <ctime>

void bosdate(os_time* out) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local = {};
  localtime_r(&now.tv_sec, &local);
  out->day = static_cast<std::uint16_t>(local.tm_mday);
  // localtime_r counts months from 0 and years from 1900: 0 and 124 become 1 and 2024.
  out->month = static_cast<std::uint16_t>(local.tm_mon + 1);
  out->year = static_cast<std::uint16_t>(local.tm_year + 1900);
  out->hour = static_cast<std::uint16_t>(local.tm_hour);
  out->minute = static_cast<std::uint16_t>(local.tm_min);
  out->second = static_cast<std::uint16_t>(local.tm_sec);
  out->milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}

void bossleep(std::uint16_t ms) {
  if (ms == 0) return;
  struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // After a signal, left holds the unslept time, so the next round sleeps only that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

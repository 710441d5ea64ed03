#include "infversion.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* VERSION_MARK = " Version";
// The version a banner without the mark is taken to be.
constexpr const char* DEFAULT_VERSION = "9.00";
// Digits of the major number beyond this are read but do not change it.
constexpr std::uint32_t MAJOR_LIMIT = 100000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void copyCut(const char* text, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  std::size_t length = std::strlen(text);
  if (length > size - 1) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void infVersionText(const char* banner, char* out, std::size_t size) {
  const char* mark = std::strstr(banner, VERSION_MARK);
  if (mark == nullptr) {
    copyCut(DEFAULT_VERSION, out, size);
    return;
  }
  // The text begins after the mark and the blank that follows it, unless the banner ends first.
  const char* text = mark + std::strlen(VERSION_MARK);
  if (*text != '\0') ++text;
  copyCut(text, out, size);
}

bool infVersionNumbers(const char* version, std::uint32_t* major, std::uint32_t* minor) {
  *major = 0;
  *minor = 0;
  const char* p = version;
  if (!isDigit(*p)) return false;
  for (; isDigit(*p); ++p) {
    if (*major < MAJOR_LIMIT) *major = *major * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  // One separator, then the minor digit.
  if (*p == '\0' || !isDigit(p[1])) return false;
  *minor = static_cast<std::uint32_t>(p[1] - '0');
  return true;
}

bool infVersionSupported(const char* version) {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  return infVersionNumbers(version, &major, &minor) && major >= 9;
}

bool infLongNames(const char* version) {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  if (!infVersionNumbers(version, &major, &minor)) return false;
  return major > 9 || (major == 9 && minor >= 2);
}

void infDbmsVersion(const char* version, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (version == nullptr || *version == '\0') return;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  const char* rest = version;
  if (infVersionNumbers(version, &major, &minor)) {
    while (isDigit(*rest)) ++rest;
    std::snprintf(out, size, "%02u%s.0000", major, rest);
  } else {
    std::snprintf(out, size, "0%s.0000", version);
  }
}

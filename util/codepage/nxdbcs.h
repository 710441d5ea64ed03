// Character stepping of 8-bit text.
//
// A character of 8-bit text is one byte or more, by the rules of the connection the calling
// thread works for: when per-thread slot PTH_UNICODE_INFO points at a record whose first 32-bit
// word is 2 (UTF-8 mode), a byte 0xC0-0xDF starts a 2-byte and 0xE0-0xEF a 3-byte character and
// every other byte counts as one; otherwise a lead byte of the ANSI code page (codepage.h) starts
// a 2-byte character. The slot is read afresh at every call; there is no cache.
#pragma once

#include <cstdint>

#include "codepage/codepage.h"
#include "export.h"

// True when the calling thread's connection works in UTF-8.
DRVUTIL_API bool strUtf8Mode();

// Byte length (1 to 3) of the character that starts at p. Reads only *p.
DRVUTIL_API std::uint32_t strCharLength(const char* p);

// The same, cut to the bytes left before end (p < end): a character cut off by the end of a
// text never steps past it.
inline std::uint32_t strCharLength(const char* p, const char* end) {
  std::uint32_t n = strCharLength(p);
  std::uint32_t left = static_cast<std::uint32_t>(end - p);
  return n < left ? n : left;
}

// The same under rules the caller has already looked up (utf8: strUtf8Mode()), for loops that
// step through a whole text under one set of rules.
inline std::uint32_t strCharLength(bool utf8, const char* p, const char* end) {
  const auto byte = static_cast<unsigned char>(*p);
  std::uint32_t n = 1;
  if (utf8) {
    if (byte >= 0xC0 && byte <= 0xDF) n = 2;
    if (byte >= 0xE0 && byte <= 0xEF) n = 3;
  } else if (cpIsLeadByte(byte)) {
    n = 2;
  }
  std::uint32_t left = static_cast<std::uint32_t>(end - p);
  return n < left ? n : left;
}

// The same within a C string: a character cut off by the NUL ends before it.
inline std::uint32_t strCharLengthZ(const char* p) {
  std::uint32_t n = strCharLength(p);
  for (std::uint32_t i = 1; i < n; ++i) {
    if (p[i] == '\0') return i;
  }
  return n;
}

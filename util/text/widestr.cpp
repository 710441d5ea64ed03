/*
 * Measures, copies, folds, compares and searches NUL-terminated or counted 16-bit text, one unit
 * at a time. All the comparisons and equality tests end in compareUnits, which the C-string forms
 * call with the largest possible count so that the NUL ends the walk. Nothing here allocates: the
 * copying functions write into the caller's buffer, which must have the room.
 */
#include "text/widestr.h"

#include "codepage/codepage.h"

namespace {

// Compares at most n units, stopping at a NUL in both.
std::int16_t compareUnits(const char16_t* a, const char16_t* b, std::uint32_t n, bool foldCase) {
  for (std::uint32_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (foldCase) {
      x = cpWideToLower(x);
      y = cpWideToLower(y);
    }
    // The result comes from an ordering test, since a difference of two units may not fit in 16
    // bits. Once the units are known to be equal, testing x alone finds a NUL in both.
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

inline std::uint32_t minLen(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

}  // namespace

std::uint32_t wcsLen(const char16_t* s) {
  const char16_t* p = s;
  while (*p != 0) ++p;
  return static_cast<std::uint32_t>(p - s);
}

std::uint32_t wcsUpper(char16_t* s) {
  std::uint32_t n = 0;
  for (; s[n] != 0; ++n) s[n] = cpWideToUpper(s[n]);
  return n;
}

std::uint32_t wcsLower(char16_t* s) {
  std::uint32_t n = 0;
  for (; s[n] != 0; ++n) s[n] = cpWideToLower(s[n]);
  return n;
}

char16_t* wcsCopy(char16_t* dst, const char16_t* src) {
  std::uint32_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

char16_t* wcsCopy(char16_t* dst, const char16_t* src, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
  // Carries on from where the copy stopped: with n = 4, "ab" gives a, b, 0, 0.
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* wcsCat(char16_t* dst, const char16_t* src) {
  // dst needs room for both lengths plus one NUL, and src is written over the old NUL.
  wcsCopy(dst + wcsLen(dst), src);
  return dst;
}

std::int16_t wcsCompare(const char16_t* a, const char16_t* b) {
  return compareUnits(a, b, UINT32_MAX, false);
}

std::int16_t wcsCompareCi(const char16_t* a, const char16_t* b) {
  return compareUnits(a, b, UINT32_MAX, true);
}

std::int16_t wcsCompare(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                        std::uint32_t bLen) {
  return compareUnits(a, b, minLen(aLen, bLen), false);
}

std::int16_t wcsCompareCi(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                          std::uint32_t bLen) {
  return compareUnits(a, b, minLen(aLen, bLen), true);
}

int wcsEqual(const char16_t* a, const char16_t* b) { return wcsCompare(a, b) == 0; }
int wcsEqualCi(const char16_t* a, const char16_t* b) { return wcsCompareCi(a, b) == 0; }
int wcsEqual(const char16_t* a, std::uint32_t aLen, const char16_t* b, std::uint32_t bLen) {
  return wcsCompare(a, aLen, b, bLen) == 0;
}
int wcsEqualCi(const char16_t* a, std::uint32_t aLen, const char16_t* b, std::uint32_t bLen) {
  return wcsCompareCi(a, aLen, b, bLen) == 0;
}

char16_t* wcsFind(const char16_t* s, char ch) {
  // Going through unsigned char keeps a byte such as 0xE9 at unit 0x00E9 where char is signed,
  // instead of 0xFFE9.
  auto unit = static_cast<char16_t>(static_cast<unsigned char>(ch));
  if (unit == 0) return nullptr;
  for (const char16_t* p = s; *p != 0; ++p) {
    if (*p == unit) return const_cast<char16_t*>(p);
  }
  return nullptr;
}

char16_t* wcsFind(const char16_t* s, const char16_t* sub) {
  if (*sub == 0) return const_cast<char16_t*>(s);
  for (const char16_t* p = s; *p != 0; ++p) {
    // A NUL in p differs from the non-zero sub[i], so the match attempt stops there and never
    // reads past the end of s.
    std::uint32_t i = 0;
    while (sub[i] != 0 && p[i] == sub[i]) ++i;
    if (sub[i] == 0) return const_cast<char16_t*>(p);
  }
  return nullptr;
}

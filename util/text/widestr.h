// UCS-2 text functions over 16-bit units (char16_t, which is SQLWCHAR).
//
// Written over 16-bit units by hand: wchar_t is 32-bit on Linux, so the C library's wide
// functions do not apply. Case mapping is cpWideToUpper / cpWideToLower (codepage.h): the
// simple one-to-one mappings of the Basic Multilingual Plane, the same in every locale;
// comparisons without regard to case fold both units to lower case. Comparisons return -1, 0
// or 1. Lengths count 16-bit units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"

DRVUTIL_API std::uint32_t wcsLen(const char16_t* s);

// In place, unit by unit; return the length.
DRVUTIL_API std::uint32_t wcsUpper(char16_t* s);
DRVUTIL_API std::uint32_t wcsLower(char16_t* s);

// Copies src with its NUL; returns dst.
DRVUTIL_API char16_t* wcsCopy(char16_t* dst, const char16_t* src);
// Copies at most n units of src and fills the rest of the n units with NUL; dst is not
// terminated when src has n units or more (as strncpy). Returns dst.
DRVUTIL_API char16_t* wcsCopy(char16_t* dst, const char16_t* src, std::uint32_t n);
// Appends src; returns dst.
DRVUTIL_API char16_t* wcsCat(char16_t* dst, const char16_t* src);

// C-string forms compare up to the NUL. Counted forms compare over the shorter of the two
// lengths (stopping at a NUL), so a text that is a prefix of the other compares equal.
DRVUTIL_API std::int16_t wcsCompare(const char16_t* a, const char16_t* b);
DRVUTIL_API std::int16_t wcsCompareCi(const char16_t* a, const char16_t* b);
DRVUTIL_API std::int16_t wcsCompare(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                                    std::uint32_t bLen);
DRVUTIL_API std::int16_t wcsCompareCi(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                                      std::uint32_t bLen);

// 1 when the matching comparison gives 0, else 0.
DRVUTIL_API int wcsEqual(const char16_t* a, const char16_t* b);
DRVUTIL_API int wcsEqualCi(const char16_t* a, const char16_t* b);
DRVUTIL_API int wcsEqual(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                         std::uint32_t bLen);
DRVUTIL_API int wcsEqualCi(const char16_t* a, std::uint32_t aLen, const char16_t* b,
                           std::uint32_t bLen);

// First unit equal to the 8-bit character ch (as an unsigned byte), or null; the NUL is never
// found.
DRVUTIL_API char16_t* wcsFind(const char16_t* s, char ch);
// First occurrence of sub (s itself for an empty sub), or null.
DRVUTIL_API char16_t* wcsFind(const char16_t* s, const char16_t* sub);

inline char16_t* wcsCharNext(const char16_t* p) { return const_cast<char16_t*>(p + 1); }
inline char16_t* wcsCharNext(const char16_t* p, std::uint32_t n) {
  return const_cast<char16_t*>(p + n);
}

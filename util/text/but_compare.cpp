// Comparison and equality of 8-bit text.
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"

namespace {

// Plain char may be signed: without the cast byte 0xE4 would count as -28 and sort before the
// ASCII letters.
inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// The sign is taken before narrowing, since a memcmp result such as 65536 would become 0 in 16
// bits.
inline std::int16_t sign(int d) { return static_cast<std::int16_t>(d < 0 ? -1 : (d > 0 ? 1 : 0)); }

inline std::uint32_t minLen(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// Length up to the first NUL within n bytes.
std::uint32_t lengthToNul(const char* s, std::uint32_t n) {
  // memchr ends at the first NUL, which is why the C-string collating forms can pass UINT32_MAX as
  // n.
  const void* nul = std::memchr(s, 0, n);
  return nul == nullptr ? n : static_cast<std::uint32_t>(static_cast<const char*>(nul) - s);
}

// The case-insensitive rule over n bytes of each text. A double-byte character (lead byte in
// either text) is compared as a byte pair without folding; its trail byte is taken only when it
// lies inside n.
std::int16_t compareCiPrefix(const char* a, const char* b, std::uint32_t n) {
  std::uint32_t i = 0;
  while (i < n) {
    unsigned char ca = ub(a[i]), cb = ub(b[i]);
    // A lead byte on either side switches folding off. Upper-casing trail bytes could make
    // different characters equal: pairs ending in 0x61 and 0x41 must stay distinct.
    if (cpIsLeadByte(ca) || cpIsLeadByte(cb)) {
      if (ca != cb) return sign(ca - cb);
      if (i + 1 < n && a[i + 1] != b[i + 1]) return sign(ub(a[i + 1]) - ub(b[i + 1]));
      // With a lead byte in the last place i ends at n + 1, which still stops the loop; the 0 then
      // leaves the decision to the caller's length test.
      i += 2;
      continue;
    }
    unsigned char ua = cpToUpper(ca), ubb = cpToUpper(cb);
    if (ua != ubb) return sign(ua - ubb);
    ++i;
  }
  return 0;
}

// Case tie-break of the collating comparison: at the first differing byte of two texts equal
// when upper-cased, a lower-case letter sorts before its upper-case form.
std::int16_t caseTieBreak(const char* a, const char* b, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    bool aLower = (cpCharClass(ub(a[i])) & CP_LOWER) != 0;
    bool bLower = (cpCharClass(ub(b[i])) & CP_LOWER) != 0;
    if (aLower != bLower) return aLower ? -1 : 1;
    return sign(ub(a[i]) - ub(b[i]));
  }
  return 0;
}

std::int16_t compareIntl(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen,
                         bool caseBreaksTies) {
  // Each presence test gives 0 or 1, so null against a text is 0 - 1 = -1 and two nulls give 0.
  if (a == nullptr || b == nullptr) return sign((a != nullptr) - (b != nullptr));
  aLen = lengthToNul(a, aLen);
  bLen = lengthToNul(b, bLen);
  std::uint32_t n = minLen(aLen, bLen);
  for (std::uint32_t i = 0; i < n; ++i) {
    unsigned char ua = cpToUpper(ub(a[i])), ubb = cpToUpper(ub(b[i]));
    if (ua != ubb) return sign(ua - ubb);
  }
  // Length comes before case, so "ab" sorts before "ABC" and "abc" after "AB". The tie-break thus
  // sees only equal lengths, where n covers both texts.
  if (aLen != bLen) return aLen < bLen ? -1 : 1;
  return caseBreaksTies ? caseTieBreak(a, b, n) : 0;
}

}  // namespace

std::int16_t strCompare(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen) {
  std::uint32_t n = minLen(aLen, bLen);
  // memcmp requires valid pointers even for a length of 0, so skipping it lets an empty text be
  // passed as null.
  int d = n == 0 ? 0 : std::memcmp(a, b, n);
  if (d != 0) return sign(d);
  return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}

std::int16_t strCompareCi(const char* a, const char* b) {
  std::uint32_t aLen = static_cast<std::uint32_t>(std::strlen(a));
  std::uint32_t bLen = static_cast<std::uint32_t>(std::strlen(b));
  return strCompareCi(a, aLen, b, bLen);
}

std::int16_t strCompareCi(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen) {
  std::int16_t d = compareCiPrefix(a, b, minLen(aLen, bLen));
  if (d != 0) return d;
  return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}

int strEqualCi(const char* a, const char* b) { return strCompareCi(a, b) == 0 ? 1 : 0; }

int strEqualCi(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen) {
  if (aLen != bLen) return 0;
  return cpEqualCi(a, b, aLen) ? 1 : 0;
}

std::int16_t strComparePad(const char* a, const char* b) {
  std::size_t aLen = std::strlen(a), bLen = std::strlen(b);
  std::size_t n = aLen < bLen ? aLen : bLen;
  int d = n == 0 ? 0 : std::memcmp(a, b, n);
  if (d != 0) return sign(d);
  // This is the longer text behind the common part, or the NUL when the lengths are equal. The
  // value of an extra byte plays no part: "ab" against "ab" plus a tab gives -1, although a tab is
  // below a blank.
  const char* rest = aLen > bLen ? a + n : b + n;
  for (; *rest != '\0'; ++rest) {
    if (*rest != ' ') return aLen > bLen ? 1 : -1;
  }
  return 0;
}

std::int16_t strCompareIntl(const char* a, const char* b) {
  return compareIntl(a, UINT32_MAX, b, UINT32_MAX, true);
}

std::int16_t strCompareCiIntl(const char* a, const char* b) {
  return compareIntl(a, UINT32_MAX, b, UINT32_MAX, false);
}

std::int16_t strCompareIntl(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen) {
  return compareIntl(a, aLen, b, bLen, true);
}

std::int16_t strCompareCiIntl(const char* a, std::uint32_t aLen, const char* b,
                              std::uint32_t bLen) {
  return compareIntl(a, aLen, b, bLen, false);
}

std::int16_t strCompareWithMaxLength(const char* a, const char* b, std::size_t n) {
  return sign(std::strncmp(a, b, n));
}

std::int16_t floatCompare(const void* a, const void* b) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  bool xNeg = (x[7] & 0x80) != 0, yNeg = (y[7] & 0x80) != 0;
  if (xNeg != yNeg) return xNeg ? -1 : 1;
  // Byte 7 holds the sign and the upper exponent bits, so going down compares the exponent before
  // the fraction. 1.0 and 2.0 differ there as 0x3F and 0x40, giving -1; for -1.0 and -2.0 it is
  // 0xBF and 0xC0, and the inversion gives 1.
  for (int i = 7; i >= 0; --i) {
    if (x[i] != y[i]) {
      int d = x[i] < y[i] ? -1 : 1;
      return static_cast<std::int16_t>(xNeg ? -d : d);
    }
  }
  return 0;
}

std::int16_t memCompareHuge(const void* a, const void* b, std::size_t n) {
  return n == 0 ? 0 : sign(std::memcmp(a, b, n));
}

std::int16_t BUTMMCMP(const void* a, const void* b, std::size_t n) {
  return memCompareHuge(a, b, n);
}

std::int16_t BUTSTCMP(const char* a, const char* b) { return sign(std::strcmp(a, b)); }

// Copying, quoting, trimming and byte areas of 8-bit text.
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

inline bool isIdeographicSpace(const char* p, const char* end) {
  return end - p >= 2 && ub(p[0]) == 0x81 && ub(p[1]) == 0x40 && cpIsLeadByte(0x81);
}

}  // namespace

void strCopy(char* dst, std::uint32_t size, const char* src) {
  if (size == 0) return;
  dst[size - 1] = '\0';
  std::uint32_t i = 0;
  for (; i + 1 < size && src[i] != '\0'; ++i) dst[i] = src[i];
  if (i + 1 < size) dst[i] = '\0';
}

char* strCopy(char* dst, const char* src, std::uint32_t n) {
  if (n != 0) std::memmove(dst, src, n);
  dst[n] = '\0';
  return dst + n;
}

char* strCopyQuoted(char* dst, const char* src, std::uint32_t n, char quote) {
  char* out = dst;
  *out++ = quote;
  for (std::uint32_t i = 0; i < n;) {
    if (cpIsLeadByte(ub(src[i]))) {
      if (i + 1 >= n) break;  // a lead byte without its trail byte is dropped
      *out++ = src[i];
      *out++ = src[i + 1];
      i += 2;
      continue;
    }
    if (src[i] == quote) *out++ = quote;
    *out++ = src[i++];
  }
  *out++ = quote;
  *out = '\0';
  return out;
}

char* strCopyQuoted(char* dst, const char* src, char quote) {
  return strCopyQuoted(dst, src, static_cast<std::uint32_t>(std::strlen(src)), quote);
}

char* strCatQuoted(char* dst, const char* src, char quote) {
  return strCopyQuoted(dst + std::strlen(dst), src, quote);
}

char* strCopyUnquoted(char* dst, const char* src, std::uint32_t n) {
  if (n < 2) {
    *dst = '\0';
    return dst;
  }
  char quote = src[0];
  const char* inner = src + 1;
  std::uint32_t innerLen = n - 2;
  char* out = dst;
  for (std::uint32_t i = 0; i < innerLen;) {
    char c = inner[i];
    if (cpIsLeadByte(ub(c))) {
      if (i + 1 >= innerLen) break;  // a lead byte in the last inner place ends the copy
      *out++ = c;
      *out++ = inner[i + 1];
      i += 2;
    } else if (c == quote) {
      // The quote is skipped and the byte after it (its double) copied.
      if (i + 1 >= innerLen) break;
      *out++ = inner[i + 1];
      i += 2;
    } else {
      *out++ = c;
      ++i;
    }
  }
  *out = '\0';
  return out;
}

char* strCopyUnquoted(char* dst, const char* src) {
  return strCopyUnquoted(dst, src, static_cast<std::uint32_t>(std::strlen(src)));
}

std::uint32_t strRemoveQuotes(char* s, std::uint32_t n, char quote) {
  if (n <= 1 || s[0] != quote) return n;
  const char* end = s + n;
  // The last character, by stepping, must be the closing quote.
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < n; i += strCharLength(s + i, end)) last = i;
  if (last == 0 || s[last] != quote || strCharLength(s + last, end) != 1) return n;
  // Every inner quote must be doubled inside the quotes.
  for (std::uint32_t i = 1; i < last;) {
    if (cpIsLeadByte(ub(s[i])) && i + 1 < last) {
      i += 2;
    } else if (s[i] == quote) {
      if (i + 1 >= last || s[i + 1] != quote) return n;
      i += 2;
    } else {
      ++i;
    }
  }
  std::uint32_t out = 0;
  for (std::uint32_t i = 1; i < last;) {
    if (cpIsLeadByte(ub(s[i])) && i + 1 < last) {
      s[out++] = s[i];
      s[out++] = s[i + 1];
      i += 2;
    } else if (s[i] == quote) {
      s[out++] = quote;
      i += 2;
    } else {
      s[out++] = s[i++];
    }
  }
  return out;
}

std::uint32_t strRemoveQuotes(char* s, char quote) {
  std::uint32_t n = static_cast<std::uint32_t>(std::strlen(s));
  std::uint32_t m = strRemoveQuotes(s, n, quote);
  s[m] = '\0';
  return m;
}

namespace {

// Length of s without the trailing characters for which `blankAt` gives their byte count;
// walks forward by characters, so that a trail byte is never taken for a blank.
template <typename BlankAt>
std::uint32_t trimWith(const char* s, std::uint32_t n, BlankAt blankAt) {
  const char* end = s + n;
  std::uint32_t keep = 0;  // end of the last character that is not white space
  for (std::uint32_t i = 0; i < n;) {
    std::uint32_t blank = blankAt(s + i, end);
    if (blank != 0) {
      i += blank;
      continue;
    }
    i += strCharLength(s + i, end);
    keep = i;
  }
  return keep;
}

}  // namespace

const char* strSkipSpace(const char* p, const char* end) {
  while (p < end) {
    if (cpIsSpace(ub(*p))) {
      ++p;
    } else if (isIdeographicSpace(p, end)) {
      p += 2;
    } else {
      break;
    }
  }
  return p;
}

std::uint32_t strRightTrim(const char* s, std::uint32_t n) {
  // The common case at once: a last byte below 0x80 that is neither white space nor the trail
  // byte of the ideographic space (0x40) ends a character that is not white space, whether it is
  // a character of its own or the trail byte of a double-byte one.
  if (n > 0) {
    const unsigned char last = ub(s[n - 1]);
    if (last < 0x80 && last != 0x40 && !cpIsSpace(last)) return n;
  }
  // One text, one set of character rules: looked up once rather than twice per character.
  const bool utf8 = strUtf8Mode();
  const char* end = s + n;
  std::uint32_t keep = 0;  // end of the last character that is not white space
  for (std::uint32_t i = 0; i < n;) {
    if (isIdeographicSpace(s + i, end)) {
      i += 2;
      continue;
    }
    const std::uint32_t length = strCharLength(utf8, s + i, end);
    i += length;
    if (length != 1 || !cpIsSpace(ub(s[i - 1]))) keep = i;
  }
  return keep;
}

std::uint32_t strRightTrim(char* s) {
  std::uint32_t n = strRightTrim(s, static_cast<std::uint32_t>(std::strlen(s)));
  s[n] = '\0';
  return n;
}

std::uint32_t strRightTrimBlanks(const char* s, std::uint32_t n) {
  return trimWith(s, n,
                  [](const char* p, const char*) -> std::uint32_t { return *p == ' ' ? 1 : 0; });
}

std::uint32_t strRightTrimBlanks(char* s) {
  std::uint32_t n = strRightTrimBlanks(s, static_cast<std::uint32_t>(std::strlen(s)));
  s[n] = '\0';
  return n;
}

void memCopyHuge(void* dst, const void* src, std::size_t n) {
  if (n != 0) std::memmove(dst, src, n);
}

void memFillHuge(void* dst, unsigned char byte, std::size_t n) {
  if (n != 0) std::memset(dst, byte, n);
}

void BUTMMCPD(void* dst, const void* src, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  while (n != 0) {
    --n;
    d[n] = s[n];
  }
}

void BUTU8FIL(void* dst, unsigned char byte, std::size_t n) { memFillHuge(dst, byte, n); }

void BUTMMSWP(void* a, void* b, std::size_t n) {
  unsigned char buffer[512];
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  while (n != 0) {
    std::size_t chunk = n < sizeof(buffer) ? n : sizeof(buffer);
    std::memcpy(buffer, x, chunk);
    std::memcpy(x, y, chunk);
    std::memcpy(y, buffer, chunk);
    x += chunk;
    y += chunk;
    n -= chunk;
  }
}

std::size_t BUTSTLEN(const char* s) { return std::strlen(s); }

char* BUTSTCPY(char* dst, const char* src) {
  std::size_t n = std::strlen(src);
  std::memmove(dst, src, n + 1);
  return dst + n;
}

char* BUTSTCAT(char* dst, const char* src) {
  BUTSTCPY(dst + std::strlen(dst), src);
  return dst;
}

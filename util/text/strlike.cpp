// SQL LIKE matching of 8-bit text, as the catalog functions filter names with it.
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// Compares the pattern character at p with the text at t. Returns the byte length both advance
// by on a match, 0 on a mismatch.
std::uint32_t matchChar(const char* t, const char* tEnd, const char* p, const char* pEnd,
                        bool caseSensitive) {
  std::uint32_t n;
  if (cpIsLeadByte(ub(*p))) {
    n = pEnd - p >= 2 ? 2 : 1;  // a double-byte character, byte for byte without folding
  } else {
    n = strCharLength(p, pEnd);  // more than 1 for a multi-byte UTF-8 character
    if (n == 1) {
      if (caseSensitive) return *t == *p ? 1 : 0;
      return cpToUpper(ub(*t)) == cpToUpper(ub(*p)) ? 1 : 0;
    }
  }
  if (static_cast<std::uint32_t>(tEnd - t) < n) return 0;
  return std::memcmp(t, p, n) == 0 ? n : 0;
}

}  // namespace

int strLike(const char* text, std::uint32_t textLen, const char* pattern, std::uint32_t patLen,
            char many, char one, char escape, int caseSensitive, int exactLength) {
  if (!exactLength) {
    textLen = strRightTrim(text, textLen);
    patLen = strRightTrim(pattern, patLen);
  }
  const char* t = text;
  const char* tEnd = text + textLen;
  const char* p = pattern;
  const char* pEnd = pattern + patLen;
  const char* backText = nullptr;  // the one backtrack point
  const char* backPattern = nullptr;

  while (t < tEnd) {
    bool mismatch = false;
    if (p >= pEnd) {
      mismatch = true;
    } else if (*p == many) {
      while (p < pEnd && *p == many) ++p;
      if (p == pEnd) return 1;
      while (p < pEnd && *p == one && t < tEnd) {
        t += strCharLength(t, tEnd);
        ++p;
      }
      if (p == pEnd) return 1;
      if (*p == many) continue;
      backText = t;
      backPattern = p;
      continue;
    } else if (*p == one) {
      t += strCharLength(t, tEnd);
      ++p;
      continue;
    } else {
      const char* lit = p;
      if (escape != '\0' && *p == escape) lit = p + 1;
      std::uint32_t n = lit < pEnd ? matchChar(t, tEnd, lit, pEnd, caseSensitive != 0) : 0;
      if (n != 0) {
        t += n;
        p = lit + n;
        continue;
      }
      mismatch = true;
    }
    if (mismatch) {
      if (backText == nullptr) return 0;
      backText += strCharLength(backText, tEnd);
      t = backText;
      p = backPattern;
    }
  }
  while (p < pEnd && *p == many) ++p;
  return p == pEnd ? 1 : 0;
}

int strLike(const char* text, const char* pattern, char many, char one, char escape,
            int caseSensitive, int exactLength) {
  return strLike(text, static_cast<std::uint32_t>(std::strlen(text)), pattern,
                 static_cast<std::uint32_t>(std::strlen(pattern)), many, one, escape, caseSensitive,
                 exactLength);
}

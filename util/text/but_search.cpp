// Searching 8-bit text and testing its characters against sets.
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"
#include "memory/ram.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// Lead-byte stepping within a C string.
inline std::uint32_t ansiStepZ(const char* p) {
  // A lead byte right before the NUL counts as one byte, so the walk lands on the NUL instead of
  // stepping over it.
  return (cpIsLeadByte(ub(*p)) && p[1] != '\0') ? 2 : 1;
}

bool inClasses(unsigned char c, const char* set, std::uint32_t classes) {
  // strchr also matches the terminator of set, so without the test for 0 a NUL byte in counted
  // text would belong to any set.
  if (set != nullptr && c != 0 && std::strchr(set, c) != nullptr) return true;
  if ((classes & STR_CLASS_LOWER) && c >= 'a' && c <= 'z') return true;
  if ((classes & STR_CLASS_UPPER) && c >= 'A' && c <= 'Z') return true;
  if ((classes & STR_CLASS_DIGIT) && c >= '0' && c <= '9') return true;
  return false;
}

// Upper-cased working copy of n bytes (NUL-terminated), or null.
char* upperCopy(const char* s, std::uint32_t n) {
  char* copy = ramAllocStr(s, n);
  if (copy != nullptr) cpUpperBuff(copy, n);
  return copy;
}

}  // namespace

char* strFind(const char* s, char ch) {
  if (ch == '\0') return nullptr;
  for (const char* p = s; *p != '\0'; p += strCharLengthZ(p)) {
    // Only first bytes are tested: under lead-byte rules, where 0x81 is a lead byte, the 0x5C in
    // the pair 0x81 0x5C is not reported as a backslash.
    if (*p == ch) return const_cast<char*>(p);
  }
  return nullptr;
}

char* strFindAnsi(const char* s, char ch) {
  if (ch == '\0') return nullptr;
  for (const char* p = s; *p != '\0'; p += ansiStepZ(p)) {
    if (*p == ch) return const_cast<char*>(p);
  }
  return nullptr;
}

char* strFindReverse(const char* s, char ch) {
  if (ch == '\0') return nullptr;
  const char* found = nullptr;
  // The walk goes forward and remembers the latest hit, because from the end a trail byte cannot
  // be told from a character of its own.
  for (const char* p = s; *p != '\0'; p += strCharLengthZ(p)) {
    if (*p == ch) found = p;
  }
  return const_cast<char*>(found);
}

char* strFind(const char* s, char ch, char q1, char q2, char q3) {
  if (ch == '\0') return nullptr;
  char open = '\0';  // the quote of the stretch we are in
  for (const char* p = s; *p != '\0'; p += strCharLengthZ(p)) {
    if (open != '\0') {
      if (*p == open) open = '\0';
      continue;
    }
    // Testing ch before the quotes means that a ch which is itself a quote is found. In 'a,b',c
    // with the apostrophe as q1, the comma at offset 2 is skipped and the one at offset 5
    // returned.
    if (*p == ch) return const_cast<char*>(p);
    if ((q1 != '\0' && *p == q1) || (q2 != '\0' && *p == q2) || (q3 != '\0' && *p == q3)) open = *p;
  }
  return nullptr;
}

char* strFind(const char* s, const char* sub) {
  return strFind(s, static_cast<std::uint32_t>(std::strlen(s)), sub,
                 static_cast<std::uint32_t>(std::strlen(sub)));
}

char* strFind(const char* s, std::uint32_t sLen, const char* sub, std::uint32_t subLen) {
  if (subLen == 0 || subLen > sLen) return nullptr;
  const char* end = s + sLen;
  // The bytes left are checked before each memcmp, so no candidate reads past end: in 5
  // single-byte characters a sub of 3 is tried at offsets 0 to 2.
  for (const char* p = s; static_cast<std::uint32_t>(end - p) >= subLen;
       p += strCharLength(p, end)) {
    if (std::memcmp(p, sub, subLen) == 0) return const_cast<char*>(p);
  }
  return nullptr;
}

char* strFindCi(const char* s, const char* sub) {
  return strFindCi(s, static_cast<std::uint32_t>(std::strlen(s)), sub,
                   static_cast<std::uint32_t>(std::strlen(sub)));
}

char* strFindCi(const char* s, std::uint32_t sLen, const char* sub) {
  return strFindCi(s, sLen, sub, static_cast<std::uint32_t>(std::strlen(sub)));
}

char* strFindCi(const char* s, std::uint32_t sLen, const char* sub, std::uint32_t subLen) {
  if (subLen == 0 || subLen > sLen) return nullptr;
  char* text = upperCopy(s, sLen);
  char* pattern = upperCopy(sub, subLen);
  char* found = nullptr;
  if (text != nullptr && pattern != nullptr) {
    char* at = strFind(text, sLen, pattern, subLen);
    // Upper-casing works in place over a fixed length, so offsets agree: a hit at text + 4 means s
    // + 4. This must be worked out before text is freed.
    if (at != nullptr) found = const_cast<char*>(s) + (at - text);
  }
  ramFree(text);
  ramFree(pattern);
  return found;
}

int strContains(const char* s, std::uint32_t n, const char* set, std::uint32_t classes) {
  const char* end = s + n;
  for (const char* p = s; p < end; p += strCharLength(p, end)) {
    // A NUL byte is in no set or class, so it gives 0 here, while strDoesNotContain lets it pass.
    if (!inClasses(ub(*p), set, classes)) return 0;
  }
  return 1;
}

int strDoesNotContain(const char* s, std::uint32_t n, const char* set, std::uint32_t classes) {
  const char* end = s + n;
  for (const char* p = s; p < end; p += strCharLength(p, end)) {
    if (inClasses(ub(*p), set, classes)) return 0;
  }
  return 1;
}

// Shared pieces of the tests that call a wide operation beside its 8-bit twin: UCS-2 texts as
// ODBC arguments, sample texts outside ASCII in both forms, and the UTF-8 code page that makes the
// 8-bit side UTF-8.
#pragma once

#include <sql.h>
#include <sqlucode.h>

#include <string>

#include "codepage/codepage.h"

inline SQLWCHAR* wide(const char16_t* text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}
inline SQLCHAR* narrow(const char* text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}
inline std::u16string unitsOf(const SQLWCHAR* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}
// UTF-16 text as UTF-8 (surrogate pairs joined), to compare with the 8-bit twin's answer.
inline std::string utf8Of(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The sample texts: their UCS-2 form, their UTF-8 form and their length in UCS-2 units.
struct Sample {
  const char16_t* units;
  const char* utf8;
  SQLSMALLINT unitCount;
};
inline const Sample kLatin = {u"Gr\u00fc\u00dfe",
                              "Gr\xC3\xBC\xC3\x9F"
                              "e",
                              5};
inline const Sample kCjk = {u"\u540d\u524d", "\xE5\x90\x8D\xE5\x89\x8D", 2};
inline const Sample kPair = {u"x\U0001F600", "x\xF0\x9F\x98\x80", 3};
inline const Sample kSamples[] = {kLatin, kCjk, kPair};

class UnicodeCodePage {
 public:
  UnicodeCodePage() { cpTestSetCodePage(65001); }
  ~UnicodeCodePage() { cpTestSetCodePage(0); }
};

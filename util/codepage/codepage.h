// The process's ANSI code page and its character tables.
//
// On Linux the ANSI code page is the codeset of the locale that the environment names (LC_ALL,
// else LC_CTYPE, else LANG), mapped to its Windows code page number: this is the codeset that
// unixODBC uses when it converts wide calls for an ANSI driver, so both agree. C, POSIX, an unset
// or an unknown codeset give 1252. DRV_ANSI_CODEPAGE (a number) overrides the locale. The
// environment is read once, on first use; the library never calls setlocale, so the host
// application's locale is never touched. The OEM code page is the same page.
//
// The lead-byte, case and character-class tables are the library's own. Code pages with tables:
// 1250, 1251, 1252, 20866 (KOI8-R), 28591, 28592, 28605 and 65001 (single-byte rules: ASCII
// only for UTF-8), and the double-byte pages 932, 936, 949 and 950 (ASCII case and classes plus
// their lead-byte ranges). A code page without tables of its own (a known codeset such as EUC-JP
// is still reported by its number) is served by ASCII-only tables: no lead bytes, no case
// mapping or letters above 0x7F.
//
// All functions may be called from any thread.
#pragma once

#include <cstdint>

#include "export.h"

// Character-class bits of cpCharClass.
enum CpCharClass : std::uint8_t {
  CP_SPACE = 0x01,  // white space: HT, LF, VT, FF, CR, blank, and the page's no-break space
  CP_UPPER = 0x02,  // upper-case letter
  CP_LOWER = 0x04,  // lower-case letter
  CP_ALPHA = 0x08,  // letter of either case or of none
  CP_DIGIT = 0x10,  // "0" to "9"
  CP_LEAD = 0x20    // lead byte of a double-byte character
};

// The process's ANSI code page number (the test selection, when one is set).
DRVUTIL_API std::uint32_t cpAnsiCodePage();

// The code page of the 8-bit text of the call the calling thread makes for a connection: the
// fourth 32-bit word of the record that per-thread slot PTH_UNICODE_INFO points at, when there
// is a record and that word is not 0; otherwise the process's ANSI code page. The conversions
// to and from 8-bit text (ucwchar.h) take their code page from here; the character tables
// stay those of the process's code page.
DRVUTIL_API std::uint32_t cpCallCodePage();

// The code page for a locale name such as "de_DE.UTF-8", "ja_JP.SJIS" or "C": the codeset
// after the dot (up to an "@"), compared without regard to case, "-" and "_". 1252 for null, "",
// C, POSIX, a name without codeset and an unknown codeset.
DRVUTIL_API std::uint32_t cpCodePageFromLocale(const char* localeName);

// The code page the environment selects (override, LC_ALL, LC_CTYPE, LANG), read now. The
// process's code page is this value taken once.
DRVUTIL_API std::uint32_t cpCodePageFromEnvironment();

// True when the code page has tables of its own.
DRVUTIL_API bool cpIsSupported(std::uint32_t codePage);

// Table look-ups in the ANSI code page.
DRVUTIL_API std::uint8_t cpCharClass(unsigned char byte);
DRVUTIL_API unsigned char cpToUpper(unsigned char byte);
DRVUTIL_API unsigned char cpToLower(unsigned char byte);
inline bool cpIsLeadByte(unsigned char byte) { return (cpCharClass(byte) & CP_LEAD) != 0; }
inline bool cpIsSpace(unsigned char byte) { return (cpCharClass(byte) & CP_SPACE) != 0; }
inline bool cpIsAlpha(unsigned char byte) { return (cpCharClass(byte) & CP_ALPHA) != 0; }
inline bool cpIsDigit(unsigned char byte) { return (cpCharClass(byte) & CP_DIGIT) != 0; }

// True when the n bytes of a and b are the same text without regard to case: single-byte
// characters compared upper-cased, double-byte characters (lead byte and trail byte) byte for byte.
// The same answer as a case-insensitive comparison of the two that finds no difference, with the
// tables looked up once.
DRVUTIL_API bool cpEqualCi(const char* a, const char* b, std::uint32_t n);

// Upper-cases n bytes in place, leaving double-byte characters (lead byte and trail byte) as they
// are; a lead byte that is the last of the n bytes is left too.
DRVUTIL_API void cpUpperBuff(char* text, std::uint32_t n);
// The same up to the NUL; returns text.
DRVUTIL_API char* cpUpper(char* text);

// Case mapping of one 16-bit unit, independent of the code page and the locale (simple
// one-to-one Unicode mappings of the Basic Multilingual Plane; surrogates map to themselves).
DRVUTIL_API char16_t cpWideToUpper(char16_t unit);
DRVUTIL_API char16_t cpWideToLower(char16_t unit);

#if DRV_TEST_HOOKS
// Tests: selects the code page that cpAnsiCodePage reports and whose tables serve, for the whole
// process; 0 returns to the environment's choice. Not for use while other threads read tables.
DRVUTIL_API void cpTestSetCodePage(std::uint32_t codePage);
#endif

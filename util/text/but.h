// C-string, counted-string and memory functions of 8-bit text.
//
// Routines that walk text character by character step with strCharLength (nxdbcs.h): UTF-8
// rules when the calling thread's connection works in UTF-8, else the lead-byte test of the ANSI
// code page. Those marked "lead-byte test" recognise double-byte characters by the ANSI code
// page's lead bytes alone. No step ever passes the end of the text it was given: a character cut
// off by the end of a counted text, or by the NUL of a C string, ends there.
//
// Comparisons return -1, 0 or 1 unless stated. None of these functions posts an error; search
// functions return null when nothing is found. Counted lengths are byte counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"

// ---- Comparison and equality ----

// Unsigned bytes over the shorter length; with equal prefixes the shorter text is smaller.
DRVUTIL_API std::int16_t strCompare(const char* a, std::uint32_t aLen, const char* b,
                                    std::uint32_t bLen);

// Without regard to case: a single byte is compared upper-cased in the ANSI code page, a
// double-byte character (lead-byte test) as an unsigned byte pair without folding. The C-string
// form stops at the first NUL; the counted form compares over the shorter length, then the
// shorter text is smaller.
DRVUTIL_API std::int16_t strCompareCi(const char* a, const char* b);
DRVUTIL_API std::int16_t strCompareCi(const char* a, std::uint32_t aLen, const char* b,
                                      std::uint32_t bLen);

// 1 when equal by the rule of strCompareCi, else 0; the counted form first requires equal lengths.
DRVUTIL_API int strEqualCi(const char* a, const char* b);
DRVUTIL_API int strEqualCi(const char* a, std::uint32_t aLen, const char* b, std::uint32_t bLen);

// Blank-padded comparison: over the common length as unsigned bytes; when equal, the longer
// text's extra bytes decide: all blanks give 0, any other byte makes the longer text greater.
DRVUTIL_API std::int16_t strComparePad(const char* a, const char* b);

// The collating comparison of catalog result sets. A fixed order of our own, independent of
// the process's locale: texts are first compared upper-cased in the ANSI code page; when they
// are equal so, the first position where the bytes differ decides, a lower-case letter sorting
// before its upper-case form, other bytes by value. 0 only for identical texts.
// strCompareCiIntl compares the upper-cased texts only. A text ends at its first NUL (counted
// forms: at its length or its first NUL, whichever comes first). A null text sorts before every
// other text and equals another null text.
DRVUTIL_API std::int16_t strCompareIntl(const char* a, const char* b);
DRVUTIL_API std::int16_t strCompareCiIntl(const char* a, const char* b);
DRVUTIL_API std::int16_t strCompareIntl(const char* a, std::uint32_t aLen, const char* b,
                                        std::uint32_t bLen);
DRVUTIL_API std::int16_t strCompareCiIntl(const char* a, std::uint32_t aLen, const char* b,
                                          std::uint32_t bLen);

// strncmp, as -1, 0 or 1.
DRVUTIL_API std::int16_t strCompareWithMaxLength(const char* a, const char* b, std::size_t n);

// Order of two 8-byte little-endian IEEE doubles, compared without converting them: the one with
// the sign bit set is smaller when the signs differ (so -0 < +0); with the same sign the bytes
// from the most significant down decide, inverted for negative numbers. NaNs order by their bits.
DRVUTIL_API std::int16_t floatCompare(const void* a, const void* b);

// ---- Copy and quote ----

// Copies at most size - 1 bytes, stopping after a NUL; dst[size - 1] is always NUL. Nothing is
// written when size is 0.
DRVUTIL_API void strCopy(char* dst, std::uint32_t size, const char* src);

// Copies exactly n bytes (the areas may overlap), writes a NUL behind them, returns dst + n.
DRVUTIL_API char* strCopy(char* dst, const char* src, std::uint32_t n);

// Writes quote, the n bytes of src with every quote byte doubled, quote, NUL; dst needs
// 2 * n + 3 bytes. A double-byte character (lead-byte test) is copied as a pair; a lead byte that
// is the last of the n bytes is dropped. Returns the address of the NUL.
DRVUTIL_API char* strCopyQuoted(char* dst, const char* src, std::uint32_t n, char quote);
// The same for a C string; strCatQuoted writes at the end of the C string in dst.
DRVUTIL_API char* strCopyQuoted(char* dst, const char* src, char quote);
DRVUTIL_API char* strCatQuoted(char* dst, const char* src, char quote);

// src[0] is the quote character; the n - 2 bytes between the first and the last are copied with
// each doubled quote written once; a double-byte pair (lead-byte test) is copied whole, a lead
// byte in the last inner place ends the copy. Writes a NUL and returns its address; dst needs
// n - 1 bytes and may equal src. For n < 2 only the NUL is written.
DRVUTIL_API char* strCopyUnquoted(char* dst, const char* src, std::uint32_t n);
DRVUTIL_API char* strCopyUnquoted(char* dst, const char* src);

// In place: when s is enclosed in quote and every inner quote is doubled, moves the inner text to
// the front with the doubled quotes undoubled and returns the new length; otherwise returns n and
// changes nothing. The C-string form writes a NUL at the new length.
DRVUTIL_API std::uint32_t strRemoveQuotes(char* s, std::uint32_t n, char quote);
DRVUTIL_API std::uint32_t strRemoveQuotes(char* s, char quote);

// ---- Searching (pointer into the text, or null) ----

// First character whose first byte is ch; the NUL is never found. strFindAnsi steps by the
// lead-byte test alone.
DRVUTIL_API char* strFind(const char* s, char ch);
DRVUTIL_API char* strFindAnsi(const char* s, char ch);
// Last character whose first byte is ch.
DRVUTIL_API char* strFindReverse(const char* s, char ch);
// First ch outside quoted stretches: a byte equal to q1, q2 or q3 (0: none) opens a stretch that
// only the same byte closes.
DRVUTIL_API char* strFind(const char* s, char ch, char q1, char q2, char q3);
// First occurrence of sub, candidates advancing by whole characters; an empty sub or one longer
// than the text is never found.
DRVUTIL_API char* strFind(const char* s, const char* sub);
DRVUTIL_API char* strFind(const char* s, std::uint32_t sLen, const char* sub, std::uint32_t subLen);
// The same without regard to case (upper-cased working copies); null also when a copy cannot be
// allocated.
DRVUTIL_API char* strFindCi(const char* s, const char* sub);
DRVUTIL_API char* strFindCi(const char* s, std::uint32_t sLen, const char* sub);
DRVUTIL_API char* strFindCi(const char* s, std::uint32_t sLen, const char* sub,
                            std::uint32_t subLen);

// Character classes of strContains and strDoesNotContain.
enum StrClass : std::uint32_t {
  STR_CLASS_LOWER = 0x1,  // a to z
  STR_CLASS_UPPER = 0x2,  // A to Z
  STR_CLASS_DIGIT = 0x4   // 0 to 9
};
// 1 when every character of the n bytes (judged by its first byte) is in set (a C string, may be
// null) or in a selected class; n = 0 gives 1.
DRVUTIL_API int strContains(const char* s, std::uint32_t n, const char* set, std::uint32_t classes);
// 1 when no character of the n bytes is in set or a selected class; n = 0 gives 1.
DRVUTIL_API int strDoesNotContain(const char* s, std::uint32_t n, const char* set,
                                  std::uint32_t classes);

// ---- White space and trimming ----

// The first position at or after p that does not start white space (the ANSI code page's, and
// the ideographic space 0x81 0x40 where 0x81 is a lead byte); end when all of it does.
DRVUTIL_API const char* strSkipSpace(const char* p, const char* end);

// Length without trailing white space (the ANSI code page's, and the ideographic space 0x81 0x40
// where 0x81 is a lead byte). The C-string form writes a NUL where the white space begins.
DRVUTIL_API std::uint32_t strRightTrim(const char* s, std::uint32_t n);
DRVUTIL_API std::uint32_t strRightTrim(char* s);
// The same for blanks (0x20) only.
DRVUTIL_API std::uint32_t strRightTrimBlanks(const char* s, std::uint32_t n);
DRVUTIL_API std::uint32_t strRightTrimBlanks(char* s);

// ---- SQL LIKE ----

// 1 when text matches pattern, with `many` matching any run of characters, `one` any single
// character and `escape` (0: none) making the next pattern byte literal; else 0. Unless
// exactLength, trailing white space of both is ignored. Single bytes compare without regard to
// case unless caseSensitive. One backtrack point: the cost is bounded by text length times
// pattern length.
DRVUTIL_API int strLike(const char* text, std::uint32_t textLen, const char* pattern,
                        std::uint32_t patLen, char many, char one, char escape, int caseSensitive,
                        int exactLength);
DRVUTIL_API int strLike(const char* text, const char* pattern, char many, char one, char escape,
                        int caseSensitive, int exactLength);

// ---- Byte areas ----

DRVUTIL_API std::int16_t memCompareHuge(const void* a, const void* b, std::size_t n);
// Copies n bytes; the areas may overlap.
DRVUTIL_API void memCopyHuge(void* dst, const void* src, std::size_t n);
DRVUTIL_API void memFillHuge(void* dst, unsigned char byte, std::size_t n);

// Plain C names for callers that do not use the C++ ones.
extern "C" {
DRVUTIL_API std::int16_t BUTMMCMP(const void* a, const void* b, std::size_t n);
// Copies n bytes from the last one backwards (a move to a higher, overlapping address).
DRVUTIL_API void BUTMMCPD(void* dst, const void* src, std::size_t n);
DRVUTIL_API void BUTU8FIL(void* dst, unsigned char byte, std::size_t n);
// Exchanges two areas of n bytes (that do not overlap).
DRVUTIL_API void BUTMMSWP(void* a, void* b, std::size_t n);
DRVUTIL_API std::size_t BUTSTLEN(const char* s);
// Copies a C string; returns the address of the NUL written.
DRVUTIL_API char* BUTSTCPY(char* dst, const char* src);
DRVUTIL_API char* BUTSTCAT(char* dst, const char* src);
DRVUTIL_API std::int16_t BUTSTCMP(const char* a, const char* b);
}

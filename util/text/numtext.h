// Decimal and hexadecimal text of numbers and bytes.
//
// Parsing and formatting never depend on the locale: digits are "0" to "9", white space is the
// ANSI code page's (codepage.h) together with the ideographic space 0x81 0x40 where 0x81 is a lead
// byte. The readers fail with a message posted on the calling thread's error list:
//   2701  a number beyond its type's range (parameter: the text, see each reader);
//   2702  anything but white space after the digits (parameter: the text from the first digit);
//   2708  a character that is not a hexadecimal digit (no parameter).
// On failure the output number is not written.
#pragma once

#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// ---- Number to text ----

// Decimal digits of n and a NUL (buf: 11 bytes); returns the digit count. 0 gives "0".
DRVUTIL_API std::uint16_t convert(char* buf, std::uint32_t n);
// A minus sign for negative n, then the digits (buf: 12 bytes); returns the characters written.
DRVUTIL_API std::uint16_t convert(char* buf, std::int32_t n);
// A field of `width` characters and a NUL (buf: width + 1 bytes). At most 10 digit positions are
// used (the last 10 of a wider right-aligned field, the first 10 of a left-aligned one); leading
// zeros are blanks when right-aligned and left out when left-aligned, so 0 gives an all-blank
// field. Returns the number of digits written; 0, with every digit position "*", when n does not
// fit.
DRVUTIL_API std::uint16_t convert(char* buf, std::uint32_t width, std::uint32_t n, int leftAligned);

// ---- Text to number ----

// Leading white space and "+" signs (any mix) are skipped, then digits are read, then trailing
// white space; an empty or blank text gives 0. 2701 carries the text from its first digit.
DRVUTIL_API NxStatus convert(const char* text, std::uint32_t* out);
// A "-" may follow the leading white space; 2701 carries the text behind the blanks and sign.
DRVUTIL_API NxStatus convert(const char* text, std::int32_t* out);
// The narrower readers: 2701 carries the whole text.
DRVUTIL_API NxStatus convert(const char* text, std::uint16_t* out);
DRVUTIL_API NxStatus convert(const char* text, std::int16_t* out);
DRVUTIL_API NxStatus convert(const char* text, std::uint8_t* out);
DRVUTIL_API NxStatus convert(const char* text, std::int8_t* out);
// Counted forms: the first `length` bytes (to a NUL among them), read in place, of any length.
DRVUTIL_API NxStatus convert(const char* text, std::uint32_t length, std::uint16_t* out);
DRVUTIL_API NxStatus convert(const char* text, std::uint32_t length, std::uint32_t* out);

// ---- Hexadecimal ----

// Upper-case hexadecimal of n with leading zeros up to minDigits (at most 19) digits and a NUL
// (buf: 20 bytes); "0" when both are 0. Returns the digit count.
DRVUTIL_API std::uint16_t hexify(char* buf, std::uint32_t n, std::uint16_t minDigits);
inline std::uint16_t hexify(char* buf, int n, int minDigits) {
  return hexify(buf, static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(minDigits));
}
// n bytes to 2n upper-case hexadecimal characters, high nibble first, no NUL. dst may equal src
// (the bytes are expanded from the last one backwards). Returns 2n.
DRVUTIL_API std::uint32_t hexify(char* dst, const void* src, std::uint32_t n);
DRVUTIL_API std::uint32_t hexifyHuge(char* dst, const void* src, std::uint32_t n);
// n bytes to 2n UCS-2 hexadecimal characters (4n bytes), no terminator; dst may equal src.
// Returns 4n.
DRVUTIL_API std::uint32_t wideHexify(void* dst, const void* src, std::uint32_t n);

// n hexadecimal characters (either case) to bytes, two a byte; an odd last character becomes the
// high nibble of a last byte. dst needs (n + 1) / 2 bytes and may equal hex. On a bad character
// posts 2708 and fails, the bytes converted so far left in dst.
DRVUTIL_API NxStatus dehexify(void* dst, const char* hex, std::uint32_t n);
DRVUTIL_API NxStatus dehexifyHuge(void* dst, const char* hex, std::uint32_t n);
// The same, writing every completed byte equal to `doubled` twice (dst needs n bytes); *outLen
// receives the number of bytes written, also on failure.
DRVUTIL_API NxStatus dehexify(void* dst, const char* hex, std::uint32_t n, unsigned char doubled,
                              std::uint32_t* outLen);
// hex is UCS-2 text of n bytes: NUL bytes are skipped, every other byte must be a digit.
DRVUTIL_API NxStatus wideDehexify(void* dst, const void* hex, std::uint32_t n);

// 1 when all n bytes are hexadecimal digits, else 0.
DRVUTIL_API int isHexString(const char* s, std::uint32_t n);

// The texts of the XML writer: values formatted by their SQL types, text escaped for XML 1.0,
// and column names made XML names.
//
// Text arrives as UTF-8; a surrogate pair written as two three-byte sequences (the form the
// framework's UCS-2 conversions give) is joined into one character. What XML cannot carry
// verbatim is written as a character reference: "&", "<", ">", the quotes, CR (which a parser
// would turn into LF) and, in attribute values, TAB and LF (which a parser would turn into
// blanks). Characters that XML 1.0 does not allow at all (the controls other than TAB, LF and
// CR, U+FFFE, U+FFFF, lone surrogates) and bytes that are no UTF-8 become U+FFFD, and the caller
// is told so that it can warn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base_export.h"
#include "memory/ram.h"
#include "xml/xpst.h"

// A growable byte buffer. Appends fail only for memory (the memory error is posted).
class DRVBASE_API XPstBuffer {
 public:
  XPstBuffer() = default;
  ~XPstBuffer();
  XPstBuffer(const XPstBuffer&) = delete;
  XPstBuffer& operator=(const XPstBuffer&) = delete;

  void clear() { m_length = 0; }
  NxStatus append(const char* bytes, std::size_t n);
  NxStatus append(const char* cstr);
  NxStatus append(char c) { return append(&c, 1); }
  NxStatus appendRepeated(char c, std::size_t n);
  const char* data() const { return m_data; }
  std::size_t length() const { return m_length; }

 private:
  NxStatus reserve(std::size_t more);
  char* m_data = nullptr;  // ramAlloc
  std::size_t m_length = 0;
  std::size_t m_capacity = 0;
};

// Where escaped text goes.
enum class XPstPlace { Content, Attribute };

// Appends `n` bytes of UTF-8 text escaped for `place`, then blanks until at least `padTo`
// characters were written (0: no padding). *replaced becomes true when a character had to be
// replaced (it is never set back to false). NxFailure only for memory.
DRVBASE_API NxStatus xpstAppendText(XPstBuffer& out, const char* text, std::size_t n,
                                    XPstPlace place, std::size_t padTo, bool* replaced);

// Appends the XML name of a column: its UTF-8 name with every character that is not an ASCII
// letter, digit, "-", "." or "_" (a digit, "-" or "." also not as the first character) written
// as "_xHHHH_" (six hexadecimal digits for characters beyond U+FFFF), and an "_" that begins
// such a sequence written as "_x005F_", so that the name can be read back. An empty or null
// name is "C" and `number`.
DRVBASE_API NxStatus xpstAppendName(XPstBuffer& out, const char* name, std::uint16_t number);

// Appends the text of a value of `column` (`length` bytes at `data`, as mapSqlTypeToPersistCType
// reads it; text values in UTF-8), escaped for element content:
// - CHAR and the wide CHAR padded with blanks to the column length (characters; at most 65535);
//   the other character types, NUMERIC and DECIMAL as they are;
// - the integers in decimal, BIT "true" or "false";
// - DATE "YYYY-MM-DD", TIME "hh:mm:ss", TIMESTAMP "YYYY-MM-DDThh:mm:ss" (without the fraction);
// - the binary types in upper-case hexadecimal, BINARY filled with "0" to twice the column
//   length (at most 65535 bytes' worth);
// - DOUBLE and FLOAT rounded to 15 significant digits, REAL to 7, leading and trailing zeros
//   removed: the plain form when it takes at most digits + 2 characters (".001", "1234.5",
//   "-.5"), else the exponent form ("1E20", "-1.5E-30"); infinities and NaN as "INF", "-INF" and
//   "NaN".
// 1023 for a type the writer does not write; 1025 to 1028 for a value whose size does not fit
// its type.
DRVBASE_API NxStatus xpstFormatValue(XPstBuffer& out, const XPstColumn& column, const void* data,
                                     std::int64_t length, bool* replaced);

// The text of a floating-point value rounded to `digits` significant digits (15 or 7) by the
// rules of xpstFormatValue, into out[32] with a NUL; returns its length.
DRVBASE_API std::size_t xpstFormatFloat(double value, int digits, char* out);

// The XML writer's texts: escaping, XML names and the formats of the values.
#include "xml/xpst_convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "text/numtext.h"

namespace {

// Turns column values and column names into the UTF-8 text of the document, appended to a growing
// XPstBuffer. xpstFormatValue picks a formatter by SQL type; character, NUMERIC and DECIMAL values
// go to xpstAppendText, which decodes, replaces and escapes character by character. A failure
// leaves in the buffer whatever was appended before it, so the contents are then incomplete.
// Replacing a character is no failure: it sets *replaced, which is not reset here, so the caller
// initialises it and can gather one flag over many values.
constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kStateMemory = 61;
constexpr std::uint32_t kReplacement = 0xFFFD;
// The longest padding of a CHAR or BINARY value: a column length is the server's word, so a
// value never grows without bound because of it.
constexpr std::size_t kMostPadding = 65535;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the character at p (p < end) into *cp and returns its bytes; an invalid sequence is
// one byte of U+FFFD with *valid false. A surrogate pair in two three-byte sequences is one
// character; a lone surrogate is invalid (its three bytes are passed over).
std::size_t decodeUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t* cp,
                       bool* valid) {
  *valid = true;
  // One byte can be read unchecked because p < end; each longer form tests `left` before it
  // touches further bytes.
  const unsigned char b = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  // Lead bytes 0xC0 and 0xC1 are left out because they could only spell an ASCII character in two
  // bytes, an overlong form that UTF-8 forbids.
  if (b >= 0xC2 && b <= 0xDF && left >= 2 && isContinuation(p[1])) {
    *cp = (static_cast<std::uint32_t>(b & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  // After 0xE0 a second byte below 0xA0 would be overlong, giving a value under 0x800 that fits in
  // two bytes.
  if (b >= 0xE0 && b <= 0xEF && left >= 3 && isContinuation(p[1]) && isContinuation(p[2]) &&
      !(b == 0xE0 && p[1] < 0xA0)) {
    const std::uint32_t value = (static_cast<std::uint32_t>(b & 0x0F) << 12) |
                                (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    if (value < 0xD800 || value > 0xDFFF) {
      *cp = value;
      return 3;
    }
    // Joins a high and a low surrogate that were each encoded in three bytes. ED A0 BD ED B8 80
    // gives value 0xD83D and low 0xDE00, so the result is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (value <= 0xDBFF && left >= 6 && p[3] == 0xED && p[4] >= 0xB0 && p[4] <= 0xBF &&
        isContinuation(p[5])) {
      const std::uint32_t low =
          0xD000 | (static_cast<std::uint32_t>(p[4] & 0x3F) << 6) | (p[5] & 0x3F);
      *cp = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      return 6;
    }
    *cp = kReplacement;
    *valid = false;
    return 3;
  }
  // The two exclusions drop overlong forms below 0x10000 (F0 with a second byte under 0x90) and
  // values above 0x10FFFF (F4 with one over 0x8F).
  if (b >= 0xF0 && b <= 0xF4 && left >= 4 && isContinuation(p[1]) && isContinuation(p[2]) &&
      isContinuation(p[3]) && !(b == 0xF0 && p[1] < 0x90) && !(b == 0xF4 && p[1] > 0x8F)) {
    *cp = (static_cast<std::uint32_t>(b & 0x07) << 18) |
          (static_cast<std::uint32_t>(p[1] & 0x3F) << 12) |
          (static_cast<std::uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
  }
  *cp = kReplacement;
  *valid = false;
  // Passing over a single byte lets decoding resume at the next one, so a sequence cut off at the
  // end, such as E2 82, yields two replacements.
  return 1;
}

// The characters XML 1.0 allows.
bool isXmlChar(std::uint32_t cp) {
  // Besides most control characters this shuts out the surrogates and U+FFFE and U+FFFF, which can
  // be encoded in UTF-8 but are not XML characters.
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Expects a code point up to 0x10FFFF that is no surrogate, which its callers ensure by decoding
// and isXmlChar. U+20AC takes the three-byte branch and becomes E2 82 AC.
NxStatus appendUtf8(XPstBuffer& out, std::uint32_t cp) {
  char bytes[4];
  std::size_t n = 0;
  if (cp < 0x80) {
    bytes[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out.append(bytes, n);
}

// The reference that stands for a character in `place`, or null when it is written as itself.
const char* referenceOf(std::uint32_t cp, XPstPlace place) {
  switch (cp) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    // Escaping ">" everywhere also keeps the sequence "]]>", which XML forbids in content, from
    // appearing.
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    // A parser turns a literal carriage return into a line feed, so only a reference brings it
    // back unchanged.
    case '\r':
      return "&#13;";
    // Attribute normalisation would turn a literal tab or line feed into a space; in element
    // content both survive as they are.
    case '\t':
      return place == XPstPlace::Attribute ? "&#9;" : nullptr;
    case '\n':
      return place == XPstPlace::Attribute ? "&#10;" : nullptr;
    default:
      return nullptr;
  }
}

bool isAsciiLetter(std::uint32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}

// Four hexadecimal digits, or six above 0xFFFF: a space becomes _x0020_ and U+1F600 becomes
// _x01F600_.
NxStatus appendNameEscape(XPstBuffer& out, std::uint32_t cp) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, cp > 0xFFFF ? "_x%06X_" : "_x%04X_",
                              static_cast<unsigned>(cp));
  return out.append(text, static_cast<std::size_t>(n));
}

NxStatus postGeneral(std::uint16_t message) {
  addOdbcError(kStateGeneral, message);
  return NxFailure;
}

// A value of type T from bytes that need not be aligned.
template <typename T>
T load(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Guards the default case of xpstFormatValue, so its list has to match the switch in
// formatInteger.
bool isIntegerType(std::int32_t sqlType) {
  return sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT ||
         sqlType == SQL_BIGINT || sqlType == SQL_BIT;
}

NxStatus formatInteger(XPstBuffer& out, const XPstColumn& column, const void* data,
                       std::int64_t length) {
  std::int64_t size = 0;
  switch (column.sqlType) {
    case SQL_INTEGER:
      size = 4;
      break;
    case SQL_SMALLINT:
      size = 2;
      break;
    case SQL_TINYINT:
    case SQL_BIT:
      size = 1;
      break;
    case SQL_BIGINT:
      size = 8;
      break;
    default:
      return postGeneral(XPstMsg::NotIntegerType);
  }
  // The size must match exactly, because load reads that many bytes whatever `length` says.
  if (length != size) return postGeneral(XPstMsg::NotIntegerType);
  if (column.sqlType == SQL_BIT) {
    return out.append(*static_cast<const unsigned char*>(data) != 0 ? "true" : "false");
  }
  char text[24];
  int n = 0;
  if (column.isUnsigned) {
    // The conditional widens the loaded value without changing it: the byte FF prints as 255 here
    // and as -1 in the signed branch.
    const std::uint64_t value = size == 8   ? load<std::uint64_t>(data)
                                : size == 4 ? load<std::uint32_t>(data)
                                : size == 2 ? load<std::uint16_t>(data)
                                            : load<std::uint8_t>(data);
    n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  } else {
    const std::int64_t value = size == 8   ? load<std::int64_t>(data)
                               : size == 4 ? load<std::int32_t>(data)
                               : size == 2 ? load<std::int16_t>(data)
                                           : load<std::int8_t>(data);
    n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  }
  return out.append(text, static_cast<std::size_t>(n));
}

NxStatus formatDateTime(XPstBuffer& out, const XPstColumn& column, const void* data,
                        std::int64_t length) {
  char text[64];
  int n = 0;
  // Type and length must both fit before the copy; a date column with the length of a timestamp
  // falls through to the error.
  if (column.sqlType == SQL_TYPE_DATE && length == sizeof(SQL_DATE_STRUCT)) {
    SQL_DATE_STRUCT d;
    std::memcpy(&d, data, sizeof d);
    n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  } else if (column.sqlType == SQL_TYPE_TIME && length == sizeof(SQL_TIME_STRUCT)) {
    SQL_TIME_STRUCT t;
    std::memcpy(&t, data, sizeof t);
    n = std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  } else if (column.sqlType == SQL_TYPE_TIMESTAMP && length == sizeof(SQL_TIMESTAMP_STRUCT)) {
    SQL_TIMESTAMP_STRUCT s;
    std::memcpy(&s, data, sizeof s);
    n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", s.year, s.month, s.day,
                      s.hour, s.minute, s.second);
  } else {
    return postGeneral(XPstMsg::NotDateTimeType);
  }
  return out.append(text, static_cast<std::size_t>(n));
}

NxStatus formatFloating(XPstBuffer& out, const XPstColumn& column, const void* data,
                        std::int64_t length) {
  double value = 0;
  // Widening a float to double exposes digits it never held: 0.1f becomes 0.10000000149. Rounding
  // REAL to 7 digits brings back ".1".
  int digits = 15;
  if (column.sqlType == SQL_REAL && length == sizeof(float)) {
    float f = 0;
    std::memcpy(&f, data, sizeof f);
    value = f;
    digits = 7;
  } else if ((column.sqlType == SQL_DOUBLE || column.sqlType == SQL_FLOAT) &&
             length == sizeof(double)) {
    std::memcpy(&value, data, sizeof value);
  } else {
    return postGeneral(XPstMsg::NotFloatType);
  }
  char text[32];
  const std::size_t n = xpstFormatFloat(value, digits, text);
  return out.append(text, n);
}

NxStatus formatBinary(XPstBuffer& out, const XPstColumn& column, const void* data,
                      std::int64_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  char hex[512];
  std::int64_t done = 0;
  while (done < length) {
    // Each byte gives two hexadecimal digits, so 256 bytes fill `hex` exactly. A value of 300
    // bytes goes out as pieces of 256 and 44.
    const std::int64_t piece = length - done < 256 ? length - done : 256;
    const std::uint32_t n = hexify(hex, bytes + done, static_cast<std::uint32_t>(piece));
    if (out.append(hex, n) != NxSuccess) return NxFailure;
    done += piece;
  }
  if (column.sqlType == SQL_BINARY) {
    // The column length counts bytes here, and each missing byte is two zeros: 2 bytes in a
    // BINARY(4) column get four "0" characters. The limit applies to the padded size and never
    // shortens the value itself.
    const std::size_t want = column.length < kMostPadding ? column.length : kMostPadding;
    const auto have = static_cast<std::size_t>(length);
    if (have < want) return out.appendRepeated('0', (want - have) * 2);
  }
  return NxSuccess;
}

}  // namespace

XPstBuffer::~XPstBuffer() { ramFreeIfSet(m_data); }

NxStatus XPstBuffer::reserve(std::size_t more) {
  // m_length never exceeds m_capacity, so the subtraction cannot wrap; the appends rely on this
  // and raise m_length only after reserving.
  if (m_capacity - m_length >= more) return NxSuccess;
  std::size_t wanted = m_capacity < 256 ? 256 : m_capacity;
  // Capacity doubles from at least 256. With 200 of 256 bytes used and 100 more needed, 56 are
  // free, so it grows to 512. The bound inside stops the doubling long before a 64-bit size could
  // overflow.
  while (wanted - m_length < more) {
    if (wanted > (static_cast<std::size_t>(1) << 40)) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    wanted *= 2;
  }
  // The resize works on a copy of the pointer, so m_data and m_capacity change together and only
  // after success.
  void* grown = m_data;
  if (ramResize(&grown, wanted) != NxSuccess) {
    addOdbcError(kStateMemory, XPstMsg::NoMemory);
    return NxFailure;
  }
  m_data = static_cast<char*>(grown);
  m_capacity = wanted;
  return NxSuccess;
}

// `bytes` must not point into this buffer, since reserve may move the storage before the copy.
NxStatus XPstBuffer::append(const char* bytes, std::size_t n) {
  // An empty append returns early, as memcpy may not be given the null m_data of a buffer that has
  // not grown yet.
  if (n == 0) return NxSuccess;
  if (reserve(n) != NxSuccess) return NxFailure;
  std::memcpy(m_data + m_length, bytes, n);
  m_length += n;
  return NxSuccess;
}

NxStatus XPstBuffer::append(const char* cstr) { return append(cstr, std::strlen(cstr)); }

NxStatus XPstBuffer::appendRepeated(char c, std::size_t n) {
  if (n == 0) return NxSuccess;
  if (reserve(n) != NxSuccess) return NxFailure;
  std::memset(m_data + m_length, c, n);
  m_length += n;
  return NxSuccess;
}

// Padding counts characters, not bytes: a two-byte letter, a reference such as &amp; and a
// replacement each count as one. "é" padded to 3 gets two spaces. Text already longer than padTo
// is written whole.
NxStatus xpstAppendText(XPstBuffer& out, const char* text, std::size_t n, XPstPlace place,
                        std::size_t padTo, bool* replaced) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + n;
  std::size_t characters = 0;
  while (p < end) {
    // A run of plain ASCII goes in one piece.
    const unsigned char* run = p;
    while (run < end && *run >= 0x20 && *run < 0x80 && referenceOf(*run, place) == nullptr) ++run;
    if (run > p) {
      if (out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p)) !=
          NxSuccess) {
        return NxFailure;
      }
      characters += static_cast<std::size_t>(run - p);
      p = run;
      continue;
    }
    std::uint32_t cp = 0;
    bool valid = true;
    p += decodeUtf8(p, end, &cp, &valid);
    ++characters;
    if (!valid || !isXmlChar(cp)) {
      *replaced = true;
      if (appendUtf8(out, kReplacement) != NxSuccess) return NxFailure;
      continue;
    }
    if (const char* reference = referenceOf(cp, place)) {
      if (out.append(reference) != NxSuccess) return NxFailure;
    } else if (appendUtf8(out, cp) != NxSuccess) {
      return NxFailure;
    }
  }
  if (padTo > kMostPadding) padTo = kMostPadding;
  return characters < padTo ? out.appendRepeated(' ', padTo - characters) : NxSuccess;
}

// Only ASCII letters, digits, "_", "-" and "." can stay as they are; everything else is escaped,
// including letters such as "é" (_x00E9_). A digit, "-" or "." is also escaped in first place,
// where XML does not allow it: "1st" becomes _x0031_st. An invalid byte becomes _xFFFD_.
NxStatus xpstAppendName(XPstBuffer& out, const char* name, std::uint16_t number) {
  if (name == nullptr || name[0] == '\0') {
    char text[8];
    convert(text, static_cast<std::uint32_t>(number));
    return out.append('C') == NxSuccess ? out.append(text) : NxFailure;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* end = p + std::strlen(name);
  bool first = true;
  while (p < end) {
    std::uint32_t cp = 0;
    bool valid = true;
    const std::size_t n = decodeUtf8(p, end, &cp, &valid);
    const bool nameChar = isAsciiLetter(cp) || cp == '_' ||
                          (!first && ((cp >= '0' && cp <= '9') || cp == '-' || cp == '.'));
    // An "_" before "x" would read as the start of an escape.
    const bool escapeLike = cp == '_' && p + 1 < end && p[1] == 'x';
    NxStatus status = NxSuccess;
    if (nameChar && !escapeLike) {
      status = out.append(static_cast<char>(cp));
    } else {
      status = appendNameEscape(out, cp);
    }
    if (status != NxSuccess) return NxFailure;
    p += n;
    first = false;
  }
  return NxSuccess;
}

// Writes the shortest form of the rounded value, plain or with an exponent. `out` must hold 32
// bytes, the size assumed by the last snprintf.
std::size_t xpstFormatFloat(double value, int digits, char* out) {
  if (std::isnan(value)) {
    std::strcpy(out, "NaN");
    return 3;
  }
  if (std::isinf(value)) {
    std::strcpy(out, value < 0 ? "-INF" : "INF");
    return std::strlen(out);
  }
  // The digits rounded to `digits` significant ones and the exponent of the first.
  char scientific[40];
  // Rounding can carry into the exponent: 9.9999999 at 7 digits prints as 1.000000e+01. That is
  // why the exponent is read back from this text.
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
  char mantissa[24];
  std::size_t d = 0;
  const char* s = scientific;
  const bool negative = *s == '-';
  if (negative) ++s;
  // Keeping only digits also drops the decimal separator, whichever one the C locale prints.
  for (; *s != '\0' && *s != 'e'; ++s) {
    if (*s >= '0' && *s <= '9' && d < sizeof mantissa - 1) mantissa[d++] = *s;
  }
  const int exponent = *s == 'e' ? atoi(s + 1) : 0;
  // Leading zeros are only those of zero itself; trailing zeros go.
  std::size_t lead = 0;
  while (lead < d && mantissa[lead] == '0') ++lead;
  // Negative zero ends here too and is written as "0" without its sign.
  if (lead == d) {
    std::strcpy(out, "0");
    return 1;
  }
  while (d > lead && mantissa[d - 1] == '0') --d;
  const char* digitsOf = mantissa + lead;
  const auto count = static_cast<int>(d - lead);
  const int point = exponent + 1 - static_cast<int>(lead);  // digits before the decimal point

  std::size_t n = 0;
  if (negative) out[n++] = '-';
  // The length the plain form would have. 1234.5 has point 4 and count 5, giving 4 + 1 + 1 = 6;
  // 0.00125 has point -2 and count 3, giving 1 + 2 + 3 = 6 for ".00125".
  const int plainLength =
      (negative ? 1 : 0) +
      (point > 0 ? point + (count > point ? 1 + count - point : 0) : 1 - point + count);
  // With 7 digits the limit is 9 characters, sign included: 1e8 is written as 100000000, but 1e9
  // as 1E9 and -1e8 as -1E8.
  if (plainLength <= digits + 2) {
    if (point > 0) {
      // Positions past the stored digits are refilled with the zeros trimmed earlier: digits "15"
      // with point 4 give 1500.
      for (int i = 0; i < point; ++i) out[n++] = i < count ? digitsOf[i] : '0';
      if (count > point) {
        out[n++] = '.';
        for (int i = point; i < count; ++i) out[n++] = digitsOf[i];
      }
    } else {
      out[n++] = '.';
      for (int i = 0; i < -point; ++i) out[n++] = '0';
      for (int i = 0; i < count; ++i) out[n++] = digitsOf[i];
    }
    out[n] = '\0';
    return n;
  }
  out[n++] = digitsOf[0];
  if (count > 1) {
    out[n++] = '.';
    for (int i = 1; i < count; ++i) out[n++] = digitsOf[i];
  }
  n += static_cast<std::size_t>(std::snprintf(out + n, 32 - n, "E%d", point - 1));
  return n;
}

// NULL has to be handled before this call: a length of -1 would turn into a huge size in the casts
// below.
NxStatus xpstFormatValue(XPstBuffer& out, const XPstColumn& column, const void* data,
                         std::int64_t length, bool* replaced) {
  const std::int32_t type = column.sqlType;
  switch (type) {
    case SQL_CHAR:
    case SQL_WCHAR:
      // Fixed-length types are padded to the column length; the varying types and the decimal
      // texts below pass 0 for no padding.
      return xpstAppendText(out, static_cast<const char*>(data), static_cast<std::size_t>(length),
                            XPstPlace::Content, column.length, replaced);
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return xpstAppendText(out, static_cast<const char*>(data), static_cast<std::size_t>(length),
                            XPstPlace::Content, 0, replaced);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return formatBinary(out, column, data, length);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return formatFloating(out, column, data, length);
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return formatDateTime(out, column, data, length);
    default:
      if (isIntegerType(type)) return formatInteger(out, column, data, length);
      addOdbcError(kStateGeneral, XPstMsg::UnsupportedType) << type;
      return NxFailure;
  }
}

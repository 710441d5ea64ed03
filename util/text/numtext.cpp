/*
 * Turns numbers into decimal or hexadecimal text and back, and bytes into hexadecimal characters
 * and back. The decimal readers first work out where the text ends, then go through readUnsigned,
 * the one digit parser; the signed and narrow readers wrap it and add their own range checks.
 * Because the parser works on a begin and end pointer, counted texts are read in place without a
 * copy. The calls that turn hexadecimal characters back into bytes share one loop, dehexifyBytes.
 * Nothing is kept between calls; failures are posted to the error list.
 */
#include "text/numtext.h"

#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "text/nxstring.h"
#include "errors/err.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

constexpr char kHexDigits[] = "0123456789ABCDEF";

// End of a counted text: its length, or its first NUL.
const char* textEnd(const char* text, std::uint32_t length) {
  // The search covers just the counted bytes, so a counted text needs no NUL of its own.
  const void* nul = std::memchr(text, 0, length);
  return nul == nullptr ? text + length : static_cast<const char*>(nul);
}

const char* cstrEnd(const char* text) { return text + std::strlen(text); }

// Posts the message with the text from `from` to `end` as its parameter, trailing white space
// included, and returns NxFailure so that callers can report and leave in one statement.
NxStatus fail(std::uint32_t message, const char* from, const char* end) {
  errPostMessage(static_cast<std::uint16_t>(message))
      << NxSubString(from, static_cast<std::uint32_t>(end - from));
  return NxFailure;
}

// Having no digits is not an error in itself: "" and " + " give 0. "abc" also stops with value 0,
// but then fails with 2702 because the rest is not white space.
NxStatus readUnsigned(const char* text, const char* end, std::uint32_t* out) {
  const char* p = text;
  // Ends after a pass that moves nothing. For " + +7" the first two passes each take a blank and a
  // plus, and the third stays on the 7.
  for (const char* q = nullptr; p != q;) {  // white space and plus signs in any mix
    q = p;
    p = strSkipSpace(p, end);
    if (p < end && *p == '+') ++p;
  }
  const char* digits = p;
  std::uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    std::uint32_t digit = static_cast<std::uint32_t>(*p - '0');
    // Checked before multiplying, since value * 10 + digit would wrap. 429496729 may still take a
    // digit up to 5, giving 4294967295; "4294967296" arrives here with digit 6 and fails. Leading
    // zeros do no harm.
    if (value > 429496728 && !(value == 429496729 && digit <= 5)) return fail(2701, digits, end);
    value = value * 10 + digit;
  }
  if (strSkipSpace(p, end) != end) return fail(2702, digits, end);
  *out = value;
  return NxSuccess;
}

// Takes at most one minus sign and leaves the rest to readUnsigned, which still skips blanks and
// plus signs: "- +5" gives -5, while "--5" fails with 2702.
NxStatus readSigned(const char* text, const char* end, std::int32_t* out) {
  const char* p = strSkipSpace(text, end);
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint32_t magnitude = 0;
  if (readUnsigned(p, end, &magnitude) != NxSuccess) return NxFailure;
  // The negative side reaches one further: 2147483648 is accepted only after a minus sign. The
  // unsigned subtraction below then yields the bit pattern of -2147483648 without negating a
  // signed value that has no positive counterpart.
  if (magnitude > 2147483647u && !(negative && magnitude == 2147483648u)) return fail(2701, p, end);
  *out =
      negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
  return NxSuccess;
}

// Reads at full width first, so that 65536 is seen as too large for 16 bits instead of being cut
// to 0. A number beyond 32 bits has already been reported by readUnsigned, and no second message
// is posted.
template <typename T>
NxStatus readNarrowUnsigned(const char* text, const char* end, T* out, std::uint32_t max) {
  std::uint32_t value = 0;
  if (readUnsigned(text, end, &value) != NxSuccess) return NxFailure;
  if (value > max) return fail(2701, text, end);
  *out = static_cast<T>(value);
  return NxSuccess;
}

// Same scheme on top of readSigned; both bounds are inclusive, so with -128 and 127 the text
// "-129" fails.
template <typename T>
NxStatus readNarrowSigned(const char* text, const char* end, T* out, std::int32_t min,
                          std::int32_t max) {
  std::int32_t value = 0;
  if (readSigned(text, end, &value) != NxSuccess) return NxFailure;
  if (value < min || value > max) return fail(2701, text, end);
  *out = static_cast<T>(value);
  return NxSuccess;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits of `hex` (n bytes; with `skipNul` NUL bytes are passed over) to bytes; a byte equal
// to `doubled` (when doubling) is written twice. Digits are read before the byte they make is
// written, so dst may equal hex.
NxStatus dehexifyBytes(unsigned char* dst, const unsigned char* hex, std::uint32_t n, bool skipNul,
                       int doubled, std::uint32_t* outLen) {
  std::uint32_t written = 0;
  // -1 means that the next digit starts a new byte. For "4A7" the 4 waits, A completes 0x4A, and
  // the 7 is still waiting when the loop ends.
  int high = -1;  // the pending high nibble
  NxStatus status = NxSuccess;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Skipping happens before pairing, so a NUL between two digits does not split their byte.
    if (skipNul && hex[i] == 0) continue;
    int v = hexValue(hex[i]);
    if (v < 0) {
      errPostMessage(2708);
      status = NxFailure;
      break;
    }
    if (high < 0) {
      high = v;
      continue;
    }
    auto byte = static_cast<unsigned char>(high << 4 | v);
    high = -1;
    dst[written++] = byte;
    // `doubled` is an int so that -1 can mean no doubling while all byte values 0 to 255 stay
    // usable. Two digits give at most two bytes, so even then writing does not overtake reading in
    // place.
    if (doubled >= 0 && byte == doubled) dst[written++] = byte;
  }
  // An odd last digit fills the high nibble: the 7 of "4A7" becomes 0x70. This byte is not
  // doubled, and after a bad character a waiting digit is dropped.
  if (status == NxSuccess && high >= 0) dst[written++] = static_cast<unsigned char>(high << 4);
  if (outLen != nullptr) *outLen = written;
  return status;
}

}  // namespace

// Collects digits from the lowest up and copies them out reversed. The do loop runs at least once,
// which is what gives "0" for 0; ten places hold the largest value, 4294967295.
std::uint16_t convert(char* buf, std::uint32_t n) {
  char digits[10];
  std::uint16_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (std::uint16_t i = 0; i < count; ++i) buf[i] = digits[count - 1 - i];
  buf[count] = '\0';
  return count;
}

std::uint16_t convert(char* buf, std::int32_t n) {
  if (n >= 0) return convert(buf, static_cast<std::uint32_t>(n));
  buf[0] = '-';
  // Subtracting as unsigned gives the magnitude of -2147483648 too, where -n would overflow.
  return static_cast<std::uint16_t>(1 + convert(buf + 1, 0u - static_cast<std::uint32_t>(n)));
}

// Width 6 and n 42 give four blanks and "42", or "42" and four blanks when left-aligned. Width 3
// and n 12345 give "***". A return of 0 can thus mean either n = 0 or no fit; the stars tell them
// apart.
std::uint16_t convert(char* buf, std::uint32_t width, std::uint32_t n, int leftAligned) {
  std::memset(buf, ' ', width);
  buf[width] = '\0';
  std::uint32_t field = width < 10 ? width : 10;
  // With width 12 and right alignment the field starts at buf + 2, and 42 lands in the last two
  // places.
  char* start = (width > 10 && !leftAligned) ? buf + (width - 10) : buf;
  char digits[11];
  // Zero counts as having no digits, so the copy below moves nothing and the field stays blank.
  std::uint16_t count = n == 0 ? 0 : convert(digits, n);
  if (count > field) {
    std::memset(start, '*', field);
    return 0;
  }
  std::memcpy(leftAligned ? start : start + (field - count), digits, count);
  return count;
}

NxStatus convert(const char* text, std::uint32_t* out) {
  return readUnsigned(text, cstrEnd(text), out);
}

NxStatus convert(const char* text, std::int32_t* out) {
  return readSigned(text, cstrEnd(text), out);
}

NxStatus convert(const char* text, std::uint16_t* out) {
  return readNarrowUnsigned(text, cstrEnd(text), out, 65535);
}

NxStatus convert(const char* text, std::int16_t* out) {
  return readNarrowSigned(text, cstrEnd(text), out, -32768, 32767);
}

NxStatus convert(const char* text, std::uint8_t* out) {
  return readNarrowUnsigned(text, cstrEnd(text), out, 255);
}

NxStatus convert(const char* text, std::int8_t* out) {
  return readNarrowSigned(text, cstrEnd(text), out, -128, 127);
}

NxStatus convert(const char* text, std::uint32_t length, std::uint16_t* out) {
  return readNarrowUnsigned(text, textEnd(text, length), out, 65535);
}

NxStatus convert(const char* text, std::uint32_t length, std::uint32_t* out) {
  return readUnsigned(text, textEnd(text, length), out);
}

std::uint16_t hexify(char* buf, std::uint32_t n, std::uint16_t minDigits) {
  // Keeps the digits and the NUL within the 20 bytes callers provide; a negative minDigits given
  // to the int overload becomes a large value and is cut here as well.
  if (minDigits > 19) minDigits = 19;
  char digits[8];
  std::uint16_t count = 0;
  for (; n != 0; n >>= 4) digits[count++] = kHexDigits[n & 0xF];
  std::uint16_t total = count > minDigits ? count : minDigits;
  if (total == 0) total = 1;  // "0"
  // For n = 0x1F and minDigits 4, count is 2 and total 4, so two zeros come first: "001F".
  std::uint16_t zeros = static_cast<std::uint16_t>(total - count);
  std::memset(buf, '0', zeros);
  for (std::uint16_t i = 0; i < count; ++i) buf[zeros + i] = digits[count - 1 - i];
  buf[total] = '\0';
  return total;
}

std::uint32_t hexify(char* dst, const void* src, std::uint32_t n) {
  const auto* bytes = static_cast<const unsigned char*>(src);
  // From the last byte backwards: in place, each byte is read before its place is written.
  for (std::uint32_t i = n; i-- > 0;) {
    unsigned char b = bytes[i];
    dst[2 * i] = kHexDigits[b >> 4];
    dst[2 * i + 1] = kHexDigits[b & 0xF];
  }
  return 2 * n;
}

std::uint32_t hexifyHuge(char* dst, const void* src, std::uint32_t n) {
  return hexify(dst, src, n);
}

// Each character is written low byte first, its high byte 0: 0x4A becomes '4', 0, 'A', 0. Going
// backwards lets dst equal src, as in hexify.
std::uint32_t wideHexify(void* dst, const void* src, std::uint32_t n) {
  const auto* bytes = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  for (std::uint32_t i = n; i-- > 0;) {
    unsigned char b = bytes[i];
    out[4 * i] = static_cast<unsigned char>(kHexDigits[b >> 4]);
    out[4 * i + 1] = 0;
    out[4 * i + 2] = static_cast<unsigned char>(kHexDigits[b & 0xF]);
    out[4 * i + 3] = 0;
  }
  return 4 * n;
}

NxStatus dehexify(void* dst, const char* hex, std::uint32_t n) {
  return dehexifyBytes(static_cast<unsigned char*>(dst),
                       reinterpret_cast<const unsigned char*>(hex), n, false, -1, nullptr);
}

NxStatus dehexifyHuge(void* dst, const char* hex, std::uint32_t n) { return dehexify(dst, hex, n); }

// As an unsigned char, `doubled` can't become -1, so this form always doubles, for the value 0
// too.
NxStatus dehexify(void* dst, const char* hex, std::uint32_t n, unsigned char doubled,
                  std::uint32_t* outLen) {
  return dehexifyBytes(static_cast<unsigned char*>(dst),
                       reinterpret_cast<const unsigned char*>(hex), n, false, doubled, outLen);
}

// n counts bytes, not characters: the four bytes '4', 0, 'A', 0 make the single byte 0x4A.
NxStatus wideDehexify(void* dst, const void* hex, std::uint32_t n) {
  return dehexifyBytes(static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(hex), n,
                       true, -1, nullptr);
}

// An empty text gives 1, and an odd number of digits is accepted. No message is posted.
int isHexString(const char* s, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (hexValue(ub(s[i])) < 0) return 0;
  }
  return 1;
}

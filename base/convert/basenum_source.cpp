// Sources into the decimal work form: number text, packed decimals, digit records, integers and
// doubles.
#include <charconv>
#include <cstring>

#include "convert/basenum_work.h"
#include "text/but.h"
#include "codepage/codepage.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// End of the text without its trailing white space. Only a last byte that is white space or the
// second byte of an ideographic space can start a trim, so most texts need no walk.
const char* trimEnd(const char* text, const char* end) {
  if (end == text) return end;
  unsigned char last = ub(end[-1]);
  if (!cpIsSpace(last) && last != 0x40) return end;
  return text + strRightTrim(text, static_cast<std::uint32_t>(end - text));
}

// The exponent after "e": an optional sign and one to four digits, nothing else.
bool readExponent(const char* p, const char* end, std::int32_t* out) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end) return false;
  std::int32_t value = 0;
  for (; p < end; ++p) {
    if (!isDigit(*p)) return false;
    value = value * 10 + (*p - '0');
  }
  *out = negative ? -value : value;
  return true;
}

// Stores the point position, refusing one beyond the record's 16-bit field.
BaseConvOutcome setPoint(BaseDecimalDigitRecord* work, std::int64_t point) {
  if (point < INT16_MIN || point > INT16_MAX) return BaseConvOutOfRange;
  work->exponent = static_cast<std::int16_t>(point);
  return BaseConvOk;
}

}  // namespace

void baseTrimSpace(const char** begin, const char** end) {
  *end = trimEnd(*begin, *end);
  *begin = strSkipSpace(*begin, *end);
}

BaseConvOutcome baseTextToWork(const char* text, SQLLEN length, BaseDecimalDigitRecord* work) {
  if (text == nullptr || length <= 0) return BaseConvBadValue;
  const char* p = text;
  const char* end = text + length;
  baseTrimSpace(&p, &end);
  if (p == end) return BaseConvBadValue;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p = strSkipSpace(p + 1, end);
  }

  // Leading zeros are skipped (after the point they lower the point position); zeros after a
  // significant digit are held back until another significant digit follows, so trailing zeros
  // are only counted.
  std::int32_t count = 0;
  std::int64_t heldZeros = 0;
  std::int64_t point = 0;
  std::int32_t exponent = 0;
  bool seenPoint = false;
  bool seenDigit = false;
  for (; p < end; ++p) {
    char ch = *p;
    if (isDigit(ch)) {
      seenDigit = true;
      if (ch == '0' && count == 0) {
        if (seenPoint) --point;
        continue;
      }
      if (!seenPoint) ++point;
      if (ch == '0') {
        ++heldZeros;
        continue;
      }
      if (count + heldZeros + 1 > BaseWorkTextMaxDigits) return BaseConvBadValue;
      for (; heldZeros > 0; --heldZeros) work->digits[count++] = '0';
      work->digits[count++] = ch;
    } else if (ch == '.') {
      if (seenPoint) return BaseConvBadValue;
      seenPoint = true;
    } else if ((ch == 'e' || ch == 'E') && end - (p + 1) <= 4) {
      if (!seenDigit || !readExponent(p + 1, end, &exponent)) return BaseConvBadValue;
      break;
    } else {
      return BaseConvBadValue;
    }
  }
  if (!seenDigit) return BaseConvBadValue;
  work->flags = 0;
  if (count == 0) {
    baseWorkSetZero(work);
    return BaseConvOk;
  }
  work->digitCount = static_cast<std::int16_t>(count);
  if (negative) work->flags |= BaseDigitNegative;
  return setPoint(work, point + exponent);
}

BaseConvOutcome basePackedToWork(const unsigned char* bytes, SQLLEN length, std::int16_t scale,
                                 BaseDecimalDigitRecord* work) {
  if (bytes == nullptr || length <= 0) return BaseConvBadValue;
  const std::int64_t nibbles = 2 * static_cast<std::int64_t>(length) - 1;
  std::int64_t point = nibbles - scale;
  std::int32_t count = 0;
  std::int64_t heldZeros = 0;
  for (std::int64_t i = 0; i < nibbles; ++i) {
    unsigned digit = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    if (digit > 9) return BaseConvBadValue;
    if (digit == 0) {
      if (count == 0)
        --point;
      else
        ++heldZeros;
      continue;
    }
    if (count + heldZeros + 1 > static_cast<std::int64_t>(BaseDigitRecordMaxDigits)) {
      return BaseConvOutOfRange;
    }
    for (; heldZeros > 0; --heldZeros) work->digits[count++] = '0';
    work->digits[count++] = static_cast<char>('0' + digit);
  }
  work->flags = 0;
  if (count == 0) {
    baseWorkSetZero(work);
    return BaseConvOk;
  }
  work->digitCount = static_cast<std::int16_t>(count);
  if ((bytes[length - 1] & 0x0F) == 0x0D) work->flags |= BaseDigitNegative;
  return setPoint(work, point);
}

BaseConvOutcome baseRecordToWork(const BaseDecimalDigitRecord* record,
                                 BaseDecimalDigitRecord* work) {
  std::int32_t n = record->digitCount;
  if (n < 1 || n > static_cast<std::int32_t>(BaseDigitRecordMaxDigits)) return BaseConvBadValue;
  const char* d = record->digits;
  std::int32_t first = 0;
  while (first < n && (d[first] == '0' || d[first] == ' ')) ++first;
  std::int32_t last = n;
  while (last > first && d[last - 1] == '0') --last;
  for (std::int32_t i = first; i < last; ++i) {
    if (!isDigit(d[i])) return BaseConvBadValue;
  }
  work->flags = record->flags & (BaseDigitNegative | BaseDigitApproximate);
  if (first == last) {
    baseWorkSetZero(work);
    return BaseConvOk;
  }
  work->digitCount = static_cast<std::int16_t>(last - first);
  std::memmove(work->digits, d + first, static_cast<std::size_t>(last - first));
  return setPoint(work, static_cast<std::int64_t>(record->exponent) - first);
}

void baseIntegerToWork(bool negative, std::uint64_t magnitude, BaseDecimalDigitRecord* work) {
  work->flags = 0;
  if (magnitude == 0) {
    baseWorkSetZero(work);
    return;
  }
  char* end = std::to_chars(work->digits, work->digits + 20, magnitude).ptr;
  std::int32_t n = static_cast<std::int32_t>(end - work->digits);
  work->exponent = static_cast<std::int16_t>(n);
  while (work->digits[n - 1] == '0') --n;
  work->digitCount = static_cast<std::int16_t>(n);
  if (negative) work->flags |= BaseDigitNegative;
}

void baseDoubleToWork(double value, int significant, BaseDecimalDigitRecord* work) {
  // "d.ddde+XX": the shortest exact decimal rounding the double's binary value to the digits
  // asked for; std::to_chars does not look at the locale.
  char text[40];
  char* end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, significant - 1)
          .ptr;
  const char* p = text;
  work->flags = BaseDigitApproximate;
  if (*p == '-') {
    work->flags |= BaseDigitNegative;
    ++p;
  }
  std::int32_t n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') work->digits[n++] = *p;
  }
  std::int32_t exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  while (n > 0 && work->digits[n - 1] == '0') --n;
  if (n == 0) {
    baseWorkSetZero(work);
    return;
  }
  work->digitCount = static_cast<std::int16_t>(n);
  work->exponent = static_cast<std::int16_t>(exponent + 1);
}

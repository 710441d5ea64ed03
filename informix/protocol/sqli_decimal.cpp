#include <cstring>

#include "sqli_base100.h"
#include "sqli_values.h"

SQLIStatus sqliDecodeBase100(const std::uint8_t* bytes, std::uint32_t n, SQLIBase100* out) {
  if (n == 0 || bytes[0] == 0) return SQLI_FAILED;
  const std::uint8_t head = bytes[0];
  out->negative = (head & 0x80) == 0;
  out->exponent = (out->negative ? (head & 0x7F) ^ 0x7F : head & 0x7F) - 64;
  // The last nonzero byte ends the digits; what follows pads the value to its width.
  std::uint32_t last = n - 1;
  while (last > 0 && bytes[last] == 0) --last;
  const std::uint32_t count = last;
  if (count > SQLI_BASE100_MAX_DIGITS) return SQLI_FAILED;
  out->count = static_cast<int>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const int b = bytes[1 + i];
    int digit = b;
    if (out->negative) digit = (i + 1 == count ? 100 : 99) - b;
    if (digit < 0 || digit > 99) return SQLI_FAILED;
    out->digits[i] = static_cast<std::uint8_t>(digit);
  }
  if (out->negative && count == 0) out->negative = false;  // no digits: zero has no sign
  return SQLI_SUCCESS;
}

std::uint32_t sqliBase100Bytes(std::uint8_t* out, bool negative, int exponent,
                               const std::uint8_t* digits, int count) {
  const auto biased = static_cast<std::uint8_t>(exponent + 64);
  out[0] = negative ? biased ^ 0x7F : biased | 0x80;
  for (int i = 0; i < count; ++i) {
    int digit = digits[i];
    if (negative) digit = (i + 1 == count ? 100 : 99) - digit;
    out[1 + i] = static_cast<std::uint8_t>(digit);
  }
  return 1 + static_cast<std::uint32_t>(count);
}

SQLIStatus sqliDecodeDecimal(const std::uint8_t* bytes, std::uint32_t n, SQLIDecimal* out,
                             bool* isNull) {
  if (n == 0) return SQLI_FAILED;
  *isNull = bytes[0] == 0;
  if (*isNull) return SQLI_SUCCESS;
  // Decoded into a copy, so that a refused value leaves *out as it was.
  SQLIDecimal v;
  // The digits beyond the value's are zero (two stores, not a call).
  const std::uint64_t zero = 0;
  std::memcpy(v.digits, &zero, sizeof zero);
  std::memcpy(v.digits + sizeof zero, &zero, sizeof zero);
  static_assert(sizeof v.digits == 2 * sizeof zero);
  const std::uint8_t head = bytes[0];
  bool negative = (head & 0x80) == 0;
  std::uint32_t count = n - 1;
  while (count > 0 && bytes[count] == 0) --count;
  if (count > SQLIDecimal::MAX_DIGITS) return SQLI_FAILED;
  for (std::uint32_t i = 0; i < count; ++i) {
    const int b = bytes[1 + i];
    const int digit = negative ? (i + 1 == count ? 100 : 99) - b : b;
    if (digit < 0 || digit > 99) return SQLI_FAILED;
    v.digits[i] = static_cast<std::uint8_t>(digit);
  }
  v.exponent = static_cast<std::int16_t>((negative ? (head & 0x7F) ^ 0x7F : head & 0x7F) - 64);
  if (negative && count == 0) negative = false;  // no digits: zero has no sign
  v.sign = negative ? 0 : 1;
  v.digitCount = static_cast<std::int16_t>(count);
  *out = v;
  return SQLI_SUCCESS;
}

std::uint32_t sqliEncodeDecimal(std::uint8_t* out, const SQLIDecimal& value) {
  if (value.digitCount < 0 || value.digitCount > SQLIDecimal::MAX_DIGITS) return 0;
  // Leading and trailing zero digits carry nothing: the value goes without them.
  const std::uint8_t* const all = value.digits;
  int first = 0;
  int end = value.digitCount;
  while (first < end && all[first] == 0) ++first;
  while (end > first && all[end - 1] == 0) --end;
  const int n = end - first;
  if (n == 0) {
    // Zero: precision 1, scale 0, the exponent byte of a positive zero exponent, the pad.
    static const std::uint8_t kZero[6] = {1, 0, 0, 1, 0xC0, 0};
    std::memcpy(out, kZero, sizeof kZero);
    return sizeof kZero;
  }
  const int exponent = value.exponent - first;
  if (exponent < -64 || exponent > 63) return 0;
  const std::uint8_t* const digits = all + first;

  // Precision and scale count the decimal digits of the value as written out: the digits before
  // the point (zeros up to the point included), and those after it (zeros after the point
  // included). A zero first or last half of a digit is not a digit.
  const int begin = digits[0] < 10 ? 1 : 0;
  const int stop = 2 * n - (digits[n - 1] % 10 == 0 ? 1 : 0);
  const int point = 2 * exponent;
  const int integral = point > begin ? point - begin : 0;
  const int scale = stop > point ? stop - point : 0;
  const int precision = integral + scale;
  if (precision > 255 || scale > 255) return 0;
  // Precision, scale, length, the exponent byte, the digits (complemented for a negative value,
  // the last nonzero one from 100) and the pad of an even count.
  out[0] = static_cast<std::uint8_t>(precision);
  out[1] = static_cast<std::uint8_t>(scale);
  out[2] = 0;
  out[3] = static_cast<std::uint8_t>(n + 1);
  const auto biased = static_cast<std::uint8_t>(exponent + 64);
  std::uint8_t* const to = out + 5;
  if (value.sign == 0) {
    out[4] = biased ^ 0x7F;
    for (int i = 0; i < n; ++i) {
      if (digits[i] > 99) return 0;
      to[i] = static_cast<std::uint8_t>(99 - digits[i]);
    }
    ++to[n - 1];
  } else {
    out[4] = biased | 0x80;
    for (int i = 0; i < n; ++i) {
      if (digits[i] > 99) return 0;
      to[i] = digits[i];
    }
  }
  std::uint32_t size = 5 + static_cast<std::uint32_t>(n);
  if (n % 2 == 0) out[size++] = 0;
  return size;
}

SQLIStatus sqliWriteDecimal(SQLICommunication& c, const SQLIDecimal& value) {
  std::uint8_t bytes[SQLI_DECIMAL_WIRE_SIZE];
  const std::uint32_t size = sqliEncodeDecimal(bytes, value);
  return size == 0 ? SQLI_FAILED : c.putBytes(bytes, size);
}

void sqliDecimalToDigits(const SQLIDecimal& value, BaseDecimalDigitRecord* out) {
  // Each base-100 digit is two decimal digits; the point stands behind 2 * exponent of them.
  char chars[2 * SQLIDecimal::MAX_DIGITS];
  int count = value.digitCount < 0                         ? 0
              : value.digitCount > SQLIDecimal::MAX_DIGITS ? SQLIDecimal::MAX_DIGITS
                                                           : value.digitCount;
  for (int i = 0; i < count; ++i) {
    const int d = value.digits[i] % 100;
    chars[2 * i] = static_cast<char>('0' + d / 10);
    chars[2 * i + 1] = static_cast<char>('0' + d % 10);
  }
  int first = 0;
  int end = 2 * count;
  while (first < end && chars[first] == '0') ++first;
  while (end > first && chars[end - 1] == '0') --end;
  std::memset(out, 0, sizeof *out);
  if (first == end) {
    out->exponent = 1;
    out->digitCount = 1;
    out->digits[0] = '0';
    return;
  }
  out->exponent = static_cast<std::int16_t>(2 * value.exponent - first);
  out->digitCount = static_cast<std::int16_t>(end - first);
  out->flags = value.sign == 0 ? BaseDigitNegative : 0;
  std::memcpy(out->digits, chars + first, static_cast<std::size_t>(end - first));
}

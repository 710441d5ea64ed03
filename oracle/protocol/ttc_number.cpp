// Oracle NUMBER conversion. This file is compiled with -ffp-contract=off: the double conversion
// must perform its multiplications and additions one by one, as written, so that no fused
// multiply-add changes a result bit.
#include "ttc_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint8_t ZeroByte = 0x80;
constexpr std::uint8_t NegativeTerminator = 102;
constexpr int MaxBase100Digits = 20;
// Decimal point positions (value = 0.D x 10^P) that a NUMBER can carry: exponent bytes 0x80 to
// 0xFF.
constexpr int MinPoint = -129;
constexpr int MaxPoint = 126;

// The shape of a NUMBER: sign, base-100 exponent and digit count.
struct Shape {
  bool negative;
  int exponent;
  int count;
};

// A NUMBER taken apart: its shape and its digits (0 to 99).
struct Decoded : Shape {
  int digits[MaxBase100Digits];
};

bool isPositiveInfinity(const std::uint8_t* number, std::size_t length) {
  return length == 2 && number[0] == 0xFF && number[1] == 0x65;
}

bool isNegativeInfinity(const std::uint8_t* number, std::size_t length) {
  return length == 1 && number[0] == 0x00;
}

// Validates and splits a NUMBER: its shape into *out, each digit in turn, most significant
// first, to digit(index, value). The terminator of a negative number is recognised by its value
// (102 is never a digit byte), so a negative number of 20 digits, which has none, and one of 19
// digits with its terminator, which is also 21 bytes long, both decode correctly. On failure
// `digit` may have been given the digits before the bad one.
template <typename Digit>
TTCStatus decodeWith(const std::uint8_t* number, std::size_t length, Shape* out, Digit digit) {
  if (number == nullptr || length == 0 || length > TTCNumberMaxLength) return TTC_PROTOCOL_ERROR;
  const std::uint8_t head = number[0];
  const bool negative = (head & 0x80) == 0;
  std::size_t end = length;
  if (negative && end > 1 && number[end - 1] == NegativeTerminator) --end;
  const int count = static_cast<int>(end) - 1;
  // Zero is the single byte 0x80; any other exponent byte needs at least one digit.
  if (count == 0 && !(head == ZeroByte && length == 1)) return TTC_PROTOCOL_ERROR;

  out->negative = negative;
  out->exponent = (negative ? (~head & 0x7F) : (head & 0x7F)) - 65;
  out->count = count;
  for (int i = 0; i < count; ++i) {
    const int b = number[i + 1];
    const int d = negative ? 101 - b : b - 1;
    if (d < 0 || d > 99) return TTC_PROTOCOL_ERROR;
    digit(i, d);
  }
  return 0;
}

TTCStatus decode(const std::uint8_t* number, std::size_t length, Decoded* out) {
  return decodeWith(number, length, out, [out](int i, int d) { out->digits[i] = d; });
}

// 100^k for k = -34 to 34, each the double nearest to the exact power.
constexpr double Pow100[] = {
    1e-68, 1e-66, 1e-64, 1e-62, 1e-60, 1e-58, 1e-56, 1e-54, 1e-52, 1e-50, 1e-48, 1e-46,
    1e-44, 1e-42, 1e-40, 1e-38, 1e-36, 1e-34, 1e-32, 1e-30, 1e-28, 1e-26, 1e-24, 1e-22,
    1e-20, 1e-18, 1e-16, 1e-14, 1e-12, 1e-10, 1e-8,  1e-6,  1e-4,  1e-2,  1e0,   1e2,
    1e4,   1e6,   1e8,   1e10,  1e12,  1e14,  1e16,  1e18,  1e20,  1e22,  1e24,  1e26,
    1e28,  1e30,  1e32,  1e34,  1e36,  1e38,  1e40,  1e42,  1e44,  1e46,  1e48,  1e50,
    1e52,  1e54,  1e56,  1e58,  1e60,  1e62,  1e64,  1e66,  1e68,
};
constexpr int Pow100Bias = 34;

double pow100(int k) { return Pow100[k + Pow100Bias]; }

// x x 100^k, dividing by the exact positive power for negative k.
double scaleBy(double x, int k) { return k >= 0 ? x * pow100(k) : x / pow100(-k); }

// 100^n and 100^-n for n = 128, 64, ..., 1: the steps that apply the rest of a large exponent.
constexpr int BinarySteps[] = {128, 64, 32, 16, 8, 4, 2, 1};
constexpr double BinaryUp[] = {1e256, 1e128, 1e64, 1e32, 1e16, 1e8, 1e4, 1e2};
constexpr double BinaryDown[] = {1e-256, 1e-128, 1e-64, 1e-32, 1e-16, 1e-8, 1e-4, 1e-2};

// Writes the counted NUMBER of the value 0.D x 10^point, D being `count` decimal digit
// characters whose first is not '0' (count > 0). A lone last decimal digit counts as the tens of
// its base-100 digit. -1426 when the point lies outside the NUMBER range or more than 20 base-100
// digits would be needed; `out` is untouched then.
TTCStatus writeDecimal(bool negative, int point, const char* digits, int count, std::uint8_t* out) {
  if (point < MinPoint || point > MaxPoint) return TTC_OVERFLOW;
  std::uint8_t number[TTCCountedNumberMaxLength];
  const auto exponentByte = static_cast<std::uint8_t>((point + 385) / 2);
  number[1] = negative ? static_cast<std::uint8_t>(~exponentByte) : exponentByte;
  int written = 0;
  auto put = [&](int d) {
    if (written == MaxBase100Digits) return false;
    number[2 + written++] = static_cast<std::uint8_t>(negative ? 101 - d : d + 1);
    return true;
  };
  int i = 0;
  if (point % 2 != 0) {
    put(digits[0] - '0');
    i = 1;
  }
  for (; i < count; i += 2) {
    const int tens = digits[i] - '0';
    const int units = i + 1 < count ? digits[i + 1] - '0' : 0;
    if (!put(tens * 10 + units)) return TTC_OVERFLOW;
  }
  int length = 1 + written;
  if (negative && length < static_cast<int>(TTCNumberMaxLength)) {
    number[1 + length] = NegativeTerminator;
    ++length;
  }
  number[0] = static_cast<std::uint8_t>(length);
  std::memcpy(out, number, static_cast<std::size_t>(length) + 1);
  return 0;
}

// The four base-100 digits of `m` (below 10^8) into d[0] to d[3], the most significant first.
void fourDigits(std::uint32_t m, std::uint8_t* d) {
  const std::uint32_t high = m / 10000;
  const std::uint32_t low = m - high * 10000;
  d[0] = static_cast<std::uint8_t>(high / 100);
  d[1] = static_cast<std::uint8_t>(high % 100);
  d[2] = static_cast<std::uint8_t>(low / 100);
  d[3] = static_cast<std::uint8_t>(low % 100);
}

// The rest of a NUMBER whose `count` digits are stored from out[2]: the exponent byte of its
// leading digit's base-100 exponent `exponent`, a negative value's terminator and the length
// byte. 0.
inline TTCStatus finishNumber(bool negative, int exponent, int count, std::uint8_t* out) {
  const auto exponentByte = static_cast<std::uint8_t>(193 + exponent);
  out[1] = negative ? static_cast<std::uint8_t>(~exponentByte) : exponentByte;
  int length = 1 + count;
  if (negative && length < static_cast<int>(TTCNumberMaxLength))
    out[1 + length++] = NegativeTerminator;
  out[0] = static_cast<std::uint8_t>(length);
  return 0;
}

// The NUMBER of magnitude x 10^-scale (magnitude not 0, below 10^16) straight from the
// magnitude's base-100 digits: the bytes writeDecimal gives for its decimal digits.
TTCStatus writeScaled(bool negative, std::uint64_t magnitude, int scale, std::uint8_t* out) {
  if (scale % 2 != 0) {
    magnitude *= 10;
    ++scale;
  }
  // The base-100 digits in three groups of four (the magnitude is below 10^17), the leading
  // and trailing zeros then passed over; each trailing zero moves the point.
  constexpr std::uint64_t Group = 100000000;
  std::uint8_t digits[12];
  int first = 8;
  if (magnitude < Group) {
    fourDigits(static_cast<std::uint32_t>(magnitude), digits + 8);
  } else {
    const std::uint64_t upper = magnitude / Group;
    fourDigits(static_cast<std::uint32_t>(magnitude - upper * Group), digits + 8);
    fourDigits(static_cast<std::uint32_t>(upper % Group), digits + 4);
    fourDigits(static_cast<std::uint32_t>(upper / Group), digits);
    first = 0;
  }
  while (digits[first] == 0) ++first;
  int last = 11;
  while (digits[last] == 0) {
    --last;
    scale -= 2;
  }
  const int count = last - first + 1;
  // A digit d is stored as d + 1 in a positive value, as 101 - d in a negative one.
  const int base = negative ? 101 : 1;
  const int sign = negative ? -1 : 1;
  for (int i = 0; i < count; ++i) {
    out[2 + i] = static_cast<std::uint8_t>(base + sign * digits[first + i]);
  }
  return finishNumber(negative, count - 1 - scale / 2, count, out);
}

// 10^0 to 10^15, exact.
constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A double that is the double nearest to k x 10^-s for an integer k below 10^15: its NUMBER
// from k and s, true; false for any other value (nothing written). Such a value rounded to 15
// significant digits is k x 10^-s itself: it lies within half an ulp (at most 2^-53 of it) of
// k x 10^-s, while the 15-digit grid around it is wider than 10^-15 of it.
bool writeExactDecimal(double value, std::uint8_t* out) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < Pow10[15])) return false;
  for (int scale = 0; scale < 16; ++scale) {
    const double k = std::nearbyint(magnitude * Pow10[scale]);
    if (!(k < Pow10[15])) return false;
    // k and 10^s are exact, so the quotient is the double nearest to k x 10^-s.
    if (k != 0 && k / Pow10[scale] == magnitude) {
      writeScaled(value < 0, static_cast<std::uint64_t>(k), scale, out);
      return true;
    }
  }
  return false;
}

TTCStatus writeZero(std::uint8_t* out) {
  out[0] = 1;
  out[1] = ZeroByte;
  return 0;
}

}  // namespace

TTCStatus ttcNumberDecode(const std::uint8_t* number, std::size_t length, std::int16_t* digits,
                          std::int16_t* count) {
  if (digits == nullptr || count == nullptr) return TTC_INVALID_ARGUMENT;
  Decoded d;
  const TTCStatus status = decode(number, length, &d);
  if (status != 0) return status;
  digits[0] = static_cast<std::int16_t>(d.exponent);
  for (int i = 0; i < d.count; ++i) digits[i + 1] = static_cast<std::int16_t>(d.digits[i]);
  *count = static_cast<std::int16_t>(d.count + 1);
  return 0;
}

TTCStatus ttcNumberToInt(const std::uint8_t* number, std::size_t length, std::int32_t* out) {
  if (out == nullptr) return 0;
  Decoded d;
  const TTCStatus status = decode(number, length, &d);
  if (status != 0) return status;

  // Only the base-100 places before the point count: e + 1 of them. The magnitude is checked
  // after every step, so it never grows past 2^31 x 100.
  constexpr std::int64_t Limit = std::int64_t{1} << 31;
  const int whole = d.exponent + 1;
  std::int64_t value = 0;
  for (int i = 0; i < whole; ++i) {
    value = value * 100 + (i < d.count ? d.digits[i] : 0);
    if (value > Limit) return TTC_OVERFLOW;
  }
  if (d.negative) value = -value;
  if (value > INT32_MAX) return TTC_OVERFLOW;
  *out = static_cast<std::int32_t>(value);
  return 0;
}

TTCStatus ttcNumberToIntChecked(const std::uint8_t* number, std::size_t length, std::int32_t* out) {
  if (number == nullptr || out == nullptr) return 0;
  if (length == 1 && number[0] == ZeroByte) {
    *out = 0;
    return 0;
  }
  if (isPositiveInfinity(number, length) || isNegativeInfinity(number, length)) {
    return TTC_OVERFLOW;
  }
  return ttcNumberToInt(number, length, out);
}

TTCStatus ttcNumberToDouble(const std::uint8_t* number, std::size_t length, double* out) {
  if (out == nullptr) return 0;
  Decoded d;
  const TTCStatus status = decode(number, length, &d);
  if (status != 0) return status;
  const int* digit = d.digits;
  const int n = d.count;

  // Significant digits: 15 decimal digits at most. A leading digit below 10 holds one decimal
  // digit, so 8 base-100 digits hold 15 and the 9th decides the rounding; a leading digit of 10 or
  // more holds two, and the 8th digit is rounded to its tens.
  int used = n;
  bool roundByNinth = false;
  bool roundEighth = false;
  if (n > 0 && digit[0] < 10) {
    if (n > 8) {
      used = 8;
      roundByNinth = digit[8] > 50;
    }
  } else if (n >= 8) {
    used = 8;
    roundEighth = true;
  }

  // Working exponent within the power table; the rest is applied at the end.
  int top = d.exponent;
  int rest = 0;
  if (top > 15) {
    rest = top - 15;
    top = 15;
  } else if (top < -15) {
    rest = top + 15;
    top = -15;
  }
  // Scale exponent of used digit i (counting from 1).
  auto scaleOf = [top](int i) { return top - i + 1; };

  double sum = 0.0;
  int i = 0;
  const int head = used % 4;
  if (head > 0) {
    double x = digit[0];
    for (i = 1; i < head; ++i) x = x * 100.0 + digit[i];
    sum = scaleBy(x, scaleOf(head));
  }
  for (; i < used; i += 4) {
    const double x =
        ((digit[i] * 100.0 + digit[i + 1]) * 100.0 + digit[i + 2]) * 100.0 + digit[i + 3];
    sum += scaleBy(x, scaleOf(i + 4));
  }

  if (roundByNinth) sum += pow100(scaleOf(8));
  if (roundEighth) {
    const int g = digit[7];
    const int rounded = g - g % 10 + (g % 10 >= 5 ? 10 : 0);
    sum += (rounded - g) * pow100(scaleOf(8));
  }

  for (int s = 0; s < 8; ++s) {
    if (rest > 0 && BinarySteps[s] <= rest) {
      sum *= BinaryUp[s];
      rest -= BinarySteps[s];
    } else if (rest < 0 && BinarySteps[s] <= -rest) {
      sum *= BinaryDown[s];
      rest += BinarySteps[s];
    }
  }

  *out = d.negative ? -sum : sum;
  return 0;
}

TTCStatus ttcNumberToDoubleChecked(const std::uint8_t* number, std::size_t length, double* out) {
  if (number == nullptr || out == nullptr) return 0;
  if (length == 1 && number[0] == ZeroByte) {
    *out = 0.0;
    return 0;
  }
  if (isPositiveInfinity(number, length)) {
    *out = HUGE_VAL;
    return 0;
  }
  if (isNegativeInfinity(number, length)) {
    *out = -HUGE_VAL;
    return 0;
  }
  return ttcNumberToDouble(number, length, out);
}

bool ttcNumberToWholeInt64(const std::uint8_t* number, std::size_t length, std::int64_t* out) {
  if (number == nullptr || out == nullptr) return false;
  if (length == 1 && number[0] == ZeroByte) {
    *out = 0;
    return true;
  }
  // The digits summed as they come (modulo 2^64: a value of more digits is refused below).
  Shape d;
  std::uint64_t value = 0;
  if (decodeWith(number, length, &d, [&value](int, int digit) { value = value * 100 + digit; }) !=
      0) {
    return false;
  }
  // e + 1 base-100 places before the point, at most 9 of them (18 decimal digits), and no
  // digit after it.
  if (d.exponent < 0 || d.exponent > 8 || d.count > d.exponent + 1) return false;
  for (int i = d.count; i <= d.exponent; ++i) value *= 100;
  const auto magnitude = static_cast<std::int64_t>(value);
  *out = d.negative ? -magnitude : magnitude;
  return true;
}

bool ttcNumberToScaled(const std::uint8_t* number, std::size_t length, TTCScaledNumber* out) {
  if (number == nullptr || out == nullptr) return false;
  if (length == 1 && number[0] == ZeroByte) {
    *out = {0, 0, false};
    return true;
  }
  // At most 9 digits of 0..99 sum below 10^18; the length is checked before any is read.
  if (length > 11) return false;
  Shape d;
  std::uint64_t value = 0;
  if (decodeWith(number, length, &d, [&value](int, int digit) { value = value * 100 + digit; }) !=
          0 ||
      d.count > 9) {
    return false;
  }
  // The last digit stands for 100^(e - count + 1).
  std::int32_t scale = 2 * (d.exponent - d.count + 1);
  if (value != 0) {
    while (value % 10 == 0) {
      value /= 10;
      ++scale;
    }
  } else {
    scale = 0;
  }
  *out = {value, scale, d.negative && value != 0};
  return true;
}

TTCStatus ttcNumberToDigits(const std::uint8_t* number, std::size_t length, bool approximate,
                            BaseDecimalDigitRecord* out) {
  if (out == nullptr) return TTC_INVALID_ARGUMENT;
  if (number != nullptr &&
      (isPositiveInfinity(number, length) || isNegativeInfinity(number, length))) {
    return TTC_OVERFLOW;
  }
  // Two decimal digits per base-100 digit, written as the digits come, the point after 2 (e + 1)
  // of them; then the zeros that the base-100 form adds at either end are removed.
  static_assert(BaseDigitRecordMaxDigits >= 2 * MaxBase100Digits);
  char text[2 * MaxBase100Digits];
  Shape d;
  const TTCStatus status = decodeWith(number, length, &d, [&text](int i, int digit) {
    text[2 * i] = static_cast<char>('0' + digit / 10);
    text[2 * i + 1] = static_cast<char>('0' + digit % 10);
  });
  if (status != 0) return status;

  int first = 0;
  int last = 2 * d.count;
  while (first < last && text[first] == '0') ++first;
  while (last > first && text[last - 1] == '0') --last;

  std::uint32_t flags = approximate ? BaseDigitApproximate : 0;
  if (first == last) {
    out->exponent = 1;
    out->digitCount = 1;
    out->digits[0] = '0';
  } else {
    out->exponent = static_cast<std::int16_t>(2 * (d.exponent + 1) - first);
    out->digitCount = static_cast<std::int16_t>(last - first);
    std::memcpy(out->digits, text + first, static_cast<std::size_t>(last - first));
    if (d.negative) flags |= BaseDigitNegative;
  }
  out->flags = flags;
  return 0;
}

TTCStatus ttcIntToNumber(std::int32_t value, std::uint8_t* out) {
  if (out == nullptr) return TTC_INVALID_ARGUMENT;
  if (value == 0) return writeZero(out);
  const bool negative = value < 0;
  // The magnitude in unsigned arithmetic, so INT32_MIN needs no case of its own.
  const auto bits = static_cast<std::uint32_t>(value);
  std::uint32_t magnitude = negative ? 0u - bits : bits;
  // Trailing zero digits are not stored: each one raises the exponent instead.
  int exponent = 0;
  while (magnitude % 100 == 0) {
    magnitude /= 100;
    ++exponent;
  }
  // At most five base-100 digits (the magnitude is below 10^10), stored from the least
  // significant on: a digit d as d + 1 in a positive value, as 101 - d in a negative one.
  const int count = magnitude < 100         ? 1
                    : magnitude < 10000     ? 2
                    : magnitude < 1000000   ? 3
                    : magnitude < 100000000 ? 4
                                            : 5;
  for (int i = 1 + count; i >= 2; --i) {
    const auto d = static_cast<std::uint8_t>(magnitude % 100);
    magnitude /= 100;
    out[i] = negative ? static_cast<std::uint8_t>(101 - d) : static_cast<std::uint8_t>(d + 1);
  }
  return finishNumber(negative, exponent + count - 1, count, out);
}

TTCStatus ttcDoubleToNumber(double value, std::uint8_t* out) {
  if (out == nullptr) return TTC_INVALID_ARGUMENT;
  if (!std::isfinite(value)) return TTC_OVERFLOW;
  if (value == 0.0) return writeZero(out);
  if (writeExactDecimal(value, out)) return 0;

  // The 15 significant digits, correctly rounded, in the form d.dddddddddddddde+x. to_chars is
  // exact, thread-safe and independent of the locale (the C library's ecvt_r is not exact: it
  // gives 999999999999999 for 1e90).
  char buffer[40];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  if (written.ec != std::errc()) return TTC_OVERFLOW;
  *written.ptr = '\0';
  const bool negative = buffer[0] == '-';
  const char* text = buffer + (negative ? 1 : 0);
  char digits[15];
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 14);       // past the point
  const int point = std::atoi(text + 17) + 1;  // past "e"
  int count = 15;
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0 || point < MinPoint) return writeZero(out);
  return writeDecimal(negative, point, digits, count, out);
}

TTCStatus ttcDigitsToNumber(const BaseDecimalDigitRecord* value, std::uint8_t* out) {
  if (out == nullptr || value == nullptr) return TTC_INVALID_ARGUMENT;
  const int count = value->digitCount;
  if (count < 1 || count > static_cast<int>(BaseDigitRecordMaxDigits)) {
    return TTC_INVALID_ARGUMENT;
  }
  for (int i = 0; i < count; ++i) {
    if (value->digits[i] < '0' || value->digits[i] > '9') return TTC_INVALID_ARGUMENT;
  }
  // Leading zeros only move the point.
  int first = 0;
  while (first < count && value->digits[first] == '0') ++first;
  if (first == count) return writeZero(out);
  return writeDecimal((value->flags & BaseDigitNegative) != 0, value->exponent - first,
                      value->digits + first, count - first, out);
}

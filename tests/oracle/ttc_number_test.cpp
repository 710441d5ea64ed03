/*
 * Exercises the conversions between NUMBER bytes and integers, doubles, decimal digit records and
 * a mantissa-with-scale form. Writers produce a length byte followed by the NUMBER, so tests hand
 * `out + 1` and `out[0]` to the readers, which take bare bytes and a size. Small helpers turn hex
 * text into bytes and back so the tables stay legible. The digit-record writer is first pinned by
 * literal bytes, then serves as the reference for the integer and double writers. Across the
 * tables, -5 means malformed bytes, -10 a missing or invalid argument and -1426 a value the target
 * cannot hold.
 */
#include "ttc_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// "C2 02 18" -> {0xC2, 0x02, 0x18}
Bytes hex(const char* text) {
  // Each byte must be written with exactly two hex digits, since the pointer moves on by two
  // without looking for the end of the text. Spaces are skipped one at a time, so their number
  // does not matter, and an empty text gives no bytes.
  Bytes out;
  for (const char* p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The first byte is printed without a leading space and later ones with it, so the result compares
// equal to the literals in the tables. Zero bytes give an empty string.
std::string hexOf(const std::uint8_t* bytes, std::size_t n) {
  std::string s;
  // Room for a space, two hex digits and the terminating NUL, the longest piece one iteration
  // prints.
  char two[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]);
    s += two;
  }
  return s;
}

// The counted NUMBER in `out` as hex text (length byte included).
std::string countedHex(const std::uint8_t* out) { return hexOf(out, out[0] + 1u); }

// The exponent counts the decimal digits in front of the point, so the value is 0.DIGITS x
// 10^exponent: "123" with 3 is 123, "5" with -1 is 0.05 and "1" with 4 is 1000. Digits are stored
// as characters and nothing is checked here, which lets tests build invalid records such as "12a"
// or an empty one. The text has to fit the record's digit array.
BaseDecimalDigitRecord record(const char* digits, int exponent, bool negative = false) {
  BaseDecimalDigitRecord r{};
  r.exponent = static_cast<std::int16_t>(exponent);
  r.digitCount = static_cast<std::int16_t>(std::strlen(digits));
  r.flags = negative ? BaseDigitNegative : 0;
  // Copies the characters without a terminating NUL; digitCount alone marks where the digits end.
  std::memcpy(r.digits, digits, std::strlen(digits));
  return r;
}

// The length comes from digitCount because the digit array need not be NUL-terminated.
std::string digitsOf(const BaseDecimalDigitRecord& r) {
  return std::string(r.digits, static_cast<std::size_t>(r.digitCount));
}

// A negative NUMBER of n base-100 digits, each 55 (stored as 46), with the terminator when n < 20.
Bytes negativeOf55s(int n) {
  // A positive exponent byte is 0x80 + 65 + e, where e is the power of 100 of the first digit,
  // here n - 1; a negative number stores its complement. The mask is needed because `~` works on
  // an int. For n = 19 the sum is 0xD3 and the byte 0x2C. Digits are stored as 101 - d, so 55
  // becomes 46.
  Bytes b{static_cast<std::uint8_t>(~(0x80 + 65 + (n - 1)) & 0xFF)};
  for (int i = 0; i < n; ++i) b.push_back(46);
  if (n < 20) b.push_back(102);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Integers

struct IntCase {
  // The expected text starts with the length byte. A positive base-100 digit d is stored as d + 1,
  // so 123 splits into 1 and 23 and gives 02 18 after the exponent byte C2.
  std::int32_t value;
  const char* counted;
};

// Checks both directions against literal bytes. Trailing zero base-100 digits are dropped, so 100
// is only C2 02, while 1000 keeps its single digit 10 as 0B. For -100 the exponent byte C2 is
// complemented to 3D, the digit 1 becomes 100 (64) and the terminator 66 follows. INT32_MIN
// matters because its magnitude does not fit a 32-bit signed integer.
TEST(TtcNumberInt, WritesAndReadsTheServerForm) {
  const IntCase cases[] = {
      {0, "01 80"},
      {1, "02 C1 02"},
      {-1, "03 3E 64 66"},
      {99, "02 C1 64"},
      {-99, "03 3E 02 66"},
      {100, "02 C2 02"},
      {-100, "03 3D 64 66"},
      {123, "03 C2 02 18"},
      {1000, "02 C2 0B"},
      {1010, "03 C2 0B 0B"},
      {-1000000, "03 3B 64 66"},
      {2147483647, "06 C5 16 30 31 25 30"},
      {-2147483647, "07 3A 50 36 35 41 36 66"},
      {INT32_MIN, "07 3A 50 36 35 41 35 66"},
  };
  for (const IntCase& c : cases) {
    std::uint8_t out[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcIntToNumber(c.value, out), 0) << c.value;
    EXPECT_EQ(countedHex(out), c.counted) << c.value;

    // A value that is in none of the rows, so a reader that returned 0 without storing anything
    // would fail the comparison.
    std::int32_t back = 12345;
    ASSERT_EQ(ttcNumberToIntChecked(out + 1, out[0], &back), 0) << c.value;
    EXPECT_EQ(back, c.value);
  }
}

// Integers on each side of every power of ten, of either sign, give the bytes of their own
// decimal digits written through the digit record, and nothing past their length is written.
TEST(TtcNumberInt, EveryDigitCountGivesTheDigitRecordBytes) {
  // Held in 64 bits because the loops below generate values outside the 32-bit range, and because
  // negating INT32_MIN must not overflow.
  std::vector<std::int64_t> values = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
  for (std::int64_t power = 1; power <= 1000000000; power *= 10) {
    // The last entry multiplies before dividing: 99 * power / 10 gives 9 for power 1 and 99 for
    // power 10. At power 1000000000 it is 9900000000, which the range check below drops.
    for (const std::int64_t near : {power - 1, power, power + 1, 2 * power, 99 * power / 10}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  // Every base-100 digit count, with trailing zero digits: 99..99 x 100^k and 1 x 100^k.
  for (std::int64_t power = 100; power <= 1000000000; power *= 100) {
    for (const std::int64_t near : {99 * power, 99 * power + 99, power * 100 - 100}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  for (const std::int64_t value : values) {
    // Zero arises from power - 1 at power 1; its bytes are covered by the literal table above.
    if (value < INT32_MIN || value > INT32_MAX || value == 0) continue;
    std::string digits = std::to_string(value < 0 ? -value : value);
    // The point is taken before trailing zeros are stripped, as it depends on the full length:
    // 1200 becomes digits "12" with point 4. The stripping is needed because the record writer
    // keeps trailing zeros as digits, while the integer writer drops them.
    const int point = static_cast<int>(digits.size());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const BaseDecimalDigitRecord r = record(digits.c_str(), point, value < 0);
    std::uint8_t expected[TTCCountedNumberMaxLength] = {};
    std::uint8_t got[TTCCountedNumberMaxLength];
    // Fills the buffer with a marker so that the loop at the end of this body can see a write
    // beyond the reported length.
    std::memset(got, 0xEE, sizeof got);
    ASSERT_EQ(ttcDigitsToNumber(&r, expected), 0) << value;
    ASSERT_EQ(ttcIntToNumber(static_cast<std::int32_t>(value), got), 0) << value;
    EXPECT_EQ(countedHex(got), countedHex(expected)) << value;
    for (std::size_t i = got[0] + 1u; i < sizeof got; ++i) EXPECT_EQ(got[i], 0xEE) << value;
  }
}

TEST(TtcNumberInt, TruncatesFractionsAndRejectsWhatDoesNotFit) {
  struct {
    const char* number;
    std::int16_t status;
    std::int32_t value;
  } const cases[] = {
      {"C2 02 18 2E", 0, 123},             // 123.45
      {"3D 64 4E 38 66", 0, -123},         // -123.45
      {"C0 33", 0, 0},                     // 0.5
      {"3F 33 66", 0, 0},                  // -0.5
      {"80", 0, 0},                        // zero
      {"C5 16 30 31 25 31", -1426, 0},     // 2147483648
      {"3A 50 36 35 41 34 66", -1426, 0},  // -2147483649
      {"C5 33", -1426, 0},                 // 5000000000
      {"FF 02", -1426, 0},                 // 1e124
      {"FF 65", -1426, 0},                 // positive infinity
      {"00", -1426, 0},                    // negative infinity
  };
  for (const auto& c : cases) {
    const Bytes n = hex(c.number);
    // 777 must survive a failing call: the reader stores a result only when it returns 0.
    std::int32_t v = 777;
    EXPECT_EQ(ttcNumberToIntChecked(n.data(), n.size(), &v), c.status) << c.number;
    EXPECT_EQ(v, c.status == 0 ? c.value : 777) << c.number;
  }
}

// The integer readers treat a null input or a null output as nothing to do: they return 0 and
// leave the target alone. A caller therefore cannot take status 0 as proof that a value was
// stored. The writer differs and reports -10 for a null buffer.
TEST(TtcNumberInt, MissingArguments) {
  const Bytes n = hex("C2 02 18");
  EXPECT_EQ(ttcNumberToInt(n.data(), n.size(), nullptr), 0);
  EXPECT_EQ(ttcNumberToIntChecked(nullptr, 3, nullptr), 0);
  std::int32_t v = 5;
  EXPECT_EQ(ttcNumberToIntChecked(nullptr, 3, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(ttcIntToNumber(1, nullptr), -10);
}

// ---------------------------------------------------------------------------------------------
// Doubles

TEST(TtcNumberDouble, WritesFifteenRoundedDigits) {
  // Doubles are rounded to 15 significant decimal digits before they are split into base-100
  // digits. For 2.0 / 3.0 that is 0.666666666666667, which gives seven digits of 66 (43) and a
  // last digit of 70 (47). Magnitudes below 1e-130, the smallest the format holds, become the
  // one-byte zero 80 with status 0, and negative zero gives the same byte.
  struct {
    double value;
    const char* counted;
  } const cases[] = {
      {123.45, "04 C2 02 18 2E"},
      {0.5, "02 C0 33"},
      {0.05, "02 C0 06"},
      {-1.0, "03 3E 64 66"},
      {100.0, "02 C2 02"},
      {0.1 + 0.2, "02 C0 1F"},  // 0.30000000000000004 rounds to 0.3
      {1.0 / 3.0, "09 C0 22 22 22 22 22 22 22 1F"},
      {2.0 / 3.0, "09 C0 43 43 43 43 43 43 43 47"},
      {1e-130, "02 80 02"},
      {1e-131, "01 80"},
      {DBL_TRUE_MIN, "01 80"},
      {0.0, "01 80"},
      {-0.0, "01 80"},
      {1e125, "02 FF 0B"},
      {-1e125, "03 00 5B 66"},
      {9.99999999999999e125, "09 FF 64 64 64 64 64 64 64 5B"},
  };
  for (const auto& c : cases) {
    std::uint8_t out[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcDoubleToNumber(c.value, out), 0) << c.value;
    EXPECT_EQ(countedHex(out), c.counted) << c.value;
  }
}

// The first power of ten that is too large is 1e126; 1e125 is accepted by the test above.
// Overflow, infinities and NaN all return -1426, in contrast to underflow, which succeeds as zero.
TEST(TtcNumberDouble, RejectsWhatANumberCannotHold) {
  const double cases[] = {1e126,    -1e126,    DBL_MAX,
                          HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN()};
  for (double v : cases) {
    // Only the first element gets the marker, which is enough to show that a rejected value leaves
    // the length byte unwritten.
    std::uint8_t out[TTCCountedNumberMaxLength] = {0xAA};
    EXPECT_EQ(ttcDoubleToNumber(v, out), -1426) << v;
    EXPECT_EQ(out[0], 0xAA) << v;
  }
  EXPECT_EQ(ttcDoubleToNumber(1.0, nullptr), -10);
}

// Both rounding rules keep 15 significant decimal digits. With a leading digit of 1, that digit
// and seven full pairs make 1 + 14 = 15, and a ninth digit of 51 lifts ...345 to ...346. With a
// leading digit of 12, eight pairs make 16, so the last pair is rounded to tens: 56 becomes 60.
// The two rules treat an exact half differently, so they cannot be merged into one general
// rounding step.
TEST(TtcNumberDouble, ReadsInTheFixedOrderWithItsOwnRounding) {
  struct {
    const char* number;
    double value;
  } const cases[] = {
      {"C2 02 18 2E", 123.45},
      {"3D 64 4E 38 66", -123.45},
      {"80", 0.0},
      {"3E 64 66", -1.0},
      {"C1 0B", 10.0},
      // A leading digit below 10: 8 digits are 15 decimal digits and the 9th rounds up only
      // above 50.
      {"C8 02 18 2E 44 5A 02 18 2E 34", 123456789012346.0},     // ...45.51
      {"C8 02 18 2E 44 5A 02 18 2E 33", 123456789012345.0},     // ...45.50
      {"C8 02 18 2E 44 5A 02 18 2E 33 64", 123456789012345.0},  // ...45.5099: only digit 9 counts
      // A leading digit of 10 or more: the 8th digit is rounded to its tens.
      {"C8 0D 23 39 4F 5B 0D 23 39", 1234567890123460.0},      // ...56 -> 60
      {"C8 0D 23 39 4F 5B 0D 23 37", 1234567890123450.0},      // ...54 -> 50
      {"C8 0D 23 39 4F 5B 0D 23 38", 1234567890123460.0},      // ...55 -> 60: the half rounds up
      {"37 59 43 2D 17 0B 59 43 2E 66", -1234567890123460.0},  // and away from zero
      {"C8 0D 23 39 4F 5B 0D 23 39 64", 1234567890123460.0},
      // Fewer than 8 digits: no rounding.
      {"C7 0D 23 39 4F 5B 0D 23", 12345678901234.0},
  };
  for (const auto& c : cases) {
    const Bytes n = hex(c.number);
    double v = -7.0;
    ASSERT_EQ(ttcNumberToDoubleChecked(n.data(), n.size(), &v), 0) << c.number;
    // Compared exactly, not within a tolerance, because the order of the floating-point operations
    // and the rounding are part of what is checked.
    EXPECT_EQ(v, c.value) << c.number;
  }
}

// The checked reader maps FF 65 and the single byte 00 to plus and minus infinity, while the plain
// reader rejects FF 65 as malformed. A null output makes the plain reader return 0 even for those
// bytes, and null input makes the checked one return 0.
TEST(TtcNumberDouble, SpecialForms) {
  double v = 0;
  const Bytes plus = hex("FF 65");
  const Bytes minus = hex("00");
  ASSERT_EQ(ttcNumberToDoubleChecked(plus.data(), plus.size(), &v), 0);
  EXPECT_EQ(v, HUGE_VAL);
  ASSERT_EQ(ttcNumberToDoubleChecked(minus.data(), minus.size(), &v), 0);
  EXPECT_EQ(v, -HUGE_VAL);
  EXPECT_EQ(ttcNumberToDouble(plus.data(), plus.size(), &v), -5);  // only the checked reader
  EXPECT_EQ(ttcNumberToDouble(plus.data(), plus.size(), nullptr), 0);
  EXPECT_EQ(ttcNumberToDoubleChecked(nullptr, 1, &v), 0);
}

// Every power of ten the NUMBER range holds, written from a digit record and from a double, must
// give the same bytes, and read back as a double within a few units of the last place.
TEST(TtcNumberDouble, PowersOfTenAcrossTheRange) {
  // These bounds are the ends of the accepted range: "1" with point -129 is 1e-130 and with point
  // 126 is 1e125. One step further in either direction the record writer returns -1426.
  for (int point = -129; point <= 126; ++point) {
    const BaseDecimalDigitRecord one = record("1", point);
    std::uint8_t fromDigits[TTCCountedNumberMaxLength] = {};
    std::uint8_t fromDouble[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcDigitsToNumber(&one, fromDigits), 0) << point;
    // The exponent is point - 1 because the record puts the point in front of its first digit, so
    // "1" with point 1 is 1e0. Parsing the text avoids the error that repeated multiplication by
    // ten would build up.
    const double expected = std::strtod(("1e" + std::to_string(point - 1)).c_str(), nullptr);
    ASSERT_EQ(ttcDoubleToNumber(expected, fromDouble), 0) << point;
    EXPECT_EQ(countedHex(fromDouble), countedHex(fromDigits)) << point;

    double back = 0;
    ASSERT_EQ(ttcNumberToDouble(fromDigits + 1, fromDigits[0], &back), 0) << point;
    // The ratio is compared because the values span some 255 powers of ten, where no single
    // absolute tolerance would suit both ends.
    EXPECT_NEAR(back / expected, 1.0, 4 * DBL_EPSILON) << point;
  }
}

TEST(TtcNumberDouble, RoundTripsFifteenDigitValues) {
  // No value needs more than 15 significant digits, so writing loses nothing beyond the
  // representation error of a double. None is zero, which the division in the final check relies
  // on.
  const double cases[] = {3.14159265358979,  -2.5e-7, 6.02214076e23, 1.602176634e-19,
                          987654321098765.0, -1e-100, 4.2e100,       0.001};
  for (double v : cases) {
    std::uint8_t n[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcDoubleToNumber(v, n), 0) << v;
    double back = 0;
    ASSERT_EQ(ttcNumberToDoubleChecked(n + 1, n[0], &back), 0) << v;
    EXPECT_NEAR(back / v, 1.0, 4 * DBL_EPSILON) << v;
  }
}

// The doubles nearest to decimals of up to 15 digits (k x 10^-s) give the NUMBER of those
// digits, as the digit-record writer makes it from the decimal text; their neighbours one ulp
// away, which are no such decimals, still give their 15 correctly rounded digits.
TEST(TtcNumberDouble, ShortDecimalsGiveTheirOwnDigits) {
  // Builds the reference bytes for k x 10^-s from decimal text alone, without floating point. For
  // k = 25 and s = 3 the point is 2 - 3 = -1, which makes "25" mean 0.025. The status is handed
  // back so that the caller can assert on it.
  auto decimalNumber = [](std::int64_t k, int s, std::uint8_t* out) {
    std::string digits = std::to_string(k < 0 ? -k : k);
    const int point = static_cast<int>(digits.size()) - s;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const BaseDecimalDigitRecord r = record(digits.c_str(), point, k < 0);
    return ttcDigitsToNumber(&r, out);
  };
  const std::int64_t ks[] = {1,
                             -1,
                             7,
                             10,
                             25,
                             -99,
                             100,
                             101,
                             12345,
                             -100001,
                             2147483647,
                             999999999999999,
                             -123456789012345,
                             500000000000000};
  for (const std::int64_t k : ks) {
    for (int s = 0; s <= 15; ++s) {
      // Both operands have exact doubles, as k stays below 2^53 and powers of ten up to 10^15 are
      // integers of that size too. The single division is then the only rounding, which yields the
      // double nearest to the decimal.
      const double v = static_cast<double>(k) / std::pow(10.0, s);
      std::uint8_t expected[TTCCountedNumberMaxLength] = {};
      std::uint8_t got[TTCCountedNumberMaxLength] = {};
      ASSERT_EQ(decimalNumber(k, s, expected), 0) << k << "e-" << s;
      ASSERT_EQ(ttcDoubleToNumber(v, got), 0) << k << "e-" << s;
      EXPECT_EQ(countedHex(got), countedHex(expected)) << k << "e-" << s;
    }
  }
  // Every amount of two places in a range, and its neighbours.
  for (std::int64_t k = -200000; k <= 200000; k += 3) {
    const double v = static_cast<double>(k) / 100;
    std::uint8_t expected[TTCCountedNumberMaxLength] = {};
    std::uint8_t got[TTCCountedNumberMaxLength] = {};
    if (k != 0) {
      ASSERT_EQ(decimalNumber(k, 2, expected), 0) << k;
      ASSERT_EQ(ttcDoubleToNumber(v, got), 0) << k;
      EXPECT_EQ(countedHex(got), countedHex(expected)) << k;
    }
    // The neighbour's 15 digits, correctly rounded by printf: d.dddddddddddddde+x.
    const double near = std::nextafter(v, 1e9);
    char text[40];
    // One digit before the point and 14 after it make the 15 significant digits the double writer
    // is expected to keep.
    std::snprintf(text, sizeof text, "%.14e", near);
    const bool negative = text[0] == '-';
    const char* mantissa = text + (negative ? 1 : 0);
    // Joins the leading digit with the 14 after the point, skipping the point itself at index 1.
    // An amount near 12.34 prints as 1.23400000000000e+01 and, after stripping, leaves "1234".
    std::string digits = std::string(1, mantissa[0]) + std::string(mantissa + 2, 14);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Index 16 of the mantissa text holds the `e`, so the signed exponent starts at 17. One is
    // added because printf puts one digit before the point and the record none: e+01 becomes
    // exponent 2.
    const BaseDecimalDigitRecord r = record(digits.c_str(), std::atoi(mantissa + 17) + 1, negative);
    std::uint8_t fromText[TTCCountedNumberMaxLength] = {};
    std::uint8_t rounded[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcDigitsToNumber(&r, fromText), 0) << text;
    ASSERT_EQ(ttcDoubleToNumber(near, rounded), 0) << text;
    EXPECT_EQ(countedHex(rounded), countedHex(fromText)) << text;
  }
}

// ---------------------------------------------------------------------------------------------
// Decimal digit records

TEST(TtcNumberDigits, ReadsCanonicalRecords) {
  // The reader returns digits without leading or trailing zeros and moves the exponent to match.
  // C0 06 holds the base-100 digit 05, which becomes "5" with exponent -1; C2 0B holds 10, which
  // becomes "1" with exponent 4. Zero has one form, "0" with exponent 1.
  struct {
    const char* number;
    const char* digits;
    int exponent;
    bool negative;
  } const cases[] = {
      {"C2 02 18", "123", 3, false},
      {"C2 02 18 2E", "12345", 3, false},
      {"C2 0B", "1", 4, false},  // 1000
      {"C0 33", "5", 0, false},
      {"C0 06", "5", -1, false},
      {"80", "0", 1, false},
      {"3E 64 66", "1", 1, true},
      {"3D 64 4E 38 66", "12345", 3, true},
      {"80 02", "1", -129, false},
      {"FF 64", "99", 126, false},
      {"D4 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64",
       "9999999999999999999999999999999999999999", 40, false},
  };
  for (const auto& c : cases) {
    // The approximate argument may change nothing but its own flag; digits, exponent and sign have
    // to be the same either way.
    for (bool approximate : {false, true}) {
      const Bytes n = hex(c.number);
      BaseDecimalDigitRecord r{};
      ASSERT_EQ(ttcNumberToDigits(n.data(), n.size(), approximate, &r), 0) << c.number;
      EXPECT_EQ(digitsOf(r), c.digits) << c.number;
      EXPECT_EQ(r.exponent, c.exponent) << c.number;
      EXPECT_EQ((r.flags & BaseDigitNegative) != 0, c.negative) << c.number;
      EXPECT_EQ((r.flags & BaseDigitApproximate) != 0, approximate) << c.number;
    }
  }
}

// Both 21-byte negative forms: 20 digits without terminator, 19 digits with it.
TEST(TtcNumberDigits, TwentyOneByteNegatives) {
  for (int n : {19, 20}) {
    const Bytes number = negativeOf55s(n);
    // Guards the premise of the test: 1 + 19 + 1 and 1 + 20 bytes have the same length, so a
    // reader cannot tell from the size whether the last byte is a terminator or a digit.
    ASSERT_EQ(number.size(), 21u);
    for (bool approximate : {false, true}) {
      BaseDecimalDigitRecord r{};
      ASSERT_EQ(ttcNumberToDigits(number.data(), number.size(), approximate, &r), 0) << n;
      EXPECT_EQ(digitsOf(r), std::string(2 * n, '5')) << n;
      EXPECT_EQ(r.exponent, 2 * n) << n;
      EXPECT_TRUE(r.flags & BaseDigitNegative);
    }
    // Receives the exponent in slot 0 and the base-100 digits after it, so 20 digits fill 21 slots
    // and the count is n + 1.
    std::int16_t digits[TTCNumberMaxLength];
    std::int16_t count = 0;
    ASSERT_EQ(ttcNumberDecode(number.data(), number.size(), digits, &count), 0);
    EXPECT_EQ(count, n + 1);
    EXPECT_EQ(digits[0], n - 1);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(digits[i], 55);
  }
}

// An infinity returns -1426 and leaves the earlier contents of the record in place. With a null
// record the answer is -10 even for an infinity, so the missing argument takes precedence.
TEST(TtcNumberDigits, InfinitiesDoNotFitARecord) {
  BaseDecimalDigitRecord r = record("7", 1);
  const Bytes plus = hex("FF 65");
  const Bytes minus = hex("00");
  EXPECT_EQ(ttcNumberToDigits(plus.data(), plus.size(), false, &r), -1426);
  EXPECT_EQ(ttcNumberToDigits(minus.data(), minus.size(), false, &r), -1426);
  EXPECT_EQ(digitsOf(r), "7");
  EXPECT_EQ(ttcNumberToDigits(plus.data(), plus.size(), false, nullptr), -10);
}

TEST(TtcNumberDigits, WritesRecords) {
  struct {
    // Decimal digits are paired outwards from the point, so an odd exponent puts a zero in front
    // of the first digit. That is why 40 digits fit with exponent 40 but not with 39, where the
    // pairs become 09, 99, ... 90 and number 21. A zero value loses its sign and its exponent, as
    // "000" with exponent 5 shows.
    BaseDecimalDigitRecord value;
    std::int16_t status;
    const char* counted;
  } const cases[] = {
      {record("123", 3), 0, "03 C2 02 18"},
      {record("5", -1), 0, "02 C0 06"},
      {record("0", 1), 0, "01 80"},
      {record("0", 1, true), 0, "01 80"},
      {record("000", 5), 0, "01 80"},
      {record("0123", 4), 0, "03 C2 02 18"},  // a leading zero only moves the point
      {record("1", 1, true), 0, "03 3E 64 66"},
      {record("1230", 3), 0, "04 C2 02 18 01"},  // trailing zeros are kept as digits
      {record("1", -129), 0, "02 80 02"},
      {record("99", 126), 0, "02 FF 64"},
      {record("1", 127), -1426, nullptr},
      {record("1", -130), -1426, nullptr},
      {record("9999999999999999999999999999999999999999", 40), 0,
       "15 D4 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64"},
      // 40 digits with an odd point need 21 base-100 digits.
      {record("9999999999999999999999999999999999999999", 39), -1426, nullptr},
      {record("99999999999999999999999999999999999999999", 42), -1426, nullptr},
      {record("12a", 3), -10, nullptr},
      {record("", 1), -10, nullptr},
  };
  for (const auto& c : cases) {
    std::uint8_t out[TTCCountedNumberMaxLength] = {0xAA};
    EXPECT_EQ(ttcDigitsToNumber(&c.value, out), c.status) << digitsOf(c.value);
    if (c.status == 0) {
      EXPECT_EQ(countedHex(out), c.counted) << digitsOf(c.value);
    } else {
      // A rejected record leaves the length byte as it was.
      EXPECT_EQ(out[0], 0xAA);
    }
  }
  BaseDecimalDigitRecord tooMany = record("1", 1);
  // The count is overwritten directly, so it no longer matches the text. A count of 81 is refused
  // as an invalid argument with -10, unlike 41 valid digits, which are a well-formed value too
  // long for a NUMBER.
  tooMany.digitCount = 81;
  std::uint8_t out[TTCCountedNumberMaxLength];
  EXPECT_EQ(ttcDigitsToNumber(&tooMany, out), -10);
  EXPECT_EQ(ttcDigitsToNumber(&tooMany, nullptr), -10);
  EXPECT_EQ(ttcDigitsToNumber(nullptr, out), -10);
}

// Records round-trip through NUMBER bytes, at every length, both signs and 38 to 40 digits.
TEST(TtcNumberDigits, RoundTrips) {
  // The records have no leading or trailing zero digits, because the reader strips them and the
  // digit text would then not compare equal after the trip.
  std::vector<BaseDecimalDigitRecord> records = {
      record("1", 1),
      record("5", 0),
      record("5", -1),
      record("1", -129),
      record("99", 126),
      record("12345678901234567890123456789012345678", 38),
      record("12345678901234567890123456789012345678", -7),
      record("1234567890123456789012345678901234567891", 2, true),
      record("123456789012345678901234567890123456789", 39, true),
  };
  for (int n = 1; n <= 40; ++n) {
    std::string digits;
    // Cycles through 1, 8, 6, 4, 2, 9, 7, 5, 3, so a zero cannot appear at either end.
    for (int i = 0; i < n; ++i) digits += static_cast<char>('1' + (i * 7) % 9);
    for (bool negative : {false, true}) {
      // The exponent has the same parity as the digit count, which keeps the longest records
      // within 20 base-100 digits: 39 digits with exponent 5 gain a leading zero and make 20
      // pairs, and 40 digits with -6 pair up evenly. An odd exponent with 40 digits would need 21.
      records.push_back(record(digits.c_str(), n % 2 ? 5 : -6, negative));
    }
  }
  for (const BaseDecimalDigitRecord& r : records) {
    std::uint8_t n[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcDigitsToNumber(&r, n), 0) << digitsOf(r);
    ASSERT_LE(n[0], TTCNumberMaxLength);
    BaseDecimalDigitRecord back{};
    ASSERT_EQ(ttcNumberToDigits(n + 1, n[0], false, &back), 0) << digitsOf(r);
    EXPECT_EQ(digitsOf(back), digitsOf(r));
    EXPECT_EQ(back.exponent, r.exponent) << digitsOf(r);
    EXPECT_EQ(back.flags, r.flags) << digitsOf(r);

    std::uint8_t again[TTCCountedNumberMaxLength] = {};
    // Writing the record that was read back must give the same bytes, so the reader's output is
    // itself valid writer input.
    ASSERT_EQ(ttcDigitsToNumber(&back, again), 0);
    EXPECT_EQ(countedHex(again), countedHex(n));
  }
}

// Compares the reader with the integer's printed text, after the sign is removed and the point
// noted. For 120 the record holds "12" with exponent 3, for -7 it holds "7" with exponent 1 and
// the negative flag.
TEST(TtcNumberDigits, IntegersReadAsTheirDecimalText) {
  const std::int32_t values[] = {0,   7,   -7,    10,     99,         100,
                                 101, 120, 65536, -99999, 2147483647, INT32_MIN};
  for (std::int32_t v : values) {
    std::uint8_t n[TTCCountedNumberMaxLength] = {};
    ASSERT_EQ(ttcIntToNumber(v, n), 0);
    BaseDecimalDigitRecord r{};
    ASSERT_EQ(ttcNumberToDigits(n + 1, n[0], false, &r), 0) << v;
    std::string text = std::to_string(v);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto point = static_cast<int>(text.size());
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    EXPECT_EQ(digitsOf(r), text) << v;
    EXPECT_EQ(r.exponent, v == 0 ? 1 : point) << v;
    EXPECT_EQ((r.flags & BaseDigitNegative) != 0, negative) << v;
  }
}

// ---------------------------------------------------------------------------------------------
// Decoding and malformed bytes

// The scaled form: the value as an integer and a power of ten, the integer without trailing
// zeros, for NUMBERs of at most 9 base-100 digits.
TEST(TtcNumberScaled, ValuesAsMantissaAndPowerOfTen) {
  // Zeros are removed in decimal, not only as whole base-100 digits: C1 0B is 10 and becomes 1
  // with scale 1. Nine base-100 digits are at most 18 decimal digits and fit 64 bits; ten could
  // reach 10^20 - 1, which does not. Longer numbers and infinities give false.
  struct {
    const char* number;
    bool taken;
    std::uint64_t mantissa;
    std::int32_t scale;
    bool negative;
  } const cases[] = {
      {"80", true, 0, 0, false},
      {"C2 02 18 2E", true, 12345, -2, false},  // 123.45
      {"3E 5E 66", true, 7, 0, true},           // -7
      {"C2 02", true, 1, 2, false},             // 100
      {"C0 33", true, 5, -1, false},            // 0.5
      {"BF 02", true, 1, -4, false},            // 0.0001
      {"C1 0B", true, 1, 1, false},             // 10
      {"CC 02", true, 1, 22, false},            // 1e22
      {"C5 64 64 64 64 64", true, 9999999999, 0, false},
      // Nine base-100 digits, the most taken; with the terminator a negative one is 11 bytes.
      {"C9 38 38 38 38 38 38 38 38 38", true, 555555555555555555ull, 0, false},
      {"36 2E 2E 2E 2E 2E 2E 2E 2E 2E 66", true, 555555555555555555ull, 0, true},
      {"CA 38 38 38 38 38 38 38 38 38 38", false, 0, 0, false},  // ten digits
      {"FF 65", false, 0, 0, false},                             // +infinity
      {"00", false, 0, 0, false},                                // -infinity
  };
  for (const auto& c : cases) {
    const Bytes n = hex(c.number);
    // Starts from values that a refused number must leave behind, so the check below can tell that
    // the mantissa was not touched.
    TTCScaledNumber got{42, 42, true};
    EXPECT_EQ(ttcNumberToScaled(n.data(), n.size(), &got), c.taken) << c.number;
    if (!c.taken) {
      EXPECT_EQ(got.mantissa, 42u) << c.number;
      continue;
    }
    EXPECT_EQ(got.mantissa, c.mantissa) << c.number;
    EXPECT_EQ(got.scale, c.scale) << c.number;
    EXPECT_EQ(got.negative, c.negative) << c.number;
  }
  EXPECT_FALSE(ttcNumberToScaled(hex("80").data(), 1, nullptr));
}

// The first output slot is the power of 100 of the leading digit and the rest are plain digits
// from 0 to 99, with the sign encoding undone: in 3D 64 4E 38 66, 4E is 78 and 101 - 78 gives 23.
// The sign itself is not among these outputs, so 123.45 and -123.45 decode alike. Zero yields the
// exponent -65 and no digits.
TEST(TtcNumberDecode, SplitsExponentAndDigits) {
  struct {
    const char* number;
    std::vector<std::int16_t> digits;  // exponent, then the digits
  } const cases[] = {
      {"C2 02 18 2E", {1, 1, 23, 45}},
      {"3D 64 4E 38 66", {1, 1, 23, 45}},
      {"80", {-65}},
      {"C0 06", {-1, 5}},
      {"3E 64", {0, 1}},  // a negative number without its terminator keeps every digit
  };
  for (const auto& c : cases) {
    const Bytes n = hex(c.number);
    std::int16_t digits[TTCNumberMaxLength] = {};
    std::int16_t count = 0;
    ASSERT_EQ(ttcNumberDecode(n.data(), n.size(), digits, &count), 0) << c.number;
    // Must stop the test on a mismatch, since the loop below indexes the decoded digits by the
    // expected length.
    ASSERT_EQ(count, static_cast<std::int16_t>(c.digits.size())) << c.number;
    for (std::size_t i = 0; i < c.digits.size(); ++i) EXPECT_EQ(digits[i], c.digits[i]) << c.number;
  }
  const Bytes n = hex("C1 02");
  std::int16_t digits[TTCNumberMaxLength];
  std::int16_t count;
  // The decoder reports a missing output with -10, whereas the integer and double readers return 0
  // for one.
  EXPECT_EQ(ttcNumberDecode(n.data(), n.size(), nullptr, &count), -10);
  EXPECT_EQ(ttcNumberDecode(n.data(), n.size(), digits, nullptr), -10);
}

TEST(TtcNumberDecode, MalformedBytesAreRejectedByEveryReader) {
  // The bytes are valid as an exponent and digits of 1, so the length is the only reason to refuse
  // them. Parentheses are required: braces would make a two-element vector.
  Bytes tooLong(22, 0x02);
  tooLong[0] = 0xC1;
  Bytes wayTooLong(255, 0x02);
  wayTooLong[0] = 0xC1;
  const std::vector<Bytes> cases = {
      {},                  // empty
      tooLong,             // 22 bytes
      wayTooLong,          // a 255-byte column piece
      hex("C1 00"),        // positive digit byte below 1
      hex("C1 66"),        // positive digit byte above 100
      hex("3E 01 66"),     // negative digit byte below 2
      hex("3E 66 64 66"),  // terminator before the last byte
      hex("C1"),           // an exponent byte without digits
      hex("3E 66"),        // a negative number of no digits
      hex("7F"),
      hex("FF 65 02"),
  };
  for (const Bytes& n : cases) {
    // An empty vector may return a null data pointer, and the integer and double readers answer
    // null with 0. Pointing at an empty literal makes sure the zero length is what gets tested.
    const std::uint8_t* p = n.empty() ? reinterpret_cast<const std::uint8_t*>("") : n.data();
    const std::string what = hexOf(p, n.size());
    std::int16_t digits[TTCNumberMaxLength];
    // The outputs are given recognisable values before the calls, and the checks at the end of the
    // loop show that a malformed NUMBER changes none of them. A caller may thus keep a default in
    // place across a failed read.
    std::int16_t count = -1;
    std::int32_t i = 42;
    double d = 4.2;
    BaseDecimalDigitRecord r = record("7", 1);
    TTCScaledNumber scaled{7, 3, true};
    EXPECT_FALSE(ttcNumberToScaled(p, n.size(), &scaled)) << what;
    EXPECT_EQ(scaled.mantissa, 7u);
    EXPECT_EQ(ttcNumberDecode(p, n.size(), digits, &count), -5) << what;
    EXPECT_EQ(ttcNumberToInt(p, n.size(), &i), -5) << what;
    EXPECT_EQ(ttcNumberToIntChecked(p, n.size(), &i), -5) << what;
    EXPECT_EQ(ttcNumberToDouble(p, n.size(), &d), -5) << what;
    EXPECT_EQ(ttcNumberToDoubleChecked(p, n.size(), &d), -5) << what;
    EXPECT_EQ(ttcNumberToDigits(p, n.size(), false, &r), -5) << what;
    EXPECT_EQ(count, -1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 4.2);
    EXPECT_EQ(digitsOf(r), "7");
  }
}

}  // namespace

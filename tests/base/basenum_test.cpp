// The number engine: text, integers, floating values, packed decimals and digit records into
// one another, with ODBC's range, truncation and bad-character rules.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "conversion_fixture.h"

namespace {

// Shortens bytesOf so that a table row can name its expected result as raw bytes. An explicit
// template argument fixes the width, so b<std::int32_t>(-12) gives four bytes. Without one the
// argument's type decides: b(-7.0) gives the eight bytes of a double and b(1.5f) the four of a
// float.
template <typename T>
std::string b(T v) {
  return bytesOf(v);
}

// A row for check(). Failure has no field of its own: an empty expected string stands for it, so a
// conversion that succeeds with zero bytes cannot be written as a row.
struct Case {
  const char* name;
  // The bytes must have the width that the type tag promises, which is why narrow sources are
  // spelled std::int16_t{127} rather than 127.
  Value source;
  InternalType target;
  // Together with flags this picks the rule set. The same text " - 12.50 " gives -12 with a
  // warning or fails outright, depending on these two fields.
  int mode;
  std::uint32_t flags;
  std::string expected;  // the target's bytes; "" when the conversion fails
  // Compared as a whole vector, so a missing, extra or reordered state fails the row.
  std::vector<std::string> states;
};

// Runs Case rows through the inherited num(), which performs one conversion and returns status,
// bytes, length and posted states together. Tests whose tables need other columns, such as a
// precision or a reported length, call num() themselves and repeat the comparisons.
class NumTest : public ConversionTest {
 protected:
  // Capacity and scale default to 0 because the rows that come through here have targets of fixed
  // size. Text, packed and digit record targets need real values and are tested with their own
  // loops.
  void check(const Case& c, SQLLEN capacity = 0, std::int16_t scale = 0) {
    SCOPED_TRACE(c.name);
    Converted r = num(c.source, c.target, capacity, scale, c.mode, c.flags);
    // A warning does not change the status: a row with expected bytes and kFraction still wants
    // NxSuccess. The states alone tell a clean result from a cut one.
    EXPECT_EQ(r.status, c.expected.empty() ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.expected);
    // The length is compared on success only, so a failing row says nothing about it.
    if (!c.expected.empty()) {
      EXPECT_EQ(r.length, static_cast<SQLLEN>(c.expected.size()));
    }
    EXPECT_EQ(r.states, c.states);
  }
};

// Short names for the modes. In the rows below the direction matters most for lost digits: with
// kFromApp and kParam3 the text " - 12.50 " is refused as an integer, while with kBinary it is cut
// to -12 and marked kFraction.
constexpr int kBinary = BaseModeAppBinary;
constexpr int kFromApp = BaseModeFromApp;
constexpr int kText = BaseModeAppText;

// Covers the text parser and the range check behind it. A syntax error gives kBadChar whatever the
// target is, while a well-formed number that does not fit gives kOutOfRange, or kRightTruncation
// for an ODBC 3 parameter.
TEST_F(NumTest, TextIntoIntegers) {
  // The exponent limit counts characters, sign and leading zeros included: "1e-001" has four and
  // is read, "1e00005" has five and is refused although its value would fit. The range is judged
  // after the fraction is cut: "-0.5" into an unsigned target becomes 0 with kFraction, while "-1"
  // is out of range. "15e-1" is 1.5 and so gives 1 with kFraction.
  const Case cases[] = {
      // Blanks around the sign and at the end; the fraction is cut towards zero.
      {"fraction dropped, binary target", text(" - 12.50 "), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(-12), kFraction},
      {"fraction dropped, ODBC 3 parameter", text(" - 12.50 "), IT_SINT32, kFromApp, kParam3, "",
       kRightTruncation},
      {"fraction dropped, ODBC 2 parameter", text(" - 12.50 "), IT_SINT32, kFromApp, kParam2,
       b<std::int32_t>(-12), kFraction},
      {"fraction dropped, ODBC 3 from the application, to no server", text("1.5"), IT_SINT32,
       kFromApp, BaseConvOdbc3, "", kOutOfRange},
      {"plus sign", text("+7"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(7), kNoDiag},
      {"point without fraction", text("5."), IT_SINT32, kBinary, kApp3, b<std::int32_t>(5),
       kNoDiag},
      {"fraction only", text(".5"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(0), kFraction},
      {"negative zero", text("-0"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(0), kNoDiag},
      {"many leading zeros", text("000000000000000000000000000042"), IT_UINT8, kBinary, kApp3,
       b<std::uint8_t>(42), kNoDiag},
      {"trailing zeros of the fraction", text("42.000"), IT_UINT8, kBinary, kApp3,
       b<std::uint8_t>(42), kNoDiag},
      // Exponents of at most four characters.
      {"exponent", text("1e5"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(100000), kNoDiag},
      {"signed exponent", text("1.5E+2"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(150), kNoDiag},
      {"negative exponent", text("15e-1"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(1),
       kFraction},
      {"four exponent characters", text("1e-001"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(0),
       kFraction},
      {"five exponent characters", text("1e00005"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"exponent without digits", text("1e"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"exponent without mantissa", text("e5"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      // Not numbers.
      {"two points", text("1.2.3"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"letter after the digits", text("12a"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"blank inside", text("12 3"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"sign alone", text("-"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"point alone", text("."), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"empty", text(""), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"blanks only", text("   "), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"hexadecimal", text("0x10"), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"bad text, ODBC 3 parameter", text("abc"), IT_SINT32, kFromApp, kParam3, "", kBadChar},
      // The limits of every width; beyond them text from an ODBC 3 parameter is 22001.
      {"u32 max", text("4294967295"), IT_UINT32, kBinary, kApp3, b<std::uint32_t>(4294967295u),
       kNoDiag},
      {"u32 max + 1", text("4294967296"), IT_UINT32, kBinary, kApp3, "", kOutOfRange},
      {"u32 max + 1, ODBC 3 parameter", text("4294967296"), IT_UINT32, kFromApp, kParam3, "",
       kRightTruncation},
      {"u32 max + 1, ODBC 2 parameter", text("4294967296"), IT_UINT32, kFromApp, kParam2, "",
       kOutOfRange},
      {"i32 min", text("-2147483648"), IT_SINT32, kBinary, kApp3, b<std::int32_t>(INT32_MIN),
       kNoDiag},
      {"i32 min - 1", text("-2147483649"), IT_SINT32, kBinary, kApp3, "", kOutOfRange},
      {"i32 max + 1", text("2147483648"), IT_SINT32, kBinary, kApp3, "", kOutOfRange},
      {"eleven digits", text("10000000000"), IT_UINT32, kBinary, kApp3, "", kOutOfRange},
      {"u8 max", text("255"), IT_UINT8, kBinary, kApp3, b<std::uint8_t>(255), kNoDiag},
      {"u8 max + 1", text("256"), IT_UINT8, kBinary, kApp3, "", kOutOfRange},
      {"-1 to unsigned", text("-1"), IT_UINT8, kBinary, kApp3, "", kOutOfRange},
      {"-0.5 to unsigned", text("-0.5"), IT_UINT16, kBinary, kApp3, b<std::uint16_t>(0), kFraction},
      {"i8 min", text("-128"), IT_SINT8, kBinary, kApp3, b<std::int8_t>(-128), kNoDiag},
      {"i8 min - 1", text("-129"), IT_SINT8, kBinary, kApp3, "", kOutOfRange},
      {"i16 max", text("32767"), IT_SINT16, kBinary, kApp3, b<std::int16_t>(32767), kNoDiag},
      {"i16 max + 1", text("32768"), IT_SINT16, kBinary, kApp3, "", kOutOfRange},
      {"u16 max", text("65535"), IT_UINT16, kBinary, kApp3, b<std::uint16_t>(65535), kNoDiag},
      {"u16 max + 1", text("65536"), IT_UINT16, kBinary, kApp3, "", kOutOfRange},
      {"i64 max", text("9223372036854775807"), IT_SINT64, kBinary, kApp3,
       b<std::int64_t>(INT64_MAX), kNoDiag},
      {"i64 max + 1", text("9223372036854775808"), IT_SINT64, kBinary, kApp3, "", kOutOfRange},
      {"i64 min", text("-9223372036854775808"), IT_SINT64, kBinary, kApp3,
       b<std::int64_t>(INT64_MIN), kNoDiag},
      {"i64 min - 1", text("-9223372036854775809"), IT_SINT64, kBinary, kApp3, "", kOutOfRange},
      {"u64 max", text("18446744073709551615"), IT_UINT64, kBinary, kApp3,
       b<std::uint64_t>(UINT64_MAX), kNoDiag},
      {"u64 max + 1", text("18446744073709551616"), IT_UINT64, kBinary, kApp3, "", kOutOfRange},
      {"twenty-one digits", text("100000000000000000000"), IT_UINT64, kBinary, kApp3, "",
       kOutOfRange},
      {"bit 1", text("1"), IT_BIT, kBinary, kApp3, b<std::uint8_t>(1), kNoDiag},
      {"bit 2", text("2"), IT_BIT, kBinary, kApp3, "", kOutOfRange},
      {"bit from 0.5", text("0.5"), IT_BIT, kBinary, kApp3, b<std::uint8_t>(0), kFraction},
  };
  // check() traces the row's name, so one failing row is reported by name and the rest still run.
  for (const Case& c : cases) check(c);
}

// Limits of the parser that do not depend on an integer target: the number of digits it keeps, the
// white space it skips and the range of the point position.
TEST_F(NumTest, TextDigitLimitsAndWhiteSpace) {
  // 79 significant digits pass; the 80th is a bad character. Trailing zeros are only counted.
  const std::string digits79 = "1" + std::string(77, '0') + "1";
  // The capacity of 100 leaves room to spare, so the refusal of the 80-digit text further down can
  // come only from the digit limit and not from a short buffer.
  Converted r = num(text(digits79), IT_TEXT, 100, 0, kText);
  EXPECT_EQ(r.status, NxSuccess);
  EXPECT_EQ(r.bytes, digits79);
  EXPECT_EQ(num(text(digits79 + "1"), IT_TEXT, 100, 0, kText).states, kBadChar);
  const std::string zeros = "1" + std::string(200, '0');
  // The text has 201 characters but one significant digit, so it passes the limit of 79. The
  // capacity is exactly 201, which shows that the counted zeros are written out again in full.
  r = num(text(zeros), IT_TEXT, 201, 0, kText);
  EXPECT_EQ(r.bytes, zeros);
  // Tab and the other ASCII white space around the text and after the sign.
  EXPECT_EQ(num(text("\t-\n42\r "), IT_SINT32).bytes, b<std::int32_t>(-42));
  // The ideographic space counts as white space only where 0x81 is a lead byte.
  const std::string ideographic =
      "\x81\x40"
      "12\x81\x40";
  // Under the code page in force at the start, the same bytes are not white space, so the first
  // one already counts as a bad character.
  EXPECT_EQ(num(text(ideographic), IT_SINT32).states, kBadChar);
  // 932 is the Japanese Shift-JIS code page, in which 0x81 0x40 is one double-byte character. The
  // setting is global to the process, not local to this test.
  cpTestSetCodePage(932);
  EXPECT_EQ(num(text(ideographic), IT_SINT32).bytes, b<std::int32_t>(12));
  // Puts the default back, or later tests would run under 932. The check before it is an EXPECT,
  // not an ASSERT, so a mismatch there does not skip this line.
  cpTestSetCodePage(0);
  // The point position must stay a 16-bit count.
  EXPECT_EQ(num(text("1e9999"), IT_DOUBLE).states, kOutOfRange);
  // Here the exponent comes from counting zeros, not from an "e" part. 40000 is more than a signed
  // 16-bit count can hold (32767), so the limit must be applied while counting. The exponent in
  // "1e9999" passes the four-character rule and fails on range instead.
  EXPECT_EQ(num(text("0." + std::string(40000, '0') + "1"), IT_DOUBLE).states, kOutOfRange);
}

// Pairs of values on and just beyond a limit, for narrowing, for a change of sign and for the
// 64-bit extremes, where a comparison made in the wrong signedness would go unnoticed with smaller
// values.
TEST_F(NumTest, IntegersIntoIntegers) {
  // Two floating rows show different roundings. UINT64_MAX has 20 digits, of which the first 16
  // are kept, so the result is 1844674407370955e4 and not 2^64. INT32_MAX into a float becomes
  // 2147483648 because a float holds 24 significant bits. A bit source must be 0 or 1: the byte 2
  // is a bad value, not a number out of range.
  const Case cases[] = {
      {"i32 -129 to i8", value(IT_SINT32, -129), IT_SINT8, kBinary, kApp3, "", kOutOfRange},
      {"i32 -128 to i8", value(IT_SINT32, -128), IT_SINT8, kBinary, kApp3, b<std::int8_t>(-128),
       kNoDiag},
      {"i16 127 to i8", value(IT_SINT16, std::int16_t{127}), IT_SINT8, kBinary, kApp3,
       b<std::int8_t>(127), kNoDiag},
      {"u16 256 to u8", value(IT_UINT16, std::uint16_t{256}), IT_UINT8, kBinary, kApp3, "",
       kOutOfRange},
      {"i8 -1 to u16", value(IT_SINT8, std::int8_t{-1}), IT_UINT16, kBinary, kApp3, "",
       kOutOfRange},
      {"i64 2^31-1 to i32", value(IT_SINT64, std::int64_t{2147483647}), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(INT32_MAX), kNoDiag},
      {"i64 2^31 to i32", value(IT_SINT64, std::int64_t{2147483648}), IT_SINT32, kBinary, kApp3, "",
       kOutOfRange},
      {"i64 -2^31 to i32", value(IT_SINT64, std::int64_t{-2147483648LL}), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(INT32_MIN), kNoDiag},
      {"i64 2^32-1 to u32", value(IT_SINT64, std::int64_t{4294967295LL}), IT_UINT32, kBinary, kApp3,
       b<std::uint32_t>(UINT32_MAX), kNoDiag},
      {"i64 2^32 to u32", value(IT_SINT64, std::int64_t{4294967296LL}), IT_UINT32, kBinary, kApp3,
       "", kOutOfRange},
      {"u32 max to i32", value(IT_UINT32, UINT32_MAX), IT_SINT32, kBinary, kApp3, "", kOutOfRange},
      {"-1 to u32", value(IT_SINT32, -1), IT_UINT32, kBinary, kApp3, "", kOutOfRange},
      {"u64 max to i64", value(IT_UINT64, UINT64_MAX), IT_SINT64, kBinary, kApp3, "", kOutOfRange},
      {"i64 min to u64", value(IT_SINT64, INT64_MIN), IT_UINT64, kBinary, kApp3, "", kOutOfRange},
      {"i64 min to i64", value(IT_SINT64, INT64_MIN), IT_SINT64, kBinary, kApp3,
       b<std::int64_t>(INT64_MIN), kNoDiag},
      {"u64 max to u64", value(IT_UINT64, UINT64_MAX), IT_UINT64, kBinary, kApp3,
       b<std::uint64_t>(UINT64_MAX), kNoDiag},
      {"u8 1 to bit", value(IT_UINT8, std::uint8_t{1}), IT_BIT, kBinary, kApp3, b<std::uint8_t>(1),
       kNoDiag},
      {"i32 2 to bit", value(IT_SINT32, 2), IT_BIT, kBinary, kApp3, "", kOutOfRange},
      {"bit byte 2", value(IT_BIT, std::uint8_t{2}), IT_SINT32, kBinary, kApp3, "", kBadChar},
      {"bit 1 to i32", value(IT_BIT, std::uint8_t{1}), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(1), kNoDiag},
      {"i32 to double", value(IT_SINT32, -7), IT_DOUBLE, kBinary, kApp3, b(-7.0), kNoDiag},
      {"u64 max to double", value(IT_UINT64, UINT64_MAX), IT_DOUBLE, kBinary, kApp3,
       b(1844674407370955e4), kNoDiag},
      {"i32 max to float", value(IT_SINT32, INT32_MAX), IT_FLOAT, kBinary, kApp3, b(2147483648.0f),
       kNoDiag},
  };
  for (const Case& c : cases) check(c);
}

// Floating sources into integers, bits and floating targets. The sign, the fraction and the limits
// are each tested with values that a double holds exactly, so the expected outcome does not hang
// on rounding.
TEST_F(NumTest, FloatingValues) {
  // A NaN compares false with both limits, so a range check written as "too small or too large"
  // would let it through. Its row expects kOutOfRange.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 3.7 becomes 3 with kFraction, but -3.7 from an ODBC 3 parameter becomes -3 without a mark. A
  // bit target is stricter: 1.5 from the same kind of parameter fails. The upper limits are
  // exclusive powers of two: 2^63 is a valid double yet does not fit a signed 64-bit integer,
  // while -2^63 does. Widening 0.1f keeps the float's value, which is not the double 0.1.
  const Case cases[] = {
      {"fraction to signed, towards the application", value(IT_DOUBLE, 3.7), IT_SINT32, kBinary,
       kApp3, b<std::int32_t>(3), kFraction},
      {"fraction to signed, ODBC 3 parameter: not marked", value(IT_DOUBLE, -3.7), IT_SINT32,
       kFromApp, kParam3, b<std::int32_t>(-3), kNoDiag},
      {"fraction to signed, ODBC 2 parameter", value(IT_DOUBLE, 3.7), IT_SINT16, kFromApp, kParam2,
       b<std::int16_t>(3), kFraction},
      {"fraction to a bit is always marked", value(IT_DOUBLE, 1.5), IT_BIT, kFromApp, kParam3, "",
       kRightTruncation},
      {"fraction to a bit towards the application", value(IT_DOUBLE, 0.25), IT_BIT, kBinary, kApp3,
       b<std::uint8_t>(0), kFraction},
      {"u32 max", value(IT_DOUBLE, 4294967295.0), IT_UINT32, kBinary, kApp3,
       b<std::uint32_t>(UINT32_MAX), kNoDiag},
      {"u32 max + 1", value(IT_DOUBLE, 4294967296.0), IT_UINT32, kBinary, kApp3, "", kOutOfRange},
      {"beyond 32 bits into a 32-bit target", value(IT_DOUBLE, 1e10), IT_SINT32, kBinary, kApp3, "",
       kOutOfRange},
      {"beyond 32 bits into a 64-bit target", value(IT_DOUBLE, 1e10), IT_SINT64, kBinary, kApp3,
       b<std::int64_t>(10000000000LL), kNoDiag},
      {"2^63 into i64", value(IT_DOUBLE, 9223372036854775808.0), IT_SINT64, kBinary, kApp3, "",
       kOutOfRange},
      {"-2^63 into i64", value(IT_DOUBLE, -9223372036854775808.0), IT_SINT64, kBinary, kApp3,
       b<std::int64_t>(INT64_MIN), kNoDiag},
      {"2^64 into u64", value(IT_DOUBLE, 18446744073709551616.0), IT_UINT64, kBinary, kApp3, "",
       kOutOfRange},
      {"negative into unsigned", value(IT_DOUBLE, -1.0), IT_UINT32, kBinary, kApp3, "",
       kOutOfRange},
      {"not a number", value(IT_DOUBLE, nan), IT_SINT32, kBinary, kApp3, "", kOutOfRange},
      {"negative zero", value(IT_DOUBLE, -0.0), IT_SINT32, kBinary, kApp3, b<std::int32_t>(0),
       kNoDiag},
      {"float max", value(IT_DOUBLE, 3.4028234e38), IT_FLOAT, kBinary, kApp3,
       b(static_cast<float>(3.4028234e38)), kNoDiag},
      {"beyond float", value(IT_DOUBLE, 3.5e38), IT_FLOAT, kBinary, kApp3, "", kOutOfRange},
      {"float to float is a copy", value(IT_FLOAT, 0.1f), IT_FLOAT, kBinary, kApp3, b(0.1f),
       kNoDiag},
      {"float to double widens", value(IT_FLOAT, 0.1f), IT_DOUBLE, kBinary, kApp3,
       b(static_cast<double>(0.1f)), kNoDiag},
      {"double to double is a copy", value(IT_DOUBLE, 0.1), IT_DOUBLE, kBinary, kApp3, b(0.1),
       kNoDiag},
  };
  for (const Case& c : cases) check(c);
}

// Compares the text reader with std::from_chars bit for bit, first on chosen texts, then at the
// limits, then on random ones. Comparing bytes leaves no tolerance: a result off by one unit in
// the last place fails.
TEST_F(NumTest, TextIntoDouble) {
  // Up to 16 significant digits the value is what std::from_chars reads from the same text;
  // beyond them the digits are cut off before reading.
  const char* texts[] = {
      "0.1", "-2.5", "1e5", "123456789.25", "1e308", "9007199254740993", "0.000001234", "4.9e-306"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    double expected = 0;
    // The result code is ignored because the listed texts all lie in the range of a double.
    std::from_chars(t, t + std::strlen(t), expected);
    Converted r = num(text(t), IT_DOUBLE);
    // An ASSERT, since the byte comparison after it would add nothing once the conversion has
    // failed.
    ASSERT_EQ(r.status, NxSuccess);
    EXPECT_EQ(r.bytes, b(expected));
  }
  // The 20 digits are cut after "1234567890123456", not rounded, and the four dropped places stay
  // in the exponent.
  EXPECT_EQ(num(text("12345678901234567891"), IT_DOUBLE).bytes, b(1.234567890123456e19));
  EXPECT_EQ(num(text("1e309"), IT_DOUBLE).states, kOutOfRange);
  // The exponent 308 is itself allowed, as "1e308" above shows. The digits push the value past the
  // largest double, about 1.798e308, so the check has to look at the value and not at the exponent
  // alone.
  EXPECT_EQ(num(text("9.99e308"), IT_DOUBLE).states, kOutOfRange);
  // A value too small for a double is refused as well. It does not quietly become zero.
  EXPECT_EQ(num(text("1e-400"), IT_DOUBLE).states, kOutOfRange);
  EXPECT_EQ(num(text("1.5"), IT_FLOAT).bytes, b(1.5f));
  EXPECT_EQ(num(text("3.5e38"), IT_FLOAT).states, kOutOfRange);

  // A few thousand random decimal texts of 1 to 16 digits against std::from_chars.
  std::mt19937_64 random(21);
  // The generator has a fixed seed, so a failing text comes up again on the next run.
  for (int i = 0; i < 3000; ++i) {
    // The remainder is below 10^16, so there are at most 16 digits and the cut-off tested above
    // does not come into play.
    std::string t = std::to_string(random() % 10000000000000000ull);
    // Gives -300 to 299. Written as text, "-300" has four characters, the longest exponent the
    // parser takes. With 16 digits the upper end overflows, for example 9999999999999999e299, so
    // failures are covered too.
    int exponent = static_cast<int>(random() % 600) - 300;
    t += "e" + std::to_string(exponent);
    double expected = 0;
    // from_chars reports a value outside the range through ec and leaves expected alone, so the
    // flag and not the number decides what the conversion should do.
    bool fits = std::from_chars(t.data(), t.data() + t.size(), expected).ec == std::errc();
    Converted r = num(text(t), IT_DOUBLE);
    // Stops at the first mismatch, and the text is added to the message because the loop sets no
    // trace.
    ASSERT_EQ(r.bytes, fits ? b(expected) : "") << t;
    ASSERT_EQ(r.states, fits ? kNoDiag : kOutOfRange) << t;
  }
}

// Numbers written as text into buffers of a given capacity. The questions are which form is
// chosen, what may be cut, and which length is reported when the buffer is too short.
TEST_F(NumTest, NumbersIntoText) {
  // Unlike Case, this keeps the written bytes and the reported length apart, because a cut result
  // can report more than it wrote: "12.5" into two characters writes "12" and reports 4.
  struct TextCase {
    const char* name;
    Value source;
    SQLLEN capacity;
    std::int16_t scale;
    int mode;
    std::string written;
    SQLLEN length;  // -99: fails
    std::vector<std::string> states;
  };
  // Whole digits may not be lost, fraction digits may. 1234567.891 at capacity 8 keeps the plain
  // form: its 11 characters are fewer than the 13 of "1.234567891E6", and its whole part fits.
  // 123456789.123 at capacity 5 cannot keep nine whole digits, so it takes the exponent form,
  // writes "1.2E8" and reports the 15 characters of "1.23456789123E8". An exact source has no
  // exponent form to fall back on and fails.
  const TextCase cases[] = {
      {"integer fits", value(IT_SINT32, 42), 2, 0, kText, "42", 2, kNoDiag},
      {"integer loses a whole digit", value(IT_SINT32, 42), 1, 0, kText, "", -99, kOutOfRange},
      {"negative integer", value(IT_SINT64, INT64_MIN), 20, 0, kText, "-9223372036854775808", 20,
       kNoDiag},
      {"zero", value(IT_UINT8, std::uint8_t{0}), 1, 0, kText, "0", 1, kNoDiag},
      {"exact value cut in its fraction", text("12.5"), 2, 0, kText, "12", 4, kNoDiag},
      {"cut in binary mode warns", text("12.5"), 3, 0, kBinary, "12.", 3, kFraction},
      {"exact padded to the scale", text("2.5"), 10, 3, kText, "2.500", 5, kNoDiag},
      {"exact zero padded to the scale", text("0"), 10, 2, kText, "0.00", 4, kNoDiag},
      {"approximate not padded", value(IT_DOUBLE, 2.5), 10, 3, kText, "2.5", 3, kNoDiag},
      {"trailing zeros of a whole number", text("1200"), 10, 0, kText, "1200", 4, kNoDiag},
      {"zeros after the point", text("-0.005"), 10, 0, kText, "-0.005", 6, kNoDiag},
      {"more fraction than the scale stays", text("1.2345"), 10, 2, kText, "1.2345", 6, kNoDiag},
      {"double keeps 15 digits", value(IT_DOUBLE, 1.0 / 3), 22, 0, kText, "0.333333333333333", 17,
       kNoDiag},
      {"16 digits at capacity 38", value(IT_DOUBLE, 1.0 / 3), 38, 0, kText, "0.3333333333333333",
       18, kNoDiag},
      {"float keeps 7 digits", value(IT_FLOAT, 0.1f), 13, 0, kText, "0.1", 3, kNoDiag},
      {"negative zero double", value(IT_DOUBLE, -0.0), 5, 0, kText, "0", 1, kNoDiag},
      // Approximate values that do not fit take the exponent form unless the plain form is the
      // shorter one and its whole part fits.
      {"plain form cut", value(IT_DOUBLE, 1234567.891), 8, 0, kText, "1234567.", 11, kNoDiag},
      {"exponent form", value(IT_DOUBLE, 1.5e300), 10, 0, kText, "1.5E300", 7, kNoDiag},
      {"negative exponent", value(IT_DOUBLE, -1.5e-300), 10, 0, kText, "-1.5E-300", 9, kNoDiag},
      {"exponent form of one digit", value(IT_DOUBLE, 1e300), 5, 0, kText, "1E300", 5, kNoDiag},
      {"exponent form keeps no digit", value(IT_DOUBLE, 1e300), 4, 0, kText, "", -99, kOutOfRange},
      {"exponent form cut", value(IT_DOUBLE, 123456789.123), 5, 0, kText, "1.2E8", 15, kNoDiag},
      {"exact value loses whole digits", text("1234567.891"), 4, 0, kText, "", -99, kOutOfRange},
      {"whole digits lost, ODBC 3 parameter", text("12345"), 4, 0, kFromApp, "", -99,
       kRightTruncation},
      {"point position 1 is cut plainly", value(IT_DOUBLE, 1.23456), 4, 0, kText, "1.23", 7,
       kNoDiag},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table has no flags column, so the mode implies them: a kFromApp row is run as an ODBC 3
    // parameter, where lost whole digits give kRightTruncation instead of kOutOfRange.
    std::uint32_t flags = c.mode == kFromApp ? kParam3 : kApp3;
    Converted r = num(c.source, IT_TEXT, c.capacity, c.scale, c.mode, flags);
    EXPECT_EQ(r.status, c.length == -99 ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.written);
    // Checked for failing rows as well: there the length must still read -99, so a failed
    // conversion may not store one.
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.states, c.states);
  }
  // UCS-2 text: two bytes a character of the capacity, lengths in bytes.
  Converted r = num(text("12.5"), IT_UCS2, 8, 0, kText);
  EXPECT_EQ(r.bytes, ucs2("12.5"));
  EXPECT_EQ(r.length, 8);
  r = num(text("12.5"), IT_WIDE, 7, 0, kText);  // room for three characters
  // Three characters take six of the seven bytes. The odd one still reads \xA5, so no half
  // character is written, and the length reports the eight bytes of the full text.
  EXPECT_EQ(r.bytes, ucs2("12.") + "\xA5");
  EXPECT_EQ(r.length, 8);
}

// Packed decimals hold one digit per half byte, with the sign in the last half: C for plus, D for
// minus. An even precision leaves one half byte over, which is a zero in front: -1 with precision
// 2 is 00 1D.
TEST_F(NumTest, PackedDecimals) {
  struct PackedCase {
    const char* name;
    Value source;
    // Passed to num() in the place of the capacity: for a packed target that argument counts
    // digits, not bytes.
    SQLLEN precision;
    std::int16_t scale;
    std::uint32_t flags;
    std::string expected;
    std::vector<std::string> states;
  };
  // The scale places the last stored digit. Scale -2 stores hundreds, so 1200 is held as 12, and
  // 1230 fails because its 3 would be lost as a whole digit. Scale 4 with precision 2 stores
  // 0.0012 as 12. 38 digits and the sign make 39 half bytes, hence 20 bytes starting with 09.
  // Expected bytes that contain a zero are built with an explicit length, or the string would end
  // there.
  const PackedCase cases[] = {
      {"123.45 p5 s2", text("123.45"), 5, 2, kApp3, "\x12\x34\x5C", kNoDiag},
      {"-1 p2 s0: leading zero nibble", text("-1"), 2, 0, kApp3, std::string("\x00\x1D", 2),
       kNoDiag},
      {"zero", text("0"), 3, 0, kApp3, std::string("\x00\x0C", 2), kNoDiag},
      {"negative zero", text("-0.0"), 1, 0, kApp3, "\x0C", kNoDiag},
      {"fraction lost, ODBC 3: not marked", text("123.456"), 5, 2, kApp3, "\x12\x34\x5C", kNoDiag},
      {"fraction lost, ODBC 2: marked", text("123.456"), 5, 2, kApp2, "\x12\x34\x5C", kFraction},
      {"too many whole digits", text("1234"), 5, 2, kApp3, "", kOutOfRange},
      {"38 digits", text(std::string(38, '9')), 38, 0, kApp3,
       std::string("\x09", 1) + std::string(18, '\x99') + "\x9C", kNoDiag},
      {"negative scale", text("1200"), 2, -2, kApp3, std::string("\x01\x2C", 2), kNoDiag},
      {"negative scale loses a whole digit", text("1230"), 2, -2, kApp3, "", kOutOfRange},
      {"scale above the precision", text("0.0012"), 2, 4, kApp3, std::string("\x01\x2C", 2),
       kNoDiag},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Converted r = num(c.source, IT_PACKED, c.precision, c.scale, kBinary, c.flags);
    EXPECT_EQ(r.status, c.expected.empty() ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_EQ(r.states, c.states);
  }
  // Packed decimals read back, with the point from the scale.
  const Value p12345{IT_PACKED, "\x12\x34\x5C"};
  // For a packed source the scale argument says where the point stands in the source: the digits
  // 12345 with scale 2 read as 123.45.
  EXPECT_EQ(num(p12345, IT_TEXT, 10, 2, kText).bytes, "123.45");
  EXPECT_EQ(num({IT_PACKED, std::string("\x00\x1D", 2)}, IT_SINT32).bytes, b<std::int32_t>(-1));
  EXPECT_EQ(num({IT_PACKED, "\x12\x3F"}, IT_SINT32).bytes, b<std::int32_t>(123));  // F: positive
  // A half byte above 9 in a digit place makes the value bad, even though the sign at the end is
  // valid.
  EXPECT_EQ(num({IT_PACKED, "\x1A\x3C"}, IT_SINT32).states, kBadChar);
  // Without a single byte there is no sign to read, so an empty value is refused rather than taken
  // as zero.
  EXPECT_EQ(num({IT_PACKED, ""}, IT_SINT32).states, kBadChar);
}

TEST_F(NumTest, DigitRecords) {
  // Builds a source record from a C string. The digits are copied without a terminator, since
  // digitCount tells where they end, and they must fit the record's digits array. Leading and
  // trailing zeros are kept, so records that are not canonical can be made.
  auto record = [](const char* digits, int exponent, std::uint32_t flags = 0) {
    BaseDecimalDigitRecord r{};
    r.exponent = static_cast<std::int16_t>(exponent);
    r.digitCount = static_cast<std::int16_t>(std::strlen(digits));
    r.flags = flags;
    std::memcpy(r.digits, digits, std::strlen(digits));
    return r;
  };
  struct RecordCase {
    const char* name;
    Value source;
    SQLLEN precision;
    std::int16_t scale;
    std::uint32_t targetFlags;  // the caller's flag word: BaseDigitApproximate asks for no check
    int mode;
    std::uint32_t flags;
    std::string digits;  // "" when it fails
    int exponent;
    // The flags the conversion leaves in the record. They describe the result, and so replace the
    // request the caller put in the same field.
    std::uint32_t resultFlags;
    std::vector<std::string> states;
  };
  // Precision 5 and scale 2 leave three whole digits, so 1234.5 fails, while 1.23456 is cut to
  // 1.23. Cutting 1.20345 gives 1.20, whose zero goes too, leaving "12". The record "0012300" with
  // exponent 5 loses two leading zeros, each lowering the exponent by one, so it becomes "123"
  // with exponent 3. Zero is "0" with exponent 1 and has no negative flag, whatever the source's
  // sign was.
  const RecordCase cases[] = {
      {"too many whole digits", text("1234.5"), 5, 2, 0, kBinary, kApp3, "", 0, 0, kOutOfRange},
      {"cut to the scale", text("1.23456"), 5, 2, 0, kBinary, kApp3, "123", 1, 0, kFraction},
      {"cut not marked for a non-text source towards the server", value(IT_DOUBLE, 1.23456), 5, 2,
       0, kFromApp, kParam3, "123", 1, BaseDigitApproximate, kNoDiag},
      {"cut to nothing is zero", text("-0.001"), 5, 2, 0, kBinary, kApp3, "0", 1, 0, kFraction},
      {"cut drops the zeros it uncovers", text("1.20345"), 5, 2, 0, kText, kApp3, "12", 1, 0,
       kNoDiag},
      {"no check asked for", text("1234.5"), 5, 2, BaseDigitApproximate, kBinary, kApp3, "12345", 4,
       BaseDigitApproximate, kNoDiag},
      {"negative scale", text("1200"), 4, -2, 0, kBinary, kApp3, "12", 4, 0, kNoDiag},
      {"negative scale, digit below it", text("1230"), 4, -2, 0, kBinary, kApp3, "", 0, 0,
       kOutOfRange},
      {"38 digits, precision 38", text("-" + std::string(38, '9')), 38, 0, 0, kBinary, kApp3,
       std::string(38, '9'), 38, BaseDigitNegative, kNoDiag},
      {"39 digits, precision 38", text(std::string(39, '9')), 38, 0, 0, kBinary, kApp3, "", 0, 0,
       kOutOfRange},
      {"double rounded to 15 digits", value(IT_DOUBLE, 0.1), 80, 20, 0, kBinary, kApp3, "1", 0,
       BaseDigitApproximate, kNoDiag},
      {"integer", value(IT_SINT32, -1200), 80, 0, 0, kBinary, kApp3, "12", 4, BaseDigitNegative,
       kNoDiag},
      {"record made canonical",
       {IT_DIGITS, bytesOf(record("0012300", 5))},
       80,
       0,
       0,
       kBinary,
       kApp3,
       "123",
       3,
       0,
       kNoDiag},
      {"record of zeros is zero",
       {IT_DIGITS, bytesOf(record("000", 2, BaseDigitNegative))},
       80,
       0,
       0,
       kBinary,
       kApp3,
       "0",
       1,
       0,
       kNoDiag},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is exactly one record long, so a write behind the record hits the guard bytes.
    Guarded buffer(sizeof(BaseDecimalDigitRecord));
    BaseDecimalDigitRecord* out = reinterpret_cast<BaseDecimalDigitRecord*>(buffer.data());
    // The flag field is read by the conversion before it is written, so it must be set first. This
    // is why the loop calls BaseConvertNum directly instead of going through num().
    out->flags = c.targetFlags;
    SQLLEN length = -99;
    NxStatus status = BaseConvertNum(c.source.type, c.source.bytes.data(),
                                     static_cast<SQLLEN>(c.source.bytes.size()), IT_DIGITS, out,
                                     &length, c.precision, c.scale, c.mode, c.flags);
    EXPECT_TRUE(buffer.guardsIntact());
    // Compared before the branch for failing rows, so that their states are tested as well.
    EXPECT_EQ(takeStates(), c.states);
    if (c.digits.empty()) {
      EXPECT_EQ(status, NxFailure);
      continue;
    }
    // Must stop here on failure: the next line takes digitCount as a length, and a record that was
    // not filled could make it read outside the digits.
    ASSERT_EQ(status, NxSuccess);
    EXPECT_EQ(std::string(out->digits, static_cast<std::size_t>(out->digitCount)), c.digits);
    EXPECT_EQ(out->exponent, c.exponent);
    EXPECT_EQ(out->flags, c.resultFlags);
    // Two 16-bit fields and the 32-bit flags come before the digits, which makes 8 bytes. The
    // length counts only the digits in use, so "123" reports 11.
    EXPECT_EQ(length, static_cast<SQLLEN>(8 + c.digits.size()));
    // The rest of the record must keep its old contents: no terminator and no zeros are written
    // behind the last digit.
    for (std::size_t i = 8 + c.digits.size(); i < sizeof(BaseDecimalDigitRecord); ++i) {
      EXPECT_TRUE(buffer.untouched(i)) << i;
    }
  }
  // Malformed records are bad values.
  BaseDecimalDigitRecord bad = record("12", 2);
  bad.digitCount = 0;
  EXPECT_EQ(num({IT_DIGITS, bytesOf(bad)}, IT_SINT32).states, kBadChar);
  // One more than the 80 digits a record may hold. Accepting the count would mean reading past the
  // digits.
  bad.digitCount = 81;
  EXPECT_EQ(num({IT_DIGITS, bytesOf(bad)}, IT_SINT32).states, kBadChar);
  bad = record("1x", 2);
  EXPECT_EQ(num({IT_DIGITS, bytesOf(bad)}, IT_SINT32).states, kBadChar);
  // A record of 80 digits reads through to text.
  const std::string digits80(80, '7');
  // A record may carry 80 digits, one more than text may. The exponent equals the digit count, so
  // this is a whole number, and the capacity of 80 is just enough for it.
  EXPECT_EQ(num({IT_DIGITS, bytesOf(record(digits80.c_str(), 80))}, IT_TEXT, 80, 0, kText).bytes,
            digits80);
}

// Dates convert through a day number and times through the seconds since midnight. The day numbers
// are Julian day numbers, but with the day starting at midnight, so noon adds a half.
TEST_F(NumTest, DatesAndTimesAsNumbers) {
  // These structures have no padding between their members, which is what makes comparing them
  // byte by byte through b() valid.
  const DATE_STRUCT y2k{2000, 1, 1};
  const TIMESTAMP_STRUCT noon{2000, 1, 1, 12, 0, 0, 0};
  const TIMESTAMP_STRUCT midnight{2000, 1, 1, 0, 0, 0, 0};
  // Worked values: 01:02:03 is 3600 + 120 + 3 = 3723 seconds, and a fraction of .25 is six hours.
  // The accepted days end at 5373484, which is 9999-12-31, and 1721425 is the day before
  // 0001-01-01. A number outside the calendar gives kDateOverflow, while too many seconds for a
  // time gives kOutOfRange.
  const Case cases[] = {
      {"date to its day number", value(IT_DATE, y2k), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(2451545), kNoDiag},
      {"day number to date", value(IT_SINT32, 2415020), IT_DATE, kBinary, kApp3,
       b(DATE_STRUCT{1899, 12, 31}), kNoDiag},
      {"last day number", value(IT_SINT32, 5373484), IT_DATE, kBinary, kApp3,
       b(DATE_STRUCT{9999, 12, 31}), kNoDiag},
      {"beyond the last day", value(IT_SINT32, 5373485), IT_DATE, kBinary, kApp3, "",
       kDateOverflow},
      {"before the first day", value(IT_SINT32, 1721425), IT_DATE, kBinary, kApp3, "",
       kDateOverflow},
      {"day number to timestamp", value(IT_UINT32, 2440588u), IT_TIMESTAMP, kBinary, kApp3,
       b(TIMESTAMP_STRUCT{1970, 1, 1, 0, 0, 0, 0}), kNoDiag},
      {"invalid date source", value(IT_DATE, DATE_STRUCT{2001, 2, 30}), IT_SINT32, kBinary, kApp3,
       "", kBadDate},
      {"seconds to time", value(IT_SINT32, 86399), IT_TIME, kBinary, kApp3,
       b(TIME_STRUCT{23, 59, 59}), kNoDiag},
      {"a day of seconds", value(IT_SINT32, 86400), IT_TIME, kBinary, kApp3, "", kOutOfRange},
      {"time to seconds", value(IT_TIME, TIME_STRUCT{1, 2, 3}), IT_UINT32, kBinary, kApp3,
       b<std::uint32_t>(3723), kNoDiag},
      {"noon is half a day", value(IT_TIMESTAMP, noon), IT_DOUBLE, kBinary, kApp3, b(2451545.5),
       kNoDiag},
      {"midnight is a whole day", value(IT_TIMESTAMP, midnight), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(2451545), kNoDiag},
      {"noon to an integer drops the time", value(IT_TIMESTAMP, noon), IT_SINT32, kBinary, kApp3,
       b<std::int32_t>(2451545), kFraction},
      {"day and a quarter to timestamp", value(IT_DOUBLE, 2451545.25), IT_TIMESTAMP, kBinary, kApp3,
       b(TIMESTAMP_STRUCT{2000, 1, 1, 6, 0, 0, 0}), kNoDiag},
      {"negative day to timestamp", value(IT_DOUBLE, -1.5), IT_TIMESTAMP, kBinary, kApp3, "",
       kDateOverflow},
      {"text day number to date", text("2451545"), IT_DATE, kBinary, kApp3, b(y2k), kNoDiag},
  };
  for (const Case& c : cases) check(c);
}

// Pairs the number engine refuses by type, before the value matters. UCS-2 works in one direction
// only: it is a valid target in NumbersIntoText, but as a source it is refused even when it spells
// a number.
TEST_F(NumTest, FormsWithoutNumbers) {
  EXPECT_EQ(num({IT_RAW, "ab"}, IT_SINT32).states, kNotAllowed);
  EXPECT_EQ(num({IT_UCS2, ucs2("12")}, IT_SINT32).states, kNotAllowed);
  EXPECT_EQ(num(value(IT_SINT32, 1), IT_GUID).states, kNotAllowed);
}

}  // namespace

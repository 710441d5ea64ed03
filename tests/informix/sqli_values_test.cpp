// Known answers for the value codecs. The expected bytes are written out by hand from the wire
// layout (exponent byte = exponent + 64, with 0x80 for a positive value or XOR 0x7F for a
// negative one; base-100 digits, a negative value's complemented), or, for the tables over every
// qualifier, computed here from that layout with 128-bit arithmetic.
#include "sqli_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "sqli_test_pipe.h"

using namespace sqlitest;

namespace {

Bytes writtenBy(const std::function<SQLIStatus(SQLICommunication&)>& write, SQLIStatus* status) {
  SQLICommunication c;
  EXPECT_EQ(c.init(), SQLI_SUCCESS);
  *status = write(c);
  return Bytes(c.data(), c.data() + c.end());
}

SQLIDecimal decimal(int exponent, int sign, std::initializer_list<int> digits) {
  SQLIDecimal d{};
  d.exponent = static_cast<std::int16_t>(exponent);
  d.sign = static_cast<std::int16_t>(sign);
  d.digitCount = static_cast<std::int16_t>(digits.size());
  int i = 0;
  for (int digit : digits) d.digits[i++] = static_cast<std::uint8_t>(digit);
  return d;
}

std::string digitRecordText(const BaseDecimalDigitRecord& r) {
  return std::string((r.flags & BaseDigitNegative) != 0 ? "-" : "") +
         std::string(r.digits, r.digits + r.digitCount) + "e" + std::to_string(r.exponent);
}

}  // namespace

TEST(SqliDecimal, WireFormOfValues) {
  struct Case {
    const char* value;
    SQLIDecimal decimal;
    Bytes bytes;  // precision, scale, length short, exponent byte, digits, pad
  };
  const Case cases[] = {
      {"123.45", decimal(2, 1, {1, 23, 45}), {5, 2, 0, 4, 0xC2, 0x01, 0x17, 0x2D}},
      {"-123.45", decimal(2, 0, {1, 23, 45}), {5, 2, 0, 4, 0x3D, 0x62, 0x4C, 0x37}},
      {"0", decimal(0, 1, {}), {1, 0, 0, 1, 0xC0, 0}},
      {"0.5", decimal(0, 1, {50}), {1, 1, 0, 2, 0xC0, 0x32}},
      {"0.05", decimal(0, 1, {5}), {2, 2, 0, 2, 0xC0, 0x05}},
      {"-0.0012", decimal(-1, 0, {12}), {4, 4, 0, 2, 0x40, 0x58}},
      {"10", decimal(1, 1, {10}), {2, 0, 0, 2, 0xC1, 0x0A}},
      {"12300 (never a negative scale)", decimal(3, 1, {1, 23}), {5, 0, 0, 3, 0xC3, 0x01, 0x17, 0}},
      {"-1", decimal(1, 0, {1}), {1, 0, 0, 2, 0x3E, 0x63}},
      {"-99.99", decimal(1, 0, {99, 99}), {4, 2, 0, 3, 0x3E, 0x00, 0x01, 0}},
      {"-100.5", decimal(2, 0, {1, 0, 50}), {4, 1, 0, 4, 0x3D, 0x62, 0x63, 0x32}},
      {"1234567890123456.78",
       decimal(8, 1, {12, 34, 56, 78, 90, 12, 34, 56, 78}),
       {18, 2, 0, 10, 0xC8, 12, 34, 56, 78, 90, 12, 34, 56, 78}},
      {"1200 with zero digits around", decimal(3, 1, {0, 12, 0}), {4, 0, 0, 2, 0xC2, 0x0C}},
      {"-0 reads as 0", decimal(5, 0, {0, 0}), {1, 0, 0, 1, 0xC0, 0}},
      {"the largest exponent once a leading zero is gone",
       decimal(64, 1, {0, 1}),
       {125, 0, 0, 2, 0xFF, 0x01}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.value);
    SQLIStatus status = SQLI_FAILED;
    const Bytes bytes =
        writtenBy([&](auto& c) { return sqliWriteDecimal(c, row.decimal); }, &status);
    EXPECT_EQ(status, SQLI_SUCCESS);
    EXPECT_EQ(bytes, row.bytes);
  }

  // 32 nines: sixteen digits of 99, precision 32.
  SQLIDecimal nines = decimal(16, 1, {});
  nines.digitCount = 16;
  for (auto& d : nines.digits) d = 99;
  SQLIStatus status = SQLI_FAILED;
  const Bytes bytes = writtenBy([&](auto& c) { return sqliWriteDecimal(c, nines); }, &status);
  EXPECT_EQ(status, SQLI_SUCCESS);
  EXPECT_EQ(bytes, concat({{32, 0, 0, 17, 0xD0}, Bytes(16, 99), {0}}));
  // Negative, the last digit complemented from 100.
  nines.sign = 0;
  EXPECT_EQ(writtenBy([&](auto& c) { return sqliWriteDecimal(c, nines); }, &status),
            concat({{32, 0, 0, 17, 0x2F}, Bytes(15, 0), {1, 0}}));
  EXPECT_EQ(status, SQLI_SUCCESS);

  // Bytes behind the digit count are no digits, whatever they hold.
  for (int sign : {1, 0}) {
    SCOPED_TRACE(sign);
    SQLIDecimal d = decimal(2, sign, {1, 23, 45});
    std::memset(d.digits + 3, 0xFF, sizeof d.digits - 3);
    const Bytes expected = sign == 1 ? Bytes{5, 2, 0, 4, 0xC2, 0x01, 0x17, 0x2D}
                                     : Bytes{5, 2, 0, 4, 0x3D, 0x62, 0x4C, 0x37};
    EXPECT_EQ(writtenBy([&](auto& c) { return sqliWriteDecimal(c, d); }, &status), expected);
    EXPECT_EQ(status, SQLI_SUCCESS);
  }
}

TEST(SqliDecimal, ValuesWithoutAWireForm) {
  SQLIDecimal tooMany = decimal(1, 1, {});
  tooMany.digitCount = 17;
  SQLIDecimal badDigit = decimal(1, 1, {100});
  SQLIDecimal hugeExponent = decimal(64, 1, {1});
  SQLIDecimal tinyExponent = decimal(-65, 1, {1});
  SQLIDecimal negativeBadDigit = decimal(1, 0, {5, 100});
  SQLIDecimal tinyOnceTrimmed = decimal(-64, 1, {0, 5});
  SQLIDecimal badLastOfSixteen =
      decimal(1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100});
  for (const SQLIDecimal& d : {tooMany, badDigit, hugeExponent, tinyExponent, negativeBadDigit,
                               tinyOnceTrimmed, badLastOfSixteen}) {
    SQLIStatus status = SQLI_SUCCESS;
    writtenBy([&](auto& c) { return sqliWriteDecimal(c, d); }, &status);
    EXPECT_EQ(status, SQLI_FAILED);
  }
}

TEST(SqliDecimal, DecodingAndTheDigitRecord) {
  struct Case {
    Bytes bytes;  // as a tuple carries them: padded with zero bytes to the column's width
    SQLIDecimal expected;
    std::string record;  // the framework's digit record: sign, digits, "e", point position
  };
  const Case cases[] = {
      {{0xC2, 0x01, 0x17, 0x2D, 0, 0}, decimal(2, 1, {1, 23, 45}), "12345e3"},
      {{0x3D, 0x62, 0x4C, 0x37, 0, 0}, decimal(2, 0, {1, 23, 45}), "-12345e3"},
      {{0xC0, 0, 0}, decimal(0, 1, {}), "0e1"},
      {{0x3F}, decimal(0, 1, {}), "0e1"},  // a negative zero has no sign
      {{0x3E, 0x00, 0x01, 0}, decimal(1, 0, {99, 99}), "-9999e2"},
      {{0x3D, 0x62, 0x63, 0x32}, decimal(2, 0, {1, 0, 50}), "-1005e3"},
      {{0x40, 0x58}, decimal(-1, 0, {12}), "-12e-2"},
      {{0xC1, 0x05}, decimal(1, 1, {5}), "5e1"},
      {{0xC3, 0x01, 0x17}, decimal(3, 1, {1, 23}), "123e5"},
      {{0xC0, 0x32, 0}, decimal(0, 1, {50}), "5e0"},
      {{0xC1, 0x0A}, decimal(1, 1, {10}), "1e2"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.bytes));
    SQLIDecimal got;
    std::memset(&got, 0xEE, sizeof got);
    bool isNull = true;
    ASSERT_EQ(sqliDecodeDecimal(row.bytes.data(), static_cast<std::uint32_t>(row.bytes.size()),
                                &got, &isNull),
              SQLI_SUCCESS);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(got.exponent, row.expected.exponent);
    EXPECT_EQ(got.sign, row.expected.sign);
    ASSERT_EQ(got.digitCount, row.expected.digitCount);
    EXPECT_EQ(Bytes(got.digits, got.digits + got.digitCount),
              Bytes(row.expected.digits, row.expected.digits + row.expected.digitCount));
    BaseDecimalDigitRecord record;
    sqliDecimalToDigits(got, &record);
    EXPECT_EQ(digitRecordText(record), row.record);
    EXPECT_NE(record.digits[0], '0' + (record.digitCount > 1 ? 0 : 10));  // no leading zero
  }

  // Null, and bytes that no value encodes.
  const Bytes null = {0, 0x12, 0x34};
  SQLIDecimal untouched = decimal(7, 1, {7});
  bool isNull = false;
  ASSERT_EQ(sqliDecodeDecimal(null.data(), 3, &untouched, &isNull), SQLI_SUCCESS);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(untouched.exponent, 7);
  const Bytes bad[] = {
      {0xC1, 100}, {0x3E, 100, 1}, {0x3E, 0x01, 0x65}, concat({{0xC1}, Bytes(17, 1)})};
  for (const Bytes& b : bad) {
    EXPECT_EQ(
        sqliDecodeDecimal(b.data(), static_cast<std::uint32_t>(b.size()), &untouched, &isNull),
        SQLI_FAILED)
        << ::testing::PrintToString(b);
  }
  EXPECT_EQ(sqliDecodeDecimal(null.data(), 0, &untouched, &isNull), SQLI_FAILED);
}

// ---- DATETIME and INTERVAL

namespace {

using u128 = unsigned __int128;

// Field codes with the scaled weight of their first (top) and last digit: the value counted
// in units of 100^-3 seconds, so that the third fraction pair has weight 0 and the second 3.
int topWeight(int field) {
  const int tops[] = {9, -1, 7, -1, 6, -1, 5, -1, 4, -1, 3, 2, 2, 1, 1, 0};
  return tops[field];
}
int lastWeight(int field) {
  const int lasts[] = {8, -1, 7, -1, 6, -1, 5, -1, 4, -1, 3, 2, 2, 1, 1, 0};
  return lasts[field];
}

struct Temporal {
  std::uint64_t year, month, day, hour, minute, second;
  std::uint32_t fraction;
};

// The value as one number in units of 100^-3 seconds.
u128 scaled(const Temporal& t) {
  u128 v = 0;
  const std::uint64_t fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  const int weights[] = {8, 7, 6, 5, 4, 3};
  for (int i = 0; i < 6; ++i) {
    u128 w = 1;
    for (int k = 0; k < weights[i]; ++k) w *= 100;
    v += w * fields[i];
  }
  return v + t.fraction / 1000;  // the fraction's three pairs
}

// The wire form from the layout: the digits from the start field's top weight (higher when the
// value needs it) down to the end field's last, a zero fraction ending at the second; a negative
// value without its trailing zeros and complemented.
Bytes expectedTemporal(std::uint16_t q, const Temporal& t, bool negative, bool wideLeading) {
  const int start = (q >> 4) & 0xF;
  int end = q & 0xF;
  if (t.fraction == 0 && end > 10 && start <= 10) end = 10;
  const u128 v = scaled(t);
  int top = topWeight(start);
  u128 power = 1;
  for (int k = 0; k <= top; ++k) power *= 100;
  while (wideLeading && start <= 10 && v >= power) {  // a leading field wider than its place
    ++top;
    power *= 100;
  }
  std::vector<int> digits;
  for (int w = top; w >= lastWeight(end); --w) {
    u128 p = 1;
    for (int k = 0; k < w; ++k) p *= 100;
    digits.push_back(static_cast<int>((v / p) % 100));
  }
  if (negative) {
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
    if (digits.empty()) negative = false;
  }
  const int exponent = top - 3 + 1;
  Bytes b = concat({be16(q), be16(static_cast<std::int32_t>(digits.size() + 1))});
  b.push_back(
      static_cast<std::uint8_t>(negative ? (exponent + 64) ^ 0x7F : (exponent + 64) | 0x80));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int d = digits[i];
    if (negative) d = (i + 1 == digits.size() ? 100 : 99) - d;
    b.push_back(static_cast<std::uint8_t>(d));
  }
  if ((digits.size() + 1) % 2 != 0) b.push_back(0);
  return b;
}

const int kStarts[] = {0, 2, 4, 6, 8, 10, 11};
const int kEnds[] = {0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15};

// The fields a qualifier names keep their value; the others read as the defaults.
bool names(std::uint16_t q, int field) {
  const int start = (q >> 4) & 0xF;
  const int end = q & 0xF;
  return field >= start && field <= end;
}

}  // namespace

TEST(SqliDateTime, KnownAnswers) {
  struct Case {
    const char* name;
    SQLIDateTime value;
    Bytes bytes;
  };
  const Case cases[] = {
      {"YEAR TO SECOND",
       {2001, 12, 31, 23, 59, 58, 0, 0x0E0A},
       {0x0E, 0x0A, 0, 8, 0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}},
      {"YEAR TO FRACTION(5), 0.5 s",
       {2001, 12, 31, 23, 59, 58, 500000000, 0x130F},
       {0x13, 0x0F, 0, 11, 0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A, 0x32, 0, 0, 0}},
      {"YEAR TO FRACTION(5), 0.05 s",
       {2001, 12, 31, 23, 59, 58, 50000000, 0x130F},
       {0x13, 0x0F, 0, 11, 0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A, 0x05, 0, 0, 0}},
      {"YEAR TO FRACTION(5), no fraction",
       {2001, 12, 31, 23, 59, 58, 0, 0x130F},
       {0x13, 0x0F, 0, 8, 0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}},
      {"HOUR TO FRACTION(5)",
       {0, 0, 0, 13, 5, 7, 123450000, 0x0B6F},
       {0x0B, 0x6F, 0, 7, 0xC3, 13, 5, 7, 12, 34, 50, 0}},
      {"HOUR TO SECOND", {0, 0, 0, 13, 5, 7, 0, 0x066A}, {0x06, 0x6A, 0, 4, 0xC3, 13, 5, 7}},
      {"YEAR TO YEAR", {1999, 0, 0, 0, 0, 0, 0, 0x0400}, {0x04, 0x00, 0, 3, 0xC7, 19, 99, 0}},
      {"FRACTION TO FRACTION(3), zero",
       {0, 0, 0, 0, 0, 0, 0, 0x03BD},
       {0x03, 0xBD, 0, 3, 0xC0, 0, 0, 0}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SQLIStatus status = SQLI_FAILED;
    EXPECT_EQ(writtenBy([&](auto& c) { return sqliWriteDateTime(c, row.value); }, &status),
              row.bytes);
    EXPECT_EQ(status, SQLI_SUCCESS);
  }
  // No form: an end before the start, odd field codes, a start past the digits, a year of five
  // digits, a field of three, a fraction of a whole second or more.
  const SQLIDateTime none[] = {{2001, 1, 1, 0, 0, 0, 0, 0x0A60},
                               {2001, 1, 1, 0, 0, 0, 0, 0x0A13},
                               {0, 0, 0, 0, 0, 0, 5, 0x02EF},
                               {10000, 1, 1, 0, 0, 0, 0, 0x0400},
                               {10000, 1, 1, 0, 0, 0, 0, 0x0E0A},
                               {2001, 1, 1, 0, 100, 0, 0, 0x0E0A},
                               {2001, 1, 1, 0, 0, 0, 1000000000, 0x130F}};
  for (const SQLIDateTime& v : none) {
    SQLIStatus status = SQLI_SUCCESS;
    writtenBy([&](auto& c) { return sqliWriteDateTime(c, v); }, &status);
    EXPECT_EQ(status, SQLI_FAILED) << v.qualifier;
  }
}

// A YEAR TO SECOND value whose month, day, hour, minute or second is 99 goes with that digit;
// one of 100 or more has no form, whichever the field and whatever the fields beside it hold.
TEST(SqliDateTime, EachFieldOfAYearToSecondValueUpTo99AndNoneAbove) {
  for (int field = 0; field < 5; ++field) {
    for (int v : {99, 100, 127, 128, 155, 227, 228, 255}) {
      for (int beside : {0, 99}) {
        SCOPED_TRACE(testing::Message()
                     << "field " << field << " = " << v << ", others " << beside);
        std::uint8_t f[5];
        for (int i = 0; i < 5; ++i) f[i] = static_cast<std::uint8_t>(i == field ? v : beside);
        const SQLIDateTime value{2001, f[0], f[1], f[2], f[3], f[4], 0, 0x0E0A};
        SQLIStatus status = SQLI_FAILED;
        const Bytes sent = writtenBy([&](auto& c) { return sqliWriteDateTime(c, value); }, &status);
        if (v > 99) {
          EXPECT_EQ(status, SQLI_FAILED);
          continue;
        }
        EXPECT_EQ(status, SQLI_SUCCESS);
        EXPECT_EQ(sent, Bytes({0x0E, 0x0A, 0, 8, 0xC7, 20, 1, f[0], f[1], f[2], f[3], f[4]}));
      }
    }
  }
}

// Every qualifier, both ways: the bytes sent, and the value read back from them.
TEST(SqliDateTime, EveryQualifierBothWays) {
  const Temporal values[] = {{2023, 7, 15, 13, 45, 30, 123450000},
                             {1999, 12, 31, 23, 59, 59, 0},
                             {5, 1, 2, 0, 0, 0, 10000}};
  for (const Temporal& t : values) {
    for (int start : kStarts) {
      for (int end : kEnds) {
        if (end < start) continue;
        const auto q = static_cast<std::uint16_t>(0x1000 | (start << 4) | end);
        SCOPED_TRACE("qualifier " + std::to_string(start) + " to " + std::to_string(end) +
                     ", year " + std::to_string(t.year));
        const SQLIDateTime v{static_cast<std::uint16_t>(t.year),
                             static_cast<std::uint8_t>(t.month),
                             static_cast<std::uint8_t>(t.day),
                             static_cast<std::uint8_t>(t.hour),
                             static_cast<std::uint8_t>(t.minute),
                             static_cast<std::uint8_t>(t.second),
                             t.fraction,
                             q};
        SQLIStatus status = SQLI_FAILED;
        const Bytes sent = writtenBy([&](auto& c) { return sqliWriteDateTime(c, v); }, &status);
        ASSERT_EQ(status, SQLI_SUCCESS);
        const Bytes expected = expectedTemporal(q, t, false, false);
        ASSERT_EQ(sent, expected);

        // A tuple carries the exponent byte and the digits, padded to the column's width.
        Bytes tuple(expected.begin() + 4, expected.end());
        tuple.resize(12, 0);
        SQLIDateTime got;
        bool isNull = true;
        ASSERT_EQ(sqliDecodeDateTime(tuple.data(), 12, &got, &isNull), SQLI_SUCCESS);
        EXPECT_FALSE(isNull);
        EXPECT_EQ(got.year, names(q, 0) ? t.year : 1200);
        EXPECT_EQ(got.month, names(q, 2) ? t.month : 1);
        EXPECT_EQ(got.day, names(q, 4) ? t.day : 1);
        EXPECT_EQ(got.hour, names(q, 6) ? t.hour : 0);
        EXPECT_EQ(got.minute, names(q, 8) ? t.minute : 0);
        EXPECT_EQ(got.second, names(q, 10) ? t.second : 0);
        // FRACTION(n) keeps the pairs that hold its n digits.
        const std::uint32_t kept[] = {0, 0, 0, 0,        0,        0,      0,      0,
                                      0, 0, 0, 10000000, 10000000, 100000, 100000, 1000};
        EXPECT_EQ(got.fraction, end >= 11 ? t.fraction / kept[end] * kept[end] : 0u);
        EXPECT_EQ(got.qualifier, tuple[0]);
      }
    }
  }
  const Bytes null(12, 0);
  SQLIDateTime got{};
  bool isNull = false;
  ASSERT_EQ(sqliDecodeDateTime(null.data(), 12, &got, &isNull), SQLI_SUCCESS);
  EXPECT_TRUE(isNull);
  const Bytes negative = {0x3E, 0x62};
  EXPECT_EQ(sqliDecodeDateTime(negative.data(), 2, &got, &isNull), SQLI_FAILED);
}

TEST(SqliInterval, KnownAnswers) {
  struct Case {
    const char* name;
    SQLIInterval value;
    Bytes bytes;
  };
  const Case cases[] = {
      // DAY(5) TO SECOND 12345 10:20:30: the leading field takes three digits.
      {"DAY(5) TO SECOND",
       {0, 0, 12345, 10, 20, 30, 0, 0x0B4A, 0, 0},
       {0x0B, 0x4A, 0, 7, 0xC6, 0x01, 0x17, 0x2D, 0x0A, 0x14, 0x1E, 0}},
      {"DAY TO SECOND 5 days",
       {0, 0, 5, 1, 2, 3, 0, 0x084A, 0, 0},
       {0x08, 0x4A, 0, 5, 0xC4, 5, 1, 2, 3, 0}},
      {"YEAR(6) TO MONTH",
       {123456, 7, 0, 0, 0, 0, 0, 0x0802, 0, 0},
       {0x08, 0x02, 0, 5, 0xC8, 12, 34, 56, 7, 0}},
      {"YEAR TO MONTH 5-03",
       {5, 3, 0, 0, 0, 0, 0, 0x0602, 0, 0},
       {0x06, 0x02, 0, 4, 0xC7, 0, 5, 3}},
      {"negative DAY TO SECOND",
       {0, 0, 3, 4, 0, 0, 0, 0x084A, 1, 0},
       {0x08, 0x4A, 0, 3, 0x3B, 0x60, 0x60, 0}},
      {"negative SECOND(9) TO FRACTION(5)",
       {0, 0, 0, 0, 0, 123456789, 500000000, 0x0EAF, 1, 0},
       {0x0E, 0xAF, 0, 7, 0x3A, 0x62, 0x4C, 0x36, 0x20, 0x0A, 0x32, 0}},
      {"HOUR(9) TO HOUR, zero", {0, 0, 0, 0, 0, 0, 0, 0x0966, 0, 0}, {0x09, 0x66, 0, 2, 0xC3, 0}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SQLIStatus status = SQLI_FAILED;
    const Bytes sent = writtenBy([&](auto& c) { return sqliWriteInterval(c, row.value); }, &status);
    EXPECT_EQ(status, SQLI_SUCCESS);
    EXPECT_EQ(sent, row.bytes);
    // And back, whole.
    Bytes tuple(row.bytes.begin() + 4, row.bytes.end());
    SQLIInterval got;
    bool isNull = true;
    ASSERT_EQ(sqliDecodeInterval(tuple.data(), static_cast<std::uint32_t>(tuple.size()),
                                 row.value.qualifier, &got, &isNull),
              SQLI_SUCCESS);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(got.year, row.value.year);
    EXPECT_EQ(got.month, row.value.month);
    EXPECT_EQ(got.day, row.value.day);
    EXPECT_EQ(got.hour, row.value.hour);
    EXPECT_EQ(got.minute, row.value.minute);
    EXPECT_EQ(got.second, row.value.second);
    EXPECT_EQ(got.fraction, row.value.fraction);
    EXPECT_EQ(got.negative, row.value.negative && row.value.second + row.value.day != 0 ? 1 : 0);
    EXPECT_EQ(got.qualifier, row.value.qualifier);
    EXPECT_EQ(got.first, tuple[0]);
  }
  // No form: a leading field of ten digits, a field below the leading one of 100.
  const SQLIInterval none[] = {{0, 0, 1000000000, 0, 0, 0, 0, 0x0A4A, 0, 0},
                               {0, 0, 1, 100, 0, 0, 0, 0x084A, 0, 0}};
  for (const SQLIInterval& v : none) {
    SQLIStatus status = SQLI_SUCCESS;
    writtenBy([&](auto& c) { return sqliWriteInterval(c, v); }, &status);
    EXPECT_EQ(status, SQLI_FAILED);
  }
  // Decoding refuses a leading field beyond 32 bits and digits above a fraction interval's.
  const Bytes wide = {0xC9, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // 10^10 days
  const Bytes aboveFraction = {0xC1, 0x05};
  SQLIInterval got;
  bool isNull = false;
  EXPECT_EQ(sqliDecodeInterval(wide.data(), 7, 0x0E44, &got, &isNull), SQLI_FAILED);
  EXPECT_EQ(sqliDecodeInterval(aboveFraction.data(), 2, 0x05BF, &got, &isNull), SQLI_FAILED);
}

TEST(SqliInterval, EveryQualifierBothWaysWithWideLeadingFieldsAndSigns) {
  for (int start : kStarts) {
    for (int end : kEnds) {
      if (end < start) continue;
      for (bool negative : {false, true}) {
        for (std::uint64_t leading : {std::uint64_t{7}, std::uint64_t{123456789}}) {
          if (start == 11 && leading > 7) continue;  // a fraction interval has no wide field
          Temporal t{1, 2, 3, 4, 5, 6, 780000000};
          std::uint64_t* field[] = {&t.year, nullptr, &t.month,  nullptr, &t.day,   nullptr,
                                    &t.hour, nullptr, &t.minute, nullptr, &t.second};
          for (int f = 0; f <= 10; f += 2) {  // fields outside the qualifier are zero
            if (!names(static_cast<std::uint16_t>((start << 4) | end), f)) *field[f] = 0;
          }
          if (start <= 10) *field[start] = leading;
          if (end < 11) t.fraction = 0;
          const auto q = static_cast<std::uint16_t>(0x1400 | (start << 4) | end);
          SCOPED_TRACE("qualifier " + std::to_string(start) + " to " + std::to_string(end) +
                       (negative ? ", negative" : "") + ", leading " + std::to_string(leading));
          const SQLIInterval v{static_cast<std::uint32_t>(t.year),
                               static_cast<std::uint32_t>(t.month),
                               static_cast<std::uint32_t>(t.day),
                               static_cast<std::uint32_t>(t.hour),
                               static_cast<std::uint32_t>(t.minute),
                               static_cast<std::uint32_t>(t.second),
                               t.fraction,
                               q,
                               static_cast<std::uint8_t>(negative),
                               0};
          SQLIStatus status = SQLI_FAILED;
          const Bytes sent = writtenBy([&](auto& c) { return sqliWriteInterval(c, v); }, &status);
          ASSERT_EQ(status, SQLI_SUCCESS);
          // FRACTION(n) sends the pairs that hold its n digits; the value has only two pairs.
          const Bytes expected = expectedTemporal(q, t, negative, true);
          ASSERT_EQ(sent, expected);

          Bytes tuple(expected.begin() + 4, expected.end());
          tuple.resize(16, 0);
          SQLIInterval got;
          bool isNull = true;
          ASSERT_EQ(sqliDecodeInterval(tuple.data(), 16, q, &got, &isNull), SQLI_SUCCESS);
          EXPECT_EQ(got.year, t.year);
          EXPECT_EQ(got.month, t.month);
          EXPECT_EQ(got.day, t.day);
          EXPECT_EQ(got.hour, t.hour);
          EXPECT_EQ(got.minute, t.minute);
          EXPECT_EQ(got.second, t.second);
          const std::uint32_t kept[] = {0, 0, 0, 0,        0,        0,      0,      0,
                                        0, 0, 0, 10000000, 10000000, 100000, 100000, 1000};
          EXPECT_EQ(got.fraction, end >= 11 ? t.fraction / kept[end] * kept[end] : 0u);
          EXPECT_EQ(got.negative, negative && scaled(t) != 0 ? 1 : 0);
        }
      }
    }
  }
}

// The 16-byte magnitude of SQL_NUMERIC_STRUCT and its decimal digits, checked against the
// compiler's unsigned __int128.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "conversion_fixture.h"

namespace {

using u128 = unsigned __int128;

// Digits of a value by repeated division: the test's own oracle.
std::string digitsOf(u128 value) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return out;
}

std::string magnitudeOf(u128 value) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
  return bytes;
}

u128 power10(int n) {
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

class HugeTest : public ConversionTest {
 protected:
  // Both directions for one value: digits out, and the digits back to the same bytes.
  void roundTrip(u128 value) {
    const std::string bytes = magnitudeOf(value);
    const std::string expected = digitsOf(value);
    char digits[BaseHugeDigitsSize + 8];
    std::memset(digits, 0x5A, sizeof digits);
    std::uint32_t n =
        BaseConvertHexHugeToNumString(reinterpret_cast<const unsigned char*>(bytes.data()), digits);
    ASSERT_EQ(std::string(digits, n), expected);
    ASSERT_EQ(digits[n], '\0');
    ASSERT_EQ(static_cast<unsigned char>(digits[BaseHugeDigitsSize]), 0x5A);
    unsigned char back[17];
    back[16] = 0x5A;
    ASSERT_EQ(BaseConvertNumStringToHexHuge(expected.data(), n, back), NxSuccess);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(back), 16), bytes);
    ASSERT_EQ(back[16], 0x5A);
  }
};

TEST_F(HugeTest, BoundariesRoundTrip) {
  const u128 max = ~static_cast<u128>(0);
  for (u128 v : {static_cast<u128>(0), static_cast<u128>(1), static_cast<u128>(12345),
                 static_cast<u128>(UINT64_MAX), static_cast<u128>(UINT64_MAX) + 1, power10(19) - 1,
                 power10(19), power10(38) - 1, power10(38), max - 1, max}) {
    SCOPED_TRACE(digitsOf(v));
    roundTrip(v);
  }
  // The values named by the ODBC structure's own examples.
  char digits[BaseHugeDigitsSize];
  const unsigned char zero[16] = {};
  EXPECT_EQ(BaseConvertHexHugeToNumString(zero, digits), 1u);
  EXPECT_STREQ(digits, "0");
  const unsigned char m12345[16] = {0x39, 0x30};
  EXPECT_EQ(BaseConvertHexHugeToNumString(m12345, digits), 5u);
  EXPECT_STREQ(digits, "12345");
  EXPECT_EQ(BaseConvertHexHugeToNumString(
                reinterpret_cast<const unsigned char*>(magnitudeOf(max).data()), digits),
            39u);
  EXPECT_STREQ(digits, "340282366920938463463374607431768211455");
}

TEST_F(HugeTest, RandomValuesRoundTrip) {
  std::mt19937_64 random(128);
  for (int i = 0; i < 4000; ++i) {
    u128 v = (static_cast<u128>(random()) << 64) | random();
    v >>= random() % 128;  // every magnitude, from one digit to 39
    roundTrip(v);
  }
}

TEST_F(HugeTest, DigitsBeyondTheMagnitude) {
  unsigned char out[16];
  std::memset(out, 0x5A, sizeof out);
  const std::string fill(16, '\x5A');
  // 2^128 is one more than the magnitude holds; so is any 40-digit value without leading zeros.
  const std::string over = "340282366920938463463374607431768211456";
  EXPECT_EQ(BaseConvertNumStringToHexHuge(over.data(), 39, out), NxFailure);
  EXPECT_EQ(takeStates(), kOutOfRange);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), fill);
  const std::string forty = "1" + std::string(39, '0');
  EXPECT_EQ(BaseConvertNumStringToHexHuge(forty.data(), 40, out), NxFailure);
  EXPECT_EQ(takeStates(), kOutOfRange);
  // Leading zeros do not count towards the limit.
  const std::string padded = std::string(50, '0') + "340282366920938463463374607431768211455";
  EXPECT_EQ(
      BaseConvertNumStringToHexHuge(padded.data(), static_cast<std::uint32_t>(padded.size()), out),
      NxSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), std::string(16, '\xFF'));
  // A character that is no digit; the count bounds what is read.
  std::memset(out, 0x5A, sizeof out);
  EXPECT_EQ(BaseConvertNumStringToHexHuge("12a4", 4, out), NxFailure);
  EXPECT_EQ(takeStates(), kBadChar);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), fill);
  EXPECT_EQ(BaseConvertNumStringToHexHuge("12a4", 2, out), NxSuccess);
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(BaseConvertNumStringToHexHuge("", 0, out), NxSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), std::string(16, '\0'));
}

}  // namespace

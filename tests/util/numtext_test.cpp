/*
 * Checks the conversions between text and numbers: readers for 8, 16 and 32 bit integers, decimal
 * writers of free or fixed width, and hex encoding and decoding. The argument types pick the
 * overload of convert, so the type of the output variable sets the range under test. A failed read
 * leaves a message number that takeLastError hands back: 2701 for a value out of range, 2702 for
 * text that is not a number, 2708 for a bad hex digit.
 */
#include "text/numtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "text_fixture.h"

namespace {

class NumText : public TextTest {};

TEST_F(NumText, ReadUnsigned32) {
  // Blank text reads as 0 with success, and blanks may stand between plus signs. 42949672950 is
  // ten times the largest value; cut to 32 bits it would be 4294967286, so an unnoticed wrap would
  // look like a plausible number.
  struct Case {
    const char* text;
    NxStatus status;
    std::uint32_t value;
    std::uint16_t message;
  } cases[] = {
      {"  +42  ", NxSuccess, 42, 0},
      {"4294967295", NxSuccess, 4294967295u, 0},
      {"4294967296", NxFailure, 0, 2701},
      {"42949672950", NxFailure, 0, 2701},
      {"12a", NxFailure, 0, 2702},
      {"42 x", NxFailure, 0, 2702},
      {"", NxSuccess, 0, 0},
      {"   ", NxSuccess, 0, 0},
      {"+ +7", NxSuccess, 7, 0},
      {"\t0012\n", NxSuccess, 12, 0},
      {"-1", NxFailure, 0, 2702},
      {"x", NxFailure, 0, 2702},
  };
  for (const auto& c : cases) {
    // No row expects 77, so a reader that stored a partial result before failing would be caught.
    std::uint32_t out = 77;
    EXPECT_EQ(convert(c.text, &out), c.status) << c.text;
    EXPECT_EQ(out, c.status == NxSuccess ? c.value : 77u) << c.text;  // untouched on failure
    EXPECT_EQ(takeLastError(), c.message) << c.text;
  }
}

TEST_F(NumText, ReadSignedAndNarrow) {
  std::int32_t s32 = 0;
  EXPECT_EQ(convert("-2147483648", &s32), NxSuccess);
  EXPECT_EQ(s32, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(convert(" -5 ", &s32), NxSuccess);
  EXPECT_EQ(s32, -5);
  EXPECT_EQ(convert("2147483647", &s32), NxSuccess);
  EXPECT_EQ(s32, 2147483647);
  for (const char* bad : {"-2147483649", "2147483648"}) {
    EXPECT_EQ(convert(bad, &s32), NxFailure) << bad;
    EXPECT_EQ(takeLastError(), 2701) << bad;
  }
  // Still the value of the last good read, after two failures.
  EXPECT_EQ(s32, 2147483647);

  // Each text goes through four readers. For example, 255 fits all but the signed byte, whose
  // limit is 127, and -128 fits just the two signed types.
  struct Case {
    const char* text;
    bool u16, s16, u8, s8;  // accepted by each reader
  } cases[] = {
      {"65535", true, false, false, false},  {"65536", false, false, false, false},
      {"-32768", false, true, false, false}, {"32768", true, false, false, false},
      {"255", true, true, true, false},      {"256", true, true, false, false},
      {"-128", false, true, false, true},    {"128", true, true, true, false},
      {"-129", false, true, false, false},   {"127", true, true, true, true},
  };
  for (const auto& c : cases) {
    // A minus sign is no part of an unsigned number (2702); a value out of range gives 2701.
    bool negative = c.text[0] == '-';
    // Called straight after each conversion, so that the message belongs to it. For "-129" the
    // unsigned byte reader stops at the sign and gives 2702, while the signed one reads the
    // number, finds it below -128 and gives 2701.
    auto expect = [&](NxStatus status, bool accepted, bool isUnsigned) {
      EXPECT_EQ(status == NxSuccess, accepted) << c.text;
      std::uint16_t message = accepted ? 0 : (negative && isUnsigned ? 2702 : 2701);
      EXPECT_EQ(takeLastError(), message) << c.text;
    };
    std::uint16_t u16 = 0;
    std::int16_t s16 = 0;
    std::uint8_t u8 = 0;
    std::int8_t s8 = 0;
    expect(convert(c.text, &u16), c.u16, true);
    expect(convert(c.text, &s16), c.s16, false);
    expect(convert(c.text, &u8), c.u8, true);
    expect(convert(c.text, &s8), c.s8, false);
  }
  std::int8_t s8 = 0;
  EXPECT_EQ(convert("-128", &s8), NxSuccess);
  EXPECT_EQ(s8, -128);
}

TEST_F(NumText, IdeographicSpaceOnlyWhere0x81IsALeadByte) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 5
  // would become part of \x40.
  const char* text =
      "\x81\x40"
      "5\x81\x40";
  std::uint32_t out = 0;
  EXPECT_EQ(convert(text, &out), NxFailure);
  EXPECT_EQ(takeLastError(), 2702);
  // In code page 932 the bytes 81 40 form one double-byte space, which is skipped on both sides of
  // the 5.
  useCodePage(932);
  EXPECT_EQ(convert(text, &out), NxSuccess);
  EXPECT_EQ(out, 5u);
}

TEST_F(NumText, CountedReadersWorkInPlaceOnAnyLength) {
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  EXPECT_EQ(convert("123456", 3, &u16), NxSuccess);
  EXPECT_EQ(u16, 123);
  EXPECT_EQ(convert("12\0"
                    "99",
                    5, &u32),
            NxSuccess);  // a NUL ends the text
  EXPECT_EQ(u32, 12u);
  // The count covers all five digits, so the failure comes from 70000 being above 65535.
  EXPECT_EQ(convert("70000", 5, &u16), NxFailure);
  EXPECT_EQ(takeLastError(), 2701);
  // Far beyond 80 bytes: read in place, exactly within the given bytes (no NUL behind them).
  std::string blanks(200, ' ');
  blanks += "7";
  // The block is exactly 201 bytes, so a memory checker can report a read beyond the count.
  char* exact = static_cast<char*>(ramAlloc(blanks.size()));
  std::memcpy(exact, blanks.data(), blanks.size());
  EXPECT_EQ(convert(exact, static_cast<std::uint32_t>(blanks.size()), &u32), NxSuccess);
  EXPECT_EQ(u32, 7u);
  // Now 201 ones, a number that must end in 2701 and not in a wrapped value.
  std::memset(exact, '1', blanks.size());
  EXPECT_EQ(convert(exact, static_cast<std::uint32_t>(blanks.size()), &u32), NxFailure);
  EXPECT_EQ(takeLastError(), 2701);
  ramFree(exact);
}

TEST_F(NumText, WriteDecimal) {
  char buf[16];
  EXPECT_EQ(convert(buf, 0u), 1);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(convert(buf, 4294967295u), 10);
  EXPECT_STREQ(buf, "4294967295");
  // The minimum has no positive counterpart in 32 bits, so plain negation would overflow. The 11
  // characters are the sign and ten digits.
  EXPECT_EQ(convert(buf, std::numeric_limits<std::int32_t>::min()), 11);
  EXPECT_STREQ(buf, "-2147483648");
  EXPECT_EQ(convert(buf, -5), 2);
  EXPECT_STREQ(buf, "-5");
}

TEST_F(NumText, WriteFixedWidth) {
  // The result counts digits, not the width: 7 in width 4 gives 1. A number too wide fills the
  // field with stars and zero leaves it blank; both return 0, so only the text tells them apart.
  struct Case {
    std::uint32_t width, n;
    int left;
    const char* text;
    std::uint16_t digits;
  } cases[] = {
      {4, 7, 0, "   7", 1},
      {4, 7, 1, "7   ", 1},
      {4, 12345, 0, "****", 0},
      {4, 0, 0, "    ", 0},
      {4, 1234, 0, "1234", 4},
      {12, 123, 0, "         123", 3},
      {12, 4294967295u, 0, "  4294967295", 10},
      {12, 4294967295u, 1, "4294967295  ", 10},
      {12, 5, 1, "5           ", 1},
      {0, 5, 0, "", 0},
  };
  for (const auto& c : cases) {
    char buf[16];
    EXPECT_EQ(convert(buf, c.width, c.n, c.left), c.digits) << c.n;
    EXPECT_STREQ(buf, c.text) << c.n;
  }
}

TEST_F(NumText, Hexify) {
  char buf[32];
  // The last argument is a minimum number of digits, padded with zeros; with 0 the number takes as
  // many as it needs, and at least one.
  EXPECT_EQ(hexify(buf, 255, 4), 4);
  EXPECT_STREQ(buf, "00FF");
  EXPECT_EQ(hexify(buf, 0, 0), 1);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(hexify(buf, 0xABCDEF12u, std::uint16_t{0}), 8);
  EXPECT_STREQ(buf, "ABCDEF12");
  EXPECT_EQ(hexify(buf, 1, 30), 19);  // at most 19 digits
  EXPECT_EQ(std::strlen(buf), 19u);

  const unsigned char bytes[] = {0x01, 0xAB};
  EXPECT_EQ(hexify(buf, bytes, 2), 4u);
  EXPECT_EQ(std::string(buf, 4), "01AB");
  // Encoding doubles the length, so the input fills only half the buffer. A plain forward pass
  // would write the second digit of 01 over 0xAB before reading it.
  char inPlace[4] = {'\x01', '\xab', 'x', 'x'};
  EXPECT_EQ(hexifyHuge(inPlace, inPlace, 2), 4u);
  EXPECT_EQ(std::string(inPlace, 4), "01AB");
  // Each digit takes two bytes, low byte first, so 2 input bytes grow to 2 * 2 * 2 = 8.
  unsigned char wide[8] = {0x4A, 0xF0};
  EXPECT_EQ(wideHexify(wide, wide, 2), 8u);
  const unsigned char expected[] = {'4', 0, 'A', 0, 'F', 0, '0', 0};
  EXPECT_EQ(std::memcmp(wide, expected, 8), 0);
}

TEST_F(NumText, Dehexify) {
  unsigned char out[8] = {};
  EXPECT_EQ(dehexify(out, "0aF", 3), NxSuccess);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xF0);  // an odd last digit is the high nibble
  EXPECT_EQ(dehexify(out, "7BG1", 4), NxFailure);
  EXPECT_EQ(takeLastError(), 2708);
  EXPECT_EQ(out[0], 0x7B);  // what was converted stays
  EXPECT_EQ(dehexifyHuge(out, "ff00", 4), NxSuccess);
  EXPECT_EQ(out[0], 0xFF);

  std::uint32_t written = 0;
  // A decoded byte equal to the fourth argument is written twice, and written counts the output:
  // 27 27 gives four quotes.
  EXPECT_EQ(dehexify(out, "2727", 4, 0x27, &written), NxSuccess);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::memcmp(out, "''''", 4), 0);
  // 41 gives one byte, 27 gives two and the odd last digit 2 gives 0x20: four in all.
  EXPECT_EQ(dehexify(out, "41272", 5, 0x27, &written), NxSuccess);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::memcmp(out, "A''\x20", 4), 0);

  char inPlace[] = "4142";
  // Two digits shrink to one byte, so a forward pass does not overwrite digits it has yet to read.
  EXPECT_EQ(dehexify(inPlace, inPlace, 4), NxSuccess);
  EXPECT_EQ(std::memcmp(inPlace, "AB", 2), 0);

  const char16_t hex[] = u"4A";
  // The length is in bytes: two char16_t digits make 4.
  EXPECT_EQ(wideDehexify(out, hex, 4), NxSuccess);
  EXPECT_EQ(out[0], 0x4A);
  EXPECT_EQ(wideDehexify(out, u"4Z", 4), NxFailure);
  EXPECT_EQ(takeLastError(), 2708);

  EXPECT_EQ(isHexString("09afAF", 6), 1);
  EXPECT_EQ(isHexString("0g", 2), 0);
  EXPECT_EQ(isHexString("", 0), 1);
}

}  // namespace

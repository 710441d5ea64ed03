// Values read in pieces (SQLGetData called again on one column): text in UTF-8, UCS-2 and code
// pages 932, 65001 and 1252, converted and copied, through buffers of every size from 1 to 8
// bytes, binary and hexadecimal values, and the form for long values.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace {

// One text in the driver's form and in the application's, with the byte length of each of its
// characters in the application's form.
struct PieceCase {
  const char* name;
  std::uint32_t codePage;
  std::uint32_t mode1, mode2;
  SQLSMALLINT sqlType;
  Value value;
  SQLSMALLINT cType;
  std::string whole;                   // the application's form of the whole value
  std::vector<std::size_t> charBytes;  // its characters, in order
};

// "aé€あb" and, for code page 932, "aあ漢bｱ" (the last a single-byte katakana there).
const std::string kUtf8 =
    "a\xC3\xA9\xE2\x82\xAC\xE3\x81\x82"
    "b";
const std::string kUcs2 = std::string(
    "a\0\xE9\0\xAC\x20\x42\x30"
    "b\0",
    10);
// With U+1F600 after it, a surrogate pair.
const std::string kUcs2Pair = kUcs2 + std::string("\x3D\xD8\x00\xDE", 4);
const std::string kCesu = kUtf8 + "\xED\xA0\xBD\xED\xB8\x80";
const std::string kSjis =
    "a\x82\xA0\x8A\xBF"
    "b\xB1";
const std::string kSjisUcs2 = std::string(
    "a\0\x42\x30\x22\x6F"
    "b\0\x71\xFF",
    10);

const PieceCase kCases[] = {
    {"UTF-8 driver into UCS-2",
     1252,
     2,
     1,
     SQL_WVARCHAR,
     {IT_WIDE, kUtf8},
     SQL_C_WCHAR,
     kUcs2,
     {2, 2, 2, 2, 2}},
    {"UTF-8 text into UCS-2 with a pair",
     1252,
     0,
     1,
     SQL_WVARCHAR,
     {IT_UCS2, kUcs2Pair},
     SQL_C_WCHAR,
     kUcs2Pair,
     {2, 2, 2, 2, 2, 4}},
    {"UCS-2 with a pair into UTF-8",
     1252,
     1,
     2,
     SQL_WVARCHAR,
     {IT_WIDE, kUcs2Pair},
     SQL_C_WCHAR,
     kCesu,
     {1, 2, 3, 3, 1, 6}},
    {"UTF-8 into the code page 65001",
     65001,
     2,
     1,
     SQL_VARCHAR,
     {IT_UTF8, kUtf8},
     SQL_C_CHAR,
     kUtf8,
     {1, 2, 3, 3, 1}},
    {"UCS-2 into code page 932",
     932,
     1,
     1,
     SQL_WVARCHAR,
     {IT_WIDE, kSjisUcs2},
     SQL_C_CHAR,
     kSjis,
     {1, 2, 2, 1, 1}},
    {"code page 932 into UCS-2",
     932,
     0,
     1,
     SQL_VARCHAR,
     {IT_TEXT, kSjis},
     SQL_C_WCHAR,
     kSjisUcs2,
     {2, 2, 2, 2, 2}},
    {"code page 932 copied",
     932,
     0,
     1,
     SQL_VARCHAR,
     {IT_TEXT, kSjis},
     SQL_C_CHAR,
     kSjis,
     {1, 2, 2, 1, 1}},
    {"code page 65001 copied",
     65001,
     0,
     1,
     SQL_VARCHAR,
     {IT_TEXT, kUtf8 + "\xF0\x9F\x98\x80z"},
     SQL_C_CHAR,
     kUtf8 + "\xF0\x9F\x98\x80z",
     {1, 2, 3, 3, 1, 4, 1}},
    {"code page 1252 copied",
     1252,
     0,
     1,
     SQL_VARCHAR,
     {IT_TEXT, "a\xE9\x80\xFF"},
     SQL_C_CHAR,
     "a\xE9\x80\xFF",
     {1, 1, 1, 1}},
    {"UCS-2 with a pair copied",
     1252,
     1,
     1,
     SQL_WVARCHAR,
     {IT_WIDE, kUcs2Pair + std::string("z\0", 2)},
     SQL_C_WCHAR,
     kUcs2Pair + std::string("z\0", 2),
     {2, 2, 2, 2, 2, 4, 2}},
    {"UTF-8 with a pair copied",
     1252,
     2,
     2,
     SQL_WVARCHAR,
     {IT_WIDE, kCesu + "z"},
     SQL_C_WCHAR,
     kCesu + "z",
     {1, 2, 3, 3, 1, 6, 1}},
};

class PieceTest : public ConvertTest {};

TEST_F(PieceTest, TextInPiecesOfEveryBufferSize) {
  for (const PieceCase& c : kCases) {
    cpTestSetCodePage(c.codePage);
    settings.modes = {c.mode1, c.mode2, 0};
    const std::size_t terminator = c.cType == SQL_C_WCHAR && c.mode2 == 1 ? 2 : 1;
    // The offsets at which characters of the application's form begin.
    std::vector<std::size_t> starts(1, 0);
    for (std::size_t n : c.charBytes) starts.push_back(starts.back() + n);
    ASSERT_EQ(starts.back(), c.whole.size()) << c.name;

    for (SQLLEN bufferLength = 1; bufferLength <= 8; ++bufferLength) {
      SCOPED_TRACE(testing::Message() << c.name << ", buffer of " << bufferLength);
      const std::size_t room = bufferLength > static_cast<SQLLEN>(terminator)
                                   ? static_cast<std::size_t>(bufferLength) - terminator
                                   : 0;
      BasePieceState piece;
      std::string collected;
      for (int call = 0; call < 20; ++call) {
        Delivered d = convert(column(c.sqlType, 20), c.cType, c.value, bufferLength, &piece);
        const std::size_t nextBytes =
            c.charBytes[std::find(starts.begin(), starts.end(), collected.size()) - starts.begin()];
        if (room < nextBytes) {
          // Not one character fits: the truncation warning, the terminator as far as it fits,
          // the length still to come, and the piece where it was (the application enlarges
          // its buffer).
          ASSERT_EQ(d.status, NxSuccess);
          EXPECT_EQ(d.states, std::vector<std::string>{"01004"});
          EXPECT_TRUE(d.holds(
              std::string(std::min(terminator, static_cast<std::size_t>(bufferLength)), '\0')));
          EXPECT_EQ(d.length, static_cast<SQLLEN>(c.whole.size() - collected.size()));
          EXPECT_EQ(static_cast<std::size_t>(piece.outputOffset), collected.size());
          EXPECT_FALSE(piece.exhausted);
          break;
        }
        ASSERT_EQ(d.status, NxSuccess);
        // The length reported is the length still to come.
        EXPECT_EQ(d.length, static_cast<SQLLEN>(c.whole.size() - collected.size()));
        const std::size_t got = static_cast<std::size_t>(piece.outputOffset) - collected.size();
        const std::string part = c.whole.substr(collected.size(), got);
        const std::string tail(std::min(terminator, static_cast<std::size_t>(bufferLength) - got),
                               '\0');
        EXPECT_TRUE(d.holds(part + tail)) << testing::PrintToString(d.buffer);
        collected += part;
        // Every piece ends on a character, and takes every character that fits.
        const auto next = std::find(starts.begin(), starts.end(), collected.size());
        ASSERT_NE(next, starts.end()) << "a piece ended inside a character";
        if (piece.exhausted) {
          EXPECT_EQ(d.states, kNoDiag);
          break;
        }
        EXPECT_EQ(d.states, std::vector<std::string>{"01004"});
        EXPECT_GT(got, 0u);
        EXPECT_GT(got + c.charBytes[next - starts.begin()], room);
      }
      if (piece.exhausted) {
        EXPECT_EQ(collected, c.whole);
      } else {
        // Only a buffer too small for the next character stops the reading.
        EXPECT_LT(room, c.charBytes[std::find(starts.begin(), starts.end(), collected.size()) -
                                    starts.begin()]);
      }
    }
  }
}

TEST_F(PieceTest, BinaryAndHexadecimalInPieces) {
  const Value bytes{IT_RAW, std::string("\x01\xAB\x00\xFF\x7E", 5)};
  const std::string hex = "01AB00FF7E";
  for (SQLLEN bufferLength = 1; bufferLength <= 8; ++bufferLength) {
    SCOPED_TRACE(testing::Message() << "buffer of " << bufferLength);
    BasePieceState binary;
    std::string raw;
    while (!binary.exhausted) {
      Delivered d = convert(column(SQL_VARBINARY, 5), SQL_C_BINARY, bytes, bufferLength, &binary);
      ASSERT_EQ(d.status, NxSuccess);
      EXPECT_EQ(d.length, static_cast<SQLLEN>(5 - raw.size()));
      const std::size_t got = std::min<std::size_t>(bufferLength, 5 - raw.size());
      EXPECT_TRUE(d.holds(bytes.bytes.substr(raw.size(), got)));
      raw += bytes.bytes.substr(raw.size(), got);
    }
    EXPECT_EQ(raw, bytes.bytes);

    // Hexadecimal text: two digits a byte, never one digit of a byte alone.
    for (SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR}) {
      const std::size_t unit = cType == SQL_C_WCHAR ? 2 : 1;
      BasePieceState piece;
      std::string text;
      for (int call = 0; call < 20 && !piece.exhausted; ++call) {
        Delivered d = convert(column(SQL_VARBINARY, 5), cType, bytes, bufferLength, &piece);
        const std::size_t room = static_cast<std::size_t>(std::max<SQLLEN>(0, bufferLength - unit));
        const std::size_t digits = std::min(hex.size() - text.size(), room / (2 * unit) * 2);
        ASSERT_EQ(d.status, NxSuccess);
        EXPECT_EQ(d.length, static_cast<SQLLEN>((hex.size() - text.size()) * unit));
        if (digits == 0) {
          // Not one byte's two digits fit: the warning, the terminator as far as it fits, and
          // nothing used up.
          EXPECT_EQ(d.states, std::vector<std::string>{"01004"});
          EXPECT_TRUE(d.holds(std::string(std::min<std::size_t>(unit, bufferLength), '\0')));
          EXPECT_EQ(static_cast<std::size_t>(piece.outputOffset), text.size() * unit);
          EXPECT_FALSE(piece.exhausted);
          break;
        }
        const std::string part = hex.substr(text.size(), digits);
        const std::string shown = unit == 2 ? ucs2(part) : part;
        const std::string tail(std::min<std::size_t>(unit, bufferLength - shown.size()), '\0');
        EXPECT_TRUE(d.holds(shown + tail)) << testing::PrintToString(d.buffer);
        text += part;
      }
      EXPECT_EQ(piece.exhausted, static_cast<std::size_t>(bufferLength) >= 3 * unit);
      if (piece.exhausted) {
        EXPECT_EQ(text, hex);
      }
    }
  }
}

TEST_F(PieceTest, NumbersComeInOnePiece) {
  BasePieceState piece;
  Delivered d = convert(column(SQL_DECIMAL, 5, 1), SQL_C_CHAR, digits("125", 2), 3, &piece);
  EXPECT_TRUE(d.holds(std::string("12\0", 3)));
  EXPECT_EQ(d.states, std::vector<std::string>{"01004"});
  EXPECT_TRUE(piece.exhausted);
}

TEST_F(PieceTest, NoBufferReportsTheLengthAndTakesNothing) {
  settings.modes = {2, 1, 0};
  BasePieceState piece;
  Delivered d = convert(column(SQL_WVARCHAR, 5), SQL_C_WCHAR, {IT_WIDE, kUtf8}, kNoBuffer, &piece);
  EXPECT_EQ(d.length, 10);
  EXPECT_FALSE(piece.exhausted);
  EXPECT_EQ(piece.sourceOffset, 0);
  d = convert(column(SQL_WVARCHAR, 5), SQL_C_WCHAR, {IT_WIDE, kUtf8}, 12, &piece);
  EXPECT_TRUE(d.holds(kUcs2 + std::string(2, '\0')));
  EXPECT_TRUE(piece.exhausted);
}

TEST_F(PieceTest, LongValues) {
  const std::string bytes("\x0A\x1B\x2C", 3);
  // Raw bytes into SQL_C_CHAR as hexadecimal text; the cut names the column; the indicator of a
  // long value is left alone.
  Guarded buffer(5);
  SQLLEN length = -99;
  SQLLEN indicator = 77;
  BaseOutString out(buffer.data(), 5);
  out.m_lengthLen = &length;
  out.m_indicator = &indicator;
  BasePieceState piece;
  ASSERT_EQ(BaseConvertInternalToCHuge(column(SQL_LONGVARBINARY, 3), settings, SQL_C_CHAR, out,
                                       bytes.data(), 3, IT_RAW, &piece),
            NxSuccess);
  EXPECT_EQ(std::string(buffer.text(), 5), std::string("0A1B\0", 5));
  EXPECT_EQ(length, 6);
  EXPECT_EQ(indicator, 77);
  ASSERT_EQ(current.list.recordCount(), 1);
  EXPECT_EQ(messageOf(current.list, 1), "[Pelmor][ODBC ]Data of column 3 was truncated");
  takeStates();
  ASSERT_EQ(BaseConvertInternalToCHuge(column(SQL_LONGVARBINARY, 3), settings, SQL_C_CHAR, out,
                                       bytes.data(), 3, IT_RAW, &piece),
            NxSuccess);
  EXPECT_EQ(std::string(buffer.text(), 3), std::string("2C\0", 3));
  EXPECT_EQ(length, 2);
  EXPECT_TRUE(piece.exhausted);
  EXPECT_TRUE(buffer.guardsIntact());
  EXPECT_EQ(takeStates(), kNoDiag);

  // Long text into SQL_C_CHAR is copied as it is, in whole characters.
  cpTestSetCodePage(932);
  piece.reset();
  Delivered d = convert(column(SQL_LONGVARCHAR, 6), SQL_C_CHAR, text(kSjis), 3, &piece, true);
  EXPECT_TRUE(d.holds(std::string("a\0", 2)));
  EXPECT_EQ(d.length, 7);
  d = convert(column(SQL_LONGVARCHAR, 6), SQL_C_CHAR, text(kSjis), 3, &piece, true);
  EXPECT_TRUE(d.holds(std::string("\x82\xA0\0", 3)));
  EXPECT_EQ(d.length, 6);
}

}  // namespace

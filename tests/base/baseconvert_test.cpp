// Conversion of internal values into C types: the conversions ODBC allows, the SQL type x C type
// matrix with values at its boundaries, and the rules of each kind of target.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/baseguid.h"
#include "convert_fixture.h"
#include "testdriver/test_driver.h"

namespace {

template <typename T>
std::string b(T v) {
  return bytesOf(v);
}

// The table of allowed conversions, transcribed: besides SQL_C_CHAR, SQL_C_WCHAR and
// SQL_C_BINARY, which every SQL type allows.
TEST_F(ConvertTest, AllowedConversionsTable) {
  const std::string numbers = "NUM LONG SHORT FLT DBL BIT TINY STI UTI SSH USH SLO ULO SBI UBI ";
  const std::string integers = "NUM LONG SHORT TINY STI UTI SSH USH SLO ULO SBI UBI ";
  const std::string yearMonth = "IY IMO IYM ";
  const std::string dayTime = "IDY IH IMI IS IDH IDM IDS IHM IHS IMS ";
  const std::map<SQLSMALLINT, std::string> allowed = {
      {SQL_CHAR, "ALL"},
      {SQL_VARCHAR, "ALL"},
      {SQL_LONGVARCHAR, "ALL"},
      {SQL_WCHAR, "ALL"},
      {SQL_WVARCHAR, "ALL"},
      {SQL_WLONGVARCHAR, "ALL"},
      {SQL_NUMERIC, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_DECIMAL, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_INTEGER, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_SMALLINT, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_TINYINT, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_BIGINT, numbers + "IY IMO IDY IH IMI IS"},
      {SQL_FLOAT, numbers},
      {SQL_REAL, numbers},
      {SQL_DOUBLE, numbers},
      {SQL_BIT, numbers},
      {SQL_TYPE_DATE, "DAT TS"},
      {SQL_TYPE_TIME, "TIM TS"},
      {SQL_TYPE_TIMESTAMP, "DAT TIM TS"},
      {SQL_INTERVAL_YEAR, integers + yearMonth},
      {SQL_INTERVAL_MONTH, integers + yearMonth},
      {SQL_INTERVAL_DAY, integers + dayTime},
      {SQL_INTERVAL_HOUR, integers + dayTime},
      {SQL_INTERVAL_MINUTE, integers + dayTime},
      {SQL_INTERVAL_SECOND, integers + dayTime},
      {SQL_INTERVAL_YEAR_TO_MONTH, yearMonth},
      {SQL_INTERVAL_DAY_TO_HOUR, dayTime},
      {SQL_INTERVAL_DAY_TO_MINUTE, dayTime},
      {SQL_INTERVAL_DAY_TO_SECOND, dayTime},
      {SQL_INTERVAL_HOUR_TO_MINUTE, dayTime},
      {SQL_INTERVAL_HOUR_TO_SECOND, dayTime},
      {SQL_INTERVAL_MINUTE_TO_SECOND, dayTime},
      {SQL_GUID, "GUID"},
      {SQL_BINARY, ""},
      {SQL_VARBINARY, ""},
      {SQL_LONGVARBINARY, ""},
      {-150, ""}};  // a type ODBC does not define
  for (const auto& [sqlType, list] : allowed) {
    std::vector<SQLSMALLINT> yes = typesNamed(cTypeNames(), "CHAR WCHAR BIN " + list);
    for (const auto& [name, cType] : cTypeNames()) {
      const bool expected = std::find(yes.begin(), yes.end(), cType) != yes.end();
      SCOPED_TRACE(testing::Message() << "SQL type " << sqlType << " into " << name);
      EXPECT_EQ(BaseCheckSqlToCConversion(3, sqlType, cType), expected ? NxSuccess : NxFailure);
      EXPECT_EQ(takeStates(), expected ? kNoDiag : kNotAllowed);
    }
    // Resolved by the caller; an unknown C type is an invalid buffer type.
    EXPECT_EQ(BaseCheckSqlToCConversion(3, sqlType, SQL_C_DEFAULT), NxSuccess);
    EXPECT_EQ(BaseCheckSqlToCConversion(3, sqlType, SQL_ARD_TYPE), NxSuccess);
    EXPECT_EQ(BaseCheckSqlToCConversion(3, sqlType, 1234), NxFailure);
    EXPECT_EQ(takeStates(), std::vector<std::string>{"HY003"});
  }
  BaseCheckSqlToCConversion(7, SQL_INTEGER, SQL_C_TYPE_DATE);
  EXPECT_EQ(messageOf(current.list, 1),
            "[Pelmor][ODBC ]Column 7: conversion from SQL type 4 to C type 91 is not supported");
}

// One value of an SQL type into every kind of C type, each cell by the ODBC conversion rules:
//   A converted, T fractional truncation (01S07), C cut to the buffer (01004),
//   O out of range (22003), N not allowed (07006), V invalid character value (22018).
TEST_F(ConvertTest, SqlTypeByCTypeMatrix) {
  // The C types of the columns, with the buffer each gets.
  struct Target {
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    SQLLEN fixedLength;  // the length of a fixed-size form; 0 for text
  };
  const Target targets[] = {{SQL_C_CHAR, 64, 0},
                            {SQL_C_WCHAR, 128, 0},
                            {SQL_C_BINARY, 64, 0},
                            {SQL_C_NUMERIC, 19, 19},
                            {SQL_C_STINYINT, 1, 1},
                            {SQL_C_UTINYINT, 1, 1},
                            {SQL_C_SSHORT, 2, 2},
                            {SQL_C_SLONG, 4, 4},
                            {SQL_C_ULONG, 4, 4},
                            {SQL_C_SBIGINT, 8, 8},
                            {SQL_C_FLOAT, 4, 4},
                            {SQL_C_DOUBLE, 8, 8},
                            {SQL_C_BIT, 1, 1},
                            {SQL_C_TYPE_DATE, 6, 6},
                            {SQL_C_TYPE_TIME, 6, 6},
                            {SQL_C_TYPE_TIMESTAMP, 16, 16},
                            {SQL_C_INTERVAL_DAY, 28, 28},
                            {SQL_C_INTERVAL_YEAR_TO_MONTH, 28, 28},
                            {SQL_C_INTERVAL_DAY_TO_SECOND, 28, 28},
                            {SQL_C_GUID, 16, 16}};
  SQLGUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  const TIMESTAMP_STRUCT stamp{2001, 5, 20, 10, 11, 12, 500000000};
  struct Row {
    const char* name;
    BaseColumnInfo info;
    Value value;
    const char* cells;
  };
  // clang-format off
  const Row rows[] = {
      //                                                         CHAR  BIN  STI  SSH  ULO  FLT  BIT  TIM  IDY  IDS
      //                                                           WCHAR NUM  UTI  SLO  SBI  DBL  DAT  TS   IYM  GUID
      {"INTEGER 42", column(SQL_INTEGER, 10), value(IT_SINT32, 42),     "AAAAAAAAAAAAONNNANNN"},
      {"INTEGER 256", column(SQL_INTEGER, 10), value(IT_SINT32, 256),   "AAAAOOAAAAAAONNNANNN"},
      {"INTEGER -1", column(SQL_INTEGER, 10), value(IT_SINT32, -1),     "AAAAAOAAOAAAONNNANNN"},
      {"BIGINT 2^31", column(SQL_BIGINT, 19), value(IT_SINT64, std::int64_t{2147483648}),
                                                                        "AAAAOOOOAAAAONNNANNN"},
      {"DECIMAL 12.5", column(SQL_DECIMAL, 10, 1), digits("125", 2),    "AAAATTTTTTAAONNNTNNN"},
      {"DECIMAL 0.5", column(SQL_DECIMAL, 10, 1), digits("5", 0),       "AAAATTTTTTAATNNNTNNN"},
      {"DECIMAL of 40 nines", column(SQL_DECIMAL, 40), digits(std::string(40, '9'), 40),
                                                                        "AAAOOOOOOOOAONNNONNN"},
      {"DOUBLE 1.5", column(SQL_DOUBLE, 15), value(IT_DOUBLE, 1.5),     "AAAATTTTTTAATNNNNNNN"},
      {"DOUBLE 3.5e38", column(SQL_DOUBLE, 15), value(IT_DOUBLE, 3.5e38), "AAAAOOOOOOOAONNNNNNN"},
      {"BIT 1", column(SQL_BIT, 1), value(IT_BIT, std::uint8_t{1}),     "AAAAAAAAAAAAANNNNNNN"},
      {"VARCHAR 12", column(SQL_VARCHAR, 20), text("12"),               "AAAAAAAAAAAAOVVVAVVV"},
      {"VARCHAR abc", column(SQL_VARCHAR, 20), text("abc"),             "AAAVVVVVVVVVVVVVVVVV"},
      {"VARCHAR date", column(SQL_VARCHAR, 20), text("2001-05-20"),     "AAAVVVVVVVVVVAAAVVVV"},
      {"VARCHAR of 70", column(SQL_VARCHAR, 70), text(std::string(70, 'x')),
                                                                        "CCCVVVVVVVVVVVVVVVVV"},
      {"TIMESTAMP", column(SQL_TYPE_TIMESTAMP, 23, 3), value(IT_TIMESTAMP, stamp),
                                                                        "AAANNNNNNNNNNTTANNNN"},
      {"DATE", column(SQL_TYPE_DATE, 10), value(IT_DATE, DATE_STRUCT{2001, 5, 20}),
                                                                        "AAANNNNNNNNNNANANNNN"},
      {"TIME", column(SQL_TYPE_TIME, 8), value(IT_TIME, TIME_STRUCT{10, 11, 12}),
                                                                        "AAANNNNNNNNNNNAANNNN"},
      {"INTERVAL DAY", column(SQL_INTERVAL_DAY, 2), text("INTERVAL '5' DAY"),
                                                                        "AAAAAAAAAANNNNNNANAN"},
      {"INTERVAL YEAR TO MONTH", column(SQL_INTERVAL_YEAR_TO_MONTH, 5),
       text("INTERVAL '1-2' YEAR TO MONTH"),                            "AAANNNNNNNNNNNNNNANN"},
      {"GUID", column(SQL_GUID, 36), value(IT_GUID, guid),              "AAANNNNNNNNNNNNNNNNA"},
      {"VARBINARY", column(SQL_VARBINARY, 2), {IT_RAW, "\x01\xAB"},     "AAANNNNNNNNNNNNNNNNN"},
  };
  // clang-format on
  const std::map<char, std::vector<std::string>> states = {{'A', kNoDiag},     {'T', kFraction},
                                                           {'C', {"01004"}},   {'O', kOutOfRange},
                                                           {'N', kNotAllowed}, {'V', kBadChar}};
  for (const Row& row : rows) {
    ASSERT_EQ(std::strlen(row.cells), std::size(targets)) << row.name;
    for (std::size_t i = 0; i < std::size(targets); ++i) {
      const Target& t = targets[i];
      const char cell = row.cells[i];
      SCOPED_TRACE(testing::Message() << row.name << " into C type " << t.cType << ": " << cell);
      Delivered d = convert(row.info, t.cType, row.value, t.bufferLength);
      const bool ok = cell == 'A' || cell == 'T' || cell == 'C';
      EXPECT_EQ(d.status, ok ? NxSuccess : NxFailure);
      EXPECT_EQ(d.states, states.at(cell));
      if (ok && t.fixedLength != 0) {
        EXPECT_EQ(d.length, t.fixedLength);
      }
      if (!ok) {
        EXPECT_EQ(d.length, -99);
      }
    }
  }
}

// The conversion rules case by case: what reaches the buffer, the length reported, the records.
TEST_F(ConvertTest, ConversionCases) {
  struct Case {
    const char* name;
    BaseColumnInfo info;
    Value value;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    std::string written;  // the buffer's bytes; nothing after them may be written
    SQLLEN length;        // -99: none reported
    std::vector<std::string> states;
    std::uint32_t mode2 = 1;
    std::uint32_t workArounds = 0;
    bool positiveScale = false;
  };
  SQL_NUMERIC_STRUCT twelve{};  // 1200 as precision 2, scale -2: magnitude 12
  twelve.precision = 2;
  twelve.scale = -2;
  twelve.sign = 1;
  twelve.val[0] = 12;
  SQL_NUMERIC_STRUCT positive = twelve;  // as precision 4, scale 0: magnitude 1200 = 0x04B0
  positive.precision = 4;
  positive.scale = 0;
  positive.val[0] = 0xB0;
  positive.val[1] = 0x04;
  SQL_NUMERIC_STRUCT minus{};  // -123.45: precision 5, scale 2, sign 0, magnitude 12345
  minus.precision = 5;
  minus.scale = 2;
  minus.val[0] = 0x39;
  minus.val[1] = 0x30;
  SQLGUID guid{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  const std::string guidText = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";
  SQL_INTERVAL_STRUCT sevenDays{};
  sevenDays.interval_type = SQL_IS_DAY;
  sevenDays.intval.day_second.day = 7;
  SQL_INTERVAL_STRUCT hours{};
  hours.interval_type = SQL_IS_HOUR;
  hours.intval.day_second.hour = 29;
  const std::string z2(2, '\0');
  const Case cases[] = {
      // Numbers as text: whole digits must fit, a cut fraction is the buffer's truncation.
      {"INTEGER 42, room for it", column(SQL_INTEGER, 10), value(IT_SINT32, 42), SQL_C_CHAR, 3,
       std::string("42\0", 3), 2, kNoDiag},
      {"INTEGER 42, one byte short", column(SQL_INTEGER, 10), value(IT_SINT32, 42), SQL_C_CHAR, 2,
       "", -99, kOutOfRange},
      {"DECIMAL 12.5 into 3 bytes",
       column(SQL_DECIMAL, 5, 1),
       digits("125", 2),
       SQL_C_CHAR,
       3,
       std::string("12\0", 3),
       4,
       {"01004"}},
      {"DECIMAL 12.500", column(SQL_DECIMAL, 6, 3), digits("125", 2), SQL_C_CHAR, 10,
       std::string("12.500\0", 7), 6, kNoDiag},
      {"DECIMAL 12.500, zeros stripped", column(SQL_DECIMAL, 6, 3), digits("125", 2), SQL_C_CHAR,
       10, std::string("12.5\0", 5), 4, kNoDiag, 1, 0x10000},
      {"DECIMAL 12.000, zeros and point stripped", column(SQL_DECIMAL, 6, 3), digits("12", 2),
       SQL_C_CHAR, 10, std::string("12\0", 3), 2, kNoDiag, 1, 0x10000},
      {"DECIMAL 12.500000, stripped, fits only so", column(SQL_DECIMAL, 9, 6), digits("125", 2),
       SQL_C_CHAR, 5, std::string("12.5\0", 5), 4, kNoDiag, 1, 0x10000},
      {"DECIMAL 12.5 as UCS-2", column(SQL_DECIMAL, 5, 1), digits("125", 2), SQL_C_WCHAR, 10,
       ucs2("12.5") + z2, 8, kNoDiag},
      {"DECIMAL 12.5 into a WCHAR buffer of mode 0", column(SQL_DECIMAL, 5, 1), digits("125", 2),
       SQL_C_WCHAR, 10, std::string("12.5\0", 5), 4, kNoDiag, 0},
      {"DOUBLE of 15 significant digits", column(SQL_DOUBLE, 15), value(IT_DOUBLE, 1.0 / 3),
       SQL_C_CHAR, 40, std::string("0.333333333333333\0", 18), 17, kNoDiag},
      {"FLOAT digits held to 22 characters", column(SQL_FLOAT, 15),
       digits("1234567890123456789012345", 0), SQL_C_CHAR, 40,
       std::string("0.12345678901234567890\0", 23), 22, kNoDiag},
      {"DOUBLE plain form cut",
       column(SQL_DOUBLE, 15),
       value(IT_DOUBLE, 1234567.891),
       SQL_C_CHAR,
       9,
       std::string("1234567.\0", 9),
       11,
       {"01004"}},
      {"REAL held to 13 characters", column(SQL_REAL, 7), value(IT_FLOAT, 1.0f / 3), SQL_C_CHAR, 40,
       std::string("0.3333333\0", 10), 9, kNoDiag},
      // Binary columns as hexadecimal text, an even number of digits.
      {"VARBINARY as hex",
       column(SQL_VARBINARY, 2),
       {IT_RAW, "\x01\xAB"},
       SQL_C_CHAR,
       5,
       std::string("01AB\0", 5),
       4,
       kNoDiag},
      {"VARBINARY as hex, cut",
       column(SQL_VARBINARY, 2),
       {IT_RAW, "\x01\xAB"},
       SQL_C_CHAR,
       4,
       std::string("01\0", 3),
       4,
       {"01004"}},
      {"VARBINARY as UCS-2 hex",
       column(SQL_VARBINARY, 2),
       {IT_RAW, "\x01\xAB"},
       SQL_C_WCHAR,
       10,
       ucs2("01AB") + z2,
       8,
       kNoDiag},
      // Dates as text need room for the whole form, counted in characters.
      {"DATE into 10 bytes", column(SQL_TYPE_DATE, 10), value(IT_DATE, DATE_STRUCT{2001, 5, 20}),
       SQL_C_CHAR, 10, "", -99, kOutOfRange},
      {"DATE into 11 bytes", column(SQL_TYPE_DATE, 10), value(IT_DATE, DATE_STRUCT{2001, 5, 20}),
       SQL_C_CHAR, 11, std::string("2001-05-20\0", 11), 10, kNoDiag},
      {"DATE into 12 bytes of UCS-2", column(SQL_TYPE_DATE, 10),
       value(IT_DATE, DATE_STRUCT{2001, 5, 20}), SQL_C_WCHAR, 12, "", -99, kOutOfRange},
      {"DATE text column into 10 bytes", column(SQL_TYPE_DATE, 10), text("2001-05-20"), SQL_C_CHAR,
       10, "", -99, kOutOfRange},
      {"TIMESTAMP with 3 fraction digits",
       column(SQL_TYPE_TIMESTAMP, 23, 3),
       value(IT_TIMESTAMP, TIMESTAMP_STRUCT{2001, 5, 20, 10, 11, 12, 123456789}),
       SQL_C_CHAR,
       22,
       std::string("2001-05-20 10:11:12.1\0", 22),
       23,
       {"01004"}},
      {"VARCHAR date into a date", column(SQL_VARCHAR, 10), text("2001-05-20"), SQL_C_TYPE_DATE, 6,
       b(DATE_STRUCT{2001, 5, 20}), 6, kNoDiag},
      {"TIMESTAMP text column into a date", column(SQL_TYPE_TIMESTAMP, 19),
       text("2001-05-20 10:11:12"), SQL_C_TYPE_DATE, 6, b(DATE_STRUCT{2001, 5, 20}), 6, kFraction},
      {"INTEGER into a date", column(SQL_INTEGER, 10), value(IT_SINT32, 2451545), SQL_C_TYPE_DATE,
       6, "", -99, kNotAllowed},
      // The numeric structure: the value's own precision and scale.
      {"DECIMAL 1200 into NUMERIC", column(SQL_DECIMAL, 4), digits("12", 4), SQL_C_NUMERIC, 19,
       b(twelve), 19, kNoDiag},
      {"DECIMAL 1200, positive scale", column(SQL_DECIMAL, 4), digits("12", 4), SQL_C_NUMERIC, 19,
       b(positive), 19, kNoDiag, 1, 0, true},
      {"DECIMAL -123.45 into NUMERIC", column(SQL_DECIMAL, 5, 2), digits("12345", 3, true),
       SQL_C_NUMERIC, 19, b(minus), 19, kNoDiag},
      {"DECIMAL of 39 digits above 2^128", column(SQL_DECIMAL, 39),
       digits("4" + std::string(37, '0') + "1", 39), SQL_C_NUMERIC, 19, "", -99, kOutOfRange},
      // Integers by the column's sign; SQL_C_DEFAULT by the column's type.
      {"unsigned INTEGER into SQL_C_LONG", column(SQL_INTEGER, 10, 0, true),
       value(IT_UINT32, 4000000000u), SQL_C_LONG, 4, b(4000000000u), 4, kNoDiag},
      {"signed INTEGER 4000000000 into SQL_C_LONG", column(SQL_INTEGER, 10),
       value(IT_UINT32, 4000000000u), SQL_C_LONG, 4, "", -99, kOutOfRange},
      {"INTEGER by SQL_C_DEFAULT", column(SQL_INTEGER, 10), value(IT_SINT32, -7), SQL_C_DEFAULT, 0,
       b(std::int32_t{-7}), 4, kNoDiag},
      {"fixed size ignores the buffer length", column(SQL_SMALLINT, 5), value(IT_SINT16, short{5}),
       SQL_C_SSHORT, 0, b(short{5}), 2, kNoDiag},
      // Intervals: a bare number is the leading field; kinds convert within their class.
      {"INTEGER 7 into INTERVAL DAY", column(SQL_INTEGER, 10), value(IT_SINT32, 7),
       SQL_C_INTERVAL_DAY, 28, b(sevenDays), 28, kNoDiag},
      {"INTERVAL DAY TO HOUR into HOUR", column(SQL_INTERVAL_DAY_TO_HOUR, 5),
       text("INTERVAL '1 05' DAY TO HOUR"), SQL_C_INTERVAL_HOUR, 28, b(hours), 28, kNoDiag},
      {"INTERVAL DAY text into SQL_C_SLONG", column(SQL_INTERVAL_DAY, 2),
       text("INTERVAL '-12' DAY"), SQL_C_SLONG, 4, b(std::int32_t{-12}), 4, kNoDiag},
      {"INTERVAL DAY held as a number into text", column(SQL_INTERVAL_DAY, 2),
       value(IT_SINT32, -12), SQL_C_CHAR, 8, std::string("-12\0", 4), 3, kNoDiag},
      // GUIDs.
      {"GUID into SQL_C_CHAR", column(SQL_GUID, 36), value(IT_GUID, guid), SQL_C_CHAR, 39,
       guidText + std::string(1, '\0'), 38, kNoDiag},
      {"GUID into 10 bytes",
       column(SQL_GUID, 36),
       value(IT_GUID, guid),
       SQL_C_CHAR,
       10,
       guidText.substr(0, 9) + std::string(1, '\0'),
       38,
       {"01004"}},
      {"GUID text into SQL_C_GUID", column(SQL_VARCHAR, 38), text(guidText), SQL_C_GUID, 16,
       b(guid), 16, kNoDiag},
      {"GUID into 15 bytes", column(SQL_GUID, 36), value(IT_GUID, guid), SQL_C_GUID, 15, "", -99,
       kOutOfRange},
      {"bad GUID text", column(SQL_VARCHAR, 38), text("{12345678-9ABC-DEF0-0123-456789ABCDEG}"),
       SQL_C_GUID, 16, "", -99, kBadChar},
      // Binary forms.
      {"CHAR bytes into SQL_C_BINARY, cut",
       column(SQL_CHAR, 4),
       text("abcd"),
       SQL_C_BINARY,
       3,
       "abc",
       4,
       {"01004"}},
      {"INTEGER as 4 bytes", column(SQL_INTEGER, 10), value(IT_SINT32, 42), SQL_C_BINARY, 4,
       b(std::int32_t{42}), 4, kNoDiag},
      {"INTEGER into 3 bytes", column(SQL_INTEGER, 10), value(IT_SINT32, 42), SQL_C_BINARY, 3, "",
       -99, kOutOfRange},
      {"DECIMAL(5,2) as packed decimal", column(SQL_DECIMAL, 5, 2), digits("12345", 3),
       SQL_C_BINARY, 8, "\x12\x34\x5C", 3, kNoDiag},
      // Text.
      {"WCHAR from 8-bit text", column(SQL_WVARCHAR, 3), text("a\xE9z"), SQL_C_WCHAR, 8,
       std::string("a\0\xE9\0z\0\0\0", 8), 6, kNoDiag},
      {"WCHAR of mode 0 gets 8-bit text",
       column(SQL_WVARCHAR, 3),
       {IT_UCS2, ucs2("abc")},
       SQL_C_WCHAR,
       8,
       std::string("abc\0", 4),
       3,
       kNoDiag,
       0},
      {"an unknown C type", column(SQL_VARCHAR, 3), text("abc"), 1234, 8, "", -99, {"HY003"}},
      {"SQL_ARD_TYPE left unresolved",
       column(SQL_VARCHAR, 3),
       text("abc"),
       SQL_ARD_TYPE,
       8,
       "",
       -99,
       {"HY003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.modes.mode2 = c.mode2;
    settings.workArounds = c.workArounds;
    settings.usePositiveScale = c.positiveScale;
    Delivered d = convert(c.info, c.cType, c.value, c.bufferLength);
    EXPECT_EQ(d.status, c.length == -99 ? NxFailure : NxSuccess);
    EXPECT_TRUE(d.holds(c.written)) << testing::PrintToString(d.buffer);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.states, c.states);
  }
}

TEST_F(ConvertTest, DiagnosticsNameTheColumn) {
  Delivered d =
      convert(column(SQL_TYPE_DATE, 10), SQL_C_CHAR, value(IT_DATE, DATE_STRUCT{2001, 5, 20}), 10);
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0], "[Pelmor][ODBC ]The buffer is too small for the value; column 3");
  settings.columnMessage = 6073;
  d = convert(column(SQL_DECIMAL, 5, 1), SQL_C_CHAR, digits("125", 2), 3);
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0], "[Pelmor][ODBC ]String data, right truncated; bound column 3");
}

TEST_F(ConvertTest, NullValues) {
  // SQL NULL with a length location: SQL_NULL_DATA and an empty text of the C type's terminator.
  Guarded buffer(4);
  SQLLEN length = 0;
  BaseOutString out(buffer.data(), 1);
  out.m_lengthLen = &length;
  BasePieceState piece;
  EXPECT_EQ(BaseConvertInternalToC(column(SQL_WVARCHAR, 3), settings, SQL_C_WCHAR, out, nullptr,
                                   SQL_NULL_DATA, IT_WIDE, true, &piece),
            NxSuccess);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(buffer.text()[0], '\0');  // a 2-byte terminator cut to the 1-byte buffer
  EXPECT_TRUE(buffer.untouched(1));
  EXPECT_TRUE(piece.exhausted);
  // A bound column whose indicator is set apart from an absent length location.
  SQLLEN indicator = 0;
  BaseOutString bound(buffer.data(), 4);
  bound.m_indicator = &indicator;
  EXPECT_EQ(BaseConvertInternalToC(column(SQL_INTEGER, 10), settings, SQL_C_LONG, bound, nullptr,
                                   SQL_NULL_DATA, IT_SINT32, true, nullptr),
            NxSuccess);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
  // Neither: 22002 with the column's message.
  BaseOutString none(buffer.data(), 4);
  EXPECT_EQ(BaseConvertInternalToC(column(SQL_INTEGER, 10), settings, SQL_C_LONG, none, nullptr,
                                   SQL_NULL_DATA, IT_SINT32, true, nullptr),
            NxFailure);
  EXPECT_EQ(takeStates(), std::vector<std::string>{"22002"});
  EXPECT_TRUE(buffer.guardsIntact());
}

TEST_F(ConvertTest, DefaultCTypeOfWideColumnsByApplication) {
  const Value wide{IT_UCS2, ucs2("ab")};
  Delivered d = convert(column(SQL_WVARCHAR, 2), SQL_C_DEFAULT, wide, 8);
  EXPECT_TRUE(d.holds(ucs2("ab") + std::string(2, '\0')));
  settings.ansiApplication = true;
  d = convert(column(SQL_WVARCHAR, 2), SQL_C_DEFAULT, wide, 8);
  EXPECT_TRUE(d.holds(std::string("ab\0", 3)));
}

TEST_F(ConvertTest, SettingsOfAConnection) {
  TestDriver driver;
  BaseConnection& connection = driver.connection;
  connection.m_unicodeInfo = {2, 1, 0};
  connection.m_workArounds = 0x10000;
  connection.m_usePositiveScale = 1;
  connection.m_flags1 |= BaseConnFlags1::AnsiApplication;
  BaseConvertSettings s = baseConvertSettings(connection, 6073);
  EXPECT_EQ(s.modes.mode1, 2u);
  EXPECT_EQ(s.modes.mode2, 1u);
  EXPECT_EQ(s.workArounds, 0x10000u);
  EXPECT_TRUE(s.usePositiveScale);
  EXPECT_TRUE(s.ansiApplication);
  EXPECT_FALSE(s.odbc2);
  EXPECT_EQ(s.columnMessage, 6073);
}

TEST_F(ConvertTest, GuidText) {
  const SQLGUID guid{0x00A1B2C3, 0x0004, 0xFFFF, {0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF}};
  char text[BaseGuidTextSize];
  BaseGuidToStr(guid, text);
  EXPECT_STREQ(text, "{00A1B2C3-0004-FFFF-0010-2030405060FF}");
  SQLGUID back{};
  ASSERT_EQ(BaseStrToGuid(text, BaseGuidTextLength, &back), NxSuccess);
  EXPECT_EQ(std::memcmp(&back, &guid, sizeof guid), 0);
  // Lower case reads too; the separators are not examined.
  ASSERT_EQ(BaseStrToGuid("{00a1b2c3x0004xffffx0010x2030405060ff}", 38, &back), NxSuccess);
  EXPECT_EQ(std::memcmp(&back, &guid, sizeof guid), 0);
  for (const char* bad :
       {"00A1B2C3-0004-FFFF-0010-2030405060FF}}", "{00A1B2C3-0004-FFFF-0010-2030405060F",
        "{00A1B2C3-0004-FFFF-0010-2030405060FG}"}) {
    SQLGUID untouched = guid;
    EXPECT_EQ(BaseStrToGuid(bad, std::strlen(bad), &untouched), NxFailure) << bad;
    EXPECT_EQ(std::memcmp(&untouched, &guid, sizeof guid), 0);
    EXPECT_EQ(takeStates(), kBadChar);
  }
}

}  // namespace

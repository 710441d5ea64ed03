// The Informix driver's value forms and procedure-text parser without a server: the internal
// forms of fetched values (DATETIME and INTERVAL texts, INT8 and DECIMAL digits, DATE day
// numbers), the quote-aware search, and the SQLProcedureColumns rows of routine texts.
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infproccol.h"
#include "infvalues.h"

namespace {

// A qualifier of `first` to `last` field with `digits` total digits.
std::uint16_t qualifier(std::uint8_t first, std::uint8_t last, std::uint8_t digits = 0) {
  // The digit count fills the high byte, the first field bits 4 to 7 and the last field the low
  // four bits, so a field code above 15 would spill into its neighbour. With the first field 4,
  // the last 13 and 9 digits the result is 0x94D.
  return static_cast<std::uint16_t>(digits << 8 | first << 4 | last);
}

// The column borrows `data` and copies nothing, so the caller's value must outlive the use of the
// column. The value initialization leaves the remaining members zero.
SQLIColumnInfo columnOf(std::uint16_t type, std::int32_t length, void* data, std::uint32_t size) {
  SQLIColumnInfo c{};
  c.type = type;
  c.length = length;
  c.data = data;
  c.dataSize = size;
  return c;
}

// Renders a record as sign, digits, "e" and exponent, with the decimal point standing before the
// first digit: "125e2" is 0.125 times 10 to the 2, or 12.5. The digits are taken by count, so they
// need no terminator.
std::string digitText(const BaseDecimalDigitRecord& d) {
  return std::string((d.flags & BaseDigitNegative) != 0 ? "-" : "") +
         std::string(d.digits, static_cast<std::size_t>(d.digitCount)) + "e" +
         std::to_string(d.exponent);
}

// Takes the text by its reported length and not up to a zero byte, so a wrong length or lost
// trailing blanks show up in the comparison.
std::string textOf(const InfInternalValue& v) {
  return std::string(static_cast<const char*>(v.value), static_cast<std::size_t>(v.length));
}

// The fields outside a qualifier hold 1200-01-01 or zeros here, and the expected texts show that
// they must not be printed.
TEST(InfValues, DateTimeTextsStandInTheFrameAndStartAtTheirFirstField) {
  struct Case {
    const char* name;
    std::uint16_t qualifier;
    SQLIDateTime value;
    const char* text;
  };
  // FRACTION(n) is the code `SQLI_TU_F1` plus n - 1. The fraction is held in nanoseconds and cut,
  // not rounded: 123456000 under five digits gives ".12345". A year is padded to four digits, so 7
  // becomes "0007".
  const Case cases[] = {
      {"hour to minute",
       qualifier(SQLI_TU_HOUR, SQLI_TU_MINUTE),
       {1200, 1, 1, 13, 5, 0, 0, 0},
       "13:05"},
      {"year to fraction(5)",
       qualifier(SQLI_TU_YEAR, SQLI_TU_F5),
       {2026, 12, 24, 22, 17, 9, 123456000, 0},
       "2026-12-24 22:17:09.12345"},
      {"year to second",
       qualifier(SQLI_TU_YEAR, SQLI_TU_SECOND),
       {1999, 2, 3, 4, 5, 6, 0, 0},
       "1999-02-03 04:05:06"},
      {"fraction(3) kept to three digits",
       qualifier(SQLI_TU_SECOND, SQLI_TU_F1 + 2),
       {1200, 1, 1, 0, 0, 7, 987000000, 0},
       "07.987"},
      {"month to day", qualifier(SQLI_TU_MONTH, SQLI_TU_DAY), {1200, 7, 4, 0, 0, 0, 0, 0}, "07-04"},
      {"year to year", qualifier(SQLI_TU_YEAR, SQLI_TU_YEAR), {7, 1, 1, 0, 0, 0, 0, 0}, "0007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is needed because the case is const while the column takes a plain `void*`.
    SQLIDateTime value = c.value;
    const SQLIColumnInfo column = columnOf(SQLI_DATETIME, c.qualifier, &value, sizeof value);
    InfValueScratch scratch;
    InfInternalValue out;
    // A character target yields text cut to the qualifier, even though the SQL type passed is a
    // full timestamp. The assertion ends the test on failure, so `out` is not read unfilled.
    ASSERT_EQ(infScalarValue(column, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, &scratch, &out),
              InfValueResult::Value);
    EXPECT_EQ(out.type, IT_TEXT);
    EXPECT_EQ(textOf(out), c.text);
  }
}

// Read as a date, time or timestamp, a DATETIME is the structure of its column's SQL type, the
// fields it lacks as the frame has them (1200-01-01 00:00:00).
TEST(InfValues, DateTimesReadAsStructuresTakeTheFramesMissingFields) {
  // All the fields but the last are filled on purpose: whatever a qualifier leaves out must come
  // from the frame and not from this structure.
  SQLIDateTime value{2026, 12, 24, 13, 5, 7, 123456789, 0};
  InfValueScratch scratch;
  InfInternalValue out;
  const SQLIColumnInfo hourToSecond =
      columnOf(SQLI_DATETIME, qualifier(SQLI_TU_HOUR, SQLI_TU_SECOND), &value, sizeof value);
  // HOUR TO SECOND drops 2026-12-24 and the fraction 123456789, so the result is 1200-01-01
  // 13:05:07 with fraction 0.
  ASSERT_EQ(infScalarValue(hourToSecond, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, &scratch, &out),
            InfValueResult::Value);
  ASSERT_EQ(out.type, IT_TIMESTAMP);
  const auto* stamp = static_cast<const TIMESTAMP_STRUCT*>(out.value);
  EXPECT_EQ(stamp->year, 1200);
  EXPECT_EQ(stamp->month, 1);
  EXPECT_EQ(stamp->day, 1);
  EXPECT_EQ(stamp->hour, 13);
  EXPECT_EQ(stamp->minute, 5);
  EXPECT_EQ(stamp->second, 7);
  EXPECT_EQ(stamp->fraction, 0u);

  const SQLIColumnInfo yearToFraction =
      columnOf(SQLI_DATETIME, qualifier(SQLI_TU_YEAR, SQLI_TU_F5), &value, sizeof value);
  // The C type asks for a date, yet a timestamp comes back: the SQL type selects the structure,
  // and any narrowing to the C type is left to the caller. The call refills `out`, so the pointer
  // is fetched again below.
  ASSERT_EQ(infScalarValue(yearToFraction, SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP, &scratch, &out),
            InfValueResult::Value);
  ASSERT_EQ(out.type, IT_TIMESTAMP);
  stamp = static_cast<const TIMESTAMP_STRUCT*>(out.value);
  EXPECT_EQ(stamp->year, 2026);
  EXPECT_EQ(stamp->fraction, 123450000u);  // five digits, as the frame has them

  const SQLIColumnInfo hourToMinute =
      columnOf(SQLI_DATETIME, qualifier(SQLI_TU_HOUR, SQLI_TU_MINUTE), &value, sizeof value);
  // The value holds second 7, but HOUR TO MINUTE ends before it, so the structure gets 0.
  ASSERT_EQ(infScalarValue(hourToMinute, SQL_C_TYPE_TIME, SQL_TYPE_TIME, &scratch, &out),
            InfValueResult::Value);
  ASSERT_EQ(out.type, IT_TIME);
  const auto* time = static_cast<const TIME_STRUCT*>(out.value);
  EXPECT_EQ(time->hour, 13);
  EXPECT_EQ(time->minute, 5);
  EXPECT_EQ(time->second, 0);

  const SQLIColumnInfo yearToDay =
      columnOf(SQLI_DATETIME, qualifier(SQLI_TU_YEAR, SQLI_TU_DAY), &value, sizeof value);
  // The reverse of the date request above: the C type is a timestamp, but SQL_TYPE_DATE makes the
  // result a DATE_STRUCT.
  ASSERT_EQ(infScalarValue(yearToDay, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, &scratch, &out),
            InfValueResult::Value);
  ASSERT_EQ(out.type, IT_DATE);
  const auto* date = static_cast<const DATE_STRUCT*>(out.value);
  EXPECT_EQ(date->year, 2026);
  EXPECT_EQ(date->month, 12);
  EXPECT_EQ(date->day, 24);
}

TEST(InfValues, IntervalTextsKeepTheirSignAndTheirWholeLeadingField) {
  struct Case {
    const char* name;
    std::uint16_t qualifier;
    SQLIInterval value;
    const char* text;
  };
  // The digit count covers the whole interval: 11 is five for the day plus two each for hour,
  // minute and second. That leaves the leading field's width, to which it is padded ("03", "0005")
  // but never cut: 125 minutes stay "125" with a width of two. The ninth member marks a negative
  // value.
  const Case cases[] = {
      {"day(5) to second",
       qualifier(SQLI_TU_DAY, SQLI_TU_SECOND, 11),
       {0, 0, 12345, 1, 2, 3, 0, 0, 0, 0},
       "12345 01:02:03"},
      {"a negative hour to minute",
       qualifier(SQLI_TU_HOUR, SQLI_TU_MINUTE, 4),
       {0, 0, 0, 7, 30, 0, 0, 0, 1, 0},
       "-07:30"},
      {"year to month",
       qualifier(SQLI_TU_YEAR, SQLI_TU_MONTH, 6),
       {5, 3, 0, 0, 0, 0, 0, 0, 0, 0},
       "0005-03"},
      {"minute to fraction(2)",
       qualifier(SQLI_TU_MINUTE, SQLI_TU_F1 + 1, 6),
       {0, 0, 0, 0, 125, 9, 560000000, 0, 0, 0},
       "125:09.56"},
      {"day to day", qualifier(SQLI_TU_DAY, SQLI_TU_DAY, 2), {0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLIInterval value = c.value;
    const SQLIColumnInfo column = columnOf(SQLI_INTERVAL, c.qualifier, &value, sizeof value);
    InfValueScratch scratch;
    InfInternalValue out;
    // The same SQL type is passed for all the cases, including YEAR TO MONTH, so the text has to
    // follow the column's qualifier.
    ASSERT_EQ(infScalarValue(column, SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, &scratch, &out),
              InfValueResult::Value);
    EXPECT_EQ(textOf(out), c.text);
  }
}

TEST(InfValues, NumbersBecomeCanonicalDigitRecords) {
  struct Int8Case {
    SQLIInt8 value;
    const char* digits;
  };
  // The members are the low word, the high word and the sign: {0, 1, 1} is 1 times 2 to the 32, or
  // 4294967296. Trailing zeros move into the exponent, so 100 becomes "1e3". The last case is the
  // largest 64-bit signed value, 19 digits long.
  const Int8Case int8s[] = {
      {{0, 0, 1}, "0e1"},           {{0, 0, -1}, "0e1"},  // zero has no sign
      {{100, 0, 1}, "1e3"},         {{12345, 0, -1}, "-12345e5"},
      {{0, 1, 1}, "4294967296e10"}, {{0xFFFFFFFFu, 0x7FFFFFFFu, 1}, "9223372036854775807e19"},
  };
  for (const Int8Case& c : int8s) {
    SQLIInt8 value = c.value;
    const SQLIColumnInfo column = columnOf(SQLI_INT8, 10, &value, sizeof value);
    InfValueScratch scratch;
    InfInternalValue out;
    ASSERT_EQ(infScalarValue(column, SQL_C_CHAR, SQL_BIGINT, &scratch, &out),
              InfValueResult::Value);
    EXPECT_EQ(out.type, IT_DIGITS);
    EXPECT_EQ(digitText(*static_cast<const BaseDecimalDigitRecord*>(out.value)), c.digits);
  }

  struct DecimalCase {
    SQLIDecimal value;
    const char* digits;
  };
  // The digits are base 100 and so is the exponent: {12, 50} with exponent 1 is 0.1250 times 100,
  // or 12.5. In decimal form the exponent doubles to 2 and the trailing zero goes. A first digit
  // below 10 loses its leading zero and lowers the exponent by one, as 0.05 gives "5e-1". A second
  // member of 0 means negative.
  const DecimalCase decimals[] = {
      {{0, 1, 0, {}}, "0e1"},          // no digits
      {{1, 1, 2, {12, 50}}, "125e2"},  // 12.5
      {{0, 0, 1, {5}}, "-5e-1"},       // -0.05: a digit below 10, no leading zero
      {{3, 1, 1, {7}}, "7e5"},         // 700000
      {{-1, 1, 2, {1, 2}}, "102e-3"},  // 0.000102
  };
  for (const DecimalCase& c : decimals) {
    SQLIDecimal value = c.value;
    // The length packs precision 16 and scale 4. The scale does not cut the digits: 0.000102 keeps
    // all six places.
    const SQLIColumnInfo column = columnOf(SQLI_DECIMAL, 16 << 8 | 4, &value, sizeof value);
    InfValueScratch scratch;
    InfInternalValue out;
    ASSERT_EQ(infScalarValue(column, SQL_C_CHAR, SQL_DECIMAL, &scratch, &out),
              InfValueResult::Value);
    EXPECT_EQ(digitText(*static_cast<const BaseDecimalDigitRecord*>(out.value)), c.digits);
    // As binary: the value's 22 bytes as they are.
    ASSERT_EQ(infScalarValue(column, SQL_C_BINARY, SQL_DECIMAL, &scratch, &out),
              InfValueResult::Value);
    // The result points at the caller's own value and not into the scratch, so it is valid just as
    // long as that value.
    EXPECT_EQ(out.type, IT_RAW);
    EXPECT_EQ(out.value, static_cast<const void*>(&value));
    EXPECT_EQ(out.length, 22);
  }
}

TEST(InfValues, DatesTextsAndTheTypesThatAreReadElsewhere) {
  struct DateCase {
    std::int32_t day;
    DATE_STRUCT date;
  };
  // Day 0 is 1899-12-31 and earlier dates are negative, down to year 1 by Gregorian rules carried
  // backwards. For 46014: 125 years of 365 days plus 31 leap days are 45656, so 2025-01-01 is day
  // 45657, and 357 days later is December 24.
  const DateCase dates[] = {
      {0, {1899, 12, 31}}, {1, {1900, 1, 1}}, {-693594, {1, 1, 1}}, {46014, {2025, 12, 24}}};
  for (const DateCase& c : dates) {
    std::int32_t day = c.day;
    const SQLIColumnInfo column = columnOf(SQLI_DATE, 4, &day, sizeof day);
    InfValueScratch scratch;
    InfInternalValue out;
    ASSERT_EQ(infScalarValue(column, SQL_C_TYPE_DATE, SQL_TYPE_DATE, &scratch, &out),
              InfValueResult::Value);
    ASSERT_EQ(out.type, IT_DATE);
    const auto* d = static_cast<const DATE_STRUCT*>(out.value);
    EXPECT_EQ(d->year, c.date.year) << c.day;
    EXPECT_EQ(d->month, c.date.month) << c.day;
    EXPECT_EQ(d->day, c.date.day) << c.day;
  }

  // CHAR keeps its described length (blanks and all); VARCHAR its own length.
  char fixed[8] = "ab   ";
  InfValueScratch scratch;
  InfInternalValue out;
  // The described length 5 decides, neither the buffer's 8 bytes nor its first zero byte.
  ASSERT_EQ(infScalarValue(columnOf(SQLI_CHAR, 5, fixed, sizeof fixed), SQL_C_CHAR, SQL_CHAR,
                           &scratch, &out),
            InfValueResult::Value);
  EXPECT_EQ(textOf(out), "ab   ");
  char varying[12] = "xyz";
  // Here the described 10 is just the maximum, and the text ends at its zero byte after three
  // characters.
  ASSERT_EQ(infScalarValue(columnOf(SQLI_VARCHAR, 10, varying, sizeof varying), SQL_C_CHAR,
                           SQL_VARCHAR, &scratch, &out),
            InfValueResult::Value);
  EXPECT_EQ(textOf(out), "xyz");

  std::uint8_t descriptor[56] = {};
  // LongValue hands the column back to the caller, who has to read the data by another route, so
  // `out` is not looked at.
  EXPECT_EQ(infScalarValue(columnOf(SQLI_TEXT, 56, descriptor, sizeof descriptor), SQL_C_CHAR,
                           SQL_LONGVARCHAR, &scratch, &out),
            InfValueResult::LongValue);
  std::uint8_t other[8] = {};
  EXPECT_EQ(
      infScalarValue(columnOf(9, 8, other, sizeof other), SQL_C_CHAR, SQL_CHAR, &scratch, &out),
      InfValueResult::NotHandled);
}

// ---- The quote-aware search.

TEST(InfProcCol, TheSearchSkipsQuotedPartsAndOptionallyParentheses) {
  struct Case {
    const char* text;
    const char* word;
    bool depthZero;
    std::int32_t at;
  };
  // Expected positions count from 0, and -1 means not found. In "f(a,b),c" the comma at 3 lies
  // inside the parentheses, so with `depthZero` the one at 6 is found. The comparison ignores
  // case, and a word longer than the text must not read past its end.
  const Case cases[] = {
      {"abc;def", ";", false, 3},      {"'a;b';", ";", false, 5},
      {"'it''s;' x;", ";", false, 10},  // a doubled quote stays inside
      {"\"x;\" ;", ";", false, 5},     {"f(a,b),c", ",", true, 6},
      {"f(a,b),c", ",", false, 3},     {"end procedure", "END PROCEDURE", true, 0},
      {"'never;'", ";", false, -1},    {"ab", "abc", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infFindOutsideQuotes(c.text, static_cast<std::uint32_t>(std::strlen(c.text)), c.word,
                                   c.depthZero),
              c.at)
        << c.text << " / " << c.word;
  }
}

// ---- Routine texts into rows.

struct Row {
  std::string name;
  // 1 is an input parameter (SQL_PARAM_INPUT) and 3 a returned value (SQL_RESULT_COL).
  std::int16_t columnType;
  std::int16_t sqlType;
  std::string typeName;
  std::int32_t size;
  std::int32_t digits;
  // Keeps the default as the routine spells it, quotes included. Empty stands for no default.
  std::string defaultValue;
  // Counted separately for parameters and for returned values, so both start at 1.
  std::uint32_t ordinal;
};

// The vector comparisons in the tests rest on this. A field added to Row must be added here too,
// or a difference in it goes unnoticed.
bool operator==(const Row& a, const Row& b) {
  return a.name == b.name && a.columnType == b.columnType && a.sqlType == b.sqlType &&
         a.typeName == b.typeName && a.size == b.size && a.digits == b.digits &&
         a.defaultValue == b.defaultValue && a.ordinal == b.ordinal;
}

// Lets GoogleTest print readable rows when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.name << ", " << r.columnType << ", " << r.sqlType << ", " << r.typeName
            << ", " << r.size << ", " << r.digits << ", " << r.defaultValue << ", " << r.ordinal
            << "}";
}

// Every row of `text` handed over in pieces of `piece` characters.
std::vector<Row> rowsOf(const std::string& text, const InfColumnLookup& lookup = nullptr,
                        std::size_t piece = 7) {
  InfProcColParser parser;
  // Small pieces split keywords and names across calls, so the parser has to recognize the end of
  // the text over piece borders. Feeding stops once it leaves IDLE, and what follows the end is
  // not handed over.
  for (std::size_t at = 0; at < text.size() && parser.state() == InfProcColParser::IDLE;
       at += piece) {
    const std::string part = text.substr(at, piece);
    EXPECT_TRUE(parser.appendPiece(part.data(), static_cast<std::uint32_t>(part.size())));
  }
  // Each text therefore needs a ';' outside quotes or an END PROCEDURE. Without one the parser
  // would still be IDLE here.
  EXPECT_EQ(parser.state(), InfProcColParser::TEXT_COMPLETE);
  std::vector<Row> rows;
  // Each call that returns 1 leaves one row in the parser's public members, and the next call
  // replaces it, so the row is copied out at once.
  while (parser.parse(lookup) == 1) {
    rows.push_back({parser.name, parser.columnType, parser.sqlType, parser.typeName,
                    parser.columnSize, parser.decimalDigits,
                    parser.hasDefault ? parser.defaultValue : "", parser.ordinal});
    // Keeps a parser that never finishes from looping forever. No case expects this many rows, so
    // the comparison fails instead.
    if (rows.size() > 20) break;
  }
  EXPECT_EQ(parser.state(), InfProcColParser::DONE);
  return rows;
}

TEST(InfProcCol, ParametersAndReturnedValuesBecomeRows) {
  // The returned value has no name, and its ordinal starts again at 1.
  const std::vector<Row> example = {
      {"a", 1, SQL_INTEGER, "INTEGER", 10, 0, "", 1},
      {"b", 1, SQL_CHAR, "CHAR", 10, 0, "'x'", 2},
      {"", 3, SQL_DECIMAL, "DECIMAL", 8, 2, "", 1},
  };
  EXPECT_EQ(rowsOf("CREATE PROCEDURE p(a INT, b CHAR(10) DEFAULT 'x') RETURNING DECIMAL(8,2);\n"
                   "RETURN 1.5; END PROCEDURE"),
            example);

  struct Case {
    const char* name;
    const char* text;
    std::vector<Row> rows;
  };
  // Type names come out in one spelling: CHAR VARYING as VARCHAR, REAL as SMALLFLOAT. An
  // interval's size is its leading digits plus the fields after it: DAY(3) TO SECOND is 3 + 9 =
  // 12, HOUR TO MINUTE 2 + 3 = 5. The comma inside 'a,b''c' must not split the parameter list.
  const Case cases[] = {
      {"char varying, line ends and tabs",
       "create procedure q(\n\tname CHAR  VARYING(20),\r\n  n\tSMALLINT)\nend procedure",
       {{"name", 1, SQL_VARCHAR, "VARCHAR", 20, 0, "", 1},
        {"n", 1, SQL_SMALLINT, "SMALLINT", 5, 0, "", 2}}},
      {"datetime and interval arguments",
       "create procedure t(d DATETIME YEAR TO SECOND, i INTERVAL DAY(3) TO SECOND, "
       "h INTERVAL HOUR TO MINUTE, y INTERVAL YEAR TO MONTH, f INTERVAL MINUTE TO FRACTION(3)); "
       "end procedure",
       {{"d", 1, SQL_TYPE_TIMESTAMP, "DATETIME", 25, 5, "", 1},
        {"i", 1, SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL", 12, 0, "", 2},
        {"h", 1, SQL_INTERVAL_HOUR_TO_MINUTE, "INTERVAL", 5, 0, "", 3},
        {"y", 1, SQL_INTERVAL_YEAR_TO_MONTH, "INTERVAL", 4, 0, "", 4},
        {"f", 1, SQL_INTERVAL_MINUTE_TO_SECOND, "INTERVAL", 5, 3, "", 5}}},
      {"a function returning two values, a default with a comma and a quote inside",
       "CREATE FUNCTION f(s VARCHAR(5) DEFAULT 'a,b''c', x DOUBLE PRECISION, b BYTE, "
       "k INT8, m MONEY(6,2)) RETURNING INTEGER, VARCHAR(10); RETURN 1, 'z'; END FUNCTION",
       {{"s", 1, SQL_VARCHAR, "VARCHAR", 5, 0, "'a,b''c'", 1},
        {"x", 1, SQL_DOUBLE, "FLOAT", 15, 0, "", 2},
        {"b", 1, SQL_LONGVARBINARY, "BYTE", 2147483647, 0, "", 3},
        {"k", 1, SQL_BIGINT, "INT8", 19, 0, "", 4},
        {"m", 1, SQL_DECIMAL, "MONEY", 6, 2, "", 5},
        {"", 3, SQL_INTEGER, "INTEGER", 10, 0, "", 1},
        {"", 3, SQL_VARCHAR, "VARCHAR", 10, 0, "", 2}}},
      {"no arguments", "create procedure none() end procedure", {}},
      {"a varchar without a size, a real, a date",
       "create procedure v(a varchar, r real, d date);",
       {{"a", 1, SQL_VARCHAR, "VARCHAR", 2048, 0, "", 1},
        {"r", 1, SQL_REAL, "SMALLFLOAT", 7, 0, "", 2},
        {"d", 1, SQL_TYPE_DATE, "DATE", 10, 0, "", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(c.text), c.rows);
  }
}

TEST(InfProcCol, ALikeArgumentTakesTheDescribedColumnsType) {
  std::vector<std::string> asked;
  // Stands in for describing the column on a server and records each table and column asked for. A
  // return of true means that type and length have been filled in.
  const InfColumnLookup lookup = [&](const char* table, const char* column, std::uint16_t* type,
                                     std::int32_t* length) {
    asked.push_back(std::string(table) + "." + column);
    if (std::strcmp(column, "amount") == 0) {
      *type = SQLI_DECIMAL;
      *length = 12 << 8 | 2;
      return true;
    }
    if (std::strcmp(column, "span") == 0) {
      *type = SQLI_INTERVAL;
      *length = qualifier(SQLI_TU_DAY, SQLI_TU_F1 + 2, 9);  // DAY(4) TO FRACTION(3)
      return true;
    }
    // The type carries a bit above its code. The row expected for `b` is a plain INTEGER, so that
    // bit must be masked off before the type is looked up.
    if (std::strcmp(column, "id") == 0) {
      *type = SQLI_SERIAL | 0x100;
      *length = 4;
      return true;
    }
    // An unknown column does not drop its parameter: the row stays with SQL type 0 and no type
    // name, and the ordinals after it keep counting. A LIKE without a dot gives the same row.
    return false;
  };
  const std::vector<Row> rows = rowsOf(
      "create procedure l(a LIKE orders.amount, b like orders.id, c LIKE orders.missing, "
      "d LIKE nodot, e LIKE x.y;drop) RETURNING LIKE orders.span;",
      lookup);
  const std::vector<Row> expected = {
      {"a", 1, SQL_DECIMAL, "DECIMAL", 12, 2, "", 1},
      {"b", 1, SQL_INTEGER, "INTEGER", 10, 0, "", 2},
      {"c", 1, 0, "", 0, 0, "", 3},
      {"d", 1, 0, "", 0, 0, "", 4},
  };
  // The text ends at its first ';': "e LIKE x.y" never reaches the probe as "y;drop".
  ASSERT_GE(rows.size(), 4u);
  // Just the first four rows are compared. Whatever the cut-off fifth parameter yields is left
  // open.
  EXPECT_EQ(std::vector<Row>(rows.begin(), rows.begin() + 4), expected);
  for (const std::string& name : asked) {
    EXPECT_EQ(name.find(';'), std::string::npos) << name;
  }
  EXPECT_EQ(asked.front(), "orders.amount");
}

TEST(InfProcCol, ALikeOfAnInterval) {
  // Answers for any table and column, so the test depends on the type conversion alone.
  const InfColumnLookup lookup = [](const char*, const char*, std::uint16_t* type,
                                    std::int32_t* length) {
    *type = SQLI_INTERVAL;
    *length = qualifier(SQLI_TU_DAY, SQLI_TU_F1 + 2, 9);  // DAY(4) TO FRACTION(3)
    return true;
  };
  // digits 3; size 3 + 9 + 4 - 13 + 1 = 4, and 9 for DAY TO SECOND.
  EXPECT_EQ(rowsOf("create procedure s(a like t.span) end procedure", lookup),
            std::vector<Row>(
                {{"a", 1, SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL DAY() TO SECOND", 13, 3, "", 1}}));
}

TEST(InfProcCol, ATextPastItsLimitEndsTheParser) {
  InfProcColParser parser;
  const std::string head = "create procedure big(a int) ";
  // Fills the text to exactly the limit. The filler has no ';' and no END PROCEDURE, so the parser
  // stays IDLE and the limit alone can end it.
  std::string body(InfProcColParser::TEXT_LIMIT - head.size(), 'x');
  ASSERT_TRUE(parser.appendPiece(head.data(), static_cast<std::uint32_t>(head.size())));
  // Exactly at the limit: taken.
  ASSERT_TRUE(parser.appendPiece(body.data(), static_cast<std::uint32_t>(body.size())));
  EXPECT_EQ(parser.text().size(), InfProcColParser::TEXT_LIMIT);
  EXPECT_EQ(parser.state(), InfProcColParser::IDLE);
  // One more character: refused, the parser done.
  EXPECT_FALSE(parser.appendPiece("x", 1));
  EXPECT_EQ(parser.state(), InfProcColParser::DONE);
  // The text already held a whole parameter, but after a refusal no partial rows are given out.
  EXPECT_EQ(parser.parse(nullptr), 0);
  // A new text starts afresh.
  parser.restart();
  // 26 is the length of the literal and must change with it. The closing ';' completes the text,
  // so one piece is enough to parse.
  ASSERT_TRUE(parser.appendPiece("create procedure p(a int);", 26));
  EXPECT_EQ(parser.parse(nullptr), 1);
  EXPECT_EQ(parser.name, "a");
}

}  // namespace

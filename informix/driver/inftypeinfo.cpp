/*
 * Builds the lists of data types that the driver reports for a connection. Four constant row
 * groups hold the types, and a choice of three yes/no conditions decides which groups join the
 * base one. The lists for all eight combinations are worked out at compile time, each with an
 * index from local name id to row position. At run time a lookup only turns the choice into an
 * array position and returns a reference to the finished list, so nothing is allocated or changed.
 */
#include "inftypeinfo.h"

#include <sqlext.h>

namespace {

using Flags = std::uint16_t;
constexpr Flags CASE = BaseTypeInfoFlags::CaseSensitive;
// Apart from name and id, this flag is the sole difference between the MONEY row and the DECIMAL
// row.
constexpr Flags MONEY = BaseTypeInfoFlags::FixedPrecScale;
// The rows with this flag, SERIAL and SERIAL8, are also the ones marked as not nullable.
constexpr Flags SERIAL = BaseTypeInfoFlags::AutoUnique;
// The largest signed 32-bit value, given as the column size of the large object types.
constexpr SQLULEN UNLIMITED = 2147483647;
constexpr const char* QUOTE = "'";

// Create parameters: length, max length, the leading precision of an interval,
// precision and scale.
constexpr std::uint16_t PARAMS_LENGTH = 20108;
constexpr std::uint16_t PARAMS_MAX_LENGTH = 20109;
constexpr std::uint16_t PARAMS_PRECISION = 20110;
constexpr std::uint16_t PARAMS_PRECISION_SCALE = 20111;

// Type name, local name id, SQL type, column size, prefix, suffix, create parameters, nullable,
// searchable, flags, minimum and maximum scale, interval precision. The column sizes of the
// time and timestamp types count the characters of their text as ODBC has it: 8 for
// hh:mm:ss, 9 + 5 for five fraction digits.
constexpr BaseTypeInfoRow BASE_ROWS[] = {
    {"CHAR", 20115, SQL_CHAR, 32767, QUOTE, QUOTE, PARAMS_LENGTH, 1, 3, CASE, 0, 0, 0},
    {"NCHAR", 20156, SQL_CHAR, 32767, QUOTE, QUOTE, PARAMS_LENGTH, 1, 3, CASE, 0, 0, 0},
    {"BYTE", 20118, SQL_LONGVARBINARY, UNLIMITED, "{b ", "}", 0, 1, 0, 0, 0, 0, 0},
    {"TEXT", 20120, SQL_LONGVARCHAR, UNLIMITED, QUOTE, QUOTE, 0, 1, 0, 0, 0, 0, 0},
    {"DECIMAL", 20122, SQL_DECIMAL, 32, nullptr, nullptr, PARAMS_PRECISION_SCALE, 1, 2, 0, 0, 32,
     0},
    {"MONEY", 20123, SQL_DECIMAL, 32, nullptr, nullptr, PARAMS_PRECISION_SCALE, 1, 2, MONEY, 0, 32,
     0},
    {"INTEGER", 20124, SQL_INTEGER, 10, nullptr, nullptr, 0, 1, 2, 0, 0, 0, 0},
    {"SERIAL", 20125, SQL_INTEGER, 10, nullptr, nullptr, 0, 0, 2, SERIAL, 0, 0, 0},
    {"SMALLINT", 20129, SQL_SMALLINT, 5, nullptr, nullptr, 0, 1, 2, 0, 0, 0, 0},
    {"SMALLFLOAT", 20130, SQL_REAL, 7, nullptr, nullptr, 0, 1, 2, 0, 0, 0, 0},
    {"FLOAT", 20131, SQL_DOUBLE, 15, nullptr, nullptr, 0, 1, 2, 0, 0, 0, 0},
    {"DATE", 20132, SQL_TYPE_DATE, 10, "{d '", "'}", 0, 1, 2, 0, 0, 0, 0},
    {"DATETIME YEAR TO FRACTION(5)", 20133, SQL_TYPE_TIMESTAMP, 25, "{ts '", "'}", 0, 1, 2, 0, 5, 5,
     0},
    {"DATETIME YEAR TO SECOND", 20134, SQL_TYPE_TIMESTAMP, 19, "{ts '", "'}", 0, 1, 2, 0, 0, 0, 0},
    {"DATETIME YEAR TO DAY", 20135, SQL_TYPE_DATE, 10, QUOTE, QUOTE, 0, 1, 2, 0, 0, 0, 0},
    {"DATETIME HOUR TO SECOND", 20136, SQL_TYPE_TIME, 8, "{t '", "'}", 0, 1, 2, 0, 0, 0, 0},
    {"DATETIME HOUR TO FRACTION(5)", 20137, SQL_TYPE_TIME, 14, "{t '", "'}", 0, 1, 2, 0, 5, 5, 0},
};

// Once logged on.
constexpr BaseTypeInfoRow LOGGED_ON_ROWS[] = {
    {"VARCHAR", 20116, SQL_VARCHAR, 255, QUOTE, QUOTE, PARAMS_MAX_LENGTH, 1, 3, CASE, 0, 0, 0},
    {"NVARCHAR", 20157, SQL_VARCHAR, 255, QUOTE, QUOTE, PARAMS_MAX_LENGTH, 1, 3, CASE, 0, 0, 0},
};

// Servers of version 9 and later.
constexpr BaseTypeInfoRow VERSION9_ROWS[] = {
    {"BLOB", 20119, SQL_LONGVARBINARY, UNLIMITED, nullptr, nullptr, 0, 1, 0, 0, 0, 0, 0},
    {"CLOB", 20121, SQL_LONGVARCHAR, UNLIMITED, QUOTE, QUOTE, 0, 1, 0, 0, 0, 0, 0},
    {"LVARCHAR", 20117, SQL_VARCHAR, 32739, QUOTE, QUOTE, 0, 1, 3, CASE, 0, 0, 0},
    {"INT8", 20126, SQL_BIGINT, 19, nullptr, nullptr, 0, 1, 2, 0, 0, 0, 0},
    {"SERIAL8", 20127, SQL_BIGINT, 19, nullptr, nullptr, 0, 0, 2, SERIAL, 0, 0, 0},
    {"BOOLEAN", 20128, SQL_BIT, 1, "{l ", "}", 0, 1, 2, 0, 0, 0, 0},
};

// With IntervalsSupported; the leading precision is 9 places.
constexpr BaseTypeInfoRow interval(const char* name, std::uint16_t id, SQLSMALLINT type,
                                   SQLULEN size, SQLSMALLINT scale) {
  // The scale is passed once and serves as both minimum and maximum, because the fraction digits
  // are fixed by the type name.
  return {name, id, type, size, QUOTE, QUOTE, PARAMS_PRECISION, 1, 2, 0, scale, scale, 9};
}
// A size is 9 leading digits, plus 3 for each further field (a separator and two digits), plus 6
// for a point and five fraction digits: DAY TO FRACTION(5) is 9 + 3 * 3 + 6 = 24. The last row is
// written out because its type has no leading precision to give, so its create parameters and
// interval precision are 0.
constexpr BaseTypeInfoRow INTERVAL_ROWS[] = {
    interval("INTERVAL YEAR() TO YEAR", 20138, SQL_INTERVAL_YEAR, 9, 0),
    interval("INTERVAL YEAR() TO MONTH", 20139, SQL_INTERVAL_YEAR_TO_MONTH, 12, 0),
    interval("INTERVAL MONTH() TO MONTH", 20140, SQL_INTERVAL_MONTH, 9, 0),
    interval("INTERVAL DAY() TO DAY", 20141, SQL_INTERVAL_DAY, 9, 0),
    interval("INTERVAL DAY() TO HOUR", 20142, SQL_INTERVAL_DAY_TO_HOUR, 12, 0),
    interval("INTERVAL DAY() TO MINUTE", 20143, SQL_INTERVAL_DAY_TO_MINUTE, 15, 0),
    interval("INTERVAL DAY() TO SECOND", 20144, SQL_INTERVAL_DAY_TO_SECOND, 18, 0),
    interval("INTERVAL DAY() TO FRACTION(5)", 20145, SQL_INTERVAL_DAY_TO_SECOND, 24, 5),
    interval("INTERVAL HOUR() TO HOUR", 20146, SQL_INTERVAL_HOUR, 9, 0),
    interval("INTERVAL HOUR() TO MINUTE", 20147, SQL_INTERVAL_HOUR_TO_MINUTE, 12, 0),
    interval("INTERVAL HOUR() TO SECOND", 20148, SQL_INTERVAL_HOUR_TO_SECOND, 15, 0),
    interval("INTERVAL HOUR() TO FRACTION(5)", 20149, SQL_INTERVAL_HOUR_TO_SECOND, 21, 5),
    interval("INTERVAL MINUTE() TO MINUTE", 20150, SQL_INTERVAL_MINUTE, 9, 0),
    interval("INTERVAL MINUTE() TO SECOND", 20151, SQL_INTERVAL_MINUTE_TO_SECOND, 12, 0),
    interval("INTERVAL MINUTE() TO FRACTION(5)", 20152, SQL_INTERVAL_MINUTE_TO_SECOND, 18, 5),
    interval("INTERVAL SECOND() TO SECOND", 20153, SQL_INTERVAL_SECOND, 9, 0),
    interval("INTERVAL SECOND() TO FRACTION(5)", 20154, SQL_INTERVAL_SECOND, 15, 5),
    {"INTERVAL FRACTION TO FRACTION(5)", 20155, SQL_INTERVAL_SECOND, 6, QUOTE, QUOTE, 0, 1, 2, 0, 5,
     5, 0},
};

// The groups hold 17 + 2 + 6 + 18 = 43 rows. Only the number is checked: ids must also be
// distinct, since a repeated one would overwrite the earlier row's entry in the index.
static_assert(sizeof BASE_ROWS / sizeof BASE_ROWS[0] +
                      sizeof LOGGED_ON_ROWS / sizeof LOGGED_ON_ROWS[0] +
                      sizeof VERSION9_ROWS / sizeof VERSION9_ROWS[0] +
                      sizeof INTERVAL_ROWS / sizeof INTERVAL_ROWS[0] ==
                  INF_TYPE_NAME_COUNT,
              "one row for each local type name");

// Adds a group behind the rows already there. The count is shared by successive calls, so each
// group starts where the one before ended.
template <std::size_t N>
constexpr void append(const BaseTypeInfoRow (&group)[N], BaseTypeInfoRow* rows,
                      std::uint16_t* count, std::uint16_t* typeIndex) {
  for (const BaseTypeInfoRow& row : group) {
    // Must come before the increment below, while the count is still this row's position.
    typeIndex[row.localNameId - INF_FIRST_TYPE_NAME] = *count;
    rows[(*count)++] = row;
  }
}

// Fills one list and its index and returns the number of rows used. A type's position depends on
// the groups before it: BLOB is row 19 when logged on, but 17 when not, so callers need the index
// of the same list.
constexpr std::uint16_t choose(const InfTypeChoice& choice, BaseTypeInfoRow* rows,
                               std::uint16_t* typeIndex) {
  // Types of the groups left out keep this mark, which tells them apart from a type at row 0.
  for (std::uint16_t i = 0; i < INF_TYPE_NAME_COUNT; ++i) typeIndex[i] = INF_NO_TYPE_ROW;
  std::uint16_t count = 0;
  append(BASE_ROWS, rows, &count, typeIndex);
  if (choice.loggedOn) append(LOGGED_ON_ROWS, rows, &count, typeIndex);
  if (choice.version9) append(VERSION9_ROWS, rows, &count, typeIndex);
  if (choice.intervalsSupported) append(INTERVAL_ROWS, rows, &count, typeIndex);
  return count;
}

// Each choice's rows; a choice's position has a bit for each of its three parts.
struct AllChoices {
  InfTypeInfo of[8];
};

// Being constexpr, this makes the compiler reject an id or row that falls outside its array.
constexpr AllChoices ALL_CHOICES = [] {
  // The braces zero everything, so the rows beyond a list's count have defined values, as a
  // constant needs.
  AllChoices all{};
  for (int i = 0; i < 8; ++i) {
    // These bits must match those in infTypeInfo. For example, 5 is logged on with intervals but
    // not version 9, which gives 17 + 2 + 18 = 37 rows.
    const InfTypeChoice choice{(i & 1) != 0, (i & 2) != 0, (i & 4) != 0};
    all.of[i].count = choose(choice, all.of[i].rows, all.of[i].typeIndex);
  }
  return all;
}();

}  // namespace

// The result refers to static constant data: it stays valid for the whole run, can be shared
// between threads and must not be freed. If the choice changes, for instance after logging on, the
// caller has to ask again, as a list obtained earlier does not change.
const InfTypeInfo& infTypeInfo(const InfTypeChoice& choice) {
  return ALL_CHOICES.of[(choice.loggedOn ? 1 : 0) | (choice.version9 ? 2 : 0) |
                        (choice.intervalsSupported ? 4 : 0)];
}

// The framework's table of ODBC scalar functions: the names an FN escape clause may use.
#include <cstdint>
#include <cstring>

#include "text/but.h"
#include "sqltext/odbcesc.h"

namespace {

// Searched in this order. The numbers are the functions' fixed codes, which do not follow the
// order everywhere (LTRIM 8 stands after LENGTH 9, EXTRACT 60 before TIMESTAMPADD 56).
const EscapeFunctionEntry kFunctions[] = {
    {EscapeFnAscii, "ASCII"},
    {EscapeFnChar, "CHAR"},
    {EscapeFnConcat, "CONCAT"},
    {EscapeFnDifference, "DIFFERENCE"},
    {EscapeFnInsert, "INSERT"},
    {EscapeFnLcase, "LCASE"},
    {EscapeFnLeft, "LEFT"},
    {EscapeFnLength, "LENGTH"},
    {EscapeFnLocate, "LOCATE"},
    {EscapeFnLtrim, "LTRIM"},
    {EscapeFnRepeat, "REPEAT"},
    {EscapeFnReplace, "REPLACE"},
    {EscapeFnRight, "RIGHT"},
    {EscapeFnRtrim, "RTRIM"},
    {EscapeFnSoundex, "SOUNDEX"},
    {EscapeFnSpace, "SPACE"},
    {EscapeFnSubstring, "SUBSTRING"},
    {EscapeFnUcase, "UCASE"},
    {EscapeFnAbs, "ABS"},
    {EscapeFnAcos, "ACOS"},
    {EscapeFnAsin, "ASIN"},
    {EscapeFnAtan, "ATAN"},
    {EscapeFnAtan2, "ATAN2"},
    {EscapeFnCeiling, "CEILING"},
    {EscapeFnCos, "COS"},
    {EscapeFnCot, "COT"},
    {EscapeFnDegrees, "DEGREES"},
    {EscapeFnExp, "EXP"},
    {EscapeFnFloor, "FLOOR"},
    {EscapeFnLog, "LOG"},
    {EscapeFnLog10, "LOG10"},
    {EscapeFnMod, "MOD"},
    {EscapeFnPi, "PI"},
    {EscapeFnPower, "POWER"},
    {EscapeFnRadians, "RADIANS"},
    {EscapeFnRand, "RAND"},
    {EscapeFnRound, "ROUND"},
    {EscapeFnSign, "SIGN"},
    {EscapeFnSin, "SIN"},
    {EscapeFnSqrt, "SQRT"},
    {EscapeFnTan, "TAN"},
    {EscapeFnTruncate, "TRUNCATE"},
    {EscapeFnCurdate, "CURDATE"},
    {EscapeFnCurtime, "CURTIME"},
    {EscapeFnDayname, "DAYNAME"},
    {EscapeFnDayofmonth, "DAYOFMONTH"},
    {EscapeFnDayofweek, "DAYOFWEEK"},
    {EscapeFnDayofyear, "DAYOFYEAR"},
    {EscapeFnHour, "HOUR"},
    {EscapeFnMinute, "MINUTE"},
    {EscapeFnMonth, "MONTH"},
    {EscapeFnMonthname, "MONTHNAME"},
    {EscapeFnNow, "NOW"},
    {EscapeFnQuarter, "QUARTER"},
    {EscapeFnSecond, "SECOND"},
    {EscapeFnExtract, "EXTRACT"},
    {EscapeFnTimestampadd, "TIMESTAMPADD"},
    {EscapeFnTimestampdiff, "TIMESTAMPDIFF"},
    {EscapeFnWeek, "WEEK"},
    {EscapeFnYear, "YEAR"},
    {EscapeFnUser, "USER"},
    {EscapeFnDatabase, "DATABASE"},
    {EscapeFnIfnull, "IFNULL"},
    {EscapeFnConvert, "CONVERT"},
    {EscapeFnSecondsSinceMidnight, "SECONDS_SINCE_MIDNIGHT"},
    {EscapeFnJulianDay, "JULIAN_DAY"},
};
// The array's size gives the count, so a row added to or removed from the table changes it without
// a second edit here.
constexpr std::uint32_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
// A changed row count stops the build here until the 66 is changed too. Only the number of rows is
// checked: a row that pairs a name with the wrong code, or repeats one, still compiles.
static_assert(kFunctionCount == 66);

}  // namespace

// Hands out the static table itself, so the caller must not free it. The count is written
// unconditionally and so needs a valid pointer; it is also the only bound for a walk, as no end
// row follows the last function. A row's index is not its code: index 7 holds LENGTH, whose code
// is 9.
const EscapeFunctionEntry* escapeFunctionTable(std::uint32_t* count) {
  *count = kFunctionCount;
  return kFunctions;
}

EscapeFunctionType escapeFunctionByName(const NxSubString& name) {
  for (const EscapeFunctionEntry& entry : kFunctions) {
    // A nonzero result means equal, the reverse of strcmp. Both lengths are passed so that a name
    // which merely begins another does not match: "atan2" (5) passes over the ATAN row (4) and
    // yields 23 from the next one.
    if (strEqualCi(name.text(), name.length(), entry.name,
                   static_cast<std::uint32_t>(std::strlen(entry.name))) != 0) {
      return entry.number;
    }
  }
  // No row carries the code 0, so this result cannot be mistaken for a function. No error is
  // posted here; the caller has to test for it.
  return EscapeFnNone;
}

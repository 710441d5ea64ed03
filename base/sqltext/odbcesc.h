// ODBC escape clauses: their kinds, the scalar functions the framework recognises, and the
// building blocks the drivers' expansion hooks use.
//
// BaseConnection::expandEscapes (odbcesc.cpp) finds every escape clause of a statement text
// outside quoted strings and comments, in its short form "{" keyword argument "}" or its long
// form "--(*vendor(Microsoft),product(ODBC) keyword argument*)--", checks date, time and
// timestamp literals, and hands each clause's argument to the driver's expandNativeEscape hook,
// which writes the server's own text. Clauses may nest; the output of the hooks for functions,
// outer joins, LIKE escapes, calls and intervals is expanded again, so clauses inside their
// arguments are expanded too. A clause that cannot be understood is posted with state index 51
// (42000; 37000 for ODBC 2).
//
// copyEscapeArgument (odbcesc_args.cpp) and processOuterJoinEscape (odbcesc_join.cpp) are
// members of BaseConnection for the hooks to call.
#pragma once

#include <cstdint>

#include "base_export.h"
#include "text/nxstring.h"

// The kind of a clause, handed to expandNativeEscape with the clause's argument.
enum EscapeType : int {
  EscapeTime = 0,        // {t 'hh:mm:ss'}: the literal without its apostrophes
  EscapeDate = 1,        // {d 'yyyy-mm-dd'}
  EscapeTimestamp = 2,   // {ts 'yyyy-mm-dd hh:mm:ss[.f...]'}
  EscapeFunction = 3,    // {fn name(...)}: the text behind the function name
  EscapeOuterJoin = 4,   // {oj ...}: the outer-join text
  EscapeLikeEscape = 5,  // {escape 'c'}: the escape character literal as written
  EscapeCall = 6,        // {call p(...)}, and {?= call p(...)} when the driver sees a plain call
  EscapeReturnCall = 7,  // {?= call p(...)}: the procedure name and arguments
  // {interval ...}: the literal and its qualifier as written; 7 + the ODBC interval code.
  EscapeIntervalYear = 8,
  EscapeIntervalMonth = 9,
  EscapeIntervalDay = 10,
  EscapeIntervalHour = 11,
  EscapeIntervalMinute = 12,
  EscapeIntervalSecond = 13,
  EscapeIntervalYearToMonth = 14,
  EscapeIntervalDayToHour = 15,
  EscapeIntervalDayToMinute = 16,
  EscapeIntervalDayToSecond = 17,
  EscapeIntervalHourToMinute = 18,
  EscapeIntervalHourToSecond = 19,
  EscapeIntervalMinuteToSecond = 20,
  EscapeBinary = 21,  // {b '...'}: the literal without its apostrophes
  EscapeL = 22        // {l ...}: the argument as written
};

// The scalar function of an FN clause (0: none). What each becomes is the driver's choice.
enum EscapeFunctionType : int {
  EscapeFnNone = 0,
  EscapeFnAscii = 1,
  EscapeFnChar = 2,
  EscapeFnConcat = 3,
  EscapeFnDifference = 4,
  EscapeFnInsert = 5,
  EscapeFnLcase = 6,
  EscapeFnLeft = 7,
  EscapeFnLtrim = 8,
  EscapeFnLength = 9,
  EscapeFnLocate = 10,
  EscapeFnRepeat = 11,
  EscapeFnReplace = 12,
  EscapeFnRight = 13,
  EscapeFnRtrim = 14,
  EscapeFnSoundex = 15,
  EscapeFnSpace = 16,
  EscapeFnSubstring = 17,
  EscapeFnUcase = 18,
  EscapeFnAbs = 19,
  EscapeFnAcos = 20,
  EscapeFnAsin = 21,
  EscapeFnAtan = 22,
  EscapeFnAtan2 = 23,
  EscapeFnCeiling = 24,
  EscapeFnCos = 25,
  EscapeFnCot = 26,
  EscapeFnDegrees = 27,
  EscapeFnExp = 28,
  EscapeFnFloor = 29,
  EscapeFnLog = 30,
  EscapeFnLog10 = 31,
  EscapeFnMod = 32,
  EscapeFnPi = 33,
  EscapeFnPower = 34,
  EscapeFnRadians = 35,
  EscapeFnRand = 36,
  EscapeFnRound = 37,
  EscapeFnSign = 38,
  EscapeFnSin = 39,
  EscapeFnSqrt = 40,
  EscapeFnTan = 41,
  EscapeFnTruncate = 42,
  EscapeFnCurdate = 43,
  EscapeFnCurtime = 44,
  EscapeFnDayname = 45,
  EscapeFnDayofmonth = 46,
  EscapeFnDayofweek = 47,
  EscapeFnDayofyear = 48,
  EscapeFnHour = 49,
  EscapeFnMinute = 50,
  EscapeFnMonth = 51,
  EscapeFnMonthname = 52,
  EscapeFnNow = 53,
  EscapeFnQuarter = 54,
  EscapeFnSecond = 55,
  EscapeFnTimestampadd = 56,
  EscapeFnTimestampdiff = 57,
  EscapeFnWeek = 58,
  EscapeFnYear = 59,
  EscapeFnExtract = 60,
  EscapeFnUser = 61,
  EscapeFnDatabase = 62,
  EscapeFnIfnull = 63,
  EscapeFnConvert = 64,
  EscapeFnSecondsSinceMidnight = 65,
  EscapeFnJulianDay = 66
};

// The native form processOuterJoinEscape writes.
enum BaseOuterJoinTypes : int {
  OuterJoinPlusMarkers = 0,     // "(+)" behind the outer side of every condition (Oracle)
  OuterJoinStarEquals = 1,      // "*=" and "=*" comparisons
  OuterJoinOuterList = 2,       // the ", OUTER (" table list (Informix)
  OuterJoinFirstPlusMarker = 3  // "(+)" on the first condition only
};

// Flags of copyEscapeArgument, applied in this order.
namespace EscapeArg {
constexpr std::uint16_t OpenFirst = 0x01;      // write "(" first
constexpr std::uint16_t CommaFirst = 0x10;     // write "," first
constexpr std::uint16_t Parenthesised = 0x02;  // write the argument between "(" and ")"
constexpr std::uint16_t NoArgument = 0x20;     // copy no argument (punctuation only)
constexpr std::uint16_t Keep = 0x40;           // leave the argument in the text for a later use
constexpr std::uint16_t CloseAfter = 0x04;     // write ")" after everything
constexpr std::uint16_t Last = 0x08;           // the rest must be the bracketed list; consume it
}  // namespace EscapeArg

// One row of the framework's scalar-function table.
struct EscapeFunctionEntry {
  EscapeFunctionType number;
  const char* name;
};

// The 66 rows of the table in the order they are searched.
DRVBASE_API const EscapeFunctionEntry* escapeFunctionTable(std::uint32_t* count);

// The function named `name` (compared without regard to case, equal length); EscapeFnNone
// when the table has no such name.
DRVBASE_API EscapeFunctionType escapeFunctionByName(const NxSubString& name);

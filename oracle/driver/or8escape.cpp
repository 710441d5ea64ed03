// The Oracle forms of the ODBC escape clauses: Or8Connection::expandNativeEscape.
//
// The framework hands over each clause's text (odbcesc.h); this file writes the Oracle SQL for
// it. Date and time literals become TO_DATE calls, scalar functions Oracle functions of the same
// or another name or expressions built from their arguments, outer joins the "(+)" form, and
// procedure calls anonymous PL/SQL blocks. Nothing here reaches the server.
#include <cstring>
#include <span>

#include "diagnostics/baseerr.h"
#include "text/but.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"
#include "parse/nxscanner.h"
#include "sqltext/escape_writer.h"
#include "sqltext/odbcesc.h"
#include "or8conn.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kStateNotImplemented = 102;
constexpr std::uint16_t kMsgNotSupported = 6022;
constexpr std::uint16_t kMsgBadDate = 6029;
constexpr std::uint16_t kMsgBadTime = 6030;
constexpr std::uint16_t kMsgBadTimestamp = 6031;
constexpr std::uint16_t kMsgConvertType = 6045;

// From this length of its digits on, a binary literal is marked "0x" inside its quotes, so that
// the statement preparation can tell a long binary literal from a long character literal.
constexpr std::size_t kLongBinaryLiteral = 4000;

using namespace EscapeSteps;
using namespace EscapeArg;
constexpr std::uint16_t OpenLast = OpenFirst | Last;
constexpr std::uint16_t CloseLast = CloseAfter | Last;

// Functions that keep their argument list under an Oracle name.
struct Renamed {
  EscapeFunctionType function;
  const char* name;
};
constexpr Renamed kRenamed[] = {
    {EscapeFnAscii, "ASCII"}, {EscapeFnChar, "CHR"},        {EscapeFnLcase, "LOWER"},
    {EscapeFnLtrim, "LTRIM"}, {EscapeFnLength, "LENGTH"},   {EscapeFnReplace, "REPLACE"},
    {EscapeFnRtrim, "RTRIM"}, {EscapeFnSoundex, "SOUNDEX"}, {EscapeFnSubstring, "SUBSTR"},
    {EscapeFnUcase, "UPPER"}, {EscapeFnAbs, "ABS"},         {EscapeFnCeiling, "CEIL"},
    {EscapeFnCos, "COS"},     {EscapeFnExp, "EXP"},         {EscapeFnFloor, "FLOOR"},
    {EscapeFnLog, "LN"},      {EscapeFnMod, "MOD"},         {EscapeFnPower, "POWER"},
    {EscapeFnRound, "ROUND"}, {EscapeFnSign, "SIGN"},       {EscapeFnSin, "SIN"},
    {EscapeFnSqrt, "SQRT"},   {EscapeFnTan, "TAN"},         {EscapeFnTruncate, "TRUNC"},
    {EscapeFnIfnull, "NVL"},
};

// Functions rebuilt from their arguments (a1, a2, ... in the comments).
constexpr EscapeStep kConcat[] = {arg(1, OpenFirst | Parenthesised), text("||"),
                                  arg(2, Parenthesised | CloseLast)};  // ((a1)||(a2))
// (SUBSTR(a1,1,(a2)-1)||a4||SUBSTR(a1,(a2)+(a3)))
constexpr EscapeStep kInsert[] = {text("(SUBSTR"),
                                  arg(1, OpenFirst | Keep),
                                  text(",1"),
                                  arg(2, CommaFirst | Parenthesised | Keep),
                                  text("-1)||"),
                                  arg(4, 0),
                                  text("||SUBSTR"),
                                  arg(1, OpenFirst),
                                  arg(2, CommaFirst | Parenthesised),
                                  text("+"),
                                  arg(3, Parenthesised | CloseLast),
                                  text(")")};
constexpr EscapeStep kLeft[] = {text("SUBSTR"), arg(1, OpenFirst), text(",1"),
                                arg(2, CommaFirst | CloseLast)};  // SUBSTR(a1,1,a2)
constexpr EscapeStep kLocate[] = {text("INSTR"), arg(2, OpenFirst),
                                  arg(1, CommaFirst | CloseLast)};  // INSTR(a2,a1)
constexpr EscapeStep kLocateFrom[] = {text("INSTR"), arg(2, OpenFirst), arg(1, CommaFirst),
                                      arg(3, CommaFirst | CloseLast)};  // INSTR(a2,a1,a3)
// RPAD(a1,(a2)*LENGTH(a1),a1)
constexpr EscapeStep kRepeat[] = {text("RPAD"),
                                  arg(1, OpenFirst | Keep),
                                  arg(2, CommaFirst | Parenthesised),
                                  text("*LENGTH"),
                                  arg(1, OpenFirst | CloseAfter | Keep),
                                  arg(1, CommaFirst | CloseLast)};
constexpr EscapeStep kRight[] = {text("SUBSTR"), arg(1, OpenFirst), text(",-"),
                                 arg(2, Parenthesised | CloseLast)};  // SUBSTR(a1,-(a2))
constexpr EscapeStep kSpace[] = {text("RPAD(' '"), arg(1, CommaFirst | CloseLast)};  // RPAD(' ',a1)
constexpr EscapeStep kLog10[] = {text("LOG(10"), arg(1, CommaFirst | CloseLast)};    // LOG(10,a1)
constexpr EscapeStep kDayname[] = {text("TO_CHAR"), arg(1, OpenLast), text(",'FMDay')")};
constexpr EscapeStep kMonthname[] = {text("TO_CHAR"), arg(1, OpenLast), text(",'FMMonth')")};
// TO_NUMBER(TO_CHAR(a1,'<format>')) for the date parts.
#define OR8_DATE_PART(name, format)                                           \
  constexpr EscapeStep name[] = {text("TO_NUMBER(TO_CHAR"), arg(1, OpenLast), \
                                 text(",'" format "'))")}
OR8_DATE_PART(kDayofmonth, "DD");
OR8_DATE_PART(kDayofweek, "D");
OR8_DATE_PART(kDayofyear, "DDD");
OR8_DATE_PART(kHour, "HH24");
OR8_DATE_PART(kMinute, "MI");
OR8_DATE_PART(kMonth, "MM");
OR8_DATE_PART(kQuarter, "Q");
OR8_DATE_PART(kSecond, "SS");
OR8_DATE_PART(kWeek, "WW");
OR8_DATE_PART(kYear, "YYYY");
OR8_DATE_PART(kJulianDay, "J");
#undef OR8_DATE_PART
constexpr EscapeStep kSecondsSinceMidnight[] = {text("((TO_NUMBER(TO_CHAR"),
                                                arg(1, OpenFirst | Keep),
                                                text(",'HH24'))*60+TO_NUMBER(TO_CHAR"),
                                                arg(1, OpenFirst | Keep),
                                                text(",'MI')))*60+TO_NUMBER(TO_CHAR"),
                                                arg(1, OpenLast),
                                                text(",'SS')))")};
constexpr EscapeStep kCurdate[] = {text("TRUNC(SYSDATE,'J')"), noArguments()};
constexpr EscapeStep kNow[] = {text("SYSDATE"), noArguments()};
constexpr EscapeStep kUser[] = {text("USER"), noArguments()};
constexpr EscapeStep kToChar[] = {text("TO_CHAR"), arg(1, OpenFirst | CloseLast)};
constexpr EscapeStep kToNumber[] = {text("TO_NUMBER"), arg(1, OpenFirst | CloseLast)};
constexpr EscapeStep kAddDays[] = {arg(3, OpenFirst), text("  +"), arg(2, CloseLast)};  // (a3  +a2)
constexpr EscapeStep kAddMonths[] = {text("ADD_MONTHS "), arg(3, OpenFirst), text(", "),
                                     arg(2, CloseLast)};  // ADD_MONTHS (a3, a2)
// TRUNC ((a3  -(a2))): a2 in parentheses, so that an expression is subtracted as a whole and a
// leading minus of it cannot meet the operator as a comment "--".
constexpr EscapeStep kDiffDays[] = {text("TRUNC ("), arg(3, OpenFirst), text("  -"),
                                    arg(2, Parenthesised | CloseLast), text(")")};
constexpr EscapeStep kDiffMonths[] = {
    text("TRUNC ("), text("MONTHS_BETWEEN "), arg(3, OpenFirst),
    text(", "),      arg(2, CloseLast),       text(")")};  // TRUNC (MONTHS_BETWEEN (a3, a2))

struct Rebuilt {
  EscapeFunctionType function;
  std::span<const EscapeStep> steps;
};
constexpr Rebuilt kRebuilt[] = {
    {EscapeFnConcat, kConcat},
    {EscapeFnInsert, kInsert},
    {EscapeFnLeft, kLeft},
    {EscapeFnRepeat, kRepeat},
    {EscapeFnRight, kRight},
    {EscapeFnSpace, kSpace},
    {EscapeFnLog10, kLog10},
    {EscapeFnDayname, kDayname},
    {EscapeFnMonthname, kMonthname},
    {EscapeFnDayofmonth, kDayofmonth},
    {EscapeFnDayofweek, kDayofweek},
    {EscapeFnDayofyear, kDayofyear},
    {EscapeFnHour, kHour},
    {EscapeFnMinute, kMinute},
    {EscapeFnMonth, kMonth},
    {EscapeFnQuarter, kQuarter},
    {EscapeFnSecond, kSecond},
    {EscapeFnWeek, kWeek},
    {EscapeFnYear, kYear},
    {EscapeFnJulianDay, kJulianDay},
    {EscapeFnSecondsSinceMidnight, kSecondsSinceMidnight},
    {EscapeFnCurdate, kCurdate},
    {EscapeFnNow, kNow},
    {EscapeFnUser, kUser},
};

// The top-level structure of an argument list "(" a1 "," a2 ... ")": how many arguments it has
// and the token behind its first top-level comma.
struct ArgumentList {
  std::uint32_t count = 0;
  bool comma = false;
  NxToken afterFirstComma;
};

ArgumentList readArgumentList(const char* text, std::uint32_t length, const char* quotes) {
  ArgumentList list;
  NxScanner scanner(text, length);
  scanner.setQuoteChars(static_cast<unsigned char>(quotes[0]),
                        static_cast<unsigned char>(quotes[1]),
                        static_cast<unsigned char>(quotes[2]));
  NxToken token;
  if (scanner.getToken(token) != '(') return list;
  scanner.m_grouping = NxScanner::GroupParens;  // nested parentheses are one token
  std::uint32_t commas = 0;
  bool content = false;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END || type == ')') break;
    if (type != ',') {
      content = true;
    } else if (++commas == 1) {
      scanner.getToken(list.afterFirstComma);
      scanner.unGetToken(list.afterFirstComma);
      list.comma = true;
    }
  }
  list.count = commas + (content || commas != 0 ? 1 : 0);
  return list;
}

bool wordIs(const NxSubString& token, const char* word) {
  const auto length = static_cast<std::uint32_t>(std::strlen(word));
  return token.length() == length && strEqualCi(token.text(), length, word, length) != 0;
}

// The interval names of TIMESTAMPADD and TIMESTAMPDIFF that Oracle's date arithmetic cannot
// take.
constexpr const char* kUnsupportedIntervals[] = {"FRAC_SECOND", "SECOND",  "MINUTE", "HOUR",
                                                 "WEEK",        "QUARTER", "YEAR"};

// True when the character of n bytes at p is white space: a blank of the code page, or its
// double-byte ideographic space 0x81 0x40.
bool isBlank(const char* p, std::uint32_t n) {
  if (n == 1) return cpIsSpace(static_cast<unsigned char>(*p));
  return n == 2 && static_cast<unsigned char>(p[0]) == 0x81 && p[1] == 0x40;
}

// The length of a call text without an empty argument list at its end ("p()", "p( )" give
// "p"); the whole length when it ends otherwise.
std::size_t callWithoutEmptyArguments(const char* call, std::size_t length) {
  if (length < 2 || call[length - 1] != ')') return length;
  // Walk forward by whole characters to the last one before the ")" that is not white space.
  const char* end = call + length - 1;
  const char* lastSolid = nullptr;
  for (const char* p = call; p < end;) {
    const std::uint32_t n = strCharLength(p, end);
    if (!isBlank(p, n)) lastSolid = n == 1 ? p : nullptr;
    p += n;
  }
  if (lastSolid != nullptr && *lastSolid == '(') return static_cast<std::size_t>(lastSolid - call);
  return length;
}

// TO_DATE of a date, time or timestamp literal, its fields copied from their fixed positions.
NxStatus writeDateLiteral(EscapeWriter& out, EscapeType type) {
  const char* s = out.clause();
  const std::size_t n = out.length();
  const std::size_t need = type == EscapeDate ? 10 : type == EscapeTime ? 8 : 19;
  if (n < need) {
    addOdbcError(kStateSyntaxError, type == EscapeDate   ? kMsgBadDate
                                    : type == EscapeTime ? kMsgBadTime
                                                         : kMsgBadTimestamp);
    return NxFailure;
  }
  char value[19];
  std::size_t at = 0;
  auto copy = [&](std::size_t from, std::size_t count) {
    std::memcpy(value + at, s + from, count);
    at += count;
  };
  auto put = [&](char c) { value[at++] = c; };
  const char* format = "HH24:MI:SS";
  if (type != EscapeTime) {
    copy(0, 4), put('-'), copy(5, 2), put('-'), copy(8, 2);
    format = type == EscapeDate ? "YYYY-MM-DD" : "YYYY-MM-DD HH24:MI:SS";
  }
  if (type != EscapeDate) {
    const std::size_t time = type == EscapeTime ? 0 : 11;
    if (type == EscapeTimestamp) put(' ');
    copy(time, 2), put(':'), copy(time + 3, 2), put(':'), copy(time + 6, 2);
  }
  if (out.write("TO_DATE('") != NxSuccess || out.write(value, at) != NxSuccess ||
      out.write("','") != NxSuccess || out.write(format) != NxSuccess ||
      out.write("')") != NxSuccess) {
    return NxFailure;
  }
  out.consumeRest();  // a timestamp's fraction goes with it
  return NxSuccess;
}

// TIMESTAMPADD and TIMESTAMPDIFF: the interval is the text between the opening parenthesis
// and the first comma, "SQL_TSI_" and "DAY" or "MONTH", as written.
NxStatus writeTimestampArithmetic(EscapeWriter& out, bool add) {
  const char* s = out.clause();
  const std::size_t n = out.length();
  const char* comma = n != 0 ? static_cast<const char*>(std::memchr(s, ',', n)) : nullptr;
  if (comma == nullptr) return NxFailure;  // the expansion reports the clause as unsupported
  constexpr char kPrefix[] = "SQL_TSI_";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  const char* word = s + 1 + kPrefixLength;
  if (s[0] != '(' || static_cast<std::size_t>(comma - s) < 1 + kPrefixLength ||
      std::memcmp(s + 1, kPrefix, kPrefixLength) != 0) {
    addOdbcError(kStateSyntaxError);
    return NxFailure;
  }
  const std::size_t wordLength = static_cast<std::size_t>(comma - word);
  auto is = [&](const char* name) {
    return std::strlen(name) == wordLength && std::memcmp(word, name, wordLength) == 0;
  };
  if (is("DAY")) return out.run(add ? std::span<const EscapeStep>(kAddDays) : kDiffDays);
  if (is("MONTH")) return out.run(add ? std::span<const EscapeStep>(kAddMonths) : kDiffMonths);
  for (const char* name : kUnsupportedIntervals) {
    if (is(name)) {
      addOdbcError(kStateNotImplemented);
      return NxFailure;
    }
  }
  addOdbcError(kStateSyntaxError);
  return NxFailure;
}

// CONVERT(a1, type): the word behind the first top-level comma names the type.
NxStatus writeConvert(EscapeWriter& out, const char* quotes) {
  const ArgumentList list =
      readArgumentList(out.clause(), static_cast<std::uint32_t>(out.length()), quotes);
  NxSubString word;
  if (list.comma && list.afterFirstComma.type() != ')' &&
      list.afterFirstComma.type() != TOKEN_END) {
    word = list.afterFirstComma;
  }
  if (wordIs(word, "SQL_CHAR")) return out.run(kToChar);
  if (wordIs(word, "SQL_DOUBLE") || wordIs(word, "SQL_FLOAT")) return out.run(kToNumber);
  NxError& error = addOdbcError(kStateSyntaxError, kMsgConvertType);
  if (word.length() != 0) {
    error << word;
  } else {
    error << "";
  }
  return NxFailure;
}

NxStatus writeFunction(EscapeWriter& out, EscapeFunctionType function, const char* quotes) {
  for (const Renamed& renamed : kRenamed) {
    if (renamed.function == function) {
      if (out.write(renamed.name) != NxSuccess) return NxFailure;
      return out.passRest();
    }
  }
  for (const Rebuilt& rebuilt : kRebuilt) {
    if (rebuilt.function == function) return out.run(rebuilt.steps);
  }
  switch (function) {
    case EscapeFnLocate: {
      const ArgumentList list =
          readArgumentList(out.clause(), static_cast<std::uint32_t>(out.length()), quotes);
      return out.run(list.count >= 3 ? std::span<const EscapeStep>(kLocateFrom) : kLocate);
    }
    case EscapeFnConvert:
      return writeConvert(out, quotes);
    case EscapeFnTimestampadd:
    case EscapeFnTimestampdiff:
      return writeTimestampArithmetic(out, function == EscapeFnTimestampadd);
    default:  // DIFFERENCE, ACOS ... DATABASE: Oracle has no form of them here
      addOdbcError(kStateSyntaxError, kMsgNotSupported);
      return NxFailure;
  }
}

}  // namespace

NxStatus Or8Connection::expandNativeEscape(NxReplaceString* writer, std::size_t argumentLength,
                                           EscapeType type, EscapeFunctionType function) {
  EscapeWriter out(this, writer, argumentLength);
  switch (type) {
    case EscapeTime:
    case EscapeDate:
    case EscapeTimestamp:
      return writeDateLiteral(out, type);
    case EscapeFunction:
      return writeFunction(out, function, m_quoteChars);
    case EscapeOuterJoin:
      return processOuterJoinEscape(writer, argumentLength, OuterJoinPlusMarkers);
    case EscapeLikeEscape:
      if (out.write("ESCAPE ") != NxSuccess) return NxFailure;
      return out.passRest();
    case EscapeCall: {
      const std::size_t call = callWithoutEmptyArguments(out.clause(), out.length());
      if (out.write("BEGIN ") != NxSuccess || out.write(out.clause(), call) != NxSuccess ||
          out.write("; END;") != NxSuccess) {
        return NxFailure;
      }
      out.consumeRest();
      return NxSuccess;
    }
    case EscapeReturnCall:
      if (out.write("BEGIN ? :=") != NxSuccess || out.passRest() != NxSuccess) return NxFailure;
      return out.write("; END;");
    case EscapeBinary:
      if (out.write(out.length() >= kLongBinaryLiteral ? "'0x" : "'") != NxSuccess ||
          out.passRest() != NxSuccess) {
        return NxFailure;
      }
      return out.write("'");
    default:
      addOdbcError(kStateSyntaxError, kMsgNotSupported);
      return NxFailure;
  }
}

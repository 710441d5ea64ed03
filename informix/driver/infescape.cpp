// The Informix forms of the ODBC escape clauses: InfConnection::expandNativeEscape.
//
// The framework hands over each clause's text (odbcesc.h); this file writes the Informix SQL for
// it: date and time literals in the server's formats, DATETIME and INTERVAL literals with their
// complete qualifiers, procedure calls as EXECUTE PROCEDURE, outer joins in the ", OUTER (" form
// and the scalar functions Informix can express. Nothing here reaches the server.
#include <cstring>
#include <span>

#include <sql.h>
#include <sqlext.h>

#include "diagnostics/baseerr.h"
#include "text/but.h"
#include "codepage/codepage.h"
#include "sqltext/escape_writer.h"
#include "sqltext/odbcesc.h"
#include "infconn.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kMsgBadQualifier = 6005;
constexpr std::uint16_t kMsgNotSupported = 6022;
constexpr std::uint16_t kMsgIntervalNotQuoted = 6079;

using namespace EscapeSteps;
using namespace EscapeArg;

NxStatus unsupported() {
  addOdbcError(kStateSyntaxError, kMsgNotSupported);
  return NxFailure;
}

// ---- Scalar functions.

// Functions that keep their argument list under an Informix name; `mask` names the bit of the
// connection's string (`string` true) or numeric function mask that must be set, 0 for none.
struct Renamed {
  EscapeFunctionType function;
  const char* name;
  bool string;
  std::uint32_t mask;
};
constexpr Renamed kRenamed[] = {
    {EscapeFnLength, "LENGTH", true, 0},
    {EscapeFnAbs, "ABS", false, SQL_FN_NUM_ABS},
    {EscapeFnAcos, "ACOS", false, SQL_FN_NUM_ACOS},
    {EscapeFnAsin, "ASIN", false, SQL_FN_NUM_ASIN},
    {EscapeFnAtan, "ATAN", false, SQL_FN_NUM_ATAN},
    {EscapeFnAtan2, "ATAN2", false, SQL_FN_NUM_ATAN2},
    {EscapeFnCos, "COS", false, SQL_FN_NUM_COS},
    {EscapeFnExp, "EXP", false, SQL_FN_NUM_EXP},
    {EscapeFnTruncate, "TRUNC", false, 0},
    {EscapeFnLog, "LOGN", false, SQL_FN_NUM_LOG},
    {EscapeFnLog10, "LOG10", false, SQL_FN_NUM_LOG10},
    {EscapeFnMod, "MOD", false, SQL_FN_NUM_MOD},
    {EscapeFnPower, "POW", false, SQL_FN_NUM_POWER},
    {EscapeFnRound, "ROUND", false, 0},
    {EscapeFnSin, "SIN", false, SQL_FN_NUM_SIN},
    {EscapeFnSqrt, "SQRT", false, SQL_FN_NUM_SQRT},
    {EscapeFnTan, "TAN", false, SQL_FN_NUM_TAN},
    {EscapeFnDayofmonth, "DAY", false, 0},
    {EscapeFnMonth, "MONTH", false, 0},
    {EscapeFnYear, "YEAR", false, 0},
};

constexpr std::uint16_t OpenLast = OpenFirst | CloseAfter | Last;
constexpr std::uint16_t CloseLast = CloseAfter | Last;
constexpr std::uint16_t ParenLast = Parenthesised | CloseAfter | Last;

// Functions rebuilt from their arguments (a1, a2, ... in the comments).
constexpr EscapeStep kLtrim[] = {text("TRIM(LEADING FROM "), arg(1, CloseLast)};
constexpr EscapeStep kRtrim[] = {text("TRIM(TRAILING FROM "), arg(1, CloseLast)};
constexpr EscapeStep kCot[] = {text("(1/TAN"), arg(1, ParenLast)};  // (1/TAN((a1)))
constexpr EscapeStep kConcat[] = {arg(1, OpenFirst | Parenthesised), text("||"),
                                  arg(2, ParenLast)};  // ((a1)||(a2))
constexpr EscapeStep kDayofweek[] = {text("(WEEKDAY"), arg(1, OpenLast), text("+1)")};
constexpr EscapeStep kCurdate[] = {text("TODAY"), noArguments()};
constexpr EscapeStep kNow[] = {text("CURRENT"), noArguments()};
constexpr EscapeStep kUser[] = {text("USER"), noArguments()};

struct Rebuilt {
  EscapeFunctionType function;
  std::span<const EscapeStep> steps;
  bool string;
  std::uint32_t mask;
};
constexpr Rebuilt kRebuilt[] = {
    {EscapeFnLtrim, kLtrim, true, SQL_FN_STR_LTRIM},
    {EscapeFnRtrim, kRtrim, true, SQL_FN_STR_RTRIM},
    {EscapeFnCot, kCot, false, SQL_FN_NUM_COT},
    {EscapeFnConcat, kConcat, true, 0},
    {EscapeFnDayofweek, kDayofweek, false, 0},
    {EscapeFnCurdate, kCurdate, false, 0},
    {EscapeFnNow, kNow, false, 0},
    {EscapeFnUser, kUser, false, 0},
};

// TIMESTAMPADD and TIMESTAMPDIFF by interval (a1 the interval, a2 and a3 its operands). The
// sum keeps the time of a3; a difference in months or years counts the month or year
// boundaries between the two (the difference of the day numbers for days).
constexpr EscapeStep kAdd[] = {arg(3, OpenFirst | Parenthesised), text(" + "),
                               arg(2, Parenthesised)};  // ((a3) + (a2) UNITS <unit>)
constexpr EscapeStep kDiffDays[] = {text("TRUNC((DATE"), arg(3, Parenthesised | Keep),
                                    text("-DATE"),       arg(2, Parenthesised | Keep),
                                    text("))"),          arg(1, NoArgument | Last)};
// ((YEAR(a3)-YEAR(a2))*12+MONTH(a3)-MONTH(a2))
constexpr EscapeStep kDiffMonths[] = {
    text("((YEAR"),     arg(3, Parenthesised | Keep), text("-YEAR"),  arg(2, Parenthesised | Keep),
    text(")*12+MONTH"), arg(3, Parenthesised | Keep), text("-MONTH"), arg(2, Parenthesised | Keep),
    text(")"),          arg(1, NoArgument | Last)};
constexpr EscapeStep kDiffYears[] = {
    text("(YEAR"), arg(3, Parenthesised | Keep), text("-YEAR"), arg(2, Parenthesised | Keep),
    text(")"),     arg(1, NoArgument | Last)};  // (YEAR(a3)-YEAR(a2))

// The interval of TIMESTAMPADD and TIMESTAMPDIFF: the first argument, "SQL_TSI_" and a word;
// only DAY, MONTH and YEAR (in any case) are taken. Returns the word's index in kUnits, or -1.
constexpr const char* kUnits[] = {"DAY", "MONTH", "YEAR"};

int intervalUnit(const char* s, std::size_t n) {
  std::size_t at = 0;
  while (at < n && cpIsSpace(static_cast<unsigned char>(s[at]))) ++at;
  if (at == n || s[at] != '(') return -1;
  ++at;
  while (at < n && cpIsSpace(static_cast<unsigned char>(s[at]))) ++at;
  std::size_t end = at;
  while (end < n && s[end] != ',' && s[end] != ')' &&
         !cpIsSpace(static_cast<unsigned char>(s[end])))
    ++end;
  constexpr std::size_t kPrefix = 8;  // "SQL_TSI_"
  if (end - at <= kPrefix) return -1;
  const char* word = s + at + kPrefix;
  const auto length = static_cast<std::uint32_t>(end - at - kPrefix);
  for (int i = 0; i < 3; ++i) {
    const auto unitLength = static_cast<std::uint32_t>(std::strlen(kUnits[i]));
    if (strEqualCi(word, length, kUnits[i], unitLength) != 0) return i;
  }
  return -1;
}

NxStatus writeTimestampArithmetic(EscapeWriter& out, bool add) {
  const int unit = intervalUnit(out.clause(), out.length());
  if (unit < 0) return unsupported();
  if (!add) {
    constexpr std::span<const EscapeStep> kDiffs[] = {kDiffDays, kDiffMonths, kDiffYears};
    return out.run(kDiffs[unit]);
  }
  if (out.run(kAdd) != NxSuccess || out.write(" UNITS ") != NxSuccess ||
      out.write(kUnits[unit]) != NxSuccess || out.write(")") != NxSuccess) {
    return NxFailure;
  }
  return out.copyArgument(1, NoArgument | Last);
}

NxStatus writeFunction(EscapeWriter& out, EscapeFunctionType function, std::uint32_t strings,
                       std::uint32_t numerics, const char* database) {
  auto allowed = [&](bool string, std::uint32_t mask) {
    return mask == 0 || ((string ? strings : numerics) & mask) != 0;
  };
  for (const Renamed& renamed : kRenamed) {
    if (renamed.function != function) continue;
    if (!allowed(renamed.string, renamed.mask)) return unsupported();
    if (out.write(renamed.name) != NxSuccess) return NxFailure;
    return out.passRest();
  }
  for (const Rebuilt& rebuilt : kRebuilt) {
    if (rebuilt.function != function) continue;
    if (!allowed(rebuilt.string, rebuilt.mask)) return unsupported();
    return out.run(rebuilt.steps);
  }
  switch (function) {
    case EscapeFnTimestampadd:
    case EscapeFnTimestampdiff:
      return writeTimestampArithmetic(out, function == EscapeFnTimestampadd);
    case EscapeFnDatabase:
      if (out.copyArgument(0, NoArgument | Last) != NxSuccess) return NxFailure;
      return out.writeQuoted(database, std::strlen(database));
    default:  // FLOOR among them: the server's TRUNC rounds towards zero, not down
      return unsupported();
  }
}

// ---- Literals.

// 'mm/dd/yyyy' of the argument yyyy-mm-dd (checked by the framework).
NxStatus writeDate(EscapeWriter& out) {
  const char* s = out.clause();
  char value[12] = {'\'', s[5], s[6], '/', s[8], s[9], '/', s[0], s[1], s[2], s[3], '\''};
  if (out.write(value, sizeof value) != NxSuccess) return NxFailure;
  out.consumeRest();
  return NxSuccess;
}

// DATETIME (yyyy-mm-dd hh:mm:ss[.fffff]) with its qualifier; a fraction is kept to 5 digits.
NxStatus writeTimestamp(EscapeWriter& out) {
  const std::size_t n = out.length();
  const bool whole = n == 19;
  if (out.write("DATETIME (") != NxSuccess) return NxFailure;
  out.pass(n < 25 ? n : 25);
  out.consumeRest();
  return out.write(whole ? ".) YEAR TO SECOND" : ") YEAR TO FRACTION(5)");
}

NxStatus writeQuotedArgument(EscapeWriter& out) {
  if (out.write("'") != NxSuccess || out.passRest() != NxSuccess) return NxFailure;
  return out.write("'");
}

// ---- Interval literals: INTERVAL (value) qualifier, the qualifier made complete.

std::size_t find(const char* s, std::size_t from, std::size_t n, char c) {
  while (from < n && s[from] != c) ++from;
  return from;
}

NxStatus badQualifier() {
  addOdbcError(kStateSyntaxError, kMsgBadQualifier);
  return NxFailure;
}

NxStatus writeInterval(EscapeWriter& out, EscapeType type) {
  const char* s = out.clause();
  std::size_t n = out.length();
  while (n != 0 && cpIsSpace(static_cast<unsigned char>(s[n - 1]))) --n;  // trailing blanks
  const std::size_t close = n != 0 && s[0] == '\'' ? find(s, 1, n, '\'') : n;
  if (close == n) {
    addOdbcError(kStateSyntaxError, kMsgIntervalNotQuoted);
    return NxFailure;
  }
  const bool fraction = find(s, 1, close, '.') != close;
  // The qualifier: the text behind the closing quote, and its parenthesised precisions.
  const std::size_t q = close + 1;
  const std::size_t open = find(s, q, n, '(');
  const std::size_t comma = find(s, open, n, ',');
  const std::size_t shut = find(s, open, n, ')');
  std::size_t secondAt = q;
  while (secondAt < n && s[secondAt] != 'S' && s[secondAt] != 's') ++secondAt;
  std::size_t secondEnd = secondAt;
  while (secondEnd < n && cpIsAlpha(static_cast<unsigned char>(s[secondEnd]))) ++secondEnd;
  std::size_t afterSecond = secondEnd;
  while (afterSecond < n && cpIsSpace(static_cast<unsigned char>(s[afterSecond]))) ++afterSecond;
  const bool secondHasPrecision = afterSecond < n && s[afterSecond] == '(';
  if (type == EscapeIntervalSecond && open != n && shut == n) return badQualifier();
  if ((type == EscapeIntervalDayToSecond || type == EscapeIntervalHourToSecond ||
       type == EscapeIntervalMinuteToSecond) &&
      secondAt == n) {
    return badQualifier();
  }

  if (out.write("INTERVAL (") != NxSuccess) return NxFailure;
  const char* value = out.clause();  // unread bytes stay where they are while passed or skipped
  out.skip(1);
  for (std::size_t i = 1; i < close; ++i) {
    if (value[i] == '+') {
      out.skip(1);
    } else {
      out.pass(1);
    }
  }
  out.skip(1);
  if (out.write(")") != NxSuccess) return NxFailure;
  std::size_t at = q;

  // The qualifier. `at` follows the clause's next unread byte, counted from its start.
  NxStatus status = NxSuccess;
  const char* to = nullptr;
  switch (type) {
    case EscapeIntervalYear:
      out.pass(n - at);
      if (open == n) status = out.write("(2)");
      to = " TO YEAR";
      break;
    case EscapeIntervalMonth:
    case EscapeIntervalDay:
    case EscapeIntervalHour:
    case EscapeIntervalMinute:
      out.pass(n - at);
      to = type == EscapeIntervalMonth  ? " TO MONTH"
           : type == EscapeIntervalDay  ? " TO DAY"
           : type == EscapeIntervalHour ? " TO HOUR"
                                        : " TO MINUTE";
      break;
    case EscapeIntervalSecond:
      if (open == n) {
        out.pass(n - at);
        to = fraction ? "(2) TO FRACTION(5)" : "(2) TO SECOND";
      } else if (comma < shut) {
        out.pass(comma - at);  // SECOND(p
        out.skip(1);
        if (fraction) {
          status = out.write(") TO FRACTION(");
          out.pass(shut - comma);  // f)
        } else {
          to = ") TO SECOND";
        }
      } else {
        out.pass(shut + 1 - at);  // SECOND(p)
        to = fraction ? " TO FRACTION(5)" : " TO SECOND";
      }
      break;
    case EscapeIntervalDayToSecond:
    case EscapeIntervalHourToSecond:
    case EscapeIntervalMinuteToSecond:
      if (fraction) {
        out.pass(secondAt - at);
        out.skip(secondEnd - secondAt);
        status = out.write(secondHasPrecision ? "FRACTION" : "FRACTION(5)");
        at = secondEnd;
      }
      out.pass(n - at);
      break;
    default:  // YEAR TO MONTH, DAY TO HOUR, DAY TO MINUTE, HOUR TO MINUTE: as written
      out.pass(n - at);
      break;
  }
  if (status != NxSuccess) return NxFailure;
  if (to != nullptr && out.write(to) != NxSuccess) return NxFailure;
  out.consumeRest();  // trailing blanks, and what a precision's ")" left behind
  return NxSuccess;
}

}  // namespace

NxStatus InfConnection::expandNativeEscape(NxReplaceString* writer, std::size_t argumentLength,
                                           EscapeType type, EscapeFunctionType function) {
  EscapeWriter out(this, writer, argumentLength);
  switch (type) {
    case EscapeTime:
    case EscapeBinary:
      return writeQuotedArgument(out);
    case EscapeDate:
      return writeDate(out);
    case EscapeTimestamp:
      return writeTimestamp(out);
    case EscapeFunction:
      return writeFunction(out, function, m_stringFunctions, m_numericFunctions,
                           m_databaseName != nullptr ? m_databaseName : "");
    case EscapeOuterJoin:
      return processOuterJoinEscape(writer, argumentLength, OuterJoinOuterList);
    case EscapeLikeEscape:
      if (out.write("ESCAPE ") != NxSuccess) return NxFailure;
      return out.passRest();
    case EscapeCall:
      if (out.write("EXECUTE PROCEDURE ") != NxSuccess) return NxFailure;
      return out.passRest();
    case EscapeReturnCall:
      if (out.write("EXECUTE PROCEDURE ? = ") != NxSuccess) return NxFailure;
      return out.passRest();
    case EscapeL: {
      const char* s = out.clause();
      std::size_t n = out.length();
      std::size_t at = 0;
      while (at < n && cpIsSpace(static_cast<unsigned char>(s[at]))) ++at;
      while (n > at && cpIsSpace(static_cast<unsigned char>(s[n - 1]))) --n;
      const bool isFalse = n - at == 1 && s[at] == '0';
      out.consumeRest();
      return out.write(isFalse ? "'F'" : "'T'");
    }
    default:
      if (type >= EscapeIntervalYear && type <= EscapeIntervalMinuteToSecond) {
        return writeInterval(out, type);
      }
      return unsupported();
  }
}

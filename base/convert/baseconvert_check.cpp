// The conversions ODBC allows between SQL types and C types, in both directions.
#include <cstdint>

#include "convert/baseconvert.h"
#include "convert/baseconvert_from.h"
#include "diagnostics/baseerr.h"

namespace {

// One bit a C type.
enum CBit : int {
  // Each value is a bit position in the 64-bit masks below, from 0 here to 34 for
  // kIMinuteToSecond. Nothing compares the order, so a new entry may go anywhere before kNoBit
  // while positions stay below 64.
  kChar,
  kWChar,
  kBinary,
  kNumeric,
  kLong,
  kShort,
  kFloat,
  kDouble,
  kBit,
  kTinyint,
  kSTinyint,
  kUTinyint,
  kSShort,
  kUShort,
  kSLong,
  kULong,
  kSBigint,
  kUBigint,
  kDate,
  kTime,
  kTimestamp,
  kGuid,
  kIYear,
  kIMonth,
  kIYearToMonth,
  kIDay,
  kIHour,
  kIMinute,
  kISecond,
  kIDayToHour,
  kIDayToMinute,
  kIDayToSecond,
  kIHourToMinute,
  kIHourToSecond,
  kIMinuteToSecond,
  // Marks a C type that has no bit. It must be ruled out before bit() is called, because a shift
  // by -1 is undefined.
  kNoBit = -1
};

// The 1 is widened before the shift: positions reach 34, which a 32-bit shift could not hold.
constexpr std::uint64_t bit(CBit b) { return std::uint64_t{1} << b; }

// These three targets are open to every SQL type; each return in allowedFrom includes them,
// directly or through kEvery.
constexpr std::uint64_t kAlways = bit(kChar) | bit(kWChar) | bit(kBinary);
constexpr std::uint64_t kIntegers = bit(kLong) | bit(kShort) | bit(kTinyint) | bit(kSTinyint) |
                                    bit(kUTinyint) | bit(kSShort) | bit(kUShort) | bit(kSLong) |
                                    bit(kULong) | bit(kSBigint) | bit(kUBigint);
// kBit is the C type SQL_C_BIT, not a mask, so it goes through bit() like the others.
constexpr std::uint64_t kNumbers =
    bit(kNumeric) | kIntegers | bit(kFloat) | bit(kDouble) | bit(kBit);
// Intervals of one field, the only ones an exact number can become: a plain number has no way to
// say how it splits over two or more fields.
constexpr std::uint64_t kSingleIntervals =
    bit(kIYear) | bit(kIMonth) | bit(kIDay) | bit(kIHour) | bit(kIMinute) | bit(kISecond);
// Year-month and day-time intervals form two separate families with no common bit, so no interval
// column converts across them.
constexpr std::uint64_t kYearMonth = bit(kIYear) | bit(kIMonth) | bit(kIYearToMonth);
constexpr std::uint64_t kDayTime = bit(kIDay) | bit(kIHour) | bit(kIMinute) | bit(kISecond) |
                                   bit(kIDayToHour) | bit(kIDayToMinute) | bit(kIDayToSecond) |
                                   bit(kIHourToMinute) | bit(kIHourToSecond) |
                                   bit(kIMinuteToSecond);
// Also sets bits that no C type uses. This does no harm, since a mask is only ever tested against
// the bit of one known C type.
constexpr std::uint64_t kEvery = ~std::uint64_t{0};

// Maps a C type code to its bit position, for both directions of the check. SQL_C_DEFAULT and
// SQL_ARD_TYPE have no case and would come back as kNoBit, so a caller that accepts them must do
// so first.
CBit bitOf(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_CHAR:
      return kChar;
    case SQL_C_WCHAR:
      return kWChar;
    case SQL_C_BINARY:
      return kBinary;
    case SQL_C_NUMERIC:
      return kNumeric;
    case SQL_C_LONG:
      return kLong;
    case SQL_C_SHORT:
      return kShort;
    case SQL_C_FLOAT:
      return kFloat;
    case SQL_C_DOUBLE:
      return kDouble;
    case SQL_C_BIT:
      return kBit;
    case SQL_C_TINYINT:
      return kTinyint;
    case SQL_C_STINYINT:
      return kSTinyint;
    case SQL_C_UTINYINT:
      return kUTinyint;
    case SQL_C_SSHORT:
      return kSShort;
    case SQL_C_USHORT:
      return kUShort;
    case SQL_C_SLONG:
      return kSLong;
    case SQL_C_ULONG:
      return kULong;
    case SQL_C_SBIGINT:
      return kSBigint;
    case SQL_C_UBIGINT:
      return kUBigint;
    // The ODBC 2 and ODBC 3 codes share one bit, so either spelling gets the same answer.
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
      return kDate;
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
      return kTime;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
      return kTimestamp;
    case SQL_C_GUID:
      return kGuid;
    case SQL_C_INTERVAL_YEAR:
      return kIYear;
    case SQL_C_INTERVAL_MONTH:
      return kIMonth;
    case SQL_C_INTERVAL_YEAR_TO_MONTH:
      return kIYearToMonth;
    case SQL_C_INTERVAL_DAY:
      return kIDay;
    case SQL_C_INTERVAL_HOUR:
      return kIHour;
    case SQL_C_INTERVAL_MINUTE:
      return kIMinute;
    case SQL_C_INTERVAL_SECOND:
      return kISecond;
    case SQL_C_INTERVAL_DAY_TO_HOUR:
      return kIDayToHour;
    case SQL_C_INTERVAL_DAY_TO_MINUTE:
      return kIDayToMinute;
    case SQL_C_INTERVAL_DAY_TO_SECOND:
      return kIDayToSecond;
    case SQL_C_INTERVAL_HOUR_TO_MINUTE:
      return kIHourToMinute;
    case SQL_C_INTERVAL_HOUR_TO_SECOND:
      return kIHourToSecond;
    case SQL_C_INTERVAL_MINUTE_TO_SECOND:
      return kIMinuteToSecond;
    default:
      return kNoBit;
  }
}

// The C types allowed from an SQL type.
std::uint64_t allowedFrom(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      // Text may hold the written form of any value, so the table refuses nothing here; whether
      // the text really parses is not decided by this check.
      return kEvery;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      // Exact numbers may become single-field intervals, approximate ones and SQL_BIT below may
      // not: SQL_INTEGER into SQL_C_INTERVAL_DAY passes, SQL_DOUBLE into it is refused.
      return kAlways | kNumbers | kSingleIntervals;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIT:
      return kAlways | kNumbers;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      // A date or a time may widen to a timestamp, but neither converts to the other; only a
      // timestamp yields both.
      return kAlways | bit(kDate) | bit(kTimestamp);
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return kAlways | bit(kTime) | bit(kTimestamp);
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return kAlways | bit(kDate) | bit(kTime) | bit(kTimestamp);
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
      // A single-field interval is one count, so it also fits numeric and integer types.
      // SQL_C_FLOAT, SQL_C_DOUBLE and SQL_C_BIT stay excluded.
      return kAlways | bit(kNumeric) | kIntegers | kYearMonth;
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
    case SQL_INTERVAL_SECOND:
      return kAlways | bit(kNumeric) | kIntegers | kDayTime;
    case SQL_INTERVAL_YEAR_TO_MONTH:
      return kAlways | kYearMonth;
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_DAY_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_SECOND:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
    case SQL_INTERVAL_HOUR_TO_SECOND:
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      return kAlways | kDayTime;
    case SQL_GUID:
      return kAlways | bit(kGuid);
    default:  // the binary types and any other type
      return kAlways;
  }
}

// One bit an SQL type (the ODBC 2 date codes share the bits of the ODBC 3 ones).
enum SqlBit : int {
  // Positions in the 32-bit masks of the sending direction, running to 24 for sOther; they are
  // unrelated to the CBit positions and must not be mixed with them.
  sChar,
  sWChar,
  sNumeric,
  sDecimal,
  sInteger,
  sSmallint,
  sFloat,
  sReal,
  sDouble,
  sBit,
  sTinyint,
  sBigint,
  sDate,
  sTime,
  sTimestamp,
  sGuid,
  sIYear,
  sIMonth,
  sIYearToMonth,
  sIDayTime,  // every day-time interval but the single fields
  sIDay,
  sIHour,
  sIMinute,
  sISecond,
  sOther  // the binary types and any other type
};

constexpr std::uint32_t sqlBit(SqlBit b) { return std::uint32_t{1} << b; }

// Unlike bitOf, this has an answer for every code: an unknown SQL type becomes sOther, so its
// result can always be shifted.
SqlBit sqlBitOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      return sChar;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return sWChar;
    case SQL_NUMERIC:
      return sNumeric;
    case SQL_DECIMAL:
      return sDecimal;
    case SQL_INTEGER:
      return sInteger;
    case SQL_SMALLINT:
      return sSmallint;
    case SQL_FLOAT:
      return sFloat;
    case SQL_REAL:
      return sReal;
    case SQL_DOUBLE:
      return sDouble;
    case SQL_BIT:
      return sBit;
    case SQL_TINYINT:
      return sTinyint;
    case SQL_BIGINT:
      return sBigint;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return sDate;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return sTime;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return sTimestamp;
    case SQL_GUID:
      return sGuid;
    case SQL_INTERVAL_YEAR:
      return sIYear;
    case SQL_INTERVAL_MONTH:
      return sIMonth;
    case SQL_INTERVAL_YEAR_TO_MONTH:
      return sIYearToMonth;
    case SQL_INTERVAL_DAY:
      return sIDay;
    case SQL_INTERVAL_HOUR:
      return sIHour;
    case SQL_INTERVAL_MINUTE:
      return sIMinute;
    case SQL_INTERVAL_SECOND:
      return sISecond;
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_DAY_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_SECOND:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
    case SQL_INTERVAL_HOUR_TO_SECOND:
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      // One shared bit is enough because no rule in allowedTo tells the multi-field day-time
      // intervals apart.
      return sIDayTime;
    default:
      return sOther;
  }
}

constexpr std::uint32_t sCharacters = sqlBit(sChar) | sqlBit(sWChar);
constexpr std::uint32_t sExact = sqlBit(sNumeric) | sqlBit(sDecimal) | sqlBit(sInteger) |
                                 sqlBit(sSmallint) | sqlBit(sTinyint) | sqlBit(sBigint);
constexpr std::uint32_t sNumbers =
    sExact | sqlBit(sFloat) | sqlBit(sReal) | sqlBit(sDouble) | sqlBit(sBit);
constexpr std::uint32_t sYearMonth = sqlBit(sIYear) | sqlBit(sIMonth) | sqlBit(sIYearToMonth);
constexpr std::uint32_t sDayTime =
    sqlBit(sIDay) | sqlBit(sIHour) | sqlBit(sIMinute) | sqlBit(sISecond) | sqlBit(sIDayTime);
// Leaves out sIYearToMonth and sIDayTime, so a number cannot be sent as an interval of several
// fields.
constexpr std::uint32_t sSingleIntervals = sqlBit(sIYear) | sqlBit(sIMonth) | sqlBit(sIDay) |
                                           sqlBit(sIHour) | sqlBit(sIMinute) | sqlBit(sISecond);
// The only mask that contains sOther, so binary and unknown SQL types accept just character and
// binary C types: SQL_C_SLONG sent as SQL_VARBINARY is refused.
constexpr std::uint32_t sEvery = ~std::uint32_t{0};

// The SQL types a C type may be sent as.
std::uint32_t allowedTo(CBit c) {
  switch (c) {
    case kChar:
    case kWChar:
    case kBinary:
      return sEvery;
    case kNumeric:
    case kLong:
    case kShort:
    case kTinyint:
    case kSTinyint:
    case kUTinyint:
    case kSShort:
    case kUShort:
    case kSLong:
    case kULong:
    case kSBigint:
    case kUBigint:
      return sCharacters | sNumbers | sSingleIntervals;
    case kFloat:
    case kDouble:
    case kBit:
      return sCharacters | sNumbers;
    case kDate:
      return sCharacters | sqlBit(sDate) | sqlBit(sTimestamp);
    case kTime:
      return sCharacters | sqlBit(sTime) | sqlBit(sTimestamp);
    case kTimestamp:
      return sCharacters | sqlBit(sDate) | sqlBit(sTime) | sqlBit(sTimestamp);
    case kIYear:
    case kIMonth:
      // Only exact numeric types are allowed here, whereas text is open to every C type.
      return sCharacters | sExact | sYearMonth;
    case kIDay:
    case kIHour:
    case kIMinute:
    case kISecond:
      return sCharacters | sExact | sDayTime;
    case kIYearToMonth:
      return sCharacters | sYearMonth;
    case kGuid:
      return sCharacters | sqlBit(sGuid);
    case kNoBit:
      return 0;
    // Reached by the six C intervals of several day-time fields; a new CBit without its own case
    // would silently get this rule too.
    default:  // the other day-time intervals
      return sCharacters | sDayTime;
  }
}

}  // namespace

// Checks a parameter on its way to the driver: the C type picks the mask and the SQL type is the
// bit looked up, the reverse of BaseCheckSqlToCConversion.
NxStatus BaseCheckCToSqlConversion(std::int32_t parameter, SQLSMALLINT cType, SQLSMALLINT sqlType) {
  // Must come before bitOf, which would report this code as unknown. SQL_ARD_TYPE is not exempt
  // here and ends as index 62.
  if (cType == SQL_C_DEFAULT) return NxSuccess;
  const CBit b = bitOf(cType);
  if (b == kNoBit) {
    addOdbcError(62);
    return NxFailure;
  }
  if ((allowedTo(b) & sqlBit(sqlBitOf(sqlType))) != 0) return NxSuccess;
  // The values are inserted in the order parameter, C type, SQL type; message 6010 below takes the
  // SQL type before the C type.
  addOdbcError(17, 6011) << parameter << std::int32_t{cType} << std::int32_t{sqlType};
  return NxFailure;
}

NxStatus BaseCheckSqlToCConversion(std::int32_t column, SQLSMALLINT sqlType, SQLSMALLINT cType) {
  if (cType == SQL_C_DEFAULT || cType == SQL_ARD_TYPE) return NxSuccess;
  const CBit b = bitOf(cType);
  if (b == kNoBit) {
    addOdbcError(62);
    return NxFailure;
  }
  // For SQL_TYPE_DATE into SQL_C_TYPE_TIME the mask holds bits 0, 1, 2, 18 and 20, while the C
  // type is bit 19, so the test fails and index 17 is posted.
  if ((allowedFrom(sqlType) & bit(b)) != 0) return NxSuccess;
  addOdbcError(17, 6010) << column << std::int32_t{sqlType} << std::int32_t{cType};
  return NxFailure;
}

// Conversion of internal values into the fixed-size C types (numbers, the numeric structure,
// dates, intervals, GUIDs, binary forms), and the entry points that choose the path.
#include "convert/baseconvert.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "connection/baseconn.h"
#include "convert/baseconvert_internal.h"
#include "convert/basectype.h"
#include "convert/basedate.h"
#include "diagnostics/baseerr.h"
#include "convert/baseguid.h"
#include "convert/baseinterval.h"
#include "convert/basenum.h"
#include "errors/err.h"
#include "memory/ram.h"

namespace baseconv {

// Turns a value in the driver's internal form into the C type the application asked for. The entry
// points at the end settle the C type, check that the conversion is allowed, measure the value and
// gather it all in a Call, which dispatch hands to one converter per family of C types. Converters
// that need numbers or dates read the value through EngineSource, and interval ones through
// IntervalText, so that the engines see a uniform input. Results go to call.out, whose setWritten
// is called even without a buffer, when only the length is wanted.
SqlClass sqlClassOfOther(SQLSMALLINT sqlType) {
  if (dateTypeOf(sqlType) != IT_RAW) return SqlClass::DateTime;
  if (BaseSqlTypeToIntervalCode(sqlType) != 0) return SqlClass::Interval;
  return SqlClass::Other;
}

// IT_RAW doubles as the answer "not a date type"; sqlClassOfOther and toDateTime test for it.
InternalType dateTypeOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return IT_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return IT_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return IT_TIMESTAMP;
    default:
      return IT_RAW;
  }
}

NxStatus bufferTooSmall() {
  addOdbcError(34, 6071);
  return NxFailure;
}

ReadableText::~ReadableText() { ramFreeIfSet(m_owned); }

// Text already in IT_TEXT or ANSI form is not copied: `text` then points into the caller's value
// and is valid only as long as that is. Other forms are converted into the local buffer, or into
// an owned one that the destructor frees. In either case `length` bounds the text, and no
// terminator is added here.
NxStatus ReadableText::make(const Call& call) {
  const BaseTextForm from = baseDriverTextForm(call.type, call.settings.modes);
  if (call.type == IT_TEXT || from == BaseTextAnsi) {
    text = reinterpret_cast<const char*>(call.value);
    length = call.length;
    return NxSuccess;
  }
  // The digits, signs and separators every reader looks for are ASCII in every form.
  char* out = m_local;
  std::size_t room = sizeof m_local;
  // The bound is taken before converting, so memory is allocated only for values whose output
  // might not fit the local buffer.
  const std::size_t bound = baseTextOutputBound(from, BaseTextAnsi, call.length);
  if (bound > room) {
    m_owned = static_cast<char*>(ramAlloc(bound));
    if (m_owned == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    out = m_owned;
    room = bound;
  }
  BaseTextRun run = baseConvertText(from, call.value, call.length, BaseTextAnsi, out, room);
  if (run.result != CONVERT_OK) {
    addOdbcError(60, 6088);
    return NxFailure;
  }
  text = out;
  length = run.written;
  return NxSuccess;
}

// Writes one field as decimal text without a terminator and returns its length. A negative 5
// seconds with fraction 250000000 gives "-5.250000000", 12 characters. The longest result is 21
// characters: sign, ten digits, point and nine digits, so `out` must have at least that room.
std::uint32_t intervalFieldText(std::uint32_t code, const SQL_INTERVAL_STRUCT& iv, char* out) {
  std::uint32_t field = 0;
  switch (code) {
    case SQL_CODE_YEAR:
      field = iv.intval.year_month.year;
      break;
    case SQL_CODE_MONTH:
      field = iv.intval.year_month.month;
      break;
    case SQL_CODE_DAY:
      field = iv.intval.day_second.day;
      break;
    case SQL_CODE_HOUR:
      field = iv.intval.day_second.hour;
      break;
    case SQL_CODE_MINUTE:
      field = iv.intval.day_second.minute;
      break;
    default:
      field = iv.intval.day_second.second;
      break;
  }
  char* p = out;
  if (iv.interval_sign == SQL_TRUE) *p++ = '-';
  p = std::to_chars(p, p + 12, field).ptr;
  const SQLUINTEGER fraction = iv.intval.day_second.fraction;
  if (code == SQL_CODE_SECOND && fraction != 0) {
    *p++ = '.';
    // The fraction counts billionths, so all nine digits are written, leading zeros included:
    // 5000000 becomes ".005000000". Dropping the zeros would change the value.
    for (SQLUINTEGER unit = 100000000; unit > 0; unit /= 10)
      *p++ = static_cast<char>('0' + fraction / unit % 10);
  }
  return static_cast<std::uint32_t>(p - out);
}

// SQL_C_LONG, SQL_C_SHORT and SQL_C_TINYINT do not say whether they are signed, so the column
// decides; the S and U variants decide for themselves. IT_RAW means that the C type is not a
// number.
InternalType numberFormOf(SQLSMALLINT cType, bool isUnsigned) {
  switch (cType) {
    case SQL_C_LONG:
      return isUnsigned ? IT_UINT32 : IT_SINT32;
    case SQL_C_SHORT:
      return isUnsigned ? IT_UINT16 : IT_SINT16;
    case SQL_C_TINYINT:
      return isUnsigned ? IT_UINT8 : IT_SINT8;
    case SQL_C_SLONG:
      return IT_SINT32;
    case SQL_C_ULONG:
      return IT_UINT32;
    case SQL_C_SSHORT:
      return IT_SINT16;
    case SQL_C_USHORT:
      return IT_UINT16;
    case SQL_C_STINYINT:
      return IT_SINT8;
    case SQL_C_UTINYINT:
      return IT_UINT8;
    case SQL_C_SBIGINT:
      return IT_SINT64;
    case SQL_C_UBIGINT:
      return IT_UINT64;
    case SQL_C_FLOAT:
      return IT_FLOAT;
    case SQL_C_DOUBLE:
      return IT_DOUBLE;
    case SQL_C_BIT:
      return IT_BIT;
    default:
      return IT_RAW;
  }
}

// Replaces the older date, time and timestamp codes with the SQL_C_TYPE_ ones, so that dispatch
// needs cases only for the latter. SQL_C_CHAR and SQL_C_BINARY come back unchanged, so the huge
// entry point may resolve a type that convert then resolves again.
SQLSMALLINT resolveCType(SQLSMALLINT cType, SQLSMALLINT sqlType, bool ansiApplication) {
  switch (cType) {
    case SQL_C_DEFAULT:
      return BaseMapSqlTypeToCType(sqlType, ansiApplication);
    case SQL_C_DATE:
      return SQL_C_TYPE_DATE;
    case SQL_C_TIME:
      return SQL_C_TYPE_TIME;
    case SQL_C_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    default:
      return cType;
  }
}

}  // namespace baseconv

namespace {

using baseconv::Call;
using baseconv::ReadableText;
using baseconv::SqlClass;

// Room for any fixed-size form, aligned for every field type.
struct alignas(8) Scratch {
  // The engines are given the address of this buffer but not its size, so it has to hold the
  // largest form written through it. A new, larger fixed form needs more room here.
  unsigned char bytes[48];
};

// The buffer a fixed-size form is written to: the application's, or scratch when it only wants
// the length.
void* fixedTarget(Call& call, Scratch& scratch) {
  // The conversion runs in full even when only the length is wanted, so a value that cannot be
  // converted fails in that case as well.
  return call.out.m_buffer != nullptr ? call.out.m_buffer : scratch.bytes;
}

// Declared ahead because EngineSource calls it, while its definition needs readInterval and
// IntervalText, which come later.
NxStatus intervalAsNumber(Call& call, char* digits, SQLLEN* length);

// The value as the number and date engines read it: text in 8-bit form, the single field of an
// interval column's text as a number, everything else as it is.
class EngineSource {
 public:
  // Leaves `value` pointing at the caller's bytes, into m_digits or at the text held by m_text.
  // The object must therefore stay alive, and must not be copied, until the engine has read the
  // value.
  NxStatus make(Call& call) {
    if (!baseIsTextType(call.type)) {
      type = call.type;
      value = call.value;
      length = static_cast<SQLLEN>(call.length);
      return NxSuccess;
    }
    type = IT_TEXT;
    // The engines cannot take an interval literal as a number, so the text is first read as an
    // interval and its field written out again as plain digits.
    if (baseconv::sqlClassOf(call.column.sqlType) == SqlClass::Interval) {
      value = m_digits;
      return intervalAsNumber(call, m_digits, &length);
    }
    if (m_text.make(call) != NxSuccess) return NxFailure;
    value = m_text.text;
    length = static_cast<SQLLEN>(m_text.length);
    return NxSuccess;
  }
  InternalType type = IT_RAW;
  const void* value = nullptr;
  SQLLEN length = 0;

 private:
  ReadableText m_text;
  // Holds the output of intervalFieldText, at most 21 characters.
  char m_digits[40];
};

// Interval text to read: the value's text, in quotes when it has none (a bare number is the
// leading field), or the decimal text of a number for the single field `code`.
class IntervalText {
 public:
  NxStatus make(Call& call, std::uint32_t code) {
    if (isNumberSource(call.type)) return fromNumber(call, code);
    if (!baseIsTextType(call.type)) {
      addOdbcError(41);
      return NxFailure;
    }
    if (m_readable.make(call) != NxSuccess) return NxFailure;
    text = m_readable.text;
    length = m_readable.length;
    // One quote anywhere is taken to mean that the text is already a literal, and it is used as it
    // stands. Otherwise quotes are put around it: the text 5 becomes '5' with length 3.
    if (std::memchr(text, '\'', length) != nullptr) return NxSuccess;
    // Only unquoted text is copied, so only it is limited: 94 characters plus the two quotes fill
    // m_local.
    if (length + 2 > sizeof m_local) {
      addOdbcError(41);
      return NxFailure;
    }
    m_local[0] = '\'';
    std::memcpy(m_local + 1, text, length);
    m_local[length + 1] = '\'';
    text = m_local;
    length += 2;
    return NxSuccess;
  }
  const char* text = nullptr;
  std::size_t length = 0;

 private:
  // Relies on the order of the InternalType enumerators: every number form, and nothing else, must
  // lie between IT_SINT8 and IT_DIGITS.
  static bool isNumberSource(InternalType type) { return type >= IT_SINT8 && type <= IT_DIGITS; }

  // A second may carry a fraction; any other field is a whole number (a lost fraction is
  // warning 14).
  NxStatus fromNumber(Call& call, std::uint32_t code) {
    // The digits start one place in, which leaves the first byte for the opening quote. The number
    // 12 is written as two digits, and the quotes make it '12' with length 4.
    char* digits = m_local + 1;
    SQLLEN produced = 0;
    if (code == SQL_CODE_SECOND) {
      if (BaseConvertNum(call.type, call.value, static_cast<SQLLEN>(call.length), IT_TEXT, digits,
                         &produced, 64, 0, BaseModeAppBinary, call.flags) != NxSuccess) {
        return NxFailure;
      }
    } else {
      std::int64_t whole = 0;
      if (BaseConvertNum(call.type, call.value, static_cast<SQLLEN>(call.length), IT_SINT64, &whole,
                         nullptr, 0, 0, BaseModeAppBinary, call.flags) != NxSuccess) {
        return NxFailure;
      }
      // A 64-bit integer needs at most 20 characters with its sign, so to_chars cannot run out of
      // the 24 given.
      produced = std::to_chars(digits, digits + 24, whole).ptr - digits;
    }
    m_local[0] = '\'';
    digits[produced] = '\'';
    text = m_local;
    length = static_cast<std::size_t>(produced) + 2;
    return NxSuccess;
  }

  ReadableText m_readable;
  char m_local[96];
};

// Reads the value as an interval of kind `code`: through the column's own kind when it has one
// that differs.
NxStatus readInterval(Call& call, std::uint32_t code, SQL_INTERVAL_STRUCT* interval) {
  // Zero when the column is not an interval; the text is then read directly as the target's kind.
  // A column's own kind goes first because a bare number has meaning only in it: 90 from a minute
  // column fetched as hours is read as 90 minutes, and BaseConvertInterval then changes the kind.
  const auto columnCode =
      static_cast<std::uint32_t>(BaseSqlTypeToIntervalCode(call.column.sqlType));
  const std::uint32_t readAs = columnCode != 0 ? columnCode : code;
  IntervalText text;
  // A number stands for the single field of the column's kind, else of the target's.
  if (text.make(call, readAs) != NxSuccess) return NxFailure;
  if (readAs == code) {
    return BaseConvertStringToInterval(code, text.text, static_cast<std::uint32_t>(text.length),
                                       interval);
  }
  SQL_INTERVAL_STRUCT source{};
  if (BaseConvertStringToInterval(readAs, text.text, static_cast<std::uint32_t>(text.length),
                                  &source) != NxSuccess) {
    return NxFailure;
  }
  return BaseConvertInterval(readAs, &source, code, interval);
}

// An interval column's single field as decimal text, for the numeric C types.
NxStatus intervalAsNumber(Call& call, char* digits, SQLLEN* length) {
  // Asks for the column's own kind, so readInterval takes its direct path and no change of kind
  // comes between the text and the digits.
  const auto code = static_cast<std::uint32_t>(BaseSqlTypeToIntervalCode(call.column.sqlType));
  SQL_INTERVAL_STRUCT iv{};
  if (readInterval(call, code, &iv) != NxSuccess) return NxFailure;
  *length = static_cast<SQLLEN>(baseconv::intervalFieldText(code, iv, digits));
  return NxSuccess;
}

// Exact and approximate numeric C types.
NxStatus toNumber(Call& call, InternalType target) {
  // Text, plain numbers and interval fields all arrive here in a form that BaseConvertNum reads.
  // On failure setWritten is not reached, so no length is reported.
  EngineSource source;
  if (source.make(call) != NxSuccess) return NxFailure;
  Scratch scratch;
  SQLLEN produced = 0;
  if (BaseConvertNum(source.type, source.value, source.length, target, fixedTarget(call, scratch),
                     &produced, static_cast<SQLLEN>(call.column.size), call.scale,
                     BaseModeAppBinary, call.flags) != NxSuccess) {
    return NxFailure;
  }
  call.out.setWritten(produced);
  return NxSuccess;
}

// SQL_C_NUMERIC: the value's own precision and scale (negative for trailing zeros unless
// UsePositiveScale), sign 1 positive, the digits as the 128-bit magnitude.
NxStatus toNumericStruct(Call& call) {
  // Works in two steps: the value becomes decimal digits with an exponent, then the digits become
  // the binary magnitude. The structure is built locally and copied at the end, so the
  // application's buffer is untouched on failure and need not be aligned.
  EngineSource source;
  if (source.make(call) != NxSuccess) return NxFailure;
  BaseDecimalDigitRecord record{};
  // An approximate column, or one without a scale, has no precision to check against.
  const bool unchecked =
      baseconv::sqlClassOf(call.column.sqlType) == SqlClass::Approx || call.column.scale > 127;
  record.flags = unchecked ? BaseDigitApproximate : 0;
  if (BaseConvertNum(source.type, source.value, source.length, IT_DIGITS, &record, nullptr,
                     BaseDigitRecordMaxDigits, unchecked ? 0 : call.scale, BaseModeAppText,
                     call.flags) != NxSuccess) {
    return NxFailure;
  }
  std::int32_t precision = record.digitCount;
  // The exponent is the number of digits before the decimal point. 123.45 has digits 12345 and
  // exponent 3, giving scale 2; 1200 held as digits 12 with exponent 4 gives scale -2.
  std::int32_t scale = record.digitCount - record.exponent;
  if (scale < -128 || scale > 127) return baseconv::bufferTooSmall();
  // The range check above allows a scale down to -128, so at most 128 zeros are appended and the
  // extra room is enough for them. Widening that range means enlarging this buffer.
  char digits[BaseDigitRecordMaxDigits + 128];
  std::memcpy(digits, record.digits, static_cast<std::size_t>(precision));
  if (call.settings.usePositiveScale && scale < 0) {
    std::memset(digits + precision, '0', static_cast<std::size_t>(-scale));
    // The scale is negative, so the subtraction adds: digits 12 with scale -2 become 1200 with
    // precision 4 and scale 0.
    precision -= scale;
    scale = 0;
  }
  SQL_NUMERIC_STRUCT numeric{};
  if (BaseConvertNumStringToHexHuge(digits, static_cast<std::uint32_t>(precision), numeric.val) !=
      NxSuccess) {
    return NxFailure;
  }
  numeric.precision = static_cast<SQLCHAR>(precision);
  numeric.scale = static_cast<SQLSCHAR>(scale);
  numeric.sign = (record.flags & BaseDigitNegative) != 0 ? 0 : 1;
  if (call.out.m_buffer != nullptr) std::memcpy(call.out.m_buffer, &numeric, sizeof numeric);
  call.out.setWritten(sizeof numeric);
  return NxSuccess;
}

// Called only for the three date and time C types that dispatch sends to toDateTime, so whatever
// is left is the timestamp.
InternalType dateTarget(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_TYPE_DATE:
      return IT_DATE;
    case SQL_C_TYPE_TIME:
      return IT_TIME;
    default:
      return IT_TIMESTAMP;
  }
}

// SQL_C_TYPE_DATE, TIME and TIMESTAMP. Text of a date column of another kind is read as the
// column's kind first, so that its own form decides what is lost.
NxStatus toDateTime(Call& call) {
  EngineSource source;
  if (source.make(call) != NxSuccess) return NxFailure;
  const InternalType target = dateTarget(call.cType);
  const InternalType columnType = baseconv::dateTypeOf(call.column.sqlType);
  // A timestamp structure has room for the date and time structures too, so it serves for each
  // kind of column.
  TIMESTAMP_STRUCT asColumn{};
  if (source.type == IT_TEXT && columnType != IT_RAW && columnType != target) {
    if (BaseConvertDateTime(IT_TEXT, source.value, source.length, columnType, &asColumn, nullptr, 0,
                            call.scale, BaseModeAppBinary, call.flags) != NxSuccess) {
      return NxFailure;
    }
    // From here on the source is the parsed structure instead of the text, and the conversion
    // below goes from the column's kind to the target's. asColumn is declared outside the block
    // because source.value points at it.
    source.type = columnType;
    source.value = &asColumn;
    source.length = 0;
  }
  Scratch scratch;
  SQLLEN produced = 0;
  if (BaseConvertDateTime(source.type, source.value, source.length, target,
                          fixedTarget(call, scratch), &produced,
                          static_cast<SQLLEN>(call.column.size), call.scale, BaseModeAppBinary,
                          call.flags) != NxSuccess) {
    return NxFailure;
  }
  call.out.setWritten(produced);
  return NxSuccess;
}

// The kind comes from the C type, while readInterval looks at the column's kind itself. The local
// copy keeps a half-read interval out of the application's buffer.
NxStatus toInterval(Call& call) {
  SQL_INTERVAL_STRUCT interval{};
  if (readInterval(call, static_cast<std::uint32_t>(BaseCTypeToIntervalCode(call.cType)),
                   &interval) != NxSuccess) {
    return NxFailure;
  }
  if (call.out.m_buffer != nullptr) std::memcpy(call.out.m_buffer, &interval, sizeof interval);
  call.out.setWritten(sizeof interval);
  return NxSuccess;
}

NxStatus toGuid(Call& call) {
  if (call.out.m_buffer != nullptr && call.out.m_bufferLength < SQLLEN{sizeof(SQLGUID)}) {
    return baseconv::bufferTooSmall();
  }
  SQLGUID guid{};
  // Raw bytes are taken as a GUID only when there are exactly 16 of them. An IT_GUID value may be
  // longer, in which case its first 16 bytes are used, but not shorter.
  if (call.type == IT_GUID || (call.type == IT_RAW && call.length == sizeof guid)) {
    if (call.length < sizeof guid) return baseconv::bufferTooSmall();
    std::memcpy(&guid, call.value, sizeof guid);
  } else {
    ReadableText text;
    if (!baseIsTextType(call.type)) {
      addOdbcError(41);
      return NxFailure;
    }
    if (text.make(call) != NxSuccess || BaseStrToGuid(text.text, text.length, &guid) != NxSuccess) {
      return NxFailure;
    }
  }
  if (call.out.m_buffer != nullptr) std::memcpy(call.out.m_buffer, &guid, sizeof guid);
  call.out.setWritten(sizeof guid);
  return NxSuccess;
}

// SQL_C_BINARY: the bytes as they are for character, binary and GUID columns and whatever the
// driver takes itself; a fixed binary form for the others.
NxStatus toBinary(Call& call) {
  const SqlClass sqlClass = baseconv::sqlClassOf(call.column.sqlType);
  if (sqlClass == SqlClass::Char || sqlClass == SqlClass::WideChar ||
      sqlClass == SqlClass::Binary || sqlClass == SqlClass::Other) {
    return baseconv::deliverBytes(call, false, 0);
  }
  // These bytes are delivered whole or not at all: a buffer that is too short is an error and not
  // a cut, since part of a fixed form has no meaning.
  if (sqlClass == SqlClass::Guid || call.settings.driverTakesBinary) {
    if (call.out.m_buffer != nullptr &&
        call.out.m_bufferLength < static_cast<SQLLEN>(call.length)) {
      return baseconv::bufferTooSmall();
    }
    if (call.out.m_buffer != nullptr) std::memcpy(call.out.m_buffer, call.value, call.length);
    call.out.setWritten(static_cast<SQLLEN>(call.length));
    return NxSuccess;
  }

  // The remaining forms are built in scratch because their size is known only after the
  // conversion; it is compared with the buffer's length before anything is copied out.
  Scratch scratch;
  std::size_t size = 0;
  if (sqlClass == SqlClass::Interval) {
    SQL_INTERVAL_STRUCT interval{};
    if (readInterval(call,
                     static_cast<std::uint32_t>(BaseSqlTypeToIntervalCode(call.column.sqlType)),
                     &interval) != NxSuccess) {
      return NxFailure;
    }
    size = sizeof interval;
    std::memcpy(scratch.bytes, &interval, size);
  } else {
    InternalType form = IT_DOUBLE;
    SQLLEN precision = 0;
    switch (call.column.sqlType) {
      case SQL_BIT:
        form = IT_BIT;
        break;
      case SQL_TINYINT:
        form = call.column.isUnsigned ? IT_UINT8 : IT_SINT8;
        break;
      case SQL_SMALLINT:
        form = call.column.isUnsigned ? IT_UINT16 : IT_SINT16;
        break;
      case SQL_INTEGER:
        form = call.column.isUnsigned ? IT_UINT32 : IT_SINT32;
        break;
      case SQL_REAL:
        form = IT_FLOAT;
        break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
        form = IT_DOUBLE;
        break;
      case SQL_NUMERIC:
      case SQL_DECIMAL:
      case SQL_BIGINT:
        form = IT_PACKED;
        // The column's size is the precision, held to 80, so a size of 100 becomes 80. When the
        // size is 0, SQL_BIGINT gets 20, the digits of the largest unsigned 64-bit value, and the
        // decimal types get 38.
        precision = static_cast<SQLLEN>(std::min<SQLULEN>(call.column.size, 80));
        if (precision == 0) precision = call.column.sqlType == SQL_BIGINT ? 20 : 38;
        break;
      default:
        // Dates, times and timestamps keep the structure of their own kind.
        form = baseconv::dateTypeOf(call.column.sqlType);
        break;
    }
    EngineSource source;
    if (source.make(call) != NxSuccess) return NxFailure;
    SQLLEN produced = 0;
    if (BaseConvertDateTime(source.type, source.value, source.length, form, scratch.bytes,
                            &produced, precision, call.scale, BaseModeAppBinary,
                            call.flags) != NxSuccess) {
      return NxFailure;
    }
    size = static_cast<std::size_t>(produced);
  }
  if (call.out.m_buffer != nullptr) {
    if (call.out.m_bufferLength < static_cast<SQLLEN>(size)) return baseconv::bufferTooSmall();
    std::memcpy(call.out.m_buffer, scratch.bytes, size);
  }
  call.out.setWritten(static_cast<SQLLEN>(size));
  return NxSuccess;
}

// Expects a C type that resolveCType has been through, hence no case for SQL_C_DEFAULT. The
// interval types are recognised by their code before the rest is treated as numbers, where the
// column's signedness settles the plain integer types.
NxStatus dispatch(Call& call) {
  switch (call.cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
      return baseconv::toText(call);
    case SQL_C_BINARY:
      return toBinary(call);
    case SQL_C_NUMERIC:
      return toNumericStruct(call);
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
      return toDateTime(call);
    case SQL_C_GUID:
      return toGuid(call);
    default:
      if (BaseCTypeToIntervalCode(call.cType) != 0) return toInterval(call);
      return toNumber(call, baseconv::numberFormOf(call.cType, call.column.isUnsigned));
  }
}

// Appends the column's message to every record posted on `list` from position `from` on.
void appendColumnMessage(NxErrorList* list, std::uint32_t from, std::uint16_t message,
                         std::int32_t column) {
  // Message 0 stands for no column message. `from` is the number of records before the conversion,
  // which is also the position of the first new one: with 2 before and 3 now, only position 2 is
  // extended.
  if (list == nullptr || message == 0) return;
  for (std::uint32_t position = from; position < list->count(); ++position) {
    errAppendMessageAt(message, position) << column;
  }
}

// Exactly one of the two ODBC version flags is set, along with the direction towards the
// application.
std::uint32_t engineFlags(const BaseConvertSettings& settings) {
  return (settings.odbc2 ? BaseConvOdbc2 : BaseConvOdbc3) | BaseConvToApp;
}

// The length of a value: SQL_NTS measures terminated text.
NxStatus valueBytes(const void* value, SQLLEN valueLength, InternalType type, std::size_t* bytes) {
  // Tested before SQL_NTS, so a null pointer has length 0 and is not searched for a terminator.
  if (value == nullptr || valueLength == 0) {
    *bytes = 0;
  } else if (valueLength == SQL_NTS) {
    // Two-byte text ends at a pair of zero bytes, looked for in steps of two, because ASCII
    // characters have one zero byte in each pair. The result is in bytes without the terminator:
    // AB gives 4.
    if (type == IT_UCS2 || type == IT_WIDE) {
      const auto* p = static_cast<const unsigned char*>(value);
      std::size_t n = 0;
      while (p[n] != 0 || p[n + 1] != 0) n += 2;
      *bytes = n;
    } else {
      *bytes = std::strlen(static_cast<const char*>(value));
    }
  } else if (valueLength < 0) {
    addOdbcError(82);
    return NxFailure;
  } else {
    *bytes = static_cast<std::size_t>(valueLength);
  }
  return NxSuccess;
}

NxStatus convertNull(const BaseColumnInfo& column, const BaseConvertSettings& settings,
                     SQLSMALLINT cType, BaseOutString& out, BasePieceState* piece) {
  // NULL needs neither the conversion check nor a value, only the C type, which decides the
  // character size passed to setNull: 2 for SQL_C_WCHAR in UCS-2 form, otherwise 1. The piece
  // state is marked exhausted because nothing is left to fetch.
  const SQLSMALLINT c = baseconv::resolveCType(cType, column.sqlType, settings.ansiApplication);
  const bool wide = c == SQL_C_WCHAR && baseTextFormOfMode(settings.modes.mode2) == BaseTextUcs2;
  if (out.setNull(wide ? 2 : 1) != NxSuccess) return NxFailure;
  if (piece != nullptr) piece->exhausted = true;
  return NxSuccess;
}

// Long values into SQL_C_CHAR and SQL_C_BINARY: copied as they are, raw bytes as hexadecimal
// text; a cut names the column.
NxStatus dispatchHuge(Call& call) {
  // Only SQL_C_CHAR and SQL_C_BINARY arrive here, since BaseConvertInternalToCHuge sends the
  // others the ordinary way. Text is delivered with the same form as source and target, so its
  // encoding stays as it is.
  if (call.cType == SQL_C_BINARY) return baseconv::deliverBytes(call, true, 6008);
  if (call.type == IT_RAW) return baseconv::deliverHex(call, BaseTextAnsi, 1, true, 6008);
  const BaseTextForm form = baseDriverTextForm(call.type, call.settings.modes);
  return baseconv::deliverText(call, form, form, 1, true, 6008);
}

NxStatus convert(const BaseColumnInfo& column, const BaseConvertSettings& settings,
                 SQLSMALLINT cType, BaseOutString& out, const void* value, SQLLEN valueLength,
                 InternalType internalType, bool convertCodePage, BasePieceState* piece,
                 bool huge) {
  // NULL has to be handled first: SQL_NULL_DATA is negative, and valueBytes would refuse it as a
  // bad length.
  if (valueLength == SQL_NULL_DATA) return convertNull(column, settings, cType, out, piece);
  const SQLSMALLINT c = baseconv::resolveCType(cType, column.sqlType, settings.ansiApplication);
  if (c == SQL_ARD_TYPE) {
    addOdbcError(62);
    return NxFailure;
  }
  if (BaseCheckSqlToCConversion(column.number, column.sqlType, c) != NxSuccess) {
    return NxFailure;
  }
  // A negative buffer length matters only when there is a buffer; a call that wants just the
  // length passes.
  if (out.m_buffer != nullptr && out.m_bufferLength < 0) {
    addOdbcError(82);
    return NxFailure;
  }
  std::size_t bytes = 0;
  if (valueBytes(value, valueLength, internalType, &bytes) != NxSuccess) return NxFailure;
  // The fields are filled by position, so this list must follow the order in which Call declares
  // them.
  Call call{column,
            settings,
            c,
            out,
            static_cast<const unsigned char*>(value),
            bytes,
            internalType,
            convertCodePage,
            piece,
            engineFlags(settings),
            baseconv::engineScale(column.scale)};
  if (huge) return dispatchHuge(call);
  if (dispatch(call) != NxSuccess) return NxFailure;
  // A value delivered in one go is finished after this call. pieceKept tells that the piece state
  // was already looked after and must not be overwritten. The huge path has returned before this
  // point.
  if (piece != nullptr && !call.pieceKept) piece->exhausted = true;
  return NxSuccess;
}

}  // namespace

// Gathers what conversions need from the connection and its environment, so m_env must be set. The
// flags are worked out here once, and a later change on the connection does not reach settings
// already made.
BaseConvertSettings baseConvertSettings(BaseConnection& connection, std::uint16_t columnMessage) {
  BaseConvertSettings settings;
  settings.modes = connection.m_unicodeInfo;
  settings.workArounds = connection.m_workArounds;
  settings.usePositiveScale = connection.m_usePositiveScale != 0;
  settings.odbc2 = connection.m_env->isOdbc2();
  settings.ansiApplication = (connection.m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  settings.columnMessage = columnMessage;
  return settings;
}

NxStatus BaseConvertInternalToC(const BaseColumnInfo& column, const BaseConvertSettings& settings,
                                SQLSMALLINT cType, BaseOutString& out, const void* value,
                                SQLLEN valueLength, InternalType internalType, bool convertCodePage,
                                BasePieceState* piece) {
  // The fast path either finishes the conversion or leaves it to convert, which starts again from
  // the original arguments. On success no column message is added.
  if (baseconv::convertFast({column.sqlType, column.isUnsigned}, cType, out, value, valueLength,
                            internalType, piece)) {
    return NxSuccess;
  }
  NxErrorList* list = NxErrorKeeper::currentList();
  // Counted just before convert runs, so records from earlier calls keep their text. The messages
  // are appended whatever the status, which gives warnings of a successful conversion their column
  // as well.
  const std::uint32_t before = list != nullptr ? list->count() : 0;
  const NxStatus status = convert(column, settings, cType, out, value, valueLength, internalType,
                                  convertCodePage, piece, false);
  appendColumnMessage(list, before, settings.columnMessage, column.number);
  return status;
}

NxStatus BaseConvertInternalToCHuge(const BaseColumnInfo& column,
                                    const BaseConvertSettings& settings, SQLSMALLINT cType,
                                    BaseOutString& out, const void* value, SQLLEN valueLength,
                                    InternalType internalType, BasePieceState* piece) {
  // Resolved here first because SQL_C_DEFAULT may turn out to be one of the two types that the
  // long path handles. NULL and all other types take the ordinary route, without code page
  // conversion.
  const SQLSMALLINT c = baseconv::resolveCType(cType, column.sqlType, settings.ansiApplication);
  if (valueLength == SQL_NULL_DATA || (c != SQL_C_CHAR && c != SQL_C_BINARY)) {
    return BaseConvertInternalToC(column, settings, cType, out, value, valueLength, internalType,
                                  false, piece);
  }
  return convert(column, settings, c, out, value, valueLength, internalType, false, piece, true);
}

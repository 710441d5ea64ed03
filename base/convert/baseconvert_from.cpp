// Conversion of application values into internal forms: the value read from the application's
// buffer by its C type and length, the checks of dates, times and SQL_C_BINARY sizes, intervals
// and wide text made ready for the SQL type, and the message that names a value that is no
// valid value of its type.
#include "convert/baseconvert_from.h"

#include <algorithm>
#include <cstring>

#include "convert/baseconvert_from_internal.h"
#include "convert/baseconvert_internal.h"
#include "convert/basectype.h"
#include "convert/basedate.h"
#include "diagnostics/baseerr.h"
#include "convert/baseinterval.h"
#include "convert/basenum.h"
#include "errors/err.h"
#include "memory/ram.h"

namespace baseconvfrom {

Work::~Work() { ramFreeIfSet(m_owned); }

unsigned char* Work::get(std::size_t bytes) {
  if (bytes <= sizeof m_local) return m_local;
  ramFreeIfSet(m_owned);
  m_owned = static_cast<unsigned char*>(ramAlloc(bytes));
  if (m_owned == nullptr) NxErrorKeeper::addMemoryError();
  return m_owned;
}

}  // namespace baseconvfrom

namespace {

using baseconv::SqlClass;
using baseconvfrom::Call;
using baseconvfrom::Source;

// Bytes a fixed-size C type occupies; 0 for the variable ones (SQL_C_CHAR, SQL_C_WCHAR,
// SQL_C_BINARY) and unknown codes.
std::size_t fixedSizeOf(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_NUMERIC:
      return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_TYPE_DATE:
      return sizeof(DATE_STRUCT);
    case SQL_C_TYPE_TIME:
      return sizeof(TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
      return sizeof(TIMESTAMP_STRUCT);
    case SQL_C_GUID:
      return sizeof(SQLGUID);
    default:
      break;
  }
  if (BaseCTypeToIntervalCode(cType) != 0) return sizeof(SQL_INTERVAL_STRUCT);
  switch (baseconv::numberFormOf(cType, false)) {
    case IT_BIT:
    case IT_SINT8:
    case IT_UINT8:
      return 1;
    case IT_SINT16:
    case IT_UINT16:
      return 2;
    case IT_SINT32:
    case IT_UINT32:
    case IT_FLOAT:
      return 4;
    case IT_SINT64:
    case IT_UINT64:
    case IT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

bool isDataAtExec(SQLLEN length) {
  return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

NxStatus invalidLength(const Call& call) {
  addOdbcError(82, 6001) << call.param.number;
  return NxFailure;
}

// The bytes of a variable-length value: the length given, or with SQL_NTS up to the terminator
// (a 16-bit unit for UCS-2 text).
NxStatus variableLength(const Call& call, const void* value, SQLLEN valueLength, bool ucs2,
                        std::size_t* bytes) {
  if (valueLength == SQL_NTS && call.cType != SQL_C_BINARY) {
    *bytes =
        value == nullptr ? 0 : baseTerminatedTextBytes(ucs2 ? BaseTextUcs2 : BaseTextAnsi, value);
    return NxSuccess;
  }
  if (valueLength < 0) return invalidLength(call);
  *bytes = static_cast<std::size_t>(valueLength);
  return NxSuccess;
}

bool isCharacterColumn(SqlClass c) { return c == SqlClass::Char || c == SqlClass::WideChar; }

// A date, time or timestamp structure (in its C type, or as SQL_C_BINARY bytes) that does not
// exist or has a field out of range: for a character column 37, otherwise 36 for an ODBC 3
// application and 37 for an ODBC 2 one; a timestamp whose date does not exist is always 36.
NxStatus checkDateTime(const Call& call) {
  const bool character = isCharacterColumn(baseconv::sqlClassOf(call.sqlType));
  const std::uint16_t fieldIndex = character || !call.odbc3 ? 37 : 36;
  std::uint16_t index = 0;
  switch (call.source.type) {
    case IT_DATE: {
      DATE_STRUCT d;
      std::memcpy(&d, call.source.bytes, sizeof d);
      if (!baseIsValidDate(d.year, d.month, d.day)) index = fieldIndex;
      break;
    }
    case IT_TIME: {
      TIME_STRUCT t;
      std::memcpy(&t, call.source.bytes, sizeof t);
      if (t.hour > 23 || t.minute > 59 || t.second > 59) index = fieldIndex;
      break;
    }
    default: {
      TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, call.source.bytes, sizeof ts);
      if (!baseIsValidDate(ts.year, ts.month, ts.day)) {
        index = 36;
      } else if (ts.hour > 23 || ts.minute > 59 || ts.second > 59 || ts.fraction > 999999999) {
        index = fieldIndex;
      }
      break;
    }
  }
  if (index == 0) return NxSuccess;
  addOdbcError(index);
  return NxFailure;
}

// An interval structure for a character column becomes its literal (leading precision from the
// column size, fraction digits from the scale); for an exact numeric column, the number of its
// single field; for an interval column it stays a structure.
NxStatus intervalSource(Call& call) {
  SQL_INTERVAL_STRUCT iv;
  std::memcpy(&iv, call.source.bytes, sizeof iv);
  const auto code = static_cast<std::uint32_t>(BaseCTypeToIntervalCode(call.cType));
  const SqlClass sqlClass = baseconv::sqlClassOf(call.sqlType);
  Source& s = call.source;
  if (isCharacterColumn(sqlClass)) {
    unsigned char* text = call.work.get(BaseIntervalTextSize);
    std::uint32_t n = 0;
    const auto columnSize =
        static_cast<std::int32_t>(std::min<SQLULEN>(call.param.size, INT32_MAX));
    if (BaseConvertIntervalToString(code, &iv, reinterpret_cast<char*>(text), BaseIntervalTextSize,
                                    columnSize, call.scale, &n) != NxSuccess) {
      return NxFailure;
    }
    s = Source{IT_TEXT, text, n};
  } else if (sqlClass == SqlClass::Exact) {
    unsigned char* text = call.work.get(24);
    s = Source{IT_TEXT, text, baseconv::intervalFieldText(code, iv, reinterpret_cast<char*>(text))};
  } else {
    s.interval = true;
    s.intervalCode = code;
  }
  return NxSuccess;
}

// The binary form ODBC gives an SQL type's value in SQL_C_BINARY data: text, bytes, or a fixed
// form of `size` bytes.
struct BinaryForm {
  InternalType type = IT_RAW;
  std::size_t size = 0;
  bool variable = false;  // text or bytes of at most the column size
  bool exists = true;
};

BinaryForm binaryFormOf(const Call& call) {
  const bool u = call.param.isUnsigned;
  const std::size_t columnSize =
      static_cast<std::size_t>(std::min<SQLULEN>(call.param.size, SIZE_MAX / 2));
  switch (call.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return {IT_TEXT, columnSize, true};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return {IT_RAW, columnSize, true};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return {IT_PACKED, columnSize / 2 + 1};
    case SQL_BIGINT:
      return {IT_PACKED, u ? 11u : 10u};  // 19 digits, 20 unsigned
    case SQL_INTEGER:
      return {u ? IT_UINT32 : IT_SINT32, 4};
    case SQL_SMALLINT:
      return {u ? IT_UINT16 : IT_SINT16, 2};
    case SQL_TINYINT:
      return {u ? IT_UINT8 : IT_SINT8, 1};
    case SQL_BIT:
      return {IT_BIT, 1};
    case SQL_REAL:
      return {IT_FLOAT, 4};
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {IT_DOUBLE, 8};
    case SQL_GUID:
      return {IT_GUID, 16};
    default: {
      const InternalType date = baseconv::dateTypeOf(call.sqlType);
      if (date == IT_RAW) return {IT_RAW, 0, false, false};
      return {date, date == IT_TIMESTAMP ? 16u : 6u};
    }
  }
}

// SQL_C_BINARY: bytes the driver takes as they are (at most its capacity), else the SQL type's
// binary form, whose size must match. *done tells that the value is written.
NxStatus binarySource(Call& call, bool* done) {
  Source& s = call.source;
  const BinaryForm form = binaryFormOf(call);
  if (call.settings.driverTakesBinary || !form.exists) {
    std::size_t n = s.length;
    if (call.capacity > 0) n = std::min(n, static_cast<std::size_t>(call.capacity));
    *done = true;
    return baseconvfrom::putFixed(call, s.bytes, n);
  }
  if (form.variable) {
    if (s.length > form.size) {
      if (call.odbc3) {
        addOdbcError(32);
        return NxFailure;
      }
      addOdbcWarning(4);
      s.length = form.size;
    }
    s.type = form.type;
    // Text for a wide column is taken in the target's own form: nothing converts it.
    if (form.type == IT_TEXT) {
      s.form = baseconv::sqlClassOf(call.sqlType) == SqlClass::WideChar
                   ? baseconvfrom::targetForm(call)
                   : BaseTextAnsi;
    }
    return NxSuccess;
  }
  // A packed decimal may be shorter than its precision asks when a digit record is wanted; no
  // other form may be shorter, or it could not be read.
  const bool shortAllowed = form.type == IT_PACKED && call.target == IT_DIGITS;
  if (s.length > form.size || (s.length < form.size && !shortAllowed) || s.length == 0) {
    addOdbcError(34, 6050) << static_cast<std::uint32_t>(form.size)
                           << static_cast<std::uint32_t>(
                                  std::min<std::size_t>(s.length, UINT32_MAX));
    return NxFailure;
  }
  s.type = form.type;
  return NxSuccess;
}

// The value as the application's buffer holds it.
NxStatus readSource(Call& call, const void* value, SQLLEN valueLength) {
  Source& s = call.source;
  // An empty value may come without a buffer; the readers still get a text to look at.
  s.bytes = value != nullptr ? static_cast<const unsigned char*>(value)
                             : reinterpret_cast<const unsigned char*>("");
  const std::size_t fixed = fixedSizeOf(call.cType);
  if (fixed != 0) {
    if (value == nullptr) {
      addOdbcError(66);
      return NxFailure;
    }
    s.length = fixed;
  } else {
    const BaseTextForm wideForm = baseTextFormOfMode(call.modes.mode2);
    const bool ucs2 = call.cType == SQL_C_WCHAR && wideForm == BaseTextUcs2;
    if (variableLength(call, value, valueLength, ucs2, &s.length) != NxSuccess) return NxFailure;
    if (value == nullptr && s.length > 0) {
      addOdbcError(66);
      return NxFailure;
    }
    if (call.cType == SQL_C_WCHAR) s.form = wideForm;
  }
  switch (call.cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
      s.type = IT_TEXT;
      break;
    case SQL_C_BINARY:
      s.type = IT_RAW;
      break;
    case SQL_C_GUID:
      s.type = IT_GUID;
      break;
    case SQL_C_TYPE_DATE:
      s.type = IT_DATE;
      break;
    case SQL_C_TYPE_TIME:
      s.type = IT_TIME;
      break;
    case SQL_C_TYPE_TIMESTAMP:
      s.type = IT_TIMESTAMP;
      break;
    case SQL_C_NUMERIC: {
      // The digits of the magnitude with the structure's scale; negative when the sign is 0.
      SQL_NUMERIC_STRUCT numeric;
      std::memcpy(&numeric, value, sizeof numeric);
      auto* record =
          reinterpret_cast<BaseDecimalDigitRecord*>(call.work.get(sizeof(BaseDecimalDigitRecord)));
      char digits[BaseHugeDigitsSize];
      const std::uint32_t count = BaseConvertHexHugeToNumString(numeric.val, digits);
      record->digitCount = static_cast<std::int16_t>(count);
      record->exponent =
          static_cast<std::int16_t>(static_cast<std::int32_t>(count) - numeric.scale);
      record->flags = numeric.sign == 0 ? BaseDigitNegative : 0;
      std::memcpy(record->digits, digits, count);
      s = Source{IT_DIGITS, reinterpret_cast<const unsigned char*>(record), 8 + count};
      break;
    }
    default:
      s.type = baseconv::numberFormOf(call.cType, call.param.isUnsigned);
      break;
  }
  return NxSuccess;
}

// Wide text for a column that is not wide: 8-bit text first (with code-page conversion, and
// always when it must be read as a value).
NxStatus narrowSource(Call& call) {
  Source& s = call.source;
  if (s.type != IT_TEXT || s.form == BaseTextAnsi) return NxSuccess;
  const SqlClass sqlClass = baseconv::sqlClassOf(call.sqlType);
  if (sqlClass == SqlClass::WideChar) return NxSuccess;
  if (sqlClass == SqlClass::Char && !call.convertCodePage) {
    s.form = BaseTextAnsi;
    return NxSuccess;
  }
  const char* text = nullptr;
  std::size_t length = 0;
  if (baseconvfrom::engineValue(s, call.work, &text, &length) != NxSuccess) return NxFailure;
  s = Source{IT_TEXT, reinterpret_cast<const unsigned char*>(text), length};
  return NxSuccess;
}

NxStatus convert(Call& call, const void* value, SQLLEN valueLength) {
  if (BaseCheckCToSqlConversion(call.param.number, call.cType, call.param.sqlType) != NxSuccess) {
    return NxFailure;
  }
  if (isDataAtExec(valueLength)) return invalidLength(call);
  if (call.out == nullptr || call.outSize < 0) {
    addOdbcError(66);
    return NxFailure;
  }
  if (readSource(call, value, valueLength) != NxSuccess) return NxFailure;
  if (BaseCTypeToIntervalCode(call.cType) != 0 && intervalSource(call) != NxSuccess) {
    return NxFailure;
  }
  if (call.cType == SQL_C_BINARY) {
    bool done = false;
    if (binarySource(call, &done) != NxSuccess) return NxFailure;
    if (done) return NxSuccess;
  }
  if (baseconv::isDateType(call.source.type) && checkDateTime(call) != NxSuccess) {
    return NxFailure;
  }
  if (narrowSource(call) != NxSuccess) return NxFailure;
  if (call.source.type == IT_TEXT && call.source.form == BaseTextAnsi) {
    call.shown = reinterpret_cast<const char*>(call.source.bytes);
    call.shownLength = call.source.length;
  }
  return baseconvfrom::convertBySqlType(call);
}

// Appends the value to every record of a text that is no valid value (22018) posted from
// position `from` on: at most 40 bytes of it, whole characters, control characters shown as
// "?", and "..." when it is longer.
void nameInvalidValue(NxErrorList* list, std::uint32_t from, const Call& call) {
  if (list == nullptr || call.shown == nullptr) return;
  constexpr std::size_t kShown = 40;
  char shown[kShown + 4];
  const auto* text = reinterpret_cast<const unsigned char*>(call.shown);
  const unsigned char* end = text + call.shownLength;
  std::size_t n = 0;
  while (text + n < end) {
    const std::size_t step = baseTextCharBytes(BaseTextAnsi, text + n, end);
    if (n + step > kShown) break;
    for (std::size_t i = 0; i < step; ++i) {
      const unsigned char ch = text[n + i];
      shown[n + i] = ch < 0x20 || ch == 0x7F ? '?' : static_cast<char>(ch);
    }
    n += step;
  }
  std::size_t length = n;
  if (text + n < end) {
    std::memcpy(shown + length, "...", 3);
    length += 3;
  }
  const NxSubString value(shown, static_cast<std::uint32_t>(length));
  for (std::uint32_t position = from; position < list->count(); ++position) {
    auto* record = dynamic_cast<BaseError*>(list->errorAt(position));
    if (record != nullptr && std::strcmp(record->sqlState(), "22018") == 0) {
      errAppendMessageAt(6089, position) << value;
    }
  }
}

}  // namespace

InternalType BaseInternalTypeOfSqlType(SQLSMALLINT sqlType, bool isUnsigned) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      return IT_TEXT;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return IT_WIDE;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return IT_DIGITS;
    case SQL_INTEGER:
      return isUnsigned ? IT_UINT32 : IT_SINT32;
    case SQL_SMALLINT:
      return isUnsigned ? IT_UINT16 : IT_SINT16;
    case SQL_TINYINT:
      return isUnsigned ? IT_UINT8 : IT_SINT8;
    case SQL_BIGINT:
      return isUnsigned ? IT_UINT64 : IT_SINT64;
    case SQL_BIT:
      return IT_BIT;
    case SQL_REAL:
      return IT_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return IT_DOUBLE;
    case SQL_GUID:
      return IT_GUID;
    default: {
      const InternalType date = baseconv::dateTypeOf(sqlType);
      if (date != IT_RAW) return date;
      return BaseSqlTypeToIntervalCode(sqlType) != 0 ? IT_TEXT : IT_RAW;
    }
  }
}

NxStatus BaseConvertCToInternal(const BaseColumnInfo& param, SQLSMALLINT cType,
                                const BaseConvertSettings& settings, const void* value,
                                SQLLEN valueLength, const BaseInternalTarget& target,
                                bool convertCodePage) {
  if (valueLength == SQL_NULL_DATA || valueLength == SQL_DEFAULT_PARAM) {
    if (target.length != nullptr) *target.length = valueLength;
    return NxSuccess;
  }
  // Targets 21 and 22 name the wide form: they are written as 19 in that form, and character
  // columns then take wide text.
  nxUnicodeInfo modes = settings.modes;
  InternalType targetType = target.type;
  if (targetType == IT_UCS2 || targetType == IT_UTF8) {
    modes.mode1 = targetType == IT_UCS2 ? 1 : 2;
    targetType = IT_WIDE;
  }
  SQLSMALLINT sqlType = param.sqlType;
  if (targetType == IT_WIDE) {
    if (sqlType == SQL_CHAR) sqlType = SQL_WCHAR;
    if (sqlType == SQL_VARCHAR) sqlType = SQL_WVARCHAR;
    if (sqlType == SQL_LONGVARCHAR) sqlType = SQL_WLONGVARCHAR;
  }
  const bool odbc3 = !settings.odbc2;
  Call call{param,
            settings,
            modes,
            baseconv::resolveCType(cType, param.sqlType, settings.ansiApplication),
            sqlType,
            targetType,
            static_cast<unsigned char*>(target.buffer),
            target.size,
            target.length,
            target.capacity,
            convertCodePage,
            (odbc3 ? BaseConvOdbc3 : BaseConvOdbc2) | BaseConvToServer,
            baseconv::engineScale(param.scale),
            odbc3,
            {},
            nullptr,
            0,
            {}};
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t before = list != nullptr ? list->count() : 0;
  const NxStatus status = convert(call, value, valueLength);
  if (status != NxSuccess) nameInvalidValue(list, before, call);
  return status;
}

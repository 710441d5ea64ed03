// The Informix statement's parameter binding: each application value into the value slot the
// bind block sends (the parameter's entry of paramValues), in the slot type its SQL type and the
// server's description of the parameter choose.
//
// A slot is set up at the first bind after the prepare and again whenever the parameter's SQL
// type, size, precision or scale differ from those it was set up for (an application may bind
// anew between executions); its buffers are kept across the sets of an array and across
// executions. The slot keeps in driverUse what it was set up for: [0] the SQL type (with a mark
// bit), [1] the column size, [2] precision and scale, [3] the server's description of the
// parameter (0 while not noted; see InfStatement::noteDescription).
//
// Long values (BYTE, TEXT, smart large objects, and long or binary values for a character
// column) are gathered by infbind_long.cpp.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "connection/baseconn.h"
#include "convert/baseconvert_from.h"
#include "convert/basenum_digits.h"
#include "convert/basetext.h"
#include "descriptor/basecolumn.h"
#include "errors/err.h"
#include "infconn.h"
#include "infdesc.h"
#include "infstmt.h"
#include "infvalues.h"
#include "memory/ram.h"
#include "sqli_column.h"
#include "sqli_values.h"
#include "text/numtext.h"

namespace {

constexpr std::uint16_t STATE_TRUNCATED = 4;           // 01004, ODBC 2
constexpr std::uint16_t STATE_TOO_LONG = 32;           // 22001
constexpr std::uint16_t STATE_OUT_OF_RANGE = 34;       // 22003
constexpr std::uint16_t STATE_BAD_CHARACTER = 41;      // 22018
constexpr std::uint16_t STATE_DATETIME_OVERFLOW = 37;  // 22008
constexpr std::uint16_t STATE_NOT_BOUND = 15;          // 07002
constexpr std::uint16_t STATE_RESTRICTED_TYPE = 17;    // 07006
constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
constexpr std::uint16_t MSG_TYPE_NOT_SUPPORTED = 1207;
constexpr std::uint16_t MSG_PARAMETER_NOT_BOUND = 6012;

constexpr std::uintptr_t SET_UP_MARK = 0x10000;
constexpr std::uint32_t LONG_LIMIT = 0x7FFFFFFF;
// The Julian day number of 1899-12-31, day 0 of an Informix DATE.
constexpr std::uint32_t DATE_ORIGIN = 2415020;

// The length word of each interval SQL type (101 to 113): digits x 256 + first field x 16 +
// last field.
constexpr std::uint16_t INTERVAL_WORDS[] = {2304, 2338, 2372, 2406, 2440, 3759, 2818,
                                            2886, 3400, 5199, 2920, 4719, 4239};

// The slot a parameter's SQL type takes: its type, length word and value size. False for an SQL
// type without an Informix form.
struct SlotForm {
  std::uint16_t type;
  std::int32_t length;
  std::uint32_t size;
};

// The most bytes `characters` characters take in the 8-bit form (the application's code page).
std::uint32_t wideSlotBytes(std::uint32_t characters) {
  const std::size_t bound =
      baseTextOutputBound(BaseTextUcs2, BaseTextAnsi, 2 * std::size_t{characters});
  return bound > LONG_LIMIT - 1 ? LONG_LIMIT - 1 : static_cast<std::uint32_t>(bound);
}

// The characters of 8-bit text in the application's code page.
std::uint64_t charactersOf(const char* text, std::size_t bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = at + bytes;
  std::uint64_t count = 0;
  while (at < end) {
    at += baseTextCharBytes(BaseTextAnsi, at, end);
    ++count;
  }
  return count;
}

// `column` is what the server described the parameter's column as, `columnBytes` the most
// bytes a VARCHAR, NVARCHAR or LVARCHAR column holds (0: no such column, or a statement whose
// description may name a column a value is only compared with).
bool slotFormOf(const BaseIPDRecord& record, std::uint16_t described,
                InfStatement::ParamColumn column, std::uint32_t columnBytes, SlotForm* form) {
  using Column = InfStatement::ParamColumn;
  const std::uint8_t base = sqliBaseType(described);
  const auto columnSize = static_cast<std::uint32_t>(
      record.m_length > LONG_LIMIT - 1 ? LONG_LIMIT - 1 : record.m_length);
  // A wide type's size counts characters: its slot holds that many in their 8-bit form.
  const std::uint32_t wideBytes = wideSlotBytes(columnSize);
  // A character slot holds no more than its column: a longer value is refused (22001) by the
  // conversion rather than cut by the server.
  const auto within = [columnBytes](std::uint32_t bytes) {
    return columnBytes > 0 && columnBytes < bytes ? columnBytes : bytes;
  };
  const std::uint16_t varying =
      base == SQLI_LVARCHAR || base == SQLI_NVARCHAR ? base : std::uint16_t{SQLI_VARCHAR};
  if (baseIsLengthType(record.m_type)) {
    // A long value takes the form of its column, whatever the application declared.
    switch (column) {
      case Column::SmartLob:
        *form = {SQLI_UDT_FIXED, 56, SQLI_BLOB_DESCRIPTOR_SIZE};
        return true;
      case Column::Text:
        *form = {SQLI_TEXT, 56, SQLI_BLOB_DESCRIPTOR_SIZE};
        return true;
      case Column::Byte:
        *form = {SQLI_BYTE, 56, SQLI_BLOB_DESCRIPTOR_SIZE};
        return true;
      case Column::Character:
        // A long or binary value is gathered first; its text then sizes the slot.
        if (InfStatement::gathersCharacterValue(column, record.m_type)) {
          *form = {varying, 1, 1};
          return true;
        }
        break;
      case Column::Other:
        break;
    }
  }
  switch (record.m_type) {
    case SQL_CHAR:
      *form = {SQLI_CHAR, static_cast<std::int32_t>(within(columnSize) + 1),
               within(columnSize) + 1};
      return true;
    case SQL_WCHAR:
      *form = {SQLI_CHAR, static_cast<std::int32_t>(within(wideBytes) + 1), within(wideBytes) + 1};
      return true;
    case SQL_VARCHAR:
    case SQL_WVARCHAR: {
      const std::uint32_t bytes = within(record.m_type == SQL_WVARCHAR ? wideBytes : columnSize);
      *form = {varying, static_cast<std::int32_t>(bytes + 1), bytes + 1};
      return true;
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      *form = {base == SQLI_MONEY ? std::uint16_t{SQLI_MONEY} : std::uint16_t{SQLI_DECIMAL},
               record.m_precision * 256 + record.m_scale, sizeof(SQLIDecimal)};
      return true;
    case SQL_INTEGER:
      *form = {base == SQLI_SERIAL ? std::uint16_t{SQLI_SERIAL} : std::uint16_t{SQLI_INTEGER}, 4,
               4};
      return true;
    case SQL_SMALLINT:
    case SQL_TINYINT:
      *form = {SQLI_SMALLINT, 2, 2};
      return true;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      *form = base == SQLI_FLOAT ? SlotForm{SQLI_FLOAT, 8, 8}
                                 : SlotForm{SQLI_DECIMAL, 4351, sizeof(SQLIDecimal)};
      return true;
    case SQL_REAL:
      *form = base == SQLI_SMALLFLOAT ? SlotForm{SQLI_SMALLFLOAT, 4, 4}
                                      : SlotForm{SQLI_DECIMAL, 2303, sizeof(SQLIDecimal)};
      return true;
    case SQL_TYPE_DATE:
      *form = {SQLI_DATE, 4, 4};
      return true;
    case SQL_TYPE_TIME:
      *form = {SQLI_DATETIME, record.m_precision == 14 ? 2927 : 1642, sizeof(SQLIDateTime)};
      return true;
    case SQL_TYPE_TIMESTAMP: {
      std::int32_t word = 4879;
      if (record.m_precision == 13) word = 2566;
      if (record.m_precision == 16) word = 3080;
      if (record.m_precision == 19) word = 3594;
      *form = {SQLI_DATETIME, word, sizeof(SQLIDateTime)};
      return true;
    }
    case SQL_BIT:
      *form = {SQLI_BOOLEAN, 1, 1};
      return true;
    case SQL_BIGINT:
      *form = {base == SQLI_SERIAL8 ? std::uint16_t{SQLI_SERIAL8} : std::uint16_t{SQLI_INT8}, 12,
               sizeof(SQLIInt8)};
      return true;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
      *form = {SQLI_BYTE, 56, SQLI_BLOB_DESCRIPTOR_SIZE};
      return true;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      *form = {SQLI_TEXT, 56, SQLI_BLOB_DESCRIPTOR_SIZE};
      return true;
    default:
      if (record.m_type >= SQL_INTERVAL_YEAR && record.m_type <= SQL_INTERVAL_MINUTE_TO_SECOND) {
        *form = {SQLI_INTERVAL, INTERVAL_WORDS[record.m_type - SQL_INTERVAL_YEAR],
                 sizeof(SQLIInterval)};
        return true;
      }
      return false;
  }
}

std::uintptr_t precisionScale(const BaseIPDRecord& record) {
  return (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(record.m_precision)) << 16) |
         static_cast<std::uint16_t>(record.m_scale);
}

// The digit record as a base-100 DECIMAL: the point moved to an even position, the digits paired.
void digitsToDecimal(const BaseDecimalDigitRecord& digits, SQLIDecimal* out) {
  std::memset(out, 0, sizeof *out);
  char chars[BaseDigitRecordMaxDigits + 2];
  std::int32_t count = digits.digitCount;
  if (count < 0) count = 0;
  if (count > static_cast<std::int32_t>(BaseDigitRecordMaxDigits)) count = BaseDigitRecordMaxDigits;
  std::int32_t point = digits.exponent;
  std::int32_t n = 0;
  if ((point & 1) != 0) {
    chars[n++] = '0';
    ++point;
  }
  std::memcpy(chars + n, digits.digits, static_cast<std::size_t>(count));
  n += count;
  if ((n & 1) != 0) chars[n++] = '0';
  out->sign = (digits.flags & BaseDigitNegative) != 0 ? 0 : 1;
  out->exponent = static_cast<std::int16_t>(point / 2);
  std::int32_t pairs = n / 2;
  if (pairs > SQLIDecimal::MAX_DIGITS) pairs = SQLIDecimal::MAX_DIGITS;
  for (std::int32_t i = 0; i < pairs; ++i) {
    out->digits[i] =
        static_cast<std::uint8_t>((chars[2 * i] - '0') * 10 + (chars[2 * i + 1] - '0'));
  }
  while (pairs > 0 && out->digits[pairs - 1] == 0) --pairs;
  out->digitCount = static_cast<std::int16_t>(pairs);
  if (pairs == 0) {
    out->sign = 1;
    out->exponent = 0;
  }
}

// An interval's text ("-3 04:05:06.5", "1-06") into the fields its qualifier names: an optional
// sign, then one number per field from the first to the last (separated by one character each),
// the fraction's digits after a '.'. False for a text that does not have those fields.
bool parseInterval(const char* text, std::uint16_t qualifier, SQLIInterval* out) {
  const std::uint8_t first = sqliQualifierStart(qualifier);
  const std::uint8_t last = sqliQualifierEnd(qualifier);
  std::memset(out, 0, sizeof *out);
  out->qualifier = qualifier;
  const char* at = text;
  while (*at == ' ') ++at;
  // The literal form INTERVAL [sign]'fields' qualifier: the fields between the quotes.
  char end = '\0';
  if (strncasecmp(at, "INTERVAL", 8) == 0) {
    at += 8;
    while (*at == ' ') ++at;
    end = '\'';
  }
  if (*at == '-' || *at == '+') {
    out->negative = *at == '-' ? 1 : 0;
    ++at;
  }
  if (end != '\0') {
    if (*at != '\'') return false;
    ++at;
    if (*at == '-' || *at == '+') {
      out->negative = *at == '-' ? 1 : 0;
      ++at;
    }
  }
  std::uint32_t* fields[] = {&out->year, nullptr, &out->month,  nullptr, &out->day,   nullptr,
                             &out->hour, nullptr, &out->minute, nullptr, &out->second};
  const std::uint8_t wholeLast = last > SQLI_TU_SECOND ? std::uint8_t{SQLI_TU_SECOND} : last;
  bool any = false;
  for (std::uint8_t field = first; field <= wholeLast;
       field = static_cast<std::uint8_t>(field + 2)) {
    if (field != first || any) {
      // One separator between fields.
      if (*at == '\0' || (*at >= '0' && *at <= '9')) return false;
      ++at;
    }
    if (*at < '0' || *at > '9') return false;
    std::uint64_t value = 0;
    while (*at >= '0' && *at <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(*at - '0');
      if (value > 0xFFFFFFFFu) return false;
      ++at;
    }
    *fields[field] = static_cast<std::uint32_t>(value);
    any = true;
  }
  if (last >= SQLI_TU_F1) {
    if (first >= SQLI_TU_F1) {
      // A fraction interval: the digits after the point.
      if (*at == '0' && at[1] == '.') ++at;
    }
    if (*at == '.') {
      ++at;
      std::uint32_t fraction = 0;
      int digits = 0;
      while (*at >= '0' && *at <= '9') {
        if (digits < 9) {
          fraction = fraction * 10 + static_cast<std::uint32_t>(*at - '0');
          ++digits;
        }
        ++at;
      }
      while (digits++ < 9) fraction *= 10;
      out->fraction = fraction;
    }
  }
  while (*at == ' ') ++at;
  return *at == end;
}

// Whether the fraction of a second `nanoseconds` keeps all its digits in a DATETIME parameter:
// within the digits its qualifier holds and the digits its declared size leaves room for (a
// time 9 and them, a timestamp 20 and them; no size declared, the qualifier's alone).
bool fractionFits(std::uint32_t nanoseconds, const BaseIPDRecord& record,
                  const SQLIColumnInfo& slot) {
  std::int32_t digits = infDateTimeSize(static_cast<std::uint16_t>(slot.length)).digits;
  const std::int32_t fixedPart = record.m_type == SQL_TYPE_TIME ? 9 : 20;
  if (record.m_precision > 0 &&
      (record.m_type == SQL_TYPE_TIME || record.m_type == SQL_TYPE_TIMESTAMP)) {
    const std::int32_t declared =
        record.m_precision > fixedPart ? record.m_precision - fixedPart : 0;
    if (declared < digits) digits = declared;
  }
  std::uint32_t unit = 1;
  for (std::int32_t i = digits; i < 9; ++i) unit *= 10;
  return nanoseconds % unit == 0;
}

// The DATETIME value of `stamp` in `slot`, in the qualifier the slot's length holds.
void setDateTime(const SQL_TIMESTAMP_STRUCT& stamp, const SQLIColumnInfo& slot) {
  auto* value = static_cast<SQLIDateTime*>(slot.data);
  value->year = static_cast<std::uint16_t>(stamp.year);
  value->month = static_cast<std::uint8_t>(stamp.month);
  value->day = static_cast<std::uint8_t>(stamp.day);
  value->hour = static_cast<std::uint8_t>(stamp.hour);
  value->minute = static_cast<std::uint8_t>(stamp.minute);
  value->second = static_cast<std::uint8_t>(stamp.second);
  value->fraction = stamp.fraction;
  value->qualifier = static_cast<std::uint16_t>(slot.length);
}

}  // namespace

std::uint16_t InfConnection::isBinaryCTypeHandled(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIGINT:
      return 1;
    default:
      return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND ? 1 : 0;
  }
}

NxStatus InfStatement::setUpSlot(SQLIColumnInfo& slot, const BaseIPDRecord& record) {
  noteDescription(slot);
  const std::uint16_t described = describedType(slot);
  const ParamColumn column = paramColumnOf(slot);
  // A BLOB, CLOB, TEXT or BYTE column takes character and binary values only.
  if ((column == ParamColumn::SmartLob || column == ParamColumn::Text ||
       column == ParamColumn::Byte) &&
      !baseIsLengthType(record.m_type)) {
    addOdbcError(STATE_RESTRICTED_TYPE);
    return NxFailure;
  }
  // An INSERT assigns each described value to its column; other statements' descriptions may
  // name a column a value is compared with, which a longer value may still meet.
  const std::uint32_t columnBytes = isInsert != 0 ? paramColumnBytes(slot) : 0;
  SlotForm form{};
  if (!slotFormOf(record, described, column, columnBytes, &form)) {
    addOdbcError(STATE_NOT_CAPABLE, MSG_TYPE_NOT_SUPPORTED);
    return NxFailure;
  }
  slot.type = form.type;
  // A smart large object keeps the server's description: the bind block sends it as one.
  if (sqliIsLongValueType(form.type) && sqliBaseType(described) == SQLI_UDT_FIXED) {
    slot.type = described;
  }
  slot.length = form.length;
  std::free(slot.indicator);
  slot.indicator = static_cast<std::int16_t*>(std::calloc(1, sizeof(std::int16_t)));
  if (slot.data == nullptr || slot.dataSize < form.size) {
    std::free(slot.data);
    slot.dataSize = 0;
    slot.data = std::calloc(1, form.size);
  } else {
    std::memset(slot.data, 0, slot.dataSize);
  }
  if (slot.indicator == nullptr || slot.data == nullptr) {
    std::free(slot.indicator);
    slot.indicator = nullptr;
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (slot.dataSize < form.size) slot.dataSize = form.size;
  slot.driverUse[0] = SET_UP_MARK | static_cast<std::uint16_t>(record.m_type);
  slot.driverUse[1] = static_cast<std::uintptr_t>(record.m_length);
  slot.driverUse[2] = precisionScale(record);
  return NxSuccess;
}

NxStatus InfStatement::bindParam(std::uint16_t parameter, const void* data, SQLLEN length,
                                 ParamBindChunkType chunk) {
  // A later set of the run: the slot and the form its first set settled.
  if (m_paramRowBound && chunk == ParamBindWhole) {
    auto& own = static_cast<InfIPDRecord&>(*m_paramRowRecord);
    if (own.bindRun == m_paramRun && length != SQL_NULL_DATA && length != SQL_DEFAULT_PARAM &&
        data != nullptr && own.bindForm != static_cast<std::uint8_t>(DirectForm::None)) {
      SQLIColumnInfo& slot = *own.bindSlot;
      *slot.indicator = 0;
      if (bindDirect(static_cast<DirectForm>(own.bindForm), own, slot, data, length)) {
        return NxSuccess;
      }
    }
  }
  return bindParamInSlot(parameter, data, length, chunk);
}

void InfStatement::bindParamRow(const BaseParamColumn* columns, std::uint16_t count, SQLULEN set,
                                std::uint16_t* taken) {
  std::uint16_t n = 0;
  for (; n < count; ++n) {
    const BaseParamColumn& column = columns[n];
    auto& own = static_cast<InfIPDRecord&>(*column.parameter);
    const void* data = nullptr;
    SQLLEN length = 0;
    if (own.bindRun != m_paramRun || own.bindForm == static_cast<std::uint8_t>(DirectForm::None) ||
        !column.valueAt(set, &data, &length) || length == SQL_NULL_DATA) {
      break;
    }
    SQLIColumnInfo& slot = *own.bindSlot;
    if (!bindDirect(static_cast<DirectForm>(own.bindForm), own, slot, data, length)) break;
    *slot.indicator = 0;
  }
  *taken = n;
}

NxStatus InfStatement::bindParamInSlot(std::uint16_t parameter, const void* data, SQLLEN length,
                                       ParamBindChunkType chunk) {
  BaseIPDRecord* record = m_paramRowBound ? m_paramRowRecord : getParam(parameter);
  if (record == nullptr || paramValues == nullptr || paramNumbers == nullptr || parameter == 0 ||
      parameter > applicationParams || paramNumbers[parameter - 1] >= paramValues->count) {
    addOdbcError(STATE_NOT_BOUND, MSG_PARAMETER_NOT_BOUND) << std::uint32_t{parameter};
    return NxFailure;
  }
  SQLIColumnInfo& slot = paramValues->columns[paramNumbers[parameter - 1]];
  if (chunk == ParamBindWhole || chunk == ParamBindFirst) {
    if (slot.indicator == nullptr ||
        slot.driverUse[0] != (SET_UP_MARK | static_cast<std::uint16_t>(record->m_type)) ||
        slot.driverUse[1] != static_cast<std::uintptr_t>(record->m_length) ||
        slot.driverUse[2] != precisionScale(*record)) {
      if (setUpSlot(slot, *record) != NxSuccess) return NxFailure;
    }
  }
  const bool isNull = length == SQL_NULL_DATA || length == SQL_DEFAULT_PARAM ||
                      (data == nullptr && chunk != ParamBindLast);
  if (isNull) {
    if (chunk == ParamBindWhole || chunk == ParamBindFirst) *slot.indicator = -1;
    return NxSuccess;
  }
  if (chunk != ParamBindLast) *slot.indicator = 0;

  const std::uint8_t base = sqliBaseType(slot.type);
  if (gathersValue(slot, record->m_type)) {
    return bindLongValue(parameter, *record, slot, data, length, chunk);
  }

  // While a set's values are bound the framework has the C type at hand.
  const SQLSMALLINT cType = m_paramRowBound ? m_paramRowCType : record->getCType();
  const DirectForm form = directFormOf(*record, cType, slot);
  if (m_paramRowBound && chunk == ParamBindWhole) {
    // The bindings stay as they are for the rest of the run: its later sets take the slot and
    // the form from here.
    auto& own = static_cast<InfIPDRecord&>(*record);
    own.bindRun = m_paramRun;
    own.bindForm = static_cast<std::uint8_t>(form);
    own.bindSlot = &slot;
  }
  if (data != nullptr && bindDirect(form, *record, slot, data, length)) return NxSuccess;
  BaseInternalTarget target;
  target.buffer = slot.data;
  target.size = static_cast<SQLLEN>(slot.dataSize);
  SQLLEN produced = 0;
  // The application's value converted to `type` into `buffer` of `size` bytes, for a slot that
  // takes it in another form; false with the diagnostic posted.
  const auto convertInto = [&](InternalType type, void* buffer, SQLLEN size) {
    target.type = type;
    target.buffer = buffer;
    target.size = size;
    return convertCToInternal(*record, parameter, data, length, target, true) == NxSuccess;
  };
  switch (base) {
    case SQLI_SMALLINT:
      target.type = IT_SINT16;
      break;
    case SQLI_INTEGER:
    case SQLI_SERIAL:
      target.type = IT_SINT32;
      break;
    case SQLI_FLOAT:
      target.type = IT_DOUBLE;
      break;
    case SQLI_SMALLFLOAT:
      target.type = IT_FLOAT;
      break;
    case SQLI_BOOLEAN:
      target.type = IT_BIT;
      break;
    case SQLI_DECIMAL:
    case SQLI_MONEY: {
      if (cType == SQL_C_BINARY) {
        // The application's own DECIMAL value.
        std::memset(slot.data, 0, sizeof(SQLIDecimal));
        const auto n = length > static_cast<SQLLEN>(sizeof(SQLIDecimal))
                           ? sizeof(SQLIDecimal)
                           : static_cast<std::size_t>(length < 0 ? 0 : length);
        std::memcpy(slot.data, data, n);
        return translateValue(*record, slot);
      }
      BaseDecimalDigitRecord digits;
      if (!convertInto(IT_DIGITS, &digits, sizeof digits)) return NxFailure;
      digitsToDecimal(digits, static_cast<SQLIDecimal*>(slot.data));
      return translateValue(*record, slot);
    }
    case SQLI_DATE: {
      std::uint32_t julian = 0;
      if (!convertInto(IT_UINT32, &julian, sizeof julian)) return NxFailure;
      const std::int32_t day = static_cast<std::int32_t>(julian - DATE_ORIGIN);
      std::memcpy(slot.data, &day, sizeof day);
      return translateValue(*record, slot);
    }
    case SQLI_DATETIME: {
      TIMESTAMP_STRUCT stamp{};
      if (!convertInto(IT_TIMESTAMP, &stamp, sizeof stamp)) return NxFailure;
      // A fraction of a second the parameter cannot hold is not cut silently.
      if (!fractionFits(stamp.fraction, *record, slot)) {
        addOdbcError(STATE_DATETIME_OVERFLOW);
        return NxFailure;
      }
      setDateTime(stamp, slot);
      return translateValue(*record, slot);
    }
    case SQLI_INTERVAL: {
      auto* value = static_cast<SQLIInterval*>(slot.data);
      if (cType == SQL_C_BINARY) {
        std::memset(value, 0, sizeof *value);
        const auto n = length > static_cast<SQLLEN>(sizeof *value)
                           ? sizeof *value
                           : static_cast<std::size_t>(length < 0 ? 0 : length);
        std::memcpy(value, data, n);
        value->qualifier = static_cast<std::uint16_t>(slot.length);
        return translateValue(*record, slot);
      }
      char textForm[128];
      if (!convertInto(IT_TEXT, textForm, sizeof textForm)) return NxFailure;
      if (!parseInterval(textForm, static_cast<std::uint16_t>(slot.length), value)) {
        addOdbcError(STATE_BAD_CHARACTER);
        return NxFailure;
      }
      return translateValue(*record, slot);
    }
    case SQLI_INT8:
    case SQLI_SERIAL8: {
      std::int64_t number = 0;
      if (!convertInto(IT_SINT64, &number, sizeof number)) return NxFailure;
      const std::uint64_t magnitude =
          number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
      // The magnitude 128 x 2^32 is the wire's null form of INT8: it would arrive as NULL.
      if (magnitude == (std::uint64_t{128} << 32)) {
        addOdbcError(STATE_OUT_OF_RANGE);
        return NxFailure;
      }
      auto* value = static_cast<SQLIInt8*>(slot.data);
      value->low = static_cast<std::uint32_t>(magnitude);
      value->high = static_cast<std::uint32_t>(magnitude >> 32);
      value->sign = number < 0 ? -1 : 1;
      return translateValue(*record, slot);
    }
    case SQLI_CHAR:
    case SQLI_NCHAR:
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR:
      target.type = IT_TEXT;
      target.length = &produced;
      break;
    default:
      addOdbcError(STATE_NOT_CAPABLE, MSG_TYPE_NOT_SUPPORTED);
      return NxFailure;
  }
  const bool wide = record->m_type == SQL_WCHAR || record->m_type == SQL_WVARCHAR;
  if (wide && target.length != nullptr) {
    // Converted up to the bytes of the slot; the characters are counted below.
    if (convertCToInternal(cType, slot.dataSize - 1, record->m_scale,
                           (record->m_flags & BaseRecFlags::Unsigned) != 0, data, length,
                           record->m_type, target, true, parameter) != NxSuccess) {
      return NxFailure;
    }
  } else if (convertCToInternal(*record, parameter, data, length, target, true) != NxSuccess) {
    return NxFailure;
  }
  // The smallest SMALLINT and INTEGER are the null forms of their types on the wire: such a
  // value would arrive as NULL.
  if ((base == SQLI_SMALLINT && *static_cast<const std::int16_t*>(slot.data) == INT16_MIN) ||
      ((base == SQLI_INTEGER || base == SQLI_SERIAL) &&
       *static_cast<const std::int32_t*>(slot.data) == INT32_MIN)) {
    addOdbcError(STATE_OUT_OF_RANGE);
    return NxFailure;
  }
  if (target.length != nullptr) {
    // The text with its terminator; a VARCHAR's length word is the text's length. A wide
    // type's size is in characters: the text may not have more.
    const auto n = static_cast<std::uint32_t>(produced);
    // The slot holds no more than its column (slotFormOf), with the terminator after the text.
    if (n >= slot.dataSize) {
      addOdbcError(STATE_TOO_LONG);
      return NxFailure;
    }
    if (wide && charactersOf(static_cast<const char*>(slot.data), n) > record->m_length) {
      addOdbcError(STATE_TOO_LONG);
      return NxFailure;
    }
    // Bytes given for text: a NUL among them would end the text the server receives.
    if (cType == SQL_C_BINARY && n > 0 && std::memchr(slot.data, 0, n) != nullptr) {
      addOdbcError(STATE_BAD_CHARACTER);
      return NxFailure;
    }
    static_cast<char*>(slot.data)[n] = '\0';
    if (base == SQLI_VARCHAR || base == SQLI_NVARCHAR) slot.length = static_cast<std::int32_t>(n);
  }
  return translateValue(*record, slot);
}

InfStatement::DirectForm InfStatement::directFormOf(const BaseIPDRecord& record, SQLSMALLINT cType,
                                                    const SQLIColumnInfo& slot) const {
  // The framework's direct conversions (BaseDirectFormOf, BaseDirectTakes), written out for the
  // slot types: the same value, and none wherever those would not copy.
  if (m_connection->m_translationLibrary != nullptr) return DirectForm::None;
  const bool isUnsigned = (record.m_flags & BaseRecFlags::Unsigned) != 0;
  switch (sqliBaseType(slot.type)) {
    case SQLI_INTEGER:
    case SQLI_SERIAL:
      return cType == SQL_C_SLONG && record.m_type == SQL_INTEGER && !isUnsigned
                 ? DirectForm::Integer
                 : DirectForm::None;
    case SQLI_CHAR:
      return cType == SQL_C_CHAR && (record.m_type == SQL_CHAR || record.m_type == SQL_VARCHAR)
                 ? DirectForm::Char
                 : DirectForm::None;
    case SQLI_VARCHAR:
      return cType == SQL_C_CHAR && (record.m_type == SQL_CHAR || record.m_type == SQL_VARCHAR)
                 ? DirectForm::Varchar
                 : DirectForm::None;
    case SQLI_DECIMAL:
    case SQLI_MONEY:
      return cType == SQL_C_DOUBLE &&
                     (record.m_type == SQL_DECIMAL || record.m_type == SQL_NUMERIC) &&
                     record.m_paramScale >= 0 && record.m_paramScale <= 15
                 ? DirectForm::Decimal
                 : DirectForm::None;
    case SQLI_DATETIME:
      return cType == SQL_C_TYPE_TIMESTAMP && record.m_type == SQL_TYPE_TIMESTAMP &&
                     record.m_precision >= 19
                 ? DirectForm::DateTime
                 : DirectForm::None;
    default:
      return DirectForm::None;
  }
}

bool InfStatement::bindDirect(DirectForm form, const BaseIPDRecord& record, SQLIColumnInfo& slot,
                              const void* data, SQLLEN length) {
  switch (form) {
    case DirectForm::Integer: {
      std::int32_t value = 0;
      std::memcpy(&value, data, sizeof value);
      if (value == INT32_MIN) return false;
      std::memcpy(slot.data, &value, sizeof value);
      return true;
    }
    case DirectForm::Char:
    case DirectForm::Varchar: {
      if (length < 0 || static_cast<SQLULEN>(length) > record.m_length ||
          static_cast<std::uint64_t>(length) >= slot.dataSize) {
        return false;
      }
      // The text and the terminator the bind block reads up to.
      std::memcpy(slot.data, data, static_cast<std::size_t>(length));
      static_cast<char*>(slot.data)[length] = '\0';
      if (form == DirectForm::Varchar) slot.length = static_cast<std::int32_t>(length);
      return true;
    }
    case DirectForm::Decimal: {
      // A double of at most 15 digits that fits the precision and scale: its scaled integer.
      double real = 0;
      std::memcpy(&real, data, sizeof real);
      std::uint64_t integer = 0;
      if (!BaseDirectDecimal(real, static_cast<SQLULEN>(record.m_paramPrecision),
                             record.m_paramScale, &integer)) {
        return false;
      }
      // Base 100 straight from the scaled integer: an odd scale takes one more decimal place,
      // so that the point falls between two base-100 digits.
      int fractionPairs = record.m_paramScale / 2;
      if (record.m_paramScale % 2 != 0) {
        integer *= 10;
        ++fractionPairs;
      }
      // The pairs from the least significant one backwards, so that they end in order at the
      // end of `pairs`.
      constexpr int MOST_PAIRS = 10;
      std::uint8_t pairs[MOST_PAIRS];
      int first = MOST_PAIRS;
      // Most values fit 32 bits, whose division is the cheaper.
      for (; integer > 0xFFFFFFFFu; integer /= 100) {
        pairs[--first] = static_cast<std::uint8_t>(integer % 100);
      }
      for (auto low = static_cast<std::uint32_t>(integer); low != 0; low /= 100) {
        pairs[--first] = static_cast<std::uint8_t>(low % 100);
      }
      const int n = MOST_PAIRS - first;
      auto* value = static_cast<SQLIDecimal*>(slot.data);
      std::memset(value, 0, sizeof *value);
      // Trailing zero digits carry nothing.
      int end = MOST_PAIRS;
      while (end > first && pairs[end - 1] == 0) --end;
      value->sign = n == 0 || real >= 0 ? 1 : 0;
      value->exponent = static_cast<std::int16_t>(n == 0 ? 0 : n - fractionPairs);
      value->digitCount = static_cast<std::int16_t>(end - first);
      for (int i = first; i < end; ++i) value->digits[i - first] = pairs[i];
      return true;
    }
    case DirectForm::DateTime: {
      // A timestamp of whole seconds for a qualifier that holds them, every field in range.
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, data, sizeof stamp);
      static constexpr std::uint8_t DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (stamp.fraction != 0 || stamp.year < 1 || stamp.year > 9999 || stamp.month < 1 ||
          stamp.month > 12 || stamp.day < 1 || stamp.day > DAYS[stamp.month - 1] ||
          stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59) {
        return false;
      }
      // February 29th of a year that is not a leap year.
      if (stamp.month == 2 && stamp.day == 29 &&
          !((stamp.year % 4 == 0 && stamp.year % 100 != 0) || stamp.year % 400 == 0)) {
        return false;
      }
      setDateTime(stamp, slot);  // its fraction is 0
      return true;
    }
    case DirectForm::None:
      break;
  }
  return false;
}

NxStatus InfStatement::translateValue(const BaseIPDRecord& record, SQLIColumnInfo& slot) {
  if (m_connection->m_translationLibrary == nullptr) return NxSuccess;
  const std::uint8_t base = sqliBaseType(slot.type);
  SQLINTEGER size = static_cast<SQLINTEGER>(slot.dataSize);
  void* buffer = slot.data;
  if (sqliIsLongValueType(slot.type)) {
    auto* value = static_cast<SQLIBlobValue*>(slot.data);
    buffer = const_cast<std::uint8_t*>(value->data);
    size = static_cast<SQLINTEGER>(value->length);
  } else if (base == SQLI_CHAR || base == SQLI_NCHAR || base == SQLI_VARCHAR ||
             base == SQLI_NVARCHAR || base == SQLI_LVARCHAR) {
    size = static_cast<SQLINTEGER>(std::strlen(static_cast<const char*>(slot.data)));
  }
  if (buffer == nullptr) return NxSuccess;
  return m_connection->toDataSource(record.m_type, buffer, size);
}

NxStatus InfStatement::unbindParams(std::uint16_t) {
  for (std::uint16_t p = 1; p <= applicationParams; ++p) {
    if (paramValues != nullptr && paramNumbers != nullptr &&
        paramNumbers[p - 1] < paramValues->count) {
      SQLIColumnInfo& slot = paramValues->columns[paramNumbers[p - 1]];
      std::free(slot.indicator);
      std::free(slot.data);
      slot.indicator = nullptr;
      slot.data = nullptr;
      slot.dataSize = 0;
      slot.driverUse[0] = 0;
    }
    auto* record = dynamic_cast<InfIPDRecord*>(getParam(p));
    if (record != nullptr) {
      ramFree(record->driverInfo);
      record->driverInfo = nullptr;
      record->driverInfoLength = 0;
    }
  }
  return NxSuccess;
}

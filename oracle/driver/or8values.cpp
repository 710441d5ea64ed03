#include "or8values.h"

#include <cstring>

#include "or8stmt.h"
#include "ttc_number.h"

namespace {

// The longest NUMBER: an exponent byte and 20 base-100 digits (a negative one ends in 102).
constexpr std::uint32_t MAX_NUMBER = 22;
constexpr std::uint32_t DATE_BYTES = 7;

bool isIntegerCType(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return true;
    default:
      return false;
  }
}

// The internal form of the `length` NUMBER bytes at `value` (or8InternalForm). Inline: it runs
// for every NUMBER fetched.
[[gnu::always_inline]] inline bool numberForm(SQLSMALLINT cType, bool approximate,
                                              const std::uint8_t* value, std::uint32_t length,
                                              Or8ValueScratch* scratch, Or8InternalValue* out) {
  if (length == 0 || length > MAX_NUMBER) return false;
  if (cType == SQL_C_BINARY) {
    out->type = IT_RAW;
    out->value = value;
    out->length = static_cast<SQLLEN>(length);
    return true;
  }
  if (!approximate && isIntegerCType(cType) &&
      ttcNumberToWholeInt64(value, length, &scratch->whole)) {
    // The narrowest form that holds the value.
    if (scratch->whole >= INT32_MIN && scratch->whole <= INT32_MAX) {
      scratch->integer = static_cast<std::int32_t>(scratch->whole);
      out->type = IT_SINT32;
      out->value = &scratch->integer;
      out->length = sizeof scratch->integer;
    } else {
      out->type = IT_SINT64;
      out->value = &scratch->whole;
      out->length = sizeof scratch->whole;
    }
    return true;
  }
  if (ttcNumberToDigits(value, length, approximate, &scratch->digits) != 0) return false;
  out->type = IT_DIGITS;
  out->value = &scratch->digits;
  out->length = sizeof scratch->digits;
  return true;
}

}  // namespace

SQLSMALLINT or8TranslationType(std::uint16_t type, std::uint32_t elementSize) {
  switch (type) {
    case Or8Type::Varchar2:
    case Or8Type::Rowid:
    case Or8Type::RowidDescriptor:
      return SQL_VARCHAR;
    case Or8Type::Number:
      return SQL_DECIMAL;
    case Or8Type::Integer:
      return elementSize == 1 ? SQL_TINYINT : elementSize == 2 ? SQL_SMALLINT : SQL_INTEGER;
    case Or8Type::Float:
      return elementSize == 4 ? SQL_FLOAT : SQL_DOUBLE;
    case Or8Type::Date:
      return SQL_TYPE_TIMESTAMP;
    case Or8Type::Raw:
      return SQL_VARBINARY;
    case Or8Type::Char:
      return SQL_CHAR;
    default:
      return 0;
  }
}

TIMESTAMP_STRUCT or8DateToTimestamp(const std::uint8_t* date) {
  TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>((date[0] - 100) * 100 + (date[1] - 100));
  ts.month = date[2];
  ts.day = date[3];
  ts.hour = static_cast<SQLUSMALLINT>(date[4] - 1);
  ts.minute = static_cast<SQLUSMALLINT>(date[5] - 1);
  ts.second = static_cast<SQLUSMALLINT>(date[6] - 1);
  ts.fraction = 0;
  return ts;
}

bool or8InternalForm(std::uint16_t type, SQLSMALLINT cType, bool wideText, bool approximate,
                     const std::uint8_t* value, std::uint32_t length, Or8ValueScratch* scratch,
                     Or8InternalValue* out) {
  const InternalType text = wideText ? IT_WIDE : IT_TEXT;
  out->value = value;
  out->length = static_cast<SQLLEN>(length);
  switch (type) {
    case Or8Type::Varchar2:
    case Or8Type::Rowid:
    case Or8Type::Char:
    case Or8Type::RowidDescriptor:
      out->type = text;
      return true;
    case 97:  // CHARZ: the terminator is not part of the value
      out->type = text;
      if (length > 0) out->length = static_cast<SQLLEN>(length - 1);
      return true;
    case 9:     // VARCHAR: a 16-bit length, then the text
    case 15: {  // VARRAW: the same for bytes
      std::uint16_t prefix = 0;
      if (length < sizeof prefix) return false;
      std::memcpy(&prefix, value, sizeof prefix);
      out->type = type == 9 ? text : IT_RAW;
      out->value = value + sizeof prefix;
      out->length = prefix < length - sizeof prefix ? prefix : length - sizeof prefix;
      return true;
    }
    case Or8Type::Varnum:
      if (length == 0 || value[0] >= length) return false;
      return numberForm(cType, approximate, value + 1, value[0], scratch, out);
    case Or8Type::Number:
      return numberForm(cType, approximate, value, length, scratch, out);
    case Or8Type::Integer:
      if (length < sizeof scratch->integer) return false;
      std::memcpy(&scratch->integer, value, sizeof scratch->integer);
      out->type = IT_SINT32;
      out->value = &scratch->integer;
      out->length = sizeof scratch->integer;
      return true;
    case Or8Type::Float:
      if (length < sizeof scratch->real) return false;
      std::memcpy(&scratch->real, value, sizeof scratch->real);
      out->type = IT_DOUBLE;
      out->value = &scratch->real;
      out->length = sizeof scratch->real;
      return true;
    case Or8Type::Date:
      if (length < DATE_BYTES) return false;
      if (cType == SQL_C_BINARY) {
        out->type = IT_RAW;
        out->length = DATE_BYTES;
        return true;
      }
      scratch->timestamp = or8DateToTimestamp(value);
      out->type = IT_TIMESTAMP;
      out->value = &scratch->timestamp;
      out->length = sizeof scratch->timestamp;
      return true;
    case Or8Type::Raw:
      out->type = IT_RAW;
      return true;
    case Or8Type::Long:
    case Or8Type::LongVarchar:
    case Or8Type::Clob:
      out->type = text;
      return true;
    case Or8Type::LongRaw:
    case Or8Type::LongVarraw:
    case Or8Type::Blob:
    case Or8Type::Bfile:
      out->type = IT_RAW;
      return true;
    default:
      return false;
  }
}

// One column of the Informix statement's current row in the application's C type: the value in
// its internal form (infvalues.h) through the framework's conversions. BYTE, TEXT and smart large
// objects are read from the server at the first read of the column in the row, whole, into the
// column's long-value buffer, from which later reads of the same row take their pieces; each
// byte of a value crosses the wire once.
#include <cstdlib>
#include <cstring>

#include "connection/baseconn.h"
#include "convert/basedeliver.h"
#include "errors/err.h"
#include "infconn.h"
#include "infstmt.h"
#include "infvalues.h"
#include "sqli_session.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_BAD_COLUMN = 19;
constexpr std::uint16_t STATE_INVALID_CURSOR = 44;
constexpr std::uint16_t MSG_TYPE_NOT_SUPPORTED = 1207;

// WorkArounds: trailing zeros of numbers as text are dropped.
constexpr std::uint32_t WA_STRIP_TRAILING_ZEROS = 0x10000;

// Writes n '0' characters (0 to 32) in a few fixed-size stores, which may overlap: the runs of
// zeros in a number's text are short, and a call to the library's fill costs more than they do.
[[gnu::always_inline]] inline void putZeros(char* at, std::int32_t n) {
  static constexpr char kZeros[] = "0000000000000000";
  if (n >= 16) {
    std::memcpy(at, kZeros, 16);
    std::memcpy(at + n - 16, kZeros, 16);
  } else if (n >= 8) {
    std::memcpy(at, kZeros, 8);
    std::memcpy(at + n - 8, kZeros, 8);
  } else if (n >= 4) {
    std::memcpy(at, kZeros, 4);
    std::memcpy(at + n - 4, kZeros, 4);
  } else {
    if (n > 0) at[0] = '0';
    if (n > 1) at[1] = '0';
    if (n > 2) at[2] = '0';
  }
}

// A DECIMAL of a column of SQL type DECIMAL or NUMERIC with scale `scale` (0 to 127) as
// SQL_C_CHAR text, as the framework renders the value's digit record (infScalarValue) for the
// column: "-" for a negative value, the whole digits ("0" when there are none), and when there
// is a fraction or the scale is above 0, "." and the fraction digits padded with zeros to the
// scale. Each base-100 digit is two decimal characters, and the point falls between two of them
// (behind `exponent` of them): the text is the digits' characters, without the leading zero of
// the first and the trailing zero of the last, split at the point. False (nothing written) where
// the general conversion decides: a digit count out of range, a digit above 99, a first or last
// digit 0, more than 32 whole or fraction digits, a text that does not fit with its terminator.
[[gnu::noinline]] bool deliverDecimalText(const SQLIDecimal& d, std::int32_t scale,
                                          BaseOutString& out, BasePieceState* piece) {
  // The two characters of each base-100 digit.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  constexpr std::int32_t kMostPart = 32;  // whole or fraction digits written here
  const std::int32_t n = d.digitCount;
  if (n < 0 || n > SQLIDecimal::MAX_DIGITS) return false;
  const std::uint8_t* digit = d.digits;
  if (n > 0 && (digit[0] == 0 || digit[n - 1] == 0)) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (digit[i] > 99) return false;
  }
  // Zero is "0" with the point behind it, and has no sign.
  const std::int32_t e = n == 0 ? 1 : d.exponent;
  const std::int32_t leadingZero = n > 0 && digit[0] < 10 ? 1 : 0;
  const std::int32_t trailingZero = n > 0 && digit[n - 1] % 10 == 0 ? 1 : 0;
  const bool negative = d.sign == 0 && n > 0;
  const std::int32_t whole = n == 0 || e <= 0 ? 1 : 2 * e - leadingZero;
  const std::int32_t fractionDigits = e >= n ? 0 : 2 * (n - e) - trailingZero;
  const std::int32_t fraction = fractionDigits > scale ? fractionDigits : scale;
  if (whole > kMostPart || fraction > kMostPart) return false;
  const std::int32_t length = (negative ? 1 : 0) + whole + (fraction > 0 ? 1 + fraction : 0);
  if (length >= out.m_bufferLength) return false;

  char* at = static_cast<char*>(out.m_buffer);
  if (negative) *at++ = '-';
  if (e <= 0) {
    *at++ = '0';
  } else {
    const std::int32_t shown = e < n ? e : n;
    if (n == 0) {
      *at++ = '0';
    } else if (leadingZero != 0) {
      *at++ = static_cast<char>('0' + digit[0]);
    } else {
      std::memcpy(at, kPairs + 2 * digit[0], 2);
      at += 2;
    }
    for (std::int32_t i = 1; i < shown; ++i, at += 2) std::memcpy(at, kPairs + 2 * digit[i], 2);
    if (e > n && n > 0) {
      putZeros(at, 2 * (e - n));
      at += 2 * (e - n);
    }
  }
  if (fraction > 0) {
    *at++ = '.';
    if (e < n) {
      if (e < 0) {
        putZeros(at, -2 * e);
        at += -2 * e;
      }
      for (std::int32_t i = e > 0 ? e : 0; i < n; ++i, at += 2) {
        std::memcpy(at, kPairs + 2 * digit[i], 2);
      }
      // The last digit's trailing zero is no digit: what follows writes over it.
      at -= trailingZero;
    }
    putZeros(at, fraction - fractionDigits);
    at += fraction - fractionDigits;
  }
  *at = '\0';
  baseStoreWholeLength(out, length);
  if (piece != nullptr) piece->exhausted = true;
  return true;
}

// The pairs a fetch meets most, written straight into the application's buffer: each writes
// what the framework's conversion of the value's internal form writes, and declines (false,
// nothing written) whatever that conversion would post a diagnostic for or treat otherwise
// (a text that does not fit, an empty text, a DECIMAL of more than 14 digits as a double, a
// DECIMAL as text with the trailing zeros dropped).
[[gnu::always_inline]] inline bool deliverDirect(const SQLIColumnInfo& column, SQLSMALLINT cType,
                                                 InfIRD* ird, std::uint16_t number,
                                                 std::uint32_t workArounds, BaseOutString& out,
                                                 BasePieceState* piece) {
  const void* data = column.data;
  switch (sqliBaseType(column.type)) {
    case SQLI_INTEGER:
    case SQLI_SERIAL: {
      std::int32_t v;
      std::memcpy(&v, data, sizeof v);
      if (cType == SQL_C_SLONG || cType == SQL_C_LONG) {
        baseDeliverFixed(out, v, piece);
        return true;
      }
      if (cType == SQL_C_SBIGINT) {
        baseDeliverFixed(out, static_cast<std::int64_t>(v), piece);
        return true;
      }
      return false;
    }
    case SQLI_SMALLINT: {
      std::int16_t v;
      std::memcpy(&v, data, sizeof v);
      if (cType == SQL_C_SSHORT || cType == SQL_C_SHORT) {
        baseDeliverFixed(out, v, piece);
        return true;
      }
      if (cType == SQL_C_SLONG || cType == SQL_C_LONG) {
        baseDeliverFixed(out, static_cast<std::int32_t>(v), piece);
        return true;
      }
      return false;
    }
    case SQLI_FLOAT:
      if (cType != SQL_C_DOUBLE) return false;
      {
        double v;
        std::memcpy(&v, data, sizeof v);
        baseDeliverFixed(out, v, piece);
      }
      return true;
    case SQLI_CHAR:
    case SQLI_NCHAR:
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR: {
      if (cType != SQL_C_CHAR) return false;
      std::uint32_t room = column.dataSize > 0 ? column.dataSize - 1 : 0;
      const std::uint8_t base = sqliBaseType(column.type);
      if ((base == SQLI_CHAR || base == SQLI_NCHAR) && column.length >= 0 &&
          static_cast<std::uint32_t>(column.length) < room) {
        room = static_cast<std::uint32_t>(column.length);
      }
      const std::size_t length = strnlen(static_cast<const char*>(data), room);
      return length > 0 && baseDeliverText(out, data, length, piece);
    }
    case SQLI_DECIMAL:
    case SQLI_MONEY: {
      const auto& d = *static_cast<const SQLIDecimal*>(data);
      if (cType == SQL_C_CHAR) {
        if ((workArounds & WA_STRIP_TRAILING_ZEROS) != 0 || ird == nullptr) return false;
        const InfIRDRecord* record = ird->column(static_cast<SQLSMALLINT>(number));
        if (record == nullptr || (record->m_type != SQL_DECIMAL && record->m_type != SQL_NUMERIC)) {
          return false;
        }
        return deliverDecimalText(d, record->m_scale > 127 ? 0 : record->m_scale, out, piece);
      }
      if (cType != SQL_C_DOUBLE) return false;
      if (d.digitCount < 0 || d.digitCount > 7) return false;
      std::uint64_t mantissa = 0;
      for (std::int16_t i = 0; i < d.digitCount; ++i) mantissa = mantissa * 100 + d.digits[i];
      double v = 0;
      if (!baseNearestDouble(mantissa, 2 * (d.exponent - d.digitCount), d.sign == 0, &v)) {
        return false;
      }
      baseDeliverFixed(out, v, piece);
      return true;
    }
    case SQLI_DATETIME: {
      if (cType != SQL_C_TYPE_TIMESTAMP || ird == nullptr) return false;
      const InfIRDRecord* record = ird->column(static_cast<SQLSMALLINT>(number));
      if (record == nullptr ||
          (record->m_type != SQL_TYPE_TIMESTAMP && record->m_type != SQL_TIMESTAMP)) {
        return false;
      }
      std::uint16_t first = record->firstPosition;
      std::uint16_t last = record->lastPosition;
      // The frame positions the execution gave the column's record (none yet: worked out).
      if (last == 0) infFramePositions(static_cast<std::uint16_t>(column.length), &first, &last);
      baseDeliverFixed(out, infDateTimeStamp(*static_cast<const SQLIDateTime*>(data), first, last),
                       piece);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

NxStatus InfStatement::readLongValue(std::int16_t index, InfIRDRecord& record) {
  const SQLIColumnInfo& column = describeInfo->columns[index];
  record.releaseValue();
  const auto* handle = static_cast<const std::uint8_t*>(column.data);
  if (beginRequest() != NxSuccess) return NxFailure;
  SQLIClientAPI* api = session();
  SQLILongBuffer& value = record.longValue;
  if (!sqliIsSmartLob(column)) {
    // The value comes whole in one reply, into a buffer that grows with it.
    if (api->fetchBlob(&sqliStatement, handle, &value) < 0) {
      record.releaseValue();
      return requestFailed(STATE_GENERAL_ERROR);
    }
  } else {
    // A first read of up to the connection's long-data size, which tells the object's size,
    // and the rest, when there is more.
    const std::uint32_t first =
        m_connection->m_defaultLongDataBuffLen > 0 ? m_connection->m_defaultLongDataBuffLen : 1;
    SQLISmartLob lob;
    if (api->openSmartLob(&sqliStatement, handle, &lob) < 0)
      return requestFailed(STATE_GENERAL_ERROR);
    const SQLIStatus status = api->readSmartLob(&sqliStatement, &lob, first, &value);
    const SQLIStatus closed = api->closeSmartLob(&sqliStatement, lob.descriptor);
    if (status < 0 || closed < 0) {
      record.releaseValue();
      return requestFailed(STATE_GENERAL_ERROR);
    }
  }
  record.longValueRead = true;
  if (m_connection->m_translationLibrary != nullptr && value.length > 0) {
    const SQLSMALLINT as =
        infLongValueType(column) == IT_TEXT ? SQL_LONGVARCHAR : SQL_LONGVARBINARY;
    if (m_connection->toDriver(as, value.data, static_cast<SQLINTEGER>(value.length)) !=
        NxSuccess) {
      record.releaseValue();
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus InfStatement::getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  if (m_preparedKind == BaseCatalogResult) return getCatalogData(column, cType, out);
  if (describeInfo == nullptr || column < 1 || column > describeInfo->count) {
    addOdbcError(STATE_BAD_COLUMN);
    return NxFailure;
  }
  const SQLIColumnInfo& value = describeInfo->columns[column - 1];
  if (value.indicator == nullptr) {
    addOdbcError(STATE_INVALID_CURSOR);
    return NxFailure;
  }
  BasePieceState* piece = m_fillingBoundColumns ? nullptr : &m_piece;
  if (*value.indicator >= 0 && value.data != nullptr && baseTakesWholeValue(*out, piece) &&
      deliverDirect(value, cType, ird(), column, m_connection->m_workArounds, *out, piece)) {
    return NxSuccess;
  }
  InfIRD* descriptor = ird();
  InfIRDRecord* record =
      descriptor != nullptr ? descriptor->column(static_cast<SQLSMALLINT>(column)) : nullptr;
  if (record == nullptr) {
    addOdbcError(STATE_BAD_COLUMN);
    return NxFailure;
  }
  if (*value.indicator < 0) {
    return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, false);
  }
  return getDataConverted(column, *record, cType, out);
}

NxStatus InfStatement::getDataConverted(std::uint16_t column, InfIRDRecord& record,
                                        SQLSMALLINT cType, BaseOutString* out) {
  const auto index = static_cast<std::int16_t>(column - 1);
  const SQLIColumnInfo& value = describeInfo->columns[index];
  InfInternalValue internal;
  InfValueScratch scratch;
  switch (infScalarValue(value, cType, record.m_type, &scratch, &internal)) {
    case InfValueResult::Value:
      return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                                cType == SQL_C_WCHAR);
    case InfValueResult::LongValue: {
      if (!record.longValueRead && readLongValue(index, record) != NxSuccess) return NxFailure;
      const InternalType type = infLongValueType(value);
      // An empty value is the empty text (a null value pointer would read as NULL).
      const void* bytes = record.longValue.data != nullptr ? record.longValue.data : "";
      const auto length = static_cast<SQLLEN>(record.longValue.length);
      if (cType == SQL_C_CHAR || cType == SQL_C_BINARY || cType == SQL_C_DEFAULT) {
        return convertInternalToCHuge(column, cType, out, bytes, length, type);
      }
      return convertInternalToC(column, cType, out, bytes, length, type, cType == SQL_C_WCHAR);
    }
    case InfValueResult::BadDate:
      addOdbcError(STATE_GENERAL_ERROR);
      return NxFailure;
    case InfValueResult::NotHandled:
    default:
      addOdbcError(STATE_GENERAL_ERROR, MSG_TYPE_NOT_SUPPORTED);
      return NxFailure;
  }
}

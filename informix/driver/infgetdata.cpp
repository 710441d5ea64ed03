// One column of the Informix statement's current row in the application's C type: the value in
// its internal form (infvalues.h) through the framework's conversions. BYTE, TEXT and smart large
// objects are read from the server at the first read of the column in the row, whole, into the
// column's long-value buffer, from which later reads of the same row take their pieces.
#include <cstdlib>
#include <cstring>

#include "connection/baseconn.h"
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

// Grows `record`'s value buffer to `size` bytes (at least 1); false without memory (posted).
bool growValue(InfIRDRecord& record, std::uint32_t size) {
  void* grown = std::realloc(record.value, size > 0 ? size : 1);
  if (grown == nullptr) {
    NxErrorKeeper::addMemoryError();
    return false;
  }
  record.value = grown;
  return true;
}

}  // namespace

NxStatus InfStatement::readLongValue(std::int16_t index, InfIRDRecord& record) {
  const SQLIColumnInfo& column = describeInfo->columns[index];
  record.releaseValue();
  std::uint32_t size = m_connection->m_defaultLongDataBuffLen;
  if (size == 0) size = 1;
  if (!growValue(record, size)) return NxFailure;
  const auto* handle = static_cast<const std::uint8_t*>(column.data);
  if (beginRequest() != NxSuccess) return NxFailure;
  SQLIClientAPI* api = session();
  if (!sqliIsSmartLob(column)) {
    // One read takes what fits; a longer value is read again into a buffer of its own length,
    // so that no value is cut.
    std::uint32_t stored = 0;
    std::uint32_t whole = 0;
    if (api->fetchBlob(&sqliStatement, handle, record.value, size, &stored, &whole) < 0) {
      record.releaseValue();
      return requestFailed(STATE_GENERAL_ERROR);
    }
    if (whole > stored) {
      if (!growValue(record, whole)) return NxFailure;
      if (beginRequest() != NxSuccess) return NxFailure;
      if (api->fetchBlob(&sqliStatement, handle, record.value, whole, &stored, nullptr) < 0) {
        record.releaseValue();
        return requestFailed(STATE_GENERAL_ERROR);
      }
    }
    record.valueLength = stored;
  } else {
    SQLISmartLob lob;
    if (api->openSmartLob(&sqliStatement, handle, &lob) < 0) {
      record.releaseValue();
      return requestFailed(STATE_GENERAL_ERROR);
    }
    std::uint32_t read = 0;
    std::int32_t total = 0;
    SQLIStatus status =
        api->readSmartLob(&sqliStatement, &lob, 0, 0, record.value, size, &read, &total);
    std::uint32_t held = read;
    if (status >= 0 && total > 0 && static_cast<std::uint32_t>(total) > held) {
      // The rest, from where the first read ended.
      if (!growValue(record, static_cast<std::uint32_t>(total))) {
        (void)api->closeSmartLob(&sqliStatement, lob.descriptor);
        dropSessionErrors();
        return NxFailure;
      }
      status = api->readSmartLob(&sqliStatement, &lob, 0, 0,
                                 static_cast<std::uint8_t*>(record.value) + held,
                                 static_cast<std::uint32_t>(total) - held, &read, &total);
      held += read;
    }
    const SQLIStatus closed = api->closeSmartLob(&sqliStatement, lob.descriptor);
    if (status < 0 || closed < 0) {
      record.releaseValue();
      return requestFailed(STATE_GENERAL_ERROR);
    }
    record.valueLength = held;
  }
  if (m_connection->m_translationLibrary != nullptr && record.valueLength > 0) {
    const SQLSMALLINT as =
        infLongValueType(column) == IT_TEXT ? SQL_LONGVARCHAR : SQL_LONGVARBINARY;
    if (m_connection->toDriver(as, record.value, static_cast<SQLINTEGER>(record.valueLength)) !=
        NxSuccess) {
      record.releaseValue();
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus InfStatement::getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  if (m_preparedKind == BaseCatalogResult) return getCatalogData(column, cType, out);
  InfIRD* descriptor = ird();
  InfIRDRecord* record = describeInfo != nullptr && column >= 1 && column <= describeInfo->count &&
                                 descriptor != nullptr
                             ? descriptor->column(static_cast<SQLSMALLINT>(column))
                             : nullptr;
  if (record == nullptr) {
    addOdbcError(STATE_BAD_COLUMN);
    return NxFailure;
  }
  const auto index = static_cast<std::int16_t>(column - 1);
  const SQLIColumnInfo& value = describeInfo->columns[index];
  if (value.indicator == nullptr) {
    addOdbcError(STATE_INVALID_CURSOR);
    return NxFailure;
  }
  if (*value.indicator < 0) {
    return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, false);
  }
  InfValueScratch scratch;
  InfInternalValue internal;
  switch (infScalarValue(value, cType, record->m_type, &scratch, &internal)) {
    case InfValueResult::Value:
      return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                                cType == SQL_C_WCHAR);
    case InfValueResult::LongValue: {
      if (record->value == nullptr && readLongValue(index, *record) != NxSuccess) {
        return NxFailure;
      }
      const InternalType type = infLongValueType(value);
      if (cType == SQL_C_CHAR || cType == SQL_C_BINARY || cType == SQL_C_DEFAULT) {
        return convertInternalToCHuge(column, cType, out, record->value,
                                      static_cast<SQLLEN>(record->valueLength), type);
      }
      return convertInternalToC(column, cType, out, record->value,
                                static_cast<SQLLEN>(record->valueLength), type,
                                cType == SQL_C_WCHAR);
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

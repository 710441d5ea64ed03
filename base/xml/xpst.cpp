// The XML writer's C-style interface over XPstCorvendalePersist and XPstTempData.
#include "xml/xpst.h"

#include <new>

#include "diagnostics/baseerr.h"
#include "xml/xpst_corvendale.h"
#include "xml/xpst_tempdata.h"

namespace {

// Checks arguments and forwards each call to the writer object or the row store, whose creation
// and destruction happen here. Rejected arguments post a record and return XPstFailure, while the
// writer's own status from open, writeSchema, writeData and close is handed back unchanged. A
// failed xpstWriteSchema or xpstWriteData does not delete the writer, so the handle still has to
// go to xpstClose or xpstAbort, exactly once.
constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kStateMemory = 61;

XPstStatus invalidArgument() {
  addOdbcError(kStateGeneral, XPstMsg::InvalidArgument);
  return XPstFailure;
}

XPstStatus noMemory() {
  addOdbcError(kStateMemory, XPstMsg::NoMemory);
  return XPstFailure;
}

}  // namespace

void xpstFreeColumns(XPstColumn* columns, std::uint32_t count) {
  if (columns == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) ramFreeIfSet(columns[i].name);
  ramFree(columns);
}

// The choice fixes the byte size of each stored value, and the formatters later compare lengths
// with it: SQL_INTEGER must arrive as 4 bytes, for example. A new type needs a case here and in
// xpstFormatValue.
SQLSMALLINT mapSqlTypeToPersistCType(std::int32_t sqlType, bool isUnsigned) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return SQL_C_CHAR;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return SQL_C_WCHAR;
    case SQL_INTEGER:
      return isUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
    case SQL_SMALLINT:
      return isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_TINYINT:
      return isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_BIGINT:
      return isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_TYPE_DATE:
      return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
      return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    default:
      return 0;
  }
}

XPstStatus xpstOpen(const char* name, std::uint32_t type, XPstPersist** handle) {
  // Cleared before the other checks, so that even a bad name leaves the caller with null and not a
  // stale pointer.
  if (handle != nullptr) *handle = nullptr;
  if (name == nullptr || name[0] == '\0' || handle == nullptr) return invalidArgument();
  if (type != 1 && type != 2) {
    addOdbcError(kStateGeneral, XPstMsg::BadDocumentType);
    return XPstFailure;
  }
  auto* writer = new XPstCorvendalePersist();
  if (writer == nullptr) return noMemory();
  const XPstStatus opened = writer->open(name, type);
  if (opened != XPstSuccess) {
    delete writer;
    return opened;
  }
  *handle = writer;
  return XPstSuccess;
}

XPstStatus xpstWriteSchema(XPstPersist* handle, const XPstColumn* columns, std::uint32_t count) {
  if (handle == nullptr || columns == nullptr || count == 0) return invalidArgument();
  return handle->writeSchema(columns, count);
}

XPstStatus xpstWriteData(XPstPersist* handle, XPstTempData* store, std::uint32_t rowCount) {
  if (handle == nullptr || store == nullptr) return invalidArgument();
  return handle->writeData(store, rowCount);
}

XPstStatus xpstClose(XPstPersist* handle) {
  if (handle == nullptr) return invalidArgument();
  // The status is saved because the writer is deleted next. After a failed close the handle is
  // gone too, and calling xpstAbort on it would delete it twice.
  const XPstStatus closed = handle->close();
  delete handle;
  return closed;
}

XPstStatus xpstAbort(XPstPersist* handle) {
  if (handle == nullptr) return invalidArgument();
  handle->abort();
  delete handle;
  return XPstSuccess;
}

XPstStatus xpstTempCreate(XPstTempData** store) {
  if (store == nullptr) return invalidArgument();
  *store = new XPstTempData();
  if (*store != nullptr && !(*store)->isUsable()) {
    delete *store;
    *store = nullptr;
  }
  if (*store == nullptr) return noMemory();
  return XPstSuccess;
}

XPstStatus xpstTempAdd(XPstTempData* store, const void* data, std::int64_t length) {
  // Length 0 with non-null data passes as an empty value, distinct from NULL, which is -1; null
  // data with length 0 is refused.
  if (store == nullptr || length < -1 || (data == nullptr && length != -1)) {
    return invalidArgument();
  }
  return store->add(data, length) == NxSuccess ? XPstSuccess : XPstFailure;
}

XPstStatus xpstTempDelete(XPstTempData* store) {
  delete store;
  return XPstSuccess;
}

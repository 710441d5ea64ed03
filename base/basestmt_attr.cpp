// The statement attributes that live in the statement's descriptors and in its attribute
// block: SQLGetStmtAttr, SQLSetStmtAttr and the framework's reader and writer behind them.
#include <cstring>

#include "baseconn.h"
#include "basestmt.h"

namespace {

// Numbers of the diagnostics posted below. The first goes out as a warning and the call carries
// on; each of the others is posted as an error just before the call fails.
constexpr std::uint16_t kStateValueChanged = 9;
constexpr std::uint16_t kStateImplicitDescriptor = 79;
constexpr std::uint16_t kStateForeignDescriptor = 81;
constexpr std::uint16_t kStateImplicitAsApplication = 97;
constexpr std::uint16_t kStateNotCapable = 102;

// Writes sizeof(T) bytes, so callers name T explicitly to fix the width the application sees,
// whatever the type of the member. memcpy makes no demand on the alignment of the target. A null
// target is skipped, and the read still succeeds.
template <typename T>
void put(SQLPOINTER value, T number) {
  if (value != nullptr) std::memcpy(value, &number, sizeof number);
}

// ODBC passes an integer attribute in the pointer argument itself, so the address bits are the
// number and nothing is dereferenced.
SQLULEN asULen(SQLPOINTER value) {
  return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

}  // namespace

// The two unnamed length arguments are ignored: a string length is not reported, and the caller
// must provide room for a full SQLULEN or pointer.
NxStatus BaseStatement::getStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                      SQLINTEGER*) {
  // Permission is settled before anything is written. No maximum is requested, since a read has
  // nothing to limit.
  if (!m_connection->getStmtCanDo(attribute, nullptr) ||
      (attribute == SQL_ATTR_ASYNC_ENABLE &&
       (m_connection->m_flags2 & BaseConnFlags2::AsyncConnectionOnly) != 0)) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  // These are the application descriptors in use now, which may be explicit ones set through
  // setStmtOption rather than the statement's implicit pair.
  BaseAXD* ard = m_ard.load();
  BaseAXD* apd = m_apd.load();
  switch (attribute) {
    case SQL_ATTR_ROW_BIND_TYPE:
      put<SQLULEN>(value, ard->m_bindType);
      break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      put<SQLPOINTER>(value, apd->m_bindOffsetPtr);
      break;
    case SQL_ATTR_PARAM_BIND_TYPE:
      put<SQLULEN>(value, apd->m_bindType);
      break;
    // Operation and status arrays sit in the same field of different descriptors: the application
    // descriptor holds the array the application fills in, the implementation descriptor the one
    // it reads results from.
    case SQL_ATTR_PARAM_OPERATION_PTR:
      put<SQLPOINTER>(value, apd->m_arrayStatusPtr);
      break;
    case SQL_ATTR_PARAM_STATUS_PTR:
      put<SQLPOINTER>(value, m_ipd->m_arrayStatusPtr);
      break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      put<SQLPOINTER>(value, m_ipd->m_rowsProcessedPtr);
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      put<SQLULEN>(value, apd->m_arraySize);
      break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      put<SQLPOINTER>(value, ard->m_bindOffsetPtr);
      break;
    case SQL_ATTR_ROW_OPERATION_PTR:
      put<SQLPOINTER>(value, ard->m_arrayStatusPtr);
      break;
    case SQL_ATTR_ROW_STATUS_PTR:
      put<SQLPOINTER>(value, m_ird->m_arrayStatusPtr);
      break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      put<SQLPOINTER>(value, m_ird->m_rowsProcessedPtr);
      break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
      put<SQLULEN>(value, ard->m_arraySize);
      break;
    case SQL_ATTR_APP_ROW_DESC:
      put<SQLPOINTER>(value, ard);
      break;
    case SQL_ATTR_APP_PARAM_DESC:
      put<SQLPOINTER>(value, apd);
      break;
    case SQL_ATTR_IMP_ROW_DESC:
      put<SQLPOINTER>(value, m_ird);
      break;
    case SQL_ATTR_IMP_PARAM_DESC:
      put<SQLPOINTER>(value, m_ipd);
      break;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
      put<SQLPOINTER>(value, m_stmtOptions.fetchBookmarkPtr);
      break;
    // An attribute without a case of its own is answered from the option block, as a full SQLULEN.
    default:
      put<SQLULEN>(value, m_stmtOptions.getOption(attribute));
      break;
  }
  return NxSuccess;
}

// Works in a fixed order: permission, then limiting the number, then storing. A refused attribute
// therefore changes nothing.
NxStatus BaseStatement::setStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  // Zero stands for no limit, so it must be set before getStmtCanDo gets the chance to fill in a
  // maximum.
  SQLULEN maximum = 0;
  if (!m_connection->getStmtCanDo(attribute, &maximum)) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  SQLULEN number = asULen(value);
  // These values are addresses or handles; comparing them with a numeric maximum would mean
  // nothing and could post a false warning.
  const bool pointer = attribute == SQL_ATTR_APP_ROW_DESC || attribute == SQL_ATTR_APP_PARAM_DESC ||
                       attribute == SQL_ATTR_FETCH_BOOKMARK_PTR;
  // A number that is too large is lowered, not refused: with a maximum of 1000, a request for 5000
  // posts the warning, stores 1000 and still returns NxSuccess.
  if (!pointer && maximum != 0 && number > maximum) {
    addOdbcWarning(kStateValueChanged);
    number = maximum;
  }
  BaseAXD* ard = m_ard.load();
  BaseAXD* apd = m_apd.load();
  switch (attribute) {
    case SQL_ATTR_ROW_BIND_TYPE:
      ard->m_bindType = number;
      break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      apd->m_bindOffsetPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_ATTR_PARAM_BIND_TYPE:
      apd->m_bindType = number;
      break;
    case SQL_ATTR_PARAM_OPERATION_PTR:
      apd->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    case SQL_ATTR_PARAM_STATUS_PTR:
      m_ipd->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      m_ipd->m_rowsProcessedPtr = static_cast<SQLULEN*>(value);
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      apd->m_arraySize = number;
      break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      ard->m_bindOffsetPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_ATTR_ROW_OPERATION_PTR:
      ard->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    // The pointer is kept both in the statement and in the IRD; a change to one place must be made
    // in the other.
    case SQL_ATTR_ROW_STATUS_PTR:
      m_rowStatusAttr = static_cast<SQLUSMALLINT*>(value);
      m_ird->m_arrayStatusPtr = m_rowStatusAttr;
      break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      m_ird->m_rowsProcessedPtr = static_cast<SQLULEN*>(value);
      break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
      ard->m_arraySize = number;
      // Records that a cursor attribute was set; among the cases written out here, only the array
      // size does this.
      m_stmtOptions.flags |= BaseStmtOptions::CursorAttrsSet;
      break;
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC: {
      // A null handle gives the statement its own descriptor back. Another statement's
      // implicit descriptor, or one of another connection, cannot serve.
      auto* descriptor = static_cast<BaseDescriptor*>(value);
      // The statement's own implicit descriptor for the same side is accepted by its handle too,
      // and skips the checks below.
      BaseAXD* implicit = attribute == SQL_ATTR_APP_ROW_DESC ? m_implicitArd : m_implicitApd;
      if (descriptor != nullptr && descriptor != implicit) {
        // This test comes first, so an implicit descriptor from another connection gets the
        // implicit error and not the foreign one. The handle is dereferenced here and must point
        // to a live descriptor.
        if (descriptor->isImplicit()) {
          addOdbcError(kStateImplicitAsApplication);
          return NxFailure;
        }
        if (descriptor->m_connection != m_connection || !descriptor->isApplication()) {
          addOdbcError(kStateForeignDescriptor);
          return NxFailure;
        }
      }
      // The flag selects the row side when true and the parameter side when false. The downcast
      // relies on the checks above, which leave only null, the own implicit descriptor or an
      // application descriptor.
      useApplicationDescriptor(attribute == SQL_ATTR_APP_ROW_DESC,
                               static_cast<BaseAXD*>(descriptor));
      break;
    }
    // Implementation descriptors can be read through getStmtOption but not replaced.
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
      addOdbcError(kStateImplicitDescriptor);
      return NxFailure;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
      m_stmtOptions.fetchBookmarkPtr = value;
      break;
    default:
      // Stores the number after limiting, not the raw argument.
      m_stmtOptions.setOption(attribute, number);
      break;
  }
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLGetStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // standardExit is called on every path, even after a failed entrance. The final 0 marks the
  // 8-bit form; the wide twins pass 1.
  if (standardEntrance(BASE_API_SQLGETSTMTATTR, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  const NxStatus status = getStmtOption(attribute, value, bufferLength, stringLength);
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseStatement::SQLSetStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER stringLength) {
  if (standardEntrance(BASE_API_SQLSETSTMTATTR, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // The read side makes this test inside getStmtOption. Here it sits in the entry point, so a
  // direct call of setStmtOption does not pass through it.
  if (attribute == SQL_ATTR_ASYNC_ENABLE &&
      (m_connection->m_flags2 & BaseConnFlags2::AsyncConnectionOnly) != 0) {
    addOdbcError(kStateNotCapable);
    return standardExit(SQL_ERROR, 0);
  }
  const NxStatus status = setStmtOption(attribute, value, stringLength);
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

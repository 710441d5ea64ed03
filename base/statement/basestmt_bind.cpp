// Column binding: SQLBindCol and the unbinding of SQLFreeStmt(SQL_UNBIND), over the records of
// the statement's current application row descriptor.
#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

constexpr std::uint16_t kStateBadIndex = 19;
constexpr std::uint16_t kStateBadLength = 82;
constexpr std::uint16_t kStateNotCapable = 102;

// WorkArounds2: an ODBC 3 application's SQL_C_DATE, SQL_C_TIME and SQL_C_TIMESTAMP are the ODBC 3
// date types too.
constexpr std::uint32_t kWa2Odbc2DateCodes = 0x800;

}  // namespace

SQLRETURN BaseStatement::SQLBindCol(SQLUSMALLINT column, SQLSMALLINT targetType,
                                    SQLPOINTER targetValue, SQLLEN bufferLength,
                                    SQLLEN* strLenOrInd) {
  if (standardEntrance(BASE_API_SQLBINDCOL, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  auto fail = [this](std::uint16_t index) {
    addOdbcError(index);
    return standardExit(SQL_ERROR, 0);
  };
  // The bookmark column exists only where a cursor can scroll.
  if (column == 0 && m_connection->m_staticCursorMask == 0 &&
      m_connection->m_dynamicCursorMask == 0 && m_connection->m_keysetCursorMask == 0) {
    return fail(kStateNotCapable);
  }
  // Descriptor records are numbered in 16 signed bits.
  if (column > static_cast<SQLUSMALLINT>(BASE_MAX_RECORD)) return fail(kStateBadIndex);
  SQLSMALLINT cType = targetType;
  SQLLEN octetLength = 0;
  if (targetValue != nullptr) {
    if (isOdbc2() || (m_connection->m_workArounds2 & kWa2Odbc2DateCodes) != 0) {
      cType = BaseOdbc3DateType(cType);
    }
    octetLength = BaseCTypeOctetLength(cType);
    if (octetLength == 0) {
      // The rows of a column-wise bound array lie octet length apart: a negative length would
      // put them before the application's buffer.
      if (bufferLength < 0) return fail(kStateBadLength);
      octetLength = bufferLength;
    }
  }
  BaseAXD* ard = m_ard.load();
  const auto number = static_cast<SQLSMALLINT>(column);
  if (number > ard->highestRecord() && ard->setCount(number) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // This statement and every other one that shares the descriptor check their bindings again.
  m_flags1.fetch_or(BaseStmtFlags1::Rebind);
  ard->freeUserList();

  if (targetValue == nullptr) {
    if (unbindFlds() != NxSuccess) return standardExit(SQL_ERROR, 0);
    ard->record(number)->m_dataPtr = nullptr;
    std::uint16_t highest = 0;
    for (SQLSMALLINT n = ard->highestRecord(); n >= 1; --n) {
      if (ard->record(n)->m_dataPtr != nullptr) {
        highest = static_cast<std::uint16_t>(n);
        break;
      }
    }
    m_highestBoundColumn = highest;
    return standardExit(SQL_SUCCESS, 0);
  }

  auto& record = *static_cast<BaseAXDRecord*>(ard->record(number));
  record.bindBuffer(cType, targetValue, octetLength, strLenOrInd);
  record.m_recordFlags |= BaseRecordFlags::NewBinding;
  if (column > m_highestBoundColumn) m_highestBoundColumn = column;
  return standardExit(SQL_SUCCESS, 0);
}

NxStatus BaseStatement::unbindColumns() {
  if (unbindFlds() != NxSuccess) return NxFailure;
  BaseAXD* ard = m_ard.load();
  if (ard != nullptr) {
    for (SQLSMALLINT number = 0; number <= ard->highestRecord(); ++number) {
      ard->record(number)->m_dataPtr = nullptr;
    }
    BaseRecord* bookmark = ard->record(0);
    bookmark->m_indicatorPtr = nullptr;
    bookmark->m_octetLengthPtr = nullptr;
    // The column records go; statements sharing the descriptor check their bindings again.
    (void)ard->setCount(0);
    ard->freeUserList();
  }
  m_highestBoundColumn = 0;
  m_flags1.fetch_and(~BaseStmtFlags1::Rebind);
  return NxSuccess;
}

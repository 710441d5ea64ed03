// Back to the allocated state: the reset that every disconnect and failed connect runs, and
// SQLDisconnect.
#include "connection/baseconn.h"
#include "connection/basesecret.h"
#include "statement/basestmt.h"
#include "parse/nxvalueparser.h"

namespace {

constexpr std::uint32_t kWaSharedConnection = 0xF000;
constexpr std::uint16_t kStateInvalidTransactionState = 45;
// The un-enlist reason of a disconnect.
constexpr std::uint32_t kUnenlistDisconnect = 9;

}  // namespace

NxStatus BaseConnection::resetStatementsToAllocated() {
  auto reset = [](BaseStatement* statement, void*) {
    NxLockGuard guard(statement->callLock());
    return statement->resetToAllocated(0, 0);
  };
  return forEachStatement(reset, nullptr, true);
}

NxStatus BaseConnection::resetToAllocated() {
  // Every statement goes back to its allocated state (the driver discards what it prepared)
  // before the session ends; a statement that cannot stops the reset.
  if (resetStatementsToAllocated() != NxSuccess) return NxFailure;

  // Leave a distributed transaction; through XA the connection's resource manager closes too.
  if (m_enlistment == BaseEnlistedInDtc || m_xaRmId != 0) {
    m_unenlistReason = kUnenlistDisconnect;
    if ((m_flags1 & BaseConnFlags1::DtcThroughXa) != 0) {
      if (enlistInDTC(nullptr) != NxSuccess) return NxFailure;
    } else {
      if (enlistInNativeDTC(nullptr) != NxSuccess) return NxFailure;
      if (m_enlistment == BaseEnlistedInDtc) m_enlistment = BaseNotEnlisted;
    }
    m_dtcTransaction = nullptr;
  }
  if ((m_enlistment == BaseEnlistedInXa || m_xaRmId != 0) &&
      (m_flags1 & BaseConnFlags1::DtcThroughXa) != 0) {
    m_unenlistReason = kUnenlistDisconnect;
    if (unEnlistInXa() != NxSuccess) return NxFailure;
  }

  // The driver logs off. Its failure is reported, but the rest of the reset still runs, so
  // that the connection is not left half connected.
  NxStatus status = setToAllocatedState();
  m_flags1 &= ~BaseConnFlags1::Connected;

  deleteHandles();
  freeTranslationLibrary();
  baseFreeText(m_dataSourceName, false);
  baseFreeText(m_userId, false);
  baseFreeText(m_password, true);
  baseFreeText(m_databaseName, false);
  baseFreeText(m_dbmsName, false);
  ramFreeIfSet(m_conversionTableLocation);
  m_conversionTableLocation = nullptr;
  // Until the next connect names one, 8-bit text is in the process's code page again.
  m_unicodeInfo.codePage = 0;
  delete m_browseParser;
  m_browseParser = nullptr;
  m_browseLevel = 0;
  m_flags1 |= BaseConnFlags1::NoBrowseInProgress;

  m_autocommit = 1;
  m_stmtOptions.resetForConnection();
  m_loginTimeout = 15;
  m_connectionTimeout = 0;
  m_accessMode = 0;
  m_quietModeWindow = nullptr;
  // A transaction still marked open is one a dead connection lost with its session.
  m_flags1 &= ~(BaseConnFlags1::QuietMode | BaseConnFlags1::UserIdFromDataSource |
                BaseConnFlags1::PasswordFromDataSource | BaseConnFlags1::LocalTransactionOpen);
  m_workArounds = 0;
  m_flags2 &= ~BaseConnFlags2::StaticToKeyset;
  m_unenlistReason = 0;
  m_connectionDead = false;
  return status;
}

SQLRETURN BaseConnection::SQLDisconnect() {
  if ((m_workArounds & kWaSharedConnection) != 0) return SQL_SUCCESS;
  if (standardEntrance(BASE_API_SQLDISCONNECT, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  SQLRETURN rc = SQL_SUCCESS;
  // A local transaction of a dead connection went with its session: nothing is left to commit
  // or roll back, and refusing would leave the connection impossible to free.
  const bool localOpen =
      (m_flags1 & BaseConnFlags1::LocalTransactionOpen) != 0 && !m_connectionDead;
  if (localOpen || (m_enlistment == BaseEnlistedInDtc && m_transactionComplete == 0) ||
      m_enlistment == BaseEnlistedInXa) {
    addOdbcError(kStateInvalidTransactionState);
    rc = SQL_ERROR;
  } else if (resetToAllocated() != NxSuccess) {
    rc = SQL_ERROR;
  }
  return standardExit(rc, 0);
}

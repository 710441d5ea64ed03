// Transactions: SQLEndTran for a connection and for an environment, the end of one connection's
// local transaction with its effect on the open statements, and the start of one.
#include "connection/baseconn.h"
#include "connection/baseenv.h"
#include "statement/basestmt.h"

namespace {

constexpr std::uint32_t kWaPrepareAgainAfterCommit = 0x1;

// What a statement goes through when the transaction it worked in has ended.
struct CursorEffect {
  std::uint32_t behaviour;  // SQL_CB_DELETE, SQL_CB_CLOSE or SQL_CB_PRESERVE
  bool prepareAgain;        // SQL_CB_DELETE, with WorkArounds bit 0x1
};

NxStatus applyCursorEffect(BaseStatement* statement, void* context) {
  const auto* effect = static_cast<const CursorEffect*>(context);
  NxLockGuard guard(statement->callLock());
  if (statement->m_state == BaseStmtAllocated || effect->behaviour == SQL_CB_PRESERVE) {
    return NxSuccess;
  }
  // Closing keeps what SQLPrepare prepared, as SQLFreeStmt(SQL_CLOSE) does; any other text goes.
  // Under the workaround a deleting server keeps the statement prepared too, but its plan is
  // gone: the saved text is prepared again before the next execution.
  const bool keepPrepared = statement->m_preparedKind == BasePreparedByPrepare &&
                            (effect->behaviour == SQL_CB_CLOSE || effect->prepareAgain);
  if (!keepPrepared) return statement->resetToAllocated(0, 0);
  if (statement->resetToPrepared() != NxSuccess) return NxFailure;
  if (effect->behaviour == SQL_CB_DELETE) {
    statement->m_flags1.fetch_or(BaseStmtFlags1::PrepareAgain);
  }
  return NxSuccess;
}

}  // namespace

NxStatus BaseConnection::startTransactionIfNecessary() {
  if (m_autocommit != 0 || (m_flags1 & BaseConnFlags1::LocalTransactionOpen) != 0 ||
      m_enlistment == BaseEnlistedInDtc || m_enlistment == BaseEnlistedInXa) {
    return NxSuccess;
  }
  if (startTransaction() != NxSuccess) return NxFailure;
  m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  return NxSuccess;
}

NxStatus BaseConnection::endTransactionAll(std::uint16_t completion) {
  if (m_autocommit != 0 || (m_flags1 & BaseConnFlags1::LocalTransactionOpen) == 0) {
    return NxSuccess;
  }
  const std::uint16_t kind = completion == SQL_COMMIT ? 0 : 1;
  // The table's own answer: the workaround that answers "delete" as "close" to applications
  // changes what the application is told, not what the server does to its cursors.
  std::uint32_t behaviour = SQL_CB_PRESERVE;
  if (infoNumber(kind == 0 ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR,
                 &behaviour) != NxSuccess) {
    return NxFailure;
  }
  if (endTransaction(kind) != NxSuccess) return NxFailure;
  m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;

  CursorEffect effect{behaviour, (m_workArounds & kWaPrepareAgainAfterCommit) != 0};
  return forEachStatement(applyCursorEffect, &effect, false);
}

SQLRETURN BaseConnection::SQLTransact(std::uint16_t completion) {
  SQLRETURN rc = SQL_ERROR;
  if (standardEntrance(BASE_API_SQLTRANSACT, 0) == NxSuccess) {
    rc = endTransactionAll(completion) == NxSuccess ? SQL_SUCCESS : SQL_ERROR;
  }
  return standardExit(rc, 0);
}

SQLRETURN BaseEnv::SQLTransact(std::uint16_t completion) {
  // The connections' transactions end on their servers outside the environment's call lock, so
  // that other threads' connects on the environment go on meanwhile (a free waits for the walk).
  // What they post is collected on a list of this call's own and handed to the environment's
  // diagnostics when the call enters the environment.
  BaseErrorList collected(nullptr);
  collected.m_envOdbc2 = isOdbc2();
  NxErrorKeeper::setErrorList(&collected);
  auto end = [](BaseConnection* connection, void* context) {
    return connection->endTransactionAll(*static_cast<std::uint16_t*>(context));
  };
  const NxStatus status = forEachConnection(end, &completion);
  NxErrorKeeper::giveUpErrorList();

  SQLRETURN rc = SQL_ERROR;
  if (standardEntrance(BASE_API_SQLTRANSACT, 0) == NxSuccess) {
    if (collected.outOfMemory()) {
      collected.setOutOfMemory(false);
      NxErrorKeeper::addMemoryError();
    }
    for (NxError* record = collected.removeFirstError(); record != nullptr;
         record = collected.removeFirstError()) {
      NxErrorKeeper::addError(record);
    }
    rc = status == NxSuccess ? SQL_SUCCESS : SQL_ERROR;
  }
  return standardExit(rc, 0);
}

// The statement's call bracket and SQLCancel.
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "threads/mds.h"

namespace {

constexpr std::uint16_t kStateCancelTreatedAsClose = 12;
constexpr std::uint16_t kStateCanceled = 65;

// The cursor-capability bit: the driver keeps SQL_DIAG_CURSOR_ROW_COUNT.
constexpr std::uint32_t kKeepCursorRowCount = 0x200;

bool isSearchedChange(NxSqlVerb verb) {
  return verb == NxVerbDelete || verb == NxVerbInsert || verb == NxVerbUpdate;
}

// The calls that read the open result as it stands: the fetches and SQLGetData. They leave the
// result, its description and the statement's attributes alone, and their exit sets nothing of
// the diagnostic header from the statement.
bool readsResult(std::uint16_t functionId) {
  return functionId == BASE_API_SQLFETCH || functionId == BASE_API_SQLGETDATA ||
         functionId == BASE_API_SQLFETCHSCROLL || functionId == BASE_API_SQLEXTENDEDFETCH;
}

}  // namespace

// The call's locks are held from the entrance to the exit, across the operation between them;
// the analysis cannot follow that pairing, which is the callers' contract.
NxStatus BaseStatement::standardEntrance(std::uint16_t functionId,
                                         std::uint32_t wide) NX_NO_THREAD_SAFETY_ANALYSIS {
  const std::thread::id self = std::this_thread::get_id();
  if (m_callThread.load(std::memory_order_acquire) == self) {
    ++m_callDepth;
    return NxSuccess;
  }
  // A cancel from now on, while the call still waits for its locks, cancels this call.
  m_cancelFlag.store(0);

  NxCriticalSection* lock = m_connection->enterThreadCapabilityLock();
  m_callLock.enter();

  // The thread's slots are looked up once (or kept from the statement's last call on this
  // thread; the locks serialise that memory): the exit puts the displaced record back through
  // them.
  void** threadSlots =
      mdsGetPerThreadSlotsFor(m_threadSlots, static_cast<std::uintptr_t>(pthread_self()));
  void** unicodeSlot = threadSlots != nullptr ? &threadSlots[PTH_UNICODE_INFO] : nullptr;
  void* displaced = unicodeSlot != nullptr ? *unicodeSlot : nullptr;

  m_callThread.store(self, std::memory_order_release);
  m_callDepth = 0;
  m_capabilityLock = lock;
  m_callLockTaken = true;
  m_driverEntered = false;
  m_dtcEntered = false;
  m_displacedUnicodeInfo = displaced;
  m_unicodeSlot = unicodeSlot;
  // Every call but those that read the result makes the next fill work the bindings out again.
  if (!readsResult(functionId)) {
    m_boundPlanReady = false;
    m_getDataFactsReady = false;
    m_plainInputs = false;
  }
  // No lock is needed against SQLCancel here: it stores the flag and then loads the call in
  // progress, and this stores the call and then exchanges the flag, all four sequentially
  // consistent. In their one total order either SQLCancel's load comes after this store (it sees
  // the call and cancels it as running) or the flag's store comes before the exchange (this call
  // fails as cancelled), so a cancel is never missed by both sides.
  m_functionId.store(functionId, std::memory_order_seq_cst);
  baseEnterDiagnosticsAt(m_errorList, functionId, threadSlots);

  if (m_cancelFlag.exchange(0) != 0) {
    addOdbcError(kStateCanceled);
    return NxFailure;
  }
  if (driverStandardEntrance() != NxSuccess) return NxFailure;
  m_driverEntered = true;
  if (m_connection->m_enlistment == BaseEnlistedInDtc ||
      m_connection->m_enlistment == BaseEnlistedInXa) {
    // Its result is not used; only an entrance that succeeded is undone by the exit.
    m_dtcEntered = dtcStandardEntrance() == NxSuccess;
  }
  m_unicodeInfo.mode1 = m_connection->m_unicodeInfo.mode1;
  m_unicodeInfo.mode2 = wide != 0 ? m_connection->m_unicodeInfo.mode2 : 0;
  m_unicodeInfo.wideCall = wide;
  m_unicodeInfo.codePage = m_connection->m_unicodeInfo.codePage;
  if (unicodeSlot != nullptr) *unicodeSlot = &m_unicodeInfo;
  return NxSuccess;
}

// Inline in its only caller, the exit of every call.
[[gnu::always_inline]] inline SQLRETURN BaseStatement::finishHeader(SQLRETURN rc,
                                                                    std::uint16_t functionId) {
  // What the call's execution noted of its parameters ends with the call.
  m_plainInputs = false;
  BaseErrorList& list = m_errorList;
  switch (functionId) {
    case BASE_API_SQLEXECDIRECT:
    case BASE_API_SQLEXECUTE:
      list.m_rowCount = m_rowCountSum;
      list.setDynamicFunction(static_cast<std::uint16_t>(m_verb),
                              static_cast<std::uint16_t>(m_objectKind),
                              (m_clauses & BaseStmtClauses::CurrentOf) != 0,
                              (m_clauses & BaseStmtClauses::ProcedureCall) != 0);
      break;
    case BASE_API_SQLBULKOPERATIONS:
    case BASE_API_SQLPARAMDATA:
    case BASE_API_SQLMORERESULTS:
    case BASE_API_SQLSETPOS:
      list.m_rowCount = m_rowCountSum;
      list.clearDynamicFunction();
      break;
    default:
      list.m_rowCount = 0;
      list.clearDynamicFunction();
      break;
  }

  const bool executing = functionId == BASE_API_SQLEXECDIRECT ||
                         functionId == BASE_API_SQLEXECUTE || functionId == BASE_API_SQLPARAMDATA;
  // A count already 0 has nothing to clear: the cursor's capabilities are asked only otherwise.
  if (list.m_cursorRowCount != 0) {
    const bool keepCursorCount = (executing || functionId == BASE_API_SQLMORERESULTS) &&
                                 (cursorCapabilities() & kKeepCursorRowCount) != 0;
    if (!keepCursorCount) list.m_cursorRowCount = 0;
  }

  // ODBC 3: a searched DELETE, INSERT or UPDATE that touched no row has no data.
  if (executing && isSearchedChange(m_verb) && list.m_rowCount == 0 &&
      (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && !isOdbc2()) {
    rc = SQL_NO_DATA;
  }
  return rc;
}

SQLRETURN BaseStatement::standardExit(SQLRETURN rc, std::uint32_t) NX_NO_THREAD_SAFETY_ANALYSIS {
  // An exit on a thread that holds no call of this statement has nothing to undo.
  if (m_callThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return rc;
  if (m_callDepth > 0) {
    --m_callDepth;
    return rc;
  }
  if (m_unicodeSlot != nullptr) *m_unicodeSlot = m_displacedUnicodeInfo;
  m_unicodeSlot = nullptr;
  m_displacedUnicodeInfo = nullptr;

  // Held to the end of the call: a cancel arriving from now on finds the statement idle.
  m_cancelLock.enter();
  if (m_cancelFlag.exchange(0) != 0 && isOdbc2()) {
    // An ODBC 2 application's cancelled call fails, its cursor closed.
    if (releaseLongData() == NxSuccess) addOdbcError(kStateCanceled);
    rc = SQL_ERROR;
  }
  const std::uint16_t functionId = m_functionId.load(std::memory_order_relaxed);
  if (readsResult(functionId)) {
    // The reading calls' header: no row count, no cursor row count, no dynamic function.
    m_errorList.m_rowCount = 0;
    m_errorList.m_cursorRowCount = 0;
    m_errorList.clearDynamicFunction();
  } else {
    rc = finishHeader(rc, functionId);
  }
  rc = baseLeaveDiagnostics(m_errorList, rc);
  m_errorList.m_currentRow = nullptr;
  m_errorList.m_currentColumn = nullptr;

  // Once the locks are released another thread's call owns these fields.
  NxCriticalSection* lock = m_capabilityLock;
  const bool callLockTaken = m_callLockTaken;
  const bool driverEntered = m_driverEntered;
  const bool dtcEntered = m_dtcEntered;
  m_capabilityLock = nullptr;
  m_callLockTaken = false;
  m_functionId.store(BASE_API_NONE, std::memory_order_release);
  m_callThread.store(std::thread::id(), std::memory_order_release);
  m_cancelLock.leave();
  if (callLockTaken) m_callLock.leave();
  if (lock != nullptr) lock->leave();

  // A failing exit hook fails the call; the DTC lock is still given back.
  if (driverEntered && driverStandardExit() != NxSuccess) rc = SQL_ERROR;
  if (dtcEntered && dtcStandardExit() != NxSuccess) rc = SQL_ERROR;
  return rc;
}

SQLRETURN BaseStatement::SQLCancel() NX_NO_THREAD_SAFETY_ANALYSIS {
  // An ODBC 2 application of a driver that cannot cancel without the connection lock waits for
  // a running call, and then cancels as on an idle statement.
  NxCriticalSection* early = nullptr;
  if (isOdbc2() && (m_connection->m_flags1 & BaseConnFlags1::CancelWithoutConnectionLock) == 0) {
    early = m_connection->enterThreadCapabilityLock();
  }
  m_cancelLock.enter();
  // Sequentially consistent, as the entrance's store of the call is: see there.
  m_cancelFlag.store(1, std::memory_order_seq_cst);
  if (m_functionId.load(std::memory_order_seq_cst) != BASE_API_NONE && !isOperationPending()) {
    // The running call sees the flag in its exit.
    cancelServerOp();
    m_cancelLock.leave();
    if (early != nullptr) early->leave();
    return SQL_SUCCESS;
  }
  m_cancelLock.leave();
  return cancelIdle(early);
}

SQLRETURN BaseStatement::cancelIdle(NxCriticalSection* early) NX_NO_THREAD_SAFETY_ANALYSIS {
  NxCriticalSection* lock = early != nullptr ? early : m_connection->enterThreadCapabilityLock();
  // The statement's calls are kept out while the idle statement is closed. A call that has
  // begun meanwhile holds the call lock: it is cancelled as a running call, never waited for.
  if (!m_callLock.tryEnter()) {
    {
      NxLockGuard guard(m_cancelLock);
      if (m_functionId.load(std::memory_order_acquire) != BASE_API_NONE) cancelServerOp();
    }
    if (lock != nullptr) lock->leave();
    return SQL_SUCCESS;
  }

  bool idle = false;
  {
    NxLockGuard guard(m_cancelLock);
    idle = m_functionId.load(std::memory_order_acquire) == BASE_API_NONE;
    m_functionId.store(BASE_API_SQLCANCEL, std::memory_order_release);
  }
  // A cancel with nothing to end leaves the records alone: they may be those of the call that
  // this cancel failed while it waited for its locks, still being read by its thread.
  const bool acts = isOperationPending() ||
                    (m_flags1.load() & BaseStmtFlags1::RowModification) != 0 || isOdbc2() ||
                    m_state == BaseStmtNeedData || m_state == BaseStmtParamData ||
                    m_state == BaseStmtPutData;
  if (idle && acts) baseEnterDiagnostics(m_errorList, BASE_API_SQLCANCEL);

  SQLRETURN rc = SQL_SUCCESS;
  if (isOperationPending()) {
    rc = cancelAsyncOp() == NxSuccess ? SQL_SUCCESS : SQL_ERROR;
  } else if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    // A row modification waiting for data ends; the cursor stays open on its rowset.
    endRowModification(true);
  } else if (isOdbc2() || m_state == BaseStmtNeedData || m_state == BaseStmtParamData ||
             m_state == BaseStmtPutData) {
    if (releaseLongData() == NxSuccess) {
      addOdbcWarning(kStateCancelTreatedAsClose);
      rc = SQL_SUCCESS_WITH_INFO;
    } else {
      rc = SQL_ERROR;
    }
  }

  if (idle && acts) baseLeaveDiagnostics(m_errorList, rc);
  {
    NxLockGuard guard(m_cancelLock);
    m_functionId.store(BASE_API_NONE, std::memory_order_release);
  }
  m_callLock.leave();
  if (lock != nullptr) lock->leave();
  return rc;
}

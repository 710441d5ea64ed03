// The diagnostics part of every bracket, and the connection's own bracket.
#include "connection/baseentrance.h"

#include <cstdint>
#include <thread>

#include "connection/baseconn.h"
#include "threads/mds.h"

namespace {

// State index of "invalid transaction state".
constexpr std::uint16_t kStateInvalidTransactionState = 45;
// No limit on the wait for the DTC lock.
constexpr std::uint32_t kNoWaitLimit = UINT32_MAX;
// How long the calling thread's connection entrance may wait for the DTC lock: a disconnect
// waits at most EnlistRetryTimeout, every other call without limit. Per thread, because the
// statements' entrances on other threads take the same lock meanwhile.
thread_local std::uint32_t dtcWaitLimit = kNoWaitLimit;

}  // namespace

void baseEnterDiagnostics(BaseErrorList& list, std::uint16_t functionId) {
  baseEnterDiagnosticsAt(list, functionId, mdsGetPerThreadSlots());
}

SQLRETURN baseLeaveRecords(BaseErrorList& list, SQLRETURN rc) {
  if (rc == SQL_SUCCESS && list.getErrorsMix() == ErrorsMixWarnings) rc = SQL_SUCCESS_WITH_INFO;
  if (list.count() > 1) list.sortRecords();
  return rc;
}

namespace {

// Takes the lock that `choose` names, again and again until the lock held is the one chosen
// once it is held: the capability may change while a thread waits (a connect on another thread
// sets it). Null: nothing taken.
template <typename Choose>
NxCriticalSection* enterChosen(Choose choose) NX_NO_THREAD_SAFETY_ANALYSIS {
  NxCriticalSection* lock = choose();
  // Nothing to take (ThreadSafe statements): no wait, so no change to look for after it.
  if (lock == nullptr) return nullptr;
  for (;;) {
    if (lock != nullptr) lock->enter();
    NxCriticalSection* chosen = choose();
    if (chosen == lock) return lock;
    if (lock != nullptr) lock->leave();
    lock = chosen;
  }
}

}  // namespace

NxCriticalSection* BaseConnection::enterChosenCapabilityLock() {
  return enterChosen([this] { return threadCapabilityLock(); });
}

NxCriticalSection* BaseConnection::threadCapabilityLock() {
  switch (threadCapability()) {
    case ThreadPerConnection:
      return &m_connectionLock;
    case ThreadPerDriver: {
      NxCriticalSection* lock = baseDriverLock(m_env->driverNumber());
      // Without a lock table (its allocation failed) the connection still serialises itself.
      return lock != nullptr ? lock : &m_connectionLock;
    }
    default:
      return nullptr;
  }
}

// The connection's own calls are serialised under every capability: they share the connection's
// error list, its character-set record and the state of the running call. ThreadSafe leaves
// only statements and descriptors without a connection-level lock.
NxCriticalSection* BaseConnection::connectionCallLock() {
  NxCriticalSection* lock = threadCapabilityLock();
  return lock != nullptr ? lock : &m_connectionLock;
}

// The call's lock is held from the entrance to the exit, across the operation between them;
// the analysis cannot follow that pairing, which is the callers' contract.
NxStatus BaseConnection::standardEntrance(std::uint16_t functionId,
                                          std::uint32_t wide) NX_NO_THREAD_SAFETY_ANALYSIS {
  const std::thread::id self = std::this_thread::get_id();
  if (m_callThread.load(std::memory_order_acquire) == self) {
    ++m_callDepth;
    return NxSuccess;
  }

  NxCriticalSection* lock = enterChosen([this] { return connectionCallLock(); });

  m_callThread.store(self, std::memory_order_release);
  m_callDepth = 0;
  m_callLock = lock;
  m_driverEntered = false;
  m_dtcEntered = false;
  m_displacedUnicodeInfo = mdsGetPerThreadData(PTH_UNICODE_INFO);

  baseEnterDiagnostics(m_errorList, functionId);

  if (driverStandardEntrance() != NxSuccess) return NxFailure;
  m_driverEntered = true;

  m_unicodeInfo.wideCall = wide;
  mdsSetPerThreadData(PTH_UNICODE_INFO, &m_unicodeInfo);

  if (m_enlistment == BaseEnlistedInDtc || m_enlistment == BaseEnlistedInXa) {
    // A disconnect must end even when a coordinator never completes the prepared transaction
    // that holds the DTC lock.
    if (functionId == BASE_API_SQLDISCONNECT) dtcWaitLimit = m_enlistRetryTimeout;
    const NxStatus status = dtcStandardEntrance();
    dtcWaitLimit = kNoWaitLimit;
    if (status != NxSuccess) return NxFailure;
    m_dtcEntered = true;
  }
  return NxSuccess;
}

NxStatus BaseConnection::dtcStandardEntrance() {
  if ((m_flags1 & BaseConnFlags1::DtcLockMode) == 0) return NxSuccess;
  if (dtcWaitLimit == kNoWaitLimit) {
    m_dtcLock.take();
  } else if (!m_dtcLock.takeFor(dtcWaitLimit)) {
    addOdbcError(kStateInvalidTransactionState);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseConnection::dtcStandardExit() {
  if ((m_flags1 & BaseConnFlags1::DtcLockMode) != 0) m_dtcLock.release();
  return NxSuccess;
}

void BaseConnection::holdDtcLockForCall() {
  if (m_callLock == nullptr || m_dtcEntered) return;
  if ((m_flags1 & BaseConnFlags1::DtcLockMode) != 0) m_dtcLock.take();
  m_dtcEntered = true;
}

void BaseConnection::dropDtcLockForCall() {
  if (!m_dtcEntered) return;
  if ((m_flags1 & BaseConnFlags1::DtcLockMode) != 0) m_dtcLock.release();
  m_dtcEntered = false;
}

SQLRETURN BaseConnection::standardExit(SQLRETURN rc, std::uint32_t) NX_NO_THREAD_SAFETY_ANALYSIS {
  // An exit on a thread that holds no call of this connection has nothing to undo.
  if (m_callThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return rc;
  if (m_callDepth > 0) {
    --m_callDepth;
    return rc;
  }

  mdsSetPerThreadData(PTH_UNICODE_INFO, m_displacedUnicodeInfo);
  m_displacedUnicodeInfo = nullptr;

  rc = baseLeaveDiagnostics(m_errorList, rc);

  // Once the lock is released another thread's call owns these fields.
  NxCriticalSection* lock = m_callLock;
  const bool driverEntered = m_driverEntered;
  const bool dtcEntered = m_dtcEntered;
  m_callLock = nullptr;
  m_callThread.store(std::thread::id(), std::memory_order_release);
  lock->leave();

  if (driverEntered && driverStandardExit() != NxSuccess) rc = SQL_ERROR;
  if (dtcEntered && dtcStandardExit() != NxSuccess) rc = SQL_ERROR;
  return rc;
}

void BaseConnection::disableCallLocking() NX_NO_THREAD_SAFETY_ANALYSIS {
  nxDisableStaticCriticalSections();
  if (m_callThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  NxCriticalSection* lock = m_callLock;
  if (lock != nullptr && !lock->isDisabled()) {
    lock->leave();
    lock->disable();
  }
}

// The transaction resource of a connection in DTC-lock mode, and the worker thread of drivers
// that run XA calls on a thread of their own.
#include <unistd.h>

#include <cstring>

#include "connection/baseconn.h"
#include "dtc/basedtc.h"
#include "threads/mds.h"

XID baseToXaXid(const NxTxXid& xid) {
  XID out = {};
  out.formatID = xid.formatId;
  out.gtrid_length = xid.globalTransactionIdLength;
  out.bqual_length = xid.branchQualifierLength;
  static_assert(sizeof out.data == sizeof xid.data);
  std::memcpy(out.data, xid.data, sizeof out.data);
  return out;
}

bool baseOnWorkerThread(const NxWorkerThread* worker) {
  return worker != nullptr && worker->threadId() == static_cast<std::uint32_t>(gettid());
}

BaseTransactionResource::BaseTransactionResource(BaseConnection* connection)
    : m_connection(connection) {}

BaseTransactionResource::~BaseTransactionResource() { close(); }

void BaseTransactionResource::beginTransaction() {
  std::lock_guard<std::mutex> guard(m_requestLock);
  m_thread.waitForExit();
  m_singlePhase = false;
  m_outcome = Outcome::Open;
  m_prepareFailure = NX_TX_OK;
  m_lastResult = 0;
}

void BaseTransactionResource::close() {
  m_closing.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> guard(m_requestLock);
  m_thread.waitForExit();
  if (m_lockHeld) {
    m_lockHeld = false;
    m_connection->m_dtcLock.release();
  }
}

NxTxResult BaseTransactionResource::prepareRequest(bool singlePhase) {
  return startRequest(Request::Prepare, singlePhase);
}

NxTxResult BaseTransactionResource::commitRequest() { return startRequest(Request::Commit, false); }

NxTxResult BaseTransactionResource::abortRequest() { return startRequest(Request::Abort, false); }

NxTxResult BaseTransactionResource::tmDown() {
  std::lock_guard<std::mutex> guard(m_requestLock);
  m_thread.waitForExit();
  if (!m_lockHeld) {
    if (m_connection->m_transactionComplete.load(std::memory_order_acquire) != 0) return NX_TX_OK;
    // The completion must not overlap an ODBC call running on the connection.
    m_connection->m_dtcLock.take();
    m_lockHeld = true;
  }
  finishTransaction();
  return NX_TX_OK;
}

NxTxResult BaseTransactionResource::startRequest(Request request, bool singlePhase) {
  std::lock_guard<std::mutex> guard(m_requestLock);
  if (m_closing.load(std::memory_order_acquire)) return NX_TX_UNEXPECTED;
  m_thread.waitForExit();
  bool tookLock = false;
  if (!m_lockHeld) {
    // Waits for an ODBC call running on the connection. A prepare that succeeded keeps the lock
    // for its commit or abort, which must not take it a second time.
    m_connection->m_dtcLock.take();
    if (m_closing.load(std::memory_order_acquire)) {
      m_connection->m_dtcLock.release();
      return NX_TX_UNEXPECTED;
    }
    m_lockHeld = true;
    tookLock = true;
  }
  m_request = request;
  if (request == Request::Prepare) m_singlePhase = singlePhase;
  if (m_thread.createThread(&threadMain, this) != NxSuccess) {
    if (tookLock) {
      m_lockHeld = false;
      m_connection->m_dtcLock.release();
    }
    return NX_TX_FAIL;
  }
  return NX_TX_OK;
}

std::uint32_t BaseTransactionResource::threadMain(void* self) {
  static_cast<BaseTransactionResource*>(self)->run();
  return 0;
}

void BaseTransactionResource::run() {
  if ((m_connection->m_flags2 & BaseConnFlags2::XaOnWorkerThread) != 0) {
    NxWorkerThread* worker = m_connection->getWorkerThread();
    if (worker != nullptr && !baseOnWorkerThread(worker)) {
      const std::intptr_t argument = reinterpret_cast<std::intptr_t>(this);
      // -1: no worker thread is there to run it; the request runs here.
      if (worker->callWorkerThread(BaseWorkerThread::TaskRequest, 1, &argument) != -1) return;
    }
  }
  perform();
}

int BaseTransactionResource::xaCall(int (*entry)(XID*, int, long), long flags) {
  XID xid = baseToXaXid(m_connection->m_xid);
  const int result = entry(&xid, static_cast<int>(m_connection->m_xaRmId), flags);
  m_lastResult = static_cast<std::int16_t>(result);
  return result;
}

void BaseTransactionResource::perform() {
  xa_switch_t* xa = m_connection->m_xaSwitch;
  NxTransactionEnlistment* enlistment = m_connection->m_dtcEnlistmentCallback;
  switch (m_request) {
    case Request::Prepare: {
      int result = xaCall(xa->xa_end, TMSUCCESS);
      if (result == XA_OK && !m_singlePhase) result = xaCall(xa->xa_prepare, TMNOFLAGS);
      if (result == XA_OK) {
        // Prepared: the DTC lock stays taken until the commit or abort.
        if (enlistment != nullptr) enlistment->prepareRequestDone(NX_TX_OK);
        return;
      }
      if (result == XA_RDONLY) {
        m_outcome = Outcome::ReadOnly;
        if (enlistment != nullptr) enlistment->prepareRequestDone(NX_TX_READ_ONLY);
      } else {
        // The branch cannot commit: it is rolled back here (unless the resource manager has
        // already done so), so that the connection is not held for an outcome that cannot come.
        if (result < 100 || result > 107) xaCall(xa->xa_rollback, TMNOFLAGS);
        m_outcome = Outcome::PrepareFailed;
        m_prepareFailure = baseXaReply(result);
        if (enlistment != nullptr) enlistment->prepareRequestDone(m_prepareFailure);
      }
      finishTransaction();
      return;
    }
    case Request::Commit: {
      NxTxResult reply = NX_TX_OK;
      if (m_outcome == Outcome::PrepareFailed) {
        reply = m_prepareFailure;
      } else if (m_outcome == Outcome::Open) {
        reply = baseXaReply(xaCall(xa->xa_commit, m_singlePhase ? TMONEPHASE : TMNOFLAGS));
      }
      if (enlistment != nullptr) enlistment->commitRequestDone(reply);
      finishTransaction();
      return;
    }
    case Request::Abort: {
      NxTxResult reply = NX_TX_OK;
      if (m_outcome == Outcome::Open) {
        m_connection->preXaEndEntry();
        xaCall(xa->xa_end, TMSUCCESS);
        reply = baseXaReply(xaCall(xa->xa_rollback, TMNOFLAGS));
      }
      if (enlistment != nullptr) enlistment->abortRequestDone(reply);
      finishTransaction();
      return;
    }
  }
}

void BaseTransactionResource::finishTransaction() {
  m_connection->m_transactionComplete.store(1, std::memory_order_release);
  m_connection->dtcTranCompleted();
  // Nothing of the connection is touched after this: an ODBC call may run from here on.
  m_lockHeld = false;
  m_connection->m_dtcLock.release();
}

std::int32_t BaseWorkerThread::executeTask() {
  switch (code()) {
    case TaskEnlist: {
      auto* connection = reinterpret_cast<BaseConnection*>(argument(0));
      // The list is current on the caller's thread as well; only this thread's slot changes, so
      // the list's own chain of previous lists stays the caller's.
      void* previous = mdsGetPerThreadData(PTH_ERROR_LIST);
      mdsSetPerThreadData(PTH_ERROR_LIST, &connection->m_errorList);
      const NxStatus status = connection->enlistInDTC(reinterpret_cast<void*>(argument(1)));
      mdsSetPerThreadData(PTH_ERROR_LIST, previous);
      return status;
    }
    case TaskRequest:
      reinterpret_cast<BaseTransactionResource*>(argument(0))->run();
      return 0;
    default:
      return -1;
  }
}

// The connection's side of a distributed transaction in DTC-lock mode: the transaction resource
// that carries out the coordinator's prepare, commit and abort requests through the XA switch,
// the worker thread that runs enlistments and requests for drivers that want every XA call on
// one thread of their own, and the translation of XA results into the coordinator's replies.
//
// Threads and the DTC lock. The coordinator calls the requests on threads of its own. A request
// makes sure the connection's DTC lock is held for the transaction (it waits for an ODBC call
// that is running on the connection, unless a prepare already holds it), records what to do and
// starts one thread, which makes the XA calls, answers the coordinator and, once the transaction
// is complete, gives the lock back: from a prepare until its commit or abort no ODBC call runs on
// the connection. Requests of one resource are taken one at a time; each waits for the thread of
// the one before to end. The connection's DTC lock is a semaphore: taken on one thread, released
// on another.
#pragma once

#include <cstdint>
#include <mutex>

#include "base_export.h"
#include "dtc/basexa.h"
#include "containers/nxobject.h"
#include "threads/nxthread.h"
#include "threads/nxworker.h"
#include "platform/txcoordinator.h"

class BaseConnection;

// The coordinator's reply for an XA result: 0 (and 9, XA_NOMIGRATE) success, 3 read-only, the
// heuristic outcomes as such, the rollback codes 100 to 107 as unexpected, the resource manager's
// errors by their kind, and every other code (XA_RETRY, XAER_INVAL, XAER_OUTSIDE, unknown codes)
// a failure: a branch whose call did not succeed is never answered as done.
constexpr NxTxResult baseXaReply(int xaResult) {
  if (xaResult == XA_OK || xaResult == 9) return NX_TX_OK;
  if (xaResult == XA_RDONLY) return NX_TX_READ_ONLY;
  if (xaResult >= 100 && xaResult <= 107) return NX_TX_UNEXPECTED;
  switch (xaResult) {
    case 5:
      return NX_TX_HEURISTIC_DAMAGE;
    case 6:
      return NX_TX_HEURISTIC_ABORT;
    case 7:
      return NX_TX_HEURISTIC_COMMIT;
    case 8:
      return NX_TX_HEURISTIC_DANGER;
    case -4:
      return NX_TX_NO_TRANSACTION;
    case -6:
      return NX_TX_PROTOCOL;
    case -3:
    case -7:
      return NX_TX_RESOURCE_FAILED;
    case -8:
      return NX_TX_DUPLICATE;
    default:
      return NX_TX_FAIL;
  }
}

// The XID of the XA switch's calls for a branch id of the coordinator.
DRVBASE_API XID baseToXaXid(const NxTxXid& xid);

class DRVBASE_API BaseTransactionResource : public NxObject, public NxTransactionResource {
 public:
  // A resource for `connection`, which owns it and outlives it.
  explicit BaseTransactionResource(BaseConnection* connection);
  // close(), then nothing is left running.
  ~BaseTransactionResource() override;

  BaseTransactionResource(const BaseTransactionResource&) = delete;
  BaseTransactionResource& operator=(const BaseTransactionResource&) = delete;

  // ---- The coordinator's requests (NxTransactionResource).
  //
  // Each waits for the previous request's thread, takes the DTC lock unless the transaction
  // already holds it, and starts the request's thread; NX_TX_OK once it runs. NX_TX_UNEXPECTED
  // after close(); NX_TX_FAIL when no thread can be made (a lock taken for the request is given
  // back). The thread answers through the connection's enlistment:
  //   prepare: xa_end (TMSUCCESS), then unless single phase xa_prepare. Success keeps the lock
  //     until the commit or abort; read-only (XA_RDONLY) completes the transaction. Any other
  //     result fails the prepare: the branch is rolled back (xa_rollback, unless the result says
  //     the resource manager has already rolled it back) and the transaction completes.
  //   commit: xa_commit (TMONEPHASE after a single-phase prepare); after a read-only prepare
  //     answers success without a call, after a failed prepare the prepare's failure.
  //   abort: preXaEndEntry, xa_end (TMSUCCESS), xa_rollback; after a read-only or failed
  //     prepare answers success without a call.
  // A completed transaction sets the connection's complete flag, calls dtcTranCompleted and
  // releases the DTC lock.
  NxTxResult prepareRequest(bool singlePhase) override;
  NxTxResult commitRequest() override;
  NxTxResult abortRequest() override;
  // The coordinator is gone: the pending transaction completes (after a running ODBC call, or
  // at once for a prepared branch, whose outcome will not come), so that the connection can be
  // used and left again. The branch stays as it is at the server until the resource manager
  // closes (a prepared one stays prepared there).
  NxTxResult tmDown() override;

  // ---- The connection's side.

  // A new transaction of the connection begins (called before enlisting, on the thread in the
  // connection's call, while no request runs).
  void beginTransaction();
  // Refuses every later request, waits for the running request's thread, and gives back a DTC
  // lock still held for the transaction. Called without holding the DTC lock.
  void close();
  // The body of a request's thread; in worker mode it moves to the driver's worker thread first.
  void run();

 private:
  enum class Request { Prepare, Commit, Abort };
  // How the transaction's branch ended before a commit or abort came: not yet, read-only at
  // the prepare, or rolled back because the prepare failed.
  enum class Outcome { Open, ReadOnly, PrepareFailed };

  NxTxResult startRequest(Request request, bool singlePhase);
  static std::uint32_t threadMain(void* self);
  void perform();
  int xaCall(int (*entry)(XID*, int, long), long flags);
  void finishTransaction();

  BaseConnection* const m_connection;
  // Serialises the requests, close() and tmDown(). Held while a request waits for the DTC lock.
  std::mutex m_requestLock;
  NxThread m_thread;
  std::atomic<bool> m_closing{false};
  // The fields below are written by a request (under m_requestLock) before it starts its thread
  // and by that thread; the next request reads them after the thread has ended.
  bool m_lockHeld = false;  // the DTC lock is held for the transaction
  Request m_request = Request::Prepare;
  bool m_singlePhase = false;
  Outcome m_outcome = Outcome::Open;
  NxTxResult m_prepareFailure = NX_TX_OK;
  std::int16_t m_lastResult = 0;  // the last XA result
};

// The worker thread of a driver that runs XA calls on one thread (flag word 2 bit 0). Task 0
// (connection, transaction) runs enlistInDTC with the connection's diagnostics as the thread's
// current list; task 1 (resource) runs a transaction request's body. The result of task 0 is the
// NxStatus of the enlistment.
class DRVBASE_API BaseWorkerThread : public NxWorkerThread {
 public:
  static constexpr std::uint32_t TaskEnlist = 0;
  static constexpr std::uint32_t TaskRequest = 1;

 protected:
  std::int32_t executeTask() override;
};

// True when the calling thread is `worker`'s thread.
DRVBASE_API bool baseOnWorkerThread(const NxWorkerThread* worker);

// Enlisting a connection in a distributed transaction through the coordinator's XA integration
// and the XA switch of the driver's library, and leaving it again.
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "connection/baseconn.h"
#include "dtc/basedtc.h"
#include "connection/basesecret.h"
#include "platform/boslib.h"

namespace {

constexpr std::uint16_t kStateInvalidTransactionState = 45;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateNotCapable = 102;
constexpr std::uint16_t kMsgEnlistFailed = 900;
constexpr std::uint16_t kMsgXaLibrary = 901;
constexpr std::uint16_t kMsgNoCoordinator = 902;
constexpr std::uint16_t kMsgResourceManager = 903;
constexpr std::uint16_t kMsgXaOpen = 904;
constexpr std::uint16_t kMsgTranslate = 905;
constexpr std::uint16_t kMsgEnlist = 906;
constexpr std::uint16_t kMsgXaStart = 907;
constexpr std::uint16_t kMsgXaClose = 909;
constexpr std::uint16_t kMsgRelease = 910;

// The un-enlist reason of a disconnect: the resource manager closes with the transaction.
constexpr std::uint32_t kUnenlistDisconnect = 9;
// Step of the wait for a previous transaction to complete.
constexpr std::uint32_t kWaitStepMs = 100;

// The enlistment lock: the resource-manager numbers, the XA opens and the table of XA libraries
// of all connections of the process. Taken inside a connection's call after its DTC lock, and
// held across xa_open (the XA library may take its own session locks inside).
NxCriticalSection& enlistmentLock() {
  alignas(NxCriticalSection) static unsigned char storage[sizeof(NxCriticalSection)];
  static NxCriticalSection* const lock = new (storage) NxCriticalSection(false);
  return *lock;
}

// The last resource-manager number handed out (raised under the enlistment lock).
std::atomic<std::uint32_t> resourceManagerCounter{0};

// An XA library and its switch, loaded by the first enlistment that names it and kept for the
// process's life (the switch's code must stay mapped while any connection may use it).
struct XaLibrary {
  XaLibrary* next;
  char* name;
  void* handle;
  xa_switch_t* xaSwitch;
};
XaLibrary* xaLibraries = nullptr;  // under the enlistment lock

// The switch of the library `name`, loaded when it is not yet. NxFailure, with 901 posted, when
// the library, its export GetXaSwitch or a usable switch cannot be had.
NxStatus findXaSwitch(const char* name, void** handle, xa_switch_t** xaSwitch) {
  for (XaLibrary* library = xaLibraries; library != nullptr; library = library->next) {
    if (std::strcmp(library->name, name) == 0) {
      *handle = library->handle;
      *xaSwitch = library->xaSwitch;
      return NxSuccess;
    }
  }
  auto fail = [name](void* loaded) {
    bosFreeLibrary(loaded);
    addOdbcError(kStateGeneralError, kMsgXaLibrary) << name;
    return NxFailure;
  };
  void* loaded = bosLoadLibrary(name, 0);
  if (loaded == nullptr) return fail(nullptr);
  auto getSwitch =
      reinterpret_cast<BaseGetXaSwitchFunction>(bosGetProcAddress(loaded, "GetXaSwitch"));
  xa_switch_t* found = nullptr;
  if (getSwitch == nullptr || getSwitch(0, &found) != 0 || found == nullptr ||
      found->xa_open == nullptr || found->xa_close == nullptr || found->xa_start == nullptr ||
      found->xa_end == nullptr || found->xa_prepare == nullptr || found->xa_commit == nullptr ||
      found->xa_rollback == nullptr) {
    return fail(loaded);
  }
  auto* library = static_cast<XaLibrary*>(ramAlloc(sizeof(XaLibrary)));
  char* copy = ramAllocStr(name);
  if (library == nullptr || copy == nullptr) {
    ramFreeIfSet(library);
    ramFreeIfSet(copy);
    bosFreeLibrary(loaded);
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  *library = {xaLibraries, copy, loaded, found};
  xaLibraries = library;
  *handle = loaded;
  *xaSwitch = found;
  return NxSuccess;
}

// A branch id that the XA switch can take: X/Open's limits of 64 bytes for each part.
bool usableXid(const NxTxXid& xid) {
  return xid.formatId != -1 && xid.globalTransactionIdLength >= 1 &&
         xid.globalTransactionIdLength <= 64 && xid.branchQualifierLength >= 0 &&
         xid.branchQualifierLength <= 64;
}

}  // namespace

// What one enlistment call holds: the driver's texts and the enlistment lock.
struct BaseConnection::EnlistCall {
  EnlistCall() = default;
  EnlistCall(const EnlistCall&) = delete;
  EnlistCall& operator=(const EnlistCall&) = delete;
  ~EnlistCall() { releaseEnlistmentLock(); }

  void takeEnlistmentLock() NX_NO_THREAD_SAFETY_ANALYSIS {
    enlistmentLock().enter();
    holdsEnlistmentLock = true;
  }
  void releaseEnlistmentLock() NX_NO_THREAD_SAFETY_ANALYSIS {
    if (!holdsEnlistmentLock) return;
    holdsEnlistmentLock = false;
    enlistmentLock().leave();
  }
  // The open string for the XA calls that take one ("" when the driver gave none).
  char* open() { return openString.get() != nullptr ? const_cast<char*>(openString.get()) : empty; }

  BaseOwnedText openString{true};  // may hold logon values
  BaseOwnedText xaLibrary;
  bool holdsEnlistmentLock = false;
  bool branchStarted = false;
  std::uint32_t resourceManager = 0;  // the number this call raised the counter to
  char empty[1] = {'\0'};
};

std::uint32_t BaseConnection::getConnectionID() {
  return resourceManagerCounter.load(std::memory_order_acquire);
}

BaseTransactionResource* BaseConnection::allocITransactionResourceAsyncObject(
    BaseConnection* connection) {
  return new BaseTransactionResource(connection);
}

NxStatus BaseConnection::enlistInDTC(void* transaction) {
  if ((m_flags2 & BaseConnFlags2::XaOnWorkerThread) != 0) {
    NxWorkerThread* worker = getWorkerThread();
    if (worker != nullptr && !baseOnWorkerThread(worker)) {
      if (transaction != nullptr && worker->state() != NxWorkerThread::Running) {
        if (xaWorkerPreStart() != NxSuccess) return NxFailure;
        if (worker->start() != NxSuccess) {
          addOdbcError(kStateGeneralError, kMsgEnlistFailed);
          return NxFailure;
        }
      }
      if (worker->state() == NxWorkerThread::Running) {
        const std::intptr_t arguments[] = {reinterpret_cast<std::intptr_t>(this),
                                           reinterpret_cast<std::intptr_t>(transaction)};
        const std::int32_t result =
            worker->callWorkerThread(BaseWorkerThread::TaskEnlist, 2, arguments);
        if (result == -1) addOdbcError(kStateGeneralError, kMsgEnlistFailed);
        NxStatus status = result == NxSuccess ? NxSuccess : NxFailure;
        if (transaction != nullptr) {
          if (xaWorkerPostStart() != NxSuccess) status = NxFailure;
        } else {
          worker->stop();
        }
        return status;
      }
    }
  }
  return enlistHere(transaction);
}

NxStatus BaseConnection::enlistHere(void* transaction) {
  const bool lockMode = (m_flags1 & BaseConnFlags1::DtcLockMode) != 0;
  const bool closeAlways =
      m_unenlistReason == kUnenlistDisconnect || (m_flags2 & BaseConnFlags2::XaOnWorkerThread) != 0;

  if (lockMode && waitForTransactionEnd() != NxSuccess) return NxFailure;
  // A connection is in one transaction at a time.
  if (transaction != nullptr && m_enlistment == BaseEnlistedInDtc &&
      enlistHere(nullptr) != NxSuccess) {
    return NxFailure;
  }

  EnlistCall call;
  if (transaction == nullptr && m_enlistment != BaseEnlistedInDtc) {
    // Not enlisted: only a resource manager kept from an earlier transaction may be left to
    // close. Its close string is informational: without one the close still goes ahead.
    if (!closeAlways || (m_xaRmId == 0 && !m_rmCreated && m_dtcToXaInterface == nullptr &&
                         m_transactionResource == nullptr)) {
      return NxSuccess;
    }
    getXaStr(call.openString.out(), call.xaLibrary.out());
    return closeResourceManager(call);
  }

  // Leaving needs only what the connection already holds.
  NxTransactionCoordinator* coordinator = txCoordinator();
  if (coordinator == nullptr && transaction != nullptr) {
    addOdbcError(kStateGeneralError, kMsgNoCoordinator);
    return NxFailure;
  }

  if (transaction != nullptr) {
    m_dtcTransaction = transaction;
    call.takeEnlistmentLock();
    call.resourceManager = resourceManagerCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
  }

  const NxStatus texts = getXaStr(call.openString.out(), call.xaLibrary.out());
  if (transaction != nullptr &&
      (texts != NxSuccess || call.openString.get() == nullptr || call.xaLibrary.get() == nullptr)) {
    addOdbcError(kStateNotCapable);
    m_dtcTransaction = nullptr;
    return NxFailure;
  }

  if (m_enlistment == BaseNotEnlisted && m_xaRmId == 0) {
    if (openResourceManager(call, coordinator) != NxSuccess) return enlistFailed(call);
  } else {
    call.releaseEnlistmentLock();
  }

  if (transaction == nullptr) return leaveTransaction(call);
  return joinTransaction(call, transaction);
}

NxStatus BaseConnection::waitForTransactionEnd() {
  std::uint32_t waited = 0;
  while (m_enlistment == BaseEnlistedInDtc &&
         m_transactionComplete.load(std::memory_order_acquire) == 0) {
    if (waited >= m_enlistRetryTimeout) {
      addOdbcError(kStateInvalidTransactionState);
      return NxFailure;
    }
    // The call's DTC lock is given up while it waits, so that the coordinator's requests can
    // end the transaction.
    const bool held = m_dtcEntered;
    dropDtcLockForCall();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    waited += kWaitStepMs;
    if (held) {
      const std::uint32_t left = waited < m_enlistRetryTimeout ? m_enlistRetryTimeout - waited : 0;
      if (!m_dtcLock.takeFor(left)) {
        // A prepared transaction holds the lock: not complete in time, and the call no longer
        // holds the lock (its exit gives nothing back).
        addOdbcError(kStateInvalidTransactionState);
        return NxFailure;
      }
      m_dtcEntered = true;
    }
  }
  return NxSuccess;
}

NxStatus BaseConnection::openResourceManager(EnlistCall& call,
                                             NxTransactionCoordinator* coordinator) {
  const bool lockMode = (m_flags1 & BaseConnFlags1::DtcLockMode) != 0;
  if (m_dtcToXaInterface == nullptr) {
    m_dtcToXaInterface = coordinator->getDtcToXa(lockMode ? NxXaSinglePipe : NxXaMapper);
    if (m_dtcToXaInterface == nullptr) {
      addOdbcError(kStateGeneralError, kMsgNoCoordinator);
      return NxFailure;
    }
  }
  if (m_xaSwitch == nullptr &&
      findXaSwitch(call.xaLibrary.get(), &m_xaLibrary, &m_xaSwitch) != NxSuccess) {
    return NxFailure;
  }
  if (dtcPreConnect() != NxSuccess) return NxFailure;
  const int opened =
      m_xaSwitch->xa_open(call.open(), static_cast<int>(call.resourceManager), TMNOFLAGS);
  if (opened != XA_OK) {
    addOdbcError(kStateGeneralError, kMsgXaOpen) << opened;
    return NxFailure;
  }
  m_xaRmId = call.resourceManager;
  call.releaseEnlistmentLock();
  if (dtcPostConnect(call.openString.get()) != NxSuccess) return NxFailure;
  m_rmCookie = 0;
  m_rmCreated = false;
  if (m_dtcToXaInterface->createResourceManager(call.openString.get(), call.xaLibrary.get(),
                                                &m_rmCookie) < 0) {
    addOdbcError(kStateGeneralError, kMsgResourceManager);
    return NxFailure;
  }
  m_rmCreated = true;
  return NxSuccess;
}

NxStatus BaseConnection::joinTransaction(EnlistCall& call, void* transaction) {
  const bool lockMode = (m_flags1 & BaseConnFlags1::DtcLockMode) != 0;
  if (lockMode) {
    // The branch starts with no statement of the connection prepared or open (their call locks
    // come before the DTC lock).
    if (resetStatementsToAllocated() != NxSuccess) return enlistFailed(call);
    // The call holds the DTC lock from here: a request the coordinator sends as soon as the
    // enlistment stands waits until the call has ended, and finds the transaction set up.
    holdDtcLockForCall();
  }
  m_transactionComplete.store(0, std::memory_order_release);

  NxTxXid xid = {};
  if (m_dtcToXaInterface == nullptr ||
      m_dtcToXaInterface->transactionToXid(transaction, m_rmCookie, &xid) < 0 || !usableXid(xid)) {
    addOdbcError(kStateGeneralError, kMsgTranslate);
    return enlistFailed(call);
  }
  m_xid = xid;
  XID branch = baseToXaXid(m_xid);
  const int started = m_xaSwitch->xa_start(&branch, static_cast<int>(m_xaRmId), TMNOFLAGS);
  if (started != XA_OK) {
    addOdbcError(kStateGeneralError, kMsgXaStart) << started;
    return enlistFailed(call);
  }
  call.branchStarted = true;

  if (lockMode) {
    if (m_transactionResource == nullptr)
      m_transactionResource = allocITransactionResourceAsyncObject(this);
    if (m_transactionResource == nullptr) {
      addOdbcError(kStateGeneralError, kMsgEnlist);
      return enlistFailed(call);
    }
    m_transactionResource->beginTransaction();
    NxTransactionEnlistment* enlistment = nullptr;
    if (m_dtcToXaInterface->enlist(m_rmCookie, transaction, m_transactionResource, &enlistment) <
            0 ||
        enlistment == nullptr) {
      addOdbcError(kStateGeneralError, kMsgEnlist);
      return enlistFailed(call);
    }
    m_dtcEnlistmentCallback = enlistment;
  } else if (m_dtcToXaInterface->enlist(m_rmCookie, transaction, nullptr, nullptr) < 0) {
    addOdbcError(kStateGeneralError, kMsgEnlist);
    return enlistFailed(call);
  }

  if (finalEnlistInDtc() != NxSuccess) return enlistFailed(call);
  // From here the running call counts as enlisted: its exit runs dtcStandardExit, which gives
  // the DTC lock back.
  holdDtcLockForCall();
  m_enlistment = BaseEnlistedInDtc;
  return NxSuccess;
}

NxStatus BaseConnection::leaveTransaction(EnlistCall& call) {
  if (m_dtcEnlistmentCallback != nullptr) {
    m_dtcEnlistmentCallback->release();
    m_dtcEnlistmentCallback = nullptr;
  }
  if (finalUnenlistInDtc() != NxSuccess) return enlistFailed(call);
  return closeResourceManager(call);
}

NxStatus BaseConnection::closeResourceManager(EnlistCall& call) {
  const bool closeAlways =
      m_unenlistReason == kUnenlistDisconnect || (m_flags2 & BaseConnFlags2::XaOnWorkerThread) != 0;
  NxStatus status = NxSuccess;
  if (closeAlways) {
    if (m_xaSwitch != nullptr && m_xaRmId != 0) {
      const int closed = m_xaSwitch->xa_close(call.open(), static_cast<int>(m_xaRmId), TMNOFLAGS);
      if (closed != XA_OK) {
        addOdbcError(kStateGeneralError, kMsgXaClose) << closed;
        // Closing again would not help: the clean-up does not repeat it.
        m_xaRmId = 0;
        return enlistFailed(call);
      }
      m_xaRmId = 0;
    }
    status = releaseResourceManager();
  }
  // The DTC lock the call took while enlisted is given back here: the exit of a call that is no
  // longer enlisted gives back nothing.
  dropDtcLockForCall();
  m_enlistment = BaseNotEnlisted;
  m_dtcTransaction = nullptr;
  std::memset(&m_xid, 0, sizeof m_xid);
  if (closeAlways) {
    m_unenlistReason = 0;
    m_xaRmId = 0;
    if (m_dtcToXaInterface != nullptr) {
      m_dtcToXaInterface->release();
      m_dtcToXaInterface = nullptr;
    }
  }
  if (status != NxSuccess) addOdbcError(kStateGeneralError, kMsgEnlistFailed);
  return status;
}

NxStatus BaseConnection::releaseResourceManager() {
  NxStatus status = NxSuccess;
  if (m_rmCreated && m_dtcToXaInterface != nullptr &&
      m_dtcToXaInterface->releaseResourceManager(m_rmCookie) < 0) {
    addOdbcError(kStateGeneralError, kMsgRelease);
    status = NxFailure;
  }
  m_rmCreated = false;
  m_rmCookie = 0;
  if (m_transactionResource != nullptr) {
    // A request that the coordinator sent meanwhile waits for the DTC lock: once it has the lock
    // it sees the resource closing and gives up, so the lock must be free for it.
    dropDtcLockForCall();
    m_transactionResource->close();
    delete m_transactionResource;
    m_transactionResource = nullptr;
  }
  return status;
}

NxStatus BaseConnection::enlistFailed(EnlistCall& call) {
  if (m_xaSwitch != nullptr && m_xaRmId != 0) {
    XID branch = baseToXaXid(m_xid);
    if (call.branchStarted) m_xaSwitch->xa_end(&branch, static_cast<int>(m_xaRmId), TMSUCCESS);
    m_xaSwitch->xa_close(call.open(), static_cast<int>(m_xaRmId), TMNOFLAGS);
  }
  if (m_dtcEnlistmentCallback != nullptr) {
    m_dtcEnlistmentCallback->release();
    m_dtcEnlistmentCallback = nullptr;
  }
  releaseResourceManager();
  dropDtcLockForCall();
  m_xaRmId = 0;
  call.releaseEnlistmentLock();
  addOdbcError(kStateGeneralError, kMsgEnlistFailed);
  if (m_dtcToXaInterface != nullptr) {
    m_dtcToXaInterface->release();
    m_dtcToXaInterface = nullptr;
  }
  m_enlistment = BaseNotEnlisted;
  m_transactionComplete.store(1, std::memory_order_release);
  m_dtcTransaction = nullptr;
  std::memset(&m_xid, 0, sizeof m_xid);
  return NxFailure;
}

#include "connection/baseenv.h"

#include <cstdint>
#include <new>

#include "connection/baseconn.h"
#include "connection/baseentrance.h"
#include "diagnostics/baseres.h"
#include "threads/mds.h"

// The environment lock: built in storage of its own on first use and never destroyed, so that
// an environment freed from an exit handler or a late thread still finds it.
NxCriticalSection& baseEnvLock() {
  alignas(NxCriticalSection) static unsigned char storage[sizeof(NxCriticalSection)];
  static NxCriticalSection* const lock = new (storage) NxCriticalSection(false);
  return *lock;
}

namespace {

std::uintptr_t envCount() {
  return reinterpret_cast<std::uintptr_t>(mdsGetPerTaskData(PTD_ENV_COUNT));
}

void setEnvCount(std::uintptr_t count) {
  mdsSetPerTaskData(PTD_ENV_COUNT, reinterpret_cast<void*>(count));
}

// The per-driver lock table: OdbcDriverNumberCount locks in one block of the shared allocator.
// Null when the block cannot be had.
NxCriticalSection* makeLockTable() {
  void* block = ramAlloc(sizeof(NxCriticalSection) * OdbcDriverNumberCount);
  if (block == nullptr) return nullptr;
  auto* locks = static_cast<NxCriticalSection*>(block);
  for (int i = 0; i < OdbcDriverNumberCount; ++i) new (&locks[i]) NxCriticalSection(false);
  return locks;
}

void freeLockTable(NxCriticalSection* locks) {
  if (locks == nullptr) return;
  for (int i = 0; i < OdbcDriverNumberCount; ++i) locks[i].~NxCriticalSection();
  ramFree(locks);
}

}  // namespace

NxCriticalSection* baseDriverLock(OdbcDriverNumber driver) {
  if (driver >= OdbcDriverNumberCount) return nullptr;
  auto* locks = static_cast<NxCriticalSection*>(mdsGetPerTaskData(PTD_DRIVER_LOCKS));
  return locks != nullptr ? &locks[driver] : nullptr;
}

BaseEnv::BaseEnv(OdbcDriverNumber driver) : m_errorList(nullptr), m_driverNumber(driver) {
  NxLockGuard guard(baseEnvLock());
  std::uintptr_t count = envCount();
  if (count == 0) {
    mdsSetPerTaskData(PTD_DRIVER_LOCKS, makeLockTable());
    // Without its resource library the framework's texts are empty; nothing else fails.
    baseLoadResources();
  }
  setEnvCount(count + 1);
}

// The two static diagnostic records are inert (nothing a list does changes them), so there is
// nothing of theirs to release here; releasing shared records while other environments' lists
// may be showing them would race with those lists.
BaseEnv::~BaseEnv() {
  NxLockGuard guard(baseEnvLock());
  std::uintptr_t count = envCount();
  if (count > 0) --count;
  setEnvCount(count);
  if (count == 0) {
    auto* locks = static_cast<NxCriticalSection*>(mdsGetPerTaskData(PTD_DRIVER_LOCKS));
    mdsSetPerTaskData(PTD_DRIVER_LOCKS, nullptr);
    freeLockTable(locks);
    baseFreeResources();
  }
}

NxStatus BaseEnv::initialize() { return NxSuccess; }

void BaseEnv::addConnection(BaseConnection* connection) {
  std::lock_guard<std::mutex> guard(m_listLock);
  m_connections.append(connection);
  ++m_connectionCount;
}

void BaseEnv::delConnection(BaseConnection* connection) {
  std::unique_lock<std::mutex> guard(m_listLock);
  m_walkEnded.wait(guard, [this] { return m_walks == 0; });
  std::uint32_t before = m_connections.count();
  m_connections.unlink(connection);
  if (m_connections.count() != before && m_connectionCount > 0) --m_connectionCount;
}

std::uint16_t BaseEnv::connectionCount() {
  std::lock_guard<std::mutex> guard(m_listLock);
  return m_connectionCount;
}

NxStatus BaseEnv::forEachConnection(ConnectionVisitor visit, void* context) {
  NxStatus status = NxSuccess;
  NxNode* node = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_listLock);
    ++m_walks;
    node = m_connections.first();
  }
  // While the walk counts, no member leaves the list, so `node` stays valid between steps.
  while (node != nullptr) {
    if (visit(static_cast<BaseConnection*>(node), context) != NxSuccess) status = NxFailure;
    std::lock_guard<std::mutex> guard(m_listLock);
    node = m_connections.nodeAfter(node);
  }
  {
    std::lock_guard<std::mutex> guard(m_listLock);
    if (--m_walks == 0) m_walkEnded.notify_all();
  }
  return status;
}

// The call lock is held from the entrance to the exit, across the operation between them;
// the analysis cannot follow that pairing, which is the callers' contract.
NxStatus BaseEnv::standardEntrance(std::uint16_t functionId,
                                   std::uint32_t) NX_NO_THREAD_SAFETY_ANALYSIS {
  m_callLock.enter();
  baseEnterDiagnostics(m_errorList, functionId);
  return NxSuccess;
}

SQLRETURN BaseEnv::standardExit(SQLRETURN rc, std::uint32_t) NX_NO_THREAD_SAFETY_ANALYSIS {
  rc = baseLeaveDiagnostics(m_errorList, rc);
  m_callLock.leave();
  return rc;
}

SQLRETURN BaseEnv::SQLGetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  if (standardEntrance(BASE_API_SQLGETENVATTR, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  SQLINTEGER answer = 0;
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      answer = isOdbc2() ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
      break;
    case SQL_ATTR_OUTPUT_NTS:
      answer = SQL_TRUE;
      break;
    default:
      break;
  }
  if (value != nullptr) *static_cast<SQLINTEGER*>(value) = answer;
  return standardExit(SQL_SUCCESS, 0);
}

SQLRETURN BaseEnv::SQLSetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  if (standardEntrance(BASE_API_SQLSETENVATTR, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (attribute == SQL_ATTR_ODBC_VERSION) {
    // The version travels as an integer in the pointer argument.
    if (reinterpret_cast<std::intptr_t>(value) == SQL_OV_ODBC2)
      m_behaviour.fetch_or(Odbc2Behaviour, std::memory_order_relaxed);
    else
      m_behaviour.fetch_and(~Odbc2Behaviour, std::memory_order_relaxed);
    m_errorList.m_envOdbc2 = isOdbc2();
  }
  return standardExit(SQL_SUCCESS, 0);
}

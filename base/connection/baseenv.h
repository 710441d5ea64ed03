// The ODBC environment handle.
//
// A driver's SQLAllocHandle for an environment constructs a BaseEnv with the driver's number,
// calls initialize and hands the object out as the handle. The environment owns the list of
// its connections and its own diagnostics, and answers the environment attributes.
//
// It also manages, for the whole process, two resources that the first environment takes and
// the last one releases: the per-driver lock table (one lock for each driver number, used by
// connections whose thread capability is ThreadPerDriver) and a reference to the framework's
// resource library. The count of live environments is shared by every driver loaded into the
// process, so both drivers use one table, each its own entry. The environment lock, a static
// lock of the framework, serialises the count, the table and the reference.
//
// Threads. The Driver Manager hands one driver environment to every thread of an application
// that uses one ODBC environment, and serialises nothing: connections of one environment are
// made and freed on several threads at once. The connection list and its count are therefore
// changed only under the environment's list lock (m_listLock), a leaf lock: it is held for the
// list operation alone, never across a call out of the framework, a network round trip or the
// destruction of a handle, and no other lock is taken while it is held (the order of all locks
// is written down in baseentrance.h). A walk over the connections (forEachConnection) holds it
// only between two members; a connection freed during a walk waits until the walk has ended, so
// that the walk never reaches a connection that is being destroyed. The environment's own calls
// (its attributes, the allocation of a connection, the hand-over of an environment-wide
// transaction end's records) share its diagnostics, so they run one at a time under the
// environment's call lock, which no network round trip runs under.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base_export.h"
#include "diagnostics/baseerr.h"
#include "threads/nxcriticalsection.h"
#include "containers/nxlist.h"

class BaseConnection;

// The number of a driver: it selects the driver's entry of the per-driver lock table.
enum OdbcDriverNumber : std::uint16_t {
  OdbcDriverInformix = 7,
  OdbcDriverOracle = 14,
  OdbcDriverNumberCount = 27  // numbers run from 0 to 26
};

// ODBC function ids of the environment's own operations.
constexpr std::uint16_t BASE_API_SQLGETENVATTR = 1012;
constexpr std::uint16_t BASE_API_SQLSETENVATTR = 1019;

class DRVBASE_API BaseEnv : public NxObject {
 public:
  // Bits of m_behaviour.
  static constexpr std::uint32_t Odbc2Behaviour = 0x1;  // SQL_ATTR_ODBC_VERSION was set to 2

  // Links the environment into the process count; the first environment of the process creates
  // the per-driver lock table (a failed allocation leaves it absent: ThreadPerDriver then falls
  // back to each connection's own lock) and takes the framework's resource library. Posts
  // nothing and cannot fail.
  explicit BaseEnv(OdbcDriverNumber driver);
  // The last environment of the process frees the lock table and releases the resource
  // library. The connections must have been freed before: they are not destroyed here.
  ~BaseEnv() override;

  BaseEnv(const BaseEnv&) = delete;
  BaseEnv& operator=(const BaseEnv&) = delete;

  // ODBC SQLGetEnvAttr: writes one SQLINTEGER to `value` (nothing when it is null):
  // SQL_ATTR_ODBC_VERSION 2 or 3, SQL_ATTR_OUTPUT_NTS true, 0 for every other attribute.
  // The buffer length and the string length are not used. SQL_SUCCESS.
  virtual SQLRETURN SQLGetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                  SQLINTEGER* stringLength);
  // ODBC SQLSetEnvAttr: SQL_ATTR_ODBC_VERSION carries its value in the pointer argument; 2
  // selects ODBC 2 behaviour, every other value ODBC 3. Every other attribute is accepted and
  // ignored. SQL_SUCCESS.
  virtual SQLRETURN SQLSetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  // Called by the driver right after construction; success.
  virtual NxStatus initialize();
  // ODBC SQLEndTran (and SQLTransact) for the environment: ends the local transaction of every
  // connection of the environment (BaseConnection::endTransactionAll) in list order, without
  // entering the connections; every connection is processed even after a failure, and the call
  // answers SQL_ERROR when any failed. The records go to the environment's list. The
  // connections' transactions end outside the environment's call lock, so that connects on other
  // threads go on meanwhile; applications call it while no other call runs on those
  // connections. `completion` as for the connection's form.
  virtual SQLRETURN SQLTransact(std::uint16_t completion);

  // The connection list, under the list lock; any thread may call these at any time.
  // addConnection appends (the connection's constructor calls it). delConnection waits until no
  // walk is in progress, then unlinks; a connection that is not in the list is left alone, so
  // the driver's SQLFreeHandle unlinks the connection before destroying it (no walk can then
  // reach a half-destroyed object) and the destructor's own call changes nothing.
  void addConnection(BaseConnection* connection);
  void delConnection(BaseConnection* connection);

  // Calls `visit` for every connection of the list in creation order, without holding the list
  // lock during the call; connections added meanwhile are visited when they come after the
  // current one. `visit` must not free a connection of this environment. Returns NxFailure when
  // any visit failed (every connection is visited all the same).
  using ConnectionVisitor = NxStatus (*)(BaseConnection* connection, void* context);
  NxStatus forEachConnection(ConnectionVisitor visit, void* context);

  // The number of connections linked in, read under the list lock.
  std::uint16_t connectionCount();

  // The bracket of every environment operation: the entrance takes the environment's call lock,
  // empties the environment's diagnostics and makes them the thread's current list; the exit
  // turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO when only warnings were posted, gives the
  // thread its previous list back, puts the records in reading order and releases the lock.
  // `wide` is not used. Every entrance is followed by exactly one exit on the same thread; the
  // operation between them makes no network round trip.
  NxStatus standardEntrance(std::uint16_t functionId, std::uint32_t wide);
  SQLRETURN standardExit(SQLRETURN rc, std::uint32_t wide);

  // The call lock, for the readers of the environment's diagnostics (SQLGetDiagRec and its
  // kin), which must not meet another thread's call emptying or filling them.
  NxCriticalSection& callLock() { return m_callLock; }

  bool isOdbc2() const {
    return (m_behaviour.load(std::memory_order_relaxed) & Odbc2Behaviour) != 0;
  }
  OdbcDriverNumber driverNumber() const { return m_driverNumber; }

  BaseErrorList m_errorList;
  std::uint16_t m_connectionCount = 0;  // guarded by m_listLock
  OdbcDriverNumber m_driverNumber;
  NxList m_connections;  // in creation order; not owned; guarded by m_listLock
  // Written under the call lock, read by every connection of the environment at any time.
  std::atomic<std::uint32_t> m_behaviour{0};

 private:
  NxCriticalSection m_callLock;
  std::mutex m_listLock;
  std::condition_variable m_walkEnded;  // signalled when m_walks drops to 0
  std::uint32_t m_walks = 0;            // walks in progress; guarded by m_listLock
};

// The per-driver lock of `driver`; null while no environment lives, when the table could not be
// allocated, or for a number outside the table. Valid while any environment lives.
DRVBASE_API NxCriticalSection* baseDriverLock(OdbcDriverNumber driver);

// The environment lock: serialises the creation and destruction of environments, and with them
// the references to the resource libraries that the first environment takes and the last one
// drops. A driver holds it while it takes or drops its own references around an environment's
// construction or destruction (it is recursive, so the environment's own use nests inside). A
// leaf lock apart from that nesting: nothing that waits on another thread runs under it.
DRVBASE_API NxCriticalSection& baseEnvLock();

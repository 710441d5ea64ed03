// What every handle's entrance and exit share: the thread capabilities that choose a call's
// lock, the character-set record that a call shows the utility library, and the diagnostics
// part of the bracket.
//
// During a call the handle's error list is the calling thread's current list and the per-thread
// slot PTH_UNICODE_INFO points at an nxUnicodeInfo record of the handle; both are back at their
// previous values after the exit. The connection's own bracket is BaseConnection's
// standardEntrance and standardExit (baseconn.h), the environment's BaseEnv's.
//
// Lock order. Locks are taken in this order and released in reverse; a thread that holds a lock
// of the list never waits for one above it.
//   0. the environment's call lock, held through an environment call (its attributes, the
//      allocation of a connection, the reading of its diagnostics), which makes no round trip;
//   Call locks, held from a call's entrance to its exit, across its network round trips:
//   1. the connection-level lock that the thread capability chooses: the connection's own lock
//      (m_connectionLock) or the driver's entry of the per-driver lock table;
//   2. the statement's call lock (statement calls under ThreadSafe with ApplicationUsingThreads);
//   3. the statement's cancel lock (briefly, in the statement's exit and in SQLCancel);
//   4. a transaction resource's request lock (basedtc.h): a request of the transaction
//      coordinator holds it, on the coordinator's thread, while it waits for the DTC lock; a call
//      on the connection takes it (to close the resource) only after giving up the DTC lock;
//   5. the connection's DTC lock while it is enlisted (a semaphore: no owner thread);
//   6. the process's enlistment lock (basedtc_enlist.cpp), inside an enlistment, around the
//      resource-manager number and across xa_open;
//   7. the drivers' own locks: the Oracle connection's internal-cursor lock, then the TTC
//      session's send lock around one packet.
//   Leaf locks, held for a few operations on one structure, never across a driver hook, a
//   network round trip or the destruction of a connection, statement or descriptor:
//   8. the process's environment lock (baseEnvLock), around the creation and destruction of an
//      environment and the resource references that come with it;
//   9. the environment's connection-list lock (baseenv.h), or the connection's statement and
//      descriptor list lock (baseconn.h), which also guards its statements' cursor names; never
//      both at once;
//  10. the utility library's static locks.
// A connect holds its own connection's call lock across its round trips, and nothing else that
// another connection's connect takes (unless the application chose ThreadPerDriver, which
// serialises every call of the driver's connections by design).
// The connection's operations that reach every statement (a statement attribute set at
// connection level, the disconnect's reset of its statements) take each statement's call lock
// (2) while they hold the connection's (1), one statement at a time; code inside a statement
// call never enters the connection's own bracket, so no statement call waits for (1) while it
// holds (2). SQLCancel takes only the cancel lock (3) before it interrupts a running call.
#pragma once

#include <sql.h>

#include <cstdint>

#include "base_export.h"
#include "diagnostics/baseerr.h"
#include "errors/err.h"
#include "threads/mds.h"

// How calls on a connection, its statements and its descriptors are serialised.
enum BaseThreadCapability : std::uint32_t {
  ThreadSafe = 0,           // no lock for statement and descriptor calls (statements lock
                            // themselves); the connection's own calls take the connection lock
  ThreadPerConnection = 1,  // the connection lock
  ThreadPerDriver = 2       // the driver's entry of the per-driver lock table
};

// The character-set record of a handle, shown to the utility library during a call.
struct nxUnicodeInfo {
  std::uint32_t mode1;     // the driver's text: 0 the application's code page, 1 UCS-2, 2 UTF-8
  std::uint32_t mode2;     // SQL_C_WCHAR buffers of the application: 0 none, 1 UCS-2, 2 UTF-8
  std::uint32_t wideCall;  // 1 while the running call came through a wide-character operation
  // The code page of the application's 8-bit text (AppCodePage); 0 the process's. The utility
  // library's conversions read it through PTH_UNICODE_INFO (cpCallCodePage).
  std::uint32_t codePage = 0;
};

// The diagnostics at the start of a call: clears the list (out-of-memory mark and records),
// makes it the thread's current list (remembering the previous one) and records the function.
DRVBASE_API void baseEnterDiagnostics(BaseErrorList& list, std::uint16_t functionId);
// The same with the calling thread's per-thread slots at hand (mdsGetPerThreadSlots; null: the
// list is not made current).
inline void baseEnterDiagnosticsAt(BaseErrorList& list, std::uint16_t functionId,
                                   void** threadSlots) {
  list.clear();
  NxErrorKeeper::setErrorListAt(&list,
                                threadSlots != nullptr ? &threadSlots[PTH_ERROR_LIST] : nullptr);
  list.m_functionId = functionId;
}

// The records' part of baseLeaveDiagnostics, for a list that holds any.
DRVBASE_API SQLRETURN baseLeaveRecords(BaseErrorList& list, SQLRETURN rc);

// The diagnostics at the end of a call: SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when the list
// holds only warnings; the thread's previous list becomes current again (when the list is still
// the current one); the records are put in reading order. Returns the code.
inline SQLRETURN baseLeaveDiagnostics(BaseErrorList& list, SQLRETURN rc) {
  // The slot the entrance installed the list in is the calling thread's (a bracket ends on the
  // thread that began it): read there, without looking the thread up again.
  void** slot = list.m_slotAddress;
  if (slot != nullptr && *slot == &list) {
    *slot = list.m_previous;
    list.m_previous = nullptr;
  }
  list.m_slotAddress = nullptr;
  return list.count() != 0 ? baseLeaveRecords(list, rc) : rc;
}

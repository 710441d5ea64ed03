// What every handle's entrance and exit share: the thread capabilities that choose a call's
// lock, the character-set record that a call shows the utility library, and the diagnostics
// part of the bracket.
//
// During a call the handle's error list is the calling thread's current list and the per-thread
// slot PTH_UNICODE_INFO points at an nxUnicodeInfo record of the handle; both are back at their
// previous values after the exit. The connection's own bracket is BaseConnection's
// standardEntrance and standardExit (baseconn.h), the environment's BaseEnv's.
#pragma once

#include <sql.h>

#include <cstdint>

#include "base_export.h"
#include "baseerr.h"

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
};

// The diagnostics at the start of a call: clears the list (out-of-memory mark and records),
// makes it the thread's current list (remembering the previous one) and records the function.
DRVBASE_API void baseEnterDiagnostics(BaseErrorList& list, std::uint16_t functionId);

// The diagnostics at the end of a call: SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when the list
// holds only warnings; the thread's previous list becomes current again (when the list is still
// the current one); the records are put in reading order. Returns the code.
DRVBASE_API SQLRETURN baseLeaveDiagnostics(BaseErrorList& list, SQLRETURN rc);

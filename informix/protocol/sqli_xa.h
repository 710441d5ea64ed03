// The X/Open XA switch of the Informix driver library, and the process-wide table of the
// sessions it serves.
//
// A transaction manager loads the driver library by its path, resolves GetXaSwitch and drives
// distributed transactions through the switch's entries (InfXaOpen ... InfXaRecover). Each
// resource-manager id (rmid) is bound in the table to one SQLIClientAPI session: a connection's
// own session, registered before the XA open (InfXaRegisterSession), or a session the switch
// logs on itself from the XA open string. Every entry sends one SQLI message on that session
// and returns the server's XA result (the short of reply 73), or XAER_RMERR (-3) for a failure
// of its own: no entry for the rmid, no session, a message that cannot be written, sent or
// read, a reply other than 73. Arguments no message can carry (a null XID or array, a flags
// value or XID field beyond 32 bits) give XAER_INVAL (-5). The entries post nothing that a
// caller reads.
//
// Threads: the table has a lock, held only to find, add and remove entries. A call on an entry
// holds the entry for its duration (calls on one rmid run one after another; calls on different
// rmids run side by side) and the session's own lock around each message, so a registered
// session's statements never interleave with its XA messages. An entry removed while another
// thread waits for it is freed once the last such call has left it; the waiting call then
// finds it gone (-3).
//
// Secrets: the open string carries the password, and so does the close message to servers
// before 9.2 (the protocol's form); the texts built from it and the buffer that sent them are
// wiped.
#pragma once

#include <cstdint>

#include "dtc/basexa.h"

class SQLIClientAPI;

#if defined(__GNUC__)
#define SQLI_XA_EXPORT __attribute__((visibility("default")))
#else
#define SQLI_XA_EXPORT
#endif

// Wire codes of the XA messages.
enum SQLIXaCode : std::int16_t {
  SQLI_XA_ROLLBACK = 65,  // xa_rollback, and xa_forget
  SQLI_XA_CLOSE = 66,
  SQLI_XA_COMMIT = 67,
  SQLI_XA_END = 68,
  SQLI_XA_PREPARE = 70,
  SQLI_XA_RECOVER = 71,
  SQLI_XA_START = 72,
  SQLI_XA_REPLY = 73,
  SQLI_XA_OPEN = 82,
};

// The switch (name empty, flags and version 0) through `xaSwitch`: xa_open InfXaOpen, xa_close
// InfXaClose, xa_start InfXaStart, xa_end InfXaEnd, xa_rollback InfXaRollback, xa_prepare
// InfXaPrepare, xa_commit InfXaCommit, xa_recover InfXaRecover, xa_forget InfXaRollback,
// xa_complete an entry that returns 0. The first argument is not used. 0; XAER_INVAL for a null
// `xaSwitch`.
extern "C" SQLI_XA_EXPORT int GetXaSwitch(std::uint32_t unused, xa_switch_t** xaSwitch);

// Opens resource manager `rmid` from the XA open string (sqli_session.h, connectXa, reads it).
// An rmid already in the table has its session logged off and on again; otherwise a new entry
// with a new session is added. Then message 82 opens the session's database: its result is
// returned. A new entry that fails in any way, its logon or the server's result, is removed and
// its session logged off and destroyed: a failed open leaves the table as it was.
int InfXaOpen(char* openString, int rmid, long flags);
// Closes resource manager `rmid`: on a server before 9.2 message 66 with
// "DB=..;RM=..;USER=..;PASSWD=.." from the session's logon (its result returned), on a 9.2 server
// nothing (0). Then the session logs off and the entry leaves the table: a registered session
// logs on again with the same values (the connection goes on using it), any other is destroyed.
// `closeString` is not used.
int InfXaClose(char* closeString, int rmid, long flags);
// Messages 72, 68, 70, 67 and 65 with the XID, the rmid and the flags. A successful start then
// runs the session's float probe (its result is ignored).
int InfXaStart(XID* xid, int rmid, long flags);
int InfXaEnd(XID* xid, int rmid, long flags);
int InfXaPrepare(XID* xid, int rmid, long flags);
int InfXaCommit(XID* xid, int rmid, long flags);
int InfXaRollback(XID* xid, int rmid, long flags);
// Message 71 with `count` XIDs from `xids` as they stand (the server answers the number of
// prepared branches; the array is not filled). `count` must be 1 or more.
int InfXaRecover(XID* xids, long count, int rmid, long flags);

// Registers a connection's own session under `rmid` before the XA open, replacing an entry the
// session had: 0; SQLI_NO_MEMORY (-2). The session stays the caller's.
int InfXaRegisterSession(SQLIClientAPI* session, int rmid);
// Takes the session's entry out of the table, if it has one, after any call running on it;
// the caller must do this before destroying a registered session.
void InfXaUnregisterSession(SQLIClientAPI* session);
// The number of entries, and whether `rmid` has one (for tests and diagnostics).
std::uint32_t InfXaConnectionCount();
bool InfXaHasConnection(int rmid);

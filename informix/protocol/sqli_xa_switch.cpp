// The entries of the XA switch: each finds its rmid's session in the table and sends one XA
// message on it.
#include <climits>
#include <cstdio>
#include <cstring>

#include "connection/basesecret.h"
#include "memory/ram.h"
#include "sqli_codes.h"
#include "sqli_session.h"
#include "sqli_xa.h"
#include "sqli_xa_table.h"
#include "sqli_xid.h"

namespace {

bool fits32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

// The session's own lock around one XA message, so that no statement of a registered session
// shares its buffer or its connection with the message.
class SessionLock {
 public:
  explicit SessionLock(SQLIClientAPI& session) NX_NO_THREAD_SAFETY_ANALYSIS : m_session(session) {
    m_session.lock();
  }
  ~SessionLock() NX_NO_THREAD_SAFETY_ANALYSIS { m_session.unlock(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  SQLIClientAPI& m_session;
};

// The end of an XA message: its code 73 reply and the short result, on the session's buffer;
// the buffer's request is sent first. A reply that could not be read to its end leaves the
// connection out of step, so it is given up.
int exchange(SQLIClientAPI& session, SQLIStatus written, bool secret = false) {
  SQLICommunication& c = session.buffer();
  SQLIStatus status = written;
  if (status == SQLI_SUCCESS) status = c.putShort(SQLI_CODE_END);
  if (status == SQLI_SUCCESS) status = c.flush(true);
  std::int16_t code = 0;
  std::int16_t result = 0;
  if (status == SQLI_SUCCESS) status = c.getShort(&code);
  if (status == SQLI_SUCCESS && code == SQLI_XA_REPLY) status = c.getShort(&result);
  // The reply came into the buffer that sent the request: both go once the reply is read.
  if (secret) c.wipe();
  if (status == SQLI_SUCCESS && code == SQLI_XA_REPLY) return result;
  // An error reply has been read whole; anything else has not.
  if (written == SQLI_SUCCESS && !(c.sqlCode() != 0 && status == c.sqlCode()))
    session.abandonConnection();
  return XAER_RMERR;
}

// Runs `message` (which writes one request into the session's buffer and exchanges it) on the
// logged-on session of rmid's entry, holding the entry and the session's lock.
template <typename Message>
int onSession(int rmid, Message&& message) {
  InfXaHold hold(rmid);
  if (hold.entry() == nullptr || hold.entry()->session == nullptr) return XAER_RMERR;
  SQLIClientAPI& session = *hold.entry()->session;
  const SessionLock guard(session);
  if (!session.isLoggedOn()) return XAER_RMERR;
  return message(session, session.buffer());
}

// Messages 72, 68, 70, 67 and 65: the XID, a short 0, the rmid as a short, the flags.
int branchMessage(std::int16_t code, XID* xid, int rmid, long flags) {
  if (xid == nullptr || !fits32(flags)) return XAER_INVAL;
  return onSession(rmid, [&](SQLIClientAPI& session, SQLICommunication& c) {
    SQLIStatus status = sqliStartRequest(c, {code});
    if (status == SQLI_SUCCESS) {
      status = sqliPutXid(c, *xid);
      if (status == SQLI_FAILED) return XAER_INVAL;
    }
    if (status == SQLI_SUCCESS) status = c.putShort(0);
    if (status == SQLI_SUCCESS) status = c.putShort(rmid);
    if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(flags));
    const int result = exchange(session, status);
    // The session that now works in a branch learns the server's float order.
    if (code == SQLI_XA_START && result == XA_OK) session.probeSmallFloat();
    return result;
  });
}

// Logs the session of a held entry off and destroys it when the switch made it.
void disposeSession(InfXaConnection& entry) {
  entry.session->disconnect();
  if (entry.registered == 0) delete entry.session;
  entry.session = nullptr;
}

// Message 82: the session's database, the rmid and the flags.
int openMessage(SQLIClientAPI& session, int rmid, long flags) {
  const SessionLock guard(session);
  SQLICommunication& c = session.buffer();
  const char* database = session.database() != nullptr ? session.database() : "";
  SQLIStatus status = sqliStartRequest(c, {SQLI_XA_OPEN});
  if (status == SQLI_SUCCESS) status = c.putStringPadded(database);
  if (status == SQLI_SUCCESS) status = c.putInt(rmid);
  if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(flags));
  return exchange(session, status);
}

// The logon values of a session, copied before it logs off (the password wiped when freed).
struct LogonCopy {
  char* values[6] = {};  // host, port, server, database, user, password
  explicit LogonCopy(const SQLIClientAPI& s) {
    const char* from[6] = {s.host(), s.port(), s.server(), s.database(), s.user(), s.password()};
    for (int i = 0; i < 6; ++i) values[i] = from[i] != nullptr ? ramAllocStr(from[i]) : nullptr;
  }
  LogonCopy(const LogonCopy&) = delete;
  LogonCopy& operator=(const LogonCopy&) = delete;
  ~LogonCopy() {
    for (int i = 0; i < 6; ++i) baseFreeText(values[i], i == 5);
  }
  bool complete() const {
    for (char* value : values) {
      if (value == nullptr) return false;
    }
    return true;
  }
};

// Message 66 for a server before 9.2: the logon values as "DB=..;RM=..;USER=..;PASSWD=..".
int closeMessage(SQLIClientAPI& session, const LogonCopy& logon, int rmid, long flags) {
  if (!logon.complete()) return XAER_RMERR;
  const char* format = "DB=%s;RM=%s;USER=%s;PASSWD=%s";
  const int length = std::snprintf(nullptr, 0, format, logon.values[3], logon.values[2],
                                   logon.values[4], logon.values[5]);
  if (length < 0) return XAER_RMERR;
  auto* text = static_cast<char*>(ramAlloc(static_cast<std::size_t>(length) + 1));
  if (text == nullptr) return XAER_RMERR;
  std::snprintf(text, static_cast<std::size_t>(length) + 1, format, logon.values[3],
                logon.values[2], logon.values[4], logon.values[5]);
  SQLICommunication& c = session.buffer();
  SQLIStatus status = sqliStartRequest(c, {SQLI_XA_CLOSE});
  if (status == SQLI_SUCCESS) status = c.putStringPadded(text);
  baseFreeText(text, true);
  if (status == SQLI_SUCCESS) status = c.putShort(0);
  if (status == SQLI_SUCCESS) status = c.putShort(rmid);
  if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(flags));
  if (status != SQLI_SUCCESS) {
    c.wipe();
    return XAER_RMERR;
  }
  return exchange(session, status, true);
}

int completeEntry(int*, int*, int, long) { return XA_OK; }

const xa_switch_t kSwitch = {"",
                             0,
                             0,
                             InfXaOpen,
                             InfXaClose,
                             InfXaStart,
                             InfXaEnd,
                             InfXaRollback,
                             InfXaPrepare,
                             InfXaCommit,
                             InfXaRecover,
                             InfXaRollback,
                             completeEntry};

}  // namespace

extern "C" int GetXaSwitch(std::uint32_t, xa_switch_t** xaSwitch) {
  if (xaSwitch == nullptr) return XAER_INVAL;
  *xaSwitch = const_cast<xa_switch_t*>(&kSwitch);
  return XA_OK;
}

int InfXaOpen(char* openString, int rmid, long flags) {
  if (!fits32(flags)) return XAER_INVAL;
  InfXaHold existing(rmid);
  if (existing.entry() != nullptr) {
    InfXaConnection& entry = *existing.entry();
    if (entry.session == nullptr) return XAER_RMERR;
    // The session logs on again from the open string, in the XA form.
    if (entry.session->disconnect() != SQLI_SUCCESS) return XAER_RMERR;
    if (entry.session->connectXa(openString) != SQLI_SUCCESS) return XAER_RMERR;
    return openMessage(*entry.session, rmid, flags);
  }
  auto* session = new SQLIClientAPI();  // null when memory runs out
  if (session == nullptr) return XAER_RMERR;
  InfXaHold added(session, rmid, false);
  if (added.entry() == nullptr) {
    delete session;
    return XAER_RMERR;
  }
  int result = XAER_RMERR;
  if (session->connectXa(openString) == SQLI_SUCCESS) result = openMessage(*session, rmid, flags);
  if (result != XA_OK) {
    // A failed open leaves nothing behind: no entry, no session logged on.
    disposeSession(*added.entry());
    added.remove();
  }
  return result;
}

int InfXaClose(char*, int rmid, long flags) {
  if (!fits32(flags)) return XAER_INVAL;
  InfXaHold hold(rmid);
  if (hold.entry() == nullptr || hold.entry()->session == nullptr) return XAER_RMERR;
  InfXaConnection& entry = *hold.entry();
  SQLIClientAPI& session = *entry.session;
  int result = XA_OK;
  {
    const SessionLock guard(session);
    const LogonCopy logon(session);
    if (!session.isLoggedOn()) {
      result = XAER_RMERR;
    } else if (!session.isServer92()) {
      result = closeMessage(session, logon, rmid, flags);
    }
    // The resource manager ends whatever the server answered: the session logs off, and a
    // registered one logs on again with the same values for its connection.
    if (entry.registered != 0) {
      session.disconnect();
      if (logon.complete()) {
        session.connect(logon.values[0], logon.values[1], logon.values[2], logon.values[3],
                        logon.values[4], logon.values[5]);
      }
      entry.session = nullptr;
    }
  }
  if (entry.session != nullptr) disposeSession(entry);
  hold.remove();
  return result;
}

int InfXaStart(XID* xid, int rmid, long flags) {
  return branchMessage(SQLI_XA_START, xid, rmid, flags);
}

int InfXaEnd(XID* xid, int rmid, long flags) {
  return branchMessage(SQLI_XA_END, xid, rmid, flags);
}

int InfXaPrepare(XID* xid, int rmid, long flags) {
  return branchMessage(SQLI_XA_PREPARE, xid, rmid, flags);
}

int InfXaCommit(XID* xid, int rmid, long flags) {
  return branchMessage(SQLI_XA_COMMIT, xid, rmid, flags);
}

int InfXaRollback(XID* xid, int rmid, long flags) {
  return branchMessage(SQLI_XA_ROLLBACK, xid, rmid, flags);
}

int InfXaRecover(XID* xids, long count, int rmid, long flags) {
  if (xids == nullptr || count < 1 || count > INT32_MAX || !fits32(flags)) return XAER_INVAL;
  return onSession(rmid, [&](SQLIClientAPI& session, SQLICommunication& c) {
    SQLIStatus status = sqliStartRequest(c, {SQLI_XA_RECOVER});
    if (status == SQLI_SUCCESS) status = c.putInt(0);
    if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(count - 1));
    if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(flags));
    for (long i = 0; i < count && status == SQLI_SUCCESS; ++i) {
      status = sqliPutXid(c, xids[i]);
      if (status == SQLI_FAILED) return XAER_INVAL;
    }
    return exchange(session, status);
  });
}

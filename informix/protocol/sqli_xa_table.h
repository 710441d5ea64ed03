// The process-wide table of XA connections behind the driver's XA switch (sqli_xa.h), as the
// switch's entries use it.
#pragma once

#include <cstdint>

#include "threads/nxcriticalsection.h"

class SQLIClientAPI;

// One resource manager of the table.
struct InfXaConnection {
  // The session the entry's calls use; changed only by a call that holds the entry.
  SQLIClientAPI* session = nullptr;
  // The connection's session a registered entry was made for, never changed once the entry is
  // in the table, so that the table can be searched by it under its own lock alone.
  const SQLIClientAPI* owner = nullptr;
  std::int32_t rmid = 0;
  std::uint32_t registered = 0;  // 1: a connection's own session; 0: the switch made it
  // Kept by the table under its lock: the calls that hold or wait for the entry, and whether
  // the entry is still in the table.
  std::uint32_t holds = 0;
  bool listed = false;
  // Held by a call for its duration.
  NxCriticalSection callLock;
};

// A call's hold on an entry: while it lasts the entry is not freed, and no other call runs on
// it. Made for an rmid, it holds that rmid's entry when the table has one (entry() null
// otherwise); made for a new session, it adds a new entry that only it can reach until it
// either keeps or removes it.
class InfXaHold {
 public:
  explicit InfXaHold(int rmid);
  // Holds the entry of `session` (a registered one), when the table has one.
  explicit InfXaHold(const SQLIClientAPI* session);
  InfXaHold(SQLIClientAPI* session, int rmid, bool registered);
  InfXaHold(const InfXaHold&) = delete;
  InfXaHold& operator=(const InfXaHold&) = delete;
  ~InfXaHold();

  InfXaConnection* entry() const { return m_entry; }
  // The entry was added by this hold.
  bool isNew() const { return m_new; }
  // Takes the entry out of the table; the entry itself is freed when its last hold ends. The
  // caller disposes of the session first.
  void remove();

 private:
  void take(InfXaConnection* entry);
  void release();
  InfXaConnection* m_entry = nullptr;
  bool m_new = false;
};

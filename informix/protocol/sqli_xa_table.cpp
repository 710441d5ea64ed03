#include "sqli_xa_table.h"

#include <new>

#include "containers/nxarray.h"
#include "memory/ram.h"
#include "sqli_session.h"
#include "sqli_xa.h"

namespace {

// The table: made when the library is loaded, emptied when it is unloaded. Its lock lives in
// storage of its own and is never destroyed, so that a thread still in an entry while the
// process exits never meets a destroyed lock.
NxCriticalSection& tableLock() {
  alignas(NxCriticalSection) static unsigned char storage[sizeof(NxCriticalSection)];
  static NxCriticalSection* const lock = new (storage) NxCriticalSection(false);
  return *lock;
}

void freeEntry(InfXaConnection* entry) {
  entry->~InfXaConnection();
  ramFree(entry);
}

struct Table {
  NxArrayPVoid entries;  // InfXaConnection pointers, in the order they were added

  Table() { tableLock(); }
  // At unload: the sessions the switch made are closed (without a log-off, which would wait on
  // a server), and every entry no call holds is freed.
  ~Table() {
    NxLockGuard guard(tableLock());
    while (entries.count() > 0) {
      auto* entry = static_cast<InfXaConnection*>(entries.at(entries.count() - 1));
      entries.removeAtIndex(entries.count() - 1);
      entry->listed = false;
      if (entry->holds != 0) continue;
      if (entry->registered == 0) delete entry->session;
      freeEntry(entry);
    }
  }

  // Under the lock: the index of the first entry that `match` accepts, or -1.
  template <typename Match>
  std::int64_t find(Match match) const {
    for (std::uint32_t i = 0; i < entries.count(); ++i) {
      if (match(*static_cast<const InfXaConnection*>(entries.at(i)))) return i;
    }
    return -1;
  }
  InfXaConnection* at(std::int64_t index) const {
    return index < 0 ? nullptr : static_cast<InfXaConnection*>(entries.at(index));
  }
  void removeEntry(InfXaConnection* entry) {
    for (std::uint32_t i = 0; i < entries.count(); ++i) {
      if (entries.at(i) == entry) {
        entries.removeAtIndex(i);
        break;
      }
    }
    entry->listed = false;
  }
};

Table table;

InfXaConnection* newEntry(SQLIClientAPI* session, int rmid, bool registered) {
  void* block = ramAlloc(sizeof(InfXaConnection));
  if (block == nullptr) return nullptr;
  auto* entry = new (block) InfXaConnection();
  entry->session = session;
  if (registered) entry->owner = session;
  entry->rmid = rmid;
  entry->registered = registered ? 1 : 0;
  return entry;
}

// Under the table lock: adds `entry` to the table; false when memory runs out.
bool listEntry(InfXaConnection* entry) {
  if (table.entries.addAtIndex(entry, table.entries.count()) != NxSuccess) return false;
  entry->listed = true;
  return true;
}

}  // namespace

void InfXaHold::take(InfXaConnection* entry) NX_NO_THREAD_SAFETY_ANALYSIS {
  // Waits for a call running on the entry, then finds out whether that call removed it.
  entry->callLock.enter();
  m_entry = entry;
  bool listed = false;
  {
    NxLockGuard guard(tableLock());
    listed = entry->listed;
  }
  if (!listed) release();
}

InfXaHold::InfXaHold(int rmid) {
  InfXaConnection* entry = nullptr;
  {
    NxLockGuard guard(tableLock());
    entry = table.at(table.find([rmid](const InfXaConnection& e) { return e.rmid == rmid; }));
    if (entry == nullptr) return;
    ++entry->holds;
  }
  take(entry);
}

InfXaHold::InfXaHold(const SQLIClientAPI* session) {
  InfXaConnection* entry = nullptr;
  {
    NxLockGuard guard(tableLock());
    entry =
        table.at(table.find([session](const InfXaConnection& e) { return e.owner == session; }));
    if (entry == nullptr) return;
    ++entry->holds;
  }
  take(entry);
}

InfXaHold::InfXaHold(SQLIClientAPI* session, int rmid,
                     bool registered) NX_NO_THREAD_SAFETY_ANALYSIS {
  InfXaConnection* entry = newEntry(session, rmid, registered);
  if (entry == nullptr) return;
  // Taken before the entry can be seen, so that no entry's lock is ever taken under the table's.
  entry->callLock.enter();
  bool listed = false;
  {
    NxLockGuard guard(tableLock());
    listed = listEntry(entry);
    if (listed) entry->holds = 1;
  }
  if (!listed) {
    entry->callLock.leave();
    freeEntry(entry);
    return;
  }
  m_entry = entry;
  m_new = true;
}

InfXaHold::~InfXaHold() { release(); }

void InfXaHold::release() NX_NO_THREAD_SAFETY_ANALYSIS {
  if (m_entry == nullptr) return;
  InfXaConnection* entry = m_entry;
  m_entry = nullptr;
  entry->callLock.leave();
  bool last = false;
  {
    NxLockGuard guard(tableLock());
    last = --entry->holds == 0 && !entry->listed;
  }
  if (last) freeEntry(entry);
}

void InfXaHold::remove() {
  if (m_entry == nullptr) return;
  NxLockGuard guard(tableLock());
  table.removeEntry(m_entry);
}

// ---- registration by a connection

int InfXaRegisterSession(SQLIClientAPI* session, int rmid) {
  InfXaUnregisterSession(session);
  InfXaHold hold(session, rmid, true);
  return hold.entry() != nullptr ? SQLI_SUCCESS : SQLI_NO_MEMORY;
}

void InfXaUnregisterSession(SQLIClientAPI* session) {
  if (session == nullptr) return;
  for (;;) {
    InfXaHold hold(session);
    if (hold.entry() == nullptr) {
      // None left, unless another call removed the one this hold waited for.
      NxLockGuard guard(tableLock());
      if (table.find([session](const InfXaConnection& e) { return e.owner == session; }) < 0)
        return;
      continue;
    }
    hold.remove();
  }
}

std::uint32_t InfXaConnectionCount() {
  NxLockGuard guard(tableLock());
  return table.entries.count();
}

bool InfXaHasConnection(int rmid) {
  NxLockGuard guard(tableLock());
  return table.find([rmid](const InfXaConnection& e) { return e.rmid == rmid; }) >= 0;
}

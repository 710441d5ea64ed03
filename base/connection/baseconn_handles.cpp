// The connection's statement and descriptor lists, changed under their own lock.
#include <thread>

#include "connection/baseconn.h"
#include "statement/basestmt.h"

void BaseConnection::changeHandleList(NxList& list, NxNode* node, bool link) {
  NxLockGuard guard(m_handleListLock);
  if (link) {
    list.append(node);
  } else {
    list.unlink(node);
  }
}

void BaseConnection::linkStatement(NxNode* statement) {
  changeHandleList(m_statements, statement, true);
}
void BaseConnection::linkDescriptor(NxNode* descriptor) {
  changeHandleList(m_descriptors, descriptor, true);
}
void BaseConnection::unlinkDescriptor(NxNode* descriptor) {
  changeHandleList(m_descriptors, descriptor, false);
}

bool BaseConnection::isPinned(const NxNode* node) const {
  for (const NxNode* pinned : m_pinned) {
    if (pinned == node) return true;
  }
  return false;
}

void BaseConnection::unlinkStatement(NxNode* statement) {
  // A walk pins only the statement it is visiting, and nothing it waits for is held by the
  // thread that frees that statement, so this wait ends.
  for (;;) {
    {
      NxLockGuard guard(m_handleListLock);
      if (!isPinned(statement)) {
        m_statements.unlink(statement);
        // The list is typed by its nodes only: a node that is not a statement has no cursor.
        auto* gone = dynamic_cast<BaseStatement*>(statement);
        if (gone == nullptr) return;
        for (NxNode* node = m_statements.first(); node != nullptr;
             node = m_statements.nodeAfter(node)) {
          auto* other = dynamic_cast<BaseStatement*>(node);
          BaseStatement* expected = gone;
          if (other != nullptr) other->m_cursorStatement.compare_exchange_strong(expected, nullptr);
        }
        return;
      }
    }
    std::this_thread::yield();
  }
}

void BaseConnection::deleteHandles() {
  // One member at a time leaves the list under the lock; its destructor (which may unlink
  // itself again, finding nothing) runs after the lock is left.
  for (;;) {
    NxNode* node = nullptr;
    bool pinned = false;
    {
      NxLockGuard guard(m_handleListLock);
      NxNode* first = m_statements.first();
      pinned = first != nullptr && isPinned(first);
      if (!pinned) {
        node = m_statements.removeFirstNode();
        if (node == nullptr) node = m_descriptors.removeFirstNode();
      }
    }
    if (pinned) {
      std::this_thread::yield();
      continue;
    }
    if (node == nullptr) return;
    delete node;
  }
}

NxStatus BaseConnection::forEachStatement(StatementVisitor visit, void* context,
                                          bool stopAtFailure) {
  // A pin slot of this walk; walks beyond the slots wait for one (connection calls, which make
  // the walks, run one at a time anyway).
  std::size_t slot = 0;
  NxNode* node = nullptr;
  for (;;) {
    {
      NxLockGuard guard(m_handleListLock);
      for (slot = 0; slot < kPinSlots && m_pinned[slot] != nullptr; ++slot) {
      }
      if (slot < kPinSlots) {
        node = m_statements.first();
        m_pinned[slot] = node;
        break;
      }
    }
    std::this_thread::yield();
  }
  // The pinned statement stays in the list, so its successor can be read after the visit.
  NxStatus status = NxSuccess;
  while (node != nullptr) {
    const bool failed = visit(static_cast<BaseStatement*>(node), context) != NxSuccess;
    if (failed) status = NxFailure;
    NxLockGuard guard(m_handleListLock);
    node = failed && stopAtFailure ? nullptr : m_statements.nodeAfter(node);
    m_pinned[slot] = node;
  }
  return status;
}

// The connection's statement and descriptor lists, changed under their own lock.
#include <thread>

#include "baseconn.h"
#include "basestmt.h"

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

void BaseConnection::unlinkStatement(NxNode* statement) {
  // A walk pins only the statement it is visiting, and nothing it waits for is held by the
  // thread that frees that statement, so this wait ends.
  for (;;) {
    {
      NxLockGuard guard(m_handleListLock);
      if (static_cast<BaseStatement*>(statement)->m_walkPins == 0) {
        m_statements.unlink(statement);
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
      pinned = first != nullptr && static_cast<BaseStatement*>(first)->m_walkPins != 0;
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
  NxStatus status = NxSuccess;
  BaseStatement* statement = nullptr;
  {
    NxLockGuard guard(m_handleListLock);
    statement = static_cast<BaseStatement*>(m_statements.first());
    if (statement != nullptr) ++statement->m_walkPins;
  }
  // The pinned statement stays in the list, so its successor can be read after the visit.
  while (statement != nullptr) {
    const bool failed = visit(statement, context) != NxSuccess;
    if (failed) status = NxFailure;
    NxLockGuard guard(m_handleListLock);
    auto* next = failed && stopAtFailure
                     ? nullptr
                     : static_cast<BaseStatement*>(m_statements.nodeAfter(statement));
    --statement->m_walkPins;
    if (next != nullptr) ++next->m_walkPins;
    statement = next;
  }
  return status;
}

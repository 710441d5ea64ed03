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
  // A walk never waits for anything a statement's free holds, so waiting here ends.
  for (;;) {
    {
      NxLockGuard guard(m_handleListLock);
      if (m_statementWalks == 0) {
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
    bool walking = false;
    {
      NxLockGuard guard(m_handleListLock);
      walking = m_statementWalks != 0;
      if (!walking) {
        node = m_statements.removeFirstNode();
        if (node == nullptr) node = m_descriptors.removeFirstNode();
      }
    }
    if (walking) {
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
  NxNode* node = nullptr;
  {
    NxLockGuard guard(m_handleListLock);
    ++m_statementWalks;
    node = m_statements.first();
  }
  // While the walk counts, no statement leaves the list, so `node` stays valid between steps.
  while (node != nullptr) {
    if (visit(static_cast<BaseStatement*>(node), context) != NxSuccess) {
      status = NxFailure;
      if (stopAtFailure) break;
    }
    NxLockGuard guard(m_handleListLock);
    node = m_statements.nodeAfter(node);
  }
  NxLockGuard guard(m_handleListLock);
  --m_statementWalks;
  return status;
}

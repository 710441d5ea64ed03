// The connection's statement and descriptor lists, changed under their own lock.
#include "baseconn.h"

void BaseConnection::linkStatement(NxNode* statement) {
  NxLockGuard guard(m_handleListLock);
  m_statements.append(statement);
}

void BaseConnection::linkDescriptor(NxNode* descriptor) {
  NxLockGuard guard(m_handleListLock);
  m_descriptors.append(descriptor);
}

void BaseConnection::unlinkStatement(NxNode* statement) {
  NxLockGuard guard(m_handleListLock);
  m_statements.unlink(statement);
}

void BaseConnection::unlinkDescriptor(NxNode* descriptor) {
  NxLockGuard guard(m_handleListLock);
  m_descriptors.unlink(descriptor);
}

void BaseConnection::deleteHandles() {
  // One member at a time leaves the list under the lock; its destructor (which may unlink
  // itself again, finding nothing) runs after the lock is left.
  for (;;) {
    NxNode* node = nullptr;
    {
      NxLockGuard guard(m_handleListLock);
      node = m_statements.removeFirstNode();
      if (node == nullptr) node = m_descriptors.removeFirstNode();
    }
    if (node == nullptr) return;
    delete node;
  }
}

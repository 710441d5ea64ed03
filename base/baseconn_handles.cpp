// The connection's statement and descriptor lists, changed under their own lock.
#include "baseconn.h"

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
void BaseConnection::unlinkStatement(NxNode* statement) {
  changeHandleList(m_statements, statement, false);
}
void BaseConnection::unlinkDescriptor(NxNode* descriptor) {
  changeHandleList(m_descriptors, descriptor, false);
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

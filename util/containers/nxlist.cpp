/*
 * Keeps nodes in a ring reached through the tail, so either end can be extended without a walk.
 * insertAtPos builds on insert, append and getNodeAtPos, while removals pass through unlink, which
 * has to search for the predecessor because the links run one way. Tail and count are updated
 * together with the links.
 */
#include "containers/nxlist.h"

void NxList::insert(NxNode* node) {
  if (m_tail == nullptr) {
    m_tail = node;
    node->next = node;
  } else {
    node->next = m_tail->next;
    m_tail->next = node;
  }
  ++m_count;
}

void NxList::append(NxNode* node) {
  // insert places the node between the tail and the first node; moving the tail onto it then makes
  // it last without relinking.
  insert(node);
  m_tail = node;
}

void NxList::insertAtPos(NxNode* node, std::uint32_t position) {
  if (position == 0) {
    insert(node);
  } else if (position >= m_count) {
    append(node);
  } else {
    // This look-up also moves the cursor, to the predecessor.
    NxNode* before = getNodeAtPos(position - 1);
    node->next = before->next;
    before->next = node;
    ++m_count;
  }
}

void NxList::unlink(NxNode* node) {
  if (m_tail == nullptr) return;
  // Find the predecessor, walking at most once around.
  NxNode* before = m_tail;
  std::uint32_t steps = 0;
  while (before->next != node) {
    before = before->next;
    // Bounds the walk, since a node from elsewhere would never end the loop.
    if (++steps > m_count) return;
  }
  if (before == node) {
    m_tail = nullptr;  // the only node
  } else {
    before->next = node->next;
    if (m_tail == node) m_tail = before;
  }
  node->next = nullptr;
  --m_count;
  if (m_cursor == node) m_cursor = nullptr;
}

NxNode* NxList::removeFirstNode() {
  NxNode* node = first();
  if (node != nullptr) unlink(node);
  return node;
}

NxNode* NxList::removeLastNode() {
  NxNode* node = m_tail;
  if (node != nullptr) unlink(node);
  return node;
}

void NxList::moveLastNodeToPos(std::uint32_t position) {
  NxNode* node = removeLastNode();
  if (node != nullptr) insertAtPos(node, position);
}

void NxList::deleteNodes() {
  while (m_tail != nullptr) {
    m_cursor = first();
    NxNode* node = m_cursor;
    unlink(node);
    delete node;
  }
  m_cursor = nullptr;
}

NxNode* NxList::getLastNode() {
  m_cursor = m_tail;
  return m_tail;
}

NxNode* NxList::getNodeAtPos(std::uint32_t position) {
  m_cursor = position < m_count ? first() : nullptr;
  for (std::uint32_t i = 0; m_cursor != nullptr && i < position; ++i)
    m_cursor = nodeAfter(m_cursor);
  return m_cursor;
}

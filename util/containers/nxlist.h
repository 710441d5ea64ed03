// A circular singly linked list of NxNode records with a cursor.
//
// The list keeps its tail; the tail's next is the first node. Positioning operations leave the
// cursor on the node they reached. The list owns its nodes only through deleteNodes. It does
// not lock: the owner guards it.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

class DRVUTIL_API NxNode : public NxObject {
 public:
  NxNode() = default;
  // The following node; meaningful only while the node is in a list.
  NxNode* next = nullptr;
};

class DRVUTIL_API NxList : public NxObject {
 public:
  NxList() = default;
  NxList(const NxList&) = delete;
  NxList& operator=(const NxList&) = delete;

  // Makes the node the first node.
  void insert(NxNode* node);
  // Makes the node the last node.
  void append(NxNode* node);
  // Links the node in at `position` (at most the count): 0 prepends, the count appends.
  void insertAtPos(NxNode* node, std::uint32_t position);
  // Takes a member node out of the list; clears the cursor when it was on the node. A node that
  // is not in the list is left alone.
  void unlink(NxNode* node);
  // Unlink and return the first or the last node; null for an empty list.
  NxNode* removeFirstNode();
  NxNode* removeLastNode();
  // Moves the last node to `position` of the remaining list. The list is not empty.
  void moveLastNodeToPos(std::uint32_t position);
  // Unlinks and deletes every node; the cursor ends null.
  void deleteNodes();
  // Puts the cursor on the last node and returns it (null when empty).
  NxNode* getLastNode();
  // Puts the cursor on the node at `position` and returns it; null (and a null cursor) at or
  // beyond the count.
  NxNode* getNodeAtPos(std::uint32_t position);

  // The node after `node` in walking order; null after the tail.
  NxNode* nodeAfter(const NxNode* node) const { return node == m_tail ? nullptr : node->next; }
  NxNode* first() const { return m_tail != nullptr ? m_tail->next : nullptr; }
  NxNode* tail() const { return m_tail; }
  NxNode* cursor() const { return m_cursor; }
  void setCursor(NxNode* node) { m_cursor = node; }
  std::uint32_t count() const { return m_count; }

 private:
  NxNode* m_tail = nullptr;
  std::uint32_t m_count = 0;
  NxNode* m_cursor = nullptr;
};

/*
 * Keeps a sequence in a B-tree whose keys are offsets from the entry to the left of their node, so
 * one changed key moves a whole subtree. treeSearch() does both the lookup and the shifting:
 * m_mode tells it whether later keys go up, go down or stay. The public operations set the mode,
 * run one descent and set it back to Plain.
 */
#include "extras/nxptree.h"

#include <cstring>

#include "errors/err.h"

NxPTree::NxPTree(std::uint16_t dataLength) : NxTree(4, dataLength, treeU32Compare, 1, 0, 0) {
  m_flags |= Positional;
}

NxPTree::~NxPTree() = default;

NxStatus NxPTree::treeSearch(const void* key, std::uint32_t* nodeOut, std::uint32_t* indexOut,
                             int* found, NxTreeIterator* given, int descend) {
  NxStatus status;
  NxTreeIterator* it = beginSearch(given, found, &status);
  if (it == nullptr) return status;
  if (m_root == 0) return NxSuccess;
  std::uint32_t position;
  std::memcpy(&position, key, sizeof position);
  const bool changing = m_mode != Plain;
  std::uint32_t base = 0;
  for (std::uint32_t offset = m_root;;) {
    unsigned char* node = nullptr;
    if (viewNode(offset, &node, changing) != NxSuccess) return NxFailure;
    const std::uint32_t n = entries(node);
    // The first entry after the marks at the position: a key above it, or a live entry at it.
    std::uint32_t low = 0;
    // Keys ascend, with marks before the live entry at the same key, so the test below holds for a
    // leading run of entries only. For keys 3, 5 (mark), 5, 8 and position 5, low ends at 2.
    std::uint32_t high = n;
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      const unsigned char* entry = entryAt(node, mid);
      const std::uint32_t k = storedKey32(entry);
      if (k < position || (k == position && isMarked(entry))) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    const bool hit = low < n && storedKey32(entryAt(node, low)) == position;
    if (push(it, offset, base, low) != NxSuccess) return NxFailure;
    const std::uint32_t left = child(node, low);
    if (m_mode == Deleting && hit) {
      // The entry stays where it is as the boundary; everything behind it moves down.
      for (std::uint32_t i = low + 1; i < n; ++i) {
        // Deleting 5 from keys 5, 8, 12 leaves 5, 7, 11; the right subtrees of 8 and 12 follow by
        // themselves.
        unsigned char* entry = entryAt(node, i);
        setStoredKey32(entry, storedKey32(entry) - 1);
      }
      // This subtree is relative to the deleted entry, which does not move, so its own keys have
      // to be lowered.
      const std::uint32_t right = child(node, low + 1);
      if (right != 0 && lowerLeftChain(right) != NxSuccess) return NxFailure;
      it->m_state = NxTreeIterator::At;
      if (found != nullptr) *found = 1;
      break;
    }
    if (m_mode != Plain) {
      // The left child of entry low is relative to the entry before it, which stays, so the shift
      // goes on inside that child at the next level.
      for (std::uint32_t i = low; i < n; ++i) {
        unsigned char* entry = entryAt(node, i);
        setStoredKey32(entry, storedKey32(entry) + (m_mode == Inserting ? 1u : -1u));
      }
    } else if (hit && descend == 0) {
      it->m_state = NxTreeIterator::At;
      if (found != nullptr) *found = 1;
      break;
    }
    if (left == 0) {
      it->m_state = NxTreeIterator::Gap;
      it->m_gapKey = position;
      break;
    }
    if (low > 0) {
      // Entries before low have keys no greater than position, so the subtraction cannot wrap.
      // Position 12 behind separator 5 is sought as 7 in the child. With low 0 the child shares
      // this node's base.
      const std::uint32_t separator = storedKey32(entryAt(node, low - 1));
      position -= separator;
      base += separator;
    }
    offset = left;
  }
  noteDepth(it->m_depth);
  if (nodeOut != nullptr) *nodeOut = it->m_node[it->m_depth - 1];
  if (indexOut != nullptr) *indexOut = it->m_index[it->m_depth - 1];
  return NxSuccess;
}

NxStatus NxPTree::lowerLeftChain(std::uint32_t offset) {
  while (offset != 0) {
    unsigned char* node = nullptr;
    if (viewNode(offset, &node, true) != NxSuccess) return NxFailure;
    const std::uint32_t n = entries(node);
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char* entry = entryAt(node, i);
      // Every key here lies behind the deleted position, so none is 0.
      const std::uint32_t k = storedKey32(entry);
      if (k != 0) setStoredKey32(entry, k - 1);
    }
    // Only the first child shares this node's base; the others are relative to keys lowered just
    // now.
    offset = child(node, 0);
  }
  return NxSuccess;
}

NxStatus NxPTree::lastPosition(bool* has, std::uint32_t* position) {
  *has = false;
  std::uint32_t base = 0;
  for (std::uint32_t offset = m_root; offset != 0;) {
    unsigned char* node = nullptr;
    if (viewNode(offset, &node, false) != NxSuccess) return NxFailure;
    const std::uint32_t n = entries(node);
    if (n == 0) return NxSuccess;
    // Keys add up along the right edge: a root ending in 20 whose last child ends in 7 gives 27.
    const std::uint32_t key = storedKey32(entryAt(node, n - 1));
    const std::uint32_t right = child(node, n);
    if (right == 0) {
      *has = true;
      *position = base + key;
      return NxSuccess;
    }
    base += key;
    offset = right;
  }
  return NxSuccess;
}

NxStatus NxPTree::checkRoomFrom(std::uint32_t position) {
  bool has = false;
  std::uint32_t last = 0;
  if (lastPosition(&has, &last) != NxSuccess) return NxFailure;
  // A shift is by one, so only an entry at 0xFFFFFFFF itself has no room.
  if (has && last >= position && last == 0xFFFFFFFF) {
    errPostMessage(TREE_MSG_POSITION_RANGE) << position;
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxPTree::addAtPos(std::uint32_t position, const void* data) {
  if (checkValid() != NxSuccess || checkRoomFrom(position) != NxSuccess) return NxFailure;
  m_mode = Inserting;
  NxStatus status = add(&position, data, nullptr);
  // Reset on failure too; otherwise the next lookup would shift keys.
  m_mode = Plain;
  return status;
}

NxStatus NxPTree::addHoleAtPos(std::uint32_t position) {
  if (checkValid() != NxSuccess || checkRoomFrom(position) != NxSuccess) return NxFailure;
  m_mode = Inserting;
  NxStatus status = treeSearch(&position, nullptr, nullptr, nullptr, &m_iterator, 1);
  m_mode = Plain;
  changed();
  return status;
}

NxStatus NxPTree::deleteKeyAtPos(std::uint32_t position, int* found) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess) return NxFailure;
  int hit = 0;
  m_mode = Deleting;
  NxStatus status = treeSearch(&position, nullptr, nullptr, &hit, &m_iterator, 0);
  // Plain before the removal, so that no search made from there can shift keys again.
  m_mode = Plain;
  if (status == NxSuccess && hit != 0) {
    status = removeCurrent(&m_iterator);
    if (found != nullptr) *found = 1;
  }
  // Needed without a hit as well, since the search has lowered the later keys by then.
  changed();
  return status;
}

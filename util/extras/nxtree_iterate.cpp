// NxTree: iteration in key order in both directions, and the walk over every node.
#include <cstring>

#include "extras/nxtree.h"

// Expects the starting node as the iterator's last level, so m_depth is at least 1. A zero child
// offset marks a leaf, and only there is the state set; the levels above keep the number of the
// child taken, which the step methods need to climb back.
NxStatus NxTree::descendEdge(NxTreeIterator* it, bool first) {
  while (true) {
    const std::uint32_t last = it->m_depth - 1;
    unsigned char* node = nullptr;
    if (viewNode(it->m_node[last], &node, false) != NxSuccess) return NxFailure;
    const std::uint32_t n = entries(node);
    const std::uint32_t c = first ? 0 : n;
    const std::uint32_t next = child(node, c);
    if (next == 0) {
      // A node without entries has nothing to stand on, so index 0 becomes a gap rather than an
      // entry and the step methods report found = 0.
      it->m_index[last] = first ? 0 : (n == 0 ? 0 : n - 1);
      it->m_state = n == 0 ? NxTreeIterator::Gap : NxTreeIterator::At;
      return NxSuccess;
    }
    // In a node of n entries the last child is number n, one past its last entry. A forward climb
    // reads that as no entry left here, a backward climb as entry n - 1 being next.
    it->m_index[last] = c;
    if (push(it, next, childBase(node, it->m_base[last], c), 0) != NxSuccess) return NxFailure;
  }
}

NxStatus NxTree::fromEdge(NxTreeIterator* it, bool first) {
  it->m_depth = 0;
  if (m_root == 0) {
    // Landing at the far end makes the current step report nothing, while a step the other way
    // starts again from the root.
    it->m_state = first ? NxTreeIterator::AfterLast : NxTreeIterator::BeforeFirst;
    return NxSuccess;
  }
  if (push(it, m_root, 0, 0) != NxSuccess) return NxFailure;
  return descendEdge(it, first);
}

// Child i holds what sorts before entry i and child i + 1 what sorts after it. The successor is
// therefore the first entry below child i + 1, else entry i + 1, else an entry of an ancestor.
NxStatus NxTree::stepNext(NxTreeIterator* it, int* found) {
  *found = 0;
  switch (it->m_state) {
    case NxTreeIterator::AfterLast:
      return NxSuccess;
    case NxTreeIterator::Empty:
    case NxTreeIterator::BeforeFirst:
      if (fromEdge(it, true) != NxSuccess) return NxFailure;
      break;
    case NxTreeIterator::At:
    case NxTreeIterator::Gap: {
      const std::uint32_t last = it->m_depth - 1;
      unsigned char* node = nullptr;
      if (viewNode(it->m_node[last], &node, false) != NxSuccess) return NxFailure;
      const std::uint32_t i = it->m_index[last];
      const std::uint32_t n = entries(node);
      if (it->m_state == NxTreeIterator::At) {
        const std::uint32_t right = child(node, i + 1);
        if (right != 0) {
          // The index must move to the child taken before going down: once that subtree is used
          // up, the climb reads i + 1 as the entry to stand on.
          it->m_index[last] = i + 1;
          if (push(it, right, childBase(node, it->m_base[last], i + 1), 0) != NxSuccess ||
              descendEdge(it, true) != NxSuccess)
            return NxFailure;
          break;
        }
        if (i + 1 < n) {
          it->m_index[last] = i + 1;
          break;
        }
      } else if (i < n) {
        // A gap lies in front of entry i, so that entry is itself the next one and the index
        // stays.
        it->m_state = NxTreeIterator::At;
        break;
      }
      // Past the node's last entry: up to the first ancestor with an entry to the right.
      while (true) {
        // Example: from entry 2 of a 3-entry leaf, with the parent's index at 1 and 4 entries
        // there, 1 < 4 stops the climb on the parent's entry 1. Had the index been 4, the climb
        // would go on; passing the root ends the iteration.
        if (--it->m_depth == 0) {
          it->m_state = NxTreeIterator::AfterLast;
          return NxSuccess;
        }
        const std::uint32_t up = it->m_depth - 1;
        if (viewNode(it->m_node[up], &node, false) != NxSuccess) return NxFailure;
        if (it->m_index[up] < entries(node)) break;
      }
      it->m_state = NxTreeIterator::At;
      break;
    }
  }
  *found = it->m_state == NxTreeIterator::At ? 1 : 0;
  // Reached with nothing found after an empty tree or an entryless node; the end state makes
  // further forward steps return at once.
  if (*found == 0) it->m_state = NxTreeIterator::AfterLast;
  return NxSuccess;
}

// Mirror of stepNext: the predecessor is the last entry below child i, else entry i - 1, else an
// entry of an ancestor.
NxStatus NxTree::stepPrevious(NxTreeIterator* it, int* found) {
  *found = 0;
  switch (it->m_state) {
    case NxTreeIterator::BeforeFirst:
      return NxSuccess;
    case NxTreeIterator::Empty:
    case NxTreeIterator::AfterLast:
      if (fromEdge(it, false) != NxSuccess) return NxFailure;
      break;
    case NxTreeIterator::At:
    case NxTreeIterator::Gap: {
      const std::uint32_t last = it->m_depth - 1;
      unsigned char* node = nullptr;
      if (viewNode(it->m_node[last], &node, false) != NxSuccess) return NxFailure;
      const std::uint32_t i = it->m_index[last];
      if (it->m_state == NxTreeIterator::At) {
        const std::uint32_t left = child(node, i);
        if (left != 0) {
          // The index stays at i, since the child to the left of entry i has the same number; the
          // later climb then turns it into i - 1.
          if (push(it, left, childBase(node, it->m_base[last], i), 0) != NxSuccess ||
              descendEdge(it, false) != NxSuccess)
            return NxFailure;
          break;
        }
      }
      if (i > 0) {
        it->m_index[last] = i - 1;
        it->m_state = NxTreeIterator::At;
        break;
      }
      // Before the node's first entry: up to the first ancestor with an entry to the left.
      while (true) {
        if (--it->m_depth == 0) {
          it->m_state = NxTreeIterator::BeforeFirst;
          return NxSuccess;
        }
        const std::uint32_t up = it->m_depth - 1;
        // Coming out of child c, the entry to its left is c - 1, so leaving child 2 lands on entry
        // 1. Child 0 has none, and the index alone tells, without viewing the node.
        if (it->m_index[up] > 0) {
          --it->m_index[up];
          break;
        }
      }
      it->m_state = NxTreeIterator::At;
      break;
    }
  }
  *found = it->m_state == NxTreeIterator::At ? 1 : 0;
  if (*found == 0) it->m_state = NxTreeIterator::BeforeFirst;
  return NxSuccess;
}

// The iterator must stand on an entry. When only marked entries remain in that direction, the
// result is still NxSuccess, with found = 0 and the iterator past the end.
NxStatus NxTree::skipMarked(NxTreeIterator* it, bool forward, int* found) {
  *found = 1;
  while (true) {
    unsigned char* entry = nullptr;
    if (viewCurrent(it, &entry, false) != NxSuccess) return NxFailure;
    if (!isMarked(entry)) return NxSuccess;
    if ((forward ? stepNext(it, found) : stepPrevious(it, found)) != NxSuccess) return NxFailure;
    if (*found == 0) return NxSuccess;
  }
}

NxStatus NxTree::startAtEnd(void* key, void* data, int* found, NxTreeIterator* given, bool first) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess) return NxFailure;
  NxStatus status;
  // A stale iterator is accepted here because its old path is dropped. It must be settled before
  // the call below, since step refuses one whose change count is out of date.
  NxTreeIterator* it = iteratorFor(given, false, &status);
  if (it == nullptr) return status;
  it->m_state = first ? NxTreeIterator::BeforeFirst : NxTreeIterator::AfterLast;
  settle(it);
  // A tree can have nodes whose entries are all marked; the live count saves stepping through
  // them. The iterator stays at the end just set.
  if (m_count == 0) return NxSuccess;
  // These calls are virtual, so an override of getNext or getPrevious also serves getFirst and
  // getLast.
  return first ? getNext(key, data, found, it) : getPrevious(key, data, found, it);
}

NxStatus NxTree::step(void* key, void* data, int* found, NxTreeIterator* given, bool forward) {
  // The helpers write through their found pointer unconditionally, so a caller's null is replaced
  // by a local.
  int dummy = 0;
  int* hit = found != nullptr ? found : &dummy;
  *hit = 0;
  if (checkValid() != NxSuccess) return NxFailure;
  NxStatus status;
  NxTreeIterator* it = iteratorFor(given, true, &status);
  if (it == nullptr) return status;
  if ((forward ? stepNext(it, hit) : stepPrevious(it, hit)) != NxSuccess) return NxFailure;
  if (*hit != 0 && skipMarked(it, forward, hit) != NxSuccess) return NxFailure;
  settle(it);
  // At an end the caller's key and data buffers are left untouched.
  if (*hit == 0) return NxSuccess;
  unsigned char* entry = nullptr;
  if (viewCurrent(it, &entry, false) != NxSuccess) return NxFailure;
  deliver(it, entry, key, data);
  return NxSuccess;
}

NxStatus NxTree::getFirst(void* key, void* data, int* found, NxTreeIterator* given) {
  return startAtEnd(key, data, found, given, true);
}

NxStatus NxTree::getLast(void* key, void* data, int* found, NxTreeIterator* given) {
  return startAtEnd(key, data, found, given, false);
}

NxStatus NxTree::getNext(void* key, void* data, int* found, NxTreeIterator* given) {
  return step(key, data, found, given, true);
}

NxStatus NxTree::getPrevious(void* key, void* data, int* found, NxTreeIterator* given) {
  return step(key, data, found, given, false);
}

// ---- The walk ----

struct NxTree::WalkState {
  // Shared by the whole recursion, so that order is checked across node borders and leaf depth
  // across subtrees. A leafLevel of 0 means no leaf has been met, as levels count from 1.
  NxTreeShape* shape;
  bool havePrevious = false;
  std::uint32_t previousPosition = 0;
  unsigned char previousKey[kMaxEntrySize] = {};
  std::uint32_t leafLevel = 0;
};

// An empty tree reports zero counts with all three flags true. Structural faults only clear flags;
// NxFailure means an invalid tree or a store failure.
NxStatus NxTree::describe(NxTreeShape* shape) {
  *shape = NxTreeShape();
  if (checkValid() != NxSuccess) return NxFailure;
  if (m_root == 0) return NxSuccess;
  WalkState state;
  state.shape = shape;
  return walk(m_root, 0, 1, &state);
}

NxStatus NxTree::walk(std::uint32_t offset, std::uint32_t base, std::uint32_t level,
                      WalkState* state) {
  NxTreeShape* shape = state->shape;
  // Bounds the recursion even if damaged child offsets form a loop.
  if (level > NxTreeIterator::kMaxDepth) {
    shape->wellFormed = false;
    return NxSuccess;
  }
  // The node is copied because the recursive calls below read the store, which would end the life
  // of a viewed pointer. Each level thus costs about 2 KB of stack.
  NodeImage image;
  if (readNode(offset, &image) != NxSuccess) return NxFailure;
  const unsigned char* node = image.bytes;
  ++shape->nodes;
  const std::uint32_t n = entries(node);
  std::uint32_t self;
  std::memcpy(&self, node + 4, sizeof self);
  // Each node carries its own offset at byte 4, which exposes a child link leading to the wrong
  // place.
  if (n == 0 || n > m_slots - 1u || self != offset) shape->wellFormed = false;
  const bool leaf = child(node, 0) == 0;
  if (level == 1) shape->rootEntries = n;
  if (leaf) {
    if (shape->fewestInLeaf == 0 || n < shape->fewestInLeaf) shape->fewestInLeaf = n;
    if (n > shape->mostInLeaf) shape->mostInLeaf = n;
    if (state->leafLevel == 0) state->leafLevel = level;
    if (state->leafLevel != level) shape->balanced = false;
    if (level > shape->levels) shape->levels = level;
  }
  // Visits child i, then entry i, which is key order. The n entries sit between n + 1 children, so
  // the pass with i equal to n handles a child only.
  for (std::uint32_t i = 0; i <= n && i <= m_slots - 1u; ++i) {
    const std::uint32_t c = child(node, i);
    // Child 0 decided whether this is a leaf; the other children must agree, all zero or all set.
    if ((c == 0) != leaf) shape->wellFormed = false;
    if (c != 0 && walk(c, childBase(node, base, i), level + 1, state) != NxSuccess)
      return NxFailure;
    if (i == n) break;
    const unsigned char* entry = entryAt(node, i);
    if (isMarked(entry)) {
      ++shape->marked;
    } else {
      ++shape->live;
    }
    if ((m_flags & Positional) != 0) {
      // Stored positions are relative to the node's base. If a node with base 100 has key 30 in
      // entry 1, its child 2 has base 130, and a stored 5 there means 135.
      const std::uint32_t position = base + storedKey32(entry);
      if (state->havePrevious && position < state->previousPosition) shape->ordered = false;
      state->previousPosition = position;
    } else {
      // Equal neighbours pass, as repeated keys are legal. Marked entries are compared too,
      // because searches descend by their keys as well.
      if (state->havePrevious && compareKeys(state->previousKey, entry) > 0) shape->ordered = false;
      std::memcpy(state->previousKey, entry, m_keyLength);
    }
    state->havePrevious = true;
  }
  return NxSuccess;
}

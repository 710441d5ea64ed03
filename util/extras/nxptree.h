// NxPTree: the B-tree of nxtree.h as a sequence indexed by 32-bit positions. Inserting or
// deleting at a position moves every later position by one without visiting the later entries
// one by one: each key is stored relative to the position of the entry to the left of its node
// (the root's base is 0), so changing that entry moves its whole right subtree.
//
// Positions may have gaps. Deleted entries that stay behind as marks (in inner nodes, or alone
// in a leaf) mark a boundary: a mark at position p stands before a live entry at p, so marks are
// moved like the live entries behind them but never past a position that is deleted, and no
// stored key ever wraps. Inserting or opening a hole is refused (message 1543) when it would
// move an entry beyond position 0xFFFFFFFF.
//
// The other NxTree operations (getData, changeData, doesExist ...) take positions as keys; keys
// and positions are 32-bit values in the machine's byte order. Iteration delivers absolute
// positions. Not locked; one thread at a time.
#pragma once

#include <cstdint>

#include "extras/nxtree.h"

class DRVUTIL_API NxPTree : public NxTree {
 public:
  // Keys of 4 bytes, dataLength bytes of data, deletable, no duplicates, a store with its lock.
  explicit NxPTree(std::uint16_t dataLength);
  ~NxPTree() override;

  // Inserts an entry at the position; the entry there and all later ones move up by one.
  NxStatus addAtPos(std::uint32_t position, const void* data);
  // Moves the entry at the position and all later ones up by one, adding nothing.
  NxStatus addHoleAtPos(std::uint32_t position);
  // Deletes the entry at the position (found = 1; found = 0 when there is none) and moves all
  // later entries down by one in either case.
  NxStatus deleteKeyAtPos(std::uint32_t position, int* found);

  // The positional search: relative keys, and in insert or delete mode the shift of the later
  // positions on the way down.
  NxStatus treeSearch(const void* key, std::uint32_t* node, std::uint32_t* index, int* found,
                      NxTreeIterator* iterator, int descend) override;

 private:
  enum Mode { Plain, Inserting, Deleting };

  // The largest position held (marks included); has = false for an empty tree.
  NxStatus lastPosition(bool* has, std::uint32_t* position);
  // Refuses a shift up from `position` that would carry an entry past 0xFFFFFFFF.
  NxStatus checkRoomFrom(std::uint32_t position);
  // Lowers every stored key of the node and of its first children down to a leaf by one.
  NxStatus lowerLeftChain(std::uint32_t node);

  Mode m_mode = Plain;
};

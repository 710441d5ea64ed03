// NxTree: a B-tree of fixed-size entries (a key and a data part) whose nodes live in a private
// temporary-file store (tmp.h), so that large sorted sets stay out of memory.
//
// Keys are unique or may repeat; entries are deleted by marking (a leaf that holds at least two
// entries also loses the entry itself), and a later insertion at a marked entry's place reuses
// it. Entries are visited in key order, both ways, through iterators. Nodes are never merged or
// freed one by one; reset() empties the whole store.
//
// Sizes: the entry size E is key length + data length + 4 (the child to the entry's right), plus
// 1 for the deleted mark of a deletable tree, rounded up to a multiple of 4; a node holds up to
// r - 1 entries, r = min(2036 / E + 1, 49); a node takes E * (r - 1) + 12 bytes of the store and
// never crosses one of its pages. Entries above 1018 bytes (fewer than 3 slots a node) make an
// invalid tree whose every operation fails with message 1540.
//
// Node format (little-endian): used slots (entries + 1) u16 | 0 u16 | own offset u32 | child 0
// u32 | E-byte entries: key, data, mark (deletable trees), filler, right child u32.
//
// Lookups find the first live entry with a key: the search descends to the first entry whose key
// is not below the key (marked entries included) and steps over marked entries from there, so
// repeated keys are found wherever their live entries stand.
//
// Iterators: a tree has an iterator of its own, used when a caller passes none, and emptied by
// every change. A caller's iterator records the tree's change count when it is positioned; once
// the tree has changed (an insertion, a deletion, a key change, a reset) it is refused with
// message 1542 until it is positioned again (getFirst, getLast, a search). Deleting through an
// iterator keeps that iterator usable.
//
// Results are NxStatus: 0, or 1 with the reason posted (the store's messages, the memory error,
// 1540, 1541 for a deletion in a tree without marks, 1542). Absent keys are no failure: the
// optional out `found` (1 or 0) tells. A store failure in the middle of an insertion may leave
// the tree holding part of it; the count always counts the live entries the tree reaches.
//
// No locks: the store's lock (when made with one) guards only the store. A tree and its
// iterators are used by one thread at a time.
#pragma once

#include <cstdint>

#include "tempstore/tmp.h"

class NxTree;

// Compares two keys of `length` bytes: below, equal to or above 0.
using NxTreeCompare = std::int16_t (*)(const void* a, const void* b, std::uint16_t length);

// Two unsigned 32-bit keys (machine byte order): -1, 0 or 1.
DRVUTIL_API std::int16_t treeU32Compare(const void* a, const void* b, std::uint16_t length);

enum NxTreeMessage : std::uint16_t {
  TREE_MSG_ENTRY_TOO_LARGE = 1540,  // "%n1": the entry size
  TREE_MSG_NOT_DELETABLE = 1541,
  TREE_MSG_STALE_ITERATOR = 1542,
  TREE_MSG_POSITION_RANGE = 1543,  // "%n1": the position
  TREE_MSG_TOO_DEEP = 1544
};

class DRVUTIL_API NxTreeIterator : public NxObject {
 public:
  static constexpr std::uint32_t kMaxDepth = 32;

  NxTreeIterator() = default;
  ~NxTreeIterator() override;
  NxTreeIterator(const NxTreeIterator&) = default;
  NxTreeIterator& operator=(const NxTreeIterator&) = default;

  // Attaches the iterator to the tree and empties it. Always NxSuccess.
  NxStatus initialize(NxTree* tree);

  NxTree* tree() const { return m_tree; }
  // Standing on an entry.
  bool isPositioned() const { return m_state == At; }

 private:
  friend class NxTree;
  friend class NxPTree;

  enum State : std::uint8_t {
    Empty,        // nothing yet: getNext starts at the first entry, getPrevious at the last
    BeforeFirst,  // in front of the first entry
    AfterLast,    // behind the last entry
    At,           // on the entry at m_index[depth - 1] of the last node
    Gap           // in front of that entry (a search that found nothing, or a deletion)
  };

  NxTree* m_tree = nullptr;
  State m_state = Empty;
  std::uint32_t m_depth = 0;
  // From the root down: each node's store offset and base position (positional trees), and the
  // child taken there; at the last node, the entry.
  std::uint32_t m_node[kMaxDepth] = {};
  std::uint32_t m_base[kMaxDepth] = {};
  std::uint32_t m_index[kMaxDepth] = {};
  std::uint64_t m_changes = 0;  // the tree's change count when positioned
  std::uint32_t m_gapKey = 0;   // positional trees: the searched position relative to the leaf
};

// What a walk over every node finds, for tests and diagnostics.
struct NxTreeShape {
  std::uint32_t nodes = 0;
  std::uint32_t levels = 0;  // of the leaves (0 for an empty tree)
  std::uint32_t rootEntries = 0;
  std::uint32_t fewestInLeaf = 0;  // entries of the emptiest leaf
  std::uint32_t mostInLeaf = 0;
  std::uint32_t live = 0;    // live entries reached
  std::uint32_t marked = 0;  // entries marked deleted
  bool balanced = true;      // every leaf at the same level
  bool ordered = true;       // keys (positions) never decrease in key order
  bool wellFormed = true;    // every node within its slot limits, children where they belong
};

class DRVUTIL_API NxTree : public NxObject {
 public:
  // Flag bits.
  static constexpr std::uint32_t Deletable = 0x1;
  static constexpr std::uint32_t Duplicates = 0x2;
  static constexpr std::uint32_t Positional = 0x4;

  static constexpr std::uint32_t kMaxSlots = 49;
  static constexpr std::uint32_t kMaxEntrySize = 1018;
  static constexpr std::uint16_t kCacheSize = 0x8000;

  // A tree of keyLength-byte keys and dataLength-byte data (0 allowed), compared by `compare`
  // (unsigned bytes when null). The store is made with a 32 KiB cache, without its lock when
  // noLock is non-zero.
  NxTree(std::uint16_t keyLength, std::uint16_t dataLength, NxTreeCompare compare, int deletable,
         int duplicates, int noLock);
  ~NxTree() override;
  NxTree(const NxTree&) = delete;
  NxTree& operator=(const NxTree&) = delete;

  // False for an entry size above 1018 bytes (or a key of 0 bytes).
  bool isValid() const { return m_slots >= 3 && m_keyLength > 0; }

  // Inserts an entry. Without duplicates an existing live key is not added again: NxSuccess
  // with found = 1 and nothing changed.
  NxStatus add(const void* key, const void* data, int* found);
  // Deletes the first live entry with the key; with duplicates the first one whose data bytes
  // equal `data`. found = 0 when there is none.
  NxStatus deleteKeyAndData(const void* key, const void* data, int* found);
  // Deletes the entry the iterator stands on (NxFailure when it stands on none).
  NxStatus deleteCurrent(NxTreeIterator* iterator);
  // The data of the first live entry with the key; the iterator is left on it.
  NxStatus getData(const void* key, void* data, int* found, NxTreeIterator* iterator);
  // Overwrites the data of the first live entry with the key; nothing when there is none.
  NxStatus changeData(const void* key, const void* data);
  // Overwrites the data of the entry the iterator stands on.
  NxStatus changeCurrentData(const void* data, NxTreeIterator* iterator);
  // Deletes the first live entry with the old key and adds the new key with its data; nothing
  // when the old key is absent. found (optional) tells which.
  NxStatus changeKey(const void* oldKey, const void* newKey, int* found = nullptr);
  NxStatus doesExist(const void* key, int* found);
  // Empties the tree and its store.
  void reset();

  // Iteration in key order; key and data are copied out when their buffers are given.
  virtual NxStatus getFirst(void* key, void* data, int* found, NxTreeIterator* iterator);
  virtual NxStatus getNext(void* key, void* data, int* found, NxTreeIterator* iterator);
  virtual NxStatus getPrevious(void* key, void* data, int* found, NxTreeIterator* iterator);
  virtual NxStatus getLast(void* key, void* data, int* found, NxTreeIterator* iterator);

  // Finds the first live entry with the key and leaves the iterator on it (found = 1, its node
  // and index returned); otherwise, and always with `descend` non-zero, leaves the iterator in
  // front of the first entry whose key is not below the key, at a leaf (found = 0, that leaf and
  // index returned).
  virtual NxStatus treeSearch(const void* key, std::uint32_t* node, std::uint32_t* index,
                              int* found, NxTreeIterator* iterator, int descend);

  // Walks every node and reports what it finds.
  NxStatus describe(NxTreeShape* shape);

  std::uint32_t count() const { return m_count; }
  std::uint16_t keyLength() const { return m_keyLength; }
  std::uint16_t dataLength() const { return m_dataLength; }
  std::uint16_t slotsPerNode() const { return m_slots; }
  std::uint16_t entrySize() const { return m_entrySize; }
  std::uint16_t nodeSize() const { return m_nodeSize; }
  std::uint32_t flags() const { return m_flags; }
  std::uint32_t nodesMade() const { return m_nodesMade; }
  std::uint32_t lastDepth() const { return m_lastDepth; }
  std::uint32_t maxDepth() const { return m_maxDepth; }
  const NxTmpFile& store() const { return m_store; }

 protected:
  // A node copied out of the store, or being built.
  struct NodeImage {
    unsigned char bytes[2048];
  };

  // The tree to use for an operation: the given one (refused when it belongs to another tree or
  // is stale after a change and `mustBeCurrent`), else the tree's own.
  NxTreeIterator* iteratorFor(NxTreeIterator* given, bool mustBeCurrent, NxStatus* status);
  // The tree changed: caller iterators become stale, the tree's own is emptied; `keep` (the
  // iterator the change was made through) stays usable.
  void changed(NxTreeIterator* keep = nullptr);
  void settle(NxTreeIterator* it) { it->m_changes = m_changes; }

  // Node access. read/write copy whole nodes; view gives a pointer valid until the next store
  // operation (changed marks the page written).
  NxStatus readNode(std::uint32_t offset, NodeImage* image);
  NxStatus writeNode(std::uint32_t offset, const NodeImage& image);
  NxStatus viewNode(std::uint32_t offset, unsigned char** node, bool changing);
  NxStatus newNode(std::uint32_t* offset);

  std::uint32_t entries(const unsigned char* node) const;
  void setEntries(unsigned char* node, std::uint32_t n) const;
  unsigned char* entryAt(unsigned char* node, std::uint32_t i) const {
    return node + 12 + static_cast<std::size_t>(i) * m_entrySize;
  }
  const unsigned char* entryAt(const unsigned char* node, std::uint32_t i) const {
    return node + 12 + static_cast<std::size_t>(i) * m_entrySize;
  }
  std::uint32_t child(const unsigned char* node, std::uint32_t i) const;
  void setChild(unsigned char* node, std::uint32_t i, std::uint32_t offset) const;
  bool isMarked(const unsigned char* entry) const {
    return (m_flags & Deletable) != 0 && entry[m_keyLength + m_dataLength] != 0;
  }
  void setMark(unsigned char* entry, bool marked) const {
    if ((m_flags & Deletable) != 0) entry[m_keyLength + m_dataLength] = marked ? 1 : 0;
  }
  std::uint32_t storedKey32(const unsigned char* entry) const;
  void setStoredKey32(unsigned char* entry, std::uint32_t key) const;

  // The iterator's entry (At) in a viewed node.
  NxStatus viewCurrent(NxTreeIterator* it, unsigned char** entry, bool changing);
  // Copies the entry's key (absolute for positional trees) and data out.
  void deliver(const NxTreeIterator* it, const unsigned char* entry, void* key, void* data) const;

  // Inserts the entry (key, data, live) at the iterator's gap, splitting up the path as needed.
  // For a positional tree `key` is the position relative to the leaf's base.
  NxStatus insertAtGap(NxTreeIterator* it, const void* key, const void* data);
  // Marks the iterator's entry; a leaf of two or more entries also loses it.
  NxStatus removeCurrent(NxTreeIterator* it);

  // Positional trees: the stored key of entry i of the node (relative to the node's base).
  // Children's bases: base + key of the entry to their left.
  std::uint32_t childBase(const unsigned char* node, std::uint32_t base, std::uint32_t c) const;

  // The start of every search: found cleared, the tree checked, the iterator (the given one or
  // the tree's own) emptied and settled. Null with *status set when it cannot be used.
  NxTreeIterator* beginSearch(NxTreeIterator* given, int* found, NxStatus* status);
  // Checks the entry size; posts 1540 for an invalid tree.
  NxStatus checkValid() const;
  NxStatus checkDeletable() const;
  // Appends a level to the iterator's path (1544 beyond 32 levels).
  NxStatus push(NxTreeIterator* it, std::uint32_t node, std::uint32_t base, std::uint32_t index);
  void noteDepth(std::uint32_t depth);

  std::uint16_t m_keyLength;
  std::uint16_t m_dataLength;
  NxTreeCompare m_compare;
  std::uint32_t m_flags = 0;
  std::uint16_t m_slots = 0;
  std::uint16_t m_entrySize = 0;
  std::uint16_t m_nodeSize = 0;
  std::uint16_t m_markSize = 0;
  std::uint32_t m_root = 0;
  NxTmpFile m_store;
  NxTreeIterator m_iterator;
  std::uint32_t m_count = 0;
  std::uint32_t m_nodesMade = 0;
  std::uint32_t m_lastDepth = 0;
  std::uint32_t m_maxDepth = 0;
  std::uint64_t m_changes = 0;

 private:
  // In-order steps from the iterator's state, not skipping marked entries. found = 0 at an end.
  NxStatus stepNext(NxTreeIterator* it, int* found);
  NxStatus stepPrevious(NxTreeIterator* it, int* found);
  // Descends from level `level` (already in the iterator) along the first or last children to a
  // leaf, leaving the iterator on its first or last entry.
  NxStatus descendEdge(NxTreeIterator* it, bool first);
  // Starts again from the root at the first or last entry (an empty tree: at the other end).
  NxStatus fromEdge(NxTreeIterator* it, bool first);
  // getFirst and getLast; getNext and getPrevious.
  NxStatus startAtEnd(void* key, void* data, int* found, NxTreeIterator* given, bool first);
  NxStatus step(void* key, void* data, int* found, NxTreeIterator* given, bool forward);
  // Skips marked entries forward (backward) from the iterator's entry.
  NxStatus skipMarked(NxTreeIterator* it, bool forward, int* found);
  struct WalkState;
  NxStatus walk(std::uint32_t node, std::uint32_t base, std::uint32_t level, WalkState* state);
  std::int16_t compareKeys(const void* a, const void* b) const;
};

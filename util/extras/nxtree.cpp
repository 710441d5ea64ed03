// NxTree: construction, nodes in the store, search, insertion with splits, deletion and the
// operations by key. Iteration and the structure walk are in nxtree_iterate.cpp.
#include "extras/nxtree.h"

#include <cstring>

#include "text/but.h"
#include "errors/err.h"

namespace {

// These four helpers go through memcpy, so p needs no alignment. Values are kept in the machine's
// own byte order.
std::uint16_t load16(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }

std::uint32_t load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Room for the r entries of a node being split (r * E stays below 2036 + E).
constexpr std::size_t kSplitRoom = 4096;

}  // namespace

// Compares as numbers: on a little-endian machine a byte-by-byte comparison would put 256 before
// 1. The result is chosen, not subtracted, because a 32-bit difference such as 65536 would become
// 0 when cut to 16 bits.
std::int16_t treeU32Compare(const void* a, const void* b, std::uint16_t) {
  const std::uint32_t x = load32(static_cast<const unsigned char*>(a));
  const std::uint32_t y = load32(static_cast<const unsigned char*>(b));
  return static_cast<std::int16_t>(x < y ? -1 : (x > y ? 1 : 0));
}

NxTreeIterator::~NxTreeIterator() = default;

NxStatus NxTreeIterator::initialize(NxTree* tree) {
  m_tree = tree;
  m_state = Empty;
  m_depth = 0;
  m_changes = 0;
  return NxSuccess;
}

// ---- Construction and node access ----

NxTree::NxTree(std::uint16_t keyLength, std::uint16_t dataLength, NxTreeCompare compare,
               int deletable, int duplicates, int noLock)
    : m_keyLength(keyLength),
      m_dataLength(dataLength),
      m_compare(compare),
      m_store(kCacheSize, noLock) {
  if (deletable != 0) m_flags |= Deletable;
  if (duplicates != 0) m_flags |= Duplicates;
  m_markSize = deletable != 0 ? 1 : 0;
  // 32-bit arithmetic: a 16-bit sum would wrap for long keys and data.
  const std::uint32_t raw = std::uint32_t{keyLength} + dataLength + 4 + m_markSize;
  // An entry is key, data, the optional mark byte and a 4-byte child offset, rounded up to a
  // multiple of 4. Key 4, data 4 and a mark give 13, so 16.
  const std::uint32_t size = (raw + 3) & ~std::uint32_t{3};
  if (size > kMaxEntrySize) {
    m_entrySize = static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    return;  // invalid: m_slots stays 0
  }
  m_entrySize = static_cast<std::uint16_t>(size);
  // m_slots is one more than the entries a node can hold. Size 16 gives 2036 / 16 + 1 = 128 slots,
  // unless kMaxSlots is lower, so 127 entries and a node of 16 * 127 + 12 = 2044 bytes. The 12
  // bytes are the count field, the node's own offset and child 0.
  std::uint32_t slots = 2036 / size + 1;
  if (slots > kMaxSlots) slots = kMaxSlots;
  m_slots = static_cast<std::uint16_t>(slots);
  m_nodeSize = static_cast<std::uint16_t>(size * (slots - 1) + 12);
  m_iterator.initialize(this);
}

NxTree::~NxTree() = default;

NxStatus NxTree::checkValid() const {
  if (isValid()) return NxSuccess;
  errPostMessage(TREE_MSG_ENTRY_TOO_LARGE) << std::uint32_t{m_entrySize};
  return NxFailure;
}

NxStatus NxTree::checkDeletable() const {
  if ((m_flags & Deletable) != 0) return NxSuccess;
  errPostMessage(TREE_MSG_NOT_DELETABLE);
  return NxFailure;
}

// The order used here must stay the same for the tree's whole life, since the binary search in
// treeSearch relies on entries stored under it.
std::int16_t NxTree::compareKeys(const void* a, const void* b) const {
  return m_compare != nullptr ? m_compare(a, b, m_keyLength) : memCompareHuge(a, b, m_keyLength);
}

void NxTree::noteDepth(std::uint32_t depth) {
  m_lastDepth = depth;
  if (depth > m_maxDepth) m_maxDepth = depth;
}

// Raising the count makes other callers' placed iterators fail the comparison in iteratorFor. The
// tree's own iterator is exempt from that comparison, so it is emptied here unless it is the one
// to keep.
void NxTree::changed(NxTreeIterator* keep) {
  ++m_changes;
  if (keep != &m_iterator) m_iterator.m_state = NxTreeIterator::Empty;
  if (keep != nullptr) settle(keep);
}

NxTreeIterator* NxTree::iteratorFor(NxTreeIterator* given, bool mustBeCurrent, NxStatus* status) {
  *status = NxSuccess;
  if (given == nullptr) given = &m_iterator;
  if (given->m_tree == nullptr) given->initialize(this);
  // An Empty iterator holds no position that could be out of date, so it passes even when
  // mustBeCurrent is set. Callers that need an entry therefore test for At themselves.
  const bool placed = given->m_state == NxTreeIterator::At || given->m_state == NxTreeIterator::Gap;
  if (given->m_tree != this ||
      (mustBeCurrent && given != &m_iterator && placed && given->m_changes != m_changes)) {
    errPostMessage(TREE_MSG_STALE_ITERATOR);
    *status = NxFailure;
    return nullptr;
  }
  return given;
}

// The first 16 bits hold the number of entries plus one: 5 entries are stored as 6. A zero-filled
// node also reads as having no entries.
std::uint32_t NxTree::entries(const unsigned char* node) const {
  const std::uint16_t used = load16(node);
  return used == 0 ? 0 : used - 1u;
}

void NxTree::setEntries(unsigned char* node, std::uint32_t n) const {
  store16(node, static_cast<std::uint16_t>(n + 1));
}

// With 16-byte entries, child 0 is at byte 8 and child 1 at byte 24. Every child but the first is
// the last 4 bytes of an entry, so moving an entry takes its right child along.
std::uint32_t NxTree::child(const unsigned char* node, std::uint32_t i) const {
  return load32(node + 8 + static_cast<std::size_t>(i) * m_entrySize);
}

void NxTree::setChild(unsigned char* node, std::uint32_t i, std::uint32_t offset) const {
  store32(node + 8 + static_cast<std::size_t>(i) * m_entrySize, offset);
}

std::uint32_t NxTree::storedKey32(const unsigned char* entry) const { return load32(entry); }

void NxTree::setStoredKey32(unsigned char* entry, std::uint32_t key) const { store32(entry, key); }

// In a positional tree a stored key is relative to its node's base. With base 100 and a first key
// of 20, child 0 also has base 100 and child 1 has base 120, so a 5 stored in child 1 stands for
// position 125.
std::uint32_t NxTree::childBase(const unsigned char* node, std::uint32_t base,
                                std::uint32_t c) const {
  if ((m_flags & Positional) == 0 || c == 0) return base;
  return base + storedKey32(entryAt(node, c - 1));
}

NxStatus NxTree::readNode(std::uint32_t offset, NodeImage* image) {
  return m_store.tmpRead(offset, image->bytes, m_nodeSize);
}

NxStatus NxTree::writeNode(std::uint32_t offset, const NodeImage& image) {
  return m_store.tmpWrite(offset, image.bytes, m_nodeSize);
}

// Gives a pointer into the store instead of a copy as readNode does, so bytes written through it
// need no writeNode. Pass changing as true when writing.
NxStatus NxTree::viewNode(std::uint32_t offset, unsigned char** node, bool changing) {
  void* pointer = nullptr;
  std::uint16_t left = 0;
  if (m_store.tmpPointer(offset, &pointer, &left, changing ? 1 : 0) != NxSuccess) return NxFailure;
  *node = static_cast<unsigned char*>(pointer);
  return NxSuccess;
}

NxStatus NxTree::newNode(std::uint32_t* offset) {
  *offset = m_store.getContiguousSpace(m_nodeSize);
  // Offset 0 never names a node, which is why a zero m_root means an empty tree and a zero child
  // means a leaf.
  if (*offset == 0) return NxFailure;
  ++m_nodesMade;
  return NxSuccess;
}

// Adds one level to the path from the root. In the upper levels index is the child that was taken;
// in the last one it is the entry or gap itself. insertAtGap climbs back along this path when
// nodes split.
NxStatus NxTree::push(NxTreeIterator* it, std::uint32_t node, std::uint32_t base,
                      std::uint32_t index) {
  if (it->m_depth == NxTreeIterator::kMaxDepth) {
    errPostMessage(TREE_MSG_TOO_DEEP);
    return NxFailure;
  }
  it->m_node[it->m_depth] = node;
  it->m_base[it->m_depth] = base;
  it->m_index[it->m_depth] = index;
  ++it->m_depth;
  return NxSuccess;
}

// Needs a path of at least one level, because m_depth - 1 would wrap for an empty one.
NxStatus NxTree::viewCurrent(NxTreeIterator* it, unsigned char** entry, bool changing) {
  unsigned char* node = nullptr;
  const std::uint32_t last = it->m_depth - 1;
  if (viewNode(it->m_node[last], &node, changing) != NxSuccess) return NxFailure;
  *entry = entryAt(node, it->m_index[last]);
  return NxSuccess;
}

void NxTree::deliver(const NxTreeIterator* it, const unsigned char* entry, void* key,
                     void* data) const {
  if (key != nullptr) {
    if ((m_flags & Positional) != 0) {
      store32(static_cast<unsigned char*>(key), it->m_base[it->m_depth - 1] + storedKey32(entry));
    } else {
      std::memcpy(key, entry, m_keyLength);
    }
  }
  if (data != nullptr && m_dataLength != 0) std::memcpy(data, entry + m_keyLength, m_dataLength);
}

// ---- Search ----

NxTreeIterator* NxTree::beginSearch(NxTreeIterator* given, int* found, NxStatus* status) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess) {
    *status = NxFailure;
    return nullptr;
  }
  NxTreeIterator* it = iteratorFor(given, false, status);
  if (it == nullptr) return nullptr;
  // The old position is dropped before the search, so an empty tree or a failed read leaves the
  // iterator Empty and not on its former entry.
  it->m_depth = 0;
  it->m_state = NxTreeIterator::Empty;
  settle(it);
  return it;
}

// Works in two stages. The descent runs to a leaf even when an inner entry has the key, and leaves
// the iterator in the gap where the key belongs. Unless descend is set, the next live entry is
// then examined, and the iterator moves onto it if its key is equal.
NxStatus NxTree::treeSearch(const void* key, std::uint32_t* node, std::uint32_t* index, int* found,
                            NxTreeIterator* given, int descend) {
  NxStatus status;
  NxTreeIterator* it = beginSearch(given, found, &status);
  if (it == nullptr) return status;
  if (m_root == 0) return NxSuccess;
  // Down to the first entry whose key is not below the key, marked entries included.
  for (std::uint32_t offset = m_root; offset != 0;) {
    unsigned char* n = nullptr;
    if (viewNode(offset, &n, false) != NxSuccess) return NxFailure;
    std::uint32_t low = 0;
    std::uint32_t high = entries(n);
    // With keys 10 20 30 40 and key 25: mid 2 (30) lowers high to 2, mid 1 (20) raises low to 2,
    // and the loop ends. Child 2 holds what lies between 20 and 30. Among equal keys the first is
    // found.
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      if (compareKeys(entryAt(n, mid), key) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (push(it, offset, 0, low) != NxSuccess) return NxFailure;
    offset = child(n, low);
  }
  it->m_state = NxTreeIterator::Gap;
  noteDepth(it->m_depth);
  const std::uint32_t last = it->m_depth - 1;
  if (node != nullptr) *node = it->m_node[last];
  if (index != nullptr) *index = it->m_index[last];
  if (descend != 0) return NxSuccess;
  // The first live entry from there on decides.
  NxTreeIterator probe = *it;
  int any = 0;
  if (stepNext(&probe, &any) != NxSuccess) return NxFailure;
  if (any != 0 && skipMarked(&probe, true, &any) != NxSuccess) return NxFailure;
  if (any == 0) return NxSuccess;
  unsigned char* entry = nullptr;
  if (viewCurrent(&probe, &entry, false) != NxSuccess) return NxFailure;
  // One comparison is enough: entries are in key order, so when the first live one from the gap
  // differs, no later one can be equal.
  if (compareKeys(entry, key) != 0) return NxSuccess;
  *it = probe;
  if (found != nullptr) *found = 1;
  if (node != nullptr) *node = it->m_node[it->m_depth - 1];
  if (index != nullptr) *index = it->m_index[it->m_depth - 1];
  return NxSuccess;
}

// ---- Insertion ----

NxStatus NxTree::insertAtGap(NxTreeIterator* it, const void* key, const void* data) {
  // Takes an iterator that treeSearch left in a leaf gap. The entry is built in carry and put into
  // the leaf; while a node is full, it is split and carry becomes the entry for the level above.
  const std::uint32_t E = m_entrySize;
  unsigned char carry[kMaxEntrySize + 4] = {};
  std::memcpy(carry, key, m_keyLength);
  if (m_dataLength != 0) std::memcpy(carry + m_keyLength, data, m_dataLength);
  // carry's right child (its last 4 bytes) is 0 at the leaf.

  std::uint32_t level = it->m_depth - 1;
  std::uint32_t offset = it->m_node[level];
  std::uint32_t at = it->m_index[level];
  NodeImage image;
  if (readNode(offset, &image) != NxSuccess) return NxFailure;
  std::uint32_t n = entries(image.bytes);

  // A marked entry where the new one belongs is used again.
  if (at < n && isMarked(entryAt(image.bytes, at))) {
    unsigned char* entry = entryAt(image.bytes, at);
    std::memcpy(entry, carry, std::size_t{m_keyLength} + m_dataLength);
    setMark(entry, false);
    if (writeNode(offset, image) != NxSuccess) return NxFailure;
    ++m_count;
    return NxSuccess;
  }

  while (true) {
    if (n < m_slots - 1u) {
      // At an upper level, child at is the node that was split and keeps the lower half. Inserting
      // here puts carry's right child, the new node, directly behind it.
      unsigned char* slot = entryAt(image.bytes, at);
      std::memmove(slot + E, slot, static_cast<std::size_t>(n - at) * E);
      std::memcpy(slot, carry, E);
      setEntries(image.bytes, n + 1);
      if (writeNode(offset, image) != NxSuccess) return NxFailure;
      break;
    }
    // Split: of the node's entries with the new one among them, the first f stay, the next moves
    // up, the rest go to a new node whose child 0 is the moved-up entry's right child.
    const std::uint32_t r = m_slots;
    // With r = 5 a full node has 4 entries. Adding 25 to 10 20 30 40 gives f = 2: 10 and 20 stay,
    // 25 moves up, and r - 1 - f = 2 entries, 30 and 40, go right.
    const std::uint32_t f = r / 2;
    unsigned char all[kSplitRoom];
    std::memcpy(all, entryAt(image.bytes, 0), static_cast<std::size_t>(at) * E);
    std::memcpy(all + static_cast<std::size_t>(at) * E, carry, E);
    std::memcpy(all + static_cast<std::size_t>(at + 1) * E, entryAt(image.bytes, at),
                static_cast<std::size_t>(n - at) * E);
    unsigned char* up = all + static_cast<std::size_t>(f) * E;

    std::uint32_t right = 0;
    if (newNode(&right) != NxSuccess) return NxFailure;
    NodeImage other;
    std::memset(other.bytes, 0, m_nodeSize);
    store32(other.bytes + 4, right);
    setChild(other.bytes, 0, load32(up + E - 4));
    std::memcpy(entryAt(other.bytes, 0), up + E, static_cast<std::size_t>(r - 1 - f) * E);
    setEntries(other.bytes, r - 1 - f);
    if ((m_flags & Positional) != 0) {
      // The new node's base is the moved-up entry's position.
      const std::uint32_t upKey = storedKey32(up);
      // If the moved-up key is 50, a key of 70 becomes 20 in the new node. The bases of the
      // children below come out unchanged, so no deeper node has to be rewritten.
      for (std::uint32_t i = 0; i < r - 1 - f; ++i) {
        unsigned char* e = entryAt(other.bytes, i);
        setStoredKey32(e, storedKey32(e) - upKey);
      }
    }
    std::memcpy(entryAt(image.bytes, 0), all, static_cast<std::size_t>(f) * E);
    std::memset(entryAt(image.bytes, f), 0, static_cast<std::size_t>(r - 1 - f) * E);
    setEntries(image.bytes, f);
    if (writeNode(right, other) != NxSuccess || writeNode(offset, image) != NxSuccess)
      return NxFailure;
    // up points into this round's buffer, so the entry is copied out before the next level is
    // handled. Its old right child already went to the new node as child 0, which frees the field
    // for the new node's offset.
    std::memcpy(carry, up, E);
    store32(carry + E - 4, right);

    if (level == 0) {
      // The root split: a new root over the two halves.
      std::uint32_t root = 0;
      if (newNode(&root) != NxSuccess) return NxFailure;
      NodeImage top;
      std::memset(top.bytes, 0, m_nodeSize);
      store32(top.bytes + 4, root);
      // The lower half keeps the old root's offset and becomes child 0. Growing at the top adds
      // one level above every leaf alike, so all leaves stay at the same depth.
      setChild(top.bytes, 0, offset);
      std::memcpy(entryAt(top.bytes, 0), carry, E);
      setEntries(top.bytes, 1);
      if (writeNode(root, top) != NxSuccess) return NxFailure;
      // Switched only once the new root has been written, so m_root does not point at an unwritten
      // node.
      m_root = root;
      break;
    }
    --level;
    offset = it->m_node[level];
    // The child index taken on the way down is also the place for carry in this node.
    at = it->m_index[level];
    if (readNode(offset, &image) != NxSuccess) return NxFailure;
    n = entries(image.bytes);
    // Positional trees: from the child's base to the parent's.
    if ((m_flags & Positional) != 0 && at > 0)
      setStoredKey32(carry, storedKey32(carry) + storedKey32(entryAt(image.bytes, at - 1)));
  }
  ++m_count;
  return NxSuccess;
}

NxStatus NxTree::add(const void* key, const void* data, int* found) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess) return NxFailure;
  // The first entry makes a root that is also a leaf: the zero fill leaves its children 0 and its
  // mark clear.
  if (m_root == 0) {
    std::uint32_t root = 0;
    if (newNode(&root) != NxSuccess) return NxFailure;
    NodeImage image;
    std::memset(image.bytes, 0, m_nodeSize);
    store32(image.bytes + 4, root);
    unsigned char* entry = entryAt(image.bytes, 0);
    std::memcpy(entry, key, m_keyLength);
    if (m_dataLength != 0) std::memcpy(entry + m_keyLength, data, m_dataLength);
    setEntries(image.bytes, 1);
    if (writeNode(root, image) != NxSuccess) return NxFailure;
    m_root = root;
    m_count = 1;
    noteDepth(1);
    changed();
    return NxSuccess;
  }
  int exists = 0;
  // With duplicates allowed the search stops in the gap without looking for an equal key. That gap
  // is in front of the equal entries, so the newest duplicate comes first.
  const int descend = (m_flags & Duplicates) != 0 ? 1 : 0;
  if (treeSearch(key, nullptr, nullptr, &exists, &m_iterator, descend) != NxSuccess)
    return NxFailure;
  // The existing entry keeps its data; changeData is the way to replace it.
  if (exists != 0) {
    if (found != nullptr) *found = 1;
    return NxSuccess;
  }
  const void* stored = (m_flags & Positional) != 0 ? &m_iterator.m_gapKey : key;
  NxStatus status = insertAtGap(&m_iterator, stored, data);
  // Counted even when the insertion failed, because a split may already have rewritten some nodes.
  changed();
  return status;
}

// ---- Deletion and changes ----

NxStatus NxTree::removeCurrent(NxTreeIterator* it) {
  unsigned char* node = nullptr;
  const std::uint32_t last = it->m_depth - 1;
  if (viewNode(it->m_node[last], &node, true) != NxSuccess) return NxFailure;
  const std::uint32_t i = it->m_index[last];
  unsigned char* entry = entryAt(node, i);
  if (isMarked(entry)) return NxSuccess;  // deleted already
  setMark(entry, true);
  --m_count;
  const std::uint32_t n = entries(node);
  if (child(node, 0) == 0 && n >= 2) {
    const std::uint32_t E = m_entrySize;
    // With n = 5 and i = 1, three entries move down one place and slot 4 is cleared.
    std::memmove(entry, entry + E, static_cast<std::size_t>(n - 1 - i) * E);
    std::memset(entryAt(node, n - 1), 0, E);
    setEntries(node, n - 1);
    // The following entry has moved to index i, so the iterator now stands in the gap before it.
    // Left At, it would name an entry that was not deleted.
    it->m_state = NxTreeIterator::Gap;
  }
  changed(it);
  return NxSuccess;
}

NxStatus NxTree::deleteCurrent(NxTreeIterator* given) {
  if (checkValid() != NxSuccess || checkDeletable() != NxSuccess) return NxFailure;
  NxStatus status;
  NxTreeIterator* it = iteratorFor(given, true, &status);
  if (it == nullptr) return status;
  // Catches the Empty iterator that iteratorFor lets through, and a Gap, which has no entry to
  // delete.
  if (it->m_state != NxTreeIterator::At) {
    errPostMessage(TREE_MSG_STALE_ITERATOR);
    return NxFailure;
  }
  return removeCurrent(it);
}

NxStatus NxTree::deleteKeyAndData(const void* key, const void* data, int* found) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess || checkDeletable() != NxSuccess) return NxFailure;
  int hit = 0;
  if (treeSearch(key, nullptr, nullptr, &hit, &m_iterator, 0) != NxSuccess) return NxFailure;
  // Otherwise data is not looked at, and the first live entry with the key goes.
  if ((m_flags & Duplicates) != 0 && m_dataLength != 0) {
    // The entries with the key stand one after the other: the first whose data matches goes.
    while (hit != 0) {
      unsigned char* entry = nullptr;
      if (viewCurrent(&m_iterator, &entry, false) != NxSuccess) return NxFailure;
      // The run of equal keys has ended without matching data: nothing is deleted and found stays
      // 0.
      if (compareKeys(entry, key) != 0) return NxSuccess;
      if (std::memcmp(entry + m_keyLength, data, m_dataLength) == 0) break;
      if (stepNext(&m_iterator, &hit) != NxSuccess) return NxFailure;
      if (hit != 0 && skipMarked(&m_iterator, true, &hit) != NxSuccess) return NxFailure;
    }
  }
  if (hit == 0) return NxSuccess;
  if (found != nullptr) *found = 1;
  return removeCurrent(&m_iterator);
}

NxStatus NxTree::getData(const void* key, void* data, int* found, NxTreeIterator* given) {
  if (found != nullptr) *found = 0;
  int hit = 0;
  NxStatus status;
  // Resolved here, not only inside treeSearch, because a null given stands for the tree's own
  // iterator and the entry is read through it afterwards. That iterator stays on the entry.
  NxTreeIterator* it = iteratorFor(given, false, &status);
  if (it == nullptr) return status;
  if (treeSearch(key, nullptr, nullptr, &hit, it, 0) != NxSuccess) return NxFailure;
  if (hit == 0) return NxSuccess;
  unsigned char* entry = nullptr;
  if (viewCurrent(it, &entry, false) != NxSuccess) return NxFailure;
  deliver(it, entry, nullptr, data);
  if (found != nullptr) *found = 1;
  return NxSuccess;
}

NxStatus NxTree::changeData(const void* key, const void* data) {
  int hit = 0;
  if (treeSearch(key, nullptr, nullptr, &hit, &m_iterator, 0) != NxSuccess) return NxFailure;
  // A missing key is not reported: the result is NxSuccess whether or not anything was changed.
  if (hit == 0 || m_dataLength == 0) return NxSuccess;
  unsigned char* entry = nullptr;
  if (viewCurrent(&m_iterator, &entry, true) != NxSuccess) return NxFailure;
  // Written in place. No entry moves, so changed() is not called and other iterators stay current.
  std::memcpy(entry + m_keyLength, data, m_dataLength);
  return NxSuccess;
}

NxStatus NxTree::changeCurrentData(const void* data, NxTreeIterator* given) {
  if (checkValid() != NxSuccess) return NxFailure;
  NxStatus status;
  NxTreeIterator* it = iteratorFor(given, true, &status);
  if (it == nullptr) return status;
  unsigned char* entry = nullptr;
  // The mark is tested because an entry deleted through this iterator can remain in its node with
  // the iterator still At it.
  if (it->m_state != NxTreeIterator::At || viewCurrent(it, &entry, true) != NxSuccess ||
      isMarked(entry)) {
    if (it->m_state != NxTreeIterator::At) errPostMessage(TREE_MSG_STALE_ITERATOR);
    return NxFailure;
  }
  if (m_dataLength != 0) std::memcpy(entry + m_keyLength, data, m_dataLength);
  return NxSuccess;
}

// The key decides where an entry stands, so it is removed and added again under the new key. With
// duplicates, the first live entry with the old key is the one that moves.
NxStatus NxTree::changeKey(const void* oldKey, const void* newKey, int* found) {
  if (found != nullptr) *found = 0;
  if (checkValid() != NxSuccess || checkDeletable() != NxSuccess) return NxFailure;
  int hit = 0;
  // Equal keys skip the test, as doesExist would find the very entry that is to be changed.
  if ((m_flags & Duplicates) == 0 && compareKeys(oldKey, newKey) != 0) {
    // A key that is taken already would swallow the entry: nothing changes then.
    if (doesExist(newKey, &hit) != NxSuccess) return NxFailure;
    if (hit != 0) return NxSuccess;
  }
  if (treeSearch(oldKey, nullptr, nullptr, &hit, &m_iterator, 0) != NxSuccess) return NxFailure;
  if (hit == 0) return NxSuccess;
  unsigned char data[kMaxEntrySize] = {};
  unsigned char* entry = nullptr;
  if (viewCurrent(&m_iterator, &entry, false) != NxSuccess) return NxFailure;
  // Copied before the removal, which moves other entries over this one or clears its slot.
  if (m_dataLength != 0) std::memcpy(data, entry + m_keyLength, m_dataLength);
  if (removeCurrent(&m_iterator) != NxSuccess) return NxFailure;
  if (add(newKey, data, &hit) != NxSuccess) return NxFailure;
  if (found != nullptr) *found = 1;
  return NxSuccess;
}

NxStatus NxTree::doesExist(const void* key, int* found) {
  return treeSearch(key, nullptr, nullptr, found, &m_iterator, 0);
}

// Forgets all nodes but keeps the entry layout, flags and comparison, so add can start again with
// a new root. m_changes goes on rising instead of restarting at 0; otherwise an iterator from
// before the reset could match the count again and be taken as current.
void NxTree::reset() {
  m_store.tmpTruncate(1);
  m_root = 0;
  m_count = 0;
  m_nodesMade = 0;
  m_lastDepth = 0;
  m_maxDepth = 0;
  changed();
}

/*
 * Keeps pointer-sized slots in one contiguous buffer, with shared insertion, removal and growth
 * for objects, raw blocks and integers. Additions pass through insertSlot, which calls
 * increaseSize once the count reaches the capacity. The flags decide who frees the buffer, whether
 * destruction deletes the contents and how far a delete walk goes. Sparse walks pass slots above
 * the count, so unused slots have to be null.
 */
#include "containers/nxarray.h"

#include <cassert>
#include <cstring>

namespace {

constexpr std::uint32_t kDefaultStep = 16;

// Slot counts become byte sizes in 64 bits, so no count can wrap here.
std::size_t slotBytes(std::uint32_t slots) { return std::size_t{slots} * sizeof(void*); }

}  // namespace

NxArray::~NxArray() {
  // The derived part is already gone here, so a class that releases its slots differently must do
  // so in its own destructor.
  if (m_flags & OwnsObjects) NxArray::deleteContents();
  releaseBuffer();
}

// Leaves the capacity as it was; a caller that goes on using the array must set it.
void NxArray::releaseBuffer() {
  if (m_flags & OwnsBuffer) ramFree(m_items);
  m_flags &= ~OwnsBuffer;
  m_items = nullptr;
}

NxStatus NxArray::setInitialSize(std::uint16_t n) {
  if (n == 0) return NxSuccess;
  void** buffer = static_cast<void**>(ramAllocZ(slotBytes(n)));
  if (buffer == nullptr) return NxFailure;
  releaseBuffer();
  m_items = buffer;
  m_capacity = n;
  m_count = 0;
  m_flags |= OwnsBuffer;
  return NxSuccess;
}

NxStatus NxArray::increaseSize(std::uint32_t step, bool keep) {
  // A zero step doubles; an empty array has nothing to double and starts at the default step.
  std::uint64_t grown = step != 0
                            ? std::uint64_t{m_capacity} + step
                            : (m_capacity != 0 ? std::uint64_t{m_capacity} * 2 : kDefaultStep);
  // The sum is formed in 64 bits so this test can see an overflow: doubling 0x80000000 gives
  // 0x100000000, which is refused before anything changes.
  if (grown > UINT32_MAX) return NxFailure;
  auto newCapacity = static_cast<std::uint32_t>(grown);

  if (!keep) {
    releaseBuffer();
    m_capacity = 0;
    m_count = 0;
  }
  void** buffer = static_cast<void**>(ramAllocZ(slotBytes(newCapacity)));
  if (buffer == nullptr) return NxFailure;
  if (keep && m_items != nullptr) {
    // Copies the whole capacity, not just the count, because a sparse array may hold pointers
    // above the count.
    std::memcpy(buffer, m_items, slotBytes(m_capacity));
    releaseBuffer();
  }
  m_items = buffer;
  m_capacity = newCapacity;
  m_flags |= OwnsBuffer;
  return NxSuccess;
}

NxStatus NxArray::insertSlot(void* value, std::uint32_t index) {
  assert(index <= m_count);
  if (index > m_count) return NxFailure;
  if (m_count >= m_capacity && increaseSize(m_growthStep, true) != NxSuccess) return NxFailure;
  // The ranges overlap, hence memmove. With count 3 and index 1, slots 1 and 2 move to 2 and 3.
  std::memmove(m_items + index + 1, m_items + index, slotBytes(m_count - index));
  m_items[index] = value;
  ++m_count;
  return NxSuccess;
}

NxStatus NxArray::addAtIndex(const NxObject* object, std::uint32_t index) {
  return insertSlot(const_cast<NxObject*>(object), index);
}

void NxArray::removeAtIndex(std::uint32_t index) {
  assert(index < m_count);
  if (index >= m_count) return;
  std::memmove(m_items + index, m_items + index + 1, slotBytes(m_count - index - 1));
  --m_count;
  // After a shift this slot still repeats the pointer now one below it; a sparse walk would delete
  // that object twice.
  m_items[m_count] = nullptr;
}

void NxArray::deleteAtIndex(std::uint32_t index) {
  if (index >= m_count) return;
  delete at(index);
  removeAtIndex(index);
}

void NxArray::clearWalkedSlots() {
  if (m_items != nullptr) std::memset(m_items, 0, slotBytes(walkLimit()));
  m_count = 0;
}

void NxArray::deleteContents() {
  std::uint32_t limit = walkLimit();
  for (std::uint32_t i = 0; i < limit; ++i) {
    NxObject* object = at(i);
    m_items[i] = nullptr;  // cleared first: a destructor may look at its container
    delete object;
  }
  m_count = 0;
}

NxStatus NxArray::shrink(std::uint32_t n) {
  if (n == 0) {
    releaseBuffer();
    m_capacity = 0;
    m_count = 0;
    return NxSuccess;
  }
  if (m_flags & OwnsBuffer) {
    if (ramResize(&m_items, slotBytes(n)) != NxSuccess) return NxFailure;
    // Going from capacity 16 to n = 40 nulls the 24 added slots, which a sparse walk would
    // otherwise take for pointers.
    if (n > m_capacity) std::memset(m_items + m_capacity, 0, slotBytes(n - m_capacity));
    m_capacity = n;
  } else if (n < m_capacity) {
    m_capacity = n;  // a foreign buffer is never enlarged in the bookkeeping
  }
  if (m_count > m_capacity) m_count = m_capacity;
  return NxSuccess;
}

int NxArray::doesExist(const NxObject* object) const {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (m_items[i] == object) return 1;
  }
  return 0;
}

NxArrayPVoid::~NxArrayPVoid() {
  // Released here: the base destructor would delete the blocks as objects.
  if (m_flags & OwnsObjects) NxArrayPVoid::deleteContents();
}

int NxArrayPVoid::doesExist(const void* block) const {
  return NxArray::doesExist(static_cast<const NxObject*>(block));
}

void NxArrayPVoid::deleteAtIndex(std::uint32_t index) {
  if (index >= m_count) return;
  ramFree(m_items[index]);
  removeAtIndex(index);
}

void NxArrayPVoid::deleteContents() {
  std::uint32_t limit = walkLimit();
  for (std::uint32_t i = 0; i < limit; ++i) {
    ramFree(m_items[i]);
    m_items[i] = nullptr;
  }
  m_count = 0;
}

/*
 * Keeps object pointers in one slot array, found through the hash and equality a derived class
 * supplies. An insertion gets its slot from findSlot, stores or replaces there, and then checks
 * whether the table must widen; grow does that by probing every object into a new array. Slots are
 * emptied only all together, since a hole in a probe path would hide the objects behind it.
 */
#include "extras/nxset.h"

#include "errors/err.h"

NxSet::~NxSet() { delete m_slots; }

std::uint32_t NxSet::homeSlot(std::uint32_t hash) const {
  if (m_capacity == 0) return kNoSlot;
  return static_cast<std::uint32_t>(hash * 0x9E3779B9u) % m_capacity;
}

// 16 expected objects give 1600 / 75 + 1 = 22 slots, whose 75 % limit is again 16. The added slot
// gives even 0 expected objects a table of one.
NxStatus NxSet::capacityFor(std::uint32_t expected, std::uint32_t* capacity) {
  const std::uint64_t slots = std::uint64_t{expected} * 100 / 75 + 1;
  if (slots > kMaxCapacity) {
    errPostMessage(SET_MSG_TABLE_FULL);
    return NxFailure;
  }
  *capacity = static_cast<std::uint32_t>(slots);
  return NxSuccess;
}

NxStatus NxSet::initialize(std::uint32_t expected) {
  if (m_count != 0) return NxSuccess;
  std::uint32_t capacity = 0;
  if (capacityFor(expected, &capacity) != NxSuccess) return NxFailure;
  return grow(capacity);
}

void NxSet::reset() {
  delete m_slots;
  m_slots = nullptr;
  m_capacity = 0;
  m_count = 0;
  m_highWater = 0;
  m_fillLimit = 75;
  m_growth = 25;
}

void NxSet::clearSlots() {
  for (std::uint32_t i = 0; i < m_capacity; ++i) m_slots->setAt(i, nullptr);
  m_count = 0;
}

std::uint32_t NxSet::findSlot(const NxObject* object) const {
  return probe(doHash(object),
               [this, object](const NxObject* stored) { return areEqual(stored, object) != 0; });
}

NxStatus NxSet::grow(std::uint32_t capacity) {
  auto* slots = new NxArray;
  if (slots == nullptr ||
      slots->setInitialSize(static_cast<std::uint16_t>(capacity)) != NxSuccess) {
    delete slots;
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  slots->setFlags(NxArray::Sparse);
  NxArray* old = m_slots;
  const std::uint32_t oldCapacity = m_capacity;
  // The members must describe the new table before the loop runs, because findSlot probes through
  // them.
  m_slots = slots;
  m_capacity = capacity;
  m_count = 0;
  for (std::uint32_t i = 0; old != nullptr && i < oldCapacity; ++i) {
    NxObject* object = old->at(i);
    if (object == nullptr) continue;
    m_slots->setAt(findSlot(object), object);
    ++m_count;
  }
  delete old;  // holds pointers only: the objects live on in the new slots
  return NxSuccess;
}

NxStatus NxSet::insertObject(NxObject* object, NxObject** replaced) {
  *replaced = nullptr;
  if (m_capacity == 0) {
    std::uint32_t capacity = 0;
    if (capacityFor(kFirstUseExpected, &capacity) != NxSuccess || grow(capacity) != NxSuccess)
      return NxFailure;
  }
  std::uint32_t slot = findSlot(object);
  if (m_slots->at(slot) != nullptr) {
    *replaced = m_slots->at(slot);
    m_slots->setAt(slot, object);
    return NxSuccess;
  }
  // Reached after a failed growth, or in a one-slot table: capacity 1 with count 0 widens to 1 + 0
  // + 1 = 2 slots.
  if (m_count + 2 > m_capacity) {
    // The last empty slot is never taken: it ends every probe.
    if (m_capacity >= kMaxCapacity) {
      errPostMessage(SET_MSG_TABLE_FULL);
      return NxFailure;
    }
    std::uint32_t wider = m_capacity + m_capacity / 4 + 1;
    if (wider > kMaxCapacity) wider = kMaxCapacity;
    if (grow(wider) != NxSuccess) return NxFailure;
    // The earlier slot number was found in the old table and means nothing in the new one.
    slot = findSlot(object);
  }
  m_slots->setAt(slot, object);
  ++m_count;
  NxStatus status = NxSuccess;
  const std::uint32_t limit = m_capacity * m_fillLimit / 100;
  // With 22 slots the limit is 16, so the 17th object expects 16 + 4 + 1 = 21 and gets 2100 / 75 +
  // 1 = 29 slots.
  if (m_count > limit) {
    // A growth that would pass the largest capacity stops there; at it, the growth fails.
    const std::uint64_t expected = limit + std::uint64_t{limit} * m_growth / 100 + 1;
    std::uint64_t capacity = expected * 100 / 75 + 1;
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    if (capacity <= m_capacity) {
      errPostMessage(SET_MSG_TABLE_FULL);
      status = NxFailure;
    } else {
      status = grow(static_cast<std::uint32_t>(capacity));
    }
  }
  if (m_count > m_highWater) m_highWater = m_count;
  return status;
}

// NxSet: an open-addressing hash table of object pointers. A derived class says how an object
// is hashed and when two objects are equal.
//
// Home slot of a hash: (hash * 0x9E3779B9, kept to 32 bits) mod capacity. Probing goes from the
// home slot to the next lower slot, from slot 0 on to the last, until an equal object or an
// empty slot. The table keeps at least one slot empty, so every probe ends.
//
// Sizes: initialize(n) gives n * 100 / 75 + 1 slots. When an insertion takes the count above
// 75 % of the capacity, the table grows to (limit + limit / 4 + 1) * 100 / 75 + 1 slots, limit
// being that 75 %. A table without slots (new, or reset) gets slots for 16 objects on its first
// insertion; lookups in it find nothing. Capacities stop at 65535 slots: a growth beyond stops
// there, a growth at it fails (message 1545, the object stays stored), and an insertion that
// would leave no slot empty is refused.
//
// The set does not own its objects: its destructor destroys the slot array only. Not locked;
// one thread at a time.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"

enum NxSetMessage : std::uint16_t { SET_MSG_TABLE_FULL = 1545 };

class DRVUTIL_API NxSet : public NxObject {
 public:
  static constexpr std::uint32_t kMaxCapacity = 0xFFFF;
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
  static constexpr std::uint32_t kFirstUseExpected = 16;

  NxSet() = default;
  ~NxSet() override;
  NxSet(const NxSet&) = delete;
  NxSet& operator=(const NxSet&) = delete;

  virtual std::uint32_t doHash(const NxObject* object) const = 0;
  // Non-zero when the stored object equals the other.
  virtual int areEqual(const NxObject* stored, const NxObject* other) const = 0;

  std::uint32_t capacity() const { return m_capacity; }
  std::uint32_t count() const { return m_count; }
  std::uint32_t highWaterMark() const { return m_highWater; }
  std::uint32_t fillLimit() const { return m_fillLimit; }
  std::uint32_t growth() const { return m_growth; }
  // The object in a slot (below the capacity), null for an empty one.
  NxObject* objectAt(std::uint32_t slot) const {
    return slot < m_capacity ? m_slots->at(slot) : nullptr;
  }
  std::uint32_t homeSlot(std::uint32_t hash) const;

 protected:
  // Slots for n expected objects (an empty table only; a filled one keeps its slots). NxFailure
  // when memory runs out (posted) or the capacity would pass 65535 (1545).
  NxStatus initialize(std::uint32_t expected);
  // Empties the table: no slots, count and high-water mark 0, limits back to 75 and 25.
  void reset();
  // Stores the object. An equal object stored before is replaced and returned in *replaced
  // (null when there was none; the count then rises). NxFailure without storing when the table
  // has no empty slot to spare and cannot grow; NxFailure with the object stored when a growth
  // after it failed. Failures are posted.
  NxStatus insertObject(NxObject* object, NxObject** replaced);
  // The slot of an object equal to `object`, or the empty slot where it belongs; kNoSlot
  // without slots.
  std::uint32_t findSlot(const NxObject* object) const;
  // The same with a caller's test: the slot where match(stored) holds, or the empty slot where
  // the probe from the hash's home slot ended.
  template <typename Match>
  std::uint32_t probe(std::uint32_t hash, Match match) const {
    if (m_capacity == 0) return kNoSlot;
    std::uint32_t slot = homeSlot(hash);
    while (true) {
      NxObject* stored = m_slots->at(slot);
      if (stored == nullptr || match(stored)) return slot;
      slot = slot == 0 ? m_capacity - 1 : slot - 1;
    }
  }
  // Empties every slot without touching the objects; the capacity stays.
  void clearSlots();

 private:
  // Moves every object into a table of `capacity` slots; the old table stays when that fails.
  NxStatus grow(std::uint32_t capacity);
  static NxStatus capacityFor(std::uint32_t expected, std::uint32_t* capacity);

  NxArray* m_slots = nullptr;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_count = 0;
  std::uint32_t m_fillLimit = 75;
  std::uint32_t m_growth = 25;
  std::uint32_t m_highWater = 0;
};

// Growable arrays of pointer-sized slots.
//
// NxArray holds object pointers; NxArrayPVoid raw blocks from ramAlloc; NxArrayU32 and
// NxArrayS32 32-bit integers. An array grows only when an insertion finds it full, by its growth
// step (16 unless changed; 0 doubles the capacity), keeping its contents. Insertion and removal
// keep the order of the other slots. None of the arrays locks: the owner guards it. Operations
// that allocate return NxFailure when memory is exhausted, post nothing, and leave the array (and
// the caller's object) as they were.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

class DRVUTIL_API NxArray : public NxObject {
 public:
  // Flag bits.
  static constexpr std::uint32_t OwnsObjects = 0x1;  // the destructor deletes the contents
  static constexpr std::uint32_t Sparse = 0x2;       // deleteContents walks the whole capacity
  static constexpr std::uint32_t OwnsBuffer = 0x4;   // the buffer is freed with the array

  NxArray() = default;
  NxArray(const NxArray&) = delete;
  NxArray& operator=(const NxArray&) = delete;
  ~NxArray() override;

  // Gives a fresh array a buffer of n null slots. On failure the array keeps no buffer.
  NxStatus setInitialSize(std::uint16_t n);

  // Stores `object` at `index` (at most the count), moving the slots from there up by one,
  // growing a full array first. NxFailure when growing fails or the index is beyond the count.
  NxStatus addAtIndex(const NxObject* object, std::uint32_t index);

  // Takes the slot at `index` out of the array without touching what it held.
  void removeAtIndex(std::uint32_t index);

  // Deletes the object at `index` (a null slot is skipped), then removes the slot.
  virtual void deleteAtIndex(std::uint32_t index);

  // Deletes every object below the count (below the capacity for a sparse array), clears those
  // slots and sets the count to 0. The buffer stays.
  virtual void deleteContents();

  // Cuts the array to n slots: count and capacity become at most n. For n = 0 an owned buffer
  // is released. An owned buffer is resized to n slots (new slots null); a buffer the array does
  // not own is never changed, so the capacity never exceeds it. On failure nothing changes.
  NxStatus shrink(std::uint32_t n);

  // 1 when a slot below the count holds exactly this pointer, else 0.
  int doesExist(const NxObject* object) const;

  std::uint32_t count() const { return m_count; }
  std::uint32_t capacity() const { return m_capacity; }
  std::uint16_t growthStep() const { return m_growthStep; }
  void setGrowthStep(std::uint16_t step) { m_growthStep = step; }
  std::uint32_t flags() const { return m_flags; }
  void setFlags(std::uint32_t bits) { m_flags |= bits; }
  void clearFlags(std::uint32_t bits) { m_flags &= ~bits; }

  // The object in slot `index` (below the capacity).
  NxObject* at(std::uint32_t index) const { return static_cast<NxObject*>(m_items[index]); }
  // Stores a pointer in slot `index` (below the capacity) without changing the count; for
  // sparse arrays, whose slots are filled out of order.
  void setAt(std::uint32_t index, const NxObject* object) {
    m_items[index] = const_cast<NxObject*>(object);
  }

 protected:
  // Inserts a raw slot value; the typed variants share it.
  NxStatus insertSlot(void* value, std::uint32_t index);
  // Grows the capacity by `step` (doubling for 0). With `keep` the contents survive and a
  // failure leaves the array unchanged; without it the old buffer is dropped first, and a
  // failure leaves the array empty with no buffer.
  NxStatus increaseSize(std::uint32_t step, bool keep);
  // Clears the slots that deleteContents walks and sets the count to 0.
  void clearWalkedSlots();
  std::uint32_t walkLimit() const { return (m_flags & Sparse) ? m_capacity : m_count; }
  // Releases an owned buffer.
  void releaseBuffer();

  void** m_items = nullptr;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_count = 0;
  std::uint16_t m_growthStep = 16;
  std::uint32_t m_flags = 0;
};

// Slots hold raw blocks from ramAlloc, released with ramFree.
class DRVUTIL_API NxArrayPVoid : public NxArray {
 public:
  NxArrayPVoid() = default;
  ~NxArrayPVoid() override;

  NxStatus addAtIndex(const void* block, std::uint32_t index) {
    return insertSlot(const_cast<void*>(block), index);
  }
  void* at(std::uint32_t index) const { return m_items[index]; }
  void setAt(std::uint32_t index, const void* block) { m_items[index] = const_cast<void*>(block); }
  int doesExist(const void* block) const;

  void deleteAtIndex(std::uint32_t index) override;
  void deleteContents() override;
};

// Slots hold 32-bit integers; the OwnsObjects flag must stay clear.
template <typename T>
class NxArrayInt : public NxArray {
 public:
  NxStatus addAtIndex(T value, std::uint32_t index) {
    return insertSlot(reinterpret_cast<void*>(static_cast<std::intptr_t>(value)), index);
  }
  T at(std::uint32_t index) const {
    return static_cast<T>(reinterpret_cast<std::intptr_t>(m_items[index]));
  }
  void setAt(std::uint32_t index, T value) {
    m_items[index] = reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
  }
  // Integers are not objects: removing them deletes nothing.
  void deleteAtIndex(std::uint32_t index) override { removeAtIndex(index); }
  void deleteContents() override { clearWalkedSlots(); }
};

class DRVUTIL_API NxArrayU32 : public NxArrayInt<std::uint32_t> {};
class DRVUTIL_API NxArrayS32 : public NxArrayInt<std::int32_t> {};

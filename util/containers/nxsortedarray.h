// Arrays kept in the order of their members' `compare`.
//
// NxSortedArray orders NxObject pointers by the virtual compare, called on the object being
// placed (or searched for) with an array element as its argument. Equal elements keep their
// order of insertion. While sorting is deferred (or the array is append-only), add appends, and
// the owner re-sorts the whole array on request: clear SortDeferred, then realResort when more
// than one element is held. NxSortedArrayU32 does the same for unsigned 32-bit values.
//
// No locking; owners guard their arrays. Only memory can fail: add and realResort return
// NxFailure, post nothing, and leave the array as it was.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"

class DRVUTIL_API NxSortedArray : public NxArray {
 public:
  // Bits of the sort flags.
  static constexpr std::uint32_t SortDeferred = 0x1;  // add appends until the owner re-sorts
  static constexpr std::uint32_t AppendOnly = 0x2;    // add always appends (error lists)

  NxSortedArray() = default;

  // Appends when the array is empty or a sort flag is set; otherwise inserts behind the last
  // element equal to the object, or at its insertion point. The object is not owned unless the
  // array's OwnsObjects flag says so.
  NxStatus add(const NxObject* object);

  // Binary search: 1 and the index of an equal element (whichever the halving reaches first), or
  // 0 and the index at which the object would be inserted.
  int findIndexOf(const NxObject* object, std::uint32_t* index) const;
  // From `index` (an element equal to the object), the index of the last element of the run of
  // equal elements that starts there.
  std::uint32_t findIndexOfLastKey(const NxObject* object, std::uint32_t index) const;
  // Linear search: 1 and the index of the first element whose compare with the object is 0.
  int seqFindIndexOf(const NxObject* object, std::uint32_t* index) const;

  // Drops every element equal to its predecessor: deleteDuplicates deletes the objects,
  // removeDuplicates only takes them out.
  void deleteDuplicates();
  void removeDuplicates();

  // Sorts all elements by compare; elements that compare equal keep their relative order.
  // NxFailure when the sort's work space cannot be had; the order is then unchanged.
  NxStatus realResort();

  std::uint32_t sortFlags() const { return m_sortFlags; }
  void setSortFlags(std::uint32_t bits) { m_sortFlags |= bits; }
  void clearSortFlags(std::uint32_t bits) { m_sortFlags &= ~bits; }

 protected:
  std::uint32_t m_sortFlags = 0;

 private:
  template <typename Drop>
  void dropDuplicates(Drop drop);
};

class DRVUTIL_API NxSortedArrayU32 : public NxArrayU32 {
 public:
  // Inserts behind the last equal value, or at the insertion point.
  NxStatus add(std::uint32_t value);
  // As NxSortedArray's, with unsigned comparison.
  int findIndexOf(std::uint32_t value, std::uint32_t* index) const;
  std::uint32_t findIndexOfLastKey(std::uint32_t value, std::uint32_t index) const;
};

// Sorts `count` object pointers by compare, stably. NxFailure (slots unchanged) when no work
// space can be allocated. The one place where the arrays' full sort is done.
NxStatus nxSortObjectSlots(void** slots, std::uint32_t count);

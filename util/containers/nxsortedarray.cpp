/*
 * Orders object pointers and unsigned 32-bit values through one shared binary search, and sorts a
 * whole pointer array on request. An insertion looks for an equal element, walks to the end of its
 * run and goes behind it, so equals stay in order of arrival. Once elements have been appended
 * under a sort flag, the binary search is dependable only after realResort.
 */
#include "containers/nxsortedarray.h"

#include <cstring>

#include "tempstore/sort_core.h"

namespace {

// Binary search over count elements; `order(i)` is the searched item's comparison with element
// i. Signed indexes, so that stepping below the first element cannot wrap.
template <typename Order>
int binarySearch(std::uint32_t count, Order order, std::uint32_t* index) {
  // Also keeps order(0) from being called on an empty array.
  if (count == 0 || order(0) < 0) {
    *index = 0;
    return 0;
  }
  std::int64_t low = 0;
  std::int64_t high = std::int64_t{count} - 1;
  // mid and r outlive the loop, because the last probe gives the insertion point. Searching for 25
  // in 10, 20, 30 probes 20 (r > 0), then 30 (r < 0), and yields index 2.
  std::int64_t mid = 0;
  int r = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    r = order(static_cast<std::uint32_t>(mid));
    if (r == 0) {
      *index = static_cast<std::uint32_t>(mid);
      return 1;
    }
    if (r < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  *index = static_cast<std::uint32_t>(r > 0 ? mid + 1 : mid);
  return 0;
}

int orderU32(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

NxStatus nxSortObjectSlots(void** slots, std::uint32_t count) {
  if (count < 2) return NxSuccess;
  // The record sort's stable core over the slots themselves: each slot is one item.
  auto** scratch = static_cast<const void**>(ramAlloc(sortCoreScratchItems(count) * sizeof(void*)));
  if (scratch == nullptr) return NxFailure;
  sortCoreStable(const_cast<const void**>(slots), scratch, count, [](const void* a, const void* b) {
    return int{static_cast<const NxObject*>(a)->compare(static_cast<const NxObject*>(b))};
  });
  ramFree(scratch);
  return NxSuccess;
}

NxStatus NxSortedArray::add(const NxObject* object) {
  if (m_count == 0 || (m_sortFlags & (SortDeferred | AppendOnly)) != 0) {
    return addAtIndex(object, m_count);
  }
  std::uint32_t index = 0;
  // A hit may land inside a run: in 5, 5, 5 the search stops at index 1, the run ends at 2, and
  // the new element goes to 3.
  if (findIndexOf(object, &index)) index = findIndexOfLastKey(object, index) + 1;
  return addAtIndex(object, index);
}

int NxSortedArray::findIndexOf(const NxObject* object, std::uint32_t* index) const {
  return binarySearch(
      m_count, [&](std::uint32_t i) { return int{object->compare(at(i))}; }, index);
}

std::uint32_t NxSortedArray::findIndexOfLastKey(const NxObject* object, std::uint32_t index) const {
  while (index + 1 < m_count && object->compare(at(index + 1)) == 0) ++index;
  return index;
}

// Needs no order, so it also serves unsorted arrays. Here the element's compare is called, the
// reverse of findIndexOf; *index stays untouched when nothing matches.
int NxSortedArray::seqFindIndexOf(const NxObject* object, std::uint32_t* index) const {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (at(i)->compare(object) == 0) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

// Compares neighbours only, so equal elements standing apart in an unsorted array both stay. The
// first of a run survives. drop must shorten the array, or the loop would not end.
template <typename Drop>
void NxSortedArray::dropDuplicates(Drop drop) {
  std::uint32_t i = 1;
  while (i < m_count) {
    if (at(i - 1)->compare(at(i)) == 0) {
      drop(i);  // the walk stays: the next element has moved into place i
    } else {
      ++i;
    }
  }
}

void NxSortedArray::deleteDuplicates() {
  dropDuplicates([this](std::uint32_t i) { deleteAtIndex(i); });
}

void NxSortedArray::removeDuplicates() {
  dropDuplicates([this](std::uint32_t i) { removeAtIndex(i); });
}

NxStatus NxSortedArray::realResort() { return nxSortObjectSlots(m_items, m_count); }

NxStatus NxSortedArrayU32::add(std::uint32_t value) {
  std::uint32_t index = 0;
  if (findIndexOf(value, &index)) index = findIndexOfLastKey(value, index) + 1;
  return addAtIndex(value, index);
}

int NxSortedArrayU32::findIndexOf(std::uint32_t value, std::uint32_t* index) const {
  return binarySearch(
      m_count, [&](std::uint32_t i) { return orderU32(value, at(i)); }, index);
}

std::uint32_t NxSortedArrayU32::findIndexOfLastKey(std::uint32_t value, std::uint32_t index) const {
  while (index + 1 < m_count && at(index + 1) == value) ++index;
  return index;
}

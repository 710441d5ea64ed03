// The in-memory core of the record sort: a stable merge sort over an array of item pointers.
//
// Items are opaque pointers (object pointers, or the addresses of records); `order(a, b)` is
// negative when item a orders before item b, 0 when they are equal, positive when after. Items
// that compare equal keep their relative order. The caller supplies the work space: at least
// sortCoreScratchItems(count) pointers, which the sort overwrites. Nothing is allocated, nothing
// is posted, nothing fails.
//
// Internal to the utility library: NxSort sorts its records through it, and the sorted arrays'
// full re-sort sorts its object slots through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Pointers of work space that sortCoreStable needs for `count` items: the smaller of two
// neighbouring runs is copied out while they are merged, so half of the items suffice.
constexpr std::size_t sortCoreScratchItems(std::size_t count) { return count / 2 + 1; }

namespace sortcore {

// Runs of this many items are put in order by insertion before merging starts.
constexpr std::uint32_t kInsertionRun = 16;

template <typename Order>
void insertionSort(const void** items, std::uint32_t count, Order& order) {
  for (std::uint32_t i = 1; i < count; ++i) {
    const void* item = items[i];
    std::uint32_t j = i;
    // Move only over strictly greater items: equal items keep their order.
    while (j > 0 && order(items[j - 1], item) > 0) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}

// Merges the ordered runs [lo, mid) and [mid, hi) of items.
template <typename Order>
void mergeRuns(const void** items, const void** scratch, std::uint32_t lo, std::uint32_t mid,
               std::uint32_t hi, Order& order) {
  // Already in order: the common case for presorted input costs one comparison.
  if (order(items[mid - 1], items[mid]) <= 0) return;
  std::uint32_t leftLen = mid - lo;
  std::uint32_t rightLen = hi - mid;
  if (leftLen <= rightLen) {
    // Left run out, merge forwards; on equality the left (earlier) item goes first.
    std::memcpy(scratch, items + lo, leftLen * sizeof(void*));
    std::uint32_t i = 0;
    std::uint32_t j = mid;
    std::uint32_t k = lo;
    while (i < leftLen && j < hi) {
      items[k++] = order(items[j], scratch[i]) < 0 ? items[j++] : scratch[i++];
    }
    while (i < leftLen) items[k++] = scratch[i++];
  } else {
    // Right run out, merge backwards; on equality the right (later) item goes last.
    std::memcpy(scratch, items + mid, rightLen * sizeof(void*));
    std::int64_t i = std::int64_t{mid} - 1;
    std::int64_t j = std::int64_t{rightLen} - 1;
    std::int64_t k = std::int64_t{hi} - 1;
    while (j >= 0 && i >= std::int64_t{lo}) {
      items[k--] = order(scratch[j], items[i]) < 0 ? items[i--] : scratch[j--];
    }
    while (j >= 0) items[k--] = scratch[j--];
  }
}

}  // namespace sortcore

// Sorts `count` items stably by `order`, using `scratch` (sortCoreScratchItems(count) pointers).
template <typename Order>
void sortCoreStable(const void** items, const void** scratch, std::uint32_t count, Order order) {
  if (count < 2) return;
  for (std::uint32_t lo = 0; lo < count; lo += sortcore::kInsertionRun) {
    std::uint32_t n = count - lo < sortcore::kInsertionRun ? count - lo : sortcore::kInsertionRun;
    sortcore::insertionSort(items + lo, n, order);
  }
  for (std::uint64_t width = sortcore::kInsertionRun; width < count; width *= 2) {
    for (std::uint64_t lo = 0; lo + width < count; lo += 2 * width) {
      std::uint64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      sortcore::mergeRuns(items, scratch, static_cast<std::uint32_t>(lo),
                          static_cast<std::uint32_t>(lo + width), static_cast<std::uint32_t>(hi),
                          order);
    }
  }
}

// NxTmpFile: space management and the byte operations over the page cache (tmp_cache.cpp).
#include "tempstore/tmp.h"

#include <cstring>

#include "errors/err.h"
#include "tempstore/tmp_disk.h"

// Compares rather than subtracts: a difference such as 70005 - 5 = 70000 does not fit the 16-bit
// result and could come out with the wrong sign.
std::int16_t TmpSpace::compare(const NxObject* other) const {
  std::uint32_t theirs = static_cast<const TmpSpace*>(other)->m_offset;
  return static_cast<std::int16_t>(m_offset < theirs ? -1 : (m_offset > theirs ? 1 : 0));
}

namespace {

// The default 32768 gives 8 slots; 24576 asks for 6 and gets 4; anything below 4096 asks for 0 and
// still gets 1.
std::uint32_t slotCountFor(std::uint16_t cacheSize) {
  // Two pages a slot; the slot of a page is its number masked by slots - 1, so the count is a
  // power of two, and at least one.
  std::uint32_t wanted = cacheSize / (2 * NxTmpFile::kPageSize);
  std::uint32_t slots = 1;
  while (slots * 2 <= wanted) slots *= 2;
  return slots;
}

// Ends are exclusive and must themselves fit 32 bits, so the last usable byte is 0xFFFFFFFE.
constexpr std::uint64_t kLastEnd = 0xFFFFFFFF;  // the largest end the 32-bit offsets allow

TmpSpace* extentAt(const NxSortedArray& list, std::uint32_t i) {
  return static_cast<TmpSpace*>(list.at(i));
}

// Summed in 64 bits so that an extent's end cannot wrap and compare as lying before its start.
std::uint64_t extentStop(const TmpSpace* e) { return std::uint64_t{e->m_offset} + e->m_length; }

}  // namespace

NxTmpFile::NxTmpFile(std::uint16_t cacheSize, int noLock)
    : m_cacheSize(cacheSize), m_slotCount(slotCountFor(cacheSize)), m_lock(noLock != 0) {
  m_freeList.setFlags(NxArray::OwnsObjects);
}

NxTmpFile::~NxTmpFile() { truncateLocked(0); }

// Callers pass 32-bit values widened to 64 bits, so the sum is exact. An empty range ending
// exactly at kLastEnd passes.
NxStatus NxTmpFile::checkRange(std::uint64_t offset, std::uint64_t n) {
  if (offset + n <= kLastEnd) return NxSuccess;
  errPostMessage(TMP_MSG_STORE_FULL);
  return NxFailure;
}

NxStatus NxTmpFile::tmpFindSpace(std::uint32_t size, std::uint32_t* offset) {
  NxLockGuard guard(m_lock);
  *offset = 0;
  if (ensureCache() != NxSuccess) return NxFailure;
  // The list is in offset order, so the lowest extent that is long enough wins. No extent is as
  // long as kAll, so that request falls through to the end.
  for (std::uint32_t i = 0; i < m_freeList.count(); ++i) {
    TmpSpace* extent = extentAt(m_freeList, i);
    if (extent->m_length < size) continue;
    *offset = extent->m_offset;
    // Asking for 800 bytes of a 1000-byte extent would leave 200, so the whole extent leaves the
    // list; asking for 700 leaves 300, which stays listed.
    if (extent->m_length - size < kSmallestExtent) {
      m_freeList.deleteAtIndex(i);  // the rest is not tracked again
    } else {
      // The start moves only within the extent's own old range, so the list stays in order without
      // sorting again.
      extent->m_offset += size;
      extent->m_length -= size;
    }
    return NxSuccess;
  }
  // Handled before the range check, which would refuse this size. Afterwards the end is at its
  // maximum, and no bytes can be reserved there until space is freed.
  if (size == kAll) {
    *offset = m_end;
    m_end = kAll;
    return NxSuccess;
  }
  if (checkRange(m_end, size) != NxSuccess) return NxFailure;
  *offset = m_end;
  m_end += size;
  return NxSuccess;
}

// Needs the lock held and the list in offset order, since only the last extent is looked at each
// round. With an extent at 3000 of length 1000, moving the end to 4000 absorbs it and the end
// becomes 3000; the loop then tests the next extent against that.
void NxTmpFile::moveEndBack(std::uint32_t newEnd) {
  m_end = newEnd;
  // Free extents at or behind the new end describe space that no longer exists.
  while (m_freeList.count() > 0) {
    TmpSpace* last = extentAt(m_freeList, m_freeList.count() - 1);
    if (last->m_offset >= m_end) {
      m_freeList.deleteAtIndex(m_freeList.count() - 1);
    } else if (extentStop(last) >= m_end) {
      // Touches (or reaches over) the end: absorbed, and the end moves back to it.
      m_end = last->m_offset;
      m_freeList.deleteAtIndex(m_freeList.count() - 1);
    } else {
      break;
    }
  }
}

void NxTmpFile::tmpFreeSpace(std::uint32_t offset, std::uint32_t size) {
  NxLockGuard guard(m_lock);
  if (offset == 0 || offset >= m_end) return;  // nothing was handed out there
  // For kAll the stop is 2^32, beyond any possible end, so that request takes the branch that
  // moves the end. Other sizes are added in 64 bits so they cannot wrap below it.
  std::uint64_t stop = size == kAll ? kLastEnd + 1 : std::uint64_t{offset} + size;
  if (stop >= m_end) {
    moveEndBack(offset);
    return;
  }
  // Tested before any merging, so a short piece is dropped even when it touches a free neighbour.
  if (size < kSmallestExtent) return;
  auto* extent = new TmpSpace(offset, size);
  if (extent == nullptr) return;  // forgotten: the store only loses the reuse of this space
  if (m_freeList.add(extent) != NxSuccess) {
    delete extent;
    return;
  }
  // Merge with the touching neighbours; the rest of the list is merged already.
  std::uint32_t i = 0;
  // The search compares offsets only; the loop after it steps on to this very object, whose index
  // the merging relies on.
  m_freeList.findIndexOf(extent, &i);
  while (i < m_freeList.count() && extentAt(m_freeList, i) != extent) ++i;
  // The following neighbour goes first, because removing index i + 1 leaves i valid. With
  // 1000..1300 and 1600..2000 free, giving back 1300..1600 first makes 1300..2000, then the
  // previous extent grows to 1000..2000.
  if (i + 1 < m_freeList.count()) {
    TmpSpace* next = extentAt(m_freeList, i + 1);
    if (extentStop(extent) == next->m_offset) {
      extent->m_length += next->m_length;
      m_freeList.deleteAtIndex(i + 1);
    }
  }
  if (i > 0) {
    TmpSpace* previous = extentAt(m_freeList, i - 1);
    if (extentStop(previous) == extent->m_offset) {
      // The length must be taken over before the deletion, which removes the extent just added.
      previous->m_length += extent->m_length;
      m_freeList.deleteAtIndex(i);
    }
  }
  moveEndBack(m_end);
}

std::uint32_t NxTmpFile::getContiguousSpace(std::uint32_t size) {
  NxLockGuard guard(m_lock);
  // Rounded up in 64 bits, as an end near the limit would wrap. With the end at 2000 and 100 bytes
  // wanted, only 48 remain in the page, so the block starts at 2048 and the end becomes 2148. The
  // 48 skipped bytes do not go on the free list.
  std::uint64_t start = (std::uint64_t{m_end} + 3) & ~std::uint64_t{3};
  std::uint64_t inPage = start % kPageSize;
  if (inPage != 0 && kPageSize - inPage < size) start += kPageSize - inPage;
  if (checkRange(start, size) != NxSuccess) return 0;
  m_end = static_cast<std::uint32_t>(start + size);
  return static_cast<std::uint32_t>(start);
}

// The caller holds the lock. Offset 2000 with 3000 bytes gives chunks of 48, 2048 and 904. If a
// later page fails, the earlier chunks have already been copied.
template <typename Copy>
NxStatus NxTmpFile::eachPage(std::uint32_t offset, std::uint32_t n, bool writing, Copy copy) {
  if (checkRange(offset, n) != NxSuccess) return NxFailure;
  if (ensureCache() != NxSuccess) return NxFailure;
  std::uint32_t done = 0;
  while (done < n) {
    std::uint32_t at = offset + done;
    std::uint32_t inPage = at % kPageSize;
    std::uint32_t chunk = kPageSize - inPage < n - done ? kPageSize - inPage : n - done;
    // A chunk that covers its page replaces all of the old contents; a partial one must keep the
    // bytes around it, so the two are told apart for cachePage.
    Access access = !writing             ? Access::Read
                    : chunk == kPageSize ? Access::WholePageWrite
                                         : Access::Write;
    unsigned char* page = cachePage(at / kPageSize, access);
    if (page == nullptr) return NxFailure;
    copy(page + inPage, done, chunk);
    done += chunk;
  }
  return NxSuccess;
}

NxStatus NxTmpFile::tmpWrite(std::uint32_t offset, const void* bytes, std::uint32_t n) {
  NxLockGuard guard(m_lock);
  const auto* from = static_cast<const unsigned char*>(bytes);
  NxStatus status = eachPage(offset, n, true,
                             [from](unsigned char* page, std::uint32_t done, std::uint32_t chunk) {
                               std::memcpy(page, from + done, chunk);
                             });
  if (status != NxSuccess) return NxFailure;
  // Moved only after every page succeeded. The range check has already shown that the sum fits 32
  // bits.
  if (std::uint64_t{offset} + n > m_end) m_end = offset + n;
  return NxSuccess;
}

NxStatus NxTmpFile::tmpRead(std::uint32_t offset, void* buffer, std::uint32_t n) {
  NxLockGuard guard(m_lock);
  auto* to = static_cast<unsigned char*>(buffer);
  return eachPage(offset, n, false,
                  [to](unsigned char* page, std::uint32_t done, std::uint32_t chunk) {
                    std::memcpy(to + done, page, chunk);
                  });
}

namespace {

// Calls op(offset, byteOffset, piece) for pieces of at most 65536 bytes; the first failure ends.
template <typename Op>
NxStatus inPieces(std::uint32_t offset, std::uint32_t n, Op op) {
  // 150000 bytes go as 65536, 65536 and 18928. Zero bytes make no call and succeed.
  for (std::uint32_t done = 0; done < n;) {
    std::uint32_t piece = n - done < 65536 ? n - done : 65536;
    if (op(offset + done, done, piece) != NxSuccess) return NxFailure;
    done += piece;
  }
  return NxSuccess;
}

}  // namespace

// The lock is taken by tmpWrite for each piece, so other threads can use the store between pieces.
// Pieces written before a failure stay written.
NxStatus NxTmpFile::writeHuge(std::uint32_t offset, const void* bytes, std::uint32_t n) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  return inPieces(offset, n, [&](std::uint32_t at, std::uint32_t done, std::uint32_t piece) {
    return tmpWrite(at, from + done, piece);
  });
}

NxStatus NxTmpFile::readHuge(std::uint32_t offset, void* buffer, std::uint32_t n) {
  auto* to = static_cast<unsigned char*>(buffer);
  return inPieces(offset, n, [&](std::uint32_t at, std::uint32_t done, std::uint32_t piece) {
    return tmpRead(at, to + done, piece);
  });
}

NxStatus NxTmpFile::read(std::uint32_t offset, NxString* out, std::uint32_t n) {
  // Opening a gap of n bytes behind the text grows the buffer to length + n + 1.
  if (out->changeBytes(out->length(), 0, nullptr, n) != NxSuccess) {
    // A borrowing string has posted 2716; an owning one ran out of memory.
    if (out->ownsBuffer()) NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The text pointer is fetched after the growth, which may move the buffer. The lengths change
  // only once the read succeeded, though a failed read may have overwritten part of the text.
  if (tmpRead(offset, out->text(), n) != NxSuccess) return NxFailure;
  out->m_length = n;
  out->m_byteLength = n;
  out->text()[n] = '\0';
  return NxSuccess;
}

NxStatus NxTmpFile::tmpPointer(std::uint32_t offset, void** pointer, std::uint16_t* bytesLeft,
                               int forWriting) {
  NxLockGuard guard(m_lock);
  *pointer = nullptr;
  *bytesLeft = 0;
  if (ensureCache() != NxSuccess) return NxFailure;
  // Offset 5000 lies in page 2 at byte 904, leaving 1144 bytes. The end is not moved here, even
  // for writing.
  unsigned char* page =
      cachePage(offset / kPageSize, forWriting != 0 ? Access::PointerForWriting : Access::Pointer);
  if (page == nullptr) return NxFailure;
  *pointer = page + offset % kPageSize;
  *bytesLeft = static_cast<std::uint16_t>(kPageSize - offset % kPageSize);
  return NxSuccess;
}

void NxTmpFile::tmpTruncate(int keepCache) {
  NxLockGuard guard(m_lock);
  truncateLocked(keepCache);
}

// Callers other than the destructor hold the lock. Changed pages are discarded, not written out. A
// kept buffer saves only its allocation: without the slot table nothing says which pages it holds.
void NxTmpFile::truncateLocked(int keepCache) {
  ramFreeIfSet(m_slots);
  m_slots = nullptr;
  if (keepCache == 0) {
    ramFreeIfSet(m_cache);
    m_cache = nullptr;
  }
  m_freeList.deleteContents();
  tmpDiskClose(&m_file);
  m_end = 1;
  m_pagesInFile = 0;
}

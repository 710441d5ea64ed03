/*
 * Serves file reads piece by piece from pages held in memory, while writes go to the file first
 * and then patch the pages already held. A descriptor's index names both its entry in m_pages and
 * its buffer inside m_blocks. Between calls an allocated descriptor is either in the hash chain of
 * its handle and page or on the free list, and both are linked through next. findPage looks a page
 * up and, for reads, loads it into a descriptor from freeDescriptor. The chain and descriptor
 * helpers take no lock themselves and rely on the one their caller holds.
 */
#include "extras/bvm.h"

#include <cstring>

#include "platform/boserror.h"
#include "errors/err.h"
#include "threads/mds.h"

namespace {

constexpr std::uint32_t kMultipliers[16] = {13, 61, 29, 43, 17, 67, 31, 47,
                                            19, 71, 37, 53, 23, 73, 41, 59};
constexpr std::uint16_t kHalvingClock = 40000;
constexpr std::uint16_t kClockWrap = 65534;

// The sum is made in 64 bits because a large handle plus the product could pass 32. Handle 5, page
// 2: 5 + 67 * 3 = 206, and 206 % 97 gives chain 12.
std::uint32_t chainOf(BosFileHandle handle, std::uint16_t page) {
  const auto h = static_cast<std::uint32_t>(handle);
  return static_cast<std::uint32_t>(
      (std::uint64_t{h} + std::uint64_t{kMultipliers[h % 16]} * (std::uint64_t{page} + 1)) %
      BvmCache::kChains);
}

BvmCache* processCache() { return static_cast<BvmCache*>(mdsGetPerTaskData(PTD_PAGE_CACHE)); }

// Takes the descriptor out of its chain, frees it and puts it on the free list.
void release(BvmCache* cache, std::uint16_t index) {
  BvmPage& page = cache->m_pages[index];
  // Walking by the address of each link lets the chain head and a middle entry be unhooked the
  // same way. It must happen before the descriptor is overwritten, since its handle, page and next
  // are still needed.
  std::uint16_t* link = &cache->m_chains[chainOf(page.handle, page.page)];
  while (*link != BvmCache::kEnd && *link != index) link = &cache->m_pages[*link].next;
  if (*link == index) *link = page.next;
  page = BvmPage{0, 0, 0, 0, 0, cache->m_freeHead};
  cache->m_freeHead = index;
}

// Stamps the page with the clock, and halves all stamps and the clock before 16 bits run out. At
// 65534 the page gets that stamp and the clock becomes 65535; both end at 32767, so older pages
// still do not rank above newer ones.
void touch(BvmCache* cache, std::uint16_t index) {
  const bool wrap = cache->m_clock == kClockWrap;
  cache->m_pages[index].lastAccess = cache->m_clock++;
  if (!wrap) return;
  for (std::uint32_t i = 0; i < cache->m_pagesAllocated; ++i) cache->m_pages[i].lastAccess /= 2;
  cache->m_clock /= 2;
}

// A free descriptor: from the free list, a new block of buffers, or the least recently used
// page. kEnd when none may be had (no buffers allowed, all in use with hint 1, no memory).
std::uint16_t freeDescriptor(BvmCache* cache, VmHintType hint) {
  if (cache->m_freeHead == BvmCache::kEnd) {
    if (cache->m_pagesAllocated < cache->m_pageLimit) {
      auto* block =
          static_cast<unsigned char*>(ramAlloc(BvmCache::kPageSize * BvmCache::kPagesPerBlock));
      // Running out of memory here is not a failure of the read: kEnd makes bvmFileRead go to the
      // file directly.
      if (block == nullptr) return BvmCache::kEnd;
      cache->m_blocks[cache->m_pagesAllocated / BvmCache::kPagesPerBlock] = block;
      // Pushed from the last to the first, so that the lowest index is handed out first: with 8
      // pages allocated, indexes 15 down to 8 go on the list and 8 becomes its head.
      for (std::uint32_t i = BvmCache::kPagesPerBlock; i-- > 0;) {
        const auto index = static_cast<std::uint16_t>(cache->m_pagesAllocated + i);
        cache->m_pages[index] = BvmPage{0, 0, 0, 0, 0, cache->m_freeHead};
        cache->m_freeHead = index;
      }
      cache->m_pagesAllocated =
          static_cast<std::uint16_t>(cache->m_pagesAllocated + BvmCache::kPagesPerBlock);
    } else if (hint == VM_HINT_NO_EVICT || cache->m_pagesAllocated == 0) {
      return BvmCache::kEnd;
    } else {
      // Above the halving mark each eviction also halves every stamp, while the clock stays, so a
      // page left unused sinks from 30000 to 15000 to 7500. The page compared and the current
      // victim are both halved by then; on equal stamps the lower index goes.
      const bool halve = cache->m_clock > kHalvingClock;
      std::uint16_t victim = 0;
      for (std::uint16_t i = 0; i < cache->m_pagesAllocated; ++i) {
        if (halve) cache->m_pages[i].lastAccess /= 2;
        if (cache->m_pages[i].lastAccess < cache->m_pages[victim].lastAccess) victim = i;
      }
      release(cache, victim);
      ++cache->m_evictions;
    }
  }
  const std::uint16_t index = cache->m_freeHead;
  cache->m_freeHead = cache->m_pages[index].next;
  return index;
}

// The cached page (handle, page), loaded from the file when `load` is set; kEnd when there is
// none. NxFailure only when loading failed for another reason than access denied.
NxStatus findPage(BvmCache* cache, BosFileHandle handle, std::uint16_t page, bool load,
                  VmHintType hint, std::uint16_t* found) {
  *found = BvmCache::kEnd;
  const std::uint32_t chain = chainOf(handle, page);
  for (std::uint16_t i = cache->m_chains[chain]; i != BvmCache::kEnd; i = cache->m_pages[i].next) {
    if (cache->m_pages[i].handle == handle && cache->m_pages[i].page == page) {
      touch(cache, i);
      *found = i;
      return NxSuccess;
    }
  }
  // A miss without load, as in bvmFileWrite, ends here and leaves the cache unchanged.
  if (!load || cache->m_pageLimit == 0) return NxSuccess;
  const std::uint16_t index = freeDescriptor(cache, hint);
  if (index == BvmCache::kEnd) return NxSuccess;
  std::uint32_t got = 0;
  if (bosFileRead(handle, std::int64_t{page} * BvmCache::kPageSize, cache->buffer(index),
                  BvmCache::kPageSize, &got) != NxSuccess) {
    // The descriptor has not entered a chain yet, so putting it back on the free list is enough to
    // undo the attempt.
    cache->m_pages[index].next = cache->m_freeHead;
    cache->m_freeHead = index;
    if (NxErrorKeeper::getLastErrorNumber() != BOS_MSG_ACCESS_DENIED) return NxFailure;
    NxErrorKeeper::clearLastError();
    return NxSuccess;
  }
  // Linked only after the read, so a chain does not lead to a page without contents. The chain
  // head is fetched here because evicting a page may have changed it. A short read at the end of
  // the file leaves valid below 8192.
  cache->m_pages[index] =
      BvmPage{handle, page, 0, static_cast<std::uint16_t>(got), 0, cache->m_chains[chain]};
  cache->m_chains[chain] = index;
  ++cache->m_pageLoads;
  touch(cache, index);
  *found = index;
  return NxSuccess;
}

// Scans all descriptors, because one file's pages are spread over many chains. The caller holds
// m_lock.
void flushLocked(BvmCache* cache, BosFileHandle handle) {
  for (std::uint16_t i = 0; i < cache->m_pagesAllocated; ++i) {
    if (cache->m_pages[i].handle == handle) release(cache, i);
  }
}

// Every bosFileClose while the cache exists.
void fileClosed(BosFileHandle handle) {
  // bvmTerm takes this lock too, so the cache cannot be freed between the lookup and the flush.
  // The order is this lock first, then the cache's own inside bvmFlush.
  NxLockGuard guard(nxPageCacheLock());
  BvmCache* cache = processCache();
  if (cache != nullptr) bvmFlush(cache, handle);
}

}  // namespace

BvmCache::~BvmCache() {
  // m_blocks is null when bvmInit deletes a cache whose arrays could not be allocated.
  for (std::uint16_t b = 0; m_blocks != nullptr && b < m_blockCount; ++b) ramFree(m_blocks[b]);
  ramFree(m_blocks);
  ramFree(m_pages);
}

BvmCache* bvmInit(std::uint16_t blockCount) {
  NxLockGuard guard(nxPageCacheLock());
  BvmCache* cache = processCache();
  if (cache != nullptr) {
    ++cache->m_useCount;
    return cache;
  }
  if (blockCount > BvmCache::kMaxBlocks) {
    errPostMessage(BVM_MSG_TOO_MANY_BLOCKS) << std::uint32_t{blockCount};
    return nullptr;
  }
  cache = new BvmCache(nxPageCacheLock().isDisabled());
  if (cache != nullptr) {
    cache->m_blockCount = blockCount;
    // At the largest block count this is 8191 * 8 = 65528, which fits 16 bits and keeps every
    // index below kEnd.
    cache->m_pageLimit = static_cast<std::uint16_t>(blockCount * BvmCache::kPagesPerBlock);
    // Zero would not mean an empty chain, as 0 is a valid descriptor index.
    for (std::uint16_t& head : cache->m_chains) head = BvmCache::kEnd;
    cache->m_pages = static_cast<BvmPage*>(ramAllocZ(sizeof(BvmPage) * cache->m_pageLimit));
    cache->m_blocks = static_cast<unsigned char**>(ramAllocZ(sizeof(unsigned char*) * blockCount));
  }
  if (cache == nullptr || cache->m_pages == nullptr || cache->m_blocks == nullptr) {
    delete cache;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  cache->m_useCount = 1;
  // The slot and the hook are set last, so that neither leads to a half-built cache.
  mdsSetPerTaskData(PTD_PAGE_CACHE, cache);
  bosSetFileCloseHook(fileClosed);
  return cache;
}

void bvmTerm(BvmCache* cache) {
  NxLockGuard guard(nxPageCacheLock());
  // The pointer is compared with the slot before anything is read through it.
  if (cache == nullptr || cache != processCache()) return;
  if (--cache->m_useCount != 0) return;
  // The hook and the slot go before the object, so a later close does not reach freed memory.
  bosSetFileCloseHook(nullptr);
  mdsSetPerTaskData(PTD_PAGE_CACHE, nullptr);
  delete cache;
}

NxStatus bvmFileRead(BvmCache* cache, BosFileHandle handle, std::uint64_t offset, void* destination,
                     std::uint32_t length, std::uint32_t* readOut, VmHintType hint) {
  *readOut = 0;
  if (cache == nullptr)
    return bosFileRead(handle, static_cast<std::int64_t>(offset), destination, length, readOut);
  NxLockGuard guard(cache->m_lock);
  auto* to = static_cast<unsigned char*>(destination);
  std::uint32_t total = 0;
  while (total < length) {
    const std::uint64_t at = offset + total;
    const auto inPage = static_cast<std::uint32_t>(at % BvmCache::kPageSize);
    // A piece ends at the page border: 500 bytes at offset 8000 are read as 192 from page 0 and
    // 308 from page 1.
    const std::uint32_t n = length - total < BvmCache::kPageSize - inPage
                                ? length - total
                                : BvmCache::kPageSize - inPage;
    std::uint16_t index = BvmCache::kEnd;
    // The bound keeps the cast exact: 0x20000000 / 8192 is 65536, one more than the largest 16-bit
    // page number.
    if (at < BvmCache::kUncachedFrom &&
        findPage(cache, handle, static_cast<std::uint16_t>(at / BvmCache::kPageSize), true, hint,
                 &index) != NxSuccess)
      return NxFailure;
    std::uint32_t got = 0;
    // A page whose valid part ends before the piece does is passed over, and the file is asked
    // instead: with 100 valid bytes, a piece covering 50 to 149 is read directly. A page loaded
    // just now for this piece counts as a hit as well.
    if (index != BvmCache::kEnd && cache->m_pages[index].valid >= inPage + n) {
      std::memcpy(to + total, cache->buffer(index) + inPage, n);
      got = n;
      ++cache->m_hits;
    } else {
      if (bosFileRead(handle, static_cast<std::int64_t>(at), to + total, n, &got) != NxSuccess)
        return NxFailure;
      ++cache->m_directReads;
    }
    total += got;
    *readOut = total;
    if (got < n) break;  // the end of the file
  }
  return NxSuccess;
}

NxStatus bvmFileWrite(BvmCache* cache, BosFileHandle handle, std::uint64_t offset,
                      const void* source, std::uint32_t length) {
  if (cache == nullptr)
    return bosFileWrite(handle, static_cast<std::int64_t>(offset), source, length);
  NxLockGuard guard(cache->m_lock);
  // The file comes first, so a write it refuses does not change the cached pages.
  if (bosFileWrite(handle, static_cast<std::int64_t>(offset), source, length) != NxSuccess)
    return NxFailure;
  const auto* from = static_cast<const unsigned char*>(source);
  for (std::uint32_t done = 0; done < length;) {
    const std::uint64_t at = offset + done;
    if (at >= BvmCache::kUncachedFrom) break;
    const auto inPage = static_cast<std::uint32_t>(at % BvmCache::kPageSize);
    const std::uint32_t n =
        length - done < BvmCache::kPageSize - inPage ? length - done : BvmCache::kPageSize - inPage;
    std::uint16_t index = BvmCache::kEnd;
    // The result can be ignored: without load, findPage returns before the only step that can
    // fail. A page found still counts as used.
    findPage(cache, handle, static_cast<std::uint16_t>(at / BvmCache::kPageSize), false,
             VM_HINT_EVICT, &index);
    if (index != BvmCache::kEnd) {
      BvmPage& page = cache->m_pages[index];
      // With 100 valid bytes, a write at 200 would leave 100 to 199 unknown, whereas one at
      // exactly 100 just extends the page.
      if (inPage > page.valid) {
        // Between the valid end and the write lie bytes the cache never read.
        release(cache, index);
      } else {
        std::memcpy(cache->buffer(index) + inPage, from + done, n);
        // Valid only grows here: 40 bytes written at 80 raise it from 100 to 120, while 10 bytes
        // there leave it at 100.
        if (inPage + n > page.valid) page.valid = static_cast<std::uint16_t>(inPage + n);
      }
    }
    done += n;
  }
  return NxSuccess;
}

NxStatus bvmFlush(BvmCache* cache, BosFileHandle handle) {
  if (cache == nullptr) return NxSuccess;
  NxLockGuard guard(cache->m_lock);
  flushLocked(cache, handle);
  return NxSuccess;
}

NxStatus bvmFileClose(BvmCache* cache, BosFileHandle handle) {
  if (handle == 0) return NxSuccess;
  // Flushing needs no success check, as bvmFlush returns NxSuccess on both of its paths.
  bvmFlush(cache, handle);
  return bosFileClose(handle);
}

// Buffered file pages: a process-wide read cache of 8192-byte pages of files opened through the
// operating-system layer (bosfile.h).
//
// Reads are served from cached pages when they can be, writes go straight to the file and update
// the pages already cached. There is one cache a process, kept in per-task slot PTD_PAGE_CACHE
// and shared by every caller of bvmInit through a use count. Its page buffers come in 64 KiB
// blocks of 8 pages, made as pages are needed, up to 8 pages for each block given to bvmInit
// (at most 8191 blocks: the 16-bit page numbers keep 0xFFFF as their end mark).
//
// Pages are found through 97 hash chains of (handle, page number). When every buffer is in use,
// a read with hint VM_HINT_NO_EVICT goes past the cache; any other read evicts the least recently
// used page. Offsets from 0x20000000 on are never cached (their page numbers need more than 16
// bits). A write that starts behind the valid end of a cached page drops that page rather than
// let bytes the cache never read count as valid.
//
// Pages are kept by handle, so the cache forgets a file when it is closed: bvmFileClose drops
// its pages, and so does a plain bosFileClose (the cache listens to every close while it
// exists), before the handle's number can be given to another file.
//
// Locks: bvmInit and bvmTerm hold the library's static page-cache lock; bvmFileRead,
// bvmFileWrite and bvmFlush hold the cache's own lock for their whole duration. Both are
// switchable static locks: with the library's static locks switched off nothing is locked.
#pragma once

#include <cstdint>

#include "platform/bosfile.h"
#include "threads/nxcriticalsection.h"

enum VmHintType : int { VM_HINT_EVICT = 0, VM_HINT_NO_EVICT = 1 };

enum BvmMessage : std::uint16_t { BVM_MSG_TOO_MANY_BLOCKS = 1549 };  // "%n1": the block count

// One page descriptor.
struct BvmPage {
  BosFileHandle handle;      // 0: free
  std::uint16_t page;        // page number in the file
  std::uint16_t reserved;    // 0
  std::uint16_t valid;       // bytes of the page that hold the file's contents
  std::uint16_t lastAccess;  // the clock at the page's last use
  std::uint16_t next;        // next descriptor of its chain or of the free list; 0xFFFF ends
};

class DRVUTIL_API BvmCache {
 public:
  static constexpr std::uint32_t kPageSize = 8192;
  static constexpr std::uint32_t kPagesPerBlock = 8;
  static constexpr std::uint32_t kChains = 97;
  static constexpr std::uint16_t kEnd = 0xFFFF;
  static constexpr std::uint32_t kMaxBlocks = 8191;
  static constexpr std::uint64_t kUncachedFrom = 0x20000000;

  explicit BvmCache(bool lockDisabled) : m_lock(lockDisabled) {}
  ~BvmCache();
  BvmCache(const BvmCache&) = delete;
  BvmCache& operator=(const BvmCache&) = delete;

  std::uint16_t m_clock = 0;
  NxCriticalSection m_lock;
  std::uint32_t m_useCount = 0;
  std::uint16_t m_pageLimit = 0;
  std::uint16_t m_pagesAllocated = 0;
  std::uint16_t m_freeHead = kEnd;
  BvmPage* m_pages = nullptr;
  std::uint16_t m_chains[kChains];
  unsigned char** m_blocks = nullptr;
  std::uint16_t m_blockCount = 0;

  // What the cache did, for tests and diagnostics.
  std::uint64_t m_pageLoads = 0;    // pages read into the cache
  std::uint64_t m_hits = 0;         // pieces copied from cached pages
  std::uint64_t m_directReads = 0;  // pieces read from the file past the cache
  std::uint64_t m_evictions = 0;

  unsigned char* buffer(std::uint32_t index) const {
    return m_blocks[index / kPagesPerBlock] + (index % kPagesPerBlock) * kPageSize;
  }
};

// The process's cache: made (limit 8 x blockCount pages) or, when it exists already, shared
// (its use count rises; the block count is then not looked at). Null when memory runs out (the
// memory error is posted; nothing is left behind) or for more than 8191 blocks (1549).
DRVUTIL_API BvmCache* bvmInit(std::uint16_t blockCount);
// Lowers the use count; the last call frees the cache and clears the slot. A cache that is not
// the process's is ignored.
DRVUTIL_API void bvmTerm(BvmCache* cache);

// A null cache reads and writes the file directly.
//
// Reads length bytes at offset through the cache; *readOut receives the bytes obtained (fewer at
// the end of the file). NxFailure when a file read fails (posted; the destination may be partly
// filled). A page read refused with access denied (1508) clears that error and reads past the
// cache instead.
DRVUTIL_API NxStatus bvmFileRead(BvmCache* cache, BosFileHandle handle, std::uint64_t offset,
                                 void* destination, std::uint32_t length, std::uint32_t* readOut,
                                 VmHintType hint);
// Writes the bytes to the file, then into the pages of the range that are cached.
DRVUTIL_API NxStatus bvmFileWrite(BvmCache* cache, BosFileHandle handle, std::uint64_t offset,
                                  const void* source, std::uint32_t length);
// Drops every cached page of the file. NxSuccess.
DRVUTIL_API NxStatus bvmFlush(BvmCache* cache, BosFileHandle handle);
// bvmFlush, then bosFileClose; a handle of 0 does nothing.
DRVUTIL_API NxStatus bvmFileClose(BvmCache* cache, BosFileHandle handle);

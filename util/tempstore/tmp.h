// NxTmpFile: a byte-addressed store in a temporary file behind a small page cache.
//
// Callers reserve space (first fit from a free list, or at the end), write and read bytes at
// offsets, take a pointer straight into a cached page, and give space back. Offsets are 32-bit,
// so a store holds up to 4 GiB; offset 0 is never handed out (the end starts at 1). Pages are
// 2048 bytes, page p at byte p * 2048 of the file, page numbers 32-bit. An operation that would
// reach beyond the last addressable byte fails with message 2714; nothing ever wraps.
//
// The cache holds (cache size / 4096) slots of two pages each, rounded down to a power of two
// and at least one. The temporary file (tmp_disk.h: owner-only, its name removed at once) is
// made only when a changed page first has to leave the cache, and is gone when the store is
// truncated or destroyed. Bytes never written read as zero.
//
// Every public operation holds the store's lock for its whole duration, unless the store was
// made without one. A pointer from tmpPointer is unprotected once the call returns.
//
// Failures post a message (the file layer's, 2714, or the memory error) and return NxFailure;
// the store stays usable and keeps everything written before. A changed page whose write to the
// file fails stays changed in the cache, so no data is lost; the operation that needed its
// place fails (and so does every later one that needs that place while the disk keeps failing).
#pragma once

#include <cstdint>

#include "threads/nxcriticalsection.h"
#include "containers/nxsortedarray.h"
#include "text/nxstring.h"

enum TmpMessage : std::uint16_t { TMP_MSG_STORE_FULL = 2714 };

// A free extent of the store, ordered by offset.
class DRVUTIL_API TmpSpace : public NxObject {
 public:
  TmpSpace(std::uint32_t offset, std::uint32_t length) : m_offset(offset), m_length(length) {}
  std::int16_t compare(const NxObject* other) const override;

  std::uint32_t m_offset;
  std::uint32_t m_length;
};

class DRVUTIL_API NxTmpFile : public NxObject {
 public:
  static constexpr std::uint32_t kPageSize = 2048;
  // Size arguments meaning "everything from there on".
  static constexpr std::uint32_t kAll = 0xFFFFFFFF;
  // Extents shorter than this are not tracked on the free list.
  static constexpr std::uint32_t kSmallestExtent = 256;

  // No memory and no file yet. With noLock non-zero the store's lock is created disabled (and
  // never makes a mutex).
  explicit NxTmpFile(std::uint16_t cacheSize = 32768, int noLock = 0);
  NxTmpFile(const NxTmpFile&) = delete;
  NxTmpFile& operator=(const NxTmpFile&) = delete;
  // tmpTruncate(0).
  ~NxTmpFile() override;

  // Reserves `size` bytes: the first free extent that is long enough (taken whole when less
  // than 256 bytes would remain), else at the end. kAll reserves everything from the end on.
  NxStatus tmpFindSpace(std::uint32_t size, std::uint32_t* offset);
  // Gives space back. Space that reaches the end moves the end back (kAll frees everything
  // from the offset on), dropping free extents behind the new end; other extents of 256 bytes
  // or more go on the free list and merge with touching neighbours. Never fails outward: an
  // extent that cannot be recorded (no memory) is forgotten, and nothing is posted.
  void tmpFreeSpace(std::uint32_t offset, std::uint32_t size);
  // Reserves `size` bytes at the end, 4-byte aligned and not crossing a page (a block that does
  // not fit in the rest of its page starts at the next page boundary). 0 and message 2714 when
  // the store cannot address it.
  std::uint32_t getContiguousSpace(std::uint32_t size);

  // Writes / reads n bytes at the offset through the cache. A write that ends behind the end
  // moves the end there.
  NxStatus tmpWrite(std::uint32_t offset, const void* bytes, std::uint32_t n);
  NxStatus tmpRead(std::uint32_t offset, void* buffer, std::uint32_t n);
  // The same in pieces of at most 65536 bytes; the first failing piece ends the call.
  NxStatus writeHuge(std::uint32_t offset, const void* bytes, std::uint32_t n);
  NxStatus readHuge(std::uint32_t offset, void* buffer, std::uint32_t n);
  // Makes out's buffer hold at least its length + n + 1 bytes, reads n bytes into its start and
  // sets its length to n (a NUL behind). A string that cannot grow fails (2716, or memory).
  NxStatus read(std::uint32_t offset, NxString* out, std::uint32_t n);

  // Brings the offset's page into the cache: *pointer addresses the offset inside the page,
  // *bytesLeft the bytes from there to the page's end. With forWriting non-zero the page is
  // marked changed. Valid only until the next operation on the store.
  NxStatus tmpPointer(std::uint32_t offset, void** pointer, std::uint16_t* bytesLeft,
                      int forWriting);

  // Drops all contents: slot table, cache buffer (kept when keepCache is non-zero), free list,
  // file. The end goes back to 1.
  void tmpTruncate(int keepCache);
  // Does nothing: the file has no name to be opened again by, so it stays open (a descriptor
  // per store is cheap here).
  void tmpLoseFocus() {}

  // State, for tests and diagnostics.
  std::uint32_t end() const { return m_end; }
  std::uint32_t pagesInFile() const { return m_pagesInFile; }
  bool hasFile() const { return m_file != 0; }
  std::uint32_t slotCount() const { return m_slotCount; }
  bool hasSlotTable() const { return m_slots != nullptr; }
  const unsigned char* cacheBuffer() const { return m_cache; }
  const NxSortedArray& freeList() const { return m_freeList; }
  const NxCriticalSection& lock() const { return m_lock; }

 private:
  struct Slot;
  enum class Access { Read, Write, WholePageWrite, Pointer, PointerForWriting };

  NxStatus ensureCache();
  // Walks [offset, offset + n) page by page through the cache: copy(page bytes, bytes done,
  // chunk) for each piece.
  template <typename Copy>
  NxStatus eachPage(std::uint32_t offset, std::uint32_t n, bool writing, Copy copy);
  // The cache buffer of page p, brought in as the access needs; null on failure.
  unsigned char* cachePage(std::uint32_t page, Access access);
  NxStatus writePage(std::uint32_t page, const unsigned char* buffer);
  NxStatus readPage(std::uint32_t page, unsigned char* buffer);
  // 2714 unless [offset, offset + n) lies inside the addressable range.
  static NxStatus checkRange(std::uint64_t offset, std::uint64_t n);
  void moveEndBack(std::uint32_t newEnd);
  void truncateLocked(int keepCache);

  std::uint16_t m_cacheSize;
  std::uint32_t m_slotCount;
  std::uint32_t m_end = 1;
  std::int32_t m_file = 0;  // file layer handle, 0 while there is no file
  std::uint32_t m_pagesInFile = 0;
  Slot* m_slots = nullptr;
  unsigned char* m_cache = nullptr;
  NxSortedArray m_freeList;
  NxCriticalSection m_lock;
};

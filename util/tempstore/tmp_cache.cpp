// NxTmpFile's page cache and its page transfers to the temporary file.
//
// Slot s holds two pages, half A in the cache buffer at s * 4096 and half B behind it; page p
// goes to slot p & (slots - 1). Inside a slot the half used less recently is the victim of a
// miss. A changed victim is written to the file before its buffer is reused; when that write
// fails the victim stays (still changed) and the access fails, so nothing written is lost.
#include <cstring>

#include "errors/err.h"
#include "tempstore/tmp.h"
#include "tempstore/tmp_disk.h"

namespace {
constexpr std::uint32_t kNoPage = 0xFFFFFFFF;  // a half that holds no page
constexpr std::uint32_t kDirtyA = 0x1;
constexpr std::uint32_t kDirtyB = 0x2;
constexpr std::uint32_t kBUsedLast = 0x4;  // so half A is the next victim
}  // namespace

struct NxTmpFile::Slot {
  std::uint32_t pageA;
  std::uint32_t pageB;
  std::uint32_t flags;
};

NxStatus NxTmpFile::ensureCache() {
  if (m_cache == nullptr) {
    m_cache = static_cast<unsigned char*>(ramAllocZ(std::size_t{m_slotCount} * 2 * kPageSize));
    if (m_cache == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  if (m_slots == nullptr) {
    m_slots = static_cast<Slot*>(ramAlloc(std::size_t{m_slotCount} * sizeof(Slot)));
    if (m_slots == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    for (std::uint32_t s = 0; s < m_slotCount; ++s) m_slots[s] = Slot{kNoPage, kNoPage, 0};
  }
  return NxSuccess;
}

NxStatus NxTmpFile::writePage(std::uint32_t page, const unsigned char* buffer) {
  if (m_file == 0 && tmpDiskCreate(&m_file) != NxSuccess) return NxFailure;
  if (tmpDiskWrite(m_file, std::uint64_t{page} * kPageSize, buffer, kPageSize) != NxSuccess) {
    return NxFailure;
  }
  if (page >= m_pagesInFile) m_pagesInFile = page + 1;
  return NxSuccess;
}

NxStatus NxTmpFile::readPage(std::uint32_t page, unsigned char* buffer) {
  // A page the file does not reach was never written out: it reads as zero bytes. (Pages below
  // that the file skipped read as zero from the file's holes.)
  if (page >= m_pagesInFile) {
    std::memset(buffer, 0, kPageSize);
    return NxSuccess;
  }
  return tmpDiskRead(m_file, std::uint64_t{page} * kPageSize, buffer, kPageSize);
}

unsigned char* NxTmpFile::cachePage(std::uint32_t page, Access access) {
  Slot& slot = m_slots[page & (m_slotCount - 1)];
  unsigned char* bufferA = m_cache + std::size_t{page & (m_slotCount - 1)} * 2 * kPageSize;
  unsigned char* bufferB = bufferA + kPageSize;
  bool writes = access == Access::Write || access == Access::WholePageWrite ||
                access == Access::PointerForWriting;
  if (slot.pageA == page) {
    slot.flags &= ~kBUsedLast;
    if (writes) slot.flags |= kDirtyA;
    return bufferA;
  }
  if (slot.pageB == page) {
    slot.flags |= kBUsedLast;
    if (writes) slot.flags |= kDirtyB;
    return bufferB;
  }
  bool victimIsA = (slot.flags & kBUsedLast) != 0;
  std::uint32_t& victimPage = victimIsA ? slot.pageA : slot.pageB;
  std::uint32_t dirty = victimIsA ? kDirtyA : kDirtyB;
  unsigned char* buffer = victimIsA ? bufferA : bufferB;
  if ((slot.flags & dirty) != 0) {
    if (writePage(victimPage, buffer) != NxSuccess) return nullptr;
    slot.flags &= ~dirty;
  }
  // A write of the whole page replaces every byte: the old page need not be read.
  if (access != Access::WholePageWrite) {
    if (readPage(page, buffer) != NxSuccess) {
      victimPage = kNoPage;  // the buffer holds part of nothing now
      return nullptr;
    }
  }
  victimPage = page;
  if (victimIsA) {
    slot.flags &= ~kBUsedLast;
  } else {
    slot.flags |= kBUsedLast;
  }
  if (writes) slot.flags |= dirty;
  return buffer;
}

// NxSort: keys, adding records, the in-memory sort and the ordered output of a sort that did not
// spill. Spilling, the merge and their forms of the other operations are in sort_merge.cpp.
#include "tempstore/sort.h"

#include <cstring>

#include "text/but.h"
#include "errors/err.h"
#include "tempstore/sort_core.h"
#include "tempstore/tmp_disk.h"

NxSort::NxSort(std::uint16_t recordLength) { setRecordLength(recordLength); }

NxSort::~NxSort() {
  tmpDiskClose(&m_file);
  freeMerge();
  if (!m_callerBuffer) {
    for (unsigned char*& block : m_blocks) {
      ramFreeIfSet(block);
      block = nullptr;
    }
  }
  ramFreeIfSet(m_previous);
  ramFreeIfSet(m_work);
}

void NxSort::setRecordLength(std::uint16_t length) {
  m_recordLength = length;
  if (length == 0) {
    m_recordsPerBlock = 0;
  } else if (length == 1) {
    m_recordsPerBlock = 65535;
  } else {
    m_recordsPerBlock = kBlockSize / length;
  }
}

NxStatus NxSort::checkRecordLength() const {
  if (m_recordLength != 0) return NxSuccess;
  errPostMessage(SORT_MSG_BAD_RECORD_LENGTH) << std::uint32_t{m_recordLength};
  return NxFailure;
}

NxStatus NxSort::addKey(std::uint16_t kind, std::uint32_t offset, std::uint16_t length) {
  if (m_keyCount >= kMaxKeys) {
    errPostMessage(SORT_MSG_TOO_MANY_KEYS);
    return NxFailure;
  }
  if (checkRecordLength() != NxSuccess) return NxFailure;
  // An object key reads a pointer at its offset, whatever length it was given.
  std::uint64_t room = (kind & KeyObject) != 0 ? sizeof(void*) : length;
  if (std::uint64_t{offset} + room > m_recordLength) {
    errPostMessage(SORT_MSG_KEY_OUTSIDE_RECORD)
        << offset << std::uint32_t{length} << std::uint32_t{m_recordLength};
    return NxFailure;
  }
  NxSortKey& key = m_keys[m_keyCount++];
  key = NxSortKey{};
  key.kind = kind;
  key.offset = offset;
  key.length = length;
  m_flags |= KeysChanged;
  return NxSuccess;
}

int NxSort::compareKey(const NxSortKey& key, const void* a, const void* b) const {
  const auto* ka = static_cast<const unsigned char*>(a) + key.offset;
  const auto* kb = static_cast<const unsigned char*>(b) + key.offset;
  int r;
  if ((key.kind & KeyObject) != 0) {
    const NxObject* oa;
    const NxObject* ob;
    std::memcpy(&oa, ka, sizeof oa);
    std::memcpy(&ob, kb, sizeof ob);
    r = oa->compare(ob);
  } else if ((key.kind & KeyText) != 0) {
    r = strCompareIntl(reinterpret_cast<const char*>(ka), key.length,
                       reinterpret_cast<const char*>(kb), key.length);
  } else if ((key.kind & KeyCallback) != 0) {
    r = key.compare(key.userData, ka, kb);
  } else {
    // Unsigned bytes; short keys (the usual numbers and codes) without a library call.
    r = 0;
    if (key.length <= 16) {
      for (std::uint32_t i = 0; i < key.length && r == 0; ++i) r = int{ka[i]} - int{kb[i]};
    } else {
      r = std::memcmp(ka, kb, key.length);
    }
  }
  if ((key.kind & KeyDescending) != 0) r = -r;
  return r;
}

int NxSort::compareRecords(const void* a, const void* b, std::uint32_t fromKey) const {
  // With no key from fromKey on, all records are equal.
  for (std::uint32_t k = fromKey; k < m_keyCount; ++k) {
    int r = compareKey(m_keys[k], a, b);
    if (r != 0) return r;
  }
  return 0;
}

std::uint32_t NxSort::equalKeys(const void* a, const void* b) const {
  std::uint32_t n = 0;
  for (; n < m_keyCount; ++n) {
    const NxSortKey& key = m_keys[n];
    bool same;
    if ((key.kind & (KeyObject | KeyText)) != 0) {
      NxSortKey ascending = key;
      ascending.kind &= static_cast<std::uint16_t>(~KeyDescending);
      same = compareKey(ascending, a, b) == 0;
    } else {
      same = std::memcmp(static_cast<const unsigned char*>(a) + key.offset,
                         static_cast<const unsigned char*>(b) + key.offset, key.length) == 0;
    }
    if (!same) break;
  }
  return n;
}

NxStatus NxSort::reserveWork(std::uint64_t slots) {
  if (slots <= m_workSlots) return NxSuccess;
  std::uint64_t items = slots + sortCoreScratchItems(slots);
  if (ramResize(&m_work, items * sizeof(void*)) != NxSuccess) return NxFailure;
  m_workSlots = slots;
  return NxSuccess;
}

NxStatus NxSort::nextSlot(void** address) {
  *address = nullptr;
  if (checkRecordLength() != NxSuccess) return NxFailure;
  if (m_callerBuffer || m_recordCount == UINT32_MAX || (m_flags & Sorted) != 0) {
    errPostMessage(SORT_MSG_CANNOT_ADD);
    return NxFailure;
  }
  std::uint32_t block = m_nextIndex / m_recordsPerBlock;
  if (block >= m_blocksInUse) {
    m_flags |= OwnsBlocks;
    bool have = false;
    if ((m_flags & Spilled) == 0 && m_blocksInUse < kMaxBlocks) {
      // The work space for sorting every slot is reserved together with the block, so that a
      // spill forced by exhausted memory never needs memory of its own.
      if (reserveWork(std::uint64_t{m_blocksInUse + 1} * m_recordsPerBlock) == NxSuccess) {
        m_blocks[m_blocksInUse] = static_cast<unsigned char*>(ramAlloc(kBlockSize));
        have = m_blocks[m_blocksInUse] != nullptr;
      }
    }
    if (have) {
      ++m_blocksInUse;
    } else {
      if (m_blocksInUse < 2) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      if (spillRun() != NxSuccess) return NxFailure;
    }
  }
  ++m_recordCount;
  *address = slotAddress(m_nextIndex++);
  return NxSuccess;
}

NxStatus NxSort::addRecord(const void* record) {
  void* slot = nullptr;
  if (nextSlot(&slot) != NxSuccess) return NxFailure;
  std::memcpy(slot, record, m_recordLength);
  return NxSuccess;
}

NxStatus NxSort::setBuf(std::uint32_t count, void* buffer) {
  if (checkRecordLength() != NxSuccess) return NxFailure;
  tmpDiskClose(&m_file);
  freeMerge();
  if (!m_callerBuffer) {
    for (std::uint32_t b = 0; b < m_blocksInUse; ++b) ramFree(m_blocks[b]);
  }
  for (unsigned char*& block : m_blocks) block = nullptr;
  m_callerBuffer = true;
  m_blocks[0] = static_cast<unsigned char*>(buffer);
  m_blocksInUse = 1;
  m_nextIndex = count;
  m_recordCount = count;
  m_recordsPerBlock = count == 0 ? 1 : count;
  m_runCount = 0;
  m_readCursor = 0;
  m_outputEnded = false;
  m_flags &= ~(OwnsBlocks | Spilled | Sorted);
  return NxSuccess;
}

std::uint32_t NxSort::slotOfAddress(const void* address) const {
  const auto* p = static_cast<const unsigned char*>(address);
  std::size_t blockBytes = std::size_t{m_recordsPerBlock} * m_recordLength;
  for (std::uint32_t b = 0; b < m_blocksInUse; ++b) {
    if (p >= m_blocks[b] && p < m_blocks[b] + blockBytes) {
      return b * m_recordsPerBlock + static_cast<std::uint32_t>((p - m_blocks[b]) / m_recordLength);
    }
  }
  return 0;  // not reached: every item is the address of a slot
}

void NxSort::permuteSlots(const void** items, std::uint32_t first, std::uint32_t count) {
  // items[i] holds the address of the record that belongs in slot first + i. Each cycle of the
  // permutation is closed by swapping records along it, so every record moves into place
  // without a record-sized buffer; a placed item is cleared.
  std::size_t length = m_recordLength;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (items[i] == nullptr) continue;
    std::uint32_t k = i;
    for (;;) {
      std::uint32_t source = slotOfAddress(items[k]) - first;
      items[k] = nullptr;
      if (source == i) break;
      unsigned char* a = slotAddress(first + k);
      unsigned char* b = slotAddress(first + source);
      unsigned char chunk[256];
      for (std::size_t done = 0; done < length; done += sizeof chunk) {
        std::size_t n = length - done < sizeof chunk ? length - done : sizeof chunk;
        std::memcpy(chunk, a + done, n);
        std::memcpy(a + done, b + done, n);
        std::memcpy(b + done, chunk, n);
      }
      k = source;
    }
  }
}

NxStatus NxSort::sortSlots(std::uint32_t first, std::uint32_t count, std::uint32_t fromKey,
                           bool grouped) {
  if (count < 2) return NxSuccess;
  if (reserveWork(memorySlots()) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const void** items = m_work;
  const void** scratch = m_work + m_workSlots;
  for (std::uint32_t i = 0; i < count; ++i) items[i] = slotAddress(first + i);
  auto order = [this, fromKey](const void* a, const void* b) {
    return compareRecords(a, b, fromKey);
  };
  if (!grouped || fromKey == 0) {
    // Sorting pointers leaves the records where they are, so the later merge passes would read
    // them in random order. Chunks that fit in the processor's cache are first sorted and moved
    // into order one by one; the whole pass after them then reads every record in a few
    // ascending streams, and finds runs already ordered at the lower levels.
    std::uint32_t chunk =
        kCacheChunkBytes / m_recordLength < 64 ? 64 : kCacheChunkBytes / m_recordLength;
    if (count > chunk) {
      for (std::uint32_t lo = 0; lo < count; lo += chunk) {
        std::uint32_t n = count - lo < chunk ? count - lo : chunk;
        sortCoreStable(items + lo, scratch, n, order);
        permuteSlots(items + lo, first + lo, n);
      }
      for (std::uint32_t i = 0; i < count; ++i) items[i] = slotAddress(first + i);
    }
    sortCoreStable(items, scratch, count, order);
  } else {
    // The records are ordered by the keys before fromKey already: sort each stretch of
    // neighbours equal in those keys by the keys from fromKey on.
    std::uint32_t start = 0;
    for (std::uint32_t i = 1; i <= count; ++i) {
      bool ends = i == count;
      if (!ends) {
        for (std::uint32_t k = 0; k < fromKey && k < m_keyCount; ++k) {
          if (compareKey(m_keys[k], items[i - 1], items[i]) != 0) {
            ends = true;
            break;
          }
        }
      }
      if (ends) {
        sortCoreStable(items + start, scratch, i - start, order);
        start = i;
      }
    }
  }
  permuteSlots(items, first, count);
  return NxSuccess;
}

NxStatus NxSort::sortBuf() {
  if ((m_flags & Sorted) != 0) return NxSuccess;
  if ((m_flags & Spilled) != 0) return finish();
  if (sortSlots(0, m_nextIndex, m_startKey, m_startKey > 0) != NxSuccess) return NxFailure;
  m_readCursor = 0;
  m_havePrevious = false;
  m_outputEnded = false;
  m_flags |= Sorted;
  m_flags &= ~KeysChanged;
  return NxSuccess;
}

NxStatus NxSort::getSortedWithCompare(const void** record, std::uint32_t* equal) {
  *record = nullptr;
  *equal = 0;
  if ((m_flags & Sorted) == 0 && finish() != NxSuccess) return NxFailure;
  if ((m_flags & Spilled) != 0) return mergeNext(false, record, equal);
  if (m_readCursor >= m_nextIndex) {
    m_outputEnded = true;
    return NxSuccess;
  }
  const unsigned char* next = slotAddress(m_readCursor);
  if (m_havePrevious) *equal = equalKeys(slotAddress(m_readCursor - 1), next);
  m_havePrevious = true;
  ++m_readCursor;
  *record = next;
  return NxSuccess;
}

NxStatus NxSort::getSorted(const void** record) {
  std::uint32_t equal = 0;
  return getSortedWithCompare(record, &equal);
}

NxStatus NxSort::getFirstRecord(const void** record) {
  *record = nullptr;
  if ((m_flags & Sorted) == 0) {
    if (finish() != NxSuccess) return NxFailure;
  } else if ((m_flags & Spilled) != 0) {
    if (restartRuns() != NxSuccess) return NxFailure;
  }
  m_readCursor = 0;
  m_havePrevious = false;
  m_outputEnded = false;
  return getSorted(record);
}

NxStatus NxSort::getFirstRecordWithKey(const void* key, const void** record) {
  *record = nullptr;
  if ((m_flags & Sorted) == 0 && finish() != NxSuccess) return NxFailure;
  if ((m_flags & Spilled) != 0) return findKeySpilled(key, record);
  // The first record that does not order before the key.
  std::uint32_t low = 0;
  std::uint32_t high = m_nextIndex;
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    if (compareRecords(slotAddress(mid), key, 0) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  m_readCursor = low;
  m_havePrevious = false;
  m_outputEnded = false;
  if (low < m_nextIndex && compareRecords(slotAddress(low), key, 0) == 0) {
    return getSorted(record);
  }
  return NxSuccess;
}

NxStatus NxSort::reSort() {
  if ((m_flags & Sorted) == 0) {
    // Not finished yet: finishing sorts by the current keys already.
    if (finish() != NxSuccess) return NxFailure;
  } else if ((m_flags & Spilled) != 0) {
    if (sortRunsOnFile(false, m_startKey, m_startKey > 0) != NxSuccess) return NxFailure;
  } else if (sortSlots(0, m_nextIndex, m_startKey, m_startKey > 0) != NxSuccess) {
    return NxFailure;
  }
  m_flags &= ~KeysChanged;
  m_readCursor = 0;
  m_havePrevious = false;
  m_outputEnded = false;
  if ((m_flags & Spilled) != 0) return orderRuns(false);
  return NxSuccess;
}

void NxSort::startResortRange() {
  if ((m_flags & Spilled) != 0) {
    if (m_merge != nullptr) startRangeSpilled();
    return;
  }
  m_rangeStart = m_readCursor > 0 ? m_readCursor - 1 : 0;
}

void NxSort::endResortRange() {
  if ((m_flags & Spilled) != 0) {
    if (m_merge != nullptr) endRangeSpilled();
    return;
  }
  m_rangeEnd = m_outputEnded || m_readCursor == 0 ? m_readCursor : m_readCursor - 1;
  if (m_outputEnded) m_rangeEnd = m_nextIndex;
  if (m_rangeEnd < m_rangeStart) m_rangeEnd = m_rangeStart;
}

NxStatus NxSort::resortRange(std::uint32_t startKey, int plain) {
  bool grouped = plain == 0 && startKey > 0;
  m_rangeFromKey = grouped ? 0 : startKey;
  m_startKey = 0;
  if ((m_flags & Spilled) != 0) {
    return m_merge == nullptr ? NxSuccess : sortRunsOnFile(true, startKey, grouped);
  }
  return sortSlots(m_rangeStart, m_rangeEnd - m_rangeStart, startKey, grouped);
}

NxStatus NxSort::getFirstRecordInRange(const void** record) {
  *record = nullptr;
  if ((m_flags & Spilled) != 0) {
    return m_merge == nullptr ? NxSuccess : firstInRangeSpilled(record);
  }
  m_rangeCursor = m_rangeStart;
  return getNextRecordInRange(record);
}

NxStatus NxSort::getNextRecordInRange(const void** record) {
  *record = nullptr;
  if ((m_flags & Spilled) != 0) {
    return m_merge == nullptr ? NxSuccess : mergeNext(true, record, nullptr);
  }
  if (m_rangeCursor < m_rangeEnd) *record = slotAddress(m_rangeCursor++);
  return NxSuccess;
}

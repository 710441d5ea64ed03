// NxSort: a multi-key sort of fixed-length records, in memory or through a temporary file.
//
// Records are added one by one into 64 KiB blocks (record r lives in block r / recordsPerBlock
// at byte (r mod recordsPerBlock) * recordLength). When no further block can be had (64 blocks
// are in use, or memory is exhausted) the blocks are sorted and written as one run to a
// temporary file, and the sorted output is later read back through a merge of the runs, in the
// same block memory. A caller may instead hand over a ready array (setBuf) and sort it in place.
//
// The sort is stable: records whose keys are all equal come out in the order they were added,
// in memory and through the file alike.
//
// Keys are compared in the order they were added, from the start key on; the first key that
// differs decides. Kinds (the first matching bit decides): KeyObject, the key's bytes hold a
// pointer to an NxObject and the records compare by the objects' compare; KeyText, the counted
// strCompareIntl over the key length; KeyCallback, the key's function with its user data; none
// of these, unsigned bytes. KeyDescending negates the result of any kind.
//
// The temporary file is made with owner-only permission and unlinked as soon as it exists, so
// it never outlives the sort, not even a crash.
//
// No lock: the owner guards the sort. Failures post a message of the utility library (or the
// memory error, or the file layer's message) and return NxFailure; the sort stays usable, and
// what was added before stays.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

// Messages of the sort (resources/drvutil.txt).
enum SortMessage : std::uint16_t {
  SORT_MSG_TOO_MANY_KEYS = 2710,
  SORT_MSG_BAD_RECORD_LENGTH = 2711,   // %n1: the record length
  SORT_MSG_KEY_OUTSIDE_RECORD = 2712,  // %n1 offset, %n2 length, %n3 record length
  SORT_MSG_CANNOT_ADD = 2713
};

// Compares the key in two records: negative, 0 or positive.
using NxSortKeyCompare = std::int16_t (*)(void* userData, const void* keyA, const void* keyB);

struct NxSortKey {
  std::uint16_t kind = 0;
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
  // For KeyCallback keys; filled by the owner after addKey.
  NxSortKeyCompare compare = nullptr;
  void* userData = nullptr;
};

class DRVUTIL_API NxSort : public NxObject {
 public:
  // Key kind bits.
  static constexpr std::uint16_t KeyDescending = 0x1;
  static constexpr std::uint16_t KeyText = 0x2;
  static constexpr std::uint16_t KeyCallback = 0x4;
  static constexpr std::uint16_t KeyObject = 0x8;

  static constexpr std::uint32_t kMaxKeys = 64;
  static constexpr std::uint32_t kMaxBlocks = 64;
  static constexpr std::uint32_t kBlockSize = 65536;

  // Bits of flags().
  static constexpr std::uint32_t OwnsBlocks = 0x1;
  static constexpr std::uint32_t Spilled = 0x2;
  static constexpr std::uint32_t Sorted = 0x4;
  static constexpr std::uint32_t KeysChanged = 0x8;

  // No keys, records, blocks or file yet. A record length of 0 is accepted here, but every
  // later addKey, addRecord or setBuf fails (message 2711) until setRecordLength gives another.
  explicit NxSort(std::uint16_t recordLength);
  NxSort(const NxSort&) = delete;
  NxSort& operator=(const NxSort&) = delete;
  // Closes the temporary file (already unlinked), frees the blocks the sort allocated and its
  // work space. A buffer handed over with setBuf stays the caller's.
  ~NxSort() override;

  // Sets the record length and the records per block (65536 / length; 65535 for length 1).
  // Only before records are added.
  void setRecordLength(std::uint16_t length);

  // Appends a key. Posts 2710 with 64 keys already, 2712 when the key does not lie inside the
  // record (an object key needs a pointer's room at its offset), 2711 for record length 0.
  NxStatus addKey(std::uint16_t kind, std::uint32_t offset, std::uint16_t length);
  // Key `index` (below keyCount()), for filling in a callback and its user data.
  NxSortKey& keyAt(std::uint32_t index) { return m_keys[index]; }
  std::uint32_t keyCount() const { return m_keyCount; }
  // Comparisons begin with this key (see reSort and resortRange).
  void setStartKey(std::uint32_t index) { m_startKey = index; }

  // Reserves the next record slot and returns its address, valid until the next call on the
  // sort. May spill the records added so far to the temporary file. Fails with the memory error
  // when fewer than two blocks can be had, 2713 when the sort cannot take more records (after
  // setBuf, or past 2^32 - 1 records), or the file layer's message when spilling fails.
  NxStatus nextSlot(void** address);
  // nextSlot, and copies recordLength bytes of `record` into the slot.
  NxStatus addRecord(const void* record);

  // Sorts the caller's contiguous array of `count` records instead: it becomes the only block.
  // The buffer stays the caller's and must outlive the sort's use of it. Records added before
  // are dropped.
  NxStatus setBuf(std::uint32_t count, void* buffer);
  // Sorts the records in memory when not yet sorted; the read cursor goes to 0. Fails with the
  // memory error when no work space can be had (the records are then unchanged).
  NxStatus sortBuf();

  // Ordered output. The first call finishes the sort (sorting the memory records, or writing
  // them as the last run and setting up the merge); then each call hands out the next record,
  // or null at the end. A record handed out is valid until the next call on the sort.
  NxStatus getSorted(const void** record);
  // getSorted, and the number of leading keys (from key 0) in which the record equals the one
  // handed out before it (0 for the first record and at the end). Objects compare by compare,
  // text by strCompareIntl, all other kinds byte by byte; the descending bit plays no part.
  NxStatus getSortedWithCompare(const void** record, std::uint32_t* equalKeys);
  // Restart the ordered output from the first record, and continue it.
  NxStatus getFirstRecord(const void** record);
  NxStatus getNextRecord(const void** record) { return getSorted(record); }
  // Positions the output at the first record whose keys (from key 0) equal those of `key` (a
  // record) and hands it out; null when there is none, and the output then continues at the
  // first record that orders after the key.
  NxStatus getFirstRecordWithKey(const void* key, const void** record);

  // Sorts everything again (after keys or the start key changed): the memory records, or each
  // run of the file in turn. The read cursor goes back to 0.
  NxStatus reSort();

  // Re-sorting a stretch of the output. startResortRange after taking the first record of the
  // stretch (the range starts at the record taken last); endResortRange after reading one record
  // past it (the range ends before that record, or at the last record when the output is
  // exhausted). resortRange sorts the range by the keys from `startKey` on, within groups equal
  // in the keys before it unless `plain` is non-zero, and sets the start key back to 0;
  // getFirstRecordInRange and getNextRecordInRange hand the range out in its new order (null at
  // its end). The ordered output goes on behind the range afterwards.
  void startResortRange();
  void endResortRange();
  NxStatus resortRange(std::uint32_t startKey, int plain);
  NxStatus getFirstRecordInRange(const void** record);
  NxStatus getNextRecordInRange(const void** record);

  std::uint32_t recordCount() const { return m_recordCount; }
  std::uint32_t recordsPerBlock() const { return m_recordsPerBlock; }
  std::uint32_t blocksInUse() const { return m_blocksInUse; }
  std::uint32_t runCount() const { return m_runCount; }
  std::uint32_t flags() const { return m_flags; }
  std::uint16_t recordLength() const { return m_recordLength; }

 private:
  struct Run;
  struct Merge;

  // Address of memory slot `slot`.
  unsigned char* slotAddress(std::uint32_t slot) const {
    return m_blocks[slot / m_recordsPerBlock] +
           std::size_t{slot % m_recordsPerBlock} * m_recordLength;
  }
  std::uint32_t memorySlots() const { return m_blocksInUse * m_recordsPerBlock; }

  // Comparison of two records by the keys from `fromKey` on.
  int compareRecords(const void* a, const void* b, std::uint32_t fromKey) const;
  int compareKey(const NxSortKey& key, const void* a, const void* b) const;
  // Leading keys from key 0 in which the records are equal.
  std::uint32_t equalKeys(const void* a, const void* b) const;

  NxStatus checkRecordLength() const;
  // Grows the work space to cover `slots` memory slots.
  NxStatus reserveWork(std::uint64_t slots);
  // Sorts memory slots [first, first + count) by the keys from `fromKey` on, within stretches
  // equal in the keys before it when `grouped` is set.
  NxStatus sortSlots(std::uint32_t first, std::uint32_t count, std::uint32_t fromKey, bool grouped);
  void permuteSlots(const void** items, std::uint32_t first, std::uint32_t count);
  // Bytes of records sorted and moved into place together before the whole range is merged.
  static constexpr std::uint32_t kCacheChunkBytes = 256 * 1024;
  std::uint32_t slotOfAddress(const void* address) const;

  // Spill and merge (sort_merge.cpp).
  NxStatus spillRun();
  NxStatus finish();
  NxStatus setUpMerge();
  NxStatus fileRecords(bool writing, std::uint64_t fileRecord, std::uint32_t slot,
                       std::uint32_t count);
  NxStatus loadWindow(std::uint32_t run, std::uint32_t position);
  const unsigned char* runRecord(std::uint32_t run, std::uint32_t position);
  NxStatus orderRuns(bool range);
  std::uint32_t cursorOf(bool range, std::uint32_t run) const;
  std::uint32_t endOf(bool range, std::uint32_t run) const;
  NxStatus placeRun(bool range, const std::uint32_t* order, std::uint32_t low, std::uint32_t high,
                    std::uint32_t run, std::uint32_t* place);
  NxStatus mergeNext(bool range, const void** record, std::uint32_t* equal);
  NxStatus readRunRecord(std::uint32_t run, std::uint32_t position, unsigned char* into);
  NxStatus sortRunsOnFile(bool range, std::uint32_t fromKey, bool grouped);
  NxStatus findKeySpilled(const void* key, const void** record);
  NxStatus restartRuns();
  NxStatus firstInRangeSpilled(const void** record);
  void startRangeSpilled();
  void endRangeSpilled();
  void freeMerge();

  std::uint32_t m_nextIndex = 0;
  std::uint32_t m_readCursor = 0;
  std::uint32_t m_recordCount = 0;
  std::uint32_t m_keyCount = 0;
  std::uint32_t m_startKey = 0;
  NxSortKey m_keys[kMaxKeys];
  std::uint32_t m_runCount = 0;
  std::uint32_t m_recordsInLastRun = 0;
  std::uint32_t m_recordsPerFullRun = 0;
  std::int32_t m_file = 0;  // handle of the temporary file (file layer), 0 while none
  std::uint16_t m_recordLength = 0;
  std::uint32_t m_blocksInUse = 0;
  std::uint32_t m_recordsPerBlock = 0;
  std::uint32_t m_flags = 0;
  bool m_outputEnded = false;
  bool m_havePrevious = false;  // a record was handed out since the output was positioned
  bool m_callerBuffer = false;
  Merge* m_merge = nullptr;
  // The record handed out last when spilled (a private copy), and the one of the range.
  unsigned char* m_previous = nullptr;
  unsigned char* m_rangeRecord = nullptr;
  // Range, in memory: slot numbers [m_rangeStart, m_rangeEnd); its read position.
  std::uint32_t m_rangeStart = 0;
  std::uint32_t m_rangeEnd = 0;
  std::uint32_t m_rangeCursor = 0;
  std::uint32_t m_rangeFromKey = 0;
  // Work space of the in-memory sort: item pointers and the merge's scratch, for m_workSlots
  // memory slots.
  const void** m_work = nullptr;
  std::uint64_t m_workSlots = 0;
  unsigned char* m_blocks[kMaxBlocks] = {};
};

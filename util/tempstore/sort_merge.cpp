// NxSort through its temporary file: writing runs, the merge that reads them back in order,
// and the key search, re-sort and range re-sort of a spilled sort.
//
// Runs lie one behind the other in the file; run r's record q is file record first + q, at byte
// (first + q) * recordLength. Every run but the last holds all memory slots' worth of records,
// so any run fits in the block memory, where it is re-sorted. While the output is read the block
// memory holds one read window per run; the file always holds the truth, and a window is only a
// copy of some of its run's records, loaded again when the position wanted lies outside it.
#include <cstring>

#include "errors/err.h"
#include "tempstore/sort.h"
#include "tempstore/tmp_disk.h"

namespace {
constexpr std::uint32_t kNone = UINT32_MAX;
}

struct NxSort::Run {
  std::uint64_t first;        // file record number of the run's first record
  std::uint32_t count;        // records in the run
  std::uint32_t position;     // next record of the ordered output
  std::uint32_t windowFirst;  // run position of the window's first record, kNone when unloaded
  std::uint32_t windowCount;
  std::uint32_t rangeStart;  // the run's part of the re-sort range: [rangeStart, rangeEnd)
  std::uint32_t rangeEnd;
  std::uint32_t rangeCursor;
};

struct NxSort::Merge {
  Run* runs;
  // Active runs of the output (and of the range), ordered by their current records; ties go to
  // the earlier run, which keeps the merge stable.
  std::uint32_t* order;
  std::uint32_t active;
  std::uint32_t* rangeOrder;
  std::uint32_t rangeActive;
  // The first run of the order gave the last record and must be put in its new place first.
  bool pending;
  bool rangePending;
  std::uint32_t window;   // records per window
  unsigned char* heads;   // one record per run, when there are more runs than memory slots
  std::uint32_t lastRun;  // run that gave the record handed out last
};

void NxSort::freeMerge() {
  if (m_merge == nullptr) return;
  ramFreeIfSet(m_merge->heads);
  ramFree(m_merge);
  m_merge = nullptr;
}

NxStatus NxSort::fileRecords(bool writing, std::uint64_t fileRecord, std::uint32_t slot,
                             std::uint32_t count) {
  // Slot runs are contiguous only inside a block: one transfer per block touched.
  while (count > 0) {
    std::uint32_t within = slot % m_recordsPerBlock;
    std::uint32_t n = m_recordsPerBlock - within < count ? m_recordsPerBlock - within : count;
    std::uint64_t offset = fileRecord * m_recordLength;
    std::uint32_t bytes = n * m_recordLength;  // at most one block: 65536
    NxStatus status = writing ? tmpDiskWrite(m_file, offset, slotAddress(slot), bytes)
                              : tmpDiskRead(m_file, offset, slotAddress(slot), bytes);
    if (status != NxSuccess) return NxFailure;
    fileRecord += n;
    slot += n;
    count -= n;
  }
  return NxSuccess;
}

NxStatus NxSort::spillRun() {
  if (m_runCount == UINT32_MAX - 1) {
    errPostMessage(SORT_MSG_CANNOT_ADD);
    return NxFailure;
  }
  if (sortSlots(0, m_nextIndex, m_startKey, m_startKey > 0) != NxSuccess) return NxFailure;
  if (m_file == 0 && tmpDiskCreate(&m_file) != NxSuccess) return NxFailure;
  // No block is added after the first spill, so every full run has the same length.
  if (m_runCount == 0) m_recordsPerFullRun = m_nextIndex;
  std::uint64_t first = std::uint64_t{m_runCount} * m_recordsPerFullRun;
  if (fileRecords(true, first, 0, m_nextIndex) != NxSuccess) return NxFailure;
  ++m_runCount;
  m_flags |= Spilled;
  m_nextIndex = 0;
  return NxSuccess;
}

NxStatus NxSort::finish() {
  if ((m_flags & Spilled) == 0) return sortBuf();
  if (m_nextIndex > 0) {
    std::uint32_t last = m_nextIndex;
    if (spillRun() != NxSuccess) return NxFailure;
    m_recordsInLastRun = last;
  } else {
    m_recordsInLastRun = m_recordsPerFullRun;
  }
  if (setUpMerge() != NxSuccess) return NxFailure;
  m_flags |= Sorted;
  m_flags &= ~KeysChanged;
  m_readCursor = 0;
  m_havePrevious = false;
  m_outputEnded = false;
  return orderRuns(false);
}

NxStatus NxSort::setUpMerge() {
  freeMerge();
  std::uint32_t runs = m_runCount;
  std::size_t bytes = sizeof(Merge) + std::size_t{runs} * (sizeof(Run) + 2 * sizeof(std::uint32_t));
  auto* raw = static_cast<unsigned char*>(ramAllocZ(bytes));
  if (raw == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  m_merge = reinterpret_cast<Merge*>(raw);
  Merge& m = *m_merge;
  m.runs = reinterpret_cast<Run*>(raw + sizeof(Merge));
  m.order = reinterpret_cast<std::uint32_t*>(m.runs + runs);
  m.rangeOrder = m.order + runs;
  m.lastRun = kNone;
  m.window = memorySlots() / runs;
  if (m.window == 0) {
    // More runs than slots: each run's window is one record of a buffer of its own.
    m.window = 1;
    m.heads = static_cast<unsigned char*>(ramAlloc(std::size_t{runs} * m_recordLength));
    if (m.heads == nullptr) {
      freeMerge();
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  if (m_previous == nullptr) {
    m_previous = static_cast<unsigned char*>(ramAlloc(2 * std::size_t{m_recordLength}));
    if (m_previous == nullptr) {
      freeMerge();
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    m_rangeRecord = m_previous + m_recordLength;
  }
  for (std::uint32_t r = 0; r < runs; ++r) {
    Run& run = m.runs[r];
    run.first = std::uint64_t{r} * m_recordsPerFullRun;
    run.count = r + 1 == runs ? m_recordsInLastRun : m_recordsPerFullRun;
    run.windowFirst = kNone;
  }
  return NxSuccess;
}

NxStatus NxSort::loadWindow(std::uint32_t r, std::uint32_t position) {
  Merge& m = *m_merge;
  Run& run = m.runs[r];
  std::uint32_t n = run.count - position < m.window ? run.count - position : m.window;
  run.windowFirst = kNone;
  NxStatus status = m.heads != nullptr
                        ? tmpDiskRead(m_file, (run.first + position) * m_recordLength,
                                      m.heads + std::size_t{r} * m_recordLength, m_recordLength)
                        : fileRecords(false, run.first + position, r * m.window, n);
  if (status != NxSuccess) return NxFailure;
  run.windowFirst = position;
  run.windowCount = n;
  return NxSuccess;
}

const unsigned char* NxSort::runRecord(std::uint32_t r, std::uint32_t position) {
  Merge& m = *m_merge;
  Run& run = m.runs[r];
  if (run.windowFirst == kNone || position < run.windowFirst ||
      position - run.windowFirst >= run.windowCount) {
    if (loadWindow(r, position) != NxSuccess) return nullptr;
  }
  std::uint32_t j = position - run.windowFirst;
  if (m.heads != nullptr) return m.heads + std::size_t{r} * m_recordLength;
  return slotAddress(r * m.window + j);
}

NxStatus NxSort::readRunRecord(std::uint32_t r, std::uint32_t position, unsigned char* into) {
  const Run& run = m_merge->runs[r];
  return tmpDiskRead(m_file, (run.first + position) * m_recordLength, into, m_recordLength);
}

NxStatus NxSort::restartRuns() {
  for (std::uint32_t r = 0; r < m_runCount; ++r) m_merge->runs[r].position = 0;
  m_merge->lastRun = kNone;
  return orderRuns(false);
}

std::uint32_t NxSort::cursorOf(bool range, std::uint32_t r) const {
  const Run& run = m_merge->runs[r];
  return range ? run.rangeCursor : run.position;
}

std::uint32_t NxSort::endOf(bool range, std::uint32_t r) const {
  const Run& run = m_merge->runs[r];
  return range ? run.rangeEnd : run.count;
}

NxStatus NxSort::placeRun(bool range, const std::uint32_t* order, std::uint32_t low,
                          std::uint32_t high, std::uint32_t r, std::uint32_t* place) {
  // Binary search for the first of order[low..high) that orders after run r's current record:
  // by the keys, and among equal records by the run, so that the merge stays stable. The
  // windows of the runs compared stay loaded (each run has its own).
  std::uint32_t fromKey = range ? m_rangeFromKey : 0;
  const unsigned char* rec = runRecord(r, cursorOf(range, r));
  if (rec == nullptr) return NxFailure;
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    std::uint32_t o = order[mid];
    const unsigned char* other = runRecord(o, cursorOf(range, o));
    if (other == nullptr) return NxFailure;
    int c = compareRecords(other, rec, fromKey);
    if (c < 0 || (c == 0 && o < r)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  *place = low;
  return NxSuccess;
}

NxStatus NxSort::orderRuns(bool range) {
  Merge& m = *m_merge;
  std::uint32_t* order = range ? m.rangeOrder : m.order;
  std::uint32_t active = 0;
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    if (cursorOf(range, r) >= endOf(range, r)) continue;
    std::uint32_t place = 0;
    if (placeRun(range, order, 0, active, r, &place) != NxSuccess) return NxFailure;
    std::memmove(order + place + 1, order + place, (active - place) * sizeof(std::uint32_t));
    order[place] = r;
    ++active;
  }
  (range ? m.rangeActive : m.active) = active;
  (range ? m.rangePending : m.pending) = false;
  return NxSuccess;
}

NxStatus NxSort::mergeNext(bool range, const void** record, std::uint32_t* equal) {
  *record = nullptr;
  if (equal != nullptr) *equal = 0;
  Merge& m = *m_merge;
  if (!range && (m_flags & KeysChanged) != 0) {
    if (orderRuns(false) != NxSuccess) return NxFailure;
    m_flags &= ~KeysChanged;
  }
  std::uint32_t* order = range ? m.rangeOrder : m.order;
  std::uint32_t& active = range ? m.rangeActive : m.active;
  bool& pending = range ? m.rangePending : m.pending;
  if (pending) {
    // Put the run that gave the last record in its place for its next record. Done here rather
    // than at once, so that a failing read never loses a record already handed out.
    std::uint32_t h = order[0];
    std::uint32_t place = 0;
    if (cursorOf(range, h) >= endOf(range, h)) {
      --active;  // exhausted: it leaves the order
    } else if (placeRun(range, order, 1, active, h, &place) != NxSuccess) {
      return NxFailure;
    }
    std::memmove(order, order + 1, (place > 0 ? place - 1 : active) * sizeof(std::uint32_t));
    if (place > 0) order[place - 1] = h;
    pending = false;
  }
  if (active == 0) {
    if (!range) m_outputEnded = true;
    return NxSuccess;
  }
  std::uint32_t h = order[0];
  const unsigned char* rec = runRecord(h, cursorOf(range, h));
  if (rec == nullptr) return NxFailure;
  unsigned char* out = range ? m_rangeRecord : m_previous;
  if (!range) {
    if (equal != nullptr && m_havePrevious) *equal = equalKeys(m_previous, rec);
    m_havePrevious = true;
    m.lastRun = h;
    ++m_readCursor;
  }
  std::memcpy(out, rec, m_recordLength);
  ++(range ? m.runs[h].rangeCursor : m.runs[h].position);
  pending = true;
  *record = out;
  return NxSuccess;
}

NxStatus NxSort::sortRunsOnFile(bool range, std::uint32_t fromKey, bool grouped) {
  Merge& m = *m_merge;
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    Run& run = m.runs[r];
    run.windowFirst = kNone;
    std::uint32_t start = range ? run.rangeStart : 0;
    std::uint32_t end = range ? run.rangeEnd : run.count;
    if (end - start < 2) continue;
    // The run's part is read into the block memory (a run never holds more records than the
    // memory has slots), sorted there and written back to its place.
    std::uint32_t n = end - start;
    if (fileRecords(false, run.first + start, 0, n) != NxSuccess) return NxFailure;
    if (sortSlots(0, n, fromKey, grouped) != NxSuccess) return NxFailure;
    if (fileRecords(true, run.first + start, 0, n) != NxSuccess) return NxFailure;
  }
  for (std::uint32_t r = 0; r < m_runCount; ++r) m.runs[r].windowFirst = kNone;
  if (!range) {
    for (std::uint32_t r = 0; r < m_runCount; ++r) m.runs[r].position = 0;
    m.lastRun = kNone;
  }
  return NxSuccess;
}

NxStatus NxSort::findKeySpilled(const void* key, const void** record) {
  Merge& m = *m_merge;
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    Run& run = m.runs[r];
    // Single records are read into the run's window memory, which is then reloaded.
    run.windowFirst = kNone;
    unsigned char* probe =
        m.heads != nullptr ? m.heads + std::size_t{r} * m_recordLength : slotAddress(r * m.window);
    std::uint32_t low = 0;
    std::uint32_t high = run.count;
    while (low < high) {
      std::uint32_t mid = low + (high - low) / 2;
      if (readRunRecord(r, mid, probe) != NxSuccess) return NxFailure;
      if (compareRecords(probe, key, 0) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    run.position = low;
  }
  m.lastRun = kNone;
  m_readCursor = 0;
  m_havePrevious = false;
  m_outputEnded = false;
  if (orderRuns(false) != NxSuccess) return NxFailure;
  if (m.active == 0) return NxSuccess;
  std::uint32_t h = m.order[0];
  const unsigned char* head = runRecord(h, m.runs[h].position);
  if (head == nullptr) return NxFailure;
  if (compareRecords(head, key, 0) != 0) return NxSuccess;
  return mergeNext(false, record, nullptr);
}

NxStatus NxSort::firstInRangeSpilled(const void** record) {
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    m_merge->runs[r].rangeCursor = m_merge->runs[r].rangeStart;
  }
  if (orderRuns(true) != NxSuccess) return NxFailure;
  return mergeNext(true, record, nullptr);
}

void NxSort::startRangeSpilled() {
  Merge& m = *m_merge;
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    Run& run = m.runs[r];
    run.rangeStart = run.position - (r == m.lastRun && run.position > 0 ? 1 : 0);
    run.rangeEnd = run.rangeStart;
  }
}

void NxSort::endRangeSpilled() {
  Merge& m = *m_merge;
  for (std::uint32_t r = 0; r < m_runCount; ++r) {
    Run& run = m.runs[r];
    run.rangeEnd = run.position;
    if (!m_outputEnded && r == m.lastRun && run.rangeEnd > 0) --run.rangeEnd;
    if (run.rangeEnd < run.rangeStart) run.rangeEnd = run.rangeStart;
  }
}

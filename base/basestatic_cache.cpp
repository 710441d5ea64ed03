// The static cursor's blocks of its cache stores.
#include "basestatic_cache.h"

#include <cstring>

#include "err.h"
#include "ram.h"

namespace {
// This is a write-back cache: read and write split a request at block boundaries and get each
// piece from block, which finds it in memory or replaces the least recently used block of that
// store. Written bytes stay in memory as one changed range per block until replacement or flush
// sends them to the store. allocate must succeed before the first access, because the blocks point
// into its memory. forget drops changes, so flush has to come first if they matter.
constexpr std::uint64_t kLastEnd = 0xFFFFFFFF;  // the end the stores' 32-bit offsets allow
}  // namespace

// Only memory is released; changed ranges not yet flushed do not reach the stores.
BaseStaticCache::~BaseStaticCache() {
  ramFreeIfSet(m_memory);
  ramFreeIfSet(m_value);
  ramFreeIfSet(m_scratch);
}

// May be called again: the block memory is made once, and the value buffers only grow.
NxStatus BaseStaticCache::allocate(std::uint32_t valueSize) {
  if (m_memory == nullptr) {
    m_memory = static_cast<unsigned char*>(
        ramAlloc(std::size_t{kStores} * kBlocksPerStore * kBlockSize));
    if (m_memory == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    for (std::uint32_t s = 0; s < kStores; ++s) {
      for (std::uint32_t b = 0; b < kBlocksPerStore; ++b) {
        // The blocks of one store lie together, so block 0 of store 1 follows the last block of
        // store 0.
        m_blocks[s][b].bytes = m_memory + (std::size_t{s} * kBlocksPerStore + b) * kBlockSize;
      }
    }
  }
  if (m_valueSize < valueSize) {
    if (ramResize(&m_value, valueSize) != NxSuccess ||
        ramResize(&m_scratch, valueSize) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // Recorded only after both buffers have grown, so a failed call is tried again in full next
    // time.
    m_valueSize = valueSize;
  }
  return NxSuccess;
}

NxStatus BaseStaticCache::checkRange(std::uint64_t offset, std::uint64_t n) {
  // A range may end exactly at 0xFFFFFFFF; a single byte at that offset is refused.
  if (offset + n <= kLastEnd) return NxSuccess;
  errPostMessage(TMP_MSG_STORE_FULL);
  return NxFailure;
}

NxStatus BaseStaticCache::writeBack(std::uint32_t store, Block& b) {
  if (b.changedTo <= b.changedFrom) return NxSuccess;
  // Only the changed part is written: a range 100 to 140 sends 40 bytes to start + 100. On failure
  // the range stays, so a later call can retry.
  if (m_stores[store].writeHuge(static_cast<std::uint32_t>(b.start + b.changedFrom),
                                b.bytes + b.changedFrom, b.changedTo - b.changedFrom) !=
      NxSuccess) {
    return NxFailure;
  }
  b.changedFrom = 0;
  b.changedTo = 0;
  return NxSuccess;
}

BaseStaticCache::Block* BaseStaticCache::block(std::uint32_t store, std::uint64_t start) {
  Block* last = m_last[store];
  // The remembered block may since have been reused or dropped, so its start and validity are
  // checked again.
  if (last != nullptr && last->valid && last->start == start) {
    last->lastUse = ++m_clock;
    return last;
  }
  Block* victim = &m_blocks[store][0];
  for (Block& b : m_blocks[store]) {
    if (b.valid && b.start == start) {
      b.lastUse = ++m_clock;
      m_last[store] = &b;
      return &b;
    }
    // An unused block is preferred to any valid one; among valid ones the smallest lastUse loses,
    // so uses 5, 3 and 9 give up the 3. The search goes on because a later block may still be the
    // wanted one.
    if (!b.valid || (victim->valid && b.lastUse < victim->lastUse)) victim = &b;
  }
  // If the old contents cannot be written, the block stays valid and keeps its changes.
  if (victim->valid && writeBack(store, *victim) != NxSuccess) return nullptr;
  // Cleared before loading, so a failed read cannot leave half-loaded bytes under the old start.
  victim->valid = false;
  // Bytes the store never received read as zero; the rest comes from the store.
  NxTmpFile& file = m_stores[store];
  const std::uint64_t end = file.end();
  if (start >= end) {
    std::memset(victim->bytes, 0, kBlockSize);
  } else {
    // The block that reaches the offset limit is read only up to it, and its tail is zeroed.
    const std::uint64_t available = kLastEnd - start;
    const auto n = static_cast<std::uint32_t>(available < kBlockSize ? available : kBlockSize);
    if (file.readHuge(static_cast<std::uint32_t>(start), victim->bytes, n) != NxSuccess) {
      return nullptr;
    }
    if (n < kBlockSize) std::memset(victim->bytes + n, 0, kBlockSize - n);
  }
  victim->start = start;
  victim->changedFrom = 0;
  victim->changedTo = 0;
  victim->valid = true;
  victim->lastUse = ++m_clock;
  m_last[store] = victim;
  return victim;
}

NxStatus BaseStaticCache::read(std::uint32_t store, std::uint64_t offset, void* bytes,
                               std::uint32_t n) {
  if (checkRange(offset, n) != NxSuccess) return NxFailure;
  auto* to = static_cast<unsigned char*>(bytes);
  while (n > 0) {
    const std::uint64_t start = offset - offset % kBlockSize;
    Block* b = block(store, start);
    if (b == nullptr) return NxFailure;
    const auto at = static_cast<std::uint32_t>(offset - start);
    // With 10 bytes left in the block and 25 wanted, this takes 10, and the next round starts at
    // the following block.
    const std::uint32_t chunk = n < kBlockSize - at ? n : kBlockSize - at;
    std::memcpy(to, b->bytes + at, chunk);
    to += chunk;
    offset += chunk;
    n -= chunk;
  }
  return NxSuccess;
}

NxStatus BaseStaticCache::write(std::uint32_t store, std::uint64_t offset, const void* bytes,
                                std::uint32_t n) {
  if (checkRange(offset, n) != NxSuccess) return NxFailure;
  const auto* from = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    const std::uint64_t start = offset - offset % kBlockSize;
    // The block is loaded even for a write, so the bytes around the new ones are right.
    Block* b = block(store, start);
    if (b == nullptr) return NxFailure;
    const auto at = static_cast<std::uint32_t>(offset - start);
    const std::uint32_t chunk = n < kBlockSize - at ? n : kBlockSize - at;
    std::memcpy(b->bytes + at, from, chunk);
    if (b->changedTo <= b->changedFrom) {
      b->changedFrom = at;
      b->changedTo = at + chunk;
    } else {
      // The range grows to cover both writes: 10 to 20 and 50 to 60 become 10 to 60. The gap holds
      // loaded bytes, so writing it back does no harm.
      if (at < b->changedFrom) b->changedFrom = at;
      if (at + chunk > b->changedTo) b->changedTo = at + chunk;
    }
    from += chunk;
    offset += chunk;
    n -= chunk;
  }
  return NxSuccess;
}

NxStatus BaseStaticCache::flush() {
  for (std::uint32_t s = 0; s < kStores; ++s) {
    for (Block& b : m_blocks[s]) {
      // Blocks stay valid after being written. A failure stops here, and the unwritten ranges
      // remain for another flush.
      if (b.valid && writeBack(s, b) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

void BaseStaticCache::forget() {
  for (std::uint32_t s = 0; s < kStores; ++s) {
    for (Block& b : m_blocks[s]) {
      // The memory is kept, but the next access to any block loads it again.
      b.valid = false;
      b.changedFrom = 0;
      b.changedTo = 0;
    }
    m_last[s] = nullptr;
  }
}

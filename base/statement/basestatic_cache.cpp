// The static cursor's blocks of its cache stores.
#include "statement/basestatic_cache.h"

#include <cstring>

#include "errors/err.h"
#include "memory/ram.h"

namespace {
constexpr std::uint64_t kLastEnd = 0xFFFFFFFF;  // the end the stores' 32-bit offsets allow
}  // namespace

// Frees memory without writing anything back, so changes still held in blocks are lost unless
// flush ran first. The stores themselves are not touched.
BaseStaticCache::~BaseStaticCache() {
  ramFreeIfSet(m_memory);
  ramFreeIfSet(m_value);
  ramFreeIfSet(m_scratch);
}

// Can be called again at any time: the block memory is made once, and a failure there leaves
// m_memory null, so the next call tries again.
NxStatus BaseStaticCache::allocate(std::uint32_t valueSize) {
  if (m_memory == nullptr) {
    m_memory =
        static_cast<unsigned char*>(ramAlloc(std::size_t{kStores} * kBlocksPerStore * kBlockSize));
    if (m_memory == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    for (std::uint32_t s = 0; s < kStores; ++s) {
      for (std::uint32_t b = 0; b < kBlocksPerStore; ++b) {
        // Gives each block its fixed slice of the one allocation. Store 1, block 2 starts (1 * 64
        // + 2) = 66 blocks in.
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
    // Recorded after both buffers have grown. If the second resize fails, the old size stands and
    // the next call resizes both again.
    m_valueSize = valueSize;
  }
  return NxSuccess;
}

NxStatus BaseStaticCache::checkRange(std::uint64_t offset, std::uint64_t n) {
  // The sum is taken in 64 bits, so it does not wrap at 4 GiB: offset 0xFFFFFFF0 with 15 bytes
  // ends at 0xFFFFFFFF and passes, with 16 bytes it is refused.
  if (offset + n <= kLastEnd) return NxSuccess;
  errPostMessage(TMP_MSG_STORE_FULL);
  return NxFailure;
}

NxStatus BaseStaticCache::writeBack(std::uint32_t store, Block& b) {
  // An empty range marks an unchanged block, which costs no store operation.
  if (b.changedTo <= b.changedFrom) return NxSuccess;
  // The cast to 32 bits loses nothing, because write marks bytes as changed only after checkRange
  // accepted their offsets.
  if (m_stores[store].tmpWrite(static_cast<std::uint32_t>(b.start + b.changedFrom),
                               b.bytes + b.changedFrom, b.changedTo - b.changedFrom) != NxSuccess) {
    return NxFailure;
  }
  b.changedFrom = 0;
  b.changedTo = 0;
  return NxSuccess;
}

BaseStaticCache::Block* BaseStaticCache::block(std::uint32_t store, std::uint64_t start) {
  // `start` must be a multiple of kBlockSize. Pages 3 and 67 share slot 3, so asking for one
  // evicts the other, and a returned pointer describes its page only until another page takes the
  // slot.
  Block& b = m_blocks[store][(start / kBlockSize) % kBlocksPerStore];
  if (b.valid && b.start == start) return &b;
  if (b.valid && writeBack(store, b) != NxSuccess) return nullptr;
  // Cleared before the buffer is overwritten. If tmpRead then fails, the slot does not pass for
  // its former page with damaged bytes.
  b.valid = false;
  // Bytes the store never received read as zero; the rest comes from the store.
  NxTmpFile& file = m_stores[store];
  if (start >= file.end()) {
    std::memset(b.bytes, 0, kBlockSize);
  } else {
    // Limits the read of the last page to the addressable end. With 2048-byte pages, the page at
    // 0xFFFFF800 has 2047 bytes available, and its final byte is zeroed below.
    const std::uint64_t available = kLastEnd - start;
    const auto n = static_cast<std::uint32_t>(available < kBlockSize ? available : kBlockSize);
    if (file.tmpRead(static_cast<std::uint32_t>(start), b.bytes, n) != NxSuccess) return nullptr;
    if (n < kBlockSize) std::memset(b.bytes + n, 0, kBlockSize - n);
  }
  b.start = start;
  b.changedFrom = 0;
  b.changedTo = 0;
  b.valid = true;
  return &b;
}

template <typename Copy>
NxStatus BaseStaticCache::eachBlock(std::uint32_t store, std::uint64_t offset, std::uint32_t n,
                                    Copy copy) {
  // The whole range is checked before the first copy, so a range that is too long changes nothing.
  // A block that fails later leaves the earlier pieces copied.
  if (checkRange(offset, n) != NxSuccess) return NxFailure;
  std::uint32_t done = 0;
  while (done < n) {
    const std::uint64_t start = offset - offset % kBlockSize;
    Block* b = block(store, start);
    if (b == nullptr) return NxFailure;
    const auto at = static_cast<std::uint32_t>(offset - start);
    // Takes what is left of the request or of the block, whichever is smaller. With 2048-byte
    // blocks, 100 bytes at offset 2000 become 48 bytes at 2000 and 52 at the start of the next
    // block.
    const std::uint32_t chunk = n - done < kBlockSize - at ? n - done : kBlockSize - at;
    copy(*b, at, done, chunk);
    offset += chunk;
    done += chunk;
  }
  return NxSuccess;
}

NxStatus BaseStaticCache::read(std::uint32_t store, std::uint64_t offset, void* bytes,
                               std::uint32_t n) {
  auto* to = static_cast<unsigned char*>(bytes);
  return eachBlock(store, offset, n,
                   [to](Block& b, std::uint32_t at, std::uint32_t done, std::uint32_t chunk) {
                     std::memcpy(to + done, b.bytes + at, chunk);
                   });
}

NxStatus BaseStaticCache::write(std::uint32_t store, std::uint64_t offset, const void* bytes,
                                std::uint32_t n) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  return eachBlock(store, offset, n,
                   [from](Block& b, std::uint32_t at, std::uint32_t done, std::uint32_t chunk) {
                     std::memcpy(b.bytes + at, from + done, chunk);
                     if (b.changedTo <= b.changedFrom) {
                       b.changedFrom = at;
                       b.changedTo = at + chunk;
                     } else {
                       // One range covers all changes: writes to [10, 20) and [50, 60) give [10,
                       // 60). The bytes between are right to write back because block() loaded the
                       // page before the copy.
                       b.changedFrom = at < b.changedFrom ? at : b.changedFrom;
                       b.changedTo = at + chunk > b.changedTo ? at + chunk : b.changedTo;
                     }
                   });
}

NxStatus BaseStaticCache::flush() {
  for (std::uint32_t s = 0; s < kStores; ++s) {
    for (Block& b : m_blocks[s]) {
      // Written blocks stay valid and keep serving reads. The first failure ends the flush, and a
      // later call skips the blocks already written.
      if (b.valid && writeBack(s, b) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

void BaseStaticCache::forget() {
  for (std::uint32_t s = 0; s < kStores; ++s) {
    for (Block& b : m_blocks[s]) {
      // Without this, reads would still be answered with bytes from before the truncation. The
      // block memory itself is kept for reuse.
      b.valid = false;
      b.changedFrom = 0;
      b.changedTo = 0;
    }
  }
}

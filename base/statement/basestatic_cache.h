// The static cursor's pages in memory: pages of each of the statement's four cache stores
// (lengths, offsets, types, values) kept outside the stores, so that filling the cache and
// reading the rows of a rowset cost a memory copy per cell instead of a locked store operation
// per cell, and a rowset's pages stay in memory while it is read.
//
// A block is one store page (kBlockSize bytes at a multiple of it); each store keeps up to
// kBlocksPerStore of them, page p in slot p mod kBlocksPerStore, so the consecutive pages that a
// rowset's cells and values occupy stay in memory together. Changed bytes go to the store when
// their block leaves memory or at flush, so the store's contents and page format are those of
// writing every cell straight to it. Memory is fixed (half a MiB), whatever the size of the
// result.
//
// Offsets are those of the stores (32-bit): an access that would reach beyond the last
// addressable byte fails with the store's message 2714, so that nothing wraps. Failures of the
// stores are posted by them; the block that could not be written back stays changed in memory.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"
#include "tempstore/tmp.h"

class BaseStaticCache {
 public:
  static constexpr std::uint32_t kBlockSize = NxTmpFile::kPageSize;
  static constexpr std::uint32_t kBlocksPerStore = 64;
  static constexpr std::uint32_t kStores = 4;

  // Over the statement's four stores (not owned). Nothing is allocated until allocate.
  explicit BaseStaticCache(NxTmpFile* stores) : m_stores(stores) {}
  ~BaseStaticCache();
  BaseStaticCache(const BaseStaticCache&) = delete;
  BaseStaticCache& operator=(const BaseStaticCache&) = delete;

  // Makes the block memory and two buffers of `valueSize` bytes, for a value and for its form
  // while it is converted (kept when already that large). NxFailure with the memory error
  // posted.
  NxStatus allocate(std::uint32_t valueSize);
  // Reads or writes n bytes of store `store` at `offset` through the blocks.
  NxStatus read(std::uint32_t store, std::uint64_t offset, void* bytes, std::uint32_t n);
  NxStatus write(std::uint32_t store, std::uint64_t offset, const void* bytes, std::uint32_t n);
  // Writes every changed block to its store.
  NxStatus flush();
  // Forgets every block without writing it (the stores were truncated).
  void forget();

  unsigned char* valueBuffer() const { return m_value; }
  unsigned char* scratchBuffer() const { return m_scratch; }
  std::uint32_t valueSize() const { return m_valueSize; }

 private:
  struct Block {
    std::uint64_t start = 0;
    std::uint32_t changedFrom = 0;  // the changed bytes [changedFrom, changedTo) of the block
    std::uint32_t changedTo = 0;
    bool valid = false;
    unsigned char* bytes = nullptr;
  };

  // Walks [offset, offset + n) of `store` block by block: copy(block, offset in it, bytes done,
  // chunk) for each piece.
  template <typename Copy>
  NxStatus eachBlock(std::uint32_t store, std::uint64_t offset, std::uint32_t n, Copy copy);
  // The block of `store` that holds `start`, brought into memory; null on failure.
  Block* block(std::uint32_t store, std::uint64_t start);
  NxStatus writeBack(std::uint32_t store, Block& b);
  static NxStatus checkRange(std::uint64_t offset, std::uint64_t n);

  NxTmpFile* m_stores;
  unsigned char* m_memory = nullptr;   // ramAlloc: every block's bytes
  unsigned char* m_value = nullptr;    // ramAlloc
  unsigned char* m_scratch = nullptr;  // ramAlloc
  std::uint32_t m_valueSize = 0;
  Block m_blocks[kStores][kBlocksPerStore];
};

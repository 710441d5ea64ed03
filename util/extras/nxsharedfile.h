// NxSharedFile: a growable byte stream kept in 4096-byte blocks of a temporary-file store that
// it shares with other users of the store; several streams can live in one store, each knowing
// its own blocks.
//
// Stream byte b lies in block b / 4096 at b % 4096; a stream has at most 65536 blocks (256 MiB).
// A block is zero-filled when the stream takes it, so bytes never written read as 0, whatever the
// store held there before. A read must stay within the stream's blocks (message 1546). A write
// may start anywhere in the blocks or in the block right behind them, and takes blocks at the end
// as it needs them; a write that would leave a whole block untaken in between is refused (1547),
// and so is one beyond the largest stream (1548). A write of 0 bytes at the end takes a block.
// A write that fails part way keeps what it wrote.
//
// The store is not owned and must outlive the stream. The stream has no lock of its own (the
// store's lock guards each store operation); one thread at a time per stream.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "tempstore/tmp.h"

enum NxSharedFileMessage : std::uint16_t {
  SHARED_MSG_READ_PAST_END = 1546,  // "%n1": the offset
  SHARED_MSG_WRITE_GAP = 1547,      // "%n1": the offset
  SHARED_MSG_TOO_LARGE = 1548
};

class DRVUTIL_API NxSharedFile : public NxObject {
 public:
  static constexpr std::uint32_t kBlockSize = 4096;
  static constexpr std::uint32_t kMaxBlocks = 65536;

  explicit NxSharedFile(NxTmpFile* store) : m_store(store) {}
  // truncate(), then the block list goes.
  ~NxSharedFile() override;
  NxSharedFile(const NxSharedFile&) = delete;
  NxSharedFile& operator=(const NxSharedFile&) = delete;

  NxStatus read(std::uint32_t offset, void* destination, std::uint32_t length);
  NxStatus write(std::uint32_t offset, const void* source, std::uint32_t length);
  // Gives every block back to the store and empties the block list.
  void truncate();

  std::uint32_t blockCount() const { return m_blocks.count(); }
  // The store offset of block k (below the count).
  std::uint32_t blockOffset(std::uint32_t k) const { return m_blocks.at(k); }
  NxTmpFile* store() const { return m_store; }

 private:
  NxStatus takeBlock();

  NxTmpFile* m_store;
  NxArrayU32 m_blocks;
};

/*
 * Maps a continuous stream onto scattered store blocks: entry k of the block list holds the store
 * offset of the stream's k-th block. Reads and writes split their range at block borders and
 * translate each piece through that list. Only a write lengthens the list, one block at a time
 * through takeBlock, and truncate hands the blocks back.
 */
#include "extras/nxsharedfile.h"

#include "errors/err.h"

namespace {

const unsigned char kZeros[NxSharedFile::kBlockSize] = {};

}  // namespace

NxSharedFile::~NxSharedFile() { truncate(); }

void NxSharedFile::truncate() {
  for (std::uint32_t k = m_blocks.count(); k-- > 0;)
    m_store->tmpFreeSpace(m_blocks.at(k), kBlockSize);
  m_blocks.shrink(0);
}

NxStatus NxSharedFile::takeBlock() {
  if (m_blocks.count() >= kMaxBlocks) {
    errPostMessage(SHARED_MSG_TOO_LARGE);
    return NxFailure;
  }
  std::uint32_t offset = 0;
  if (m_store->tmpFindSpace(kBlockSize, &offset) != NxSuccess) return NxFailure;
  // Space the store hands out again may hold another stream's bytes.
  if (m_store->tmpWrite(offset, kZeros, kBlockSize) != NxSuccess) {
    m_store->tmpFreeSpace(offset, kBlockSize);
    return NxFailure;
  }
  // The block is listed last, after its zeros are written, so a failed step only has to return the
  // space and the stream stays as it was.
  if (m_blocks.addAtIndex(offset, m_blocks.count()) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    m_store->tmpFreeSpace(offset, kBlockSize);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxSharedFile::read(std::uint32_t offset, void* destination, std::uint32_t length) {
  // The sum is taken in 64 bits, so an offset near 4 GiB cannot wrap round and pass the check.
  const std::uint64_t end = std::uint64_t{offset} + length;
  if (end > std::uint64_t{m_blocks.count()} * kBlockSize) {
    errPostMessage(SHARED_MSG_READ_PAST_END) << offset;
    return NxFailure;
  }
  auto* to = static_cast<unsigned char*>(destination);
  std::uint32_t block = offset / kBlockSize;
  std::uint32_t inBlock = offset % kBlockSize;
  // Reading 4000 bytes at 5000 takes 3192 from block 1 at 904, then 808 from block 2 at 0.
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t n =
        length - done < kBlockSize - inBlock ? length - done : kBlockSize - inBlock;
    if (m_store->tmpRead(m_blocks.at(block) + inBlock, to + done, n) != NxSuccess) return NxFailure;
    done += n;
    ++block;
    inBlock = 0;
  }
  return NxSuccess;
}

NxStatus NxSharedFile::write(std::uint32_t offset, const void* source, std::uint32_t length) {
  std::uint32_t block = offset / kBlockSize;
  if (block > m_blocks.count()) {
    errPostMessage(SHARED_MSG_WRITE_GAP) << offset;
    return NxFailure;
  }
  const std::uint64_t end = std::uint64_t{offset} + length;
  if (end > std::uint64_t{kMaxBlocks} * kBlockSize) {
    errPostMessage(SHARED_MSG_TOO_LARGE);
    return NxFailure;
  }
  const auto* from = static_cast<const unsigned char*>(source);
  std::uint32_t inBlock = offset % kBlockSize;
  std::uint32_t done = 0;
  // The body runs once even for length 0, which is how an empty write at the end takes a block.
  do {
    if (block == m_blocks.count() && takeBlock() != NxSuccess) return NxFailure;
    const std::uint32_t n =
        length - done < kBlockSize - inBlock ? length - done : kBlockSize - inBlock;
    if (n != 0 && m_store->tmpWrite(m_blocks.at(block) + inBlock, from + done, n) != NxSuccess)
      return NxFailure;
    done += n;
    ++block;
    inBlock = 0;
  } while (done < length);
  return NxSuccess;
}

// The shared paged file: block boundaries, the end of the stream, two streams in one store, reuse
// of freed blocks, and random writes and reads against a byte vector.
#include "extras/nxsharedfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bos_fixture.h"

namespace {

class NxSharedFileTest : public bostest::TempDirTest {};

std::vector<unsigned char> bytes(std::size_t n, unsigned seed) {
  std::vector<unsigned char> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 31);
  return b;
}

std::vector<unsigned char> readBack(NxSharedFile& file, std::uint32_t offset, std::uint32_t n) {
  std::vector<unsigned char> out(n, 0xEE);
  EXPECT_EQ(file.read(offset, out.data(), n), NxSuccess);
  return out;
}

TEST_F(NxSharedFileTest, AWriteAcrossABlockBoundaryTakesTwoBlocks) {
  NxTmpFile store;
  NxSharedFile file(&store);
  const auto ten = bytes(10, 1);
  ASSERT_EQ(file.write(4090, ten.data(), 10), NxSuccess);
  ASSERT_EQ(file.blockCount(), 2u);
  // Six bytes at the end of the first block, four at the start of the second.
  std::vector<unsigned char> first(6), second(4);
  ASSERT_EQ(store.tmpRead(file.blockOffset(0) + 4090, first.data(), 6), NxSuccess);
  ASSERT_EQ(store.tmpRead(file.blockOffset(1), second.data(), 4), NxSuccess);
  EXPECT_EQ(first, std::vector<unsigned char>(ten.begin(), ten.begin() + 6));
  EXPECT_EQ(second, std::vector<unsigned char>(ten.begin() + 6, ten.end()));
  EXPECT_EQ(readBack(file, 4090, 10), ten);
  // Bytes never written read as 0.
  EXPECT_EQ(readBack(file, 0, 4090), std::vector<unsigned char>(4090, 0));
}

TEST_F(NxSharedFileTest, TheEndOfTheStream) {
  NxTmpFile store;
  NxSharedFile file(&store);
  std::vector<unsigned char> buffer(8192);
  EXPECT_EQ(file.read(0, buffer.data(), 0), NxSuccess);  // nothing from nothing
  EXPECT_EQ(file.read(0, buffer.data(), 1), NxFailure);
  EXPECT_EQ(errors.only(), SHARED_MSG_READ_PAST_END);
  ASSERT_EQ(file.write(0, buffer.data(), 0), NxSuccess);  // 0 bytes at the end: a block
  EXPECT_EQ(file.blockCount(), 1u);
  EXPECT_EQ(file.read(0, buffer.data(), 4096), NxSuccess);  // exactly to the end
  errors.clear();
  EXPECT_EQ(file.read(1, buffer.data(), 4096), NxFailure);        // one byte past it
  EXPECT_EQ(file.read(0xFFFFFFFF, buffer.data(), 2), NxFailure);  // no wrap of offset + length
  EXPECT_EQ(errors.numbers(), (std::vector<int>{1546, 1546}));
  // A write may start in the block right behind the end, not further.
  errors.clear();
  ASSERT_EQ(file.write(4096 + 4095, buffer.data(), 1), NxSuccess);
  EXPECT_EQ(file.blockCount(), 2u);
  EXPECT_EQ(file.write(3 * 4096, buffer.data(), 1), NxFailure);
  EXPECT_EQ(errors.only(), SHARED_MSG_WRITE_GAP);
  EXPECT_EQ(file.blockCount(), 2u);
  ASSERT_EQ(file.write(2 * 4096, buffer.data(), 4096), NxSuccess);  // ends at a boundary
  EXPECT_EQ(file.blockCount(), 3u);
}

TEST_F(NxSharedFileTest, AWritePastTheLargestStreamIsRefused) {
  NxTmpFile store;
  NxSharedFile file(&store);
  const std::uint32_t largest = NxSharedFile::kMaxBlocks * NxSharedFile::kBlockSize;
  unsigned char byte = 1;
  // Refused before anything is taken: no block, no byte.
  EXPECT_EQ(file.write(0, &byte, largest + 1), NxFailure);
  EXPECT_EQ(errors.only(), SHARED_MSG_TOO_LARGE);
  EXPECT_EQ(file.blockCount(), 0u);
  EXPECT_EQ(store.end(), 1u);
}

TEST_F(NxSharedFileTest, TwoStreamsInOneStoreAndTheReuseOfFreedBlocks) {
  NxTmpFile store;
  NxSharedFile a(&store), b(&store);
  const auto da = bytes(3 * 4096, 5), db = bytes(2 * 4096 + 100, 9);
  // Interleaved, so their blocks alternate in the store.
  for (std::uint32_t at = 0; at < 3 * 4096; at += 4096) {
    ASSERT_EQ(a.write(at, da.data() + at, 4096), NxSuccess);
    if (at < db.size()) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(4096, db.size() - at));
      ASSERT_EQ(b.write(at, db.data() + at, n), NxSuccess);
    }
  }
  EXPECT_EQ(readBack(a, 0, 3 * 4096), da);
  EXPECT_EQ(readBack(b, 0, static_cast<std::uint32_t>(db.size())), db);
  std::vector<std::uint32_t> freed;
  for (std::uint32_t k = 0; k < a.blockCount(); ++k) freed.push_back(a.blockOffset(k));
  a.truncate();
  EXPECT_EQ(a.blockCount(), 0u);
  EXPECT_EQ(readBack(b, 0, static_cast<std::uint32_t>(db.size())), db);
  // b grows into a's old blocks, which read as 0 where b has not written.
  const std::uint32_t end = store.end();
  const auto more = bytes(10, 3);
  ASSERT_EQ(b.write(3 * 4096, more.data(), 10), NxSuccess);
  EXPECT_NE(std::find(freed.begin(), freed.end(), b.blockOffset(3)), freed.end());
  EXPECT_EQ(store.end(), end);
  auto tail = readBack(b, 3 * 4096, 4096);
  EXPECT_EQ(std::vector<unsigned char>(tail.begin(), tail.begin() + 10), more);
  EXPECT_EQ(std::vector<unsigned char>(tail.begin() + 10, tail.end()),
            std::vector<unsigned char>(4086, 0));
  b.truncate();
  ASSERT_EQ(a.write(0, more.data(), 10), NxSuccess);  // a fresh block after truncation
  EXPECT_EQ(a.blockCount(), 1u);
  EXPECT_EQ(readBack(a, 0, 10), more);
}

TEST_F(NxSharedFileTest, RandomWritesAndReadsAgainstAByteVector) {
  NxTmpFile store(8192);  // a small cache, so pages go to the file and back
  NxSharedFile file(&store), other(&store);
  std::vector<unsigned char> model;
  std::uint32_t blocks = 0;  // what the stream must hold
  std::mt19937 rng(777);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::uint32_t span = blocks * 4096;
    if (rng() % 3 != 0) {
      const std::uint32_t at = static_cast<std::uint32_t>(rng() % (span + 4096));
      const std::uint32_t n = static_cast<std::uint32_t>(rng() % 9000);
      const auto data = bytes(n, static_cast<unsigned>(rng()));
      ASSERT_EQ(file.write(at, data.data(), n), NxSuccess);
      if (model.size() < std::size_t{at} + n) model.resize(std::size_t{at} + n, 0);
      blocks = std::max(blocks, (at + n + 4095) / 4096);
      if (n == 0 && at / 4096 == blocks) ++blocks;  // an empty write at the end takes a block
      std::copy(data.begin(), data.end(), model.begin() + at);
      // Another stream takes blocks in between.
      ASSERT_EQ(other.write(other.blockCount() * 4096, data.data(), std::min(n, 100u)), NxSuccess);
      if (rng() % 50 == 0) other.truncate();
    } else if (span > 0) {
      const std::uint32_t at = static_cast<std::uint32_t>(rng() % span);
      const std::uint32_t n = static_cast<std::uint32_t>(rng() % (span - at + 1));
      std::vector<unsigned char> want(n, 0);
      for (std::uint32_t j = 0; j < n; ++j) {
        if (at + j < model.size()) want[j] = model[at + j];
      }
      ASSERT_EQ(readBack(file, at, n), want);
    }
    ASSERT_EQ(file.blockCount(), blocks);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

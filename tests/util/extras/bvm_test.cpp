// Buffered file pages: sharing the cache, reads across pages and past the cached range, eviction,
// writes through the cache, writes with a gap, handles reused after a close, and random reads and
// writes of two files against byte vectors.
#include "extras/bvm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bos_fixture.h"
#include "threads/mds.h"

namespace {

constexpr std::uint32_t kPage = BvmCache::kPageSize;

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
  std::vector<unsigned char> b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<unsigned char>(seed * 7 + i * 13 + i / 251);
  return b;
}

class BvmTest : public bostest::TempDirTest {
 protected:
  void TearDown() override {
    for (BosFileHandle h : open_) bosFileClose(h);
    while (mdsGetPerTaskData(PTD_PAGE_CACHE) != nullptr)
      bvmTerm(static_cast<BvmCache*>(mdsGetPerTaskData(PTD_PAGE_CACHE)));
  }
  // A file holding `contents`, open read-write.
  BosFileHandle file(const std::string& name, const std::vector<unsigned char>& contents) {
    const std::string path = dir / name;
    BosFileHandle h = 0;
    EXPECT_EQ(bosFileOpen(path.c_str(), BOS_OPEN_CREATE | BOS_OPEN_READWRITE, &h), NxSuccess);
    if (!contents.empty()) {
      EXPECT_EQ(bosFileWrite(h, 0, contents.data(), static_cast<std::uint32_t>(contents.size())),
                NxSuccess);
    }
    open_.push_back(h);
    return h;
  }
  void forget(BosFileHandle h) { open_.erase(std::find(open_.begin(), open_.end(), h)); }
  std::vector<unsigned char> read(BvmCache* cache, BosFileHandle h, std::uint64_t at,
                                  std::uint32_t n, VmHintType hint = VM_HINT_EVICT) {
    std::vector<unsigned char> out(n, 0xEE);
    std::uint32_t got = 0;
    EXPECT_EQ(bvmFileRead(cache, h, at, out.data(), n, &got, hint), NxSuccess);
    out.resize(got);
    return out;
  }
  std::vector<BosFileHandle> open_;
};

TEST_F(BvmTest, OneCacheIsSharedThroughItsUseCount) {
  BvmCache* first = bvmInit(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_pageLimit, 16u);
  EXPECT_EQ(bvmInit(50), first);  // shared: the block count is not looked at again
  EXPECT_EQ(first->m_useCount, 2u);
  EXPECT_EQ(mdsGetPerTaskData(PTD_PAGE_CACHE), first);
  bvmTerm(first);
  EXPECT_EQ(mdsGetPerTaskData(PTD_PAGE_CACHE), first);
  bvmTerm(first);
  EXPECT_EQ(mdsGetPerTaskData(PTD_PAGE_CACHE), nullptr);
  EXPECT_EQ(bvmInit(8192), nullptr);
  EXPECT_EQ(errors.only(), BVM_MSG_TOO_MANY_BLOCKS);
  BvmCache* largest = bvmInit(8191);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->m_pageLimit, 65528u);
  bvmTerm(largest);
  ramTestFailNth(2);  // the record, then its descriptors
  EXPECT_EQ(bvmInit(1), nullptr);
  ramTestFailNth(0);
  EXPECT_EQ(mdsGetPerTaskData(PTD_PAGE_CACHE), nullptr);
}

TEST_F(BvmTest, ReadsAcrossPagesAtTheLastPageAndPastTheCachedRange) {
  const auto contents = pattern(2 * kPage + 100, 1);
  BosFileHandle h = file("a", contents);
  BvmCache* cache = bvmInit(1);
  ASSERT_NE(cache, nullptr);
  // 100 bytes from 42 before the end of page 0: 42 from it, 58 from page 1.
  auto got = read(cache, h, kPage - 42, 100);
  EXPECT_EQ(got, std::vector<unsigned char>(contents.begin() + kPage - 42,
                                            contents.begin() + kPage + 58));
  EXPECT_EQ(cache->m_pageLoads, 2u);
  EXPECT_EQ(cache->m_hits, 2u);
  EXPECT_EQ(read(cache, h, kPage - 42, 100), got);
  EXPECT_EQ(cache->m_pageLoads, 2u);  // served from the cache
  EXPECT_EQ(cache->m_hits, 4u);
  // The last page holds 100 bytes: a longer read returns those and stops.
  got = read(cache, h, 2 * kPage, 500);
  EXPECT_EQ(got, std::vector<unsigned char>(contents.begin() + 2 * kPage, contents.end()));
  EXPECT_EQ(read(cache, h, 2 * kPage + 100, 10).size(), 0u);  // at the end: nothing
  // Offset 0x20000000 (a sparse file) goes straight to the file.
  const std::uint64_t far = BvmCache::kUncachedFrom;
  ASSERT_EQ(bosFileSize(h, static_cast<std::int64_t>(far) + 100), NxSuccess);
  const auto tail = pattern(100, 9);
  ASSERT_EQ(bosFileWrite(h, static_cast<std::int64_t>(far), tail.data(), 100), NxSuccess);
  const std::uint64_t loads = cache->m_pageLoads, direct = cache->m_directReads;
  EXPECT_EQ(read(cache, h, far, 100), tail);
  EXPECT_EQ(cache->m_pageLoads, loads);
  EXPECT_EQ(cache->m_directReads, direct + 1);
  // The page just below it is cached as usual.
  EXPECT_EQ(read(cache, h, far - 10, 10), std::vector<unsigned char>(10, 0));
  EXPECT_EQ(cache->m_pageLoads, loads + 1);
}

TEST_F(BvmTest, TheLeastRecentlyUsedPageGoesAndHintOneReadsPastAFullCache) {
  const auto contents = pattern(12 * kPage, 2);
  BosFileHandle h = file("lru", contents);
  BvmCache* cache = bvmInit(1);  // 8 pages
  for (std::uint32_t p = 0; p < 8; ++p) read(cache, h, std::uint64_t{p} * kPage, 16);
  EXPECT_EQ(cache->m_pagesAllocated, 8u);
  read(cache, h, 0, 16);  // page 0 used again: page 1 is now the oldest
  EXPECT_EQ(cache->m_pageLoads, 8u);
  // A ninth page with hint 1: no eviction, the bytes come from the file.
  EXPECT_EQ(
      read(cache, h, 8 * kPage, 16, VM_HINT_NO_EVICT),
      std::vector<unsigned char>(contents.begin() + 8 * kPage, contents.begin() + 8 * kPage + 16));
  EXPECT_EQ(cache->m_evictions, 0u);
  EXPECT_EQ(cache->m_directReads, 1u);
  // With hint 0 page 1 is evicted.
  read(cache, h, 8 * kPage, 16);
  EXPECT_EQ(cache->m_evictions, 1u);
  EXPECT_EQ(cache->m_pageLoads, 9u);
  read(cache, h, 0, 16);
  EXPECT_EQ(cache->m_pageLoads, 9u);  // page 0 stayed
  read(cache, h, kPage, 16);
  EXPECT_EQ(cache->m_pageLoads, 10u);  // page 1 had gone
  // A cache without pages reads everything from the file.
  bvmTerm(cache);
  BvmCache* none = bvmInit(0);
  EXPECT_EQ(read(none, h, 5, 10),
            std::vector<unsigned char>(contents.begin() + 5, contents.begin() + 15));
  EXPECT_EQ(none->m_pageLoads, 0u);
}

TEST_F(BvmTest, WritesReachTheFileAndTheCachedPages) {
  auto contents = pattern(2 * kPage, 3);
  BosFileHandle h = file("w", contents);
  BvmCache* cache = bvmInit(1);
  read(cache, h, 0, 2 * kPage);  // both pages cached
  const auto data = pattern(300, 4);
  ASSERT_EQ(bvmFileWrite(cache, h, kPage - 100, data.data(), 300), NxSuccess);
  std::copy(data.begin(), data.end(), contents.begin() + kPage - 100);
  const std::uint64_t direct = cache->m_directReads;
  EXPECT_EQ(read(cache, h, 0, 2 * kPage), contents);
  EXPECT_EQ(cache->m_directReads, direct);  // from the updated pages
  std::vector<unsigned char> onDisk(2 * kPage);
  std::uint32_t got = 0;
  ASSERT_EQ(bosFileRead(h, 0, onDisk.data(), 2 * kPage, &got), NxSuccess);
  EXPECT_EQ(onDisk, contents);
  // Appending right at the valid end of the last page extends it.
  const auto more = pattern(50, 5);
  BosFileHandle s = file("short", pattern(100, 6));
  read(cache, s, 0, 100);
  ASSERT_EQ(bvmFileWrite(cache, s, 100, more.data(), 50), NxSuccess);
  auto expected = pattern(100, 6);
  expected.insert(expected.end(), more.begin(), more.end());
  const std::uint64_t hits = cache->m_hits;
  EXPECT_EQ(read(cache, s, 0, 150), expected);
  EXPECT_EQ(cache->m_hits, hits + 1);
}

TEST_F(BvmTest, AWriteBehindTheValidEndNeverMakesOtherBytesValid) {
  BvmCache* cache = bvmInit(1);
  // Fill every page buffer with another file's bytes, then free them again.
  BosFileHandle other = file("other", std::vector<unsigned char>(8 * kPage, 0xAA));
  for (std::uint32_t p = 0; p < 8; ++p) read(cache, other, std::uint64_t{p} * kPage, 1);
  ASSERT_EQ(bvmFlush(cache, other), NxSuccess);
  BosFileHandle h = file("gap", pattern(100, 7));
  read(cache, h, 0, 100);  // page 0 cached with 100 valid bytes, in a buffer full of 0xAA
  const auto data = pattern(10, 8);
  ASSERT_EQ(bvmFileWrite(cache, h, 200, data.data(), 10), NxSuccess);
  auto want = pattern(100, 7);
  want.resize(200, 0);  // the file's hole reads as zeros
  want.insert(want.end(), data.begin(), data.end());
  EXPECT_EQ(read(cache, h, 0, 210), want);
}

TEST_F(BvmTest, PagesOfAClosedFileAreNeverServedForTheNextFileOnItsHandle) {
  BvmCache* cache = bvmInit(1);
  for (bool throughTheCache : {true, false}) {
    SCOPED_TRACE(throughTheCache ? "bvmFileClose" : "bosFileClose");
    BosFileHandle a = file("first", pattern(kPage, 10));
    EXPECT_EQ(read(cache, a, 0, 64), pattern(64, 10));
    forget(a);
    ASSERT_EQ(throughTheCache ? bvmFileClose(cache, a) : bosFileClose(a), NxSuccess);
    BosFileHandle b = file("second", pattern(kPage, 11));
    ASSERT_EQ(b, a) << "the system gives the lowest free descriptor again";
    EXPECT_EQ(read(cache, b, 0, 64), pattern(64, 11));
    forget(b);
    ASSERT_EQ(bvmFileClose(cache, b), NxSuccess);
  }
  EXPECT_EQ(bvmFileClose(cache, 0), NxSuccess);
}

TEST_F(BvmTest, RandomReadsAndWritesOfTwoFilesAgainstByteVectors) {
  BvmCache* cache = bvmInit(1);  // 8 pages for two files: eviction all the time
  std::vector<unsigned char> model[2] = {pattern(5 * kPage + 17, 20), pattern(3 * kPage, 21)};
  BosFileHandle h[2] = {file("m0", model[0]), file("m1", model[1])};
  const std::string names[2] = {"m0", "m1"};
  std::mt19937 rng(99);
  for (int i = 0; i < 4000; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const int f = static_cast<int>(rng() % 2);
    std::vector<unsigned char>& m = model[f];
    const std::uint64_t at = rng() % (m.size() + 3 * kPage);
    const std::uint32_t n = static_cast<std::uint32_t>(rng() % (2 * kPage + 10));
    switch (rng() % 5) {
      case 0:
      case 1: {
        const auto data = pattern(n, static_cast<unsigned>(rng()));
        ASSERT_EQ(bvmFileWrite(cache, h[f], at, data.data(), n), NxSuccess);
        if (n == 0) break;
        if (m.size() < at + n) m.resize(at + n, 0);
        std::copy(data.begin(), data.end(), m.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 2:
      case 3: {
        std::vector<unsigned char> want;
        if (at < m.size())
          want.assign(
              m.begin() + static_cast<std::ptrdiff_t>(at),
              m.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(m.size(), at + n)));
        ASSERT_EQ(read(cache, h[f], at, n, rng() % 4 == 0 ? VM_HINT_NO_EVICT : VM_HINT_EVICT),
                  want);
        break;
      }
      case 4: {
        // Closed, plainly or through the cache, and opened again: likely on the same number.
        forget(h[f]);
        ASSERT_EQ(rng() % 2 == 0 ? bosFileClose(h[f]) : bvmFileClose(cache, h[f]), NxSuccess);
        const std::string path = dir / names[f];
        ASSERT_EQ(bosFileOpen(path.c_str(), BOS_OPEN_READWRITE, &h[f]), NxSuccess);
        open_.push_back(h[f]);
        break;
      }
    }
  }
  EXPECT_GT(cache->m_evictions, 0u);
  EXPECT_GT(cache->m_hits, 0u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

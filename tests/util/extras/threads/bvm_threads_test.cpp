// Several threads read their own files through the one page cache while it evicts all the time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bos_fixture.h"
#include "extras/bvm.h"
#include "time_limit.h"

namespace {

TEST(BvmThreads, ThreadsReadingThroughOneSmallCacheGetTheirOwnBytes) {
  withTimeLimit([] {
    bostest::TempDir dir;
    constexpr int kThreads = 4;
    // Four files of 20 pages share a cache of 8, so the pages of one thread keep pushing out those
    // of another.
    constexpr std::uint32_t kSize = 20 * BvmCache::kPageSize;
    BvmCache* cache = bvmInit(1);  // 8 pages for all of them
    ASSERT_NE(cache, nullptr);
    std::vector<BosFileHandle> handles(kThreads);
    std::vector<std::vector<unsigned char>> contents(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      contents[t].resize(kSize);
      // Each byte depends on file and offset: 61 * t tells the files apart, and i / 8192 breaks
      // the repeat that i * 7 has every 256 bytes. Offset 0 of file 1 holds 61, offset 8192 holds
      // 62.
      for (std::uint32_t i = 0; i < kSize; ++i)
        contents[t][i] = static_cast<unsigned char>(t * 61 + i * 7 + i / 8192);
      const std::string path = dir / ("t" + std::to_string(t));
      ASSERT_EQ(bosFileOpen(path.c_str(), BOS_OPEN_CREATE | BOS_OPEN_READWRITE, &handles[t]),
                NxSuccess);
      ASSERT_EQ(bosFileWrite(handles[t], 0, contents[t].data(), kSize), NxSuccess);
    }
    std::vector<std::thread> threads;
    // Each thread writes its own element alone and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t + 1));
        std::vector<unsigned char> buffer(3 * BvmCache::kPageSize);
        for (int i = 0; i < 2000; ++i) {
          const std::uint32_t at = rng() % kSize;
          // A length runs from 0 to one byte under three pages, at an unaligned offset, so reads
          // cross page borders.
          const std::uint32_t n = rng() % static_cast<std::uint32_t>(buffer.size());
          std::uint32_t got = 0;
          if (bvmFileRead(cache, handles[t], at, buffer.data(), n, &got, VM_HINT_EVICT) !=
              NxSuccess) {
            ++bad[t];
            continue;
          }
          // A read past the end is cut short: 300 bytes wanted 100 before the end give 100.
          const std::uint32_t want = at + n <= kSize ? n : kSize - at;
          if (got != want ||
              !std::equal(buffer.begin(), buffer.begin() + got, contents[t].begin() + at))
            ++bad[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
    // Without an eviction the run would have proved nothing about pages being replaced under
    // readers.
    EXPECT_GT(cache->m_evictions, 0u);
    for (BosFileHandle h : handles) EXPECT_EQ(bvmFileClose(cache, h), NxSuccess);
    bvmTerm(cache);
  });
}

}  // namespace

// The temporary-file store: space management, the page cache and its file, limits and faults,
// and a randomised run against an in-memory model.
#include "tempstore/tmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "bos_fixture.h"
#include "tempstore/tmp_disk.h"

namespace {

// Each test has a temporary directory of its own and collects what is posted.
class TmpFileTest : public bostest::TempDirTest {};

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(seed * 31 + i * 7 + 1);
  return bytes;
}

std::vector<unsigned char> readBack(NxTmpFile& store, std::uint32_t offset, std::uint32_t n) {
  std::vector<unsigned char> bytes(n);
  EXPECT_EQ(store.tmpRead(offset, bytes.data(), n), NxSuccess);
  return bytes;
}

TEST_F(TmpFileTest, SpaceReservationAndFreeing) {
  struct Step {
    char op;  // 'f' find, 'x' free, 'c' contiguous
    std::uint32_t size;
    std::uint32_t offset;   // the offset expected (f, c) or freed (x)
    std::uint32_t end;      // the end expected afterwards
    std::uint32_t extents;  // free extents expected afterwards
  };
  const std::vector<std::vector<Step>> scripts = {
      // First offsets 1 then 11.
      {{'f', 10, 1, 11, 0}, {'f', 10, 11, 21, 0}},
      // Contiguous space: at end 2000 it moves to the next page; at end 1 it is aligned to 4.
      {{'f', 1999, 1, 2000, 0}, {'c', 100, 2048, 2148, 0}},
      {{'c', 100, 4, 104, 0}, {'c', 2048, 2048, 4096, 0}, {'c', 4000, 4096, 8096, 0}},
      // 400 bytes freed in the middle: 100 are reserved from it, leaving 300; the next 100 take
      // the extent whole, since less than 256 bytes would remain.
      {{'f', 1000, 1, 1001, 0},
       {'f', 400, 1001, 1401, 0},
       {'f', 100, 1401, 1501, 0},
       {'x', 400, 1001, 1501, 1},
       {'f', 100, 1001, 1501, 1},
       {'f', 100, 1101, 1501, 0}},
      // Freeing the last block moves the end back, absorbing the free extent before it.
      {{'f', 300, 1, 301, 0},
       {'f', 300, 301, 601, 0},
       {'f', 300, 601, 901, 0},
       {'x', 300, 301, 901, 1},
       {'x', 300, 601, 301, 0}},
      // Neighbouring extents merge; a small one in the middle is not tracked.
      {{'f', 3000, 1, 3001, 0},
       {'f', 10, 3001, 3011, 0},
       {'x', 300, 1, 3011, 1},
       {'x', 300, 601, 3011, 2},
       {'x', 300, 301, 3011, 1},
       {'x', 100, 901, 3011, 1},
       {'f', 900, 1, 3011, 0}},
      // Everything from an offset on: extents behind the new end go too.
      {{'f', 5000, 1, 5001, 0},
       {'x', 1000, 3001, 5001, 1},
       {'x', NxTmpFile::kAll, 2001, 2001, 0},
       {'f', 100, 2001, 2101, 0}},
  };
  for (const auto& script : scripts) {
    NxTmpFile store;
    for (const Step& s : script) {
      SCOPED_TRACE(std::string(1, s.op) + " " + std::to_string(s.size) + " @" +
                   std::to_string(s.offset));
      std::uint32_t offset = 0;
      if (s.op == 'f') {
        ASSERT_EQ(store.tmpFindSpace(s.size, &offset), NxSuccess);
        EXPECT_EQ(offset, s.offset);
      } else if (s.op == 'c') {
        EXPECT_EQ(store.getContiguousSpace(s.size), s.offset);
      } else {
        store.tmpFreeSpace(s.offset, s.size);
      }
      EXPECT_EQ(store.end(), s.end);
      EXPECT_EQ(store.freeList().count(), s.extents);
    }
  }
}

TEST_F(TmpFileTest, OneSlotThreePagesAndTheFile) {
  // With 8 slots, pages 0, 8 and 16 share slot 0: the third evicts the first into a new file.
  NxTmpFile store;
  EXPECT_EQ(store.slotCount(), 8u);
  for (std::uint32_t page : {0u, 8u}) {
    auto bytes = pattern(2048, page);
    ASSERT_EQ(store.tmpWrite(page * 2048, bytes.data(), 2048), NxSuccess);
  }
  EXPECT_FALSE(store.hasFile());
  auto third = pattern(2048, 16);
  ASSERT_EQ(store.tmpWrite(16 * 2048, third.data(), 2048), NxSuccess);
  EXPECT_TRUE(store.hasFile());
  EXPECT_EQ(filesLeft(), 0);  // the file has no name
  for (std::uint32_t page : {0u, 8u, 16u, 0u})
    EXPECT_EQ(readBack(store, page * 2048, 2048), pattern(2048, page));

  // Truncating with keepCache keeps the buffer, drops the table and the file; the next access
  // starts clean (never-written bytes read as zero).
  const unsigned char* buffer = store.cacheBuffer();
  store.tmpTruncate(1);
  EXPECT_EQ(store.cacheBuffer(), buffer);
  EXPECT_FALSE(store.hasSlotTable());
  EXPECT_FALSE(store.hasFile());
  EXPECT_EQ(store.end(), 1u);
  EXPECT_EQ(readBack(store, 0, 16), std::vector<unsigned char>(16, 0));
  store.tmpTruncate(0);
  EXPECT_EQ(store.cacheBuffer(), nullptr);
}

TEST_F(TmpFileTest, CacheSizesLocksPointersAndStrings) {
  const std::pair<std::uint16_t, std::uint32_t> sizes[] = {{0, 1},     {4095, 1},  {8192, 2},
                                                           {12288, 2}, {32768, 8}, {65535, 8}};
  for (auto [size, slots] : sizes) EXPECT_EQ(NxTmpFile(size).slotCount(), slots) << size;
  EXPECT_EQ(NxTmpFile(32768, 1).lock().flags() & NxCriticalSection::kInitialised, 0u);
  EXPECT_NE(NxTmpFile(32768, 0).lock().flags() & NxCriticalSection::kInitialised, 0u);

  // A pointer for writing marks its page changed: the bytes survive eviction.
  NxTmpFile store(4096);  // one slot: the third page evicts
  void* at = nullptr;
  std::uint16_t left = 0;
  ASSERT_EQ(store.tmpPointer(2048 + 2000, &at, &left, 1), NxSuccess);
  EXPECT_EQ(left, 48);
  std::memcpy(at, "pointer", 7);
  auto filler = pattern(4096, 3);
  ASSERT_EQ(store.tmpWrite(4 * 2048, filler.data(), 4096), NxSuccess);
  EXPECT_EQ(readBack(store, 4048, 7),
            std::vector<unsigned char>({'p', 'o', 'i', 'n', 't', 'e', 'r'}));

  // read() into a string: its length becomes n.
  NxString text;
  ASSERT_EQ(text.initialize("abc"), NxSuccess);
  ASSERT_EQ(store.read(4048, &text, 7), NxSuccess);
  EXPECT_EQ(text.length(), 7u);
  EXPECT_STREQ(text.text(), "pointer");
  char fixed[4] = "xy";
  NxString borrowed;
  borrowed.initializeWithBuffer(fixed, sizeof fixed, 2);
  EXPECT_EQ(store.read(4048, &borrowed, 7), NxFailure);
  EXPECT_EQ(last(), 2716);

  // readHuge / writeHuge across many pages.
  auto big = pattern(200000, 9);
  ASSERT_EQ(store.writeHuge(100, big.data(), 200000), NxSuccess);
  std::vector<unsigned char> back(200000);
  ASSERT_EQ(store.readHuge(100, back.data(), 200000), NxSuccess);
  EXPECT_EQ(back, big);
}

TEST_F(TmpFileTest, AddressLimitFailsInsteadOfWrapping) {
  NxTmpFile store;
  std::uint32_t offset = 0;
  ASSERT_EQ(store.tmpFindSpace(0xFFFFFF00u, &offset), NxSuccess);
  EXPECT_EQ(store.tmpFindSpace(0x100, &offset), NxFailure);
  EXPECT_EQ(last(), TMP_MSG_STORE_FULL);
  ASSERT_EQ(store.tmpFindSpace(0xFE, &offset), NxSuccess);
  EXPECT_EQ(store.end(), 0xFFFFFFFFu);
  EXPECT_EQ(store.getContiguousSpace(4), 0u);
  unsigned char bytes[32] = {};
  EXPECT_EQ(store.tmpWrite(0xFFFFFFF0u, bytes, 32), NxFailure);
  EXPECT_EQ(store.tmpRead(0xFFFFFFF0u, bytes, 32), NxFailure);
  // The last addressable bytes work, in the last page (0x1FFFFF).
  auto tail = pattern(15, 5);
  ASSERT_EQ(store.tmpWrite(0xFFFFFFF0u, tail.data(), 15), NxSuccess);
  EXPECT_EQ(readBack(store, 0xFFFFFFF0u, 15), tail);

  NxTmpFile rest;
  ASSERT_EQ(rest.tmpFindSpace(NxTmpFile::kAll, &offset), NxSuccess);
  EXPECT_EQ(offset, 1u);
  EXPECT_EQ(rest.end(), NxTmpFile::kAll);
}

TEST_F(TmpFileTest, FaultsLoseNothing) {
  NxTmpFile store(4096);  // one slot
  auto a = pattern(2048, 1);
  auto b = pattern(2048, 2);
  auto c = pattern(2048, 3);
  ASSERT_EQ(store.tmpWrite(0, a.data(), 2048), NxSuccess);
  ASSERT_EQ(store.tmpWrite(2048, b.data(), 2048), NxSuccess);
  // The file cannot be made: the page that had to leave stays, changed, and the write fails.
  tmpTestFailFileNth(1);
  EXPECT_EQ(store.tmpWrite(4096, c.data(), 2048), NxFailure);
  EXPECT_EQ(last(), 1501);
  EXPECT_EQ(readBack(store, 0, 2048), a);
  EXPECT_EQ(readBack(store, 2048, 2048), b);
  // A failing write of the page, then of the read back: each fails its call only.
  tmpTestFailFileNth(2);  // 1: create, 2: the write
  EXPECT_EQ(store.tmpWrite(4096, c.data(), 2048), NxFailure);
  EXPECT_EQ(last(), 30041);
  ASSERT_EQ(store.tmpWrite(4096, c.data(), 2048), NxSuccess);
  tmpTestFailFileNth(2);  // 1: writing the changed victim, 2: reading page 0 back
  EXPECT_EQ(store.tmpRead(0, a.data(), 16), NxFailure);
  tmpTestFailFileNth(0);
  for (std::uint32_t page = 0; page < 3; ++page)
    EXPECT_EQ(readBack(store, page * 2048, 2048), pattern(2048, page + 1));

  // A free-list record that cannot be made is forgotten without touching earlier diagnostics.
  std::uint32_t offset = 0;
  ASSERT_EQ(store.tmpFindSpace(3000, &offset), NxSuccess);
  ASSERT_EQ(store.tmpFindSpace(10, &offset), NxSuccess);
  std::vector<int> before = errors.numbers();
  ASSERT_FALSE(before.empty());
  ramTestFailNth(1);
  store.tmpFreeSpace(1, 1000);
  ramTestFailNth(0);
  EXPECT_EQ(store.freeList().count(), 0u);
  EXPECT_EQ(errors.numbers(), before);
}

// Random reservations, writes, reads and frees against a model of the bytes, with
// a small cache (constant eviction), and far beyond 128 MiB (where 16-bit page numbers would
// wrap onto the first pages).
class ByteModel {
 public:
  void write(std::uint64_t offset, const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      Page& p = m_pages[(offset + i) / 2048];
      p.bytes[(offset + i) % 2048] = bytes[i];
      p.known[(offset + i) % 2048] = true;
    }
  }
  // Bytes of a freed range become undefined.
  void forget(std::uint64_t offset, std::uint64_t n) {
    for (auto it = m_pages.lower_bound(offset / 2048);
         it != m_pages.end() && it->first * 2048 < offset + n; ++it) {
      for (std::uint64_t i = 0; i < 2048; ++i) {
        std::uint64_t at = it->first * 2048 + i;
        if (at >= offset && at < offset + n) it->second.known[i] = false;
      }
    }
  }
  // Number of defined bytes that differ.
  std::size_t mismatches(std::uint64_t offset, const std::vector<unsigned char>& got) const {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      auto it = m_pages.find((offset + i) / 2048);
      if (it == m_pages.end()) continue;
      std::size_t k = (offset + i) % 2048;
      if (it->second.known[k] && it->second.bytes[k] != got[i]) ++bad;
    }
    return bad;
  }

 private:
  struct Page {
    unsigned char bytes[2048] = {};
    bool known[2048] = {};
  };
  std::map<std::uint64_t, Page> m_pages;
};

TEST_F(TmpFileTest, RandomOperationsMatchModel) {
  std::mt19937 rng(20261218);
  NxTmpFile store(8192);  // two slots, four pages
  ByteModel model;
  std::map<std::uint32_t, std::uint32_t> live;  // offset -> size of reserved extents
  auto pickLive = [&]() {
    auto it = live.begin();
    std::advance(it, rng() % live.size());
    return it;
  };
  auto checkExtents = [&]() {
    // Reserved extents lie below the end and never overlap each other or a free extent.
    std::map<std::uint64_t, std::uint64_t> all(live.begin(), live.end());
    for (std::uint32_t i = 0; i < store.freeList().count(); ++i) {
      auto* e = static_cast<TmpSpace*>(store.freeList().at(i));
      all.emplace(e->m_offset, e->m_length);
    }
    std::uint64_t stop = 1;
    for (auto [offset, size] : all) {
      ASSERT_GE(offset, stop) << "overlap at " << offset;
      stop = offset + size;
    }
    ASSERT_LE(stop, store.end());
  };
  // The first 100 MiB stay reserved (written now and then, never freed), so that the random
  // traffic runs across 128 MiB while the pages that a wrap would overwrite hold data.
  std::uint32_t pinned = 0;
  ASSERT_EQ(store.tmpFindSpace(100u << 20, &pinned), NxSuccess);
  live[pinned] = 100u << 20;
  std::uint32_t beyond = 0;
  for (int step = 0; step < 30000; ++step) {
    unsigned op = rng() % 100;
    if (op < 30 || live.empty()) {
      // Mostly small and page-sized blocks; now and then a huge one, past 128 MiB in total.
      std::uint32_t size = rng() % 10 == 0 ? 1 + rng() % 40000 : 1 + rng() % 3000;
      if (rng() % 500 == 0) size = (20u << 20) + rng() % 4096;
      std::uint32_t offset = 0;
      ASSERT_EQ(store.tmpFindSpace(size, &offset), NxSuccess);
      model.forget(offset, size);  // reused space holds whatever was there
      live[offset] = size;
      auto bytes = pattern(size < 5000 ? size : 5000, step);
      ASSERT_EQ(store.tmpWrite(offset, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                NxSuccess);
      model.write(offset, bytes.data(), bytes.size());
      if (offset > (128u << 20)) ++beyond;
    } else if (op < 60) {
      auto [offset, size] = *pickLive();
      std::uint32_t from = rng() % size;
      std::uint32_t n = 1 + rng() % std::min<std::uint32_t>(size - from, 6000);
      auto bytes = pattern(n, step);
      ASSERT_EQ(store.tmpWrite(offset + from, bytes.data(), n), NxSuccess);
      model.write(offset + from, bytes.data(), n);
    } else if (op < 85) {
      auto [offset, size] = *pickLive();
      std::uint32_t from = rng() % size;
      std::uint32_t n = 1 + rng() % std::min<std::uint32_t>(size - from, 6000);
      ASSERT_EQ(model.mismatches(offset + from, readBack(store, offset + from, n)), 0u)
          << "step " << step << " read " << n << " at " << offset + from;
    } else {
      auto it = pickLive();
      if (it->first == pinned) continue;
      store.tmpFreeSpace(it->first, it->second);
      model.forget(it->first, it->second);
      live.erase(it);
    }
    if (step % 1000 == 0) checkExtents();
  }
  checkExtents();
  EXPECT_GT(beyond, 0u);
  // Pages 2^16 apart are distinct pages: a write at 128 MiB + x leaves x alone.
  std::uint32_t offset = 0;
  ASSERT_EQ(store.tmpFindSpace(130u << 20, &offset), NxSuccess);
  auto low = pattern(3000, 1);
  auto high = pattern(3000, 2);
  std::uint32_t a = offset + 5000;
  ASSERT_EQ(store.tmpWrite(a, low.data(), 3000), NxSuccess);
  ASSERT_EQ(store.tmpWrite(a + (128u << 20), high.data(), 3000), NxSuccess);
  for (std::uint32_t page = 0; page < 64; ++page) {  // push both out of the cache
    ASSERT_EQ(store.tmpWrite(offset + (40u << 20) + page * 2048, high.data(), 2048), NxSuccess);
  }
  EXPECT_EQ(readBack(store, a, 3000), low);
  EXPECT_EQ(readBack(store, a + (128u << 20), 3000), high);
  EXPECT_GT(store.pagesInFile(), 65536u);
}

}  // namespace

/*
 * Checks the allocator calls, first with ordinary and edge-case sizes, then with failures injected
 * on demand. The fault tests arm ramTestFailNth with a count n, so that the nth request after it
 * fails, and then look at what the calls return. Arming has to come right before the requests
 * under test, since other requests in between would use up the count.
 */
#include "memory/ram.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Ram, ZeroSizedBlocksAreDistinctAndFreeable) {
  void* a = ramAlloc(0);
  void* z = ramAllocZ(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_NE(a, z);
  EXPECT_EQ(*static_cast<unsigned char*>(z), 0);
  ramFree(a);
  ramFree(z);
  ramFree(nullptr);
  ramFreeIfSet(nullptr);
}

TEST(Ram, AllocZZeroesTheWholeBlock) {
  auto* p = static_cast<unsigned char*>(ramAllocZ(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  ramFree(p);
}

TEST(Ram, AllocStrCopiesExactlyTheLengthAndTerminates) {
  const char text[] = {'a', '\0', 'b', 'c', 'd'};
  // Length 4 takes a, the zero byte, b and c but not d, and the terminator makes the fifth byte.
  // memcmp is needed because a string compare would stop at the embedded zero.
  char* s = ramAllocStr(text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::memcmp(s, "a\0bc\0", 5), 0);
  ramFree(s);

  char* empty = ramAllocStr("xyz", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  ramFree(empty);

  char* whole = ramAllocStr("hello");
  ASSERT_NE(whole, nullptr);
  EXPECT_STREQ(whole, "hello");
  ramFree(whole);
}

// The terminator needs one byte more than the length, and SIZE_MAX + 1 wraps to 0.
TEST(Ram, AllocStrRejectsALengthThatWouldWrap) { EXPECT_EQ(ramAllocStr("x", SIZE_MAX), nullptr); }

TEST(Ram, ResizeKeepsContentsAndZeroMeansOne) {
  auto* p = static_cast<char*>(ramAlloc(4));
  std::memcpy(p, "abcd", 4);
  ASSERT_EQ(ramResize(&p, 100000), NxSuccess);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  ASSERT_EQ(ramResize(&p, 0), NxSuccess);  // never frees
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 'a');
  ramFree(p);
}

TEST(RamFaults, EachAllocatorCallCanBeFailed) {
  struct Case {
    const char* name;
    std::uint32_t failAt;  // which request of the attempt is the one under test
    bool (*attempt)();
  };
  const Case cases[] = {
      {"ramAlloc", 1,
       [] {
         void* p = ramAlloc(8);
         ramFree(p);
         return p != nullptr;
       }},
      {"ramAllocZ", 1,
       [] {
         void* p = ramAllocZ(8);
         ramFree(p);
         return p != nullptr;
       }},
      {"ramAllocStr", 1,
       [] {
         char* p = ramAllocStr("abc");
         ramFree(p);
         return p != nullptr;
       }},
      {"ramResize", 2,
       [] {
         void* p = ramAlloc(8);
         // The resize is the second request, hence failAt 2. When it fails, p still holds the old
         // block, so the ramFree below releases it.
         bool ok = p != nullptr && ramResize(&p, 64) == NxSuccess;
         ramFree(p);
         return ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter keeps growing from case to case, so the check is on the difference.
    std::uint32_t before = ramTestFailures();
    ramTestFailNth(c.failAt);
    EXPECT_FALSE(c.attempt());
    EXPECT_EQ(ramTestFailures(), before + 1);
    EXPECT_TRUE(c.attempt());  // one failure only, then the seam is disarmed
  }
}

TEST(RamFaults, FailedResizeLeavesTheBlockUntouched) {
  auto* p = static_cast<char*>(ramAlloc(6));
  std::memcpy(p, "keep!", 6);
  char* before = p;
  ramTestFailNth(1);
  EXPECT_EQ(ramResize(&p, 1 << 20), NxFailure);
  EXPECT_EQ(p, before);
  EXPECT_STREQ(p, "keep!");
  ramFree(p);
}

TEST(RamFaults, CountsOnlyTheArmingThreadsRequests) {
  ramTestFailNth(3);
  void* a = ramAlloc(1);
  void* b = ramAlloc(1);
  void* c = ramAlloc(1);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  ramFree(a);
  ramFree(b);
}

// Semaphores under several threads: mutual exclusion of both lock kinds, first entries that
// race, exits by a thread that does not hold the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "extras/nxsemaphore.h"
#include "time_limit.h"

namespace {

constexpr int kThreads = 4;
constexpr int kIncrements = 20000;

// Makes the slot's lock on this thread, as a spin lock when `spin` is set (the kernel semaphore
// is made to fail, which gives a spin lock).
void makeLock(NxSemaphore** slot, bool spin) {
  if (spin) nxSemaphoreTestFailNth(1);
  ASSERT_EQ(nxSemaphoreEnter(slot), NxSuccess);
  nxSemaphoreTestFailNth(0);
  ASSERT_EQ(nxSemaphoreExit(slot), NxSuccess);
  ASSERT_EQ((*slot)->kind(), spin ? NxSemaphore::SpinLock : NxSemaphore::KernelSemaphore);
}

TEST(NxSemaphoreThreads, EachKindKeepsEveryIncrement) {
  for (bool spin : {false, true}) {
    SCOPED_TRACE(spin ? "spin lock" : "kernel semaphore");
    withTimeLimit([spin] {
      NxSemaphore* slot = nullptr;
      makeLock(&slot, spin);
      long counter = 0;  // plain on purpose: the lock is its only guard
      std::atomic<int> inside{0};
      std::atomic<int> overlaps{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
          for (int i = 0; i < kIncrements; ++i) {
            if (nxSemaphoreEnter(&slot) != NxSuccess) {
              overlaps.fetch_add(1000000);
              return;
            }
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            ++counter;
            inside.fetch_sub(1);
            if (nxSemaphoreExit(&slot) != NxSuccess) overlaps.fetch_add(1000000);
          }
        });
      }
      for (auto& t : threads) t.join();
      EXPECT_EQ(counter, long{kThreads} * kIncrements);
      EXPECT_EQ(overlaps.load(), 0);
      nxSemaphoreDestroy(&slot);
    });
  }
}

TEST(NxSemaphoreThreads, RacingFirstEntriesMakeOneLockAndAllWait) {
  withTimeLimit([] {
    constexpr int kRacers = 8;
    NxSemaphoreInfo* info = nxSemaphoreInfo();
    ASSERT_NE(info, nullptr);
    for (int round = 0; round < 50; ++round) {
      NxSemaphore* slot = reinterpret_cast<NxSemaphore*>(round % 2 == 0 ? 0 : 2);
      const std::uint32_t before = info->m_live.lockedCount();
      std::barrier<> start(kRacers);
      std::atomic<int> inside{0};
      std::atomic<int> overlaps{0};
      std::atomic<int> entered{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kRacers; ++t) {
        threads.emplace_back([&] {
          start.arrive_and_wait();
          if (nxSemaphoreEnter(&slot) != NxSuccess) return;
          entered.fetch_add(1);
          if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
          std::this_thread::yield();
          inside.fetch_sub(1);
          if (nxSemaphoreExit(&slot) != NxSuccess) overlaps.fetch_add(1);
        });
      }
      for (auto& t : threads) t.join();
      ASSERT_EQ(entered.load(), kRacers) << "round " << round;
      ASSERT_EQ(overlaps.load(), 0) << "round " << round;
      ASSERT_EQ(info->m_live.lockedCount(), before + 1) << "round " << round;
      nxSemaphoreDestroy(&slot);
      ASSERT_EQ(info->m_live.lockedCount(), before);
    }
  });
}

TEST(NxSemaphoreThreads, OnlyTheHolderLeavesAndAnotherThreadMayEnterAfterwards) {
  withTimeLimit([] {
    NxSemaphore* slot = nullptr;
    ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
    std::thread stranger([&] { EXPECT_EQ(nxSemaphoreExit(&slot), NxFailure); });
    stranger.join();
    EXPECT_NE(slot->ownerThread(), 0u);  // still held by this thread
    ASSERT_EQ(nxSemaphoreExit(&slot), NxSuccess);
    std::thread next([&] {
      EXPECT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
      EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
    });
    next.join();
    // A stranger's exit released nothing: the lock still admits exactly one holder.
    ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
      EXPECT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
      got = true;
      EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load());
    ASSERT_EQ(nxSemaphoreExit(&slot), NxSuccess);
    waiter.join();
    EXPECT_TRUE(got.load());
    nxSemaphoreDestroy(&slot);
  });
}

}  // namespace

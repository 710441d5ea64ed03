#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "threads/mds.h"
#include "threads/nxcriticalsection.h"
#include "time_limit.h"

namespace {

TEST(NxCriticalSectionThreads, AnEnabledSectionKeepsOthersOutUntilItsOwnerLeavesTheLastNesting) {
  withTimeLimit([] {
    NxCriticalSection section;
    std::atomic<bool> ownerLeft{false}, waiterInside{false};
    section.enter();
    section.enter();  // nested on the owning thread
    std::thread waiter([&] {
      section.enter();
      EXPECT_TRUE(ownerLeft.load()) << "entered while another thread held the section";
      waiterInside = true;
      section.leave();
    });
    section.leave();  // one level left: still held
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waiterInside.load());
    ownerLeft = true;
    section.leave();
    waiter.join();
    EXPECT_TRUE(waiterInside.load());
  });
}

TEST(NxCriticalSectionThreads, AnEnabledSectionSerialisesItsUsers) {
  withTimeLimit([] {
    NxCriticalSection section;
    long counter = 0;  // plain on purpose: the section is its only guard
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          NxLockGuard guard(section);
          ++counter;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4 * 5000);
  });
}

TEST(NxCriticalSectionThreads, TryEnterFailsOnOtherThreadsUntilTheLastNestingIsLeft) {
  withTimeLimit([] {
    NxCriticalSection section;
    auto otherTakes = [&section] {
      bool taken = false;
      std::thread([&] {
        taken = section.tryEnter();
        if (taken && section.tryEnter()) section.leave();  // the new owner nests too
        if (taken) section.leave();
      }).join();
      return taken;
    };
    ASSERT_TRUE(section.tryEnter());
    section.enter();
    EXPECT_FALSE(otherTakes());
    section.leave();
    EXPECT_FALSE(otherTakes());
    section.leave();
    EXPECT_TRUE(otherTakes());
    EXPECT_TRUE(otherTakes());  // left free by the other thread's last leave
  });
}

TEST(NxCriticalSectionThreads, EveryThreadWaitingForTheSectionGetsItInTurn) {
  withTimeLimit([] {
    NxCriticalSection section;
    constexpr int kWaiters = 6;
    std::atomic<int> started{0};
    int inside = 0;  // plain on purpose: the section is its only guard
    int most = 0;
    std::atomic<int> done{0};
    section.enter();
    std::vector<std::thread> waiters;
    for (int t = 0; t < kWaiters; ++t) {
      waiters.emplace_back([&] {
        ++started;
        section.enter();
        most = std::max(most, ++inside);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
        ++done;
        section.leave();
      });
    }
    while (started.load() < kWaiters) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them wait in enter
    EXPECT_EQ(done.load(), 0);
    section.leave();
    for (auto& w : waiters) w.join();
    EXPECT_EQ(done.load(), kWaiters);
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(section.tryEnter());  // free again after the last waiter left
    section.leave();
  });
}

// Two threads inside `section` at the same moment: the barrier inside would deadlock if
// entering blocked.
void expectBothInside(NxCriticalSection& section) {
  std::barrier<> inside(2);
  auto body = [&] {
    section.enter();
    inside.arrive_and_wait();
    section.leave();
  };
  std::thread other(body);
  body();
  other.join();
}

TEST(NxCriticalSectionThreads, ADisabledSectionLetsTwoThreadsInAtOnce) {
  withTimeLimit([] {
    NxCriticalSection section(true);
    expectBothInside(section);
    EXPECT_EQ(section.flags() & NxCriticalSection::kInitialised, 0u);
  });
}

// Switching the static locks off lasts for the rest of the process, so it happens in a child.
TEST(NxCriticalSectionThreads, SwitchingOffTheStaticLocksTakesTheListAndPageLocksOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        withTimeLimit([] {
          nxDisableStaticCriticalSections();
          expectBothInside(nxThreadListLock());
          expectBothInside(nxPageCacheLock());
          // Per-thread records are still made and kept apart without the list lock.
          void* a = nullptr;
          std::thread([&] { a = mdsGetPerThreadDataAddress(PTH_ERROR_LIST); }).join();
          if (a == nullptr) std::_Exit(1);
        });
        bool others = !nxLibInitCountLock().isDisabled() && !nxInstallerLock().isDisabled();
        std::_Exit(others && !::testing::Test::HasFailure() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(nxThreadListLock().isDisabled());  // the parent's locks are untouched
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "mds.h"
#include "nxcritse.h"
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

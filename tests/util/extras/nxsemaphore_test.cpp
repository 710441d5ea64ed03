// Semaphores on one thread: the word lock, slots and their values, the kinds a lock gets, and
// the failures of making one. The environment settings have their own test processes
// (semaphore_env/), the threaded cases threads/.
#include "extras/nxsemaphore.h"

#include <gtest/gtest.h>

#include "bos_fixture.h"

namespace {

NxSemaphore* const kRenewable = reinterpret_cast<NxSemaphore*>(2);

NxSemaphoreInfo& registry() {
  NxSemaphoreInfo* info = nxSemaphoreInfo();
  EXPECT_NE(info, nullptr);
  return *info;
}

TEST(NxSemaphore, WordLock) {
  std::atomic<std::uint32_t> word{0};
  EXPECT_EQ(bosMemLock(&word), 1);
  EXPECT_EQ(word.load(), 1u);
  EXPECT_EQ(bosMemLock(&word), 0);
  EXPECT_EQ(word.load(), 1u);
  bosMemUnLock(&word);
  EXPECT_EQ(word.load(), 0u);
  EXPECT_EQ(bosMemLock(&word), 1);
}

TEST(NxSemaphore, SettingsAreReadLikeDecimalIntegersAndClamped) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {nullptr, 25},
      {"", 25},
      {"abc", 25},
      {"0x80000", 0},
      {"7", 7},
      {"  12", 12},
      {"+3", 3},
      {"12abc", 12},
      {"-5", 0},
      {"1000", 1000},
      {"1001", 1000},
      {"99999999999999999999999", 1000},
      {"-99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(nxSemaphoreSetting(c.text, 25, 0, 1000), c.expected);
  }
}

TEST(NxSemaphore, AKernelLockEntersAndLeavesAndRefusesNesting) {
  NxSemaphore* slot = nullptr;
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->kind(), NxSemaphore::KernelSemaphore);  // no settings in this process
  EXPECT_TRUE(slot->isListed());
  EXPECT_NE(slot->ownerThread(), 0u);
  EXPECT_EQ(nxSemaphoreEnter(&slot), NxFailure);  // held by this thread: refused, no deadlock
  EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  EXPECT_EQ(slot->ownerThread(), 0u);
  EXPECT_EQ(nxSemaphoreExit(&slot), NxFailure);   // not held any more
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);  // and again
  EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  nxSemaphoreDestroy(&slot);
  EXPECT_EQ(slot, nullptr);
}

TEST(NxSemaphore, SlotsWithoutALockRefuseExit) {
  for (std::uintptr_t value : {0u, 1u, 2u}) {
    auto* slot = reinterpret_cast<NxSemaphore*>(value);
    EXPECT_EQ(nxSemaphoreExit(&slot), NxFailure);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot), value);
  }
  EXPECT_EQ(nxSemaphoreEnter(nullptr), NxFailure);
  EXPECT_EQ(nxSemaphoreExit(nullptr), NxFailure);
}

TEST(NxSemaphore, ARenewableSlotIsBackAtTwoAfterItsLockIsDestroyed) {
  NxSemaphore* slot = kRenewable;
  const std::uint32_t before = registry().m_live.lockedCount();
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
  NxSemaphore* first = slot;
  ASSERT_NE(first, kRenewable);
  EXPECT_EQ(registry().m_live.lockedCount(), before + 1);
  ASSERT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  delete first;  // the owner destroys it: the slot goes back to 2
  EXPECT_EQ(slot, kRenewable);
  EXPECT_EQ(registry().m_live.lockedCount(), before);
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);  // the next entry makes a new lock
  EXPECT_NE(slot, kRenewable);
  ASSERT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  nxSemaphoreDestroy(&slot);
  EXPECT_EQ(slot, kRenewable);
}

TEST(NxSemaphore, AKernelSemaphoreThatCannotBeMadeGivesASpinLock) {
  NxSemaphore* slot = nullptr;
  nxSemaphoreTestFailNth(1);
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
  nxSemaphoreTestFailNth(0);
  EXPECT_EQ(slot->kind(), NxSemaphore::SpinLock);
  EXPECT_EQ(nxSemaphoreEnter(&slot), NxFailure);
  EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
  EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  nxSemaphoreDestroy(&slot);
}

TEST(NxSemaphore, NoMemoryForTheLockLocksNothingAndSaysSo) {
  registry();  // the registry exists already, so the first allocation is the lock's
  bostest::ErrorCollector errors;
  NxSemaphore* slot = kRenewable;
  ramTestFailNth(1);
  EXPECT_EQ(nxSemaphoreEnter(&slot), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(slot, kRenewable);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), ERR_OUT_OF_MEMORY);
  ASSERT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
  EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
  nxSemaphoreDestroy(&slot);
}

TEST(NxSemaphore, TheRegistryDestroysItsLocksAndResetsRenewableSlots) {
  // A registry of its own, standing for the one the detach destroys.
  auto* info = new NxSemaphoreInfo;
  NxSemaphore* a = kRenewable;
  NxSemaphore* b = nullptr;
  auto* lockA = new NxSemaphore(&a, kRenewable);
  auto* lockB = new NxSemaphore(&b, nullptr);
  a = lockA;
  b = lockB;
  // Move both from the process registry into this one.
  ASSERT_TRUE(registry().m_live.removeObject(lockA));
  ASSERT_TRUE(registry().m_live.removeObject(lockB));
  ASSERT_EQ(info->m_live.append(lockA), NxSuccess);
  ASSERT_EQ(info->m_live.append(lockB), NxSuccess);
  delete info;
  EXPECT_EQ(a, kRenewable);
  EXPECT_EQ(b, lockB);  // a slot that held 0 is not written: its owner must not use it again
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include "drvutil_init.h"
#include "threads/mds.h"
#include "time_limit.h"

namespace {

void** slotAddress() { return mdsGetPerThreadDataAddress(PTH_ERROR_LIST); }

bool allSlotsNull() {
  for (int slot = 0; slot < PTH_SLOT_COUNT; ++slot)
    if (mdsGetPerThreadData(static_cast<PerThreadData>(slot)) != nullptr) return false;
  return true;
}

void fillAllSlots(const void* value) {
  for (int slot = 0; slot < PTH_SLOT_COUNT; ++slot)
    mdsSetPerThreadData(static_cast<PerThreadData>(slot), value);
}

TEST(MdsThreads, ConcurrentThreadsGetRecordsOfTheirOwn) {
  withTimeLimit([] {
    constexpr int kThreads = 24;
    std::barrier<> meet(kThreads);
    std::vector<void**> addresses(kThreads);
    std::vector<int> values(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        meet.arrive_and_wait();  // all look for a record at once
        addresses[i] = slotAddress();
        mdsSetPerThreadData(PTH_ERROR_LIST, &values[i]);
        mdsSetPerThreadData(PTH_UNICODE_INFO, &values[i]);
        meet.arrive_and_wait();  // all slots written before anyone reads
        for (int round = 0; round < 100; ++round) {
          if (mdsGetPerThreadData(PTH_ERROR_LIST) != &values[i] ||
              mdsGetPerThreadData(PTH_UNICODE_INFO) != &values[i])
            ++mismatches;
        }
        meet.arrive_and_wait();  // no thread ends (and frees its record) before all are done
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    std::set<void**> distinct(addresses.begin(), addresses.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
    EXPECT_EQ(distinct.count(nullptr), 0u);
  });
}

TEST(MdsThreads, TheNextThreadReusesARetiredRecordWithItsSlotsCleared) {
  withTimeLimit([] {
    int marker = 0;
    mdsSetPerTaskData(PTD_ENV_COUNT, &marker);
    void** first = nullptr;
    std::thread([&] {
      first = slotAddress();
      fillAllSlots(&marker);
    }).join();
    ASSERT_NE(first, nullptr);

    // Thread ids come back quickly on Linux; whatever id the next thread has, it must find
    // the retired record cleared, never the dead thread's values.
    for (int i = 0; i < 200; ++i) {
      void** again = nullptr;
      bool clean = false;
      std::thread([&] {
        clean = allSlotsNull();
        again = slotAddress();
        fillAllSlots(&marker);
      }).join();
      ASSERT_TRUE(clean) << "thread " << i << " inherited a dead thread's slots";
      ASSERT_EQ(again, first) << "thread " << i << " did not reuse the retired record";
    }
    EXPECT_EQ(mdsGetPerTaskData(PTD_ENV_COUNT), &marker);  // per-task slots survive the churn
    mdsSetPerTaskData(PTD_ENV_COUNT, nullptr);
  });
}

TEST(MdsThreads, AThreadWithoutMemoryForItsRecordGetsNoneAndLaterOne) {
  withTimeLimit([] {
    // A fresh list holds no free record, so the next thread's record must be allocated.
    drvutilTerm();
    ASSERT_EQ(drvutilInit(), NxSuccess);
    std::thread([] {
      ramTestFailNth(1);
      EXPECT_EQ(slotAddress(), nullptr);
      EXPECT_EQ(ramTestFailures(), 1u);
      int value = 0;
      ramTestFailNth(1);
      mdsSetPerThreadData(PTH_ERROR_LIST, &value);  // does nothing
      ramTestFailNth(0);
      EXPECT_TRUE(allSlotsNull());  // the first use with memory makes a clean record
      mdsSetPerThreadData(PTH_ERROR_LIST, &value);
      EXPECT_EQ(mdsGetPerThreadData(PTH_ERROR_LIST), &value);
    }).join();
  });
}

TEST(MdsThreads, ThreadsThatOutliveADetachStartAfreshAtTheNextAttach) {
  withTimeLimit([] {
    std::barrier<> meet(2);
    int value = 0;
    bool cleanAfterAttach = false, noneWhileDetached = false;
    std::thread survivor([&] {
      mdsSetPerThreadData(PTH_ERROR_LIST, &value);
      meet.arrive_and_wait();  // detach
      meet.arrive_and_wait();
      noneWhileDetached = slotAddress() == nullptr;
      meet.arrive_and_wait();  // attach again
      meet.arrive_and_wait();
      cleanAfterAttach = allSlotsNull() && slotAddress() != nullptr;
      // Ending now must not touch the record deleted by the detach.
    });
    meet.arrive_and_wait();
    drvutilTerm();
    meet.arrive_and_wait();
    meet.arrive_and_wait();
    ASSERT_EQ(drvutilInit(), NxSuccess);
    meet.arrive_and_wait();
    survivor.join();
    EXPECT_TRUE(noneWhileDetached);
    EXPECT_TRUE(cleanAfterAttach);
  });
}

}  // namespace

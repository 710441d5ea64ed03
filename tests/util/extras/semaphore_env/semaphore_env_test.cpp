// The semaphore settings from the environment. They are read once per process, so each case runs
// in a process of its own with its variables set by CTest (CMakeLists.txt here); a case started
// without its variables skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "threads/mds.h"
#include "extras/nxsemaphore.h"

namespace {

bool environmentIs(const char* name, const char* value) {
  const char* actual = std::getenv(name);
  if (value == nullptr) return actual == nullptr;
  return actual != nullptr && std::strcmp(actual, value) == 0;
}

#define REQUIRE_ENV(name, value) \
  if (!environmentIs(name, value)) GTEST_SKIP() << "runs with " name "=" << (value)

// Makes a lock in a slot of its own and reports its kind.
struct Lock {
  NxSemaphore* slot = nullptr;
  std::uint32_t make() {
    EXPECT_EQ(nxSemaphoreEnter(&slot), NxSuccess);
    EXPECT_EQ(nxSemaphoreExit(&slot), NxSuccess);
    return slot->kind();
  }
  ~Lock() { nxSemaphoreDestroy(&slot); }
};

constexpr std::uint32_t K = NxSemaphore::KernelSemaphore;
constexpr std::uint32_t S = NxSemaphore::SpinLock;

TEST(SemaphoreEnv, WithoutVariablesEveryLockIsAKernelSemaphore) {
  REQUIRE_ENV("NX_SEMCONTROL", nullptr);
  Lock locks[8];
  for (Lock& lock : locks) EXPECT_EQ(lock.make(), K);
  NxSemaphoreInfo* info = nxSemaphoreInfo();
  EXPECT_EQ(info->m_spinCount, 25u);
  EXPECT_EQ(info->m_spinSleep, 0u);
  EXPECT_EQ(info->m_control, 0u);
  EXPECT_EQ(info->m_readFlag, 1u);
}

TEST(SemaphoreEnv, ALimitOfTwoKernelSemaphores) {
  REQUIRE_ENV("NX_SEMCONTROL", "2");
  auto* first = new Lock;
  Lock second, third, fourth;
  EXPECT_EQ(first->make(), K);
  EXPECT_EQ(second.make(), K);
  EXPECT_EQ(third.make(), S);
  EXPECT_EQ(nxSemaphoreInfo()->m_kernelBudget, 0u);
  delete first;  // gives its kernel semaphore back
  EXPECT_EQ(nxSemaphoreInfo()->m_kernelBudget, 1u);
  EXPECT_EQ(fourth.make(), K);
  Lock fifth;
  EXPECT_EQ(fifth.make(), S);
}

TEST(SemaphoreEnv, SpinLocksOnly) {
  REQUIRE_ENV("NX_SEMCONTROL", "524288");
  Lock locks[4];
  for (Lock& lock : locks) EXPECT_EQ(lock.make(), S);
  EXPECT_EQ(nxSemaphoreInfo()->m_control, 0x80000u);
}

TEST(SemaphoreEnv, ZeroAttemptsCountAsOneAndTheSleepIsKept) {
  REQUIRE_ENV("NX_SPIN_COUNT", "0");
  Lock lock;
  EXPECT_EQ(lock.make(), S);
  NxSemaphoreInfo* info = nxSemaphoreInfo();
  EXPECT_EQ(info->m_spinCount, 0u);
  EXPECT_EQ(info->m_spinSleep, 3u);
  // A held spin lock is waited for round by round: one attempt, then the sleep.
  ASSERT_EQ(nxSemaphoreEnter(&lock.slot), NxSuccess);
  EXPECT_EQ(nxSemaphoreExit(&lock.slot), NxSuccess);
}

TEST(SemaphoreEnv, NegativeAndHugeValuesAreClamped) {
  REQUIRE_ENV("NX_SPIN_COUNT", "-5");
  Lock lock;
  EXPECT_EQ(lock.make(), K);  // NX_SEMCONTROL=-1 counts as 0: no limit, kernel semaphores
  NxSemaphoreInfo* info = nxSemaphoreInfo();
  EXPECT_EQ(info->m_spinCount, 0u);
  EXPECT_EQ(info->m_spinSleep, NxSemaphoreInfo::kMaxSpinSleep);
  EXPECT_EQ(info->m_control, 0u);
}

std::vector<std::string> reports;
void collect(const char* caption, const char* text) {
  reports.push_back(std::string(caption) + "|" + text);
}

TEST(SemaphoreEnv, TheReportBitTellsTheSettingsAndEveryLock) {
  REQUIRE_ENV("NX_SEMCONTROL", "65537");
  mdsPerTaskInit();  // the captions and labels are texts of the resource library
  nxSemaphoreSetReportHook(collect);
  {
    Lock first, second;
    EXPECT_EQ(first.make(), K);
    EXPECT_EQ(second.make(), S);
  }
  nxSemaphoreSetReportHook(nullptr);
  mdsPerTaskTerm();
  const std::vector<std::string> expected = {
      "Semaphore settings|Spin locks only: No\r\nMost kernel semaphores: 1\r\n"
      "Spin attempts per round: 25\r\nSpin sleep in milliseconds: 0\r\n",
      "Semaphore created|Kernel semaphore: Yes\r\n",
      "Semaphore created|Kernel semaphore: No\r\n",
      "Semaphore destroyed|Kernel semaphore: No\n",  // destroyed in reverse order of making
      "Semaphore destroyed|Kernel semaphore: Yes\n",
  };
  EXPECT_EQ(reports, expected);
}

}  // namespace

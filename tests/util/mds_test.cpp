/*
 * Checks the per-task and per-thread data slots while the library is attached with drvutilInit and
 * detached with drvutilTerm. Fake detach hooks and a fake registry object append to one shared
 * journal, so a test can compare the order of the detach steps with a list of names. The fixture
 * saves the hooks it finds before each test; afterwards it attaches again and puts them back, so a
 * test may end detached.
 */
#include "threads/mds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drvutil_init.h"
#include "containers/nxobject.h"

namespace {

// What the detach steps did, in order.
std::vector<std::string> journal;

// Stands in for the semaphore registry of per-task slot 11.
class FakeRegistry : public NxObject {
 public:
  // Runs when the detach deletes the object in the slot. A null address here means the thread
  // records went first; the "registry-late" entry then fails the order test.
  ~FakeRegistry() override {
    // The thread records are still there while the registry goes.
    journal.push_back(mdsGetPerThreadDataAddress(PTH_ERROR_LIST) != nullptr ? "registry"
                                                                            : "registry-late");
  }
};

// Installs fake hooks and puts back whatever the library had, and leaves the library attached.
class MdsAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    mdsGetResourceLibraryHooks(&savedTake_, &savedRelease_);
    savedInstaller_ = mdsGetDetachHook(MDS_DETACH_INSTALLER);
    savedErrors_ = mdsGetDetachHook(MDS_DETACH_STATIC_ERRORS);
    mdsSetDetachHook(MDS_DETACH_INSTALLER, [] { journal.push_back("installer"); });
    mdsSetDetachHook(MDS_DETACH_STATIC_ERRORS, [] {
      journal.push_back(mdsGetPerThreadDataAddress(PTH_ERROR_LIST) != nullptr ? "errors"
                                                                              : "errors-late");
    });
  }
  void TearDown() override {
    // A failure armed by a test and not yet used up would otherwise hit the attach below.
    ramTestFailNth(0);
    ASSERT_EQ(drvutilInit(), NxSuccess);
    mdsSetResourceLibraryHooks(savedTake_, savedRelease_);
    mdsSetDetachHook(MDS_DETACH_INSTALLER, savedInstaller_);
    mdsSetDetachHook(MDS_DETACH_STATIC_ERRORS, savedErrors_);
  }

 private:
  MdsHook savedTake_ = nullptr, savedRelease_ = nullptr, savedInstaller_ = nullptr,
          savedErrors_ = nullptr;
};

TEST_F(MdsAttach, PerTaskSlotsHoldTheirValuesAndAddressesReachThem) {
  int a = 0, b = 0;
  mdsSetPerTaskData(PTD_ENV_COUNT, &a);
  mdsSetPerTaskData(PTD_DRIVER_LOCKS, &b);
  EXPECT_EQ(mdsGetPerTaskData(PTD_ENV_COUNT), &a);
  EXPECT_EQ(mdsGetPerTaskData(PTD_DRIVER_LOCKS), &b);
  // The address leads to the slot itself, not to a copy: the 3 stored through it comes back from
  // the getter.
  void** count = mdsGetPerTaskDataAddress(PTD_ENV_COUNT);
  *count = reinterpret_cast<void*>(3);
  EXPECT_EQ(mdsGetPerTaskData(PTD_ENV_COUNT), reinterpret_cast<void*>(3));
  // The slots outlast this test, while a and b die with its stack frame.
  mdsSetPerTaskData(PTD_ENV_COUNT, nullptr);
  mdsSetPerTaskData(PTD_DRIVER_LOCKS, nullptr);
}

TEST_F(MdsAttach, DetachRunsItsStepsInOrderAndDeletesTheRegistryOnce) {
  // The slot is untyped, so the cast decides that the address of the NxObject part is stored. The
  // detach takes over the object; the test must not delete it.
  mdsSetPerTaskData(PTD_SEMAPHORE_INFO, static_cast<NxObject*>(new FakeRegistry));
  drvutilTerm();
  EXPECT_EQ(journal, (std::vector<std::string>{"installer", "registry", "errors"}));
  EXPECT_EQ(mdsGetPerTaskData(PTD_SEMAPHORE_INFO), nullptr);
  // The records are gone: no per-thread data until the next attach.
  EXPECT_EQ(mdsGetPerThreadDataAddress(PTH_ERROR_LIST), nullptr);
  drvutilTerm();  // a second detach does nothing
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(MdsAttach, DetachLeavesARegistryMarkedBeingMadeAlone) {
  // 1 marks a registry being made; deleting through it would crash.
  mdsSetPerTaskData(PTD_SEMAPHORE_INFO, reinterpret_cast<void*>(1));
  drvutilTerm();
  // Both hooks still ran, so the mark skips just the registry step.
  EXPECT_EQ(journal, (std::vector<std::string>{"installer", "errors"}));
}

TEST_F(MdsAttach, RepeatedAttachClearsEverySlotAndMakesAFreshRecord) {
  int value = 0;
  for (int round = 0; round < 3; ++round) {
    // Detaching first shows that the values left by the previous round do not survive into the
    // next attach.
    drvutilTerm();
    ASSERT_EQ(drvutilInit(), NxSuccess);
    ASSERT_EQ(drvutilInit(), NxSuccess);  // attach of an attached library changes nothing
    for (int slot = 0; slot < PTD_SLOT_COUNT; ++slot) {
      if (slot == PTD_THREAD_LIST) continue;
      EXPECT_EQ(mdsGetPerTaskData(static_cast<PerTaskData>(slot)), nullptr) << slot;
      mdsSetPerTaskData(static_cast<PerTaskData>(slot), &value);
    }
    for (int slot = 0; slot < PTH_SLOT_COUNT; ++slot) {
      EXPECT_EQ(mdsGetPerThreadData(static_cast<PerThreadData>(slot)), nullptr) << slot;
      mdsSetPerThreadData(static_cast<PerThreadData>(slot), &value);
      EXPECT_EQ(mdsGetPerThreadData(static_cast<PerThreadData>(slot)), &value) << slot;
    }
    // Detach deletes what this slot holds. Left in place, the address of an int would be deleted
    // as an object by the next drvutilTerm.
    mdsSetPerTaskData(PTD_SEMAPHORE_INFO, nullptr);  // not an object
  }
}

TEST_F(MdsAttach, AttachWithoutMemoryStaysDetached) {
  drvutilTerm();
  // Makes the next allocation fail, once: the second drvutilInit below succeeds without a reset.
  ramTestFailNth(1);
  EXPECT_EQ(drvutilInit(), NxFailure);
  EXPECT_EQ(mdsGetPerThreadDataAddress(PTH_ERROR_LIST), nullptr);
  int value = 0;
  mdsSetPerThreadData(PTH_ERROR_LIST, &value);  // does nothing
  EXPECT_EQ(mdsGetPerThreadData(PTH_ERROR_LIST), nullptr);
  ASSERT_EQ(drvutilInit(), NxSuccess);
  // Null again, so the pointer offered while detached was dropped and not kept for the new record.
  EXPECT_EQ(mdsGetPerThreadData(PTH_ERROR_LIST), nullptr);
}

TEST_F(MdsAttach, PerTaskInitAnswersOneWithOrWithoutAResourceLibrary) {
  // The hooks are plain function pointers, so their lambdas cannot capture locals. Statics keep
  // their values when a test is repeated in one process, hence the reset.
  static int takes, releases;
  takes = releases = 0;
  mdsSetResourceLibraryHooks(nullptr, nullptr);
  EXPECT_EQ(mdsPerTaskInit(), 1);
  mdsPerTaskTerm();
  mdsSetResourceLibraryHooks([] { ++takes; }, [] { ++releases; });
  EXPECT_EQ(mdsPerTaskInit(), 1);
  EXPECT_EQ(mdsPerTaskInit(), 1);
  mdsPerTaskTerm();
  // Every init calls the take hook, not just the first: two inits and one term give 2 and 1. The
  // pair run with null hooks adds nothing.
  EXPECT_EQ(takes, 2);
  EXPECT_EQ(releases, 1);
}

}  // namespace

// The entry-point table of a named library (the test library libcallprobe.so) and the count of
// a database library's initialisations.
#include "extras/utllibcall.h"

#include <gtest/gtest.h>

#include "bos_fixture.h"
#include "platform/boslib.h"
#include "threads/mds.h"

namespace {

using Answer = int (*)();
using Twice = int (*)(int);

// Before a load the getters give empty values instead of failing, and even index 0 is refused
// because there is no table yet.
TEST(UtlLibCallMapper, AnUnloadedMapperRefusesEverything) {
  UtlLibCallMapper mapper;
  EXPECT_EQ(mapper.maxDLLEntries(), 0u);
  EXPECT_STREQ(mapper.dllName(), "");
  EXPECT_EQ(mapper.library(), nullptr);
  EXPECT_EQ(mapper.getDLLEntryPoint(0), nullptr);
  EXPECT_EQ(mapper.setDLLEntryPoint("probeAnswer", 0), NxFailure);
}

// The order matters: maximum and name are set first, then initialize loads the library and makes
// the table, and after that entries can be stored by index.
TEST(UtlLibCallMapper, EntriesUpToTheMaximumOfALoadedLibrary) {
  bostest::ErrorCollector errors;
  UtlLibCallMapper mapper;
  ASSERT_EQ(mapper.setMaxDLLEntries(3), NxSuccess);
  ASSERT_EQ(mapper.setDLLName(DRV_TEST_LIBCALL_PROBE), NxSuccess);
  ASSERT_EQ(mapper.initialize(), NxSuccess);
  ASSERT_NE(mapper.library(), nullptr);
  // Loaded: the name and the maximum are fixed, and a second load is refused.
  EXPECT_EQ(mapper.setDLLName("other"), NxFailure);
  EXPECT_EQ(mapper.setMaxDLLEntries(10), NxFailure);
  EXPECT_STREQ(mapper.dllName(), DRV_TEST_LIBCALL_PROBE);
  EXPECT_EQ(mapper.maxDLLEntries(), 3u);
  EXPECT_EQ(mapper.initialize(), NxFailure);

  // The maximum is the highest index, not a count: 3 gives the four slots 0 to 3, all null until
  // they are set.
  for (std::uint32_t i = 0; i <= 3; ++i) EXPECT_EQ(mapper.getDLLEntryPoint(i), nullptr) << i;
  EXPECT_EQ(mapper.setDLLEntryPoint("probeAnswer", 0), NxSuccess);
  EXPECT_EQ(mapper.setDLLEntryPoint("probeTwice", 3), NxSuccess);  // the maximum itself
  EXPECT_EQ(mapper.setDLLEntryPoint("probeAnswer", 4), NxFailure);
  EXPECT_EQ(mapper.getDLLEntryPoint(4), nullptr);
  // Absent and unexported names store nothing.
  EXPECT_EQ(mapper.setDLLEntryPoint("probeHidden", 1), NxFailure);
  // A failed lookup tells its caller through the return value alone; the collector is still empty
  // at the end of the test.
  EXPECT_EQ(mapper.setDLLEntryPoint("noSuchFunction", 2), NxFailure);
  EXPECT_EQ(mapper.setDLLEntryPoint(nullptr, 2), NxFailure);
  EXPECT_EQ(mapper.getDLLEntryPoint(1), nullptr);
  EXPECT_EQ(mapper.getDLLEntryPoint(2), nullptr);

  // The table holds untyped addresses, so the caller must cast each one to the function's real
  // signature before the call.
  auto answer = reinterpret_cast<Answer>(mapper.getDLLEntryPoint(0));
  auto twice = reinterpret_cast<Twice>(mapper.getDLLEntryPoint(3));
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(twice(21), 42);
  EXPECT_TRUE(errors.empty());
  bosFreeLibrary(mapper.library());  // releasing the library is the owner's part
}

TEST(UtlLibCallMapper, NamesAndMaximumsAtTheirLimits) {
  UtlLibCallMapper mapper;
  const std::string longest(255, 'n'), tooLong(256, 'n');
  EXPECT_EQ(mapper.setDLLName(longest.c_str()), NxSuccess);
  EXPECT_EQ(mapper.setDLLName(tooLong.c_str()), NxFailure);
  // The refused name of 256 characters left the accepted one of 255 in place, neither cut nor
  // cleared.
  EXPECT_EQ(mapper.dllName(), longest);
  EXPECT_EQ(mapper.setDLLName(nullptr), NxFailure);
  EXPECT_EQ(mapper.setMaxDLLEntries(UtlLibCallMapper::kMaxIndexLimit), NxSuccess);
  EXPECT_EQ(mapper.setMaxDLLEntries(UtlLibCallMapper::kMaxIndexLimit + 1), NxFailure);
  EXPECT_EQ(mapper.setMaxDLLEntries(0xFFFFFFFF), NxFailure);  // + 1 would wrap to no slots
  // Refused maximums likewise leave the last accepted one in force.
  EXPECT_EQ(mapper.maxDLLEntries(), UtlLibCallMapper::kMaxIndexLimit);
}

// Setting a name does not look for the library; a wrong path shows only in initialize, which
// reports the error and leaves the mapper unloaded.
TEST(UtlLibCallMapper, ALibraryThatDoesNotLoadIsReported) {
  bostest::ErrorCollector errors;
  UtlLibCallMapper mapper;
  ASSERT_EQ(mapper.setDLLName("/nonexistent/libnothing.so"), NxSuccess);
  EXPECT_EQ(mapper.initialize(), NxFailure);
  EXPECT_EQ(errors.only(), 30040);
  EXPECT_EQ(mapper.library(), nullptr);
  EXPECT_EQ(mapper.setDLLName(DRV_TEST_LIBCALL_PROBE), NxSuccess);  // not loaded: still settable
}

TEST(UtlLibCallMapper, NoMemoryForTheTableReleasesTheLibraryForAnotherTry) {
  bostest::ErrorCollector errors;
  UtlLibCallMapper mapper;
  ASSERT_EQ(mapper.setDLLName(DRV_TEST_LIBCALL_PROBE), NxSuccess);
  // Makes the next allocation fail. It is switched off again right after the call, so that the
  // second initialize can succeed.
  ramTestFailNth(1);
  EXPECT_EQ(mapper.initialize(), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), ERR_OUT_OF_MEMORY);
  // A null library after the failure means that the mapper is back in its unloaded state;
  // otherwise the retry would be refused as a second load.
  EXPECT_EQ(mapper.library(), nullptr);
  ASSERT_EQ(mapper.initialize(), NxSuccess);
  EXPECT_EQ(mapper.setDLLEntryPoint("probeAnswer", 0), NxSuccess);
  bosFreeLibrary(mapper.library());
}

// An initialisation returns the count before it, a termination the count after it. In the steps
// the count goes 1, 2, 1, 0, so 0 marks both the first user and the last; a termination at 0
// returns 0xFFFF.
TEST(CountDBLibInits, FirstInitialisationAndLastTerminationSeeZero) {
  ASSERT_EQ(mdsGetPerTaskData(PTD_LIB_INIT_COUNT), nullptr);
  struct Step {
    std::uint16_t initialising;
    std::uint16_t result;
  };
  const Step steps[] = {
      {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0xFFFF},  // a termination too many changes nothing
      {1, 0},  // and the next initialisation is the first again
      {0, 0},
  };
  for (const Step& s : steps) EXPECT_EQ(countDBLibInits(s.initialising), s.result);
  // A count of zero is the same as a null slot, so the task data ends as it began.
  EXPECT_EQ(mdsGetPerTaskData(PTD_LIB_INIT_COUNT), nullptr);
}

TEST(CountDBLibInits, TheCountStopsAtItsLargestValue) {
  // The count is kept in the pointer value itself, not in memory it points to, so the test can
  // plant 32766 directly. The slot is set back to null at the end, since the count would otherwise
  // carry over to later users of this task's data.
  void** slot = mdsGetPerTaskDataAddress(PTD_LIB_INIT_COUNT);
  *slot = reinterpret_cast<void*>(std::intptr_t{32766});
  EXPECT_EQ(countDBLibInits(1), 32766);
  EXPECT_EQ(countDBLibInits(1), 32767);
  // At 32767 a further initialisation returns the same value and adds nothing, so the next
  // termination already gives 32766.
  EXPECT_EQ(countDBLibInits(1), 32767);
  EXPECT_EQ(countDBLibInits(0), 32766);
  *slot = nullptr;
}

}  // namespace

/*
 * Checks the flags and the nesting of a lock that is enabled, disabled from the start, or disabled
 * after use.
 */
#include "threads/nxcriticalsection.h"

#include <gtest/gtest.h>

TEST(NxCriticalSection, EnabledSectionOwnsAMutexAndNestsOnItsThread) {
  NxCriticalSection section;
  EXPECT_EQ(section.flags(), NxCriticalSection::kInitialised);
  section.enter();
  section.enter();
  section.enter();
  section.leave();
  section.leave();
  section.leave();
}

TEST(NxCriticalSection, DisabledSectionNeverMakesAMutexAndIgnoresUnpairedCalls) {
  NxCriticalSection section(true);
  EXPECT_EQ(section.flags(), NxCriticalSection::kDisabled);
  for (int i = 0; i < 5; ++i) section.enter();
  section.leave();  // leaving more or fewer times than entered does nothing either
}

TEST(NxCriticalSection, DisablingKeepsTheMutexUntilTheEnd) {
  NxCriticalSection section;
  section.enter();
  section.leave();
  // disable() adds its flag to kInitialised instead of replacing it. From then on enter() needs no
  // matching leave(), as the two calls below show.
  section.disable();
  EXPECT_EQ(section.flags(), NxCriticalSection::kInitialised | NxCriticalSection::kDisabled);
  section.enter();
  section.enter();
  EXPECT_TRUE(section.isDisabled());
}

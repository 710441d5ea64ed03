/*
 * Checks a growing array of object pointers, with its raw-block and integer variants: order,
 * growth, shrinking, removal and ownership. Tracked objects write their id to a list in the
 * fixture as they die, so a test sees which were deleted and in what order. The destructor deletes
 * the contents only under the OwnsObjects flag, while deleteContents does so on request.
 * Allocation failures are armed with ramTestFailNth and must leave the array as it was.
 */
#include "containers/nxarray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the order in which objects die.
struct Tracked : NxObject {
  Tracked(int id, std::vector<int>* deaths) : id(id), deaths(deaths) {}
  ~Tracked() override { deaths->push_back(id); }
  int id;
  // Not owned; it must outlive the object, whose destructor writes to it.
  std::vector<int>* deaths;
};

// The cast is unchecked, so the array may hold nothing but live Tracked objects.
std::vector<int> ids(const NxArray& array) {
  std::vector<int> out;
  for (std::uint32_t i = 0; i < array.count(); ++i)
    out.push_back(static_cast<Tracked*>(array.at(i))->id);
  return out;
}

class NxArrayTest : public ::testing::Test {
 protected:
  void TearDown() override { ramTestFailNth(0); }
  // Gives null when the allocation fails. The caller owns the object until an owning array takes
  // it.
  Tracked* make(int id) { return new Tracked(id, &deaths); }
  std::vector<int> deaths;
};

}  // namespace

TEST_F(NxArrayTest, GrowsByItsStepAndKeepsOrder) {
  NxArray array;
  array.setFlags(NxArray::OwnsObjects);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(array.addAtIndex(make(i), array.count()), NxSuccess);
  EXPECT_EQ(array.capacity(), 16u);
  // Sixteen items filled the first block, so the seventeenth adds another step: 16 + 16 = 32.
  ASSERT_EQ(array.addAtIndex(make(16), 16), NxSuccess);
  EXPECT_EQ(array.capacity(), 32u);
  ASSERT_EQ(array.addAtIndex(make(-1), 0), NxSuccess);
  std::vector<int> expected{-1};
  for (int i = 0; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(ids(array), expected);
}

TEST_F(NxArrayTest, DoublingStepStartsEvenWithoutAnInitialSize) {
  NxArray array;
  // A step of 0 makes the capacity double. The first size is read back rather than assumed, and
  // one object can fill every slot because this array does not own its items.
  array.setGrowthStep(0);
  NxObject a;
  ASSERT_EQ(array.addAtIndex(&a, 0), NxSuccess);
  std::uint32_t first = array.capacity();
  EXPECT_GT(first, 0u);
  while (array.count() < first) ASSERT_EQ(array.addAtIndex(&a, 0), NxSuccess);
  ASSERT_EQ(array.addAtIndex(&a, 0), NxSuccess);
  EXPECT_EQ(array.capacity(), 2 * first);
}

TEST_F(NxArrayTest, RemoveDeleteAndDoesExist) {
  NxArray array;
  Tracked* a = make(1);
  Tracked* b = make(2);
  Tracked* c = make(3);
  for (Tracked* t : {a, b, c}) ASSERT_EQ(array.addAtIndex(t, array.count()), NxSuccess);
  // Removing leaves the object alive and in the caller's hands, while deleteAtIndex destroys it.
  // Deaths therefore run 3, then 1 from the explicit delete, then 2 from deleteContents.
  array.removeAtIndex(0);
  EXPECT_EQ(ids(array), (std::vector<int>{2, 3}));
  EXPECT_EQ(array.doesExist(a), 0);
  EXPECT_EQ(array.doesExist(c), 1);
  array.deleteAtIndex(1);
  EXPECT_EQ(deaths, (std::vector<int>{3}));
  EXPECT_EQ(ids(array), (std::vector<int>{2}));
  delete a;
  array.deleteContents();
  EXPECT_EQ(array.count(), 0u);
  EXPECT_EQ(deaths, (std::vector<int>{3, 1, 2}));
}

TEST_F(NxArrayTest, SparseDeleteContentsReachesSlotsAboveTheCount) {
  NxArray array;
  // Creates the slots that setAt writes to; nothing is added through addAtIndex here.
  ASSERT_EQ(array.setInitialSize(8), NxSuccess);
  array.setFlags(NxArray::Sparse);
  array.setAt(5, make(5));
  array.setAt(7, make(7));
  array.deleteContents();
  EXPECT_EQ(deaths, (std::vector<int>{5, 7}));
  EXPECT_EQ(array.count(), 0u);
  // The slot is nulled as well, so no pointer to a deleted object stays behind.
  EXPECT_EQ(array.at(5), nullptr);
}

TEST_F(NxArrayTest, DestructorDeletesOnlyWhenOwning) {
  // One object passes through both arrays, so it has to survive the first for the second to
  // receive it alive.
  Tracked* kept = make(1);
  {
    NxArray array;
    ASSERT_EQ(array.addAtIndex(kept, 0), NxSuccess);
  }
  EXPECT_TRUE(deaths.empty());
  {
    NxArray array;
    array.setFlags(NxArray::OwnsObjects);
    ASSERT_EQ(array.addAtIndex(kept, 0), NxSuccess);
  }
  EXPECT_EQ(deaths, (std::vector<int>{1}));
}

TEST_F(NxArrayTest, ShrinkToZeroThenGrowAgain) {
  NxArray array;
  NxObject o;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(array.addAtIndex(&o, 0), NxSuccess);
  // The object is on the stack and the array does not own it, so shrinking just drops the
  // pointers.
  ASSERT_EQ(array.shrink(0), NxSuccess);
  EXPECT_EQ(array.capacity(), 0u);
  EXPECT_EQ(array.count(), 0u);
  ASSERT_EQ(array.addAtIndex(&o, 0), NxSuccess);
  EXPECT_EQ(array.capacity(), 16u);
  EXPECT_EQ(array.count(), 1u);
}

TEST_F(NxArrayTest, ShrinkNeverCountsSlotsItDidNotHave) {
  NxArray array;
  NxObject o;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(array.addAtIndex(&o, 0), NxSuccess);
  // Cutting below the count drops the third item, so count and capacity both become 2.
  ASSERT_EQ(array.shrink(2), NxSuccess);
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array.capacity(), 2u);
  ASSERT_EQ(array.shrink(40), NxSuccess);  // growing an owned buffer: new slots exist, count stays
  EXPECT_EQ(array.capacity(), 40u);
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array.at(39), nullptr);

  // When the larger buffer cannot be had, the old one stays in use with its 40 slots.
  ramTestFailNth(1);
  EXPECT_EQ(array.shrink(80), NxFailure);
  EXPECT_EQ(array.capacity(), 40u);
  EXPECT_EQ(array.count(), 2u);
}

TEST_F(NxArrayTest, OutOfMemoryLeavesArrayAndObjectUntouched) {
  NxArray array;
  Tracked* t = make(1);
  // A failed add does not take the object over, which is why the test deletes t itself at the end.
  ramTestFailNth(1);
  EXPECT_EQ(array.addAtIndex(t, 0), NxFailure);
  EXPECT_EQ(array.count(), 0u);
  EXPECT_EQ(array.capacity(), 0u);

  ramTestFailNth(1);
  EXPECT_EQ(array.setInitialSize(32), NxFailure);
  EXPECT_EQ(array.capacity(), 0u);

  NxObject o;
  // Fills every slot, so that the next add must allocate and meet the armed failure.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(array.addAtIndex(&o, 0), NxSuccess);
  ramTestFailNth(1);
  EXPECT_EQ(array.addAtIndex(t, 16), NxFailure);  // the growth fails
  EXPECT_EQ(array.count(), 16u);
  EXPECT_EQ(array.capacity(), 16u);
  EXPECT_EQ(array.doesExist(t), 0);
  delete t;
}

TEST_F(NxArrayTest, RawBlockAndIntegerVariants) {
  {
    NxArrayPVoid blocks;
    // For raw blocks, owning means freeing memory from ramAllocStr, with no destructor involved.
    blocks.setFlags(NxArray::OwnsObjects);
    ASSERT_EQ(blocks.addAtIndex(ramAllocStr("one"), 0), NxSuccess);
    ASSERT_EQ(blocks.addAtIndex(ramAllocStr("two"), 1), NxSuccess);
    blocks.deleteAtIndex(0);
    ASSERT_EQ(blocks.count(), 1u);
    EXPECT_STREQ(static_cast<char*>(blocks.at(0)), "two");
  }  // the owning destructor frees the rest (the sanitizer build checks it)

  NxArrayS32 signedInts;
  ASSERT_EQ(signedInts.addAtIndex(-7, 0), NxSuccess);
  ASSERT_EQ(signedInts.addAtIndex(INT32_MIN, 1), NxSuccess);
  EXPECT_EQ(signedInts.at(0), -7);
  EXPECT_EQ(signedInts.at(1), INT32_MIN);
  // The entries are numbers, not addresses, so this must empty the array without freeing them.
  signedInts.deleteContents();
  EXPECT_EQ(signedInts.count(), 0u);

  NxArrayU32 unsignedInts;
  ASSERT_EQ(unsignedInts.addAtIndex(UINT32_MAX, 0), NxSuccess);
  EXPECT_EQ(unsignedInts.at(0), UINT32_MAX);
}

TEST_F(NxArrayTest, ObjectNewYieldsNullWhenMemoryIsExhausted) {
  // The armed failure reaches the new expression inside make. C++ skips the constructor on a null
  // result only where operator new is declared non-throwing, so NxObject's allocation must stay
  // that way.
  ramTestFailNth(1);
  Tracked* t = make(1);
  EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(deaths.empty());  // no constructor ran, no destructor runs
}

// Sorted arrays: ordering, binary search, duplicates and the deferred re-sort.
#include "containers/nxsortedarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An object ordered by its key; `tag` tells equal keys apart, `deleted` counts destructions.
class Keyed : public NxObject {
 public:
  Keyed(int key, char tag, int* deleted = nullptr) : key(key), tag(tag), m_deleted(deleted) {}
  ~Keyed() override {
    if (m_deleted != nullptr) ++*m_deleted;
  }
  // Looks at the key alone, so objects that differ only in tag compare as equal. That is what lets
  // the tests see where the array puts ties. The cast needs both objects to be Keyed.
  std::int16_t compare(const NxObject* other) const override {
    int theirs = static_cast<const Keyed*>(other)->key;
    return static_cast<std::int16_t>(key < theirs ? -1 : (key > theirs ? 1 : 0));
  }
  int key;
  char tag;

 private:
  int* m_deleted;
};

// The array's elements as "key tag" pairs, e.g. "1a 2b".
std::string contents(const NxSortedArray& array) {
  std::string out;
  for (std::uint32_t i = 0; i < array.count(); ++i) {
    auto* k = static_cast<Keyed*>(array.at(i));
    if (!out.empty()) out += ' ';
    out += std::to_string(k->key) + k->tag;
  }
  return out;
}

class SortedArrayTest : public ::testing::Test {
 protected:
  // Deletes whatever is still in the array. The body runs before the members are destroyed, so the
  // objects can still count into `deleted`. An object on the stack must leave the array before a
  // test ends.
  ~SortedArrayTest() override { array.deleteContents(); }
  void addAll(const std::vector<std::pair<int, char>>& items) {
    // A failing ASSERT leaves this helper only; the calling test goes on with the items added so
    // far.
    for (auto [key, tag] : items) ASSERT_EQ(array.add(new Keyed(key, tag, &deleted)), NxSuccess);
  }
  NxSortedArray array;
  int deleted = 0;
};

TEST_F(SortedArrayTest, AddKeepsOrderAndInsertionOrderOfEqualKeys) {
  addAll({{2, 'a'}, {1, 'b'}, {2, 'c'}, {3, 'd'}, {2, 'e'}, {0, 'f'}, {3, 'g'}});
  EXPECT_EQ(contents(array), "0f 1b 2a 2c 2e 3d 3g");
}

TEST_F(SortedArrayTest, FindIndexOf) {
  addAll({{10, 'a'}, {20, 'b'}, {30, 'c'}});
  struct Case {
    int key;
    int found;
    // For a missing key this is the place where it would be inserted: 25 belongs between 20 at 1
    // and 30 at 2, hence 2, and 35 gives 3, the count.
    std::uint32_t index;
  } cases[] = {{10, 1, 0}, {20, 1, 1}, {30, 1, 2}, {25, 0, 2}, {5, 0, 0}, {35, 0, 3}, {15, 0, 1}};
  for (const Case& c : cases) {
    Keyed probe(c.key, '?');
    // 99 is no valid result here, so the check on index proves that it is written on a miss too.
    std::uint32_t index = 99;
    EXPECT_EQ(array.findIndexOf(&probe, &index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  NxSortedArray empty;
  Keyed probe(1, '?');
  std::uint32_t index = 99;
  EXPECT_EQ(empty.findIndexOf(&probe, &index), 0);
  EXPECT_EQ(index, 0u);
}

TEST_F(SortedArrayTest, SequentialFindAndLastOfRun) {
  addAll({{1, 'a'}, {2, 'b'}, {2, 'c'}, {2, 'd'}, {3, 'e'}});
  Keyed two(2, '?');
  std::uint32_t index = 99;
  ASSERT_EQ(array.seqFindIndexOf(&two, &index), 1);
  EXPECT_EQ(index, 1u);
  // Starts at a known match and moves to the end of its run: the keys 2 fill indexes 1 to 3.
  EXPECT_EQ(array.findIndexOfLastKey(&two, 1), 3u);
  Keyed absent(9, '?');
  EXPECT_EQ(array.seqFindIndexOf(&absent, &index), 0);
}

TEST_F(SortedArrayTest, DeferredAddThenStableResort) {
  array.setSortFlags(NxSortedArray::SortDeferred);
  addAll(
      {{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}, {2, 'f'}, {1, 'g'}, {0, 'h'}, {2, 'i'}});
  EXPECT_EQ(contents(array), "3a 1b 2c 1d 3e 2f 1g 0h 2i");
  array.clearSortFlags(NxSortedArray::SortDeferred);
  // The order among equal keys must survive: 1b, 1d and 1g were added in that order and stay in
  // it.
  ASSERT_EQ(array.realResort(), NxSuccess);
  EXPECT_EQ(contents(array), "0h 1b 1d 1g 2c 2f 2i 3a 3e");
  // Sorted again, add inserts in place.
  addAll({{2, 'j'}});
  EXPECT_EQ(contents(array), "0h 1b 1d 1g 2c 2f 2i 2j 3a 3e");
}

TEST_F(SortedArrayTest, AppendOnlyAndResortWithoutMemory) {
  array.setSortFlags(NxSortedArray::AppendOnly);
  addAll({{2, 'a'}, {1, 'b'}});
  EXPECT_EQ(contents(array), "2a 1b");
  // Makes the next allocation fail; 0 switches this off again. The failed re-sort must leave the
  // elements in their old order.
  ramTestFailNth(1);
  EXPECT_EQ(array.realResort(), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(contents(array), "2a 1b");
  ASSERT_EQ(array.realResort(), NxSuccess);
  EXPECT_EQ(contents(array), "1b 2a");
}

TEST_F(SortedArrayTest, FailedAddLeavesArrayUnchanged) {
  addAll({{1, 'a'}});
  array.shrink(1);  // full: the next add must grow
  // May live on the stack because the add fails and the fixture never gets to delete it. Key 0
  // would sort in front of 1a, so a half-done insert would show.
  Keyed extra(0, 'x');
  ramTestFailNth(1);
  EXPECT_EQ(array.add(&extra), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(contents(array), "1a");
}

TEST_F(SortedArrayTest, Duplicates) {
  addAll({{1, 'a'}, {1, 'b'}, {1, 'c'}, {2, 'd'}, {3, 'e'}, {3, 'f'}});
  // The first of each run stays; 1b, 1c and 3f are destroyed, which makes three.
  array.deleteDuplicates();
  EXPECT_EQ(contents(array), "1a 2d 3e");
  EXPECT_EQ(deleted, 3);

  Keyed x(5, 'x');
  Keyed y(5, 'y');
  ASSERT_EQ(array.add(&x), NxSuccess);
  ASSERT_EQ(array.add(&y), NxSuccess);
  array.removeDuplicates();  // taken out, not deleted
  EXPECT_EQ(contents(array), "1a 2d 3e 5x");
  EXPECT_EQ(deleted, 3);
  // x is on the stack, so it has to be out of the array before the fixture deletes the contents.
  array.removeAtIndex(3);
}

TEST(SortedArrayU32, AddAndFind) {
  NxSortedArrayU32 array;
  // 4000000000 does not fit a signed 32-bit integer; a signed comparison would sort it first
  // instead of last.
  for (std::uint32_t v : {30u, 10u, 4000000000u, 20u, 10u}) ASSERT_EQ(array.add(v), NxSuccess);
  std::vector<std::uint32_t> got;
  for (std::uint32_t i = 0; i < array.count(); ++i) got.push_back(array.at(i));
  EXPECT_EQ(got, (std::vector<std::uint32_t>{10, 10, 20, 30, 4000000000u}));
  struct Case {
    std::uint32_t value;
    int found;
    std::uint32_t index;
  } cases[] = {{25, 0, 3}, {5, 0, 0}, {4000000001u, 0, 5}, {30, 1, 3}};
  for (const Case& c : cases) {
    std::uint32_t index = 99;
    EXPECT_EQ(array.findIndexOf(c.value, &index), c.found) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
  EXPECT_EQ(array.findIndexOfLastKey(10, 0), 1u);
}

}  // namespace

// The B-tree in a temporary file: sizes, the first split, marks, duplicates, iterators, and
// random operation sequences checked against std::map and std::multimap.
#include "extras/nxtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bos_fixture.h"

namespace {

// The base fixture supplies the `errors` collector that the tests read. A test that expects a
// second error clears it first, because `only()` expects exactly one.
class NxTreeTest : public bostest::TempDirTest {};

// Keys as 32-bit numbers compared as such; data as a 32-bit value (data lengths of 4).
struct SmallTree {
  // Key and data are both four bytes, so `add` can pass the addresses of plain integers.
  // `deletable` is on by default because most tests delete entries; with it off, the tree refuses
  // deletions and key changes.
  explicit SmallTree(bool duplicates = false, bool deletable = true)
      : tree(4, 4, treeU32Compare, deletable ? 1 : 0, duplicates ? 1 : 0, 1) {}
  // Without duplicates, `found` becomes 1 when the key was already there, and the tree then keeps
  // the old data. A caller that doesn't care passes no pointer.
  NxStatus add(std::uint32_t k, std::uint32_t d, int* found = nullptr) {
    return tree.add(&k, &d, found);
  }
  // Walks from `getFirst` through `getNext` until `found` is 0 and returns the pairs in the order
  // delivered. With a null `it` the walk runs without an iterator of the caller's.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> forward(NxTreeIterator* it = nullptr) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::uint32_t k = 0, d = 0;
    int found = 0;
    // EXPECT rather than ASSERT, because the ASSERT macros of GoogleTest return without a value
    // and so can't be used in a function that returns one.
    EXPECT_EQ(tree.getFirst(&k, &d, &found, it), NxSuccess);
    while (found != 0) {
      out.emplace_back(k, d);
      EXPECT_EQ(tree.getNext(&k, &d, &found, it), NxSuccess);
    }
    return out;
  }
  NxTree tree;
};

// Structural check for use after any series of changes. It must return void for ASSERT_EQ, and a
// fatal failure here leaves only this helper, so a caller that has to stop wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void expectSound(NxTree& tree) {
  NxTreeShape shape;
  ASSERT_EQ(tree.describe(&shape), NxSuccess);
  EXPECT_TRUE(shape.balanced);
  EXPECT_TRUE(shape.ordered);
  EXPECT_TRUE(shape.wellFormed);
  // `count()` covers live entries only; entries that are deleted but still stored under a mark are
  // reported separately in `marked`.
  EXPECT_EQ(shape.live, tree.count());
}

// The valid rows follow one pattern. An entry is key + data + one byte if deletable + 4, rounded
// up to a multiple of four: 4 + 0 + 1 + 4 = 9 gives 12. A node is (slots - 1) entries + 12 bytes:
// 48 * 12 + 12 = 588, 16 * 124 + 12 = 1996, 2 * 1016 + 12 = 2044.
TEST_F(NxTreeTest, SizesFollowFromTheEntrySize) {
  struct Case {
    std::uint16_t key, data;
    int deletable;
    std::uint16_t entry, slots, node;
    // An invalid tree still reports its entry size, so `entry` is compared in every row, but
    // `slots` and `node` only where this is true.
    bool valid;
  };
  const Case cases[] = {
      {4, 0, 1, 12, 49, 588, true},  // 170 slots capped to 49
      {100, 20, 0, 124, 17, 1996, true},
      {1012, 0, 0, 1016, 3, 2044, true},  // the largest entry: three slots
      {1011, 0, 1, 1016, 3, 2044, true},
      {1013, 0, 0, 1020, 0, 0, false},  // above 1018 bytes
      {1011, 1, 1, 1020, 0, 0, false},
      {65535, 65535, 1, 0xFFFF, 0, 0, false},  // no 16-bit wrap into a valid size
      {0, 4, 1, 12, 49, 588, false},           // no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + "+" + std::to_string(c.data));
    NxTree tree(c.key, c.data, nullptr, c.deletable, 0, 1);
    EXPECT_EQ(tree.isValid(), c.valid);
    EXPECT_EQ(tree.entrySize(), c.entry);
    if (c.valid) {
      EXPECT_EQ(tree.slotsPerNode(), c.slots);
      EXPECT_EQ(tree.nodeSize(), c.node);
    } else {
      errors.clear();
      // One byte more than the length, so that even the row with a key length of 0 passes a real
      // pointer and the refusal can only come from the sizes.
      std::vector<unsigned char> key(c.key + 1u), data(c.data + 1u);
      // 7 is a value the tree doesn't deliver, so the 0 expected after `getFirst` shows that the
      // failing call wrote it.
      int found = 7;
      EXPECT_EQ(tree.add(key.data(), data.data(), &found), NxFailure);
      EXPECT_EQ(errors.only(), TREE_MSG_ENTRY_TOO_LARGE);
      EXPECT_EQ(tree.getFirst(nullptr, nullptr, &found, nullptr), NxFailure);
      EXPECT_EQ(found, 0);
    }
  }
}

TEST_F(NxTreeTest, TheFortyNinthInsertionSplitsTheLeaf) {
  NxTree tree(4, 0, treeU32Compare, 1, 0, 1);
  // Adds 49 down to 2, which is 48 keys, each smaller than all before it. A node of 49 slots holds
  // at most 48 entries, so the root is now full but still the only node.
  for (std::uint32_t k = 49; k >= 2; --k) ASSERT_EQ(tree.add(&k, nullptr, nullptr), NxSuccess);
  NxTreeShape shape;
  ASSERT_EQ(tree.describe(&shape), NxSuccess);
  EXPECT_EQ(shape.nodes, 1u);
  EXPECT_EQ(shape.rootEntries, 48u);
  std::uint32_t one = 1;
  ASSERT_EQ(tree.add(&one, nullptr, nullptr), NxSuccess);
  ASSERT_EQ(tree.describe(&shape), NxSuccess);
  // The split moves the middle entry up into a new root: 24 entries left, 24 right and 1 above
  // make the 49. The three nodes are the old leaf, its new sibling and the root.
  EXPECT_EQ(shape.nodes, 3u);
  EXPECT_EQ(shape.levels, 2u);
  EXPECT_EQ(shape.rootEntries, 1u);
  EXPECT_EQ(shape.fewestInLeaf, 24u);
  EXPECT_EQ(shape.mostInLeaf, 24u);
  EXPECT_EQ(tree.nodesMade(), 3u);
  EXPECT_EQ(tree.count(), 49u);
  // The tree still reads in order.
  std::uint32_t k = 0;
  int found = 0;
  ASSERT_EQ(tree.getFirst(&k, nullptr, &found, nullptr), NxSuccess);
  // Reads one entry ahead: the last pass checks key 49 and then asks for a 50th, which must give
  // `found` 0 after the loop.
  for (std::uint32_t want = 1; want <= 49; ++want) {
    ASSERT_EQ(found, 1);
    EXPECT_EQ(k, want);
    ASSERT_EQ(tree.getNext(&k, nullptr, &found, nullptr), NxSuccess);
  }
  EXPECT_EQ(found, 0);
}

// Follows one key through add, repeated add, delete and add again. Deleting the only entry of the
// root leaves it in place under a mark, and each way of reading has to skip it.
TEST_F(NxTreeTest, UniqueKeysAndTheMarkOfTheOnlyEntry) {
  SmallTree t;
  int found = 7;
  ASSERT_EQ(t.add(5, 50, &found), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.add(5, 51, &found), NxSuccess);  // present: not added again
  EXPECT_EQ(found, 1);
  EXPECT_EQ(t.tree.count(), 1u);
  std::uint32_t key = 5, data = 0;
  // Data 50, not 51, proves that the refused second add left the entry untouched.
  ASSERT_EQ(t.tree.getData(&key, &data, &found, nullptr), NxSuccess);
  EXPECT_EQ(data, 50u);
  ASSERT_EQ(t.tree.deleteKeyAndData(&key, nullptr, &found), NxSuccess);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(t.tree.count(), 0u);
  NxTreeShape shape;
  ASSERT_EQ(t.tree.describe(&shape), NxSuccess);
  EXPECT_EQ(shape.marked, 1u);  // the root's only entry stays, marked
  ASSERT_EQ(t.tree.getFirst(&key, &data, &found, nullptr), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.tree.doesExist(&key, &found), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.add(5, 52, &found), NxSuccess);  // reuses the marked entry
  ASSERT_EQ(t.tree.describe(&shape), NxSuccess);
  EXPECT_EQ(shape.marked, 0u);
  EXPECT_EQ(shape.live, 1u);
  // Still one node made in total: the new add took over the marked entry instead of building
  // another root.
  EXPECT_EQ(t.tree.nodesMade(), 1u);
  EXPECT_EQ(t.forward(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 52}}));
  // Absent keys: found 0 and nothing changes.
  key = 6;
  ASSERT_EQ(t.tree.deleteKeyAndData(&key, nullptr, &found), NxSuccess);
  EXPECT_EQ(found, 0);
  data = 99;
  // Changing the data of an absent key counts as success and adds nothing; this call has no
  // `found` to tell the two cases apart.
  ASSERT_EQ(t.tree.changeData(&key, &data), NxSuccess);
  EXPECT_EQ(t.forward(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 52}}));
}

// With duplicates, a deletion has to match both key and data. The same key with data that none of
// its entries has gives `found` 0 and still returns success.
TEST_F(NxTreeTest, DuplicatesAreDeliveredOneAfterTheOtherAndDeletedByTheirData) {
  SmallTree t(true);
  for (std::uint32_t k : {3u, 1u, 2u}) ASSERT_EQ(t.add(2, k * 10), NxSuccess);
  ASSERT_EQ(t.add(1, 1), NxSuccess);
  ASSERT_EQ(t.add(3, 3), NxSuccess);
  auto all = t.forward();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front(), std::make_pair(1u, 1u));
  EXPECT_EQ(all.back(), std::make_pair(3u, 3u));
  // The order among entries of equal key is not part of the contract tested here, so the three
  // data values are sorted before the comparison. Only their place between keys 1 and 3 is fixed.
  std::vector<std::uint32_t> middle{all[1].second, all[2].second, all[3].second};
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, (std::vector<std::uint32_t>{10, 20, 30}));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(all[i].first, 2u);
  std::uint32_t key = 2, data = 20;
  int found = 0;
  ASSERT_EQ(t.tree.deleteKeyAndData(&key, &data, &found), NxSuccess);
  EXPECT_EQ(found, 1);
  data = 99;
  ASSERT_EQ(t.tree.deleteKeyAndData(&key, &data, &found), NxSuccess);  // no such data
  EXPECT_EQ(found, 0);
  all = t.forward();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(2u, 20u)), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(2u, 10u)), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(2u, 30u)), 1);
}

// Stepping off either end is no error: `found` becomes 0 and the iterator waits outside that end,
// so a step in the other direction delivers the end entry again.
TEST_F(NxTreeTest, BackFromTheFirstEntryAndForwardAgain) {
  SmallTree t;
  for (std::uint32_t k = 1; k <= 100; ++k) ASSERT_EQ(t.add(k, k), NxSuccess);
  NxTreeIterator it;
  ASSERT_EQ(it.initialize(&t.tree), NxSuccess);
  std::uint32_t k = 0;
  int found = 0;
  ASSERT_EQ(t.tree.getFirst(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(k, 1u);
  ASSERT_EQ(t.tree.getPrevious(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.tree.getNext(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(k, 1u);
  ASSERT_EQ(t.tree.getLast(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(k, 100u);
  ASSERT_EQ(t.tree.getNext(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.tree.getPrevious(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(k, 100u);
  // A search that misses leaves the iterator in front of the next key.
  std::uint32_t missing = 0;
  // Removes the odd keys, leaving 2, 4 up to 100. These deletions don't go through `it`, so its
  // old position is no longer usable until the search below sets a new one.
  for (std::uint32_t j = 1; j <= 100; j += 2)
    ASSERT_EQ(t.tree.deleteKeyAndData(&j, nullptr, &found), NxSuccess);
  missing = 51;
  ASSERT_EQ(t.tree.treeSearch(&missing, nullptr, nullptr, &found, &it, 0), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.tree.getNext(&k, nullptr, &found, &it), NxSuccess);
  EXPECT_EQ(k, 52u);
}

// An iterator is tied to one tree and to the state of that tree when it was positioned. A change
// made without it invalidates it for stepping, changing and deleting; calls that position it anew,
// such as `getFirst`, make it usable again.
TEST_F(NxTreeTest, IteratorsOfAChangedTreeAreRefused) {
  SmallTree t;
  for (std::uint32_t k = 1; k <= 10; ++k) ASSERT_EQ(t.add(k, k), NxSuccess);
  NxTreeIterator it;
  ASSERT_EQ(it.initialize(&t.tree), NxSuccess);
  std::uint32_t k = 0;
  int found = 0;
  ASSERT_EQ(t.tree.getFirst(&k, nullptr, &found, &it), NxSuccess);
  ASSERT_EQ(t.add(20, 20), NxSuccess);
  EXPECT_EQ(t.tree.getNext(&k, nullptr, &found, &it), NxFailure);
  // Checked right after the first refusal, since the two refusals that follow add errors of their
  // own.
  EXPECT_EQ(errors.only(), TREE_MSG_STALE_ITERATOR);
  EXPECT_EQ(t.tree.changeCurrentData(&k, &it), NxFailure);
  EXPECT_EQ(t.tree.deleteCurrent(&it), NxFailure);
  ASSERT_EQ(t.tree.getFirst(&k, nullptr, &found, &it), NxSuccess);  // positioned again: fine
  EXPECT_EQ(k, 1u);
  // An iterator of another tree is refused too.
  SmallTree other;
  ASSERT_EQ(other.add(1, 1), NxSuccess);
  errors.clear();
  EXPECT_EQ(other.tree.getFirst(&k, nullptr, &found, &it), NxFailure);
  EXPECT_EQ(errors.only(), TREE_MSG_STALE_ITERATOR);

  // Deleting through an iterator keeps it usable: every other entry goes while walking.
  ASSERT_EQ(t.tree.getFirst(&k, nullptr, &found, &it), NxSuccess);
  // The tree holds 1 to 10 and 20, eleven entries. Dropping the first, third and so on removes 1,
  // 3, 5, 7, 9 and also 20, which is in eleventh place.
  bool drop = true;
  while (found != 0) {
    if (drop) {
      ASSERT_EQ(t.tree.deleteCurrent(&it), NxSuccess);
    }
    drop = !drop;
    ASSERT_EQ(t.tree.getNext(&k, nullptr, &found, &it), NxSuccess);
  }
  auto left = t.forward();
  EXPECT_EQ(left, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}}));
  // changeCurrentData writes the entry the iterator stands on.
  std::uint32_t four = 4, data = 0;
  // Passing `it` to a lookup by key also positions it, which is what lets `changeCurrentData` work
  // without a key.
  ASSERT_EQ(t.tree.getData(&four, &data, &found, &it), NxSuccess);
  data = 44;
  ASSERT_EQ(t.tree.changeCurrentData(&data, &it), NxSuccess);
  ASSERT_EQ(t.tree.getData(&four, &data, &found, nullptr), NxSuccess);
  EXPECT_EQ(data, 44u);
}

// A key change is refused together with the deletions, as it takes the entry away from its old
// key. `deleteCurrent` gives the same error even with a null iterator.
TEST_F(NxTreeTest, TreesWithoutMarksRefuseDeletions) {
  SmallTree t(false, false);
  ASSERT_EQ(t.add(1, 1), NxSuccess);
  std::uint32_t one = 1, two = 2;
  int found = 0;
  EXPECT_EQ(t.tree.deleteKeyAndData(&one, nullptr, &found), NxFailure);
  EXPECT_EQ(t.tree.changeKey(&one, &two), NxFailure);
  EXPECT_EQ(t.tree.deleteCurrent(nullptr), NxFailure);
  EXPECT_EQ(errors.numbers(), (std::vector<int>{1541, 1541, 1541}));
  EXPECT_EQ(t.forward(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}}));
}

// A taken target key is reported through `found` 0 with a success status, the same answer as for a
// missing source key. In the successful move the data goes along: 10 ends up under key 3.
TEST_F(NxTreeTest, ChangeKeyToATakenKeyKeepsBothEntries) {
  SmallTree t;
  ASSERT_EQ(t.add(1, 10), NxSuccess);
  ASSERT_EQ(t.add(2, 20), NxSuccess);
  std::uint32_t one = 1, two = 2, three = 3;
  int found = 7;
  ASSERT_EQ(t.tree.changeKey(&one, &two, &found), NxSuccess);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(t.tree.changeKey(&one, &three, &found), NxSuccess);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(t.forward(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 20}, {3, 10}}));
}

TEST_F(NxTreeTest, ResetEmptiesTheTreeAndItsStore) {
  SmallTree t;
  for (std::uint32_t k = 0; k < 500; ++k) ASSERT_EQ(t.add(k, k), NxSuccess);
  // 500 entries can't fit into one node of at most 48, so the store must have grown. 1 is its end
  // when empty, as the check after `reset` shows.
  EXPECT_GT(t.tree.store().end(), 1u);
  t.tree.reset();
  EXPECT_EQ(t.tree.count(), 0u);
  EXPECT_EQ(t.tree.store().end(), 1u);
  EXPECT_TRUE(t.forward().empty());
  ASSERT_EQ(t.add(7, 7), NxSuccess);
  EXPECT_EQ(t.forward(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 7}}));
}

// Random operations against a model. Keys are 8 bytes (big-endian numbers, so the byte
// comparison orders them), data `dataLength` bytes derived from a 32-bit value.
class ModelRun {
 public:
  // The null comparator selects the comparison by bytes, for which `key` builds its big-endian
  // form. The tree takes its sizes from the parameters, because `dataLength_` is declared after it
  // and not yet set at that point.
  ModelRun(std::uint16_t dataLength, bool duplicates)
      : tree(8, dataLength, nullptr, 1, duplicates ? 1 : 0, 1),
        dataLength_(dataLength),
        duplicates_(duplicates) {
    it.initialize(&tree);
  }

  // Highest byte first: 258 becomes six zero bytes, then 1 and 2. Comparing such keys byte by byte
  // gives the same order as comparing the numbers, which the model relies on.
  std::vector<unsigned char> key(std::uint64_t k) const {
    std::vector<unsigned char> b(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(k >> (56 - 8 * i));
    return b;
  }
  std::uint64_t keyOf(const unsigned char* b) const {
    std::uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = (k << 8) | b[i];
    return k;
  }
  // The value itself fills the first four bytes, so it can be read back; the rest is a pattern
  // made from it. For value 1 and length 8, bytes 4 to 7 are 11, 12, 13 and 14.
  std::vector<unsigned char> data(std::uint32_t v) const {
    std::vector<unsigned char> b(dataLength_);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(v * 7 + i);
    if (b.size() >= 4) std::memcpy(b.data(), &v, 4);
    return b;
  }
  // Needs at least four data bytes. Rebuilding the whole block from the value and comparing it
  // shows damage anywhere in the data, not just in the part that holds the number.
  std::uint32_t valueOf(const std::vector<unsigned char>& b) const {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data(), 4);
    EXPECT_EQ(b, data(v)) << "data bytes";
    return v;
  }

  // The tree in both directions against the model, and its structure.
  void check() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> got, back;
    std::vector<unsigned char> k(8), d(dataLength_);
    int found = 0;
    ASSERT_EQ(tree.getFirst(k.data(), d.data(), &found, &it), NxSuccess);
    while (found != 0) {
      got.emplace_back(keyOf(k.data()), valueOf(d));
      ASSERT_EQ(tree.getNext(k.data(), d.data(), &found, &it), NxSuccess);
    }
    ASSERT_EQ(tree.getLast(k.data(), d.data(), &found, &it), NxSuccess);
    while (found != 0) {
      back.emplace_back(keyOf(k.data()), valueOf(d));
      ASSERT_EQ(tree.getPrevious(k.data(), d.data(), &found, &it), NxSuccess);
    }
    std::reverse(back.begin(), back.end());
    // Compared before any sorting, so the backward walk has to deliver even equal keys in the
    // exact mirror order of the forward walk.
    ASSERT_EQ(got, back);
    // Looks at keys only, since the tree may order the entries of one key differently from the
    // model. For the same reason both lists are sorted by key and data before they are compared.
    ASSERT_TRUE(
        std::is_sorted(got.begin(), got.end(), [](auto& a, auto& b) { return a.first < b.first; }));
    std::vector<std::pair<std::uint64_t, std::uint32_t>> want(model.begin(), model.end());
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want);
    ASSERT_EQ(tree.count(), model.size());
    expectSound(tree);
  }

  // Applies one random operation to the tree and the same one to the model. Adds take four of ten
  // draws and deletions three, so the tree tends to grow. The draws are separate statements, which
  // keeps their order, and so the whole run, the same for a given seed.
  void step(std::mt19937& rng, std::uint64_t keySpace) {
    const std::uint64_t k = rng() % keySpace;
    const std::uint32_t v = rng();
    std::vector<unsigned char> kb = key(k), db = data(v), out(dataLength_);
    int found = 0;
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3: {  // add
        ASSERT_EQ(tree.add(kb.data(), db.data(), &found), NxSuccess);
        if (!duplicates_ && model.count(k) != 0) {
          ASSERT_EQ(found, 1);
        } else {
          model.emplace(k, v);
        }
        break;
      }
      case 4:
      case 5: {  // delete by key (and, with duplicates, by the data of one of its entries)
        auto range = model.equal_range(k);
        std::vector<unsigned char> want = db;
        // Random data would hardly ever match an entry, so with duplicates the data of an existing
        // one is used. Unique trees get the random data and must delete by key alone.
        if (duplicates_ && range.first != range.second) want = data(range.first->second);
        ASSERT_EQ(tree.deleteKeyAndData(kb.data(), want.data(), &found), NxSuccess);
        ASSERT_EQ(found, range.first != range.second ? 1 : 0);
        if (found != 0) {
          auto victim = range.first;
          if (duplicates_) {
            while (victim->second != valueOf(want)) ++victim;
          }
          model.erase(victim);
        }
        break;
      }
      case 6: {  // lookup, then a change of the entry found
        // With duplicates the tree chooses which entry it delivers, so the model entry is looked
        // up by the data that came back. `it` now stands on that entry for the change below.
        ASSERT_EQ(tree.getData(kb.data(), out.data(), &found, &it), NxSuccess);
        auto range = model.equal_range(k);
        ASSERT_EQ(found, range.first != range.second ? 1 : 0);
        if (found == 0) break;
        const std::uint32_t had = valueOf(out);
        auto entry = range.first;
        while (entry != range.second && entry->second != had) ++entry;
        ASSERT_NE(entry, range.second) << "getData gave data the key does not have";
        ASSERT_EQ(tree.changeCurrentData(db.data(), &it), NxSuccess);
        entry->second = v;
        break;
      }
      case 7: {  // a key change
        const std::uint64_t to = rng() % keySpace;
        std::vector<unsigned char> tb = key(to);
        auto range = model.equal_range(k);
        std::uint32_t moved = 0;
        if (range.first != range.second) {
          // Notes the data before the change, because `changeKey` doesn't say which of several
          // equal keys it moves. The model assumes it is the entry that a lookup delivers.
          ASSERT_EQ(tree.getData(kb.data(), out.data(), &found, nullptr), NxSuccess);
          moved = valueOf(out);
        }
        ASSERT_EQ(tree.changeKey(kb.data(), tb.data(), &found), NxSuccess);
        // Only another entry's key blocks the change. Changing a key to itself is allowed and
        // reports `found` 1 if the key exists.
        const bool blocked = !duplicates_ && to != k && model.count(to) != 0;
        ASSERT_EQ(found, range.first != range.second && !blocked ? 1 : 0);
        if (found != 0) {
          auto entry = range.first;
          while (entry->second != moved) ++entry;
          model.erase(entry);
          model.emplace(to, moved);
        }
        break;
      }
      case 8: {  // unique trees: changeData by key
        // With duplicates a key alone doesn't name one entry, so this draw does nothing there.
        if (duplicates_) break;
        ASSERT_EQ(tree.changeData(kb.data(), db.data()), NxSuccess);
        auto entry = model.find(k);
        if (entry != model.end()) entry->second = v;
        break;
      }
      case 9: {  // from a search to the entry at or after the key, deleted through the iterator
        ASSERT_EQ(tree.treeSearch(kb.data(), nullptr, nullptr, &found, &it, 0), NxSuccess);
        std::uint64_t at = k;
        // After a miss the iterator stands in front of the next larger key. With keys 10 and 20, a
        // search for 15 misses and `getNext` delivers 20, the same entry as `lower_bound`; past
        // the last key both find nothing.
        if (found == 0) {
          std::vector<unsigned char> ab(8);
          ASSERT_EQ(tree.getNext(ab.data(), out.data(), &found, &it), NxSuccess);
          auto next = model.lower_bound(k);
          ASSERT_EQ(found, next != model.end() ? 1 : 0);
          if (found == 0) break;
          at = keyOf(ab.data());
          ASSERT_EQ(at, next->first);
        } else {
          // The search was given no buffers, so a second lookup fetches the data that identifies
          // the entry in the model, and positions `it` on the entry it delivered.
          ASSERT_EQ(tree.getData(kb.data(), out.data(), &found, &it), NxSuccess);
        }
        const std::uint32_t had = valueOf(out);
        ASSERT_EQ(tree.deleteCurrent(&it), NxSuccess);
        auto entry = model.equal_range(at).first;
        while (entry != model.end() && entry->second != had) ++entry;
        ASSERT_NE(entry, model.end());
        model.erase(entry);
        break;
      }
    }
  }

  // Declared before `it`, so the tree exists when the iterator is tied to it and is destroyed
  // after it.
  NxTree tree;
  NxTreeIterator it;
  std::multimap<std::uint64_t, std::uint32_t> model;

 private:
  std::uint16_t dataLength_;
  bool duplicates_;
};

TEST_F(NxTreeTest, RandomOperationsAgainstAModel) {
  struct Case {
    const char* name;
    std::uint16_t dataLength;
    bool duplicates;
    int steps;
    std::uint64_t keySpace;
    std::uint32_t leastDepth;  // the run must have grown this deep
  };
  // Data of 1000 gives entries of 1016 bytes and three slots, so at most two entries a node and
  // frequent splits; data of 8 gives entries of 24 bytes and the cap of 49 slots. The duplicate
  // runs draw from fewer keys, so that many keys repeat.
  const Case cases[] = {
      {"three slots, unique", 1000, false, 3000, 2000, 7},
      {"three slots, duplicates", 1000, true, 3000, 300, 7},
      {"49 slots, unique", 8, false, 40000, 30000, 3},
      {"49 slots, duplicates", 8, true, 40000, 2000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRun run(c.dataLength, c.duplicates);
    std::mt19937 rng(20240611);
    for (int i = 0; i < c.steps; ++i) {
      // An ASSERT inside `step` returns only from `step`. Without this wrapper the loop would go
      // on with a tree and a model that no longer agree, and bury the first failure.
      ASSERT_NO_FATAL_FAILURE(run.step(rng, c.keySpace)) << "step " << i;
      // A check walks the whole tree twice, so it runs after every 500th step only, first at `i`
      // 499.
      if (i % 500 == 499) {
        ASSERT_NO_FATAL_FAILURE(run.check()) << "after step " << i;
      }
    }
    ASSERT_NO_FATAL_FAILURE(run.check());
    // Makes sure the run really reached splits on several levels; a shallow tree could pass all
    // the checks without using that code.
    EXPECT_GE(run.tree.maxDepth(), c.leastDepth);
    EXPECT_TRUE(errors.empty());
  }
}

}  // namespace

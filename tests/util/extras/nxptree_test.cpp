// The positional B-tree: insertions, holes and deletions that move the later positions, the end
// of the position range, and random sequences checked against a vector of optional values.
#include "extras/nxptree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "bos_fixture.h"

namespace {

// The tests drive the tree through its public calls and then read it back whole with entries(), so
// an entry left at a wrong position shows up even if the call that misplaced it returned success.
// The errors member used below comes from the base fixture.
class NxPTreeTest : public bostest::TempDirTest {};

using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // position, value

// Data of `length` bytes carrying a 32-bit value, the rest a pattern of it.
std::vector<unsigned char> dataOf(std::uint32_t v, std::size_t length) {
  // Length must be at least 4, because the value is copied over the first four pattern bytes; with
  // length 4 nothing of the pattern remains. For v = 2 and length 6, bytes 4 and 5 are 2 * 13 + 4
  // = 30 and 31.
  std::vector<unsigned char> b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<unsigned char>(v * 13 + i);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Walks the whole tree with one iterator until found comes back 0, so an empty tree gives an empty
// list. The data bytes are checked against dataOf() on the way, and callers need to compare only
// positions and values.
Entries entries(NxPTree& tree, std::size_t length, bool backwards = false) {
  Entries out;
  std::uint32_t position = 0;
  std::vector<unsigned char> data(length);
  int found = 0;
  NxTreeIterator it;
  it.initialize(&tree);
  EXPECT_EQ(backwards ? tree.getLast(&position, data.data(), &found, &it)
                      : tree.getFirst(&position, data.data(), &found, &it),
            NxSuccess);
  while (found != 0) {
    std::uint32_t v;
    std::memcpy(&v, data.data(), 4);
    EXPECT_EQ(data, dataOf(v, length)) << "data bytes at " << position;
    out.emplace_back(position, v);
    EXPECT_EQ(backwards ? tree.getPrevious(&position, data.data(), &found, &it)
                        : tree.getNext(&position, data.data(), &found, &it),
              NxSuccess);
  }
  // A backward walk collects descending positions; turning them round lets callers use the same
  // expected list for both directions.
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

TEST_F(NxPTreeTest, InsertionsHolesAndDeletionsMoveTheLaterPositions) {
  NxPTree tree(4);
  for (std::uint32_t v : {100u, 200u, 300u}) {
    // 100, 200 and 300 go to positions 0, 1 and 2, so each is appended at the end.
    const std::uint32_t at = v / 100 - 1;
    ASSERT_EQ(tree.addAtPos(at, dataOf(v, 4).data()), NxSuccess);
  }
  // Position 1 is occupied, so 200 and 300 move up to 2 and 3 and nothing is overwritten.
  ASSERT_EQ(tree.addAtPos(1, dataOf(400, 4).data()), NxSuccess);
  EXPECT_EQ(entries(tree, 4), (Entries{{0, 100}, {1, 400}, {2, 200}, {3, 300}}));

  NxPTree holes(4);
  for (std::uint32_t p = 0; p < 3; ++p)
    ASSERT_EQ(holes.addAtPos(p, dataOf(p, 4).data()), NxSuccess);
  // The hole takes up position 1 without storing an entry: values 1 and 2 move to positions 2 and
  // 3, and a walk skips from 0 to 2.
  ASSERT_EQ(holes.addHoleAtPos(1), NxSuccess);
  EXPECT_EQ(entries(holes, 4), (Entries{{0, 0}, {2, 1}, {3, 2}}));
  // 7 is neither possible answer, so the check below also proves that the call writes found.
  // Deleting a hole still closes the gap: the entries at 2 and 3 move back to 1 and 2.
  int found = 7;
  ASSERT_EQ(holes.deleteKeyAtPos(1, &found), NxSuccess);  // the hole: nothing there
  EXPECT_EQ(found, 0);
  EXPECT_EQ(entries(holes, 4), (Entries{{0, 0}, {1, 1}, {2, 2}}));

  ASSERT_EQ(tree.deleteKeyAtPos(0, &found), NxSuccess);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(entries(tree, 4), (Entries{{0, 400}, {1, 200}, {2, 300}}));
  // Positions are keys for the other operations.
  std::uint32_t key = 1;
  std::vector<unsigned char> data(4);
  ASSERT_EQ(tree.getData(&key, data.data(), &found, nullptr), NxSuccess);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(data, dataOf(200, 4));
  // Replaces the data in place; unlike addAtPos, it moves no position.
  ASSERT_EQ(tree.changeData(&key, dataOf(201, 4).data()), NxSuccess);
  EXPECT_EQ(entries(tree, 4), (Entries{{0, 400}, {1, 201}, {2, 300}}));
  // The last entry is at position 2. Asking for a position behind it is not an error: the call
  // succeeds and reports 0.
  key = 5;
  ASSERT_EQ(tree.doesExist(&key, &found), NxSuccess);
  EXPECT_EQ(found, 0);
}

TEST_F(NxPTreeTest, ManyRootSplitsKeepConsecutivePositions) {
  NxPTree tree(1000);  // three slots a node: the root splits again and again
  constexpr std::uint32_t kCount = 600;
  // Values go in from 599 down to 0, each in front of the others, so at the end value i stands at
  // position i.
  for (std::uint32_t i = 0; i < kCount; ++i) {
    // Always at the front: every insertion moves every entry.
    ASSERT_EQ(tree.addAtPos(0, dataOf(kCount - 1 - i, 1000).data()), NxSuccess);
  }
  EXPECT_GE(tree.maxDepth(), 8u);
  Entries want;
  for (std::uint32_t i = 0; i < kCount; ++i) want.emplace_back(i, i);
  EXPECT_EQ(entries(tree, 1000), want);
  EXPECT_EQ(entries(tree, 1000, true), want);
  NxTreeShape shape;
  // The walks prove only the order of the entries; describe() also checks the shape of the nodes,
  // which a walk cannot show.
  ASSERT_EQ(tree.describe(&shape), NxSuccess);
  EXPECT_TRUE(shape.balanced && shape.ordered && shape.wellFormed);
}

TEST_F(NxPTreeTest, TheLastPositionCannotMoveFurther) {
  NxPTree tree(4);
  // A position far behind the end is accepted in an empty tree, and the positions before it hold
  // no entries.
  ASSERT_EQ(tree.addAtPos(0xFFFFFFFF, dataOf(1, 4).data()), NxSuccess);
  ASSERT_EQ(tree.addAtPos(7, dataOf(2, 4).data()), NxFailure);  // would move 0xFFFFFFFF on
  EXPECT_EQ(tree.addHoleAtPos(0), NxFailure);
  // Inserting at the occupied last position would have to move its entry on as well, so it fails
  // like the two calls before it. All three leave the tree unchanged and post the same message.
  EXPECT_EQ(tree.addAtPos(0xFFFFFFFF, dataOf(3, 4).data()), NxFailure);
  EXPECT_EQ(errors.numbers(), (std::vector<int>{1543, 1543, 1543}));
  EXPECT_EQ(entries(tree, 4), (Entries{{0xFFFFFFFF, 1}}));
  int found = 0;
  // Nothing is stored at position 3, yet the deletion moves the later entry down to 0xFFFFFFFE.
  // The insertion at 7 then moves it back up to 0xFFFFFFFF.
  ASSERT_EQ(tree.deleteKeyAtPos(3, &found), NxSuccess);  // moves it down: room again
  ASSERT_EQ(tree.addAtPos(7, dataOf(2, 4).data()), NxSuccess);
  EXPECT_EQ(entries(tree, 4), (Entries{{7, 2}, {0xFFFFFFFF, 1}}));
}

// Random sequences against a vector: the index is the position, an empty value a hole.
void runModel(std::uint16_t length, int steps, std::uint32_t seed, std::uint32_t leastDepth) {
  // A failing ASSERT in here returns from runModel only, and the calling test goes on with its
  // next run. The fixed seed makes a failing step repeatable.
  NxPTree tree(length);
  std::vector<std::optional<std::uint32_t>> model;
  std::mt19937 rng(seed);
  auto modelEntries = [&] {
    Entries out;
    for (std::size_t p = 0; p < model.size(); ++p)
      if (model[p]) out.emplace_back(static_cast<std::uint32_t>(p), *model[p]);
    return out;
  };
  for (int i = 0; i < steps; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    // Mostly inside the sequence, sometimes a little behind its end.
    const std::uint32_t p = static_cast<std::uint32_t>(rng() % (model.size() + 8));
    const std::uint32_t v = rng();
    int found = 0;
    // Three of the eight cases insert an entry and two delete, so the sequence tends to grow.
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        ASSERT_EQ(tree.addAtPos(p, dataOf(v, length).data()), NxSuccess);
        // Positions skipped by an insertion behind the end become holes. With 3 positions and p =
        // 5, the model grows to 5 with holes at 3 and 4, and the value then goes in at 5.
        if (p > model.size()) model.resize(p);
        model.insert(model.begin() + p, v);
        break;
      case 3:
        ASSERT_EQ(tree.addHoleAtPos(p), NxSuccess);
        // A hole at or behind the end has no later entry to move, so the model stays as it is.
        if (p < model.size()) model.insert(model.begin() + p, std::nullopt);
        break;
      case 4:
      case 5:
        ASSERT_EQ(tree.deleteKeyAtPos(p, &found), NxSuccess);
        ASSERT_EQ(found, p < model.size() && model[p] ? 1 : 0);
        // The position disappears whether it held a value or a hole; found tells the two apart.
        if (p < model.size()) model.erase(model.begin() + p);
        break;
      case 6: {
        std::vector<unsigned char> data(length);
        ASSERT_EQ(tree.getData(&p, data.data(), &found, nullptr), NxSuccess);
        const bool present = p < model.size() && model[p];
        ASSERT_EQ(found, present ? 1 : 0);
        if (present) {
          ASSERT_EQ(data, dataOf(*model[p], length));
        }
        break;
      }
      case 7: {
        // Changing a hole or a position behind the end succeeds but must not create an entry, so
        // the model changes only where a value exists.
        ASSERT_EQ(tree.changeData(&p, dataOf(v, length).data()), NxSuccess);
        if (p < model.size() && model[p]) model[p] = v;
        break;
      }
    }
    // The full comparison walks the tree twice, so it runs only after every 50th step and after
    // the last one.
    if (i % 50 == 49 || i == steps - 1) {
      const Entries want = modelEntries();
      ASSERT_EQ(entries(tree, length), want);
      ASSERT_EQ(entries(tree, length, true), want);
      // The count covers stored entries, not positions: want leaves out the holes, while
      // model.size() would include them.
      ASSERT_EQ(tree.count(), want.size());
      NxTreeShape shape;
      ASSERT_EQ(tree.describe(&shape), NxSuccess);
      ASSERT_TRUE(shape.balanced && shape.ordered && shape.wellFormed);
      ASSERT_EQ(shape.live, want.size());
    }
  }
  EXPECT_GE(tree.maxDepth(), leastDepth);
}

TEST_F(NxPTreeTest, RandomSequencesAgainstAVector) {
  runModel(1000, 3000, 17, 6);  // three slots a node: many splits, marks in inner nodes
  runModel(4, 20000, 29, 3);    // 49 slots a node
  // Holes, misses and positions behind the end are ordinary input in these runs and must post no
  // message.
  EXPECT_TRUE(errors.empty());
}

}  // namespace

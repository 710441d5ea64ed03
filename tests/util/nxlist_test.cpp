/*
 * Exercises a circular list that links the caller's own nodes through their next field and carries
 * a cursor. One table of operations is checked with walk() after each step, then lookups and
 * unlinks are checked for what they do to the cursor, and last a counter in the nodes' destructors
 * shows that deleteNodes() destroys what was appended.
 */
#include "containers/nxlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Named : NxNode {
  explicit Named(int id, int* deaths = nullptr) : id(id), deaths(deaths) {}
  ~Named() override {
    if (deaths != nullptr) ++*deaths;
  }
  int id;
  int* deaths;
};

// The ids in walking order, checking the circular links on the way.
std::vector<int> walk(const NxList& list) {
  std::vector<int> out;
  for (NxNode* n = list.first(); n != nullptr; n = list.nodeAfter(n))
    out.push_back(static_cast<Named*>(n)->id);
  // An empty list has a null tail. Otherwise the tail's next leads back to the first node, so the
  // loop above ends only because nodeAfter() returns null there.
  if (list.tail() != nullptr) {
    EXPECT_EQ(list.tail()->next, list.first());
  }
  EXPECT_EQ(out.size(), list.count());
  return out;
}

}  // namespace

TEST(NxList, OperationsKeepOrderCountAndCursor) {
  Named n1(1), n2(2), n3(3), n4(4), n5(5);
  NxList list;
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<int> expected;
  };
  // The steps share one list, so each expected order builds on the step before and their sequence
  // must stay. For example, moveLastNodeToPos(1) turns {4, 1, 5, 2, 3} into {4, 3, 1, 5, 2}.
  const Step steps[] = {
      {"append", [&] { list.append(&n2); }, {2}},
      {"insert", [&] { list.insert(&n1); }, {1, 2}},
      {"insertAtPos at count", [&] { list.insertAtPos(&n3, list.count()); }, {1, 2, 3}},
      {"insertAtPos at 0", [&] { list.insertAtPos(&n4, 0); }, {4, 1, 2, 3}},
      {"insertAtPos inside", [&] { list.insertAtPos(&n5, 2); }, {4, 1, 5, 2, 3}},
      {"moveLastNodeToPos", [&] { list.moveLastNodeToPos(1); }, {4, 3, 1, 5, 2}},
      {"unlink tail", [&] { list.unlink(&n2); }, {4, 3, 1, 5}},
      {"unlink first", [&] { list.unlink(&n4); }, {3, 1, 5}},
      {"removeFirstNode", [&] { EXPECT_EQ(list.removeFirstNode(), &n3); }, {1, 5}},
      {"removeLastNode", [&] { EXPECT_EQ(list.removeLastNode(), &n5); }, {1}},
      {"removeLastNode of single", [&] { EXPECT_EQ(list.removeLastNode(), &n1); }, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(walk(list), s.expected);
  }
  EXPECT_EQ(list.tail(), nullptr);
  EXPECT_EQ(list.removeFirstNode(), nullptr);
  EXPECT_EQ(list.removeLastNode(), nullptr);
}

TEST(NxList, PositioningMovesTheCursor) {
  Named a(1), b(2), c(3);
  NxList list;
  for (Named* n : {&a, &b, &c}) list.append(n);
  EXPECT_EQ(list.getNodeAtPos(0), &a);
  EXPECT_EQ(list.cursor(), &a);
  EXPECT_EQ(list.getNodeAtPos(2), &c);
  // Position 3 equals the count, one past the last node. The failed lookup also clears the cursor
  // rather than leaving it on the previous node.
  EXPECT_EQ(list.getNodeAtPos(3), nullptr);
  EXPECT_EQ(list.cursor(), nullptr);
  EXPECT_EQ(list.getLastNode(), &c);
  EXPECT_EQ(list.cursor(), &c);

  list.getNodeAtPos(1);
  list.unlink(&a);  // another node: the cursor stays
  EXPECT_EQ(list.cursor(), &b);
  list.unlink(&b);  // the cursor's node
  EXPECT_EQ(list.cursor(), nullptr);
  EXPECT_EQ(b.next, nullptr);

  Named stranger(9);
  list.unlink(&stranger);  // not a member: nothing happens
  EXPECT_EQ(walk(list), (std::vector<int>{3}));
}

TEST(NxList, DeleteNodesDestroysEveryNode) {
  int deaths = 0;
  NxList list;
  for (int i = 0; i < 4; ++i) {
    Named* n = new Named(i, &deaths);
    ASSERT_NE(n, nullptr);
    list.append(n);
  }
  // Puts the cursor on a node that is about to be destroyed, so that the check below shows it is
  // reset.
  list.getNodeAtPos(2);
  list.deleteNodes();
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.cursor(), nullptr);
  EXPECT_EQ(list.first(), nullptr);
}

// The hash set and the hashed dictionary: capacities and growth, probing past collisions, the
// full table, ownership of records, and random operations against std::unordered_map.
#include "extras/nxdictionary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bos_fixture.h"

namespace {

// Exposes the set's sizing to the tests.
class SizedDictionary : public NxDictionary {
 public:
  using NxSet::initialize;
  using NxSet::reset;
};

// Data objects that count themselves, so ownership mistakes show as numbers.
int liveObjects = 0;
class Counted : public NxObject {
 public:
  explicit Counted(int v) : value(v) { ++liveObjects; }
  ~Counted() override { --liveObjects; }
  int value;
};

// A text key owned by whoever made it.
NxString* textKey(const std::string& s) {
  auto* key = new NxString;
  EXPECT_EQ(key->initialize(s.c_str()), NxSuccess);
  return key;
}

std::uint32_t home(std::uint32_t key, std::uint32_t capacity) {
  return static_cast<std::uint32_t>(key * 0x9E3779B9u) % capacity;
}

TEST(NxDictionary, CapacitiesAndGrowth) {
  struct Case {
    std::uint32_t expected, capacity;
  };
  for (const Case& c : {Case{30, 41}, Case{0, 1}, Case{3, 5}, Case{100, 134}, Case{49151, 65535}}) {
    SizedDictionary d;
    ASSERT_EQ(d.initialize(c.expected), NxSuccess) << c.expected;
    EXPECT_EQ(d.capacity(), c.capacity) << c.expected;
  }
  bostest::ErrorCollector errors;
  SizedDictionary tooBig;
  EXPECT_EQ(tooBig.initialize(49152), NxFailure);  // would take 65537 slots
  EXPECT_EQ(errors.only(), SET_MSG_TABLE_FULL);
  EXPECT_EQ(tooBig.capacity(), 0u);

  SizedDictionary d;
  ASSERT_EQ(d.initialize(30), NxSuccess);
  for (std::uint32_t k = 1; k <= 30; ++k) ASSERT_EQ(d.addAssoc(k, k * 2), NxSuccess);
  EXPECT_EQ(d.capacity(), 41u);
  ASSERT_EQ(d.addAssoc(31u, 62u), NxSuccess);  // 31 > 30 = 75 % of 41
  EXPECT_EQ(d.capacity(), 51u);
  EXPECT_EQ(d.count(), 31u);
  EXPECT_EQ(d.highWaterMark(), 31u);
  for (std::uint32_t k = 1; k <= 31; ++k) EXPECT_EQ(d.getIntForKey(k), k * 2) << k;
}

TEST(NxDictionary, CollidingKeysProbeDownwardAndWrapAtSlotZero) {
  SizedDictionary d;
  ASSERT_EQ(d.initialize(30), NxSuccess);  // 41 slots
  // Two keys with one home slot, and two whose home is slot 0.
  std::vector<std::uint32_t> byHome[41];
  for (std::uint32_t k = 1; k < 5000; ++k) byHome[home(k, 41)].push_back(k);
  const std::uint32_t slot = 20;
  const std::uint32_t a = byHome[slot][0], b = byHome[slot][1];
  const std::uint32_t z1 = byHome[0][0], z2 = byHome[0][1];
  ASSERT_EQ(d.addAssoc(a, 1u), NxSuccess);
  ASSERT_EQ(d.addAssoc(b, 2u), NxSuccess);
  ASSERT_EQ(d.addAssoc(z1, 3u), NxSuccess);
  ASSERT_EQ(d.addAssoc(z2, 4u), NxSuccess);
  auto keyAt = [&](std::uint32_t s) {
    auto* record = static_cast<NxAssociation*>(d.objectAt(s));
    return record != nullptr ? record->getIntKey() : 0u;
  };
  EXPECT_EQ(keyAt(slot), a);
  EXPECT_EQ(keyAt(slot - 1), b);
  EXPECT_EQ(keyAt(0), z1);
  EXPECT_EQ(keyAt(40), z2);  // from slot 0 on to the last
  EXPECT_EQ(d.getIntForKey(b), 2u);
  EXPECT_EQ(d.getIntForKey(z2), 4u);
  // An absent key with the same home probes past both and stops at the empty slot.
  EXPECT_EQ(d.getIntForKey(byHome[slot][2]), 0u);
  EXPECT_FALSE(d.doesExist(byHome[0][2]));
}

TEST(NxDictionary, AnswersForAbsentKeysAndAFirstUseWithoutSlots) {
  NxDictionary d;
  EXPECT_EQ(d.capacity(), 0u);
  NxSubString text("abc", 3);
  EXPECT_EQ(d.getIntForKey(5u), 0u);
  EXPECT_EQ(d.getPtrForKey(5u), nullptr);
  EXPECT_EQ(d.getPtrForKey(text), nullptr);
  EXPECT_FALSE(d.doesExist(5u));
  EXPECT_FALSE(d.doesExist(text));
  ASSERT_EQ(d.addAssoc(5u, 55u), NxSuccess);
  EXPECT_EQ(d.capacity(), NxSet::kFirstUseExpected * 100 / 75 + 1);
  EXPECT_EQ(d.getIntForKey(5u), 55u);
  EXPECT_EQ(d.getPtrForKey(5u), nullptr);  // an integer record holds no object
  // A text record never answers for an integer key, 0 included.
  Counted* data = new Counted(1);
  ASSERT_EQ(d.addAssoc(textKey("zero"), data), NxSuccess);
  EXPECT_FALSE(d.doesExist(0u));
  EXPECT_EQ(d.getIntForKey(0u), 0u);
  NxSubString zero("zero", 4), other("Zero", 4);
  EXPECT_EQ(d.getPtrForKey(zero), data);
  EXPECT_EQ(d.getPtrForKey(other), nullptr);  // case counts
  d.deleteKeyAndData();
  EXPECT_EQ(liveObjects, 0);
}

TEST(NxDictionary, ARepeatedKeyReplacesItsRecord) {
  {
    NxDictionary d;
    ASSERT_EQ(d.addAssoc(7u, 1u), NxSuccess);
    ASSERT_EQ(d.addAssoc(7u, 2u), NxSuccess);
    EXPECT_EQ(d.count(), 1u);
    EXPECT_EQ(d.getIntForKey(7u), 2u);
    auto* first = new Counted(1);
    auto* second = new Counted(2);
    NxString* key1 = textKey("name");
    NxString* key2 = textKey("name");
    ASSERT_EQ(d.addAssoc(key1, first), NxSuccess);
    ASSERT_EQ(d.addAssoc(key2, second), NxSuccess);
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.getPtrForKey(NxSubString("name", 4)), second);
    // The replaced record's key and data stay the caller's.
    EXPECT_EQ(liveObjects, 2);
    delete key1;
    delete first;
    d.deleteKeyAndData();  // deletes key2 and second
    EXPECT_EQ(d.count(), 0u);
  }
  EXPECT_EQ(liveObjects, 0);
}

TEST(NxDictionary, DeleteKeyAndDataEmptiesTheTableAndKeepsItsSlots) {
  auto* d = new NxDictionary;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(d->addAssoc(textKey("key" + std::to_string(i)), new Counted(i)), NxSuccess);
    ASSERT_EQ(d->addAssoc(static_cast<std::uint32_t>(1000 + i), new Counted(i)), NxSuccess);
  }
  EXPECT_EQ(liveObjects, 80);
  const std::uint32_t capacity = d->capacity();
  d->deleteKeyAndData();
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(d->count(), 0u);
  EXPECT_EQ(d->capacity(), capacity);
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(d->doesExist(NxSubString(("key" + std::to_string(i)).c_str(), 4 + (i > 9))));
    EXPECT_EQ(d->getPtrForKey(static_cast<std::uint32_t>(1000 + i)), nullptr);
  }
  // The destructor deletes records but not what they hold: the owner's objects stay.
  Counted kept(5);
  NxSubString stackKey("stack", 5);
  ASSERT_EQ(d->addAssoc(&stackKey, &kept), NxSuccess);
  delete d;
  EXPECT_EQ(liveObjects, 1);
}

TEST(NxDictionary, AFullTableRefusesTheInsertionThatWouldLeaveNoSlotEmpty) {
  NxDictionary d;
  std::uint32_t refused = 0, grownPastLimit = 0;
  constexpr std::uint32_t kAttempts = NxSet::kMaxCapacity + 5;
  for (std::uint32_t k = 0; k < kAttempts; ++k) {
    const std::uint32_t before = d.count();
    if (d.addAssoc(k, k) != NxSuccess) {
      if (d.count() == before) {
        ++refused;
      } else {
        ++grownPastLimit;  // stored, but the table could grow no further
      }
    }
  }
  EXPECT_EQ(d.capacity(), NxSet::kMaxCapacity);
  EXPECT_EQ(d.count(), NxSet::kMaxCapacity - 1);
  EXPECT_EQ(refused, kAttempts - (NxSet::kMaxCapacity - 1));
  EXPECT_GT(grownPastLimit, 0u);
  // Every probe still ends: at the one empty slot.
  EXPECT_FALSE(d.doesExist(kAttempts + 1));
  EXPECT_EQ(d.getIntForKey(65533u), 65533u);
  EXPECT_EQ(d.getIntForKey(65534u), 0u);  // the first one refused
}

TEST(NxDictionary, RandomOperationsAgainstUnorderedMaps) {
  NxDictionary d;
  std::unordered_map<std::uint32_t, std::uint32_t> ints;
  std::unordered_map<std::string, Counted*> texts;
  std::mt19937 rng(4242);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t k = rng() % 3000;
    switch (rng() % 4) {
      case 0:
      case 1:
        ASSERT_EQ(d.addAssoc(k, k ^ 0x5A5A), NxSuccess);
        ints[k] = k ^ 0x5A5A;
        break;
      case 2: {
        const std::string s = "t" + std::to_string(k % 500);
        if (texts.count(s) != 0) break;  // replacing would hand the old key back: not here
        auto* data = new Counted(static_cast<int>(k));
        ASSERT_EQ(d.addAssoc(textKey(s), data), NxSuccess);
        texts[s] = data;
        break;
      }
      case 3: {
        auto found = ints.find(k);
        ASSERT_EQ(d.doesExist(k), found != ints.end());
        ASSERT_EQ(d.getIntForKey(k), found != ints.end() ? found->second : 0u);
        const std::string s = "t" + std::to_string(k % 500);
        auto text = texts.find(s);
        NxSubString view(s.c_str(), static_cast<std::uint32_t>(s.size()));
        ASSERT_EQ(d.getPtrForKey(view), text != texts.end() ? text->second : nullptr);
        break;
      }
    }
    ASSERT_EQ(d.count(), ints.size() + texts.size());
  }
  EXPECT_GE(d.highWaterMark(), d.count());
  d.deleteKeyAndData();
  EXPECT_EQ(liveObjects, 0);
}

}  // namespace

// The record sort: key model, limits, ordered output against std::stable_sort in memory and
// through spill files, key search, re-sort and range re-sort, and failures.
#include "tempstore/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bos_fixture.h"
#include "text/but.h"
#include "tempstore/tmp_disk.h"

namespace {

// Test records: bytes 0-1 a big-endian group number, 2-7 a name (text), 8-11 a signed score
// (compared by a callback), 12-15 the insertion number (never a key); the rest is filler.
struct Row {
  std::uint16_t group;
  std::string name;
  std::int32_t score;
  std::uint32_t seq;
};

constexpr std::uint32_t kGroupOffset = 0;
constexpr std::uint32_t kNameOffset = 2;
constexpr std::uint32_t kScoreOffset = 8;
constexpr std::uint32_t kSeqOffset = 12;

void encode(const Row& row, unsigned char* out, std::size_t length) {
  std::memset(out, static_cast<unsigned char>(row.seq), length);
  out[0] = static_cast<unsigned char>(row.group >> 8);
  out[1] = static_cast<unsigned char>(row.group);
  std::memset(out + kNameOffset, 0, 6);
  std::memcpy(out + kNameOffset, row.name.data(), row.name.size());
  std::memcpy(out + kScoreOffset, &row.score, 4);
  std::memcpy(out + kSeqOffset, &row.seq, 4);
}

std::uint32_t seqOf(const void* record) {
  std::uint32_t seq;
  std::memcpy(&seq, static_cast<const unsigned char*>(record) + kSeqOffset, 4);
  return seq;
}

std::int16_t compareScores(void* calls, const void* a, const void* b) {
  ++*static_cast<int*>(calls);
  std::int32_t x;
  std::int32_t y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return static_cast<std::int16_t>(x < y ? -1 : (x > y ? 1 : 0));
}

std::vector<Row> randomRows(std::uint32_t n, std::uint32_t seed, std::uint16_t groups = 10) {
  static const char* const names[] = {"alpha", "Alpha", "beta", "gamma", "Beta", "b", ""};
  std::mt19937 rng(seed);
  std::vector<Row> rows;
  for (std::uint32_t i = 0; i < n; ++i) {
    rows.push_back(Row{static_cast<std::uint16_t>(rng() % groups), names[rng() % 7],
                       static_cast<std::int32_t>(rng() % 7) - 3, i});
  }
  return rows;
}

// Key sets: each is the sort's keys and the reference order of the same keys.
enum class Keys { GroupOnly, GroupNameDescScore, ScoreDescGroupDesc };

void addKeys(NxSort& sort, Keys keys, int* calls) {
  auto addScore = [&](std::uint16_t extra) {
    ASSERT_EQ(sort.addKey(NxSort::KeyCallback | extra, kScoreOffset, 4), NxSuccess);
    sort.keyAt(sort.keyCount() - 1).compare = compareScores;
    sort.keyAt(sort.keyCount() - 1).userData = calls;
  };
  switch (keys) {
    case Keys::GroupOnly:
      ASSERT_EQ(sort.addKey(0, kGroupOffset, 2), NxSuccess);
      break;
    case Keys::GroupNameDescScore:
      ASSERT_EQ(sort.addKey(0, kGroupOffset, 2), NxSuccess);
      ASSERT_EQ(sort.addKey(NxSort::KeyText | NxSort::KeyDescending, kNameOffset, 6), NxSuccess);
      addScore(0);
      break;
    case Keys::ScoreDescGroupDesc:
      addScore(NxSort::KeyDescending);
      ASSERT_EQ(sort.addKey(NxSort::KeyDescending, kGroupOffset, 2), NxSuccess);
      break;
  }
}

bool before(Keys keys, const Row& a, const Row& b) {
  auto three = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  int names = strCompareIntl(a.name.c_str(), static_cast<std::uint32_t>(a.name.size()),
                             b.name.c_str(), static_cast<std::uint32_t>(b.name.size()));
  int order[2] = {0, 0};
  switch (keys) {
    case Keys::GroupOnly:
      return a.group < b.group;
    case Keys::GroupNameDescScore:
      if (a.group != b.group) return a.group < b.group;
      if (names != 0) return names > 0;
      return a.score < b.score;
    case Keys::ScoreDescGroupDesc:
      order[0] = -three(a.score, b.score);
      order[1] = -three(a.group, b.group);
      return order[0] != 0 ? order[0] < 0 : order[1] < 0;
  }
  return false;
}

std::vector<std::uint32_t> reference(std::vector<Row> rows, Keys keys) {
  std::stable_sort(rows.begin(), rows.end(),
                   [keys](const Row& a, const Row& b) { return before(keys, a, b); });
  std::vector<std::uint32_t> seqs;
  for (const Row& r : rows) seqs.push_back(r.seq);
  return seqs;
}

NxStatus addRows(NxSort& sort, const std::vector<Row>& rows) {
  std::vector<unsigned char> buffer(sort.recordLength());
  for (const Row& row : rows) {
    encode(row, buffer.data(), buffer.size());
    if (sort.addRecord(buffer.data()) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

std::vector<std::uint32_t> drain(NxSort& sort) {
  std::vector<std::uint32_t> seqs;
  const void* record = nullptr;
  while (sort.getSorted(&record) == NxSuccess && record != nullptr) seqs.push_back(seqOf(record));
  return seqs;
}

// Each test has a temporary directory of its own and collects what is posted.
class SortTest : public bostest::TempDirTest {
 protected:
  int calls = 0;
};

TEST_F(SortTest, KeyLimitsAndRecordLengths) {
  NxSort sort(16);
  EXPECT_EQ(sort.recordsPerBlock(), 4096u);
  EXPECT_EQ(sort.addKey(0, 12, 5), NxFailure);
  EXPECT_EQ(last(), SORT_MSG_KEY_OUTSIDE_RECORD);
  EXPECT_EQ(sort.addKey(NxSort::KeyObject, 9, 4), NxFailure);  // a pointer needs 8 bytes
  EXPECT_EQ(sort.addKey(NxSort::KeyObject, 8, 4), NxSuccess);
  for (std::uint32_t k = 1; k < NxSort::kMaxKeys; ++k) ASSERT_EQ(sort.addKey(0, 0, 1), NxSuccess);
  EXPECT_EQ(sort.addKey(0, 0, 1), NxFailure);
  EXPECT_EQ(last(), SORT_MSG_TOO_MANY_KEYS);
  EXPECT_EQ(sort.keyCount(), 64u);

  NxSort empty(0);
  void* slot = nullptr;
  EXPECT_EQ(empty.nextSlot(&slot), NxFailure);
  EXPECT_EQ(last(), SORT_MSG_BAD_RECORD_LENGTH);
  EXPECT_EQ(empty.addKey(0, 0, 0), NxFailure);
  NxSort one(1);
  EXPECT_EQ(one.recordsPerBlock(), 65535u);

  // The 4097th record of 16 bytes opens the second block.
  NxSort blocks(16);
  unsigned char record[16] = {};
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(blocks.addRecord(record), NxSuccess);
  EXPECT_EQ(blocks.blocksInUse(), 1u);
  ASSERT_EQ(blocks.addRecord(record), NxSuccess);
  EXPECT_EQ(blocks.blocksInUse(), 2u);
}

TEST_F(SortTest, AscendingThenDescendingBytes) {
  // Keys (bytes 0-3 ascending) and (bytes 4-7 descending) over a caller's buffer.
  unsigned char rows[][8] = {{0, 0, 0, 2, 0, 0, 0, 1},
                             {0, 0, 0, 1, 0, 0, 0, 1},
                             {0, 0, 0, 2, 0, 0, 0, 9},
                             {0, 0, 0, 1, 0, 0, 0, 5}};
  NxSort sort(8);
  ASSERT_EQ(sort.addKey(0, 0, 4), NxSuccess);
  ASSERT_EQ(sort.addKey(NxSort::KeyDescending, 4, 4), NxSuccess);
  ASSERT_EQ(sort.setBuf(4, rows), NxSuccess);
  ASSERT_EQ(sort.sortBuf(), NxSuccess);
  std::string order;
  for (auto& row : rows) order += std::to_string(row[3]) + "/" + std::to_string(row[7]) + " ";
  EXPECT_EQ(order, "1/5 1/1 2/9 2/1 ");

  unsigned char single[8] = {7};
  NxSort lone(8);
  ASSERT_EQ(lone.addKey(NxSort::KeyCallback, 0, 4), NxSuccess);  // no function: never called
  ASSERT_EQ(lone.setBuf(1, single), NxSuccess);
  EXPECT_EQ(lone.sortBuf(), NxSuccess);
}

TEST_F(SortTest, EqualKeyCountsAndKeySearch) {
  // Records (1, a), (1, b), (2, b) with two keys give 0, 1, 0; then the end gives 0.
  unsigned char rows[][2] = {{2, 'b'}, {1, 'b'}, {1, 'a'}};
  NxSort sort(2);
  ASSERT_EQ(sort.addKey(0, 0, 1), NxSuccess);
  ASSERT_EQ(sort.addKey(NxSort::KeyText, 1, 1), NxSuccess);
  for (auto& row : rows) ASSERT_EQ(sort.addRecord(row), NxSuccess);
  std::string seen;
  const void* record = nullptr;
  std::uint32_t equal = 99;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(sort.getSortedWithCompare(&record, &equal), NxSuccess);
    seen += record == nullptr
                ? std::string("end")
                : std::string(static_cast<const char*>(record), 2)
                      .replace(0, 1, std::to_string(*static_cast<const unsigned char*>(record)));
    seen += ":" + std::to_string(equal) + " ";
  }
  EXPECT_EQ(seen, "1a:0 1b:1 2b:0 end:0 ");

  // Three equal keys: the search hands out the first of them; a missing key gives null and the
  // output goes on at the next greater record.
  NxSort many(16);
  ASSERT_EQ(many.addKey(0, kGroupOffset, 2), NxSuccess);
  ASSERT_EQ(
      addRows(many, {{3, "", 0, 0}, {5, "", 0, 1}, {3, "", 0, 2}, {1, "", 0, 3}, {3, "", 0, 4}}),
      NxSuccess);
  unsigned char key[16];
  encode({3, "", 0, 99}, key, 16);
  ASSERT_EQ(many.getFirstRecordWithKey(key, &record), NxSuccess);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(seqOf(record), 0u);
  encode({4, "", 0, 99}, key, 16);
  ASSERT_EQ(many.getFirstRecordWithKey(key, &record), NxSuccess);
  EXPECT_EQ(record, nullptr);
  ASSERT_EQ(many.getSorted(&record), NxSuccess);
  EXPECT_EQ(seqOf(record), 1u);
}

TEST_F(SortTest, ObjectKeys) {
  struct Num : NxObject {
    explicit Num(int v) : value(v) {}
    std::int16_t compare(const NxObject* other) const override {
      int o = static_cast<const Num*>(other)->value;
      return static_cast<std::int16_t>(value < o ? -1 : (value > o ? 1 : 0));
    }
    int value;
  };
  Num a(3), b(1), c(2);
  const NxObject* slots[] = {&a, &b, &c};
  NxSort sort(sizeof(void*));
  ASSERT_EQ(sort.addKey(NxSort::KeyObject | NxSort::KeyDescending, 0, sizeof(void*)), NxSuccess);
  ASSERT_EQ(sort.setBuf(3, slots), NxSuccess);
  ASSERT_EQ(sort.sortBuf(), NxSuccess);
  EXPECT_EQ(slots[0], &a);
  EXPECT_EQ(slots[1], &c);
  EXPECT_EQ(slots[2], &b);
}

// The ordered output against std::stable_sort of the same records, for each key set, in memory
// and through the file (large records fill the 64 blocks; a failing allocation after two blocks
// makes many short runs; huge records leave more runs than memory slots).
struct Case {
  const char* what;
  std::uint32_t count;
  std::uint16_t recordLength;
  std::uint32_t failAllocation;  // ramTestFailNth before adding, 0 for none
  bool spills;
};

TEST_F(SortTest, OutputMatchesStableSort) {
  const Case cases[] = {
      {"memory", 3000, 16, 0, false},
      {"64 blocks of 1 KiB records", 10000, 1024, 0, true},
      {"two blocks of 16-byte records", 30000, 16, 5, true},
      {"more runs than slots", 150, 40000, 5, true},
  };
  for (const Case& c : cases) {
    for (Keys keys : {Keys::GroupOnly, Keys::GroupNameDescScore, Keys::ScoreDescGroupDesc}) {
      SCOPED_TRACE(std::string(c.what) + " keys " + std::to_string(static_cast<int>(keys)));
      std::vector<Row> rows = randomRows(c.count, 7 + c.count);
      NxSort sort(c.recordLength);
      addKeys(sort, keys, &calls);
      ramTestFailNth(c.failAllocation);
      ASSERT_EQ(addRows(sort, rows), NxSuccess);
      ramTestFailNth(0);
      EXPECT_EQ((sort.flags() & NxSort::Spilled) != 0, c.spills);
      if (c.failAllocation != 0) {
        EXPECT_EQ(sort.blocksInUse(), 2u);
      }
      EXPECT_EQ(drain(sort), reference(rows, keys));
      if (c.spills) {
        EXPECT_GT(sort.runCount(), 2u);
      }
      EXPECT_EQ(filesLeft(), 0);  // the run file has no name
      // The output can be read again.
      const void* record = nullptr;
      ASSERT_EQ(sort.getFirstRecord(&record), NxSuccess);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(seqOf(record), reference(rows, keys).front());
    }
  }
}

// Key search, re-sort with further keys (whole, and grouped by a start key) and range re-sort,
// in memory and spilled.
TEST_F(SortTest, SearchReSortAndRanges) {
  for (bool spill : {false, true}) {
    SCOPED_TRACE(spill ? "spilled" : "memory");
    std::vector<Row> rows = randomRows(spill ? 12000 : 2000, 11, 12);
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return r.group == 4; }),
               rows.end());
    std::uint16_t length = spill ? 1024 : 16;
    auto groupOf = [&](std::uint32_t seq) { return rows[seq].group; };
    for (auto& r : rows) r.seq = static_cast<std::uint32_t>(&r - rows.data());

    NxSort sort(length);
    addKeys(sort, Keys::GroupOnly, &calls);
    ASSERT_EQ(addRows(sort, rows), NxSuccess);
    EXPECT_EQ((sort.flags() & NxSort::Spilled) != 0, spill);
    std::vector<std::uint32_t> byGroup = reference(rows, Keys::GroupOnly);

    // Search: group 5 is found at its first record; the missing group 4 continues at group 5.
    std::vector<unsigned char> key(length);
    encode({5, "", 0, 0}, key.data(), length);
    const void* record = nullptr;
    ASSERT_EQ(sort.getFirstRecordWithKey(key.data(), &record), NxSuccess);
    auto first5 = std::find_if(byGroup.begin(), byGroup.end(),
                               [&](std::uint32_t s) { return groupOf(s) == 5; });
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(seqOf(record), *first5);
    ASSERT_EQ(sort.getSorted(&record), NxSuccess);
    EXPECT_EQ(seqOf(record), *(first5 + 1));
    encode({4, "", 0, 0}, key.data(), length);
    ASSERT_EQ(sort.getFirstRecordWithKey(key.data(), &record), NxSuccess);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(sort.getSorted(&record), NxSuccess);
    EXPECT_EQ(seqOf(record), *first5);

    // Range: group 7 is re-sorted by name (descending) and score.
    ASSERT_EQ(sort.addKey(NxSort::KeyText | NxSort::KeyDescending, kNameOffset, 6), NxSuccess);
    ASSERT_EQ(sort.addKey(NxSort::KeyCallback, kScoreOffset, 4), NxSuccess);
    sort.keyAt(2).compare = compareScores;
    sort.keyAt(2).userData = &calls;
    ASSERT_EQ(sort.getFirstRecord(&record), NxSuccess);
    while (record != nullptr && groupOf(seqOf(record)) != 7) sort.getSorted(&record);
    ASSERT_NE(record, nullptr);
    sort.startResortRange();
    while (record != nullptr && groupOf(seqOf(record)) == 7) sort.getSorted(&record);
    ASSERT_NE(record, nullptr);
    std::uint32_t after = seqOf(record);
    sort.endResortRange();
    ASSERT_EQ(sort.resortRange(1, 0), NxSuccess);
    std::vector<Row> group7;
    for (std::uint32_t s : byGroup) {
      if (groupOf(s) == 7) group7.push_back(rows[s]);
    }
    std::vector<std::uint32_t> ranged;
    for (sort.getFirstRecordInRange(&record); record != nullptr;
         sort.getNextRecordInRange(&record)) {
      ranged.push_back(seqOf(record));
    }
    // Inside the range the order is by the new keys; records equal in them keep the order of
    // the output they came from.
    EXPECT_EQ(ranged, reference(group7, Keys::GroupNameDescScore));
    // The output goes on behind the range, in group order.
    ASSERT_EQ(sort.getSorted(&record), NxSuccess);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(groupOf(seqOf(record)), groupOf(after));

    // Whole re-sort by all three keys from start key 1 (grouped by the group), then from 0.
    for (std::uint32_t start : {1u, 0u}) {
      sort.setStartKey(start);
      ASSERT_EQ(sort.reSort(), NxSuccess);
      EXPECT_EQ(drain(sort), reference(rows, Keys::GroupNameDescScore));
    }
  }
}

TEST_F(SortTest, FewerThanTwoBlocks) {
  // Fewer than two blocks: the record that needs the second block fails.
  NxSort small(1024);
  std::vector<unsigned char> record(1024);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(small.addRecord(record.data()), NxSuccess);
  ramTestFailNth(1);
  EXPECT_EQ(small.addRecord(record.data()), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(last(), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(small.recordCount(), 64u);
}

TEST_F(SortTest, FileFailuresLoseNothing) {
  // A failing spill (the run file cannot be made) loses nothing: the record can be added again.
  std::vector<Row> rows = randomRows(9000, 3);
  NxSort sort(1024);
  addKeys(sort, Keys::GroupNameDescScore, &calls);
  std::vector<unsigned char> buffer(1024);
  int failures = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    encode(rows[i], buffer.data(), buffer.size());
    if (i == 4096) tmpTestFailFileNth(1);
    if (sort.addRecord(buffer.data()) != NxSuccess) {
      ++failures;
      EXPECT_EQ(last(), 1501);
      ASSERT_EQ(sort.addRecord(buffer.data()), NxSuccess);
    }
  }
  EXPECT_EQ(failures, 1);
  // A failing read while merging fails that call only; the output then goes on complete.
  std::vector<std::uint32_t> seqs;
  const void* out = nullptr;
  tmpTestFailFileNth(2);
  for (int guard = 0; guard < 20000; ++guard) {
    if (sort.getSorted(&out) != NxSuccess) {
      ++failures;
      EXPECT_EQ(last(), 30041);
      continue;
    }
    if (out == nullptr) break;
    seqs.push_back(seqOf(out));
  }
  tmpTestFailFileNth(0);
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(seqs, reference(rows, Keys::GroupNameDescScore));
}

}  // namespace

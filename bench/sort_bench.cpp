// The record sort against std::stable_sort: 1,000,000 records of 32 bytes sorted on three keys
// (a 4-byte region ascending, a 12-byte name descending by the catalog collation, an 8-byte id
// ascending), in memory over a caller's array and through spill files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "text/but.h"
#include "tempstore/sort.h"

namespace {

constexpr std::size_t kRecords = 1000000;

// The numbers are stored big-endian so that a byte-by-byte comparison gives their numeric order.
// Every member is a char array, so the struct has no padding and the offsets given to addKeys stay
// fixed.
struct Record {
  unsigned char region[4];  // big-endian, 0..999
  char name[12];
  unsigned char id[8];  // big-endian
  unsigned char payload[8];
};
static_assert(sizeof(Record) == 32);

// Built on the first call and then shared. The fixed seed gives each benchmark the same records in
// the same order, and callers that sort in place must copy them first.
const std::vector<Record>& input() {
  static const std::vector<Record> records = [] {
    static const char* const names[] = {"ALPHA", "alpha", "Beta",  "gamma", "DELTA", "epsilon",
                                        "zeta",  "Eta",   "theta", "iota",  "Kappa", "lambda"};
    std::mt19937_64 rng(42);
    std::vector<Record> out(kRecords);
    for (Record& r : out) {
      std::uint32_t region = static_cast<std::uint32_t>(rng() % 1000);
      std::uint64_t id = rng() % 100000;
      // Most significant byte first: region 999 is 0x3E7 and is stored as 0, 0, 3, 231.
      for (int i = 0; i < 4; ++i) r.region[i] = static_cast<unsigned char>(region >> (24 - 8 * i));
      for (int i = 0; i < 8; ++i) r.id[i] = static_cast<unsigned char>(id >> (56 - 8 * i));
      // The tail is zeroed because the keys cover all 12 bytes; the longest name takes 7.
      std::memset(r.name, 0, sizeof r.name);
      const char* name = names[rng() % 12];
      std::memcpy(r.name, name, std::strlen(name));
      std::memset(r.payload, 0, sizeof r.payload);
    }
    return out;
  }();
  return records;
}

// Keys go in from most to least significant, and must stay in step with before() or the benchmarks
// would sort by different orders.
void addKeys(NxSort& sort) {
  sort.addKey(0, offsetof(Record, region), 4);
  sort.addKey(NxSort::KeyText | NxSort::KeyDescending, offsetof(Record, name), 12);
  sort.addKey(0, offsetof(Record, id), 8);
}

// The same order, written for std::stable_sort with the same comparisons.
bool before(const Record& a, const Record& b) {
  int r = std::memcmp(a.region, b.region, 4);
  if (r != 0) return r < 0;
  r = strCompareIntl(a.name, 12, b.name, 12);
  // The reversed test makes the name descending; equal names fall through to the id.
  if (r != 0) return r > 0;
  return std::memcmp(a.id, b.id, 8) < 0;
}

void BM_NxSortInMemory(benchmark::State& state) {
  std::vector<Record> records;
  for (auto _ : state) {
    // Each iteration needs a fresh unsorted copy, since the last one left the array sorted; the
    // copying is not timed.
    state.PauseTiming();
    records = input();
    state.ResumeTiming();
    NxSort sort(sizeof(Record));
    addKeys(sort);
    sort.setBuf(static_cast<std::uint32_t>(records.size()), records.data());
    if (sort.sortBuf() != NxSuccess) state.SkipWithError("sortBuf failed");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Feeding the records in and reading them back are both timed here. The shared input is only read,
// so no copy is needed.
void BM_NxSortWithSpill(benchmark::State& state) {
  const std::vector<Record>& records = input();
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    NxSort sort(sizeof(Record));
    addKeys(sort);
    for (const Record& r : records) sort.addRecord(&r);
    const void* out = nullptr;
    while (sort.getSorted(&out) == NxSuccess && out != nullptr) {
      // Touching each returned record makes reading the output part of the work.
      checksum += static_cast<const Record*>(out)->id[7];
    }
    state.counters["runs"] = sort.runCount();
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_StdStableSort(benchmark::State& state) {
  std::vector<Record> records;
  for (auto _ : state) {
    state.PauseTiming();
    records = input();
    state.ResumeTiming();
    // Records equal on all three keys compare false both ways and keep their input order.
    std::stable_sort(records.begin(), records.end(), before);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_NxSortInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NxSortWithSpill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond)->Iterations(5);

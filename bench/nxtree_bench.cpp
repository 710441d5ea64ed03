// The B-tree in a temporary file beside std::map: 1,000,000 random 32-bit keys with 32-bit data
// inserted, then each looked up once.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "extras/nxtree.h"

namespace {

// Times inserting into and reading from an NxTree against std::map, with one shared key sequence
// and each key doubling as its data. Insert iterations start from an empty container, whose setup
// and teardown are timed too; lookups reuse one that is filled before timing starts.
constexpr std::uint32_t kKeys = 1000000;

// Repeats are not filtered out: a million draws from 2^32 values give about 10^12 / 2 / 2^32, or
// 116, repeated pairs.
const std::vector<std::uint32_t>& keys() {
  static const std::vector<std::uint32_t> all = [] {
    std::vector<std::uint32_t> k(kKeys);
    std::mt19937 rng(1);
    for (auto& v : k) v = rng();
    return k;
  }();
  return all;
}

void BM_NxTreeInsert1M(benchmark::State& state) {
  for (auto _ : state) {
    NxTree tree(4, 4, treeU32Compare, 1, 0, 1);
    for (std::uint32_t k : keys()) {
      if (tree.add(&k, &k, nullptr) != NxSuccess) state.SkipWithError("add");
    }
    benchmark::DoNotOptimize(tree.count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapInsert1M(benchmark::State& state) {
  for (auto _ : state) {
    std::map<std::uint32_t, std::uint32_t> map;
    // For a repeated key emplace keeps the existing entry, so the map can end with fewer than
    // kKeys entries.
    for (std::uint32_t k : keys()) map.emplace(k, k);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_NxTreeLookup1M(benchmark::State& state) {
  NxTree tree(4, 4, treeU32Compare, 1, 0, 1);
  for (std::uint32_t k : keys()) tree.add(&k, &k, nullptr);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint32_t k : keys()) {
      // Reset for each key, so data from the previous lookup cannot carry over into the sum.
      std::uint32_t data = 0;
      int found = 0;
      tree.getData(&k, &data, &found, nullptr);
      sum += data;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapLookup1M(benchmark::State& state) {
  std::map<std::uint32_t, std::uint32_t> map;
  for (std::uint32_t k : keys()) map.emplace(k, k);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    // Dereferencing without a test against end() relies on the map having been filled from the
    // same keys().
    for (std::uint32_t k : keys()) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

}  // namespace

BENCHMARK(BM_NxTreeInsert1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapInsert1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NxTreeLookup1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookup1M)->Unit(benchmark::kMillisecond);

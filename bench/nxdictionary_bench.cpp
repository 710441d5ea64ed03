// The hashed dictionary beside std::unordered_map: 40,000 integer keys (the dictionary holds at
// most 65535 slots, so about 49,000 keys) inserted, then each looked up once.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "extras/nxdictionary.h"

namespace {

// Times filling and reading an NxDictionary against std::unordered_map on the same keys, each key
// stored as its own value. The insert pair builds a new container in every iteration, so its
// construction and destruction are part of the time; the lookup pair fills one container before
// the timing loop and only reads inside it. Item rates are per key, since an iteration counts as
// kKeys items.
constexpr std::uint32_t kKeys = 40000;

// The fixed seed repeats the same sequence in every run, and the static is built once, on the
// first call.
const std::vector<std::uint32_t>& keys() {
  static const std::vector<std::uint32_t> all = [] {
    std::vector<std::uint32_t> k(kKeys);
    std::mt19937 rng(2);
    for (auto& v : k) v = rng();
    return k;
  }();
  return all;
}

void BM_NxDictionaryInsert(benchmark::State& state) {
  for (auto _ : state) {
    NxDictionary dictionary;
    for (std::uint32_t k : keys()) {
      if (dictionary.addAssoc(k, k) != NxSuccess) state.SkipWithError("addAssoc");
    }
    benchmark::DoNotOptimize(dictionary.count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<std::uint32_t, std::uint32_t> map;
    for (std::uint32_t k : keys()) map.emplace(k, k);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_NxDictionaryLookup(benchmark::State& state) {
  NxDictionary dictionary;
  for (std::uint32_t k : keys()) dictionary.addAssoc(k, k);
  for (auto _ : state) {
    // 64 bits hold the sum without wrapping: 40,000 values below 2^32 stay under 1.8e14.
    std::uint64_t sum = 0;
    for (std::uint32_t k : keys()) sum += dictionary.getIntForKey(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::uint32_t, std::uint32_t> map;
  for (std::uint32_t k : keys()) map.emplace(k, k);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint32_t k : keys()) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

}  // namespace

BENCHMARK(BM_NxDictionaryInsert);
BENCHMARK(BM_UnorderedMapInsert);
BENCHMARK(BM_NxDictionaryLookup);
BENCHMARK(BM_UnorderedMapLookup);

// The fetch path of the Informix protocol client on tuples of a fixed shape: an INTEGER, a
// VARCHAR(20), a DECIMAL(10,2) and a DATETIME YEAR TO SECOND.
//
// DecodeTuples: 100,000 tuples laid out in memory as a fetch reply carries them (39 bytes each),
// decoded one by one into the columns' value buffers. MemcpyTuples copies the same tuples one by
// one into a tuple buffer, the floor that the decoding is compared with.
//
// Run by hand from a Release tree: bin/informix_bench.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sqli_column.h"
#include "sqli_tuple.h"
#include "sqli_values.h"

namespace {

constexpr std::size_t kTuples = 100000;
constexpr std::size_t kTupleLength = 4 + 21 + 6 + 8;

using Bytes = std::vector<std::uint8_t>;

// The tuples: id i, a name of 1 to 20 letters, a price of up to eight digits and two decimals,
// a time stamp in 2001.
Bytes makeTuples() {
  Bytes all;
  all.reserve(kTuples * kTupleLength);
  for (std::size_t i = 0; i < kTuples; ++i) {
    const auto id = static_cast<std::uint32_t>(i);
    const std::uint8_t integer[4] = {
        static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    all.insert(all.end(), integer, integer + 4);
    const std::uint8_t nameLength = static_cast<std::uint8_t>(1 + i % 20);
    all.push_back(nameLength);
    for (std::uint8_t k = 0; k < 20; ++k)
      all.push_back(k < nameLength ? static_cast<std::uint8_t>('a' + (i + k) % 26) : 0);
    const std::uint8_t price[6] = {
        0xC4, static_cast<std::uint8_t>(i % 100),    static_cast<std::uint8_t>(i / 100 % 100),
        0x17, static_cast<std::uint8_t>(i % 99 + 1), 0};
    all.insert(all.end(), price, price + 6);
    const std::uint8_t stamp[8] = {0xC7,
                                   20,
                                   1,
                                   static_cast<std::uint8_t>(1 + i % 12),
                                   static_cast<std::uint8_t>(1 + i % 28),
                                   static_cast<std::uint8_t>(i % 24),
                                   static_cast<std::uint8_t>(i % 60),
                                   30};
    all.insert(all.end(), stamp, stamp + 8);
  }
  return all;
}

struct Columns {
  SQLIColumnInfo info[4] = {};
  std::int32_t id = 0;
  char name[21] = {};
  SQLIDecimal price = {};
  SQLIDateTime stamp = {};
  std::int16_t indicators[4] = {};
  SQLIDescribeInfo describe{4, info};

  Columns() {
    const struct {
      std::uint16_t type;
      std::int32_t length;
      std::int32_t position;
      void* data;
      std::uint32_t size;
    } shape[4] = {{SQLI_INTEGER, 4, 0, &id, sizeof id},
                  {SQLI_VARCHAR, 20, 4, name, sizeof name},
                  {SQLI_DECIMAL, 0x0A02, 25, &price, sizeof price},
                  {SQLI_DATETIME, 0x0E0A, 31, &stamp, sizeof stamp}};
    for (int i = 0; i < 4; ++i) {
      info[i].type = shape[i].type;
      info[i].length = shape[i].length;
      info[i].position = shape[i].position;
      info[i].data = shape[i].data;
      info[i].dataSize = shape[i].size;
      info[i].indicator = &indicators[i];
    }
  }
};

void DecodeTuples(benchmark::State& state) {
  const Bytes tuples = makeTuples();
  Columns columns;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kTuples; ++i) {
      if (sqliDecodeTuple(tuples.data() + i * kTupleLength, kTupleLength, columns.describe,
                          false) != SQLI_SUCCESS) {
        state.SkipWithError("a tuple did not decode");
        return;
      }
      benchmark::DoNotOptimize(columns.price);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTuples));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tuples.size()));
}
BENCHMARK(DecodeTuples)->Unit(benchmark::kMillisecond);

void MemcpyTuples(benchmark::State& state) {
  const Bytes tuples = makeTuples();
  std::uint8_t slot[kTupleLength + 16];
  for (auto _ : state) {
    for (std::size_t i = 0; i < kTuples; ++i) {
      std::memcpy(slot, tuples.data() + i * kTupleLength, kTupleLength);
      benchmark::DoNotOptimize(slot);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTuples));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tuples.size()));
}
BENCHMARK(MemcpyTuples)->Unit(benchmark::kMillisecond);

}  // namespace

// Counters the benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace benchcounters {

// The wall-clock time of a benchmark's loop: made just before the loop, read just after it.
// (A counter of Google Benchmark's own that is inverted into a time per item is printed in
// seconds; this one gives a plain figure in nanoseconds.)
class LoopTimer {
 public:
  LoopTimer() : m_start(std::chrono::steady_clock::now()) {}

  // Nanoseconds per item, `items` items to each iteration of the loop.
  double nanosecondsPer(const benchmark::State& state, std::uint64_t items) const {
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - m_start;
    const double count = static_cast<double>(items) * static_cast<double>(state.iterations());
    return count > 0 ? elapsed.count() / count : 0;
  }

 private:
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace benchcounters

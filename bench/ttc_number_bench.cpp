// Oracle NUMBER conversion against the C library: 1,000,000 NUMBERs converted to double and to
// decimal digits, beside strtod and snprintf("%.17g") of the same values, so that the ratio of
// the client's converters to the C library's shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ttc_number.h"

namespace {

constexpr std::size_t kCount = 1000000;

struct Corpus {
  std::vector<double> values;
  std::vector<std::uint8_t> numbers;  // counted NUMBERs, TTCCountedNumberMaxLength bytes apart
  std::vector<std::string> texts;     // "%.17g" of the value each NUMBER holds

  Corpus() {
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::uniform_int_distribution<int> kind(0, 3);
    values.reserve(kCount);
    numbers.resize(kCount * TTCCountedNumberMaxLength);
    texts.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      // A mix of fractions, large and small magnitudes, and integers, of both signs.
      double v = mantissa(random) * std::pow(10.0, exponent(random));
      if (kind(random) == 0) v = std::floor(v * 1000.0);
      if (kind(random) == 1) v = -v;
      std::uint8_t* number = &numbers[i * TTCCountedNumberMaxLength];
      ttcDoubleToNumber(v, number);
      // The value the NUMBER holds (15 digits), so that every converter sees the same values.
      double held = 0;
      ttcNumberToDouble(number + 1, number[0], &held);
      values.push_back(held);
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", held);
      texts.emplace_back(text);
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

void NumberToDouble(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::uint8_t* number = &c.numbers[i * TTCCountedNumberMaxLength];
      double out;
      ttcNumberToDouble(number + 1, number[0], &out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(NumberToDouble)->Unit(benchmark::kMillisecond);

void NumberToDigits(benchmark::State& state) {
  const Corpus& c = corpus();
  BaseDecimalDigitRecord out;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::uint8_t* number = &c.numbers[i * TTCCountedNumberMaxLength];
      ttcNumberToDigits(number + 1, number[0], false, &out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(NumberToDigits)->Unit(benchmark::kMillisecond);

void Strtod(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      double out = std::strtod(c.texts[i].c_str(), nullptr);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(Strtod)->Unit(benchmark::kMillisecond);

void SnprintfG17(benchmark::State& state) {
  const Corpus& c = corpus();
  char text[32];
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const int n = std::snprintf(text, sizeof text, "%.17g", c.values[i]);
      benchmark::DoNotOptimize(n);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(SnprintfG17)->Unit(benchmark::kMillisecond);

}  // namespace

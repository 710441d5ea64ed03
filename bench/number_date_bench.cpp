// The framework's number and timestamp conversions on the fetch path: 1,000,000 decimal digit
// records converted to double, to text and to the SQL_NUMERIC_STRUCT magnitude, and 1,000,000
// timestamps to text and back, each beside std::to_chars / std::from_chars of the same values,
// so that the ratio shows. Every benchmark iteration converts the whole corpus.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/basedate.h"
#include "convert/basenum.h"

namespace {

constexpr std::size_t kCount = 1000000;

struct Corpus {
  std::vector<BaseDecimalDigitRecord> records;  // decimals of 1 to 15 digits, scale up to 6
  std::vector<std::string> texts;               // the same values as decimal text
  std::vector<double> doubles;                  // and as the doubles they read as
  std::vector<TIMESTAMP_STRUCT> stamps;
  std::vector<std::string> stampTexts;  // "yyyy-mm-dd hh:mm:ss.fffffffff"

  Corpus() {
    std::mt19937_64 random(2120);
    records.resize(kCount);
    texts.reserve(kCount);
    doubles.reserve(kCount);
    stamps.reserve(kCount);
    stampTexts.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      std::uint64_t mantissa = random() % 1000000000000000ull;
      int scale = static_cast<int>(random() % 7);
      // The digits with the point `scale` places from the right, and a sign for a quarter.
      std::string digits = std::to_string(mantissa);
      if (digits.size() <= static_cast<std::size_t>(scale)) {
        digits = std::string(scale + 1 - digits.size(), '0') + digits;
      }
      std::string t = random() % 4 == 0 ? "-" : "";
      t += digits.substr(0, digits.size() - scale);
      if (scale > 0) {
        t += '.';
        t.append(digits, digits.size() - scale, std::string::npos);
      }
      records[i].flags = 0;
      BaseConvertNum(IT_TEXT, t.data(), static_cast<SQLLEN>(t.size()), IT_DIGITS, &records[i],
                     nullptr, 80, static_cast<std::int16_t>(scale), BaseModeAppBinary,
                     BaseConvOdbc3 | BaseConvToApp);
      double d = 0;
      std::from_chars(t.data(), t.data() + t.size(), d);
      texts.push_back(t);
      doubles.push_back(d);

      SQLSMALLINT year = 0;
      SQLUSMALLINT month = 0;
      SQLUSMALLINT day = 0;
      BaseJulianToDate(BaseFirstDayNumber + static_cast<std::int64_t>(random() % 3652059), &year,
                       &month, &day);
      std::uint64_t r = random();
      TIMESTAMP_STRUCT ts{year,
                          month,
                          day,
                          static_cast<SQLUSMALLINT>(r % 24),
                          static_cast<SQLUSMALLINT>(r / 24 % 60),
                          static_cast<SQLUSMALLINT>(r / 1440 % 60),
                          static_cast<SQLUINTEGER>(r / 86400 % 1000000000)};
      stamps.push_back(ts);
      char text[32];
      SQLLEN length = 0;
      BaseConvertDateTime(IT_TIMESTAMP, &ts, 0, IT_TEXT, text, &length, 29, 9, BaseModeAppText,
                          BaseConvOdbc3 | BaseConvToApp);
      stampTexts.emplace_back(text, static_cast<std::size_t>(length));
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

constexpr std::uint32_t kToApp = BaseConvOdbc3 | BaseConvToApp;

void DigitRecordToDouble(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      double out;
      BaseConvertNum(IT_DIGITS, &c.records[i], 0, IT_DOUBLE, &out, nullptr, 0, 0, BaseModeAppBinary,
                     kToApp);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(DigitRecordToDouble)->Unit(benchmark::kMillisecond);

void FromCharsDouble(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      double out;
      std::from_chars(c.texts[i].data(), c.texts[i].data() + c.texts[i].size(), out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(FromCharsDouble)->Unit(benchmark::kMillisecond);

void DigitRecordToText(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      char out[40];
      SQLLEN length;
      BaseConvertNum(IT_DIGITS, &c.records[i], 0, IT_TEXT, out, &length, sizeof out, 0,
                     BaseModeAppText, kToApp);
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(length);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(DigitRecordToText)->Unit(benchmark::kMillisecond);

void ToCharsDouble(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      char out[40];
      char* end = std::to_chars(out, out + sizeof out, c.doubles[i]).ptr;
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(ToCharsDouble)->Unit(benchmark::kMillisecond);

// The SQL_NUMERIC_STRUCT path: the record brought to the column's scale, then its digits into
// the 16-byte magnitude.
void DigitRecordToNumeric(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      BaseDecimalDigitRecord scaled;
      scaled.flags = 0;
      SQL_NUMERIC_STRUCT numeric;
      BaseConvertNum(IT_DIGITS, &c.records[i], 0, IT_DIGITS, &scaled, nullptr, 80, 6,
                     BaseModeAppText, kToApp);
      numeric.sign = (scaled.flags & BaseDigitNegative) != 0 ? 0 : 1;
      numeric.precision = static_cast<SQLCHAR>(scaled.digitCount);
      numeric.scale = static_cast<SQLSCHAR>(scaled.digitCount - scaled.exponent);
      BaseConvertNumStringToHexHuge(scaled.digits, static_cast<std::uint32_t>(scaled.digitCount),
                                    numeric.val);
      benchmark::DoNotOptimize(numeric);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(DigitRecordToNumeric)->Unit(benchmark::kMillisecond);

// The same digits read by std::from_chars into a 64-bit magnitude.
void FromCharsMagnitude(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      std::uint64_t out = 0;
      const BaseDecimalDigitRecord& r = c.records[i];
      std::from_chars(r.digits, r.digits + r.digitCount, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(FromCharsMagnitude)->Unit(benchmark::kMillisecond);

void TimestampToText(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      char out[32];
      SQLLEN length;
      BaseConvertDateTime(IT_TIMESTAMP, &c.stamps[i], 0, IT_TEXT, out, &length, 29, 9,
                          BaseModeAppText, kToApp);
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(length);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(TimestampToText)->Unit(benchmark::kMillisecond);

// The seven fields of each timestamp through std::to_chars (no padding, no separators).
void ToCharsTimestampFields(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const TIMESTAMP_STRUCT& ts = c.stamps[i];
      char out[40];
      char* p = out;
      p = std::to_chars(p, out + sizeof out, ts.year).ptr;
      p = std::to_chars(p, out + sizeof out, ts.month).ptr;
      p = std::to_chars(p, out + sizeof out, ts.day).ptr;
      p = std::to_chars(p, out + sizeof out, ts.hour).ptr;
      p = std::to_chars(p, out + sizeof out, ts.minute).ptr;
      p = std::to_chars(p, out + sizeof out, ts.second).ptr;
      p = std::to_chars(p, out + sizeof out, ts.fraction).ptr;
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(ToCharsTimestampFields)->Unit(benchmark::kMillisecond);

void TextToTimestamp(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      TIMESTAMP_STRUCT out;
      BaseConvertDateTime(IT_TEXT, c.stampTexts[i].data(),
                          static_cast<SQLLEN>(c.stampTexts[i].size()), IT_TIMESTAMP, &out, nullptr,
                          0, 0, BaseModeAppBinary, kToApp);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(TextToTimestamp)->Unit(benchmark::kMillisecond);

// The seven fields of each timestamp text through std::from_chars at their fixed positions.
void FromCharsTimestampFields(benchmark::State& state) {
  const Corpus& c = corpus();
  const int starts[7] = {0, 5, 8, 11, 14, 17, 20};
  const int widths[7] = {4, 2, 2, 2, 2, 2, 9};
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const char* t = c.stampTexts[i].data();
      std::uint32_t fields[7];
      for (int f = 0; f < 7; ++f)
        std::from_chars(t + starts[f], t + starts[f] + widths[f], fields[f]);
      benchmark::DoNotOptimize(fields);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(FromCharsTimestampFields)->Unit(benchmark::kMillisecond);

}  // namespace

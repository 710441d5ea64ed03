// The conversion of fetched cells into application buffers: 1,000,000 values of each of int,
// double, decimal digit record, timestamp and 20-character text converted into SQL_C_CHAR,
// SQL_C_WCHAR and their native C type (SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_NUMERIC,
// SQL_C_TYPE_TIMESTAMP, and SQL_C_BINARY for the text), each through BaseConvertInternalToC
// with a BaseOutString made for the cell as the fetch makes it. Every benchmark iteration
// converts the whole corpus; memcpy of the same bytes and std::to_chars of the ints stand beside
// them for scale. The code page is the locale's (run under LC_ALL=C.UTF-8 for the figures).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/baseconvert.h"
#include "convert/basedate.h"
#include "convert/basenum.h"

namespace {

constexpr std::size_t kCount = 1000000;
constexpr std::size_t kTextLength = 20;

// One kind of value: its column, its internal type and the values, `stride` bytes apart.
struct Kind {
  BaseColumnInfo column;
  InternalType type = IT_RAW;
  std::size_t stride = 0;
  std::vector<unsigned char> bytes;
  std::vector<SQLLEN> lengths;

  void add(const void* value, std::size_t length) {
    const std::size_t at = bytes.size();
    bytes.resize(at + stride);
    std::memcpy(bytes.data() + at, value, length);
    lengths.push_back(static_cast<SQLLEN>(length));
  }
};

struct Corpus {
  Kind ints, doubles, records, stamps, texts;

  Corpus() {
    std::mt19937_64 random(2118);
    ints.column.sqlType = SQL_INTEGER;
    ints.column.size = 10;
    ints.type = IT_SINT32;
    ints.stride = 4;
    doubles.column.sqlType = SQL_DOUBLE;
    doubles.column.size = 15;
    doubles.type = IT_DOUBLE;
    doubles.stride = 8;
    records.column.sqlType = SQL_DECIMAL;
    records.column.size = 18;
    records.column.scale = 4;
    records.type = IT_DIGITS;
    records.stride = sizeof(BaseDecimalDigitRecord);
    stamps.column.sqlType = SQL_TYPE_TIMESTAMP;
    stamps.column.size = 26;
    stamps.column.scale = 6;
    stamps.type = IT_TIMESTAMP;
    stamps.stride = sizeof(TIMESTAMP_STRUCT);
    texts.column.sqlType = SQL_VARCHAR;
    texts.column.size = kTextLength;
    texts.type = IT_TEXT;
    texts.stride = kTextLength;
    for (Kind* kind : {&ints, &doubles, &records, &stamps, &texts}) {
      kind->column.number = 1;
      kind->bytes.reserve(kCount * kind->stride);
      kind->lengths.reserve(kCount);
    }
    for (std::size_t i = 0; i < kCount; ++i) {
      const auto n = static_cast<std::int32_t>(random());
      ints.add(&n, sizeof n);
      const double d =
          static_cast<double>(static_cast<std::int64_t>(random() % 2000000000) - 1000000000) /
          1000.0;
      doubles.add(&d, sizeof d);
      // Decimals of up to 14 integer digits and the column's 4 fraction digits.
      const std::string t = std::to_string(random() % 100000000000000ull) + "." +
                            std::to_string(1000 + random() % 9000);
      BaseDecimalDigitRecord record{};
      BaseConvertNum(IT_TEXT, t.data(), static_cast<SQLLEN>(t.size()), IT_DIGITS, &record, nullptr,
                     80, 4, BaseModeAppBinary, BaseConvOdbc3 | BaseConvToApp);
      records.add(&record, 8 + static_cast<std::size_t>(record.digitCount));
      SQLSMALLINT year = 0;
      SQLUSMALLINT month = 0;
      SQLUSMALLINT day = 0;
      BaseJulianToDate(BaseFirstDayNumber + static_cast<std::int64_t>(random() % 3652059), &year,
                       &month, &day);
      const std::uint64_t r = random();
      const TIMESTAMP_STRUCT ts{year,
                                month,
                                day,
                                static_cast<SQLUSMALLINT>(r % 24),
                                static_cast<SQLUSMALLINT>(r / 24 % 60),
                                static_cast<SQLUSMALLINT>(r / 1440 % 60),
                                static_cast<SQLUINTEGER>(r / 86400 % 1000000) * 1000};
      stamps.add(&ts, sizeof ts);
      char text[kTextLength];
      for (char& ch : text) ch = static_cast<char>('a' + random() % 26);
      texts.add(text, sizeof text);
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

BaseConvertSettings settings() {
  BaseConvertSettings s;
  s.modes = {0, 1, 0};  // SQL_C_WCHAR is UCS-2
  return s;
}

// Converts every value of the kind into the C type, through a buffer of 64 bytes with an SQLLEN
// length location, as a bound column of one row is filled.
void convertAll(benchmark::State& state, const Kind* (*kind)(), SQLSMALLINT cType) {
  const Kind& k = *kind();
  const BaseConvertSettings s = settings();
  alignas(8) unsigned char buffer[64];
  SQLLEN length = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      BaseOutString out(buffer, sizeof buffer);
      out.m_lengthLen = &length;
      BaseConvertInternalToC(k.column, s, cType, out, k.bytes.data() + i * k.stride, k.lengths[i],
                             k.type, true, nullptr);
      benchmark::DoNotOptimize(buffer);
      benchmark::DoNotOptimize(length);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

const Kind* ints() { return &corpus().ints; }
const Kind* doubles() { return &corpus().doubles; }
const Kind* records() { return &corpus().records; }
const Kind* stamps() { return &corpus().stamps; }
const Kind* texts() { return &corpus().texts; }

BENCHMARK_CAPTURE(convertAll, IntToChar, ints, SQL_C_CHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, IntToWChar, ints, SQL_C_WCHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, IntToSLong, ints, SQL_C_SLONG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DoubleToChar, doubles, SQL_C_CHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DoubleToWChar, doubles, SQL_C_WCHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DoubleToDouble, doubles, SQL_C_DOUBLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DigitsToChar, records, SQL_C_CHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DigitsToWChar, records, SQL_C_WCHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, DigitsToNumeric, records, SQL_C_NUMERIC)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TimestampToChar, stamps, SQL_C_CHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TimestampToWChar, stamps, SQL_C_WCHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TimestampToTimestamp, stamps, SQL_C_TYPE_TIMESTAMP)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TextToChar, texts, SQL_C_CHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TextToWChar, texts, SQL_C_WCHAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertAll, TextToBinary, texts, SQL_C_BINARY)->Unit(benchmark::kMillisecond);

// For scale: the bytes of the 20-character texts copied, and the ints written by to_chars.
void MemcpyText(benchmark::State& state) {
  const Kind& k = corpus().texts;
  char buffer[64];
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      std::memcpy(buffer, k.bytes.data() + i * k.stride, kTextLength);
      buffer[kTextLength] = '\0';
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(MemcpyText)->Unit(benchmark::kMillisecond);

void ToCharsInt(benchmark::State& state) {
  const Kind& k = corpus().ints;
  char buffer[64];
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      std::int32_t n;
      std::memcpy(&n, k.bytes.data() + i * k.stride, sizeof n);
      char* end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
      *end = '\0';
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(ToCharsInt)->Unit(benchmark::kMillisecond);

}  // namespace

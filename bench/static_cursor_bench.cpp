// The framework's static cursor over 10,000, 100,000 and 1,000,000 rows of (INTEGER, VARCHAR,
// DOUBLE) from a driver that makes its rows in memory: the fill at execution, a forward scan
// in rowsets of 100 bound rows, and random absolute positioning with SQLGetData, each reported
// per row, with the heap the cursor holds after the fill (flat: the rows are on disk).
//
// Beside them, the static cursor's cell layout written and read in order straight through the
// temporary-file store and through the cursor's cache of store pages, to show what the cache
// saves.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_counters.h"
#include "connection/baseconn.h"
#include "statement/basestatic_cache.h"
#include "statement/basestmt.h"
#include "testdriver/test_driver.h"

namespace {

// Times a static cursor by driving the statement object directly, without the ODBC entry points
// for connecting or executing. BenchStatement computes its rows from a counter, and Cursor
// prepares the connection and statement, then executes and caches the rows. The three cursor
// benchmarks each build one Cursor of the size given by the benchmark argument and time a
// different use of it. The cells function needs no statement: it runs one write and read loop
// either on bare stores or through the cache over them.
constexpr std::uint32_t kFrameworkStaticCursor = 0x800000;

// A driver statement whose result is `rows` rows made on demand.
class BenchStatement : public BaseStatement {
 public:
  BenchStatement(BaseConnection* connection, std::uint64_t rows)
      : BaseStatement(connection), m_rows(rows) {}
  NxStatus prepareCompile(BaseSqlString*) override { return NxSuccess; }
  NxStatus executePreparedStmt() override {
    m_row = 0;
    return NxSuccess;
  }
  // The row number moves before the values are read, so getData sees rows counted from 1. With
  // m_rows at 3, three calls leave m_row at 1, 2 and 3; the fourth sets *noRow to 1 and leaves
  // m_row at 3.
  NxStatus fetchRow(std::uint16_t* noRow) override {
    *noRow = m_row >= m_rows ? 1 : 0;
    if (*noRow == 0) ++m_row;
    return NxSuccess;
  }
  NxStatus getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override {
    // Each value is derived from the row number alone, so nothing is stored per row. Row 7 gives
    // 7, "name-7" and 1.75.
    if (column == 1) {
      const auto id = static_cast<std::int32_t>(m_row);
      return convertInternalToC(column, cType, out, &id, 4, IT_SINT32, true);
    }
    if (column == 2) {
      char name[24];
      // The count from snprintf leaves out the terminator and is passed on as the data length. At
      // row 1000000 the text is 12 characters, well inside the buffer.
      const int n =
          std::snprintf(name, sizeof name, "name-%llu", static_cast<unsigned long long>(m_row));
      return convertInternalToC(column, cType, out, name, n, IT_TEXT, true);
    }
    const double amount = static_cast<double>(m_row) * 0.25;
    return convertInternalToC(column, cType, out, &amount, 8, IT_DOUBLE, true);
  }
  NxStatus rowCount(SQLLEN* count) override {
    *count = -1;
    return NxSuccess;
  }
  NxStatus bindParam(std::uint16_t, const void*, SQLLEN, ParamBindChunkType) override {
    return NxSuccess;
  }
  NxStatus calcNumResultCols() override {
    // The records filled below must exist first, so a failed allocation ends the call before any
    // is touched.
    if (allocArrays(3, 0x1) != NxSuccess) return NxFailure;
    const SQLSMALLINT types[3] = {SQL_INTEGER, SQL_VARCHAR, SQL_DOUBLE};
    const SQLULEN lengths[3] = {10, 24, 15};
    for (SQLSMALLINT c = 1; c <= 3; ++c) {
      // Records count from 1 and the local arrays from 0: column 2 takes types[1] and lengths[1],
      // VARCHAR and 24.
      BaseRecord& record = *m_ird->record(c);
      record.m_type = types[c - 1];
      record.m_length = lengths[c - 1];
      record.m_octetLength = static_cast<SQLLEN>(lengths[c - 1]);
      record.m_precision = static_cast<SQLSMALLINT>(lengths[c - 1]);
    }
    m_numResultCols = 3;
    m_flags2 |= BaseStmtFlags2::ResultDescribed;
    return NxSuccess;
  }

 private:
  std::uint64_t m_rows;
  std::uint64_t m_row = 0;
};

// Bytes the C library has handed out, small blocks and mapped ones.
std::size_t heapInUse() {
  // The allocator counts blocks it maps separately from those in its arenas, so both figures are
  // added; otherwise large buffers would be missing from the result.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A statement of a static cursor over `rows` rows, executed and cached.
struct Cursor {
  // The statement is built on driver.connection, so driver must stay declared before statement:
  // members are constructed in declaration order. The destructor deletes the statement in its
  // body, while the driver still exists.
  explicit Cursor(std::uint64_t rows) : statement(new BenchStatement(&driver.connection, rows)) {
    // The bit is set before the statement is initialized, and the cursor type is chosen after it,
    // both ahead of the first execution.
    driver.connection.m_staticCursorMask |= kFrameworkStaticCursor;
    statement->initialize();
    statement->m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
  }
  ~Cursor() {
    statement->resetToAllocated(1, 0);
    delete statement;
  }
  bool execute() {
    // The fill benchmark calls execute() repeatedly on one statement, so each call first drops
    // what the previous one left.
    statement->resetToAllocated(0, 0);
    SQLSMALLINT count = 0;
    if (statement->executePreparedStmt() != NxSuccess ||
        statement->getNumResultCols(&count) != NxSuccess) {
      return false;
    }
    // The driver method was called directly, so the open state and the starting row are set by
    // hand before the rows are cached.
    statement->m_state = BaseStmtResultOpen;
    statement->m_rowsetFirstRow = 0;
    return statement->cacheStaticRows() == NxSuccess;
  }
  TestDriver driver;
  BenchStatement* statement;
};

void BM_StaticCursorFill(benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  // The heap the statement, its stores and the cache take, with the rows filled.
  const std::size_t before = heapInUse();
  Cursor cursor(rows);
  // Started after the Cursor is built, so the setup of the driver and statement is not timed.
  const benchcounters::LoopTimer timer;
  for (auto _ : state) {
    if (!cursor.execute()) state.SkipWithError("fill");
  }
  const double heap = static_cast<double>(heapInUse() - before);
  state.counters["ns_per_row"] = timer.nanosecondsPer(state, rows);
  state.counters["heap_after_fill_KiB"] = heap / 1024.0;
}

void BM_StaticCursorForwardScan(benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  Cursor cursor(rows);
  // The fill happens before the timer starts; the loop below measures the scan only.
  if (!cursor.execute()) state.SkipWithError("fill");
  BaseStatement* s = cursor.statement;
  constexpr SQLULEN kRowset = 100;
  std::vector<SQLINTEGER> ids(kRowset);
  std::vector<char> names(kRowset * 24);
  std::vector<SQLDOUBLE> amounts(kRowset);
  // One run of 100 lengths per column: column 1 starts at element 0, column 2 at 100 and column 3
  // at 200.
  std::vector<SQLLEN> lengths(3 * kRowset);
  BaseAXD* ard = s->m_ard.load();
  ard->setCount(3);
  // Each fetch call returns 100 rows, so 10,000 rows take 100 successful calls.
  ard->m_arraySize = kRowset;
  // Writes the binding straight into the descriptor record. Length and indicator share one buffer,
  // and the flag here, with the Rebind flag on the statement below, marks the bindings as new.
  auto bind = [&](SQLSMALLINT c, SQLSMALLINT cType, void* data, SQLLEN size) {
    auto* record = static_cast<BaseAXDRecord*>(ard->record(c));
    record->m_type = record->m_conciseType = cType;
    record->m_dataPtr = data;
    record->m_octetLength = size;
    record->m_octetLengthPtr = record->m_indicatorPtr = &lengths[(c - 1) * kRowset];
    record->m_recordFlags |= BaseRecordFlags::NewBinding;
  };
  bind(1, SQL_C_LONG, ids.data(), 4);
  bind(2, SQL_C_CHAR, names.data(), 24);
  bind(3, SQL_C_DOUBLE, amounts.data(), 8);
  s->m_flags1.fetch_or(BaseStmtFlags1::Rebind);
  // Taken after the arrays are allocated, so the growth reported excludes them.
  const std::size_t before = heapInUse();
  const benchcounters::LoopTimer timer;
  for (auto _ : state) {
    // Fetching the first rowset returns the cursor to the start, so each iteration scans all the
    // rows again. The NEXT loop then runs until a call returns something other than SQL_SUCCESS,
    // as at the end of the rows.
    if (s->SQLFetchScroll(SQL_FETCH_FIRST, 0) != SQL_SUCCESS) state.SkipWithError("first");
    while (s->SQLFetchScroll(SQL_FETCH_NEXT, 0) == SQL_SUCCESS) benchmark::DoNotOptimize(ids[0]);
  }
  state.counters["ns_per_row"] = timer.nanosecondsPer(state, rows);
  state.counters["heap_growth_KiB"] = static_cast<double>(heapInUse() - before) / 1024.0;
}

void BM_StaticCursorRandomAbsolute(benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  Cursor cursor(rows);
  if (!cursor.execute()) state.SkipWithError("fill");
  BaseStatement* s = cursor.statement;
  // A fixed seed makes repeated runs of the same build visit the same positions.
  std::mt19937_64 random(31);
  // Absolute positions count from 1 and both bounds are included, so every draw names an existing
  // row.
  std::uniform_int_distribution<SQLLEN> pick(1, static_cast<SQLLEN>(rows));
  constexpr int kProbes = 10000;
  const benchcounters::LoopTimer timer;
  for (auto _ : state) {
    for (int i = 0; i < kProbes; ++i) {
      if (s->SQLFetchScroll(SQL_FETCH_ABSOLUTE, pick(random)) != SQL_SUCCESS) {
        state.SkipWithError("absolute");
      }
      SQLINTEGER id = 0;
      char name[24];
      SQLLEN length = 0;
      // No column is bound here, so the two values are asked for one by one after positioning.
      s->SQLGetData(1, SQL_C_LONG, &id, 0, &length);
      s->SQLGetData(2, SQL_C_CHAR, name, sizeof name, &length);
      benchmark::DoNotOptimize(id);
    }
  }
  // Divided by the probes, not by the table size, because an iteration visits 10,000 rows however
  // many are cached.
  state.counters["ns_per_row"] = timer.nanosecondsPer(state, kProbes);
}

// The cell layout of `rows` rows of three columns, written in order and read back in order as a
// forward scan reads it, through the store alone or through the cursor's pages.
void cells(benchmark::State& state, bool blocks) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  const char value[12] = "name-123456";
  const benchcounters::LoopTimer timer;
  for (auto _ : state) {
    // Stores 0, 1 and 2 hold a 4-byte length, offset and type per cell; store 3 holds the values
    // end to end. They are new in each iteration, and the cache, declared after them, is destroyed
    // before them.
    NxTmpFile stores[4];
    BaseStaticCache cache(stores);
    // Done in both modes, so the setup cost is the same whether or not the cache is then used.
    cache.allocate(128);
    std::uint64_t end = 0;
    auto put = [&](std::uint32_t store, std::uint64_t at, const void* bytes, std::uint32_t n) {
      if (blocks) return cache.write(store, at, bytes, n);
      return stores[store].tmpWrite(static_cast<std::uint32_t>(at), bytes, n);
    };
    auto get = [&](std::uint32_t store, std::uint64_t at, void* bytes, std::uint32_t n) {
      if (blocks) return cache.read(store, at, bytes, n);
      return stores[store].tmpRead(static_cast<std::uint32_t>(at), bytes, n);
    };
    for (std::uint64_t r = 1; r <= rows; ++r) {
      for (std::uint64_t c = 0; c < 3; ++c) {
        // Cells lie row by row, 4 bytes each: row 2, second column, gives ((2 - 1) * 3 + 1) * 4 =
        // 16.
        const std::uint64_t cell = ((r - 1) * 3 + c) * 4;
        const std::int32_t length = 11;
        // The offset is saved before end advances. One million rows need 33,000,000 bytes of
        // values, which fits in 32 bits.
        const auto at = static_cast<std::uint32_t>(end);
        const std::uint32_t type = 1;
        put(0, cell, &length, 4);
        put(1, cell, &at, 4);
        put(2, cell, &type, 4);
        put(3, end, value, 11);
        end += 11;
      }
    }
    char read[12];
    for (std::uint64_t r = 1; r <= rows; ++r) {
      for (std::uint64_t c = 0; c < 3; ++c) {
        const std::uint64_t cell = ((r - 1) * 3 + c) * 4;
        // Length and offset are read first because the read of the value depends on both.
        std::int32_t length = 0;
        std::uint32_t at = 0;
        std::uint32_t type = 0;
        get(0, cell, &length, 4);
        get(1, cell, &at, 4);
        get(2, cell, &type, 4);
        get(3, at, read, static_cast<std::uint32_t>(length));
        benchmark::DoNotOptimize(read);
      }
    }
  }
  // The time per row covers writing the row and reading it back.
  state.counters["ns_per_row"] = timer.nanosecondsPer(state, rows);
}

void BM_CellsThroughTheStore(benchmark::State& state) { cells(state, false); }
void BM_CellsThroughTheBlocks(benchmark::State& state) { cells(state, true); }

}  // namespace

BENCHMARK(BM_StaticCursorFill)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StaticCursorForwardScan)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StaticCursorRandomAbsolute)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CellsThroughTheStore)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CellsThroughTheBlocks)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

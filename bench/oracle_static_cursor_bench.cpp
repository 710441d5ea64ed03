// The Oracle driver's static cursor through the unixODBC Driver Manager: a query over 100,000
// rows of (integer, VARCHAR2(20), NUMBER(10,2), DATE) from the protocol simulator opened with
// SQL_ATTR_CURSOR_TYPE SQL_CURSOR_STATIC, which reads every row into the statement's row store
// at SQLExecDirect; the integer bound as SQL_C_SLONG, the text and the NUMBER as SQL_C_CHAR and
// the date as SQL_C_TYPE_TIMESTAMP.
//
// StaticOpen: the open, timed, with its round trips (requests the simulator logged) beside the
// round trips of a forward-only read of the same rows, the target.
// StaticOpenInstructions: the client instructions per row of the open, counted by callgrind
// (this program runs itself under valgrind, which collects only around SQLExecDirect) beside
// the target (kOpenTarget).
// StaticPositionInstructions: the client instructions of one SQLFetchScroll(SQL_FETCH_ABSOLUTE)
// to a row chosen at random, its four columns bound, over kPositions positionings.
// StaticMemory: the heap the client holds with a static cursor open over 1,000,000 rows less
// the heap with one open over 1,000 rows, beside the target (kMemoryTarget): the rows live in
// the row store's file, the memory stays flat.
//
// Run by hand from a Release tree: bin/oracle_static_cursor_bench (bench/run runs it with the
// others).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "odbc_sim_bench.h"

namespace {

constexpr SQLULEN kRows = 100000;
constexpr int kPositions = 10000;
constexpr double kOpenTarget = 1500;
constexpr double kMemoryTarget = 2048;  // KiB
constexpr const char* kMeasureOption = "--measure-static";
constexpr const char* kQuery = "SELECT id, name, salary, hired FROM emp ORDER BY id";

enum Measure : int { Open = 0, Position = 1 };

using benchsim::check;

// The table of 1,000,000 rows is made once the simulator runs (seeding it would outlast the
// simulator's start).
simtest::OracleSim& simulator() {
  return benchsim::simulator(benchsim::employeeTable("emp", 5, true) +
                             benchsim::employeeTable("emp_small", 3, false));
}

// Runs each statement of the seed script `script` (ended by ";" and a line end) on a connection
// to the simulator at `port`.
void runScript(int port, const std::string& script) {
  benchsim::Connection connection(port);
  std::size_t at = 0;
  for (std::size_t end = script.find(";\n"); end != std::string::npos;
       at = end + 2, end = script.find(";\n", at)) {
    connection.onStatement(SQLExecDirect(connection.statement(),
                                         benchsim::sqlText(script.substr(at, end - at)), SQL_NTS),
                           "SQLExecDirect(seed)");
  }
}

// The four columns of one row, bound.
struct Bound {
  SQLINTEGER id = 0;
  char name[21] = {};
  char salary[16] = {};
  SQL_TIMESTAMP_STRUCT hired = {};
  SQLLEN lengths[4] = {};
};

// One statement of a connection for static cursors, its columns bound.
class Cursor {
 public:
  explicit Cursor(int port, bool scrollable = true)
      : m_connection(port), m_stmt(m_connection.statement()) {
    if (scrollable) {
      m_connection.onStatement(SQLSetStmtAttr(m_stmt, SQL_ATTR_CURSOR_TYPE,
                                              reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
                               "SQLSetStmtAttr(SQL_ATTR_CURSOR_TYPE)");
    }
    bind(1, SQL_C_SLONG, &m_row.id, 0);
    bind(2, SQL_C_CHAR, m_row.name, sizeof m_row.name);
    bind(3, SQL_C_CHAR, m_row.salary, sizeof m_row.salary);
    bind(4, SQL_C_TYPE_TIMESTAMP, &m_row.hired, 0);
  }

  // Opens `query`; with collect, callgrind collects during the SQLExecDirect alone.
  void open(const std::string& query, bool collect) {
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    const SQLRETURN rc = SQLExecDirect(m_stmt, benchsim::sqlText(query), SQL_NTS);
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    m_connection.onStatement(rc, "SQLExecDirect");
    if (rc != SQL_SUCCESS) {
      std::fprintf(stderr, "benchmark: the static cursor came with a warning\n");
      std::exit(1);
    }
  }
  void close() { m_connection.onStatement(SQLCloseCursor(m_stmt), "SQLCloseCursor"); }

  // Reads every row forward; their count.
  SQLULEN readAll() {
    SQLULEN rows = 0;
    SQLRETURN rc = SQL_SUCCESS;
    while ((rc = SQLFetch(m_stmt)) == SQL_SUCCESS) ++rows;
    if (rc != SQL_NO_DATA) m_connection.onStatement(rc, "SQLFetch");
    return rows;
  }

  // Positions on `row` and checks that the row's id arrived.
  void position(SQLLEN row) {
    m_connection.onStatement(SQLFetchScroll(m_stmt, SQL_FETCH_ABSOLUTE, row), "SQLFetchScroll");
    if (m_row.id != row) {
      std::fprintf(stderr, "benchmark: row %ld read as %d\n", static_cast<long>(row), m_row.id);
      std::exit(1);
    }
  }

 private:
  void bind(SQLUSMALLINT column, SQLSMALLINT cType, void* data, SQLLEN size) {
    m_connection.onStatement(
        SQLBindCol(m_stmt, column, cType, data, size, &m_row.lengths[column - 1]), "SQLBindCol");
  }

  benchsim::Connection m_connection;
  SQLHSTMT m_stmt;
  Bound m_row;
};

void StaticOpen(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  int forward = 0;
  {
    Cursor plain(sim.port(), false);
    const int before = benchsim::requests(sim);
    plain.open(kQuery, false);
    if (plain.readAll() != kRows) state.SkipWithError("the forward read lost rows");
    forward = benchsim::requests(sim) - before;
  }
  Cursor cursor(sim.port());
  int trips = 0;
  for (auto _ : state) {
    const int before = benchsim::requests(sim);
    cursor.open(kQuery, false);
    trips = benchsim::requests(sim) - before;
    state.PauseTiming();
    cursor.close();
    state.ResumeTiming();
  }
  state.counters["round_trips"] = trips;
  state.counters["round_trips_target"] = forward;
}
BENCHMARK(StaticOpen)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void StaticInstructions(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const auto measure = static_cast<Measure>(state.range(0));
  const std::string out = sim.dir() + "/static" + std::to_string(measure) + ".callgrind";
  double total = 0;
  for (auto _ : state) {
    if (!benchsim::runSelfUnderCallgrind(
            state, out, {kMeasureOption, std::to_string(sim.port()), std::to_string(measure)},
            1200000)) {
      return;
    }
    total = benchsim::callgrindTotal(out);
  }
  if (measure == Open) {
    state.SetLabel("open");
    state.counters["open_instructions_per_row"] = total / static_cast<double>(kRows);
    state.counters["open_instructions_per_row_target"] = kOpenTarget;
  } else {
    state.SetLabel("absolute positioning");
    state.counters["instructions_per_positioning"] = total / kPositions;
  }
}
BENCHMARK(StaticInstructions)
    ->Arg(Open)
    ->Arg(Position)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The heap in use (the allocator's own count: small blocks and mapped ones).
double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

void StaticMemory(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  runScript(sim.port(), benchsim::employeeTable("emp_large", 6, false));
  double growth = 0;
  for (auto _ : state) {
    Cursor cursor(sim.port());
    // Once over the small table to settle what any cursor holds, then the two measured.
    cursor.open("SELECT id, name, salary, hired FROM emp_small", false);
    cursor.close();
    cursor.open("SELECT id, name, salary, hired FROM emp_small", false);
    const double small = heapInUse();
    cursor.close();
    cursor.open("SELECT id, name, salary, hired FROM emp_large", false);
    const double large = heapInUse();
    cursor.position(1000000);
    cursor.close();
    growth = (large - small) / 1024.0;
  }
  state.counters["heap_growth_KiB"] = growth;
  state.counters["heap_growth_KiB_target"] = kMemoryTarget;
}
BENCHMARK(StaticMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The child run under callgrind: one open to warm up, then the counted open or positionings.
int measureStatic(int port, Measure measure) {
  Cursor cursor(port);
  cursor.open(kQuery, false);
  cursor.close();
  if (measure == Open) {
    cursor.open(kQuery, true);
    cursor.close();
    return 0;
  }
  cursor.open(kQuery, false);
  std::mt19937 random(80);
  std::uniform_int_distribution<SQLLEN> rows(1, static_cast<SQLLEN>(kRows));
  std::vector<SQLLEN> order(kPositions);
  for (SQLLEN& row : order) row = rows(random);
  CALLGRIND_TOGGLE_COLLECT;
  for (const SQLLEN row : order) cursor.position(row);
  CALLGRIND_TOGGLE_COLLECT;
  cursor.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int measure = std::atoi(argv[3]);
    if (measure != Open && measure != Position) return 2;
    return measureStatic(std::atoi(argv[2]), static_cast<Measure>(measure));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

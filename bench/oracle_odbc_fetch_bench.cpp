// The Oracle driver's fetch through the unixODBC Driver Manager: 100,000 rows of (integer,
// VARCHAR2(20), NUMBER(10,2), DATE) from the protocol simulator, in three ways an application
// reads them:
//   BoundArray100  four bound columns, a row array of 100 (SQL_ATTR_ROW_ARRAY_SIZE)
//   BoundArray1    the same columns, one row per SQLFetch
//   GetData        SQLFetch, then SQLGetData for each column
// The counter cpu_ns_per_row is the client thread's CPU time per row (the simulator is its own
// process and is not counted).
//
// Instructions per row: run the binary under callgrind with instrumentation off, e.g.
//   valgrind --tool=callgrind --instr-atstart=no bin/oracle_odbc_fetch_bench
//     --benchmark_filter=GetData
// Only the fetch loops are instrumented (CALLGRIND_START/STOP_INSTRUMENTATION), so the Ir total
// of the run divided by the rows it fetched (reported as the counter rows) is the figure.
//
// Run by hand from a Release tree: bin/oracle_odbc_fetch_bench.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "oracle_sim.h"

namespace {

constexpr SQLULEN kRows = 100000;

double threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// A simulator seeded with the 100,000 rows, and one connection to it through the Driver
// Manager (the driver named by its file, no data source).
struct Setup {
  std::unique_ptr<simtest::OracleSim> sim;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool ready = false;

  Setup() {
    char pattern[] = "/tmp/oracle-odbc-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    close(fd);
    {
      std::ofstream seed(pattern);
      seed << "CREATE TABLE d (n INTEGER);\n";
      for (int i = 0; i < 10; ++i) seed << "INSERT INTO d VALUES (" << i << ");\n";
      seed << "CREATE TABLE emp (id INTEGER, name VARCHAR2(20), salary NUMBER(10,2), "
              "hired DATE);\n"
              "INSERT INTO emp SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1, "
              "'name' || (a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1), "
              "(a.n + 10 * b.n + 100 * c.n) * 1.25, "
              "TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS') "
              "FROM d a, d b, d c, d e, d f;\n";
    }
    sim = std::make_unique<simtest::OracleSim>(
        R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})",
        std::vector<std::string>{"--seed", pattern});
    std::remove(pattern);
    if (!sim->started()) return;
    const std::string in = std::string("DRIVER=") + DRVORA_LIBRARY +
                           ";Host=127.0.0.1;Port=" + std::to_string(sim->port()) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ready = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS &&
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          0) == SQL_SUCCESS &&
            SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS &&
            SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, out, sizeof out,
                                           &length, SQL_DRIVER_NOPROMPT));
  }
  ~Setup() {
    if (dbc != SQL_NULL_HDBC) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

enum class Way { BoundArray, GetData };

// One pass over the result; the rows read, or 0 after a failure.
SQLULEN readAll(SQLHSTMT stmt, Way way, SQLULEN arraySize) {
  std::vector<SQLINTEGER> id(arraySize);
  std::vector<char> name(arraySize * 21);
  std::vector<double> salary(arraySize);
  std::vector<SQL_TIMESTAMP_STRUCT> hired(arraySize);
  std::vector<SQLLEN> lengths(arraySize * 4);
  SQLULEN fetched = 0;
  SQLULEN total = 0;
  if (way == Way::BoundArray) {
    if (SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0) !=
            SQL_SUCCESS ||
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0) != SQL_SUCCESS ||
        SQLBindCol(stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]) != SQL_SUCCESS ||
        SQLBindCol(stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[arraySize]) != SQL_SUCCESS ||
        SQLBindCol(stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2 * arraySize]) !=
            SQL_SUCCESS ||
        SQLBindCol(stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3 * arraySize]) !=
            SQL_SUCCESS) {
      return 0;
    }
  }
  if (!SQL_SUCCEEDED(
          SQLExecDirect(stmt, text("SELECT id, name, salary, hired FROM emp"), SQL_NTS))) {
    return 0;
  }
  CALLGRIND_START_INSTRUMENTATION;
  SQLRETURN rc = SQL_SUCCESS;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
    if (way == Way::BoundArray) {
      total += fetched;
      continue;
    }
    if (SQLGetData(stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]) != SQL_SUCCESS ||
        SQLGetData(stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[1]) != SQL_SUCCESS ||
        SQLGetData(stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2]) != SQL_SUCCESS ||
        SQLGetData(stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3]) != SQL_SUCCESS) {
      rc = SQL_ERROR;
      break;
    }
    ++total;
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  SQLCloseCursor(stmt);
  return rc == SQL_NO_DATA ? total : 0;
}

void Fetch(benchmark::State& state, Way way, SQLULEN arraySize) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &stmt) != SQL_SUCCESS) {
    state.SkipWithError("no statement");
    return;
  }
  double cpu = 0;
  std::uint64_t rows = 0;
  for (auto _ : state) {
    const double start = threadCpuNanos();
    const SQLULEN read = readAll(stmt, way, arraySize);
    cpu += threadCpuNanos() - start;
    if (read != kRows) {
      state.SkipWithError("the fetch failed");
      break;
    }
    rows += read;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  state.SetItemsProcessed(static_cast<std::int64_t>(rows));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["cpu_ns_per_row"] = rows > 0 ? cpu / static_cast<double>(rows) : 0;
}

void BoundArray100(benchmark::State& state) { Fetch(state, Way::BoundArray, 100); }
void BoundArray1(benchmark::State& state) { Fetch(state, Way::BoundArray, 1); }
void GetData(benchmark::State& state) { Fetch(state, Way::GetData, 1); }
BENCHMARK(BoundArray100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BoundArray1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GetData)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// An array INSERT through the unixODBC Driver Manager to the Informix simulator: 100,000 rows of
// (INTEGER, VARCHAR(20), DECIMAL(10,2), DATETIME YEAR TO SECOND) inserted with parameter arrays
// of 100 and of 1 set, bound column-wise: the integer as SQL_C_SLONG, the text as SQL_C_CHAR,
// the DECIMAL as SQL_C_DOUBLE, the DATETIME as SQL_C_TYPE_TIMESTAMP. The protocol has no array
// execute: each set is one execute request.
//
// InformixInsertWallTime/<array size>: the inserts of all rows, timed; rows_per_second and the
// round trips per set (requests the simulator logged during the run, over the sets executed:
// the execute, and a close when one followed it).
// InformixInsertInstructions/<array size>: the client instructions per row, counted by callgrind
// per object file, in our three libraries (drvutil, drvbase, drvifx) and in the whole client
// process: this program runs itself under valgrind and collects only while the rows are
// inserted; the simulator is another process and is not counted. Arrays of 100 have a target
// for our libraries (kArrayTarget). Skipped when valgrind is not installed.
//
// Run by hand from a Release tree: bin/informix_insert_bench (bench/run runs it with the others).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callgrind_cost.h"
#include "informix_sim.h"
#include "informix_sim_bench.h"

namespace {

constexpr int kRows = 100000;
// The most instructions a row may take in our libraries with arrays of 100.
constexpr double kArrayTarget = 1800;
constexpr const char* kMeasureOption = "--measure-inserts";
const char* const kOurLibraries[] = {"libdrvutil", "libdrvbase", "libdrvifx."};

using benchsim::check;
using benchsim::sqlText;

// The requests of the sets: the executes the simulator logged, and any closes after them.
int requests(const simtest::InformixSim& sim) {
  return sim.count("] executed #") + sim.count("] closed #");
}

// One connection with the table made and the INSERT prepared with its arrays bound.
class Inserter {
 public:
  Inserter(int port, int sets)
      : m_sets(sets),
        m_ids(sets),
        m_names(static_cast<std::size_t>(sets) * 21),
        m_nameLengths(sets),
        m_amounts(sets),
        m_stamps(sets),
        m_statuses(sets) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)");
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), "SQLAllocHandle(DBC)");
    const std::string in = benchsim::informixConnectString(port);
    check(SQLDriverConnect(m_dbc, nullptr, sqlText(in), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, m_dbc);
    check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt), "SQLAllocHandle(STMT)");
    const std::string table = "bench" + std::to_string(sets);
    (void)SQLExecDirect(m_stmt, sqlText("drop table " + table), SQL_NTS);
    statement(SQLExecDirect(m_stmt,
                            sqlText("create table " + table +
                                    " (id integer, name varchar(20), amount decimal(10,2), "
                                    "stamp datetime year to second)"),
                            SQL_NTS),
              "CREATE TABLE");
    statement(SQLPrepare(m_stmt, sqlText("insert into " + table + " values (?, ?, ?, ?)"), SQL_NTS),
              "SQLPrepare");
    statement(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(sets)), 0),
              "SQLSetStmtAttr(size)");
    statement(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, m_statuses.data(), 0),
              "SQLSetStmtAttr(status)");
    bind(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, m_ids.data(), 0, nullptr);
    bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, m_names.data(), 21, m_nameLengths.data());
    bind(3, SQL_C_DOUBLE, SQL_DECIMAL, 10, 2, m_amounts.data(), 0, nullptr);
    bind(4, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, m_stamps.data(), 0, nullptr);
  }
  ~Inserter() {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  // Inserts `rows` rows (a multiple of the array size) from row `first` on.
  void insert(int first, int rows) {
    for (int row = first; row < first + rows; row += m_sets) {
      fill(row);
      statement(SQLExecute(m_stmt), "SQLExecute");
      SQLLEN count = 0;
      statement(SQLRowCount(m_stmt, &count), "SQLRowCount");
      if (count != m_sets) {
        std::fprintf(stderr, "informix_insert_bench: %lld rows inserted of %d\n",
                     static_cast<long long>(count), m_sets);
        std::exit(1);
      }
    }
  }

 private:
  void fill(int first) {
    for (int i = 0; i < m_sets; ++i) {
      const int row = first + i;
      m_ids[i] = row;
      m_nameLengths[i] =
          std::snprintf(&m_names[static_cast<std::size_t>(i) * 21], 21, "name %d", row);
      m_amounts[i] = row * 0.25;
      m_stamps[i] = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(2000 + row % 25),
                                         static_cast<SQLUSMALLINT>(1 + row % 12),
                                         static_cast<SQLUSMALLINT>(1 + row % 28),
                                         static_cast<SQLUSMALLINT>(row % 24),
                                         static_cast<SQLUSMALLINT>(row % 60),
                                         static_cast<SQLUSMALLINT>(row % 59),
                                         0};
    }
  }
  void statement(SQLRETURN rc, const char* call) { check(rc, call, SQL_HANDLE_STMT, m_stmt); }
  void bind(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
            SQLSMALLINT digits, void* values, SQLLEN length, SQLLEN* lengths) {
    statement(SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                               values, length, lengths),
              "SQLBindParameter");
  }

  int m_sets;
  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
  std::vector<SQLINTEGER> m_ids;
  std::vector<char> m_names;
  std::vector<SQLLEN> m_nameLengths;
  std::vector<double> m_amounts;
  std::vector<SQL_TIMESTAMP_STRUCT> m_stamps;
  std::vector<SQLUSMALLINT> m_statuses;
};

void InformixInsertWallTime(benchmark::State& state) {
  simtest::InformixSim& sim = benchsim::informixSimulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const int sets = static_cast<int>(state.range(0));
  Inserter inserter(sim.port(), sets);
  int calls = 0;
  for (auto _ : state) {
    const int before = requests(sim);
    inserter.insert(0, kRows);
    calls += requests(sim) - before;
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["round_trips_per_set"] =
      static_cast<double>(calls) /
      (static_cast<double>(kRows) * static_cast<double>(state.iterations()));
}
BENCHMARK(InformixInsertWallTime)
    ->Arg(100)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void InformixInsertInstructions(benchmark::State& state) {
  simtest::InformixSim& sim = benchsim::informixSimulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const int sets = static_cast<int>(state.range(0));
  const std::string out = sim.dir() + "/insert" + std::to_string(sets) + ".callgrind";
  double ours = 0;
  double all = 0;
  for (auto _ : state) {
    if (!benchsim::runSelfUnderCallgrind(
            state, out, {kMeasureOption, std::to_string(sim.port()), std::to_string(sets)},
            3600000)) {
      return;
    }
    const benchcallgrind::LibraryCost cost = benchcallgrind::costOfLibraries(out, kOurLibraries);
    ours += cost.ours;
    all += cost.all;
  }
  state.counters["our_instructions_per_row"] = ours / kRows;
  state.counters["client_instructions_per_row"] = all / kRows;
  if (sets == 100) state.counters["our_instructions_per_row_target"] = kArrayTarget;
}
BENCHMARK(InformixInsertInstructions)
    ->Arg(100)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The child run under callgrind: one array inserted to warm up (rows after the counted ones),
// then collects only while the rows are inserted.
int measureInserts(int port, int sets) {
  Inserter inserter(port, sets);
  inserter.insert(kRows, sets);
  CALLGRIND_TOGGLE_COLLECT;
  inserter.insert(0, kRows);
  CALLGRIND_TOGGLE_COLLECT;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    return measureInserts(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

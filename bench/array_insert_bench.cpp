// An array INSERT through the unixODBC Driver Manager to the Oracle simulator: 100,000 rows of
// (integer, VARCHAR2(20), NUMBER(10,2), DATE) inserted with parameter arrays of 1 and of 100
// sets, every value bound column-wise.
//
// InsertWallTime/<array size>: the inserts of all rows, timed; rows_per_second and the round
// trips per array (requests the simulator logged during the run, over the arrays executed).
// InsertInstructions/<array size>: the client instructions per row spent in our three libraries
// (drvutil, drvbase, drvora), counted by callgrind per object file: this program runs itself
// under valgrind and collects only while the rows are inserted; the simulator is another process
// and is not counted. The target is beside the figure for arrays of 100 (kTarget). Skipped when
// valgrind is not installed.
//
// Run by hand from a Release tree: bin/array_insert_bench (bench/run runs it with the others).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "odbc_sim_bench.h"

namespace {

constexpr int kRows = 100000;
constexpr double kTarget = 1450;
constexpr const char* kMeasureOption = "--measure-inserts";
// Our libraries, as their object files are named.
const char* const kOurLibraries[] = {"libdrvutil", "libdrvbase", "libdrvora."};

SQLCHAR* text(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

[[noreturn]] void fail(const char* call, SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  std::fprintf(stderr, "array_insert_bench: %s failed: %s %s\n", call,
               reinterpret_cast<char*>(state), reinterpret_cast<char*>(message));
  std::exit(1);
}

void check(SQLRETURN rc, const char* call, SQLSMALLINT type, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc)) fail(call, type, handle);
}

// The values of one array of parameter sets, column-wise, and their lengths.
struct Columns {
  explicit Columns(int sets)
      : ids(sets),
        names(static_cast<std::size_t>(sets) * 21),
        nameLengths(sets),
        amounts(sets),
        days(sets) {}
  // The values of the rows from `first` on.
  void fill(int first) {
    const int sets = static_cast<int>(ids.size());
    for (int i = 0; i < sets; ++i) {
      const int row = first + i;
      ids[i] = row;
      char* name = &names[static_cast<std::size_t>(i) * 21];
      nameLengths[i] = std::snprintf(name, 21, "name %d", row);
      amounts[i] = row * 0.25;
      days[i] = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(2000 + row % 25),
                                static_cast<SQLUSMALLINT>(1 + row % 12),
                                static_cast<SQLUSMALLINT>(1 + row % 28)};
    }
  }
  std::vector<SQLINTEGER> ids;
  std::vector<char> names;
  std::vector<SQLLEN> nameLengths;
  std::vector<double> amounts;
  std::vector<SQL_DATE_STRUCT> days;
};

// One connection with the table made and the INSERT prepared with its arrays bound; every call
// is checked, a failure ends the program with the call's name and diagnostics.
class Inserter {
 public:
  Inserter(int port, int sets) : m_columns(sets), m_statuses(sets) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)",
          SQL_HANDLE_ENV, m_env);
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr", SQL_HANDLE_ENV, m_env);
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), "SQLAllocHandle(DBC)", SQL_HANDLE_ENV,
          m_env);
    const std::string in = "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
    check(SQLDriverConnect(m_dbc, nullptr, text(in), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, m_dbc);
    check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt), "SQLAllocHandle(STMT)", SQL_HANDLE_DBC,
          m_dbc);
    // A table of its own for each array size.
    m_table = "BENCH" + std::to_string(sets);
    (void)SQLExecDirect(m_stmt, text("DROP TABLE " + m_table), SQL_NTS);
    check(SQLExecDirect(m_stmt,
                        text("CREATE TABLE " + m_table +
                             " (ID NUMBER(10), NAME VARCHAR2(20), AMOUNT NUMBER(10,2), DAY DATE)"),
                        SQL_NTS),
          "CREATE TABLE", SQL_HANDLE_STMT, m_stmt);
    check(SQLPrepare(m_stmt, text("INSERT INTO " + m_table + " VALUES (?, ?, ?, ?)"), SQL_NTS),
          "SQLPrepare", SQL_HANDLE_STMT, m_stmt);
    set(SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN);
    set(SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(sets));
    check(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, m_statuses.data(), 0),
          "SQLSetStmtAttr(status)", SQL_HANDLE_STMT, m_stmt);
    bind(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, m_columns.ids.data(), 0, nullptr);
    bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, m_columns.names.data(), 21,
         m_columns.nameLengths.data());
    bind(3, SQL_C_DOUBLE, SQL_DECIMAL, 10, 2, m_columns.amounts.data(), 0, nullptr);
    bind(4, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, m_columns.days.data(), 0, nullptr);
  }
  ~Inserter() {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  // Inserts `rows` rows (a multiple of the array size) from row `first` on; the arrays run.
  int insert(int first, int rows) {
    const int sets = static_cast<int>(m_columns.ids.size());
    int arrays = 0;
    for (int row = first; row < first + rows; row += sets) {
      m_columns.fill(row);
      check(SQLExecute(m_stmt), "SQLExecute", SQL_HANDLE_STMT, m_stmt);
      SQLLEN count = 0;
      check(SQLRowCount(m_stmt, &count), "SQLRowCount", SQL_HANDLE_STMT, m_stmt);
      if (count != sets) {
        std::fprintf(stderr, "array_insert_bench: %lld rows inserted of %d\n",
                     static_cast<long long>(count), sets);
        std::exit(1);
      }
      ++arrays;
    }
    return arrays;
  }

 private:
  void set(SQLINTEGER attribute, SQLULEN value) {
    check(SQLSetStmtAttr(m_stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0),
          "SQLSetStmtAttr", SQL_HANDLE_STMT, m_stmt);
  }
  void bind(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
            SQLSMALLINT digits, void* values, SQLLEN length, SQLLEN* lengths) {
    check(SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, cType, sqlType, size, digits, values,
                           length, lengths),
          "SQLBindParameter", SQL_HANDLE_STMT, m_stmt);
  }

  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
  std::string m_table;
  Columns m_columns;
  std::vector<SQLUSMALLINT> m_statuses;
};

// Requests the simulator has logged (one line each).
int requests(const simtest::OracleSim& sim) { return sim.count("] call "); }

void InsertWallTime(benchmark::State& state) {
  simtest::OracleSim& sim = benchsim::simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const int sets = static_cast<int>(state.range(0));
  Inserter inserter(sim.port(), sets);
  int arrays = 0;
  int calls = 0;
  for (auto _ : state) {
    const int before = requests(sim);
    arrays += inserter.insert(0, kRows);
    calls += requests(sim) - before;
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["round_trips_per_array"] = static_cast<double>(calls) / arrays;
  state.counters["round_trips_per_array_target"] = 1;
}
BENCHMARK(InsertWallTime)->Arg(1)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The self cost of each object file in a callgrind output file, by the object's path.
std::map<std::string, double> costByObject(const std::string& path) {
  std::map<std::string, double> costs;
  std::map<std::string, std::string> names;  // "(n)" -> path
  std::ifstream in(path);
  std::string line;
  std::string object;
  bool callCost = false;
  auto nameOf = [&names](const std::string& field) {
    // "(n) path" defines n; "(n)" refers to it; a bare path is itself.
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  while (std::getline(in, line)) {
    if (line.rfind("ob=", 0) == 0) {
      object = nameOf(line.substr(3));
    } else if (line.rfind("cob=", 0) == 0) {
      (void)nameOf(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      callCost = true;  // the next cost line is the callee's inclusive cost
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) != 0 ||
                                 line[0] == '+' || line[0] == '-' || line[0] == '*')) {
      if (callCost) {
        callCost = false;
        continue;
      }
      std::istringstream fields(line);
      std::string position;
      double cost = 0;
      if (fields >> position >> cost) costs[object] += cost;
    }
  }
  return costs;
}

void InsertInstructions(benchmark::State& state) {
  simtest::OracleSim& sim = benchsim::simulator();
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
    for (const auto& [object, cost] : costByObject(out)) {
      all += cost;
      for (const char* library : kOurLibraries) {
        if (object.find(library) != std::string::npos) ours += cost;
      }
    }
  }
  state.counters["our_instructions_per_row"] = ours / kRows;
  state.counters["client_instructions_per_row"] = all / kRows;
  if (sets == 100) state.counters["our_instructions_per_row_target"] = kTarget;
}
BENCHMARK(InsertInstructions)
    ->Arg(1)
    ->Arg(100)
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

// The Oracle driver's fetch through the unixODBC Driver Manager: 100,000 rows of (integer,
// VARCHAR2(20), NUMBER(10,2), DATE) from the protocol simulator, read in three ways:
//   Array100  four bound columns and a row array of 100 (SQL_ATTR_ROW_ARRAY_SIZE)
//   Array1    the same columns, one row per SQLFetch
//   GetData   SQLFetch, then SQLGetData for each column
//
// FetchWallTime/<way>: the whole result read once per iteration; the counter cpu_ns_per_row is
// the client's own CPU time per row (the simulator is another process and is not counted).
// FetchInstructions/<way>: the client instructions per row counted by callgrind: this program
// runs itself under valgrind, which collects only while the fetch loop runs, and reports the
// instructions per row beside the target. Skipped when valgrind is not installed.
//
// Run by hand from a Release tree: bin/oracle_odbc_fetch_bench (bench/run runs it with the
// others).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "oracle_sim.h"

namespace {

constexpr SQLULEN kRows = 100000;
constexpr const char* kMeasureOption = "--measure-fetch";

enum Way : int { Array100 = 0, Array1 = 1, GetData = 2 };
// The most client instructions a row may take, by way.
constexpr double kTargets[] = {2700, 3300, 5200};
constexpr const char* kNames[] = {"Array100", "Array1", "GetData"};

SQLCHAR* text(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

void check(SQLRETURN rc, const char* call, SQLSMALLINT type = 0, SQLHANDLE handle = nullptr) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (handle != nullptr) {
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  }
  std::fprintf(stderr, "oracle_odbc_fetch_bench: %s failed (%d): %s %s\n", call, rc,
               reinterpret_cast<char*>(state), reinterpret_cast<char*>(message));
  std::exit(1);
}

// A connection through the Driver Manager and one statement; every call is checked (a failure
// ends the program with the call's name).
class Session {
 public:
  explicit Session(int port) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)");
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), "SQLAllocHandle(DBC)");
    const std::string in = "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
    check(SQLDriverConnect(m_dbc, nullptr, text(in), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, m_dbc);
    check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt), "SQLAllocHandle(STMT)");
  }
  ~Session() {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads the whole result once in `way`; collect switches callgrind's collection on for the
  // fetch loop alone. The rows read (the program ends on a failure).
  SQLULEN readAll(Way way, bool collect) {
    const SQLULEN arraySize = way == Array100 ? 100 : 1;
    std::vector<SQLINTEGER> id(arraySize);
    std::vector<char> name(arraySize * 21);
    std::vector<double> salary(arraySize);
    std::vector<SQL_TIMESTAMP_STRUCT> hired(arraySize);
    std::vector<SQLLEN> lengths(arraySize * 4);
    SQLULEN fetched = 0;
    check(SQLFreeStmt(m_stmt, SQL_UNBIND), "SQLFreeStmt");
    check(
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0),
        "SQLSetStmtAttr");
    check(SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
    if (way != GetData) {
      check(SQLBindCol(m_stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]), "SQLBindCol");
      check(SQLBindCol(m_stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[arraySize]), "SQLBindCol");
      check(SQLBindCol(m_stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2 * arraySize]),
            "SQLBindCol");
      check(SQLBindCol(m_stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3 * arraySize]),
            "SQLBindCol");
    }
    check(SQLExecDirect(m_stmt, text("SELECT id, name, salary, hired FROM emp"), SQL_NTS),
          "SQLExecDirect", SQL_HANDLE_STMT, m_stmt);
    SQLULEN total = 0;
    SQLRETURN rc = SQL_SUCCESS;
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    while ((rc = SQLFetch(m_stmt)) == SQL_SUCCESS) {
      if (way == GetData) {
        check(SQLGetData(m_stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]), "SQLGetData");
        check(SQLGetData(m_stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[1]), "SQLGetData");
        check(SQLGetData(m_stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2]), "SQLGetData");
        check(SQLGetData(m_stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3]),
              "SQLGetData");
      }
      total += fetched;
    }
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    if (rc != SQL_NO_DATA) check(rc, "SQLFetch", SQL_HANDLE_STMT, m_stmt);
    check(SQLCloseCursor(m_stmt), "SQLCloseCursor");
    if (total != kRows) {
      std::fprintf(stderr, "oracle_odbc_fetch_bench: %lu rows instead of %lu\n",
                   static_cast<unsigned long>(total), static_cast<unsigned long>(kRows));
      std::exit(1);
    }
    return total;
  }

 private:
  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// The simulator with the 100,000 rows (ten digits crossed five times) and the private unixODBC
// configuration that registers the driver; a child run under valgrind inherits the
// environment.
std::string writeSeed() {
  char pattern[] = "/tmp/oracle-fetch-bench-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return "";
  close(fd);
  std::ofstream seed(pattern);
  seed << "CREATE TABLE d (n INTEGER);\n";
  for (int i = 0; i < 10; ++i) seed << "INSERT INTO d VALUES (" << i << ");\n";
  seed << "CREATE TABLE emp (id INTEGER, name VARCHAR2(20), salary NUMBER(10,2), hired DATE);\n"
          "INSERT INTO emp SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1, "
          "'name' || (a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1), "
          "(a.n + 10 * b.n + 100 * c.n) * 1.25, "
          "TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS') "
          "FROM d a, d b, d c, d e, d f;\n";
  return pattern;
}

simtest::OracleSim& simulator() {
  static const std::string seed = writeSeed();
  // A pass under valgrind holds its connection for minutes: the watchdog waits longer.
  static simtest::OracleSim sim(R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})",
                                std::vector<std::string>{"--seed", seed, "--watchdog", "3600"});
  static const bool configured = [] {
    std::remove(seed.c_str());
    if (!sim.started()) return false;
    std::ofstream(sim.dir() + "/odbcinst.ini") << "[Pelmor Oracle]\nDriver=" DRVORA_LIBRARY "\n";
    setenv("ODBCSYSINI", sim.dir().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (sim.dir() + "/odbc.ini").c_str(), 1);
    return true;
  }();
  (void)configured;
  return sim;
}

double cpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void FetchWallTime(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const auto way = static_cast<Way>(state.range(0));
  state.SetLabel(kNames[way]);
  Session session(sim.port());
  double cpu = 0;
  double rows = 0;
  for (auto _ : state) {
    const double start = cpuNanos();
    rows += static_cast<double>(session.readAll(way, false));
    cpu += cpuNanos() - start;
  }
  state.counters["cpu_ns_per_row"] = rows > 0 ? cpu / rows : 0;
}
BENCHMARK(FetchWallTime)
    ->Arg(Array100)
    ->Arg(Array1)
    ->Arg(GetData)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The "totals:" line of a callgrind output file (the instructions collected), or 0.
double callgrindTotal(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
  }
  return 0;
}

void FetchInstructions(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const auto way = static_cast<Way>(state.range(0));
  state.SetLabel(kNames[way]);
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    state.SkipWithError("the program's own path is unknown");
    return;
  }
  self[length] = '\0';
  const std::string out = sim.dir() + "/fetch.callgrind";
  double perRow = 0;
  for (auto _ : state) {
    std::string output;
    const int status = simtest::runCommand(
        {"valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out,
         self, kMeasureOption, std::to_string(sim.port()), std::to_string(way)},
        &output, 1200000);
    if (status != 0) {
      state.SkipWithError(status == -1 ? "valgrind is not installed or did not end"
                                       : "the run under valgrind failed");
      std::fputs(output.c_str(), stderr);
      return;
    }
    perRow = callgrindTotal(out) / static_cast<double>(kRows);
  }
  state.counters["instructions_per_row"] = perRow;
  state.counters["instructions_per_row_target"] = kTargets[way];
}
BENCHMARK(FetchInstructions)
    ->Arg(Array100)
    ->Arg(Array1)
    ->Arg(GetData)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The child run under callgrind: one pass to warm up, then one counted pass.
int measureFetch(int port, Way way) {
  Session session(port);
  session.readAll(way, false);
  session.readAll(way, true);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int way = std::atoi(argv[3]);
    if (way < Array100 || way > GetData) return 2;
    return measureFetch(std::atoi(argv[2]), static_cast<Way>(way));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

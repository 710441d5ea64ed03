// The Oracle driver's fetch through the unixODBC Driver Manager: 100,000 rows of (integer,
// VARCHAR2(20), NUMBER(10,2), DATE) from the protocol simulator, read in three ways:
//   Array100  four bound columns and a row array of 100 (SQL_ATTR_ROW_ARRAY_SIZE)
//   Array1    the same columns, one row per SQLFetch
//   GetData   SQLFetch, then SQLGetData for each column
// each with the NUMBER read as SQL_C_DOUBLE and, as applications commonly bind it, as
// SQL_C_CHAR (the ways named ...Text); the integer is read as SQL_C_SLONG, the text as
// SQL_C_CHAR and the date as SQL_C_TYPE_TIMESTAMP in all of them.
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
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "odbc_sim_bench.h"

namespace {

constexpr SQLULEN kRows = 100000;
constexpr const char* kMeasureOption = "--measure-fetch";

enum Way : int {
  Array100 = 0,
  Array1 = 1,
  GetData = 2,
  Array100Text = 3,
  Array1Text = 4,
  GetDataText = 5
};
constexpr int kWays = 6;
// The most client instructions a row may take, by way.
constexpr double kTargets[kWays] = {2700, 3300, 5200, 2700, 3300, 5200};
constexpr const char* kNames[kWays] = {"Array100",     "Array1",     "GetData",
                                       "Array100Text", "Array1Text", "GetDataText"};
// The NUMBER(10,2) as text: a sign, ten digits, the point and the terminator fit.
constexpr SQLLEN kAmountText = 16;

// The way of reading rows (Array100, Array1, GetData) and whether the NUMBER is read as text.
Way rowsOf(Way way) { return static_cast<Way>(way % 3); }
bool numberAsText(Way way) { return way >= Array100Text; }

using benchsim::check;

// A connection through the Driver Manager and one statement, reading the result.
class Session {
 public:
  explicit Session(int port) : m_connection(port), m_stmt(m_connection.statement()) {}

  // Reads the whole result once in `way`; collect switches callgrind's collection on for the
  // fetch loop alone. The rows read (the program ends on a failure).
  SQLULEN readAll(Way way, bool collect) {
    const bool asText = numberAsText(way);
    way = rowsOf(way);
    const SQLULEN arraySize = way == Array100 ? 100 : 1;
    std::vector<SQLINTEGER> id(arraySize);
    std::vector<char> name(arraySize * 21);
    std::vector<double> salary(arraySize);
    std::vector<char> amount(arraySize * kAmountText);
    std::vector<SQL_TIMESTAMP_STRUCT> hired(arraySize);
    std::vector<SQLLEN> lengths(arraySize * 4);
    SQLULEN fetched = 0;
    benchsim::readInArrays(m_connection, arraySize, &fetched);
    if (way != GetData) {
      check(SQLBindCol(m_stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]), "SQLBindCol");
      check(SQLBindCol(m_stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[arraySize]), "SQLBindCol");
      if (asText) {
        check(
            SQLBindCol(m_stmt, 3, SQL_C_CHAR, amount.data(), kAmountText, &lengths[2 * arraySize]),
            "SQLBindCol");
      } else {
        check(SQLBindCol(m_stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2 * arraySize]),
              "SQLBindCol");
      }
      check(SQLBindCol(m_stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3 * arraySize]),
            "SQLBindCol");
    }
    check(SQLExecDirect(m_stmt, benchsim::sqlText("SELECT id, name, salary, hired FROM emp"),
                        SQL_NTS),
          "SQLExecDirect", SQL_HANDLE_STMT, m_stmt);
    SQLULEN total = 0;
    SQLRETURN rc = SQL_SUCCESS;
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    while ((rc = SQLFetch(m_stmt)) == SQL_SUCCESS) {
      if (way == GetData) {
        check(SQLGetData(m_stmt, 1, SQL_C_SLONG, id.data(), 0, &lengths[0]), "SQLGetData");
        check(SQLGetData(m_stmt, 2, SQL_C_CHAR, name.data(), 21, &lengths[1]), "SQLGetData");
        if (asText) {
          check(SQLGetData(m_stmt, 3, SQL_C_CHAR, amount.data(), kAmountText, &lengths[2]),
                "SQLGetData");
        } else {
          check(SQLGetData(m_stmt, 3, SQL_C_DOUBLE, salary.data(), 0, &lengths[2]), "SQLGetData");
        }
        check(SQLGetData(m_stmt, 4, SQL_C_TYPE_TIMESTAMP, hired.data(), 0, &lengths[3]),
              "SQLGetData");
      }
      total += fetched;
    }
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    benchsim::endRead(m_connection, rc, total, kRows, "oracle_odbc_fetch_bench");
    return total;
  }

 private:
  benchsim::Connection m_connection;
  SQLHSTMT m_stmt;
};

// The simulator with the 100,000 rows and the private unixODBC configuration that registers the
// driver; a child run under valgrind inherits the environment.
simtest::OracleSim& simulator() {
  return benchsim::simulator(benchsim::employeeTable("emp", 5, true));
}

void FetchWallTime(benchmark::State& state) {
  benchsim::fetchWallTime<Session, Way>(state, simulator(), kNames);
}
BENCHMARK(FetchWallTime)
    ->Arg(Array100)
    ->Arg(Array1)
    ->Arg(GetData)
    ->Arg(Array100Text)
    ->Arg(Array1Text)
    ->Arg(GetDataText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void FetchInstructions(benchmark::State& state) {
  double perRow = 0;
  if (!benchsim::fetchUnderCallgrind(
          state, simulator(), kMeasureOption, kNames, [&](const std::string& out) {
            perRow = benchsim::callgrindTotal(out) / static_cast<double>(kRows);
          })) {
    return;
  }
  state.counters["instructions_per_row"] = perRow;
  state.counters["instructions_per_row_target"] = kTargets[static_cast<int>(state.range(0))];
}
BENCHMARK(FetchInstructions)
    ->Arg(Array100)
    ->Arg(Array1)
    ->Arg(GetData)
    ->Arg(Array100Text)
    ->Arg(Array1Text)
    ->Arg(GetDataText)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return benchsim::fetchMain<Session, Way>(argc, argv, kMeasureOption, kWays);
}

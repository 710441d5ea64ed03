// An array INSERT through the unixODBC Driver Manager to the Oracle simulator: 100,000 rows of
// (integer, VARCHAR2(20), NUMBER(10,2), DATE) inserted with parameter arrays of 1 and of 100
// sets, bound in one of three shapes:
//   Plain     column-wise: the integer as SQL_C_SLONG, the text as SQL_C_CHAR, the NUMBER as
//             SQL_C_DOUBLE, the date as SQL_C_TYPE_DATE
//   Text      column-wise, as applications commonly bind: the integer as SQL_C_SLONG, the text
//             and the NUMBER as SQL_C_CHAR, the date as SQL_C_TYPE_TIMESTAMP
//   TextRows  the same values row-wise (SQL_ATTR_PARAM_BIND_TYPE a row's size)
//
// InsertWallTime/<array size>/<shape>: the inserts of all rows, timed; rows_per_second and the
// round trips per array (requests the simulator logged during the run, over the arrays
// executed).
// InsertInstructions/<array size>/<shape>: the client instructions per row, counted by callgrind
// per object file, in our three libraries (drvutil, drvbase, drvora) and in the whole client
// process (the Driver Manager and the C library too): this program runs itself under valgrind
// and collects only while the rows are inserted; the simulator is another process and is not
// counted. Making the values of each array (Columns::fill, its formatting and copies) is not
// counted either, for every shape and array size alike: the figures are the driver's cost, not
// this program's. BENCH_COUNT_VALUES=1 counts it too, for a figure beside an earlier one.
// Arrays of 100 have a target for our libraries (kArrayTarget), one row per execute one for the
// whole client (kSingleRowTarget). Skipped when valgrind is not installed.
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

#include "callgrind_cost.h"
#include "odbc_sim_bench.h"

namespace {

constexpr int kRows = 100000;
// The most instructions a row may take: in our libraries with arrays of 100, in the whole
// client with one row per execute.
constexpr double kArrayTarget = 1450;
constexpr double kSingleRowTarget = 4000;

enum Shape : int { Plain = 0, Text = 1, TextRows = 2 };
constexpr const char* kShapeNames[] = {"Plain", "Text", "TextRows"};
// The NUMBER(10,2) as text, with room for a terminator.
constexpr int kAmountText = 16;
constexpr const char* kMeasureOption = "--measure-inserts";
// Our libraries, as their object files are named.
const char* const kOurLibraries[] = {"libdrvutil", "libdrvbase", "libdrvora."};

using benchsim::check;
using benchsim::sqlText;

// One parameter set bound row-wise.
struct Row {
  SQLINTEGER id;
  SQLLEN idLength;
  char name[21];
  SQLLEN nameLength;
  char amount[kAmountText];
  SQLLEN amountLength;
  SQL_TIMESTAMP_STRUCT day;
  SQLLEN dayLength;
};

// The values of one array of parameter sets, column-wise and row-wise, and their lengths.
struct Columns {
  explicit Columns(int sets)
      : ids(sets),
        names(static_cast<std::size_t>(sets) * 21),
        nameLengths(sets),
        amounts(sets),
        amountTexts(static_cast<std::size_t>(sets) * kAmountText),
        amountLengths(sets),
        days(sets),
        stamps(sets),
        rows(sets) {}
  // The values of the rows from `first` on.
  void fill(int first) {
    const int sets = static_cast<int>(ids.size());
    for (int i = 0; i < sets; ++i) {
      const int row = first + i;
      ids[i] = row;
      char* name = &names[static_cast<std::size_t>(i) * 21];
      nameLengths[i] = std::snprintf(name, 21, "name %d", row);
      amounts[i] = row * 0.25;
      char* amount = &amountTexts[static_cast<std::size_t>(i) * kAmountText];
      amountLengths[i] = std::snprintf(amount, kAmountText, "%d.%02d", row / 4, row % 4 * 25);
      days[i] = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(2000 + row % 25),
                                static_cast<SQLUSMALLINT>(1 + row % 12),
                                static_cast<SQLUSMALLINT>(1 + row % 28)};
      stamps[i] = SQL_TIMESTAMP_STRUCT{days[i].year,
                                       days[i].month,
                                       days[i].day,
                                       static_cast<SQLUSMALLINT>(row % 24),
                                       static_cast<SQLUSMALLINT>(row % 60),
                                       static_cast<SQLUSMALLINT>(row % 59),
                                       0};
      Row& r = rows[i];
      r.id = ids[i];
      r.idLength = 0;
      std::memcpy(r.name, name, sizeof r.name);
      r.nameLength = nameLengths[i];
      std::memcpy(r.amount, amount, sizeof r.amount);
      r.amountLength = amountLengths[i];
      r.day = stamps[i];
      r.dayLength = 0;
    }
  }
  std::vector<SQLINTEGER> ids;
  std::vector<char> names;
  std::vector<SQLLEN> nameLengths;
  std::vector<double> amounts;
  std::vector<char> amountTexts;
  std::vector<SQLLEN> amountLengths;
  std::vector<SQL_DATE_STRUCT> days;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<Row> rows;
};

// One connection with the table made and the INSERT prepared with its arrays bound; every call
// is checked, a failure ends the program with the call's name and diagnostics.
class Inserter {
 public:
  Inserter(int port, int sets, Shape shape)
      : m_connection(port), m_stmt(m_connection.statement()), m_columns(sets), m_statuses(sets) {
    // A table of its own for each array size and shape.
    m_table = "BENCH" + std::to_string(sets) + "_" + std::to_string(shape);
    (void)SQLExecDirect(m_stmt, sqlText("DROP TABLE " + m_table), SQL_NTS);
    check(
        SQLExecDirect(m_stmt,
                      sqlText("CREATE TABLE " + m_table +
                              " (ID NUMBER(10), NAME VARCHAR2(20), AMOUNT NUMBER(10,2), DAY DATE)"),
                      SQL_NTS),
        "CREATE TABLE", SQL_HANDLE_STMT, m_stmt);
    check(SQLPrepare(m_stmt, sqlText("INSERT INTO " + m_table + " VALUES (?, ?, ?, ?)"), SQL_NTS),
          "SQLPrepare", SQL_HANDLE_STMT, m_stmt);
    set(SQL_ATTR_PARAM_BIND_TYPE, shape == TextRows ? sizeof(Row) : SQL_PARAM_BIND_BY_COLUMN);
    set(SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(sets));
    check(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, m_statuses.data(), 0),
          "SQLSetStmtAttr(status)", SQL_HANDLE_STMT, m_stmt);
    Columns& c = m_columns;
    if (shape == Plain) {
      bind(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, c.ids.data(), 0, nullptr);
      bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, c.names.data(), 21, c.nameLengths.data());
      bind(3, SQL_C_DOUBLE, SQL_DECIMAL, 10, 2, c.amounts.data(), 0, nullptr);
      bind(4, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, c.days.data(), 0, nullptr);
    } else if (shape == Text) {
      bind(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, c.ids.data(), 0, nullptr);
      bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, c.names.data(), 21, c.nameLengths.data());
      bind(3, SQL_C_CHAR, SQL_DECIMAL, 10, 2, c.amountTexts.data(), kAmountText,
           c.amountLengths.data());
      bind(4, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, c.stamps.data(), 0, nullptr);
    } else {
      Row& r = c.rows[0];
      bind(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, &r.id, 0, &r.idLength);
      bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, r.name, sizeof r.name, &r.nameLength);
      bind(3, SQL_C_CHAR, SQL_DECIMAL, 10, 2, r.amount, sizeof r.amount, &r.amountLength);
      bind(4, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &r.day, 0, &r.dayLength);
    }
  }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  // Inserts `rows` rows (a multiple of the array size) from row `first` on; the arrays run.
  // `measured`: callgrind collects around the calls, and leaves out the making of the values.
  int insert(int first, int rows, bool measured = false) {
    const int sets = static_cast<int>(m_columns.ids.size());
    int arrays = 0;
    for (int row = first; row < first + rows; row += sets) {
      if (measured) CALLGRIND_TOGGLE_COLLECT;
      m_columns.fill(row);
      if (measured) CALLGRIND_TOGGLE_COLLECT;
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

  benchsim::Connection m_connection;
  SQLHSTMT m_stmt;
  std::string m_table;
  Columns m_columns;
  std::vector<SQLUSMALLINT> m_statuses;
};

void InsertWallTime(benchmark::State& state) {
  simtest::OracleSim& sim = benchsim::simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const int sets = static_cast<int>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  state.SetLabel(kShapeNames[shape]);
  Inserter inserter(sim.port(), sets, shape);
  int arrays = 0;
  int calls = 0;
  for (auto _ : state) {
    const int before = benchsim::requests(sim);
    arrays += inserter.insert(0, kRows);
    calls += benchsim::requests(sim) - before;
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["round_trips_per_array"] = static_cast<double>(calls) / arrays;
  state.counters["round_trips_per_array_target"] = 1;
}
// The shapes measured: {array size, shape}.
void Shapes(benchmark::internal::Benchmark* b) {
  b->Args({1, Plain})
      ->Args({100, Plain})
      ->Args({1, Text})
      ->Args({100, Text})
      ->Args({100, TextRows});
}
BENCHMARK(InsertWallTime)->Apply(Shapes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void InsertInstructions(benchmark::State& state) {
  simtest::OracleSim& sim = benchsim::simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const int sets = static_cast<int>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  state.SetLabel(kShapeNames[shape]);
  const std::string out =
      sim.dir() + "/insert" + std::to_string(sets) + "_" + std::to_string(shape) + ".callgrind";
  double ours = 0;
  double all = 0;
  for (auto _ : state) {
    if (!benchsim::runSelfUnderCallgrind(state, out,
                                         {kMeasureOption, std::to_string(sim.port()),
                                          std::to_string(sets), std::to_string(shape)},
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
  if (sets == 1 && shape == Text) {
    state.counters["client_instructions_per_row_target"] = kSingleRowTarget;
  }
}
BENCHMARK(InsertInstructions)
    ->Apply(Shapes)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The child run under callgrind: one array inserted to warm up (rows after the counted ones),
// then collects only while the rows are inserted, the values' making left out unless
// BENCH_COUNT_VALUES=1.
int measureInserts(int port, int sets, Shape shape) {
  Inserter inserter(port, sets, shape);
  inserter.insert(kRows, sets);
  const char* countValues = std::getenv("BENCH_COUNT_VALUES");
  const bool withValues = countValues != nullptr && std::strcmp(countValues, "1") == 0;
  CALLGRIND_TOGGLE_COLLECT;
  inserter.insert(0, kRows, !withValues);
  CALLGRIND_TOGGLE_COLLECT;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int shape = std::atoi(argv[4]);
    if (shape < Plain || shape > TextRows) return 2;
    return measureInserts(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<Shape>(shape));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

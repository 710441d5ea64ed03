// A CLOB of 10 MiB written through the unixODBC Driver Manager into the Oracle simulator by a
// prepared INSERT INTO docs VALUES (?, ?) under autocommit, its second parameter a
// SQL_LONGVARCHAR from SQL_C_CHAR, in one of two ways:
//   PutData  data at execution: SQLPutData in pieces of 64 KiB
//   Whole    the whole value bound with SQLBindParameter
//
// LobWrite/<way>: the INSERT, timed, with the round trips it takes (the requests the simulator
// logged from SQLExecute to the end of the call) beside the target (kTripsTarget: twice the
// best peer's 13).
// LobWriteInstructions/<way>: the client instructions per byte written, counted by callgrind
// (this program runs itself under valgrind, which collects only from SQLExecute to the end of
// the call), beside the way's target (kPutDataTarget, kWholeTarget).
// Each INSERT is checked: the row holds the whole value.
//
// Run by hand from a Release tree: bin/oracle_lob_write_bench (bench/run runs it with the others).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "odbc_sim_bench.h"

namespace {

constexpr SQLLEN kBytes = benchsim::kDocumentBytes;
constexpr SQLLEN kPiece = 65536;
constexpr double kTripsTarget = 26;
constexpr double kPutDataTarget = 1.2;
constexpr double kWholeTarget = 0.3;
constexpr const char* kMeasureOption = "--measure-lob-write";

enum Way : int { PutData = 0, Whole = 1 };
constexpr const char* kWayNames[] = {"PutData", "Whole"};

simtest::OracleSim& simulator() {
  return benchsim::simulator("CREATE TABLE docs (id INTEGER, body CLOB);\n");
}

// Inserts the document as row `id` in `way`; with collect, callgrind collects from SQLExecute
// to the end of the call; with `sim`, *trips gets the requests it logged meanwhile. The program
// ends when the row does not hold the whole document afterwards.
void insertDocument(const benchsim::Connection& connection, Way way, int id, bool collect,
                    const simtest::OracleSim* sim = nullptr, int* trips = nullptr) {
  SQLHSTMT stmt = connection.statement();
  const std::vector<char>& doc = benchsim::document();
  connection.onStatement(
      SQLPrepare(stmt, benchsim::sqlText("INSERT INTO docs VALUES (?, ?)"), SQL_NTS), "SQLPrepare");
  SQLINTEGER key = id;
  SQLLEN keyLength = 0;
  connection.onStatement(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                          &key, 0, &keyLength),
                         "SQLBindParameter");
  SQLLEN bodyLength = way == Whole ? kBytes : SQL_LEN_DATA_AT_EXEC(kBytes);
  void* body = way == Whole ? const_cast<char*>(doc.data()) : reinterpret_cast<void*>(2);
  connection.onStatement(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                          kBytes, 0, body, kBytes, &bodyLength),
                         "SQLBindParameter");
  const int before = sim != nullptr ? benchsim::requests(*sim) : 0;
  if (collect) CALLGRIND_TOGGLE_COLLECT;
  SQLRETURN rc = SQLExecute(stmt);
  if (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    if (rc == SQL_NEED_DATA) {
      for (SQLLEN at = 0; at < kBytes; at += kPiece) {
        const SQLLEN n = kBytes - at < kPiece ? kBytes - at : kPiece;
        connection.onStatement(SQLPutData(stmt, const_cast<char*>(doc.data()) + at, n),
                               "SQLPutData");
      }
      rc = SQLParamData(stmt, &token);
    }
  }
  if (collect) CALLGRIND_TOGGLE_COLLECT;
  if (sim != nullptr) *trips = benchsim::requests(*sim) - before;
  connection.onStatement(rc, "SQLExecute");
  connection.onStatement(SQLFreeStmt(stmt, SQL_RESET_PARAMS), "SQLFreeStmt");

  // The row holds the whole document.
  const std::string check = "SELECT LENGTH(body), SUBSTR(body, " + std::to_string(kBytes - 25) +
                            ", 26) FROM docs WHERE id = " + std::to_string(id);
  connection.onStatement(SQLExecDirect(stmt, benchsim::sqlText(check), SQL_NTS), "SQLExecDirect");
  connection.onStatement(SQLFetch(stmt), "SQLFetch");
  SQLINTEGER stored = 0;
  char tail[27] = {};
  connection.onStatement(SQLGetData(stmt, 1, SQL_C_SLONG, &stored, 0, nullptr), "SQLGetData");
  connection.onStatement(SQLGetData(stmt, 2, SQL_C_CHAR, tail, sizeof tail, nullptr), "SQLGetData");
  connection.onStatement(SQLCloseCursor(stmt), "SQLCloseCursor");
  if (stored != kBytes || std::memcmp(tail, doc.data() + kBytes - 26, 26) != 0) {
    std::fprintf(stderr, "benchmark: row %d holds %ld characters ending %s\n", id,
                 static_cast<long>(stored), tail);
    std::exit(1);
  }
  const std::string drop = "DELETE FROM docs WHERE id = " + std::to_string(id);
  connection.onStatement(SQLExecDirect(stmt, benchsim::sqlText(drop), SQL_NTS), "SQLExecDirect");
}

// The simulator (null, with the benchmark skipped, when it did not start) and the way of
// state.range(0), which labels the benchmark.
simtest::OracleSim* startWay(benchmark::State& state, Way* way) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return nullptr;
  }
  *way = static_cast<Way>(state.range(0));
  state.SetLabel(kWayNames[*way]);
  return &sim;
}

void LobWrite(benchmark::State& state) {
  Way way = PutData;
  simtest::OracleSim* started = startWay(state, &way);
  if (started == nullptr) return;
  simtest::OracleSim& sim = *started;
  benchsim::Connection connection(sim.port());
  insertDocument(connection, way, 1, false);
  int trips = 0;
  int writes = 0;
  for (auto _ : state) {
    int taken = 0;
    insertDocument(connection, way, 2 + writes, false, &sim, &taken);
    trips += taken;
    ++writes;
  }
  state.counters["round_trips_per_10MiB"] = static_cast<double>(trips) / writes;
  state.counters["round_trips_per_10MiB_target"] = kTripsTarget;
}
BENCHMARK(LobWrite)
    ->Arg(PutData)
    ->Arg(Whole)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LobWriteInstructions(benchmark::State& state) {
  Way way = PutData;
  simtest::OracleSim* started = startWay(state, &way);
  if (started == nullptr) return;
  simtest::OracleSim& sim = *started;
  double perByte = 0;
  for (auto _ : state) {
    const std::string out = sim.dir() + "/lobwrite" + std::to_string(way) + ".callgrind";
    if (!benchsim::runSelfUnderCallgrind(
            state, out, {kMeasureOption, std::to_string(sim.port()), std::to_string(way)},
            1200000)) {
      return;
    }
    perByte = benchsim::callgrindTotal(out) / static_cast<double>(kBytes);
  }
  state.counters["instructions_per_byte"] = perByte;
  state.counters["instructions_per_byte_target"] = way == Whole ? kWholeTarget : kPutDataTarget;
}
BENCHMARK(LobWriteInstructions)
    ->Arg(PutData)
    ->Arg(Whole)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The child run under callgrind: the document written once to warm up, then once counted.
int measure(int port, Way way) {
  benchsim::document();
  benchsim::Connection connection(port);
  insertDocument(connection, way, 100 + 2 * way, false);
  insertDocument(connection, way, 101 + 2 * way, true);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int way = std::atoi(argv[3]);
    if (way != PutData && way != Whole) return 2;
    return measure(std::atoi(argv[2]), static_cast<Way>(way));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

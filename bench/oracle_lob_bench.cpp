// A CLOB of 10 MiB read through the unixODBC Driver Manager from the Oracle simulator in pieces
// of 64 KiB: SQLGetData into a 65,536-byte SQL_C_CHAR buffer until the last piece.
//
// LobRead: the read, timed, with the round trips per piece (requests the simulator logged
// during the read over the pieces) beside the target (kTripsTarget).
// LobInstructions: the client instructions per byte of the read, counted by callgrind (this
// program runs itself under valgrind, which collects only while the pieces are read), and the
// instructions per byte of copying the same bytes with memcpy in pieces of the same size; the
// read's figure over memcpy's stands beside the target (kRatioTarget).
//
// Run by hand from a Release tree: bin/oracle_lob_bench (bench/run runs it with the others).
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

constexpr SQLLEN kBytes = 10 * 1024 * 1024;
constexpr SQLLEN kBuffer = 65536;
constexpr double kTripsTarget = 2;
constexpr double kRatioTarget = 1.3;
constexpr const char* kMeasureOption = "--measure-lob";

enum Measure : int { Read = 0, Copy = 1 };

simtest::OracleSim& simulator() {
  return benchsim::simulator(
      "CREATE TABLE docs (id INTEGER, body CLOB);\n"
      "INSERT INTO docs VALUES (1, RPAD('a', " +
      std::to_string(kBytes) + ", 'abcdefghijklmnopqrstuvwxyz'));\n");
}

// Reads the document in pieces into `piece`; with collect, callgrind collects during the
// SQLGetData calls alone; with `sim`, *trips gets the requests it logged meanwhile. The pieces
// read (the program ends when the bytes are not all there).
int readDocument(const benchsim::Connection& connection, std::vector<char>& piece, bool collect,
                 const simtest::OracleSim* sim = nullptr, int* trips = nullptr) {
  SQLHSTMT stmt = connection.statement();
  connection.onStatement(
      SQLExecDirect(stmt, benchsim::sqlText("SELECT body FROM docs WHERE id = 1"), SQL_NTS),
      "SQLExecDirect");
  connection.onStatement(SQLFetch(stmt), "SQLFetch");
  int pieces = 0;
  SQLLEN total = 0;
  SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
  const int before = sim != nullptr ? benchsim::requests(*sim) : 0;
  if (collect) CALLGRIND_TOGGLE_COLLECT;
  while (rc == SQL_SUCCESS_WITH_INFO) {
    SQLLEN length = 0;
    rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece.data(), kBuffer, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    ++pieces;
    total += rc == SQL_SUCCESS ? length : kBuffer - 1;
  }
  if (collect) CALLGRIND_TOGGLE_COLLECT;
  if (sim != nullptr) *trips = benchsim::requests(*sim) - before;
  connection.onStatement(rc, "SQLGetData");
  connection.onStatement(SQLCloseCursor(stmt), "SQLCloseCursor");
  if (total != kBytes) {
    std::fprintf(stderr, "benchmark: %ld bytes read instead of %ld\n", static_cast<long>(total),
                 static_cast<long>(kBytes));
    std::exit(1);
  }
  return pieces;
}

void LobRead(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  benchsim::Connection connection(sim.port());
  std::vector<char> piece(kBuffer);
  readDocument(connection, piece, false);
  int pieces = 0;
  int trips = 0;
  for (auto _ : state) {
    int read = 0;
    pieces += readDocument(connection, piece, false, &sim, &read);
    trips += read;
  }
  state.counters["round_trips_per_piece"] = static_cast<double>(trips) / pieces;
  state.counters["round_trips_per_piece_target"] = kTripsTarget;
}
BENCHMARK(LobRead)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void LobInstructions(benchmark::State& state) {
  simtest::OracleSim& sim = simulator();
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  double perByte[2] = {0, 0};
  for (auto _ : state) {
    for (const Measure measure : {Read, Copy}) {
      const std::string out = sim.dir() + "/lob" + std::to_string(measure) + ".callgrind";
      if (!benchsim::runSelfUnderCallgrind(
              state, out, {kMeasureOption, std::to_string(sim.port()), std::to_string(measure)},
              1200000)) {
        return;
      }
      perByte[measure] = benchsim::callgrindTotal(out) / static_cast<double>(kBytes);
    }
  }
  state.counters["instructions_per_byte"] = perByte[Read];
  state.counters["memcpy_instructions_per_byte"] = perByte[Copy];
  state.counters["over_memcpy"] = perByte[Copy] > 0 ? perByte[Read] / perByte[Copy] : 0;
  state.counters["over_memcpy_target"] = kRatioTarget;
}
BENCHMARK(LobInstructions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The child run under callgrind: the document read once to warm up, then once counted; or its
// bytes copied with memcpy in pieces of the buffer's room.
int measure(int port, Measure what) {
  std::vector<char> piece(kBuffer);
  if (what == Read) {
    benchsim::Connection connection(port);
    readDocument(connection, piece, false);
    readDocument(connection, piece, true);
    return 0;
  }
  benchsim::copyInPieces(std::vector<char>(kBytes, 'a'), piece);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int what = std::atoi(argv[3]);
    if (what != Read && what != Copy) return 2;
    return measure(std::atoi(argv[2]), static_cast<Measure>(what));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Long values of 10 MiB through the unixODBC Driver Manager to the Informix simulator, in a CLOB
// (a smart large object) and in a TEXT column, each moved three ways:
//   Read     SQLGetData into a 65,536-byte SQL_C_CHAR buffer until the last piece
//   PutData  an INSERT whose SQL_C_CHAR SQL_LONGVARCHAR value is sent at execution in SQLPutData
//            pieces of 65,536 bytes
//   Whole    the same INSERT with the value bound whole
//
// InformixLobRoundTrips/<column>/<way>: the requests the simulator served while the value moved
// (the SQLGetData loop, or the whole execution), beside the target: the routine calls of a smart
// large object (each a look-up and a call) and the transfers its size needs with the
// connection's long-data size of 1 MiB, one request for TEXT.
// InformixLobInstructions/<column>/<way>: the client instructions per byte counted by callgrind
// (this program runs itself under valgrind, which collects only while the value moves) beside
// the target, and those of copying the bytes with memcpy in pieces of 65,535 bytes for
// comparison. Skipped when valgrind is not installed.
//
// Run by hand from a Release tree: bin/informix_lob_bench (bench/run runs it with the others).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "informix_sim.h"
#include "informix_sim_bench.h"

namespace {

constexpr SQLLEN kBytes = benchsim::kDocumentBytes;
constexpr SQLLEN kPiece = 65536;
constexpr const char* kMeasureOption = "--measure-lob";

enum Column : int { Clob = 0, Text = 1 };
enum Way : int { Read = 0, PutData = 1, Whole = 2, Copy = 3 };
constexpr const char* kColumnNames[] = {"clob", "text"};
constexpr const char* kWayNames[] = {"Read", "PutData", "Whole"};
// The most client instructions a byte may take, by way.
constexpr double kInstructionTargets[] = {1.2, 1.2, 0.3};
// The requests a value needs, by column and way: a CLOB's read opens, reads its first 1 MiB and
// the rest, and closes; its write creates, writes and closes its object, executes the INSERT and
// releases the object; a look-up before every routine call. A TEXT value goes in the INSERT's
// own request and comes in one reply.
constexpr double kTripTargets[2][3] = {{6, 8, 8}, {1, 1, 1}};

using benchsim::check;
using benchsim::sqlText;

// The requests of long values the simulator logged: routine look-ups and calls, transfers,
// TEXT/BYTE reads and executions.
int requests(const simtest::InformixSim& sim) {
  int n = 0;
  for (const char* line : {"] routine lookup ", "] large object ", "] large-object descriptor ",
                           "] large-object read of ", "] large-object write of ",
                           "] TEXT/BYTE read of", "] executed #"}) {
    n += sim.count(line);
  }
  return n;
}

std::string table(Column column) { return std::string("bench_") + kColumnNames[column]; }

// A connection to the simulator with both tables made (once) and row 1 holding the document.
class Session {
 public:
  explicit Session(int port) : m_connection(benchsim::informixConnectString(port)) {}

  SQLHSTMT stmt() const { return m_connection.statement(); }
  void onStatement(SQLRETURN rc, const char* call) const { m_connection.onStatement(rc, call); }

  void run(const std::string& sql) {
    onStatement(SQLExecDirect(stmt(), sqlText(sql), SQL_NTS), sql.c_str());
    onStatement(SQLFreeStmt(stmt(), SQL_CLOSE), "SQLFreeStmt");
  }

  // Makes the tables and row 1 unless a row 1 is there.
  void prepareTables() {
    for (const Column column : {Clob, Text}) {
      const std::string name = table(column);
      if (SQLExecDirect(stmt(), sqlText("select k from " + name + " where k = 1"), SQL_NTS) ==
          SQL_SUCCESS) {
        const SQLRETURN fetched = SQLFetch(stmt());
        onStatement(SQLFreeStmt(stmt(), SQL_CLOSE), "SQLFreeStmt");
        if (fetched == SQL_SUCCESS) continue;
      } else {
        run("create table " + name + " (k integer, v " + kColumnNames[column] + ")");
      }
      insert(column, 1, Whole, false);
    }
  }

  // Inserts the document as row `key`, bound whole or sent in pieces; with collect, callgrind
  // collects during the execution alone. The requests it took.
  int insert(Column column, SQLINTEGER key, Way way, bool collect,
             const simtest::InformixSim* sim = nullptr) {
    const std::string sql = "insert into " + table(column) + " values (?, ?)";
    onStatement(SQLPrepare(stmt(), sqlText(sql), SQL_NTS), "SQLPrepare");
    onStatement(SQLBindParameter(stmt(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key,
                                 0, nullptr),
                "SQLBindParameter");
    const std::vector<char>& value = benchsim::document();
    SQLLEN indicator = way == PutData ? SQL_LEN_DATA_AT_EXEC(kBytes) : kBytes;
    onStatement(SQLBindParameter(stmt(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kBytes, 0,
                                 way == PutData ? reinterpret_cast<SQLPOINTER>(2)
                                                : const_cast<char*>(value.data()),
                                 kBytes, &indicator),
                "SQLBindParameter");
    const int before = sim != nullptr ? requests(*sim) : 0;
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    SQLRETURN rc = SQLExecute(stmt());
    if (way == PutData && rc == SQL_NEED_DATA) {
      SQLPOINTER token = nullptr;
      rc = SQLParamData(stmt(), &token);
      for (SQLLEN at = 0; rc == SQL_NEED_DATA && at < kBytes; at += kPiece) {
        const SQLRETURN put = SQLPutData(stmt(), const_cast<char*>(value.data()) + at, kPiece);
        if (put != SQL_SUCCESS) rc = put;
      }
      if (rc == SQL_NEED_DATA) rc = SQLParamData(stmt(), &token);
    }
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    onStatement(rc, "SQLExecute");
    const int trips = sim != nullptr ? requests(*sim) - before : 0;
    onStatement(SQLFreeStmt(stmt(), SQL_RESET_PARAMS), "SQLFreeStmt");
    return trips;
  }

  // Reads row 1 in pieces into `piece`; with collect, callgrind collects during the SQLGetData
  // calls alone. The requests they took (the program ends when the bytes are not all there).
  int read(Column column, std::vector<char>& piece, bool collect,
           const simtest::InformixSim* sim = nullptr) {
    onStatement(
        SQLExecDirect(stmt(), sqlText("select v from " + table(column) + " where k = 1"), SQL_NTS),
        "SQLExecDirect");
    onStatement(SQLFetch(stmt()), "SQLFetch");
    SQLLEN total = 0;
    SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
    const int before = sim != nullptr ? requests(*sim) : 0;
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    while (rc == SQL_SUCCESS_WITH_INFO) {
      SQLLEN length = 0;
      rc = SQLGetData(stmt(), 1, SQL_C_CHAR, piece.data(), kPiece, &length);
      if (!SQL_SUCCEEDED(rc)) break;
      total += rc == SQL_SUCCESS ? length : kPiece - 1;
    }
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    const int trips = sim != nullptr ? requests(*sim) - before : 0;
    onStatement(rc, "SQLGetData");
    onStatement(SQLCloseCursor(stmt()), "SQLCloseCursor");
    if (total != kBytes) {
      std::fprintf(stderr, "informix_lob_bench: %ld bytes read instead of %ld\n",
                   static_cast<long>(total), static_cast<long>(kBytes));
      std::exit(1);
    }
    return trips;
  }

  // Moves the document once the way given; a written row is deleted afterwards.
  int move(Column column, Way way, std::vector<char>& piece, bool collect,
           const simtest::InformixSim* sim = nullptr) {
    if (way == Read) return read(column, piece, collect, sim);
    const int trips = insert(column, 2, way, collect, sim);
    run("delete from " + table(column) + " where k = 2");
    return trips;
  }

 private:
  benchsim::Connection m_connection;
};

// A benchmark's case: its column and way (which label it) and the simulator, null with the
// benchmark skipped when the simulator did not start.
struct Case {
  simtest::InformixSim* sim;
  Column column;
  Way way;
};

Case startCase(benchmark::State& state) {
  const Case c{&benchsim::informixSimulator(), static_cast<Column>(state.range(0)),
               static_cast<Way>(state.range(1))};
  if (!c.sim->started()) {
    state.SkipWithError("the simulator did not start");
    return {nullptr, c.column, c.way};
  }
  state.SetLabel(std::string(kColumnNames[c.column]) + " " + kWayNames[c.way]);
  return c;
}

void InformixLobRoundTrips(benchmark::State& state) {
  const auto [started, column, way] = startCase(state);
  if (started == nullptr) return;
  simtest::InformixSim& sim = *started;
  Session session(sim.port());
  session.prepareTables();
  std::vector<char> piece(kPiece);
  int trips = 0;
  for (auto _ : state) trips = session.move(column, way, piece, false, &sim);
  state.counters["round_trips_per_10MiB"] = trips;
  state.counters["round_trips_per_10MiB_target"] = kTripTargets[column][way];
}

void InformixLobInstructions(benchmark::State& state) {
  const auto [started, column, way] = startCase(state);
  if (started == nullptr) return;
  simtest::InformixSim& sim = *started;
  {
    Session session(sim.port());
    session.prepareTables();
  }
  double perByte[2] = {0, 0};
  for (auto _ : state) {
    for (const Way measure : {way, Copy}) {
      const int slot = measure == Copy ? 1 : 0;
      const std::string out =
          sim.dir() + "/lob" + std::to_string(column) + std::to_string(measure) + ".callgrind";
      if (!benchsim::runSelfUnderCallgrind(state, out,
                                           {kMeasureOption, std::to_string(sim.port()),
                                            std::to_string(column), std::to_string(measure)},
                                           1800000)) {
        return;
      }
      perByte[slot] = benchsim::callgrindTotal(out) / static_cast<double>(kBytes);
    }
  }
  state.counters["instructions_per_byte"] = perByte[0];
  state.counters["instructions_per_byte_target"] = kInstructionTargets[way];
  state.counters["memcpy_instructions_per_byte"] = perByte[1];
}

void ways(benchmark::internal::Benchmark* b) {
  for (const Column column : {Clob, Text}) {
    for (const Way way : {Read, PutData, Whole}) b->Args({column, way});
  }
}

BENCHMARK(InformixLobRoundTrips)
    ->Apply(ways)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(InformixLobInstructions)
    ->Apply(ways)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The child run under callgrind: the value moved once to warm up, then once counted; or its
// bytes copied with memcpy in pieces of the buffer's room.
int measure(int port, Column column, Way way) {
  std::vector<char> piece(kPiece);
  if (way != Copy) {
    Session session(port);
    session.move(column, way, piece, false);
    session.move(column, way, piece, true);
    return 0;
  }
  benchsim::copyInPieces(benchsim::document(), piece);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const int column = std::atoi(argv[3]);
    const int way = std::atoi(argv[4]);
    if ((column != Clob && column != Text) || way < Read || way > Copy) return 2;
    return measure(std::atoi(argv[2]), static_cast<Column>(column), static_cast<Way>(way));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

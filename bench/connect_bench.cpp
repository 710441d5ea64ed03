// Connecting to the Oracle and the Informix simulator through the unixODBC Driver Manager, with
// one connection held open (so that the Driver Manager keeps the driver loaded, as an application
// with a pool or a second connection does).
//
// ConnectWallTime (Oracle) and InformixConnectWallTime: one connect (a connection handle
// allocated, SQLDriverConnect, SQLDisconnect, the handle freed) per iteration; the counter
// cpu_us_per_connect is the client's own CPU time (the simulator is another process and is not
// counted), round_trips_per_connect the requests the simulator logged for each (Oracle: CONNECT
// packets, the two negotiations and the calls; Informix: the login and every request after it
// that the server answers).
// ConnectInstructions and InformixConnectInstructions: the marginal client instructions of a
// connect, counted by callgrind: this program runs itself under valgrind, connects once to warm
// up, then counts kCounted more connects and reports the instructions per connect beside the
// target. The Driver Manager's look-ups of the driver's entry points (lt_dlsym and what it calls)
// are left out of that figure and reported on their own: their cost follows the library's export
// list, not what the driver does. The Informix connect also has a target with them counted
// (instructions_per_connect_with_lookups). Skipped when valgrind is not installed.
//
// Run by hand from a Release tree: bin/connect_bench (bench/run runs it with the others).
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
#include <map>
#include <sstream>
#include <string>

#include "callgrind_cost.h"
#include "informix_sim_bench.h"
#include "odbc_sim_bench.h"

namespace {

constexpr int kCounted = 20;
constexpr const char* kMeasureOption = "--measure-connects";

// The drivers connected to, with the most instructions a connect may take without the Driver
// Manager's look-ups of the entry points (and, for Informix, with them). The Informix figures
// are the best peer driver's connect, without and with its look-ups.
enum Peer : int { Oracle = 0, Informix = 1 };
constexpr const char* kPeerNames[] = {"oracle", "informix"};
constexpr double kTargets[] = {200000, 203470};
constexpr double kInformixTargetWithLookups = 1126240;

SQLCHAR* text(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

std::string connectString(Peer peer, int port) {
  if (peer == Informix) return benchsim::informixConnectString(port);
  return "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
         ";SID=ORCL;UID=scott;PWD=tiger";
}

// The Informix simulator, its driver registered beside the Oracle one in the Oracle simulator's
// configuration (which the environment names); both are started before the first ODBC call, and
// a child run under valgrind inherits the environment.
simtest::InformixSim& informixSimulator() {
  static simtest::InformixSim sim(simtest::informixConfig(), {"--watchdog", "3600"});
  static const bool configured = [] {
    simtest::OracleSim& oracle = benchsim::simulator();
    if (!oracle.started() || !sim.started()) return false;
    benchsim::registerDriver(oracle.dir(), "Pelmor Informix", DRVIFX_LIBRARY);
    return true;
  }();
  (void)configured;
  return sim;
}

const simtest::SimProcess& simulatorOf(Peer peer) {
  if (peer == Informix) return informixSimulator();
  return benchsim::simulator();
}

// A Driver Manager environment with one connection held open; connect() adds and removes one
// more. Every call is checked: a failure ends the program with the call's name.
class Session {
 public:
  Session(Peer peer, int port) : m_connect(connectString(peer, port)) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)");
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr");
    m_held = open();
  }
  ~Session() {
    close(m_held);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void connect() { close(open()); }

 private:
  SQLHDBC open() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &dbc), "SQLAllocHandle(DBC)");
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, text(m_connect), SQL_NTS, nullptr, 0,
                                          nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      SQLCHAR state[6] = {};
      SQLCHAR message[512] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
      std::fprintf(stderr, "connect_bench: SQLDriverConnect failed: %s %s\n",
                   reinterpret_cast<char*>(state), reinterpret_cast<char*>(message));
      std::exit(1);
    }
    return dbc;
  }
  static void close(SQLHDBC dbc) {
    check(SQLDisconnect(dbc), "SQLDisconnect");
    check(SQLFreeHandle(SQL_HANDLE_DBC, dbc), "SQLFreeHandle(DBC)");
  }
  static void check(SQLRETURN rc, const char* call) {
    if (SQL_SUCCEEDED(rc)) return;
    std::fprintf(stderr, "connect_bench: %s failed (%d)\n", call, rc);
    std::exit(1);
  }

  std::string m_connect;
  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_held = SQL_NULL_HDBC;
};

// The requests the simulator has logged, each answered by one reply. Oracle: CONNECT packets
// (the listener's redirect asks for a second one), the protocol and data-type negotiations,
// calls. Informix: benchsim::informixRequests.
int requests(Peer peer, const simtest::SimProcess& sim) {
  if (peer == Oracle) {
    return sim.count("] CONNECT ") + sim.count(" negotiation: ") + sim.count("] call ");
  }
  return benchsim::informixRequests(sim);
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void connectWallTime(benchmark::State& state, Peer peer) {
  const simtest::SimProcess& sim = simulatorOf(peer);
  // Starting the Informix simulator registers both drivers, before any ODBC call.
  if (!sim.started() || !informixSimulator().started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Session session(peer, sim.port());
  session.connect();
  const int requestsBefore = requests(peer, sim);
  const double cpuStart = cpuSeconds();
  for (auto _ : state) session.connect();
  const auto connects = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_connect"] = (cpuSeconds() - cpuStart) * 1e6 / connects;
  state.counters["round_trips_per_connect"] =
      static_cast<double>(requests(peer, sim) - requestsBefore) / connects;
}
void ConnectWallTime(benchmark::State& state) { connectWallTime(state, Oracle); }
BENCHMARK(ConnectWallTime)->Unit(benchmark::kMillisecond)->UseRealTime();
void InformixConnectWallTime(benchmark::State& state) { connectWallTime(state, Informix); }
BENCHMARK(InformixConnectWallTime)->Unit(benchmark::kMillisecond)->UseRealTime();

// The "totals:" line of a callgrind output file (the instructions collected), or 0.
double callgrindTotal(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
  }
  return 0;
}

// The instructions collected inside calls of the function `name` (their inclusive cost) made
// from any other function, in a callgrind output file.
double callgrindCostOfCalls(const std::string& path, const std::string& name) {
  benchcallgrind::CompressedNames nameOf;
  std::ifstream in(path);
  std::string line;
  std::string caller;
  std::string callee;
  bool callCost = false;
  double cost = 0;
  while (std::getline(in, line)) {
    if (line.rfind("fn=", 0) == 0) {
      caller = nameOf(line.substr(3));
    } else if (line.rfind("cfn=", 0) == 0) {
      callee = nameOf(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      callCost = true;  // the next cost line is the callee's inclusive cost
    } else if (callCost) {
      callCost = false;
      std::istringstream fields(line);
      std::string position;
      double inclusive = 0;
      if (callee == name && caller != name && (fields >> position >> inclusive)) {
        cost += inclusive;
      }
    }
  }
  return cost;
}

void connectInstructions(benchmark::State& state, Peer peer) {
  const simtest::SimProcess& sim = simulatorOf(peer);
  // Starting the Informix simulator registers both drivers, before any ODBC call.
  if (!sim.started() || !informixSimulator().started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const std::string out = sim.dir() + "/connect.callgrind";
  double perConnect = 0;
  double lookupsPerConnect = 0;
  for (auto _ : state) {
    if (!benchsim::runSelfUnderCallgrind(
            state, out, {kMeasureOption, kPeerNames[peer], std::to_string(sim.port())}, 600000)) {
      return;
    }
    lookupsPerConnect = callgrindCostOfCalls(out, "lt_dlsym") / kCounted;
    perConnect = callgrindTotal(out) / kCounted - lookupsPerConnect;
  }
  state.counters["instructions_per_connect"] = perConnect;
  state.counters["instructions_per_connect_target"] = kTargets[peer];
  state.counters["entry_point_lookup_instructions_per_connect"] = lookupsPerConnect;
  if (peer == Informix) {
    state.counters["instructions_per_connect_with_lookups"] = perConnect + lookupsPerConnect;
    state.counters["instructions_per_connect_with_lookups_target"] = kInformixTargetWithLookups;
  }
}
void ConnectInstructions(benchmark::State& state) { connectInstructions(state, Oracle); }
BENCHMARK(ConnectInstructions)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
void InformixConnectInstructions(benchmark::State& state) { connectInstructions(state, Informix); }
BENCHMARK(InformixConnectInstructions)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The child run under callgrind: collects only while kCounted connects run.
int measureConnects(Peer peer, int port) {
  Session session(peer, port);
  session.connect();
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < kCounted; ++i) session.connect();
  CALLGRIND_TOGGLE_COLLECT;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOption) == 0) {
    const Peer peer = std::strcmp(argv[2], kPeerNames[Informix]) == 0 ? Informix : Oracle;
    return measureConnects(peer, std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

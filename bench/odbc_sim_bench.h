// What the benchmarks that go through the unixODBC Driver Manager to a simulator share: the
// private unixODBC configuration that registers the driver (with the Oracle simulator that uses
// it), a checked connection through the Driver Manager, a run of the benchmark program itself
// under callgrind for counting client instructions, and the frame of the fetch benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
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

namespace benchsim {

// Registers the driver `name` (the library `library`) in a unixODBC configuration of its own in
// `dir` (added to the drivers registered there before) and names that configuration in the
// environment: done before the first ODBC call, and inherited by a child run under valgrind.
inline void registerDriver(const std::string& dir, const char* name, const char* library) {
  std::ofstream(dir + "/odbcinst.ini", std::ios::app)
      << "[" << name << "]\nDriver=" << library << "\n";
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

// The simulator (one user, SCOTT/TIGER, connections kept for up to an hour, as a long run under
// valgrind needs), seeded once with the Oracle-dialect script `seed` (none when empty; only the
// first call's script counts), and the configuration; the environment names it before the
// first ODBC call, and a child run under valgrind inherits it.
inline simtest::OracleSim& simulator(const std::string& seed = "") {
  static const std::string seedFile = [&seed] {
    if (seed.empty()) return std::string();
    char pattern[] = "/tmp/oracle-bench-seed-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return std::string();
    close(fd);
    std::ofstream(pattern) << seed;
    return std::string(pattern);
  }();
  static simtest::OracleSim sim = [] {
    std::vector<std::string> args = {"--watchdog", "3600"};
    if (!seedFile.empty()) args.insert(args.begin(), {"--seed", seedFile});
    return simtest::OracleSim(R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})", args);
  }();
  static const bool configured = [] {
    if (!seedFile.empty()) std::remove(seedFile.c_str());
    if (!sim.started()) return false;
    registerDriver(sim.dir(), "Pelmor Oracle", DRVORA_LIBRARY);
    return true;
  }();
  (void)configured;
  return sim;
}

// A seed script that makes the table `name` (id INTEGER, name VARCHAR2(20), salary NUMBER(10,2),
// hired DATE) of 10^`digits` rows (1 <= digits <= 6): ids from 1, names "name<id>", salaries
// ((id - 1) mod 1000) x 1.25, every date 2024-02-29 13:45:07. `withDigits` first makes the
// table of the ten digits it is crossed from (once a script).
inline std::string employeeTable(const std::string& name, int digits, bool withDigits) {
  std::string seed;
  if (withDigits) {
    seed = "CREATE TABLE d (n INTEGER);\n";
    for (int i = 0; i < 10; ++i) seed += "INSERT INTO d VALUES (" + std::to_string(i) + ");\n";
  }
  const char* const aliases[] = {"a", "b", "c", "e", "f", "g"};
  std::string id;
  std::string from;
  std::string scale = "1";
  for (int i = 0; i < digits; ++i) {
    id += std::string(i == 0 ? "" : " + ") + (i == 0 ? "" : scale + " * ") + aliases[i] + ".n";
    from += std::string(i == 0 ? "" : ", ") + "d " + aliases[i];
    scale += "0";
  }
  std::string salary;
  for (int i = 0; i < digits && i < 3; ++i) {
    salary += std::string(i == 0 ? "" : " + ") +
              (i == 0   ? ""
               : i == 1 ? "10 * "
                        : "100 * ") +
              aliases[i] + ".n";
  }
  seed += "CREATE TABLE " + name +
          " (id INTEGER, name VARCHAR2(20), salary NUMBER(10,2), hired DATE);\n"
          "INSERT INTO " +
          name + " SELECT " + id + " + 1, 'name' || (" + id + " + 1), (" + salary +
          ") * 1.25, TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS') FROM " + from + ";\n";
  return seed;
}

// The round trips the simulator has served: the calls it logged, and the in-values of PL/SQL
// blocks, which the client sends once the server has told it which binds go in.
inline int requests(const simtest::OracleSim& sim) {
  return sim.count("] call ") + sim.count("] in-values of cursor ");
}

inline SQLCHAR* sqlText(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// Ends the program with the call's name and the handle's first diagnostic when `rc` is not a
// success.
inline void check(SQLRETURN rc, const char* call, SQLSMALLINT type = 0,
                  SQLHANDLE handle = nullptr) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (handle != nullptr) {
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  }
  std::fprintf(stderr, "benchmark: %s failed (%d): %s %s\n", call, rc,
               reinterpret_cast<char*>(state), reinterpret_cast<char*>(message));
  std::exit(1);
}

// A connection through the Driver Manager and one statement; every call is checked.
class Connection {
 public:
  // To the Oracle simulator at `port`.
  explicit Connection(int port)
      : Connection("DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
                   ";SID=ORCL;UID=scott;PWD=tiger") {}
  // With the connection string `in`.
  explicit Connection(const std::string& in) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)");
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), "SQLAllocHandle(DBC)");
    check(SQLDriverConnect(m_dbc, nullptr, sqlText(in), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, m_dbc);
    check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt), "SQLAllocHandle(STMT)", SQL_HANDLE_DBC,
          m_dbc);
  }
  ~Connection() {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLHSTMT statement() const { return m_stmt; }
  // Checks a call on the statement.
  void onStatement(SQLRETURN rc, const char* call) const {
    check(rc, call, SQL_HANDLE_STMT, m_stmt);
  }

 private:
  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// Runs this program under callgrind with `arguments`, collecting only between the toggles the
// program makes, into the file `out`. False, with the benchmark skipped and the reason given,
// when valgrind is missing or the run fails.
inline bool runSelfUnderCallgrind(benchmark::State& state, const std::string& out,
                                  const std::vector<std::string>& arguments, int timeoutMs) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    state.SkipWithError("the program's own path is unknown");
    return false;
  }
  self[length] = '\0';
  // BENCH_CALLGRIND_KEEP names a directory that receives a copy of each output file, counted
  // per instruction, for callgrind_annotate.
  const char* keep = std::getenv("BENCH_CALLGRIND_KEEP");
  std::vector<std::string> command = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                      "--callgrind-out-file=" + out};
  if (keep != nullptr) command.push_back("--dump-instr=yes");
  command.push_back(self);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  const int status = simtest::runCommand(command, &output, timeoutMs);
  if (status == 0 && keep != nullptr) {
    const std::string name = out.substr(out.find_last_of('/') + 1);
    std::ofstream(std::string(keep) + "/" + name, std::ios::binary) << std::ifstream(out).rdbuf();
  }
  if (status == 0) return true;
  state.SkipWithError(status == -1 ? "valgrind is not installed or did not end"
                                   : "the run under valgrind failed");
  std::fputs(output.c_str(), stderr);
  return false;
}

// The "totals:" line of a callgrind output file (the instructions collected), or 0.
inline double callgrindTotal(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
  }
  return 0;
}

// The process's CPU time in nanoseconds.
inline double cpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The long-value benchmarks' value: kDocumentBytes of the alphabet over and over, made once.
inline constexpr SQLLEN kDocumentBytes = 10 * 1024 * 1024;
inline const std::vector<char>& document() {
  static const std::vector<char> bytes = [] {
    std::vector<char> b(static_cast<std::size_t>(kDocumentBytes));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 26);
    return b;
  }();
  return bytes;
}

// The long-value benchmarks' baseline: `bytes` copied with memcpy into `piece` in pieces of its
// room (its size less a terminator), each piece terminated, with callgrind collecting the copies.
inline void copyInPieces(const std::vector<char>& bytes, std::vector<char>& piece) {
  const std::size_t total = bytes.size();
  const std::size_t room = piece.size() - 1;
  CALLGRIND_TOGGLE_COLLECT;
  for (std::size_t at = 0; at < total; at += room) {
    const std::size_t n = total - at < room ? total - at : room;
    std::memcpy(piece.data(), bytes.data() + at, n);
    piece[n] = '\0';
    benchmark::DoNotOptimize(piece.data());
  }
  CALLGRIND_TOGGLE_COLLECT;
}

// ---- The fetch benchmarks: a `Session` (made from the simulator's port) whose readAll(way,
// collect) reads the whole result once in one of the program's ways and gives the rows read,
// switching callgrind's collection on for its fetch loop when `collect` is set.

// Readies the connection's statement for a read in row arrays of `arraySize`, with no column
// bound and the rows of each fetch counted in `fetched`.
inline void readInArrays(const Connection& connection, SQLULEN arraySize, SQLULEN* fetched) {
  SQLHSTMT stmt = connection.statement();
  connection.onStatement(SQLFreeStmt(stmt, SQL_UNBIND), "SQLFreeStmt");
  connection.onStatement(
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0),
      "SQLSetStmtAttr");
  connection.onStatement(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0),
                         "SQLSetStmtAttr");
}

// Ends a read whose last SQLFetch returned `rc` after `total` rows: the cursor closes, and the
// program `program` ends unless the fetch ended with SQL_NO_DATA after `expected` rows.
inline void endRead(const Connection& connection, SQLRETURN rc, SQLULEN total, SQLULEN expected,
                    const char* program) {
  if (rc != SQL_NO_DATA) connection.onStatement(rc, "SQLFetch");
  connection.onStatement(SQLCloseCursor(connection.statement()), "SQLCloseCursor");
  if (total != expected) {
    std::fprintf(stderr, "%s: %lu rows instead of %lu\n", program,
                 static_cast<unsigned long>(total), static_cast<unsigned long>(expected));
    std::exit(1);
  }
}

// The wall-time benchmark of the way state.range(0) (labelled by `names`): the whole result read
// once per iteration; cpu_ns_per_row is the client's own CPU time per row (the simulator is
// another process and is not counted).
template <typename Session, typename Way>
void fetchWallTime(benchmark::State& state, const simtest::SimProcess& sim,
                   const char* const names[]) {
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const auto way = static_cast<Way>(state.range(0));
  state.SetLabel(names[way]);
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

// The counting of the way state.range(0) (labelled by `names`): per iteration, this program runs
// under callgrind with `option`, the simulator's port and the way, and `read` takes the name of
// the output file. False when the benchmark was skipped.
template <typename Read>
bool fetchUnderCallgrind(benchmark::State& state, const simtest::SimProcess& sim,
                         const char* option, const char* const names[], Read read) {
  if (!sim.started()) {
    state.SkipWithError("the simulator did not start");
    return false;
  }
  const auto way = static_cast<int>(state.range(0));
  state.SetLabel(names[way]);
  const std::string out = sim.dir() + "/fetch" + std::to_string(way) + ".callgrind";
  for (auto _ : state) {
    if (!runSelfUnderCallgrind(
            state, out, {option, std::to_string(sim.port()), std::to_string(way)}, 1200000)) {
      return false;
    }
    read(out);
  }
  return true;
}

// The main of a fetch program: with `option` PORT WAY (a way from 0 to `ways` - 1) it is the
// child run under callgrind, which reads the result once to warm up and once counted; otherwise
// it runs the benchmarks.
template <typename Session, typename Way>
int fetchMain(int argc, char** argv, const char* option, int ways) {
  if (argc == 4 && std::strcmp(argv[1], option) == 0) {
    const int way = std::atoi(argv[3]);
    if (way < 0 || way >= ways) return 2;
    Session session(std::atoi(argv[2]));
    session.readAll(static_cast<Way>(way), false);
    session.readAll(static_cast<Way>(way), true);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsim

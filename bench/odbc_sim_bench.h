// What the benchmarks that go through the unixODBC Driver Manager to the Oracle simulator
// share: the simulator with a private unixODBC configuration that registers the driver, a
// checked connection through the Driver Manager, and a run of the benchmark program itself
// under callgrind for counting client instructions.
#pragma once

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "oracle_sim.h"

namespace benchsim {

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
    std::ofstream(sim.dir() + "/odbcinst.ini") << "[Pelmor Oracle]\nDriver=" DRVORA_LIBRARY "\n";
    setenv("ODBCSYSINI", sim.dir().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (sim.dir() + "/odbc.ini").c_str(), 1);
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

// A connection through the Driver Manager to the simulator at `port` and one statement; every
// call is checked.
class Connection {
 public:
  explicit Connection(int port) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), "SQLAllocHandle(ENV)");
    check(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), "SQLAllocHandle(DBC)");
    const std::string in = "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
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

}  // namespace benchsim

// The Oracle driver under load through the unixODBC Driver Manager (load_run.h says what runs
// and what must hold) against one simulator for 30 seconds (ORACLE_LOAD_SECONDS shortens a
// local run), which must see no protocol violation.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../common/load_run.h"
#include "odbc_fixture.h"

using odbctest::directString;

namespace {

// The query the simulator takes this long to run; only a cancel ends it sooner.
constexpr const char* kSlowQuery = "SELECT N FROM LOAD_ROWS WHERE T < 0";
constexpr int kSlowSeconds = 5;

std::chrono::seconds runLength() { return loadtest::runLength("ORACLE_LOAD_SECONDS"); }

// A folder for the simulator's database, removed at the end.
class DataDir {
 public:
  DataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "oracle-load-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~DataDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// The simulator of the data source: the slow query, its database in a folder (so that readers
// see the last commit while others write), and a watchdog that leaves the sessions open for the
// whole run. SQLite has one write lock, so every insert waits for the others' commits: on a
// loaded machine that can take longer than the simulator's usual wait for it.
std::string simulatorConfig() {
  return R"({"users": [{"name": "SCOTT", "password": "TIGER"}], "lock_wait_seconds": 30, )"
         R"("sql_scenarios": [{"sql": ")" +
         std::string(kSlowQuery) + R"(", "delay": )" + std::to_string(kSlowSeconds) + "}]}";
}

const DataDir& dataDir() {
  static const DataDir dir;
  return dir;
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new odbctest::OdbcEnvironment(
    simulatorConfig(),
    {"--data-dir", dataDir().path, "--watchdog", std::to_string(runLength().count() + 600)}));

TEST(OracleLoad, OwnAndSharedConnectionsInsertQueryAndCancelWithoutLoss) {
  ASSERT_FALSE(dataDir().path.empty());
  simtest::OracleSim& sim = *odbctest::dsnSim();
  const loadtest::Statements sql{"INSERT INTO LOAD_ROWS (T, N) VALUES (?, ?)",
                                 "SELECT COUNT(*) FROM LOAD_ROWS WHERE T = ?", kSlowQuery,
                                 "SELECT T, N FROM LOAD_ROWS ORDER BY T, N", 1013};
  const loadtest::Totals totals =
      loadtest::run(directString(sim),
                    "CREATE TABLE LOAD_ROWS (T NUMBER(4) NOT NULL, N NUMBER(9) NOT NULL, "
                    "CONSTRAINT LOAD_ROWS_KEY PRIMARY KEY (T, N))",
                    sql, runLength());
  // Each ORA-01013 answered a break that the server acted on, and the server acted on no other.
  EXPECT_EQ(sim.count("break received: interrupting the call"), totals.interruptions);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0);
  EXPECT_EQ(sim.count("INTERNAL ERROR"), 0);
}

}  // namespace

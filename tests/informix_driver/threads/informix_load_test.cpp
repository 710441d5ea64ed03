// The Informix driver under load through the unixODBC Driver Manager (load_run.h says what runs
// and what must hold) against one simulator for 30 seconds (INFORMIX_LOAD_SECONDS shortens a
// local run). The slow query's open is held back by the simulator until a cancel request
// interrupts it (-213); the simulator must see no protocol violation.
#include <string>
#include <thread>

#include "../common/load_run.h"
#include "ifx_fixture.h"

using odbctest::firstRecord;
using odbctest::text;

namespace {

constexpr const char* kSlowQuery = "select n from load_rows where t < 0";
constexpr int kSlowSeconds = 5;

std::chrono::seconds runLength() { return loadtest::runLength("INFORMIX_LOAD_SECONDS"); }

// The data source's simulator: the slow query, and writes that wait for each other (SQLite has
// one writer at a time where the server locks rows).
std::string simulatorConfig() {
  return simtest::informixConfig(
      R"(, "lock_wait_seconds": 30, "faults": [{"step": "open", "sql": ")" +
      std::string(kSlowQuery) + R"(", "delay": )" + std::to_string(kSlowSeconds) +
      R"(, "interruptible": true}])");
}

class LoadEnvironment : public ifxtest::IfxEnvironment {
 public:
  // A watchdog that leaves the sessions open for the whole run.
  LoadEnvironment()
      : IfxEnvironment(simulatorConfig(),
                       {"--watchdog", std::to_string(runLength().count() + 600)}) {}
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoadEnvironment);

TEST(InformixLoad, OwnAndSharedConnectionsInsertQueryAndCancelWithoutLoss) {
  simtest::InformixSim& sim = *ifxtest::dsnSim();
  const std::string in = ifxtest::directString(sim);
  {
    // The table, made on a connection of its own, a query with a parameter, and a cancelled
    // slow query that says so (HY008).
    odbctest::Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(in))) << c.diag().text;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt,
                            text("create table load_rows (t integer not null, n integer not null, "
                                 "primary key (t, n))"),
                            SQL_NTS),
              SQL_SUCCESS)
        << firstRecord(SQL_HANDLE_STMT, stmt);
    SQLINTEGER t = 0;
    ASSERT_EQ(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &t, 0, nullptr),
        SQL_SUCCESS);
    const SQLRETURN rc =
        SQLExecDirect(stmt, text("select count(*) from load_rows where t = ?"), SQL_NTS);
    const bool skip = ifxtest::runsNoStatements(stmt, rc);
    EXPECT_TRUE(skip || rc == SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
    if (skip) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
      GTEST_SKIP() << "the driver does not run statements with parameters yet";
    }
    ASSERT_EQ(rc, SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_CLOSE)));
    std::thread canceller([stmt] {
      std::this_thread::sleep_for(loadtest::kCancelAfter);
      SQLCancel(stmt);
    });
    const SQLRETURN slow = SQLExecDirect(stmt, text(kSlowQuery), SQL_NTS);
    canceller.join();
    std::string state;
    firstRecord(SQL_HANDLE_STMT, stmt, &state);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    ASSERT_EQ(slow, SQL_ERROR);
    ASSERT_EQ(state, "HY008");
  }
  const loadtest::Statements sql{"insert into load_rows (t, n) values (?, ?)",
                                 "select count(*) from load_rows where t = ?", kSlowQuery,
                                 "select t, n from load_rows order by t, n", -213};
  const int interrupted = sim.count("cancel request: the delayed request interrupted");
  const loadtest::Totals totals = loadtest::run(in, nullptr, sql, runLength());
  // Each -213 answered a cancel request that the server acted on, and it acted on no other.
  EXPECT_EQ(sim.count("cancel request: the delayed request interrupted"),
            interrupted + totals.interruptions);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0);
  EXPECT_EQ(sim.count("INTERNAL ERROR"), 0);
}

}  // namespace

// The Informix catalog functions through the unixODBC Driver Manager against the simulator's
// system tables: a catalog that is no database name is refused before anything is sent, and
// names reach the server as quoted literals (the simulator logs every text it is given).
#include <string>
#include <vector>

#include "ifx_fixture.h"

using odbctest::Connection;
using odbctest::firstRecord;
using odbctest::stmtDiag;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

// Two owners: tester's customer (a primary key, every kind of default, a BLOB, a unique index
// with a descending part), orders (its primary key and a foreign key with ON DELETE CASCADE)
// and a procedure with RETURNING; ann's annt (a descending index), granted to tester. Each
// table grants PUBLIC its default rights; customer also grants ann SELECT and UPDATE (name).
const char* const FIXTURE_SCHEMA = R"json(, "users": [{"name": "tester", "password": "secret"},
    {"name": "ann", "password": "secret"}], "servers": ["ol_sim"],
  "databases": [{"name": "stores", "mode": "logged", "seed": [
    "create table customer (id serial primary key, name varchar(40) not null, city char(20) default 'Paris', born date default today, score decimal(8,2) default -1.5, note varchar(10) default user, stamp datetime year to second default current year to second, gone int default null, site char(18) default dbservername, pic blob)",
    "create table orders (ono integer, cid integer references customer (id) on delete cascade, total money(10,2), primary key (ono) constraint pk_orders)",
    "create unique index ix_name on customer (name desc, city)",
    "create procedure addone(a int, b char(10) default 'x') returning decimal(8,2); return a + 1; end procedure",
    "grant select, update (name) on customer to ann",
    {"sql": "create table annt (k int primary key, v int)", "user": "ann"},
    {"sql": "create index ix_v on annt (v desc)", "user": "ann"},
    {"sql": "grant select on annt to tester", "user": "ann"}]}])json";

simtest::InformixSim& fixtureSim() {
  // The users, servers and databases of the fixture replace the defaults of informixConfig.
  static simtest::InformixSim sim(std::string("{\"watchdog_seconds\": 600") + FIXTURE_SCHEMA + "}");
  return sim;
}

class InformixCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtureSim().started());
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(ifxtest::directString(fixtureSim()))))
        << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override {
    if (stmt != SQL_NULL_HSTMT) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    }
  }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(InformixCatalog, ACatalogThatIsNoDatabaseNameIsRefusedBeforeAnythingIsSent) {
  SQLCHAR* bad = text("a-b");
  SQLCHAR* t = text("customer");
  struct Call {
    const char* name;
    SQLRETURN (*run)(SQLHSTMT, SQLCHAR*, SQLCHAR*);
  };
  const Call calls[] = {
      {"SQLTables",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLTables(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, nullptr, 0);
       }},
      {"SQLColumns",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLColumns(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, nullptr, 0);
       }},
      {"SQLStatistics",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLStatistics(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLSpecialColumns",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLSpecialColumns(s, SQL_BEST_ROWID, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS,
                                  SQL_SCOPE_CURROW, SQL_NULLABLE);
       }},
      {"SQLPrimaryKeys",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLPrimaryKeys(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS);
       }},
      {"SQLForeignKeys by the primary key",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLForeignKeys(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, nullptr, 0, nullptr, 0,
                               nullptr, 0);
       }},
      {"SQLForeignKeys by the foreign key",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLForeignKeys(s, nullptr, 0, nullptr, 0, nullptr, 0, cat, SQL_NTS, nullptr, 0, tab,
                               SQL_NTS);
       }},
      {"SQLProcedures",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLProcedures(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS);
       }},
      {"SQLProcedureColumns",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLProcedureColumns(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, nullptr, 0);
       }},
      {"SQLTablePrivileges",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLTablePrivileges(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS);
       }},
      {"SQLColumnPrivileges",
       [](SQLHSTMT s, SQLCHAR* cat, SQLCHAR* tab) {
         return SQLColumnPrivileges(s, cat, SQL_NTS, nullptr, 0, tab, SQL_NTS, nullptr, 0);
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    const std::string before = fixtureSim().log();
    ASSERT_EQ(call.run(stmt, bad, t), SQL_ERROR);
    std::string state;
    const std::string record = firstRecord(SQL_HANDLE_STMT, stmt, &state);
    EXPECT_EQ(state, "HY000");
    EXPECT_NE(record.find("The catalog name a-b is not an Informix database name"),
              std::string::npos)
        << record;
    EXPECT_EQ(fixtureSim().log().substr(before.size()).find("prepare text:"), std::string::npos);
  }
}

}  // namespace

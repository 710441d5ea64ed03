// The Informix catalog functions through the unixODBC Driver Manager against the simulator's
// system tables: a catalog that is no database name is refused before anything is sent, and
// names reach the server as quoted literals (the simulator logs every text it is given).
#include <algorithm>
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
// table grants PUBLIC its default rights; customer also grants ann SELECT, UPDATE (name) and
// REFERENCES (city). The ANSI database ansidb has tester's table, synonym and procedure, none of
// them granted.
const char* const FIXTURE_SCHEMA = R"json(, "users": [{"name": "tester", "password": "secret"},
    {"name": "ann", "password": "secret"}], "servers": ["ol_sim"],
  "databases": [{"name": "stores", "mode": "logged", "seed": [
    "create table customer (id serial primary key, name varchar(40) not null, city char(20) default 'Paris', born date default today, score decimal(8,2) default -1.5, note varchar(10) default user, stamp datetime year to second default current year to second, gone int default null, site char(18) default dbservername, pic blob)",
    "create table orders (ono integer, cid integer references customer (id) on delete cascade, total money(10,2), primary key (ono) constraint pk_orders)",
    "create unique index ix_name on customer (name desc, city)",
    "create procedure addone(a int, b char(10) default 'x') returning decimal(8,2), integer as Total; return a + 1, a; end procedure",
    "grant select, update (name) on customer to ann",
    "grant references (city) on customer to ann",
    {"sql": "create table annt (k int primary key, v int)", "user": "ann"},
    {"sql": "create index ix_v on annt (v desc)", "user": "ann"},
    {"sql": "grant select on annt to tester", "user": "ann"}]},
  {"name": "ansidb", "mode": "ansi", "seed": [
    "create table t (k int primary key)", "create synonym s for t",
    "create procedure p(x int) end procedure"]}])json";

// Every row of the statement's result, each column read as text ("<null>" for NULL), then the
// cursor closed.
std::vector<std::vector<std::string>> rows(SQLHSTMT stmt) {
  std::vector<std::vector<std::string>> out;
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS) << stmtDiag(stmt);
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    EXPECT_EQ(rc, SQL_SUCCESS) << stmtDiag(stmt);
    if (rc != SQL_SUCCESS) break;
    std::vector<std::string> row;
    for (SQLSMALLINT i = 1; i <= columns; ++i) {
      char buffer[512] = {};
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, buffer, sizeof buffer,
                           &length),
                SQL_SUCCESS)
          << stmtDiag(stmt);
      row.emplace_back(length == SQL_NULL_DATA ? "<null>" : buffer);
    }
    out.push_back(row);
  }
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  return out;
}

// The columns `pick` (1-based) of each row.
std::vector<std::vector<std::string>> columnsOf(const std::vector<std::vector<std::string>>& all,
                                                const std::vector<int>& pick) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : all) {
    std::vector<std::string> picked;
    for (const int i : pick) picked.push_back(i <= static_cast<int>(row.size()) ? row[i - 1] : "?");
    out.push_back(picked);
  }
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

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

TEST_F(InformixCatalog, TablesInTheirFourModes) {
  // Search: the user's own tables, and those granted to PUBLIC or the user (ann's annt); the
  // catalog is the connection's database.
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, text("%"), SQL_NTS, text("TABLE"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), (Rows{{"stores", "ann", "annt", "TABLE", "<null>"},
                              {"stores", "tester", "customer", "TABLE", "<null>"},
                              {"stores", "tester", "orders", "TABLE", "<null>"}}));
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, text("systab%"), SQL_NTS,
                      text("'SYSTEM TABLE'"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {2, 3, 4}), (Rows{{"informix", "systabauth", "SYSTEM TABLE"},
                                                    {"informix", "systables", "SYSTEM TABLE"}}));
  // Schemas, catalogs and table types.
  ASSERT_EQ(SQLTables(stmt, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0), SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {1, 2, 3}), (Rows{{"<null>", "ann", "<null>"},
                                                    {"<null>", "informix", "<null>"},
                                                    {"<null>", "tester", "<null>"}}));
  ASSERT_EQ(SQLTables(stmt, text("%"), SQL_NTS, text(""), 0, text(""), 0, nullptr, 0), SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {1, 2, 3}), (Rows{{"stores", "<null>", "<null>"}}));
  ASSERT_EQ(SQLTables(stmt, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS), SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {4}), (Rows{{"SYNONYM"}, {"SYSTEM TABLE"}, {"TABLE"}, {"VIEW"}}));
}

TEST_F(InformixCatalog, ColumnsWithTypesAndDefaultsOfEveryKind) {
  ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("customer"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE, COLUMN_DEF,
  // ORDINAL_POSITION.
  EXPECT_EQ(columnsOf(rows(stmt), {4, 5, 6, 7, 9, 11, 13, 17}),
            (Rows{{"id", "4", "SERIAL", "10", "0", "0", "<null>", "1"},
                  {"name", "12", "VARCHAR", "40", "<null>", "0", "<null>", "2"},
                  {"city", "1", "CHAR", "20", "<null>", "1", "'Paris'", "3"},
                  {"born", "91", "DATE", "10", "<null>", "1", "TODAY", "4"},
                  {"score", "3", "DECIMAL", "8", "2", "1", "-1.5", "5"},
                  {"note", "12", "VARCHAR", "10", "<null>", "1", "USER", "6"},
                  {"stamp", "93", "DATETIME YEAR TO SECOND", "19", "0", "1", "CURRENT", "7"},
                  {"gone", "4", "INTEGER", "10", "0", "1", "NULL", "8"},
                  {"site", "1", "CHAR", "18", "<null>", "1", "DBSERVERNAME", "9"},
                  {"pic", "-4", "BLOB", "2147483647", "<null>", "1", "<null>", "10"}}));
}

TEST_F(InformixCatalog, StatisticsOfAnIndexWithADescendingPartAndOfAnotherOwnersTable) {
  ASSERT_EQ(SQLStatistics(stmt, nullptr, 0, nullptr, 0, text("customer"), SQL_NTS, SQL_INDEX_ALL,
                          SQL_QUICK),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  // TABLE_SCHEM, TABLE_NAME, NON_UNIQUE, INDEX_NAME, TYPE, ORDINAL_POSITION, COLUMN_NAME,
  // ASC_OR_DESC: the table's row, then the key's index (its name without the leading blank)
  // and the unique index on name descending and city.
  const Rows expected{{"tester", "customer", "<null>", "<null>", "0", "<null>", "<null>", "<null>"},
                      {"tester", "customer", "0", "100_1", "3", "1", "id", "A"},
                      {"tester", "customer", "0", "ix_name", "3", "1", "name", "D"},
                      {"tester", "customer", "0", "ix_name", "3", "2", "city", "A"}};
  Rows found = columnsOf(rows(stmt), {2, 3, 4, 6, 7, 8, 9, 10});
  EXPECT_EQ(found, expected);
  // Unique indexes only, without the table's row, of ann's table: no schema is needed.
  ASSERT_EQ(SQLStatistics(stmt, nullptr, 0, nullptr, 0, text("annt"), SQL_NTS, SQL_INDEX_UNIQUE,
                          SQL_QUICK),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  found = columnsOf(rows(stmt), {2, 3, 4, 7, 9, 10});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (std::vector<std::string>{"ann", "annt", "<null>", "0", "<null>", "<null>"}));
  EXPECT_EQ(found[1], (std::vector<std::string>{"ann", "annt", "0", "3", "k", "A"}));
  ASSERT_EQ(
      SQLStatistics(stmt, nullptr, 0, nullptr, 0, text("annt"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
      SQL_SUCCESS)
      << stmtDiag(stmt);
  found = columnsOf(rows(stmt), {3, 4, 6, 9, 10});
  EXPECT_EQ(found.back(), (std::vector<std::string>{"annt", "1", "ix_v", "v", "D"}));
}

TEST_F(InformixCatalog, SpecialColumnsPrimaryAndForeignKeys) {
  ASSERT_EQ(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("customer"),
                              SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), (Rows{{"2", "rowid", "4", "INTEGER", "10", "4", "0", "2"}}));
  // A table the server does not have: no row, and no diagnostic.
  ASSERT_EQ(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("nosuch"), SQL_NTS,
                              SQL_SCOPE_CURROW, SQL_NULLABLE),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), Rows{});

  ASSERT_EQ(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text("orders"), SQL_NTS), SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), (Rows{{"stores", "tester", "orders", "ono", "1", "pk_orders"}}));

  // The same key found from either table; ON DELETE CASCADE is SQL_CASCADE (0), the update
  // rule SQL_NO_ACTION (3).
  const std::vector<std::string> key{"stores", "tester", "customer", "id", "stores",
                                     "tester", "orders", "cid",      "1",  "3",
                                     "0",      "r101_4", "u100_1"};
  ASSERT_EQ(SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, text("customer"), SQL_NTS, nullptr, 0,
                           nullptr, 0, nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), Rows{key});
  ASSERT_EQ(SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                           text("orders"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), Rows{key});
}

TEST_F(InformixCatalog, ProceduresAndTheirColumns) {
  ASSERT_EQ(SQLProcedures(stmt, nullptr, 0, nullptr, 0, text("add%"), SQL_NTS), SQL_SUCCESS)
      << stmtDiag(stmt);
  // NUM_INPUT_PARAMS, NUM_OUTPUT_PARAMS and NUM_RESULT_SETS are reserved: NULL.
  EXPECT_EQ(rows(stmt),
            (Rows{{"stores", "tester", "addone", "<null>", "<null>", "<null>", "<null>", "1"}}));
  ASSERT_EQ(SQLProcedureColumns(stmt, nullptr, 0, nullptr, 0, text("addone"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  // PROCEDURE_CAT ... COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, TYPE_NAME, COLUMN_SIZE,
  // DECIMAL_DIGITS, COLUMN_DEF, ORDINAL_POSITION: the RETURNING values are result columns,
  // named by their AS as the text spells it.
  EXPECT_EQ(
      columnsOf(rows(stmt), {1, 2, 3, 4, 5, 6, 7, 8, 10, 14, 18}),
      (Rows{
          {"stores", "tester", "addone", "a", "1", "4", "INTEGER", "10", "0", "<null>", "1"},
          {"stores", "tester", "addone", "b", "1", "1", "CHAR", "10", "<null>", "'x'", "2"},
          {"stores", "tester", "addone", "", "3", "3", "DECIMAL", "8", "2", "<null>", "1"},
          {"stores", "tester", "addone", "Total", "3", "4", "INTEGER", "10", "0", "<null>", "2"}}));
}

TEST_F(InformixCatalog, TableAndColumnPrivileges) {
  ASSERT_EQ(SQLTablePrivileges(stmt, nullptr, 0, nullptr, 0, text("customer"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  // GRANTOR, GRANTEE, PRIVILEGE, IS_GRANTABLE, ordered by privilege (and by grantee here).
  Rows found = columnsOf(rows(stmt), {4, 5, 6, 7});
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a[2] + a[1] < b[2] + b[1]; });
  EXPECT_EQ(found, (Rows{{"tester", "public", "DELETE", "NO"},
                         {"tester", "tester", "DELETE", "YES"},
                         {"tester", "public", "INSERT", "NO"},
                         {"tester", "tester", "INSERT", "YES"},
                         {"tester", "ann", "REFERENCES", "NO"},
                         {"tester", "ann", "SELECT", "NO"},
                         {"tester", "public", "SELECT", "NO"},
                         {"tester", "tester", "SELECT", "YES"},
                         {"tester", "ann", "UPDATE", "NO"},
                         {"tester", "public", "UPDATE", "NO"},
                         {"tester", "tester", "UPDATE", "YES"}}));

  ASSERT_EQ(SQLColumnPrivileges(stmt, nullptr, 0, nullptr, 0, text("customer"), SQL_NTS,
                                text("city"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  found = columnsOf(rows(stmt), {4, 6, 7, 8});
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a[2] + a[1] < b[2] + b[1]; });
  // ann's REFERENCES on city is a right of that column.
  EXPECT_EQ(found, (Rows{{"city", "public", "DELETE", "NO"},
                         {"city", "tester", "DELETE", "YES"},
                         {"city", "public", "INSERT", "NO"},
                         {"city", "tester", "INSERT", "YES"},
                         {"city", "ann", "REFERENCES", "NO"},
                         {"city", "ann", "SELECT", "NO"},
                         {"city", "public", "SELECT", "NO"},
                         {"city", "tester", "SELECT", "YES"},
                         {"city", "public", "UPDATE", "NO"},
                         {"city", "tester", "UPDATE", "YES"}}));
}

TEST_F(InformixCatalog, TypeInformation) {
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_INTEGER), SQL_SUCCESS) << stmtDiag(stmt);
  const Rows found = columnsOf(rows(stmt), {1, 2});
  ASSERT_FALSE(found.empty());
  for (const auto& row : found) EXPECT_EQ(row[1], "4");
  EXPECT_NE(std::find(found.begin(), found.end(), std::vector<std::string>{"INTEGER", "4"}),
            found.end());
}

TEST_F(InformixCatalog, NamesReachTheServerQuoted) {
  // An apostrophe doubled, '%', '_' and an escaped backslash inside the literal as given.
  const std::string before = fixtureSim().log();
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, text("o'b%_\\\\x"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), Rows{});
  const std::string sent = fixtureSim().log().substr(before.size());
  EXPECT_NE(sent.find(" and tabname like 'o''b%_\\\\x%'\n"), std::string::npos) << sent;

  // Under SQL_ATTR_METADATA_ID the names are identifiers: no '%', and the server's lower case;
  // a catalog prefixes the system tables.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
            SQL_SUCCESS);
  const std::string mark = fixtureSim().log();
  ASSERT_EQ(SQLColumns(stmt, text("stores"), SQL_NTS, text("TESTER"), SQL_NTS, text("Customer"),
                       SQL_NTS, text("CITY"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(columnsOf(rows(stmt), {1, 2, 3, 4}), (Rows{{"stores", "tester", "customer", "city"}}));
  // SQLTables' catalog is a database name as it stands: its '_' is no pattern character.
  const std::string tablesMark = fixtureSim().log();
  ASSERT_EQ(SQLTables(stmt, text("no_db"), SQL_NTS, text("TESTER"), SQL_NTS, text("T"), SQL_NTS,
                      nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), Rows{});
  EXPECT_NE(fixtureSim().log().substr(tablesMark.size()).find("from no_db:informix.systables"),
            std::string::npos);
  const std::string columnsText = fixtureSim().log().substr(mark.size());
  EXPECT_NE(columnsText.find(" and owner like 'tester' and stores:informix.systables.tabname like"
                             " 'customer' and colname like 'city' order by 1, 2, 6\n"),
            std::string::npos)
      << columnsText;
}

TEST_F(InformixCatalog, ADatabaseTheServerDoesNotHaveGivesNoRowsAndNoDiagnostic) {
  ASSERT_EQ(SQLPrimaryKeys(stmt, text("elsewhere"), SQL_NTS, nullptr, 0, text("orders"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(stmt);
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLCHAR message[256] = {};
  EXPECT_EQ(
      SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length),
      SQL_NO_DATA);
  EXPECT_EQ(rows(stmt), Rows{});
  EXPECT_TRUE(fixtureSim().waitLog("prepare refused: SQLCODE -329"));
}

TEST_F(InformixCatalog, AnAnsiDatabaseWithoutGrants) {
  Connection ansi;
  std::string connect = ifxtest::directString(fixtureSim());
  connect.replace(connect.find("DB=stores"), 9, "DB=ansidb");
  ASSERT_TRUE(SQL_SUCCEEDED(ansi.driverConnect(connect))) << ansi.diag().text;
  SQLHSTMT s = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ansi.dbc, &s), SQL_SUCCESS);
  // The user's own table and private synonym; the user's procedure without a grant.
  ASSERT_EQ(SQLTables(s, nullptr, 0, text("tester"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << stmtDiag(s);
  EXPECT_EQ(columnsOf(rows(s), {1, 2, 3, 4}),
            (Rows{{"ansidb", "tester", "s", "SYNONYM"}, {"ansidb", "tester", "t", "TABLE"}}));
  // A synonym has no columns of its own in the system tables: they come from describing it.
  ASSERT_EQ(SQLColumns(s, nullptr, 0, text("tester"), SQL_NTS, text("s"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmtDiag(s);
  EXPECT_EQ(columnsOf(rows(s), {2, 3, 4, 5}), (Rows{{"tester", "s", "k", "4"}}));
  ASSERT_EQ(SQLProcedures(s, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << stmtDiag(s);
  EXPECT_EQ(columnsOf(rows(s), {1, 2, 3}), (Rows{{"ansidb", "tester", "p"}}));
  // The owner of the ROWID test in double quotes.
  const std::string before = fixtureSim().log();
  ASSERT_EQ(SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, text("tester"), SQL_NTS, text("t"),
                              SQL_NTS, SQL_SCOPE_TRANSACTION, SQL_NULLABLE),
            SQL_SUCCESS)
      << stmtDiag(s);
  EXPECT_EQ(columnsOf(rows(s), {2, 4}), (Rows{{"rowid", "INTEGER"}}));
  EXPECT_NE(fixtureSim()
                .log()
                .substr(before.size())
                .find("prepare text: SELECT ROWID FROM "
                      "\"tester\".t\n"),
            std::string::npos);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
}

TEST_F(InformixCatalog, ShowAllTablesAndAnEmptyTable) {
  // ShowAllTables "0" (the default) limits SQLTables to what the user owns or was granted; "1"
  // asks for everything.
  for (const char* setting : {"", ";SAT=1"}) {
    SCOPED_TRACE(setting);
    Connection other;
    ASSERT_TRUE(SQL_SUCCEEDED(other.driverConnect(ifxtest::directString(fixtureSim(), setting))))
        << other.diag().text;
    SQLHSTMT s = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, other.dbc, &s), SQL_SUCCESS);
    const std::string before = fixtureSim().log();
    ASSERT_EQ(SQLTables(s, nullptr, 0, nullptr, 0, text("orders"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmtDiag(s);
    EXPECT_EQ(columnsOf(rows(s), {2, 3}), (Rows{{"tester", "orders"}}));
    const std::string sent = fixtureSim().log().substr(before.size());
    EXPECT_EQ(sent.find(" and (owner = 'tester' or tabtype = 'S' or exists") != std::string::npos,
              *setting == '\0')
        << sent;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
  }
  // An empty table names no table: no rows, and no column query is sent (the framework still
  // lists the synonyms of that name, of which there are none).
  const std::string before = fixtureSim().log();
  ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, text(""), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << stmtDiag(stmt);
  EXPECT_EQ(rows(stmt), Rows{});
  const std::string sent = fixtureSim().log().substr(before.size());
  EXPECT_EQ(sent.find("syscolumns"), std::string::npos) << sent;
}

}  // namespace

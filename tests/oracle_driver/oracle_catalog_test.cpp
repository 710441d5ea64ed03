// The catalog functions of the Oracle driver through the unixODBC Driver Manager against the
// simulator's dictionary: a schema of two users with tables, a view, synonyms, keys, an index,
// grants and procedures; the type lists, patterns, escapes and NULL rules; a table name with
// an apostrophe; the DBA views of a user who may read them; the columns ODBC defines for each
// result, as applications read them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "odbc_fixture.h"

using odbctest::Connection;
using odbctest::text;

namespace {

const char* const SEED = R"(
create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) not null,
                   loc char(13));
create table emp (empno number(4) constraint pk_emp primary key, ename varchar2(10),
                  sal number(7,2) default 0, hired date, ratio number, notes long,
                  deptno number(2) constraint fk_dept references dept on delete set null);
create table "O'BRIEN" (id number(5));
create table hr.jobs (job_id number(4) constraint pk_jobs primary key, title varchar2(20),
                      dept number(2) constraint fk_jobs references scott.dept on delete cascade);
create index emp_name on emp (ename, sal);
create view emp_v as select empno, ename from emp;
create synonym workers for emp;
create public synonym staff for emp;
comment on table emp is 'Employees';
grant select on emp to hr;
grant update (sal) on emp to hr;
grant select on hr.jobs to scott;
grant select_catalog_role to hr;
)";

const char* const CONFIG = R"json({"users": [{"name": "SCOTT", "password": "TIGER"},
    {"name": "HR", "password": "HR"}, {"name": "SYSTEM", "password": "MANAGER"}],
  "procedures": {"GET_EMPS": {"args": [["P_DEPT", "in", "NUMBER"]]},
    "EMP_PKG.PAY": [{"args": [["P_ID", "in", "NUMBER"]], "return_type": "NUMBER(7,2)",
                     "returns": "select sal from emp where empno = :P_ID"},
                    {"args": [["P_NAME", "in", "VARCHAR2(10)"], ["P_PAY", "in out", "NUMBER"]]}]}})json";

std::string seedPath() {
  static const std::string path = [] {
    char name[] = "/tmp/oracatalogXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name) << SEED;
    return std::string(name);
  }();
  return path;
}

class CatalogEnvironment : public odbctest::OdbcEnvironment {
 public:
  CatalogEnvironment() : OdbcEnvironment(CONFIG, {"--seed", seedPath()}) {}
  void TearDown() override {
    OdbcEnvironment::TearDown();
    std::remove(seedPath().c_str());
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CatalogEnvironment);

using Rows = std::vector<std::vector<std::string>>;
const std::string N = "<null>";

// A connection through the data source as `user`, with one statement; ODBC 2 on request.
class Catalog {
 public:
  explicit Catalog(const char* user = "scott", const char* password = "tiger",
                   const std::string& extra = "", bool odbc2 = false) {
    if (odbc2) {
      EXPECT_EQ(SQLSetEnvAttr(c.env, SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
                SQL_SUCCESS);
    }
    const std::string in = std::string("DSN=ora;UID=") + user + ";PWD=" + password + extra;
    EXPECT_TRUE(SQL_SUCCEEDED(c.driverConnect(in))) << c.diag().text;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  ~Catalog() { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // The statement's first diagnostic: "state native", "" without one.
  std::string diag() {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                     sizeof message, &length))) {
      return "";
    }
    return reinterpret_cast<char*>(state) + std::string(" ") + std::to_string(native) + " " +
           reinterpret_cast<char*>(message);
  }
  // Every row of the open result, each column as SQLGetData gives it in SQL_C_CHAR, <null>
  // for NULL; the result is closed afterwards. `columns` 0: all of them.
  Rows rows(SQLRETURN rc, SQLSMALLINT columns = 0) {
    Rows out;
    EXPECT_EQ(rc, SQL_SUCCESS) << diag();
    if (!SQL_SUCCEEDED(rc)) return out;
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    if (columns == 0) columns = count;
    for (SQLRETURN fetched = SQLFetch(stmt); fetched != SQL_NO_DATA; fetched = SQLFetch(stmt)) {
      EXPECT_EQ(fetched, SQL_SUCCESS) << diag();
      if (!SQL_SUCCEEDED(fetched)) break;
      std::vector<std::string> row;
      for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        char value[512] = {};
        SQLLEN length = 0;
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS)
            << "column " << column << ": " << diag();
        row.push_back(length == SQL_NULL_DATA ? N : std::string(value));
      }
      out.push_back(row);
    }
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return out;
  }
  // The rows with only the columns listed (from 1).
  Rows pick(const Rows& all, std::vector<int> columns) {
    Rows out;
    for (const auto& row : all) {
      std::vector<std::string> picked;
      for (int column : columns) picked.push_back(row.at(column - 1));
      out.push_back(picked);
    }
    return out;
  }
  Rows tables(const char* catalog, const char* schema, const char* table, const char* types) {
    return rows(SQLTables(stmt, text(catalog), catalog ? SQL_NTS : 0, text(schema),
                          schema ? SQL_NTS : 0, text(table), table ? SQL_NTS : 0, text(types),
                          types ? SQL_NTS : 0));
  }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST(OracleCatalog, TablesByTypeAndPattern) {
  Catalog s;
  struct Case {
    const char* schema;
    const char* table;
    const char* types;
    Rows expected;  // TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS
  };
  const Case cases[] = {
      {"SCOTT",
       "%",
       "'TABLE'",
       {{"SCOTT", "DEPT", "TABLE", N},
        {"SCOTT", "EMP", "TABLE", N},
        {"SCOTT", "O'BRIEN", "TABLE", N}}},
      {"SCOTT", "%", "VIEW", {{"SCOTT", "EMP_V", "VIEW", N}}},
      {"SCOTT", "%", "SYNONYM", {{"SCOTT", "WORKERS", "SYNONYM", N}}},
      {"%", "DU%", "SYSTEM TABLE", {{"SYS", "DUAL", "SYSTEM TABLE", N}}},
      // Without a type list every type; in the ODBC order (type, schema, name).
      {"%", "EMP%", nullptr, {{"SCOTT", "EMP", "TABLE", N}, {"SCOTT", "EMP_V", "VIEW", N}}},
      // "_" matches one character; escaped, only itself.
      {"SCOTT", "EMP_V", "VIEW,TABLE", {{"SCOTT", "EMP_V", "VIEW", N}}},
      {"SCOTT", "EMP\\_%", nullptr, {{"SCOTT", "EMP_V", "VIEW", N}}},
      {"SCOTT", "EM_", "TABLE", {{"SCOTT", "EMP", "TABLE", N}}},
      // The other user's table, and an empty result.
      {"HR", "%", "TABLE", {{"HR", "JOBS", "TABLE", N}}},
      {"NOBODY", "%", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + "." + c.table + " " + (c.types ? c.types : "(all)"));
    const Rows all = s.tables(nullptr, c.schema, c.table, c.types);
    for (const auto& row : all) EXPECT_EQ(row.at(0), "") << "TABLE_CAT";
    EXPECT_EQ(s.pick(all, {2, 3, 4, 5}), c.expected);
  }
  // The lists of schemas, catalogs and types.
  const Rows schemas = s.pick(s.tables("", "%", "", ""), {2});
  for (const char* user : {"HR", "SCOTT", "SYSTEM"}) {
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), std::vector<std::string>{user}),
              schemas.end())
        << user;
  }
  EXPECT_EQ(s.pick(s.tables("%", "", "", ""), {1}), (Rows{{""}}));
  EXPECT_EQ(s.pick(s.tables("", "", "", "%"), {4}),
            (Rows{{"SYNONYM"}, {"SYSTEM TABLE"}, {"TABLE"}, {"VIEW"}}));
}

TEST(OracleCatalog, TableRemarksWithCatalogOptions) {
  Catalog s("scott", "tiger", ";CatalogOptions=1");
  EXPECT_EQ(s.pick(s.tables(nullptr, "SCOTT", "EMP", "TABLE"), {3, 5}),
            (Rows{{"EMP", "Employees"}}));
}

TEST(OracleCatalog, ColumnsAsOdbcDescribesThem) {
  Catalog s;
  // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
  // NUM_PREC_RADIX, NULLABLE, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH,
  // ORDINAL_POSITION, IS_NULLABLE.
  const Rows expected = {
      {"EMPNO", "3", "NUMBER", "4", "5", "0", "10", "0", "3", N, N, "1", "NO"},
      {"ENAME", "12", "VARCHAR2", "10", "10", N, N, "1", "12", N, "10", "2", "YES"},
      {"SAL", "3", "NUMBER", "7", "9", "2", "10", "1", "3", N, N, "3", "YES"},
      {"HIRED", "93", "DATE", "19", "16", "0", N, "1", "9", "3", N, "4", "YES"},
      {"RATIO", "8", "NUMBER", "15", "8", N, "10", "1", "8", N, N, "5", "YES"},
      {"NOTES", "-1", "LONG", "2147483647", "2147483647", N, N, "1", "-1", N, "2147483647", "6",
       "YES"},
      {"DEPTNO", "3", "NUMBER", "2", "3", "0", "10", "1", "3", N, N, "7", "YES"},
  };
  const Rows all = s.rows(
      SQLColumns(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS, text("EMP"), SQL_NTS, nullptr, 0));
  EXPECT_EQ(s.pick(all, {4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18}), expected);
  for (const auto& row : all) {
    EXPECT_EQ(row.at(0), "");
    EXPECT_EQ(row.at(1), "SCOTT");
    EXPECT_EQ(row.at(2), "EMP");
  }
  // A column pattern; the table with an apostrophe in its name.
  EXPECT_EQ(s.pick(s.rows(SQLColumns(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS, text("DEPT"),
                                     SQL_NTS, text("%NAME"), SQL_NTS)),
                   {4, 11}),
            (Rows{{"DNAME", "0"}}));
  EXPECT_EQ(s.pick(s.rows(SQLColumns(s.stmt, nullptr, 0, nullptr, 0, text("O'BRIEN"), SQL_NTS,
                                     nullptr, 0)),
                   {2, 3, 4, 5}),
            (Rows{{"SCOTT", "O'BRIEN", "ID", "3"}}));
}

TEST(OracleCatalog, KeysStatisticsAndRowIdentifier) {
  Catalog s;
  EXPECT_EQ(s.rows(SQLPrimaryKeys(s.stmt, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS)),
            (Rows{{"", "SCOTT", "DEPT", "DEPTNO", "1", "PK_DEPT"}}));
  // Both foreign keys on DEPT: SET NULL and CASCADE, UPDATE_RULE not given by the dictionary.
  EXPECT_EQ(s.rows(SQLForeignKeys(s.stmt, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS, nullptr, 0,
                                  nullptr, 0, nullptr, 0)),
            (Rows{{"", "SCOTT", "DEPT", "DEPTNO", "", "HR", "JOBS", "DEPT", "1", N, "0", "FK_JOBS",
                   "PK_DEPT"},
                  {"", "SCOTT", "DEPT", "DEPTNO", "", "SCOTT", "EMP", "DEPTNO", "1", N, "2",
                   "FK_DEPT", "PK_DEPT"}}));
  EXPECT_EQ(s.pick(s.rows(SQLForeignKeys(s.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                         text("HR"), SQL_NTS, text("JOBS"), SQL_NTS)),
                   {6, 7, 12}),
            (Rows{{"HR", "JOBS", "FK_JOBS"}}));
  // The unique index, then the other, each column in order; the table's own row (NULL
  // NON_UNIQUE, sorted high) last.
  EXPECT_EQ(s.pick(s.rows(SQLStatistics(s.stmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS,
                                        SQL_INDEX_ALL, SQL_QUICK)),
                   {2, 3, 4, 6, 7, 8, 9, 10}),
            (Rows{{"SCOTT", "EMP", "0", "PK_EMP", "3", "1", "EMPNO", "A"},
                  {"SCOTT", "EMP", "1", "EMP_NAME", "3", "1", "ENAME", "A"},
                  {"SCOTT", "EMP", "1", "EMP_NAME", "3", "2", "SAL", "A"},
                  {"SCOTT", "EMP", N, N, "0", N, N, N}}));
  EXPECT_EQ(s.pick(s.rows(SQLStatistics(s.stmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS,
                                        SQL_INDEX_UNIQUE, SQL_QUICK)),
                   {6}),
            (Rows{{"PK_EMP"}, {N}}));
  EXPECT_EQ(s.rows(SQLSpecialColumns(s.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("EMP"),
                                     SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE)),
            (Rows{{"1", "ROWID", "12", "ROWID", "18", "18", "0", "2"}}));
  EXPECT_EQ(s.rows(SQLSpecialColumns(s.stmt, SQL_ROWVER, nullptr, 0, nullptr, 0, text("EMP"),
                                     SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE)),
            Rows{});
  // A table argument is required.
  EXPECT_EQ(SQLPrimaryKeys(s.stmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(s.diag().substr(0, 5), "HY009");
}

TEST(OracleCatalog, PrivilegesOfBothUsers) {
  {
    // SCOTT reads the ALL views: the owner's rows (ALL, which the framework lists as each
    // privilege) and the grants the seed's SYSTEM made.
    Catalog s;
    EXPECT_EQ(s.pick(s.rows(SQLTablePrivileges(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS,
                                               text("EMP"), SQL_NTS)),
                     {4, 5, 6, 7}),
              (Rows{{"SYS", "SCOTT", "DELETE", "YES"},
                    {"SYS", "SCOTT", "INSERT", "YES"},
                    {"SYS", "SCOTT", "REFERENCES", "YES"},
                    {"SYS", "SCOTT", "SELECT", "YES"},
                    {"SYSTEM", "HR", "SELECT", "NO"},
                    {"SYS", "SCOTT", "UPDATE", "YES"}}));
    EXPECT_EQ(s.pick(s.rows(SQLColumnPrivileges(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS,
                                                text("EMP"), SQL_NTS, text("SAL"), SQL_NTS)),
                     {4, 5, 6, 7, 8}),
              (Rows{{"SAL", "_SYSTEM", "SCOTT", "INSERT", "YES"},
                    {"SAL", "_SYSTEM", "SCOTT", "REFERENCES", "YES"},
                    {"SAL", "_SYSTEM", "SCOTT", "SELECT", "YES"},
                    {"SAL", "_SYSTEM", "SCOTT", "UPDATE", "YES"},
                    {"SAL", "SYSTEM", "HR", "UPDATE", "NO"}}));
  }
  {
    // HR reads the DBA views (SELECT_CATALOG_ROLE): the holders of the DBA role come in.
    Catalog s("hr", "hr");
    const Rows grantees = s.pick(s.rows(SQLTablePrivileges(s.stmt, nullptr, 0, text("SCOTT"),
                                                           SQL_NTS, text("EMP"), SQL_NTS)),
                                 {5, 6});
    for (const char* holder : {"SYS", "SYSTEM"}) {
      EXPECT_NE(
          std::find(grantees.begin(), grantees.end(), std::vector<std::string>{holder, "SELECT"}),
          grantees.end())
          << holder;
    }
  }
}

TEST(OracleCatalog, Procedures) {
  Catalog s;
  EXPECT_EQ(
      s.pick(s.rows(SQLProcedures(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS, text("%"), SQL_NTS)),
             {2, 3, 7, 8}),
      (Rows{{"SCOTT", "EMP_PKG.PAY", "Overloaded: 2 versions", "2"},
            {"SCOTT", "GET_EMPS", N, "1"}}));
  // A point filters by the package; the framework then keeps the matching member.
  EXPECT_EQ(
      s.pick(s.rows(SQLProcedures(s.stmt, nullptr, 0, nullptr, 0, text("EMP_PKG.PAY"), SQL_NTS)),
             {3}),
      (Rows{{"EMP_PKG.PAY"}}));
}

TEST(OracleCatalog, ProcedureColumns) {
  Catalog s;
  // PROCEDURE_SCHEM, PROCEDURE_NAME, COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, TYPE_NAME,
  // COLUMN_SIZE, NUM_PREC_RADIX, NULLABLE, ORDINAL_POSITION, IS_NULLABLE.
  EXPECT_EQ(
      s.pick(s.rows(SQLProcedureColumns(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS, text("GET%"),
                                        SQL_NTS, nullptr, 0)),
             {2, 3, 4, 5, 6, 7, 8, 11, 12, 18, 19}),
      (Rows{{"SCOTT", "GET_EMPS", "P_DEPT", "1", "8", "NUMBER", "15", "10", "1", "1", "YES"}}));
  // A column pattern that matches nothing.
  EXPECT_EQ(s.rows(SQLProcedureColumns(s.stmt, nullptr, 0, text("SCOTT"), SQL_NTS, text("GET%"),
                                       SQL_NTS, text("X%"), SQL_NTS)),
            Rows{});
}

TEST(OracleCatalog, TypeInformation) {
  Catalog s;
  EXPECT_EQ(s.pick(s.rows(SQLGetTypeInfo(s.stmt, SQL_ALL_TYPES)), {1, 2}), (Rows{{"BLOB", "-4"},
                                                                                 {"LONG RAW", "-4"},
                                                                                 {"BFILE", "-4"},
                                                                                 {"RAW", "-3"},
                                                                                 {"CLOB", "-1"},
                                                                                 {"LONG", "-1"},
                                                                                 {"CHAR", "1"},
                                                                                 {"NUMBER", "3"},
                                                                                 {"NUMBER", "8"},
                                                                                 {"VARCHAR2", "12"},
                                                                                 {"DATE", "93"}}));
}

TEST(OracleCatalog, ALinkThatIsNoLinkName) {
  Catalog s;
  EXPECT_EQ(SQLTables(s.stmt, text("X'--"), SQL_NTS, nullptr, 0, text("EMP"), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(s.diag().substr(0, 5), "HY000");
}

}  // namespace

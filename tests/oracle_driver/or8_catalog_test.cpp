// The Oracle catalog hooks in-process against the simulator's dictionary: which views each
// user's queries read (the DBA-view probe and its permission switch), what text reaches the
// server for each catalog function and that the server's dictionary takes it, the link rule,
// and a table name with an apostrophe.
//
// The statement below stands in for the execution of the catalog query: it records the text
// on the server cursor and has the server parse and describe it (describe-only), so that a
// text the dictionary cannot answer fails as it would when executed; its results have no rows.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/baseenv.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "oracle_sim.h"
#include "shared_sim.h"
#include "ttc_statement.h"

namespace {

const char* const SEED = R"(
create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14));
create table emp (empno integer primary key, ename varchar2(10), deptno number(2)
                  constraint fk_dept references dept on delete set null);
create table "O'BRIEN" (id number(5));
create index emp_name on emp (ename);
create view emp_v as select empno, ename from emp;
create synonym workers for emp;
grant select on emp to hr;
grant select_catalog_role to hr;
)";

using simtest::sharedSim;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new simtest::SharedSimEnvironment(
        R"({"users": [{"name": "SCOTT", "password": "TIGER"}, {"name": "HR", "password": "HR"},)"
        R"( {"name": "SYSTEM", "password": "MANAGER"}]})",
        SEED));

// The stand-in for the execution: the text is recorded and parsed by the server.
class CatalogStatement : public Or8Statement {
 public:
  using Or8Statement::Or8Statement;
  NxStatus executePreparedStmt() override {
    if (ttcStatement == nullptr || ttcStatement->sqlText() == nullptr) return NxFailure;
    texts.emplace_back(ttcStatement->sqlText(), ttcStatement->sqlLength());
    const TTCStatus status = ttcStatement->execute(0, TTCStatement::MODE_DESCRIBE_ONLY);
    if (status != 0) {
      connection()->postErrors();
      return NxFailure;
    }
    return NxSuccess;
  }
  NxStatus fetchRow(std::uint16_t* noRow) override {
    *noRow = 1;
    return NxSuccess;
  }
  std::vector<std::string> texts;
};

class CatalogConnection : public Or8Connection {
 public:
  using Or8Connection::Or8Connection;
  NxStatus allocStatement(BaseStatement** statement) override {
    auto* made = new CatalogStatement(this);
    if (made == nullptr || made->initialize() != NxSuccess) {
      delete made;
      return NxFailure;
    }
    *statement = made;
    return NxSuccess;
  }
};

class Or8Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<BaseEnv>(OdbcDriverOracle);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new CatalogConnection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
  }
  void TearDown() override {
    if (connection->isConnected()) EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    delete connection;
    env.reset();
  }
  void connect(const char* user, const char* password, const std::string& extra = "") {
    const std::string in = "HostName=127.0.0.1;PortNumber=" + std::to_string(sharedSim()->port()) +
                           ";SID=ORCL;UID=" + user + ";PWD=" + password + extra;
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS, out,
        sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    BaseStatement* base = nullptr;
    ASSERT_EQ(connection->allocStatement(&base), NxSuccess);
    statement = static_cast<CatalogStatement*>(base);
  }
  static SQLCHAR* sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
  }
  // The SQLSTATE of the statement's first diagnostic, "" without one.
  std::string firstState() {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            statement->m_errorList.SQLGetDiagRec(1, state, &native, text, sizeof text, &length))) {
      return "";
    }
    return reinterpret_cast<char*>(state);
  }
  // Each result is closed after its call, as an application closes it.
  void expectSuccess(const char* name, SQLRETURN result) {
    EXPECT_EQ(result, SQL_SUCCESS) << name << ": " << firstState();
    EXPECT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS) << name;
  }
  // Runs every catalog function once; the texts that reached the server, in order (SQLColumns
  // also lists its tables through a nested SQLTables: nine texts).
  std::vector<std::string> everyFunction(const char* schema) {
    CatalogStatement* s = statement;
    expectSuccess("tables", s->SQLTables(nullptr, 0, sql(schema), SQL_NTS, sql("%"), SQL_NTS,
                                         sql("'TABLE','VIEW','SYNONYM'"), SQL_NTS));
    expectSuccess("columns",
                  s->SQLColumns(nullptr, 0, sql(schema), SQL_NTS, sql("EMP"), SQL_NTS, nullptr, 0));
    expectSuccess("statistics", s->SQLStatistics(nullptr, 0, sql(schema), SQL_NTS, sql("EMP"),
                                                 SQL_NTS, SQL_INDEX_ALL, SQL_QUICK));
    expectSuccess("primary",
                  s->SQLPrimaryKeys(nullptr, 0, sql(schema), SQL_NTS, sql("DEPT"), SQL_NTS));
    expectSuccess("foreign", s->SQLForeignKeys(nullptr, 0, sql(schema), SQL_NTS, sql("DEPT"),
                                               SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0));
    expectSuccess("table privileges",
                  s->SQLTablePrivileges(nullptr, 0, sql(schema), SQL_NTS, sql("EMP"), SQL_NTS));
    expectSuccess("column privileges",
                  s->SQLColumnPrivileges(nullptr, 0, sql(schema), SQL_NTS, sql("EMP"), SQL_NTS,
                                         sql("%"), SQL_NTS));
    expectSuccess("procedures",
                  s->SQLProcedures(nullptr, 0, sql(schema), SQL_NTS, sql("%"), SQL_NTS));
    return statement->texts;
  }

  std::unique_ptr<BaseEnv> env;
  CatalogConnection* connection = nullptr;
  CatalogStatement* statement = nullptr;
};

// Which views a user's queries read: SCOTT cannot read the DBA views, SYSTEM (role DBA) and HR
// (SELECT_CATALOG_ROLE) can; every text is one the server's dictionary answers.
TEST_F(Or8Catalog, EachUserReadsTheViewsItMay) {
  struct Case {
    const char* user;
    const char* password;
    bool dba;
  };
  for (const Case& c :
       {Case{"SCOTT", "TIGER", false}, Case{"SYSTEM", "MANAGER", true}, Case{"HR", "HR", true}}) {
    SCOPED_TRACE(c.user);
    TearDown();
    SetUp();
    connect(c.user, c.password);
    const std::vector<std::string> texts = everyFunction("SCOTT");
    ASSERT_EQ(texts.size(), 9u);
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find(c.dba ? "sys.all_catalog" : "sys.dba_"), std::string::npos) << text;
      EXPECT_NE(text.find(c.dba ? "sys.dba_" : "sys.all_"), std::string::npos) << text;
    }
    // The answer is kept on the connection: asked once, no diagnostic left behind.
    EXPECT_EQ(connection->m_optionFlags & Or8Option::DictionaryProbeDue, 0u);
    EXPECT_EQ((connection->m_optionFlags & Or8Option::DbaViewsReadable) != 0, c.dba);
    EXPECT_EQ(firstState(), "");
  }
}

TEST_F(Or8Catalog, TextsAsTheServerReceivesThem) {
  connect("SCOTT", "TIGER");
  const std::vector<std::string> texts = everyFunction("SCOTT");
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0],
            "select owner,table_name,table_type,NULL from sys.all_catalog where table_type "
            "in('~','TABLE','VIEW')and owner not in('SYS','SYSTEM')and owner like'SCOTT'"
            "escape'\\' union all select a.owner,a.synonym_name,'SYNONYM',NULL from "
            "sys.all_synonyms a, sys.all_tables b where a.table_owner=b.owner and "
            "a.table_name=b.table_name and a.owner not in('SYS','SYSTEM')and a.table_owner not "
            "in('SYS','SYSTEM')and a.owner like'SCOTT'escape'\\'");
  EXPECT_EQ(texts[4],
            "select a.owner,a.table_name,b.column_name,b.position,a.constraint_name from "
            "sys.all_constraints a,sys.all_cons_columns b where a.owner=b.owner and "
            "a.constraint_name=b.constraint_name and a.constraint_type='P'and a.owner='SCOTT'and "
            "a.table_name='DEPT'");
  // Procedure columns list the objects whose arguments the fetch describes.
  ASSERT_EQ(statement->SQLProcedureColumns(nullptr, 0, sql("SCOTT"), SQL_NTS, sql("%"), SQL_NTS,
                                           sql("%"), SQL_NTS),
            SQL_SUCCESS)
      << firstState();
  EXPECT_EQ(statement->texts.back().rfind("select distinct a.owner,a.object_name,a.object_type "
                                          "from sys.all_objects a where",
                                          0),
            0u);
  // The rows are read: the walk's state went with the dictionary query.
  EXPECT_EQ(statement->procColsState, nullptr);
}

TEST_F(Or8Catalog, IgnoreDbaPrivilegesDropsTheRolePart) {
  for (const char* option : {"", ";IgnoreDBAPrivileges=1"}) {
    SCOPED_TRACE(option);
    TearDown();
    SetUp();
    connect("SYSTEM", "MANAGER", option);
    ASSERT_EQ(statement->SQLTablePrivileges(nullptr, 0, nullptr, 0, sql("EMP"), SQL_NTS),
              SQL_SUCCESS)
        << firstState();
    ASSERT_EQ(statement->texts.size(), 1u);
    EXPECT_EQ(statement->texts[0].find("dba_role_privs") == std::string::npos, *option != '\0');
    EXPECT_EQ(statement->texts[0].rfind("select owner,table_name,'SYS','SYSTEM','ALL','YES'", 0),
              0u);
  }
}

TEST_F(Or8Catalog, ATableNameWithAnApostrophe) {
  connect("SCOTT", "TIGER");
  ASSERT_EQ(
      statement->SQLColumns(nullptr, 0, sql("SCOTT"), SQL_NTS, sql("O'BRIEN"), SQL_NTS, nullptr, 0),
      SQL_SUCCESS)
      << firstState();
  ASSERT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(statement->SQLStatistics(nullptr, 0, nullptr, 0, sql("O'BRIEN"), SQL_NTS, SQL_INDEX_ALL,
                                     SQL_QUICK),
            SQL_SUCCESS)
      << firstState();
  // Columns, the nested table listing, statistics.
  ASSERT_EQ(statement->texts.size(), 3u);
  EXPECT_NE(statement->texts[0].find("a.table_name like'O''BRIEN'escape'\\'"), std::string::npos);
  EXPECT_NE(statement->texts[1].find("table_name like'O''BRIEN'escape'\\'"), std::string::npos);
  EXPECT_NE(statement->texts[2].find("a.table_name='O''BRIEN'union all"), std::string::npos);
  EXPECT_NE(statement->texts[2].find("c.table_name='O''BRIEN'"), std::string::npos);
}

TEST_F(Or8Catalog, CatalogsAsDatabaseLinks) {
  connect("SCOTT", "TIGER");
  // Not a link name: refused before any query.
  for (const char* catalog : {"FAR LINK", "X'--", "L@M"}) {
    EXPECT_EQ(
        statement->SQLTables(sql(catalog), SQL_NTS, nullptr, 0, sql("EMP"), SQL_NTS, nullptr, 0),
        SQL_ERROR);
    EXPECT_EQ(firstState(), "HY000") << catalog;
    EXPECT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  }
  EXPECT_TRUE(statement->texts.empty());
  // A link name follows every view; the simulator has no link, and says so.
  EXPECT_EQ(statement->SQLColumns(sql("FAR"), SQL_NTS, sql("SCOTT"), SQL_NTS, sql("EMP"), SQL_NTS,
                                  nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(statement->texts.size(), 1u);
  EXPECT_NE(statement->texts[0].find("from sys.all_tab_columns@FAR a where 1=1"),
            std::string::npos);
  // "%" is no link.
  EXPECT_EQ(statement->SQLTables(sql("%"), SQL_NTS, sql("SCOTT"), SQL_NTS, sql("EMP"), SQL_NTS,
                                 nullptr, 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->texts.size(), 2u);
  EXPECT_EQ(statement->texts[1].find('@'), std::string::npos);
}

TEST_F(Or8Catalog, SpecialColumnsOnlyForTablesThatExist) {
  connect("SCOTT", "TIGER");
  struct Case {
    const char* table;
    SQLUSMALLINT identifier;
    SQLUSMALLINT scope;
  };
  // The ROWID test runs on a cursor of its own and a missing table leaves no diagnostic; for
  // that table the framework looks for a unique index instead (the only text that reaches the
  // statement's cursor).
  for (const Case& c : {Case{"EMP", SQL_BEST_ROWID, SQL_SCOPE_CURROW},
                        Case{"NOPE", SQL_BEST_ROWID, SQL_SCOPE_TRANSACTION},
                        Case{"EMP", SQL_ROWVER, SQL_SCOPE_CURROW}}) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(statement->SQLSpecialColumns(c.identifier, nullptr, 0, sql("SCOTT"), SQL_NTS,
                                           sql(c.table), SQL_NTS, c.scope, SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_EQ(firstState(), "");
    EXPECT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  }
  ASSERT_EQ(statement->texts.size(), 1u);
  EXPECT_NE(statement->texts[0].find("a.table_owner='SCOTT'and a.table_name='NOPE'and "
                                     "uniqueness='UNIQUE'"),
            std::string::npos);
}

}  // namespace

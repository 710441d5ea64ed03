// The Informix statement's catalog rows in-process, logged on to the protocol simulator: the
// rows of a query read as a catalog function's server rows are expanded as each function needs
// (a row per privilege letter, per index part, per routine argument; one special-columns row).
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/basecatalog.h"
#include "connection/baseenv.h"
#include "infconn.h"
#include "infproccol.h"
#include "infstmt.h"
#include "informix_sim.h"

namespace {

SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

simtest::InformixSim& sim() {
  static simtest::InformixSim instance(simtest::informixConfig());
  return instance;
}

// A catalog result head of a kind; its values are not read here.
class Head : public BaseCatalogInfo {
 public:
  Head(BaseStatement* statement, BaseCatalogKind kind) : BaseCatalogInfo(statement, kind) {}
  NxStatus getColumnData(std::uint16_t, SQLSMALLINT, BaseOutString*) override { return NxSuccess; }
};

class InfCatalogRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim().started());
    env = std::make_unique<BaseEnv>(OdbcDriverInformix);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new InfConnection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
    const std::string in =
        "HOST=127.0.0.1;PORT=" + sim().portText() + ";SRVR=ol_sim;DB=stores;UID=tester;PWD=secret";
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    BaseStatement* base = nullptr;
    ASSERT_EQ(connection->allocStatement(&base), NxSuccess);
    statement = static_cast<InfStatement*>(base);
  }
  void TearDown() override {
    if (statement != nullptr) {
      EXPECT_EQ(statement->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
    }
    if (connection->isConnected()) {
      EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    }
    delete connection;
    env.reset();
  }

  void run(const std::string& sql) {
    ASSERT_TRUE(SQL_SUCCEEDED(statement->SQLExecDirect(text(sql.c_str()), SQL_NTS))) << sql;
    ASSERT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  }

  // Opens `query` and reads its rows as those of catalog function `kind`, calling `each` after
  // every row delivered; the number of rows.
  template <typename Each>
  int rowsAs(BaseCatalogKind kind, const std::string& query, Each each) {
    EXPECT_EQ(statement->SQLExecDirect(text(query.c_str()), SQL_NTS), SQL_SUCCESS) << query;
    const std::uint32_t kept = statement->m_preparedKind;
    Head head(statement, kind);
    statement->m_preparedKind = BaseCatalogResult;
    statement->m_catalogInfo = &head;
    int rows = 0;
    for (; rows < 100; ++rows) {
      std::uint16_t noRow = 0;
      if (statement->fetchRow(&noRow) != NxSuccess) {
        ADD_FAILURE() << "fetch failed";
        break;
      }
      if (noRow != 0) break;
      each();
    }
    statement->m_catalogInfo = nullptr;
    statement->m_preparedKind = kept;
    EXPECT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
    return rows;
  }

  std::unique_ptr<BaseEnv> env;
  InfConnection* connection = nullptr;
  InfStatement* statement = nullptr;
};

TEST_F(InfCatalogRowsTest, PrivilegesGiveARowPerLetterOfTheirAuthorityString) {
  // VARCHAR: an authority string may be shorter than the positions read.
  run("create table cr_auth (n integer, a char(1), b char(1), c char(1), tabauth varchar(8), "
      "colauth varchar(3))");
  run("insert into cr_auth values (1, 'x', 'x', 'x', 'su-id--r', 'sur')");
  run("insert into cr_auth values (2, 'x', 'x', 'x', 'S-uI-xx-', 'U--')");
  run("insert into cr_auth values (3, 'x', 'x', 'x', 'zzzzzzzz', '---')");
  run("insert into cr_auth values (4, 'x', 'x', 'x', 'd', 'r')");
  // Table privileges: positions 0 to 4 and 7 of the fifth column (position 2, where a table's
  // string holds '*' or '-', is read too: the rows of both functions come from both tables).
  std::vector<std::pair<std::int32_t, std::uint16_t>> seen;
  EXPECT_EQ(
      rowsAs(BaseCatalogTablePrivileges, "select n, a, b, c, tabauth from cr_auth order by n",
             [&] { seen.emplace_back(statement->serverInteger(0), statement->privilegePosition); }),
      9);
  const std::vector<std::pair<std::int32_t, std::uint16_t>> table = {
      {1, 0}, {1, 1}, {1, 3}, {1, 4}, {1, 7}, {2, 0}, {2, 2}, {2, 3}, {4, 0}};
  EXPECT_EQ(seen, table);
  seen.clear();
  // Column privileges: positions 0, 1 and 2 of the sixth column, REFERENCES among them.
  EXPECT_EQ(
      rowsAs(BaseCatalogColumnPrivileges,
             "select n, a, b, c, tabauth, colauth from cr_auth order by n",
             [&] { seen.emplace_back(statement->serverInteger(0), statement->privilegePosition); }),
      5);
  const std::vector<std::pair<std::int32_t, std::uint16_t>> column = {
      {1, 0}, {1, 1}, {1, 2}, {2, 0}, {4, 0}};
  EXPECT_EQ(seen, column);
  run("drop table cr_auth");
}

TEST_F(InfCatalogRowsTest, StatisticsGiveARowPerIndexPartAndTheTableRowOnce) {
  run("create table cr_idx (n integer, a char(1), b char(1), c char(1), d char(1), "
      "p1 smallint, p2 smallint, p3 smallint)");
  run("insert into cr_idx values (1, 'x', 'x', 'x', 'x', 0, 0, 0)");   // the table's row
  run("insert into cr_idx values (2, 'x', 'x', 'x', 'x', 3, -2, 0)");  // two parts
  run("insert into cr_idx values (3, 'x', 'x', 'x', 'x', 5, 6, 7)");   // all three
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;  // row, part ordinal and value
  std::vector<std::int32_t> parts;
  EXPECT_EQ(rowsAs(BaseCatalogStatistics, "select * from cr_idx order by n",
                   [&] {
                     seen.emplace_back(statement->serverInteger(0),
                                       static_cast<std::int32_t>(statement->ordinalCounter));
                     parts.push_back(statement->statisticsPart());
                   }),
            6);
  const std::vector<std::pair<std::int32_t, std::int32_t>> rows = {{1, 0}, {2, 1}, {2, 2},
                                                                   {3, 1}, {3, 2}, {3, 3}};
  EXPECT_EQ(seen, rows);
  EXPECT_EQ(parts, (std::vector<std::int32_t>{0, 3, -2, 5, 6, 7}));
  run("drop table cr_idx");
}

TEST_F(InfCatalogRowsTest, SpecialColumnsGiveOneRowAndAnEmptyResultNone) {
  run("create table cr_one (n integer)");
  run("insert into cr_one values (1)");
  run("insert into cr_one values (2)");
  EXPECT_EQ(rowsAs(BaseCatalogSpecialColumns, "select n from cr_one", [] {}), 1);
  statement->catalogEmpty = 1;
  EXPECT_EQ(rowsAs(BaseCatalogTables, "select n from cr_one", [] {}), 0);
  statement->catalogEmpty = 0;
  EXPECT_EQ(rowsAs(BaseCatalogTables, "select n from cr_one", [] {}), 2);
  run("drop table cr_one");
}

TEST_F(InfCatalogRowsTest, ProcedureColumnsComeFromTheRoutinesTextInPieces) {
  run("create table cr_body (a char(1), b char(1), c char(1), seqno integer, d char(1), "
      "data varchar(64))");
  const char* pieces[][2] = {
      {"1", "create procedure p(a INT, b CHAR(10) DEFAULT 'x')"},
      {"2", " RETURNING DECIMAL(8,2); RETURN 1.5; END PROCEDURE"},
      {"1", "create procedure q(z DATE)"},
      {"2", " end procedure"},
  };
  int order = 0;
  for (const auto& piece : pieces) {
    std::string quoted;
    for (const char* c = piece[1]; *c != '\0'; ++c)
      quoted += *c == '\'' ? "''" : std::string(1, *c);
    run(std::string("insert into cr_body values ('x', 'x', 'x', ") + piece[0] + ", '" +
        std::to_string(++order) + "', '" + quoted + "')");
  }
  std::vector<std::string> seen;
  EXPECT_EQ(rowsAs(BaseCatalogProcedureColumns, "select * from cr_body order by d",
                   [&] {
                     const InfProcColParser& p = *statement->procColParser;
                     seen.push_back(p.name + "/" + std::to_string(p.columnType) + "/" +
                                    std::to_string(p.sqlType) + "/" + p.typeName + "/" +
                                    std::to_string(p.columnSize) + "/" +
                                    std::to_string(p.decimalDigits) + "/" + p.defaultValue);
                   }),
            4);
  EXPECT_EQ(seen, (std::vector<std::string>{"a/1/4/INTEGER/10/0/", "b/1/1/CHAR/10/0/'x'",
                                            "/3/3/DECIMAL/8/2/", "z/1/91/DATE/10/0/"}));
  run("drop table cr_body");
}

}  // namespace

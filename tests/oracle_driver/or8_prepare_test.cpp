// The Oracle statement's preparation in-process against the simulator: the text that the
// server cursor is given for each kind of ODBC text, the long literals taken out as large-object
// parameters, and the server release that decides between the 8.0 and the older forms.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baseenv.h"
#include "basestmt.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "oracle_sim.h"
#include "ttc_statement.h"

namespace {

std::string simConfig(const std::string& banner = "") {
  std::string config = R"({"users": [{"name": "SCOTT", "password": "TIGER"}])";
  if (!banner.empty()) config += R"(, "version_banner": ")" + banner + "\"";
  return config + "}";
}

simtest::OracleSim*& sharedSim() {
  static simtest::OracleSim* sim = nullptr;
  return sim;
}

class SimEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sharedSim() = new simtest::OracleSim(simConfig());
    ASSERT_TRUE(sharedSim()->started());
  }
  void TearDown() override {
    delete sharedSim();
    sharedSim() = nullptr;
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// An Or8Connection logged on to a simulator, with one statement.
class Or8Prepare : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<BaseEnv>(OdbcDriverOracle);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new Or8Connection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
  }
  void TearDown() override {
    if (connection->isConnected()) {
      EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    }
    delete connection;
    env.reset();
  }
  void connect(const simtest::OracleSim& sim, const std::string& extra = "") {
    const std::string in = "HostName=127.0.0.1;PortNumber=" + std::to_string(sim.port()) +
                           ";SID=ORCL;UID=scott;PWD=tiger" + extra;
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS, out,
        sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    ASSERT_EQ(connection->allocStatement(&base), NxSuccess);
    statement = static_cast<Or8Statement*>(base);
  }
  // Prepares `sql`; the text the server cursor holds, or "<failed>".
  std::string prepared(const std::string& sql) {
    std::vector<SQLCHAR> bytes(sql.begin(), sql.end());
    if (statement->SQLPrepare(bytes.data(), static_cast<SQLINTEGER>(bytes.size())) !=
        SQL_SUCCESS) {
      return "<failed>";
    }
    if (statement->ttcStatement == nullptr || statement->ttcStatement->sqlText() == nullptr) {
      return "<none>";
    }
    return std::string(statement->ttcStatement->sqlText(), statement->ttcStatement->sqlLength());
  }
  const Or8LobParam& lobParam(std::uint32_t i) const {
    return *static_cast<const Or8LobParam*>(statement->lobParams.at(i));
  }
  static std::string lobData(const Or8LobParam& param) {
    std::uint32_t length = 0;
    std::memcpy(&length, param.buffer, 4);
    EXPECT_EQ(length, param.dataLength);
    return std::string(static_cast<const char*>(param.buffer) + 4, length);
  }

  std::unique_ptr<BaseEnv> env;
  Or8Connection* connection = nullptr;
  BaseStatement* base = nullptr;
  Or8Statement* statement = nullptr;
};

TEST_F(Or8Prepare, TextsAsTheServerReceivesThem) {
  struct Case {
    const char* sql;
    const char* sent;
  };
  const Case cases[] = {
      // Markers become numbered placeholders, in text order.
      {"SELECT * FROM T WHERE A = ? AND B = ?", "SELECT * FROM T WHERE A = :V1 AND B = :V2"},
      {"INSERT INTO T (A, B) VALUES (?, ?)", "INSERT INTO T (A, B) VALUES (:V1, :V2)"},
      // Only after WHERE does = '' become IS NULL (two blanks before, one after); != and ^=
      // become IS NOT NULL; <> and >= stay.
      {"UPDATE T SET A = '' WHERE B = ''", "UPDATE T SET A = '' WHERE B  IS NULL "},
      {"SELECT A FROM T WHERE B != '' AND C = 1", "SELECT A FROM T WHERE B  IS NOT NULL AND C = 1"},
      {"DELETE FROM T WHERE B ^= ''", "DELETE FROM T WHERE B  IS NOT NULL"},
      {"SELECT A FROM T WHERE B <> '' AND C >= ''", "SELECT A FROM T WHERE B <> '' AND C >= ''"},
      {"SELECT A FROM T WHERE B = 'x'", "SELECT A FROM T WHERE B = 'x'"},
      // A WHERE inside a literal or a longer word does not start the WHERE part.
      {"SELECT 'WHERE' FROM T NOWHERE_X WHERE B = ''", "SELECT 'WHERE' FROM T NOWHERE_X WHERE B  IS NULL "},
      {"SELECT A FROM SOMEWHERE WHERE(B = '')", "SELECT A FROM SOMEWHERE WHERE(B  IS NULL )"},
      // One trailing semicolon goes from plain statements; CREATE keeps it.
      {"DELETE FROM T WHERE A = 1 ;  ", "DELETE FROM T WHERE A = 1"},
      {"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY';", "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY'"},
      {"CREATE TABLE X (A NUMBER);", "CREATE TABLE X (A NUMBER);"},
      // Under autocommit (the default) FOR UPDATE goes, whatever follows it.
      {"SELECT A FROM T WHERE A = 1 FOR UPDATE OF A NOWAIT", "SELECT A FROM T WHERE A = 1"},
      // A carriage return becomes a blank while white space is kept; other controls stay.
      {"SELECT A\r\nFROM\tT", "SELECT A \nFROM\tT"},
      // A PL/SQL block keeps its own semicolons.
      {"BEGIN P(?); END;", "BEGIN P(:V1); END;"},
  };
  connect(*sharedSim());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(prepared(c.sql), c.sent);
  }
  // Without KeepWhiteSpace every white-space character becomes a blank.
  connection->m_optionFlags &= ~Or8Option::KeepWhiteSpace;
  EXPECT_EQ(prepared("SELECT A\r\nFROM\tT\x0bWHERE\fB=''"), "SELECT A  FROM T WHERE B IS NULL ");
}

TEST_F(Or8Prepare, ForUpdateWithoutAutocommit) {
  connect(*sharedSim());
  ASSERT_EQ(connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  // LockTimeOut -1 (the default): the clause stays as written.
  EXPECT_EQ(prepared("SELECT A FROM T FOR UPDATE"), "SELECT A FROM T FOR UPDATE");
  // LockTimeOut 0: do not wait for a lock.
  connection->m_lockTimeOut = 0;
  EXPECT_EQ(prepared("SELECT A FROM T FOR UPDATE OF A"), "SELECT A FROM T FOR UPDATE OF A NOWAIT");
  // Back to autocommit, so that the disconnect finds no open transaction.
  ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLSetConnectAttr(
      SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));
}

TEST_F(Or8Prepare, LongLiteralsBecomeLargeObjectParameters) {
  connect(*sharedSim());
  // Exactly 4000 characters of content stay in the text; 4001 do not.
  const std::string fits(4000, 'a');
  EXPECT_EQ(prepared("INSERT INTO T VALUES ('" + fits + "')"), "INSERT INTO T VALUES ('" + fits + "')");
  EXPECT_EQ(statement->lobParams.count(), 0u);

  // A 5000-character literal with doubled quotes, after one marker, and a binary literal with
  // an odd number of digits: placeholders numbered after the markers.
  std::string text(4999, 'x');
  text[10] = '\'';
  const std::string quoted = "'" + text.substr(0, 10) + "''" + text.substr(11) + "'";
  std::string hex = "A";
  for (int i = 0; i < 2500; ++i) hex += "1F";
  EXPECT_EQ(prepared("INSERT INTO T (A, B, C) VALUES (?, " + quoted + ", '0x" + hex + "')"),
            "INSERT INTO T (A, B, C) VALUES (:V1, :V2, :V3)");
  ASSERT_EQ(statement->lobParams.count(), 2u);
  EXPECT_EQ(lobParam(0).oracleType, Or8Type::Clob);
  EXPECT_EQ(lobData(lobParam(0)), text);
  EXPECT_EQ(lobParam(1).oracleType, Or8Type::Blob);
  const std::string bytes = lobData(lobParam(1));
  ASSERT_EQ(bytes.size(), 2501u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x0A);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2500]), 0x1F);

  // A new preparation starts the list again.
  EXPECT_EQ(prepared("SELECT 1 FROM DUAL"), "SELECT 1 FROM DUAL");
  EXPECT_EQ(statement->lobParams.count(), 0u);

  // A bad hexadecimal digit fails the preparation with the reason posted.
  EXPECT_EQ(prepared("INSERT INTO T VALUES ('0x" + std::string(5000, 'G') + "')"), "<failed>");
  EXPECT_GT(statement->m_errorList.recordCount(), 0);
}

TEST_F(Or8Prepare, ReleaseNumbersDecideTheServerForms) {
  struct Case {
    const char* banner;
    bool below73;
    bool below80;
  };
  const Case cases[] = {
      {"Oracle7 Server Release 7.2.3.0.0 - Production", true, true},
      {"Oracle7 Server Release 7.3.4.0.0 - Production", false, true},
      {"Oracle8 Enterprise Edition Release 8.0.5.0.0 - Production", false, false},
      {"Oracle Database 10g Enterprise Edition Release 10.2.0.1.0 - Production", false, false},
      {"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    simtest::OracleSim sim(simConfig(c.banner));
    ASSERT_TRUE(sim.started());
    connect(sim);
    EXPECT_EQ(connection->serverBelow("7.3"), c.below73);
    EXPECT_EQ(connection->serverBelow("8.0"), c.below80);
    // The long-literal limit and the large-object types follow the release: 2000 characters
    // and LONG VARCHAR before 8.0.
    EXPECT_EQ(prepared("INSERT INTO T VALUES ('" + std::string(2001, 'a') + "')"),
              c.below80 ? "INSERT INTO T VALUES (:V1)"
                        : "INSERT INTO T VALUES ('" + std::string(2001, 'a') + "')");
    if (c.below80) {
      ASSERT_EQ(statement->lobParams.count(), 1u);
      EXPECT_EQ(lobParam(0).oracleType, Or8Type::LongVarchar);
    }
    EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    // The statement went with the disconnect.
  }
}

}  // namespace

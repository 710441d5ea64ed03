// InfConnection in-process against the Informix simulator: where the driver's attributes come
// from, the server versions it takes and refuses, the isolation level it sends to the server,
// the database switch through a second session, and the session's registration for XA.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codepage/codepage.h"
#include "connection/baseenv.h"
#include "informix_sim.h"
#include "infconn.h"
#include "sqli_session.h"
#include "sqli_xa.h"
#include "statement/basestmt.h"

namespace {

// Drives one InfConnection per test against a simulated server and checks it by return codes and
// diagnostics, by the connection's own fields and by the simulator's log. One simulator, created
// by the global environment and reached through this pointer, serves most tests; a test that needs
// its own banner, scripted errors or databases starts a local one. The global environment also
// writes the ini files and points ODBC at them, so it has to run before the first connect. The
// shared log grows from test to test, so the test that reads it takes counts first and waits for
// one entry more.
simtest::InformixSim*& sharedSim() {
  static simtest::InformixSim* sim = nullptr;
  return sim;
}

// The data source "attrs" holds a value other than the default for each of the driver's
// attributes; "list" a Databases value.
class SimEnvironment : public ::testing::Environment {
 public:
  // The simulator has to be running before the ini files are written, because they go into its
  // directory and the "attrs" section contains its port.
  void SetUp() override {
    sharedSim() = new simtest::InformixSim(simtest::informixConfig());
    ASSERT_TRUE(sharedSim()->started());
    const std::string dir = sharedSim()->dir();
    // The tests construct InfConnection themselves, so this entry only gives the driver a name and
    // its path need not lead to a library.
    std::ofstream(dir + "/odbcinst.ini") << "[Pelmor Informix]\nDriver=/nonexistent.so\n";
    // "list" has no host or port, so a test using it must add them to the connection string. Its
    // value mixes blanks, both kinds of quotes and an empty item. In "wide" the letters after the
    // hex escapes are x and y because a hex digit there would become part of the escape.
    std::ofstream(dir + "/odbc.ini")
        << "[attrs]\nDriver=Pelmor Informix\nHostName=127.0.0.1\nPortNumber=" << sharedSim()->port()
        << "\nServerName=ol_sim\nDatabase=stores\nShowAllTables=1\nIntervalsSupported=0\n"
           "TrimBlankFromIndexName=0\nEmulateCofC=1\nCancelDetectInterval=30 Sec.\n"
           "[list]\nDriver=Pelmor Informix\nDatabase=stores\n"
           "Databases= a , 'b,c' ,, \"d\"\n"
           "[wide]\nDriver=Pelmor Informix\nDatabases=\x81\x40x,\x81\x40\x81\x40y\n";
    // The last argument 1 replaces values already set in the process, so the data sources of the
    // machine running the tests are not picked up. ODBCINSTINI is a bare file name looked up under
    // ODBCSYSINI, while ODBCINI is a full path.
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  }
  void TearDown() override {
    delete sharedSim();
    sharedSim() = nullptr;
  }
};
// The initializer runs during static initialization, before main starts the tests. GoogleTest
// takes ownership of the environment, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// The text ends in a semicolon so that a caller can append more pairs directly, such as "TBFIN=x".
std::string address(const simtest::InformixSim& sim, const std::string& database = "stores") {
  return "HOST=127.0.0.1;PORT=" + sim.portText() + ";SRVR=ol_sim;DB=" + database +
         ";UID=tester;PWD=secret;";
}

class InfConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<BaseEnv>(OdbcDriverInformix);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new InfConnection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
  }
  // Some tests end while still connected, so the session is closed here before the object goes.
  // The environment is released last because the connection was built on a raw pointer to it.
  void TearDown() override {
    if (connection->isConnected()) connection->SQLDisconnect();
    delete connection;
    env.reset();
  }
  // SQL_DRIVER_NOPROMPT keeps a missing value from opening a dialog. The completed connection
  // string is received but dropped, and the cast is there because the ODBC signature takes a
  // non-const pointer.
  SQLRETURN connect(const std::string& in) {
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    return connection->SQLDriverConnect(nullptr,
                                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                        SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT);
  }
  struct Diag {
    std::string state;
    SQLINTEGER native = 0;
  };
  // The return code of SQLGetDiagRec is not looked at. The buffers start zeroed, so whatever the
  // call leaves unwritten reads as an empty state and a native code of 0.
  Diag diag(SQLSMALLINT record = 1) {
    Diag d;
    // Five characters of SQLSTATE and the terminator.
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLSMALLINT length = 0;
    connection->m_errorList.SQLGetDiagRec(record, state, &d.native, text, sizeof text, &length);
    d.state = reinterpret_cast<char*>(state);
    return d;
  }
  SQLUINTEGER attribute(SQLINTEGER which) {
    // A marker value: a call that reports success without writing anything would otherwise pass
    // for a legitimate 0.
    SQLUINTEGER value = 0xDEAD;
    EXPECT_EQ(connection->SQLGetConnectAttr(which, &value, sizeof value, nullptr), SQL_SUCCESS);
    return value;
  }
  std::string catalog() {
    char name[64] = {};
    SQLINTEGER length = 0;
    EXPECT_EQ(connection->SQLGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length),
              SQL_SUCCESS);
    // The reported length must count the characters without the terminator.
    EXPECT_EQ(length, static_cast<SQLINTEGER>(std::string(name).size()));
    return name;
  }

  std::vector<std::string> databaseNames() {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < connection->m_databaseNames.count(); ++i) {
      const auto* name = static_cast<const NxString*>(connection->m_databaseNames.at(i));
      // The string is built from the stored length, so a stray character inside or after a name
      // shows up in the comparison.
      names.emplace_back(name->text(), name->length());
    }
    return names;
  }

  std::unique_ptr<BaseEnv> env;
  InfConnection* connection = nullptr;
};

// Building a std::string from a null pointer is undefined, so an unset attribute becomes a visible
// text that fails the comparison.
std::string textOf(const char* text) { return text != nullptr ? text : "<none>"; }

// All four sources go through the same connection object, so each round has to end with a
// disconnect. The three given sources state the same settings by different routes and must
// therefore leave the same fields behind.
TEST_F(InfConnect, EachAttributeComesFromTheStringTheDataSourceOrItsDefault) {
  const std::string logon = "UID=tester;PWD=secret;";
  struct Source {
    const char* name;
    std::string in;
    bool given;  // the non-default values
  };
  const Source sources[] = {
      {"defaults", address(*sharedSim()), false},
      {"data source", "DSN=attrs;" + logon, true},
      {"long keys",
       address(*sharedSim()) +
           "ShowAllTables=1;IntervalsSupported=0;TrimBlankFromIndexName=0;EmulateCofC=1;"
           "CancelDetectInterval=30 Sec.",
       true},
      {"short keys", address(*sharedSim()) + "SAT=1;INTSUP=0;TBFIN=0;ECOFC=1;CDI=05", true},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    ASSERT_TRUE(SQL_SUCCEEDED(connect(source.in))) << diag().state;
    EXPECT_EQ(textOf(connection->m_hostName), "127.0.0.1");
    EXPECT_EQ(textOf(connection->m_portNumber), sharedSim()->portText());
    EXPECT_EQ(textOf(connection->m_serverName), "ol_sim");
    EXPECT_EQ(textOf(connection->m_userName), "tester");
    EXPECT_EQ(textOf(connection->m_showAllTables), source.given ? "1" : "0");
    // The comparison is inverted because the non-default value of this attribute is 0: the
    // defaults set the flag and the given sources clear it.
    EXPECT_EQ((connection->m_flags & InfFlags::IntervalsSupported) != 0, !source.given);
    EXPECT_EQ(connection->m_trimBlankFromIndexName, source.given ? 0 : 1);
    EXPECT_EQ(textOf(connection->m_emulateCofC), source.given ? "1" : "0");
    // No key in the sources bears this name. The flag is derived from the settings: on with the
    // defaults, off with the other values.
    EXPECT_EQ((connection->m_flags1 & BaseConnFlags1::PositionedUpdate) != 0, !source.given);
    // Expected to be 0 in every round, although three sources give "30 Sec." or 05. The text is
    // still parsed, as the failure of CDI=soon below shows.
    EXPECT_EQ(connection->m_cancelDetectInterval, 0);
    // The type rows follow IntervalsSupported: 43 with the intervals, 25 without.
    EXPECT_EQ(connection->m_typeInfoCount, source.given ? 25 : 43);
    EXPECT_EQ(catalog(), "stores");
    ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
  }
  // A number that is none fails the connect.
  for (const char* bad : {"TBFIN=x", "CDI=soon", "TBFIN=70000"}) {
    // 70000 consists of digits only, so it has to fail on its size: it exceeds 65535, the largest
    // 16-bit value.
    SCOPED_TRACE(bad);
    EXPECT_EQ(connect(address(*sharedSim()) + bad), SQL_ERROR);
    EXPECT_FALSE(connection->isConnected());
  }
}

TEST_F(InfConnect, TheDatabasesListSplitsAtCommasOutsideQuotes) {
  ASSERT_TRUE(SQL_SUCCEEDED(connect("DSN=list;HOST=127.0.0.1;PORT=" + sharedSim()->portText() +
                                    ";SRVR=ol_sim;UID=tester;PWD=secret")))
      << diag().state;
  ASSERT_EQ(connection->fillDatabaseNames(), NxSuccess);
  // The value " a , 'b,c' ,, "d"" splits into four items. Surrounding blanks and quotes go, the
  // comma inside the quotes does not split, and the empty third item is dropped, which leaves
  // three names.
  EXPECT_EQ(databaseNames(), (std::vector<std::string>{"a", "b,c", "d"}));
  // Filled once.
  ASSERT_EQ(connection->fillDatabaseNames(), NxSuccess);
  EXPECT_EQ(connection->m_databaseNames.count(), 3u);
  ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
  // Without the value, the Database attribute.
  ASSERT_TRUE(SQL_SUCCEEDED(connect(address(*sharedSim())))) << diag().state;
  ASSERT_EQ(connection->fillDatabaseNames(), NxSuccess);
  // The three names of the first connection must be gone by now, so the fill-once rule holds for
  // one connect and not for the life of the object.
  EXPECT_EQ(databaseNames(), std::vector<std::string>{"stores"});
}

TEST_F(InfConnect, TheFullWidthBlankLeadsAnItemOnlyWhereItIsADoubleByteCharacter) {
  // The list is read from the data source named here, so setting the field by hand is enough and
  // the test needs no connect.
  connection->m_dataSourceName = ramAllocStr("wide");
  ASSERT_NE(connection->m_dataSourceName, nullptr);
  struct Case {
    std::uint32_t codePage;
    std::vector<std::string> names;
  };
  // In code page 932 the bytes 81 40 are one character, the full-width blank, and are skipped even
  // when repeated, which leaves x and y. In 1252 they are two characters, the second of them "@",
  // and stay part of the name.
  const Case cases[] = {{932, {"x", "y"}}, {1252, {"\x81@x", "\x81@\x81@y"}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.codePage);
    cpTestSetCodePage(test.codePage);
    // A filled list is not filled again, so without this the second code page would be compared
    // with the names of the first.
    connection->m_databaseNames.deleteContents();
    EXPECT_EQ(connection->fillDatabaseNames(), NxSuccess);
    EXPECT_EQ(databaseNames(), test.names);
  }
  // The code page is not part of the connection, so it is put back here or later tests would run
  // under 1252.
  cpTestSetCodePage(0);
}

TEST_F(InfConnect, ServerVersionsBelowNineAreRefusedAndTheSessionEnds) {
  struct Case {
    const char* banner;
    bool accepted;
    // Compared only for accepted banners, since a refused connect leaves no version to rely on.
    const char* version;
  };
  // 11.70 shows that the major version is compared as a number: as text, "11" would sort before
  // "9". A banner without a version is taken as 9.00 and so passes the limit.
  const Case cases[] = {
      {"INFORMIX-OnLine Version 7.31.UD1", false, "7.31.UD1"},
      {"IBM Informix Dynamic Server Version 9.14.UC2", true, "9.14.UC2"},
      {"IBM Informix Dynamic Server Version 11.70.FC8", true, "11.70.FC8"},
      {"IBM Informix Dynamic Server", true, "9.00"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.banner);
    // The banner is a start option of the simulator, so each case needs one of its own.
    simtest::InformixSim sim(simtest::informixConfig(), {"--banner", test.banner});
    ASSERT_TRUE(sim.started());
    const SQLRETURN rc = connect(address(sim));
    EXPECT_EQ(SQL_SUCCEEDED(rc), test.accepted);
    if (test.accepted) {
      EXPECT_EQ(textOf(connection->m_versionText), test.version);
      ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    } else {
      EXPECT_EQ(diag().state, "HY000");
      EXPECT_FALSE(connection->isConnected());
    }
    // Accepted or not, the session logged on and off again.
    EXPECT_TRUE(sim.waitLog("password not shown: ok"));
    // For a refused version the test never calls SQLDisconnect, so this entry proves that the
    // failed connect itself closed the session.
    EXPECT_TRUE(sim.waitLog("log off"));
  }
}

TEST_F(InfConnect, IsolationLevelsReachTheServer) {
  // Each SET ISOLATION text is refused once with a code of its own, then taken: the code shows
  // that the exact text reached the server, and an attribute the server refused keeps its value.
  struct Case {
    SQLINTEGER attribute;
    SQLUINTEGER value;
    const char* sql;
    int code;
    SQLUINTEGER isolation;  // SQL_ATTR_TXN_ISOLATION afterwards
    SQLUINTEGER cursorStability;
  };
  // ODBC's serializable is Informix's repeatable read. Cursor stability comes last, on top of
  // committed read, because it has no ODBC level of its own: SQL_ATTR_TXN_ISOLATION goes on
  // reporting committed read and only the driver's attribute turns to 1.
  const Case cases[] = {
      {SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED, "SET ISOLATION TO DIRTY READ", -9001,
       SQL_TXN_READ_UNCOMMITTED, 0},
      {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, "SET ISOLATION TO REPEATABLE READ", -9002,
       SQL_TXN_SERIALIZABLE, 0},
      {SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, "SET ISOLATION TO COMMITTED READ", -9003,
       SQL_TXN_READ_COMMITTED, 0},
      {INF_ATTR_CURSOR_STABILITY, 1, "SET ISOLATION TO CURSOR STABILITY", -9004,
       SQL_TXN_READ_COMMITTED, 1},
  };
  std::string statements;
  for (const Case& test : cases) {
    // Adds one JSON object per case, for example {"sql": "SET ISOLATION TO DIRTY READ", "error":
    // {"sqlcode": -9001}, "times": 1}. The single use is what lets the repeated call in the loop
    // succeed.
    statements += std::string(statements.empty() ? "" : ", ") + R"({"sql": ")" + test.sql +
                  R"(", "error": {"sqlcode": )" + std::to_string(test.code) + R"(}, "times": 1})";
  }
  // The extra text starts with a comma because it continues the members of the standard
  // configuration.
  simtest::InformixSim sim(simtest::informixConfig(R"(, "statements": [)" + statements + "]"));
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(SQL_SUCCEEDED(connect(address(sim)))) << diag().state;
  EXPECT_EQ(attribute(INF_ATTR_CURSOR_STABILITY), 0u);
  EXPECT_EQ(attribute(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sql);
    const SQLUINTEGER isolationBefore = attribute(SQL_ATTR_TXN_ISOLATION);
    // ODBC passes an integer attribute in the pointer argument itself. Going through uintptr_t
    // widens the 32-bit value to pointer size first.
    const auto value = reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(test.value));
    EXPECT_EQ(connection->SQLSetConnectAttr(test.attribute, value, 0), SQL_ERROR);
    EXPECT_EQ(diag().native, test.code);
    EXPECT_EQ(attribute(SQL_ATTR_TXN_ISOLATION), isolationBefore);
    ASSERT_EQ(connection->SQLSetConnectAttr(test.attribute, value, 0), SQL_SUCCESS) << diag().state;
    EXPECT_EQ(attribute(SQL_ATTR_TXN_ISOLATION), test.isolation);
    EXPECT_EQ(attribute(INF_ATTR_CURSOR_STABILITY), test.cursorStability);
  }
  // 1040 off returns to committed read; a level the server has no form of is refused.
  ASSERT_EQ(connection->SQLSetConnectAttr(INF_ATTR_CURSOR_STABILITY, nullptr, 0), SQL_SUCCESS);
  // The internal level is checked because SQL_ATTR_TXN_ISOLATION reads committed read with cursor
  // stability on or off and could not show the change.
  EXPECT_EQ(connection->m_isolationLevel, InfCommittedRead);
  EXPECT_EQ(connection->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION,
                                          reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0),
            SQL_ERROR);
  EXPECT_EQ(diag().state, "HYC00");
}

TEST_F(InfConnect, AnIsolationLevelSetBeforeTheConnectIsSentOnceLoggedOn) {
  const auto dirtyRead = reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED);
  // There is no server yet, so success here only means that the request was stored.
  ASSERT_EQ(connection->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION, dirtyRead, 0), SQL_SUCCESS);
  ASSERT_EQ(connect(address(*sharedSim())), SQL_SUCCESS) << diag().state;
  EXPECT_EQ(connection->m_isolationLevel, InfDirtyRead);
  ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);

  // Refused by the server: the connection stands, in its default level, and says why.
  simtest::InformixSim sim(simtest::informixConfig(
      R"(, "statements": [{"sql": "SET ISOLATION TO DIRTY READ", "error": {"sqlcode": -9005}}])"));
  ASSERT_TRUE(sim.started());
  EXPECT_EQ(connect(address(sim)), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(diag().native, -9005);
  EXPECT_TRUE(connection->isConnected());
  EXPECT_EQ(connection->m_isolationLevel, InfCommittedRead);
}

TEST_F(InfConnect, AnAnsiDatabaseStartsInRepeatableReadWhichCursorStabilityLeavesAlone) {
  ASSERT_TRUE(SQL_SUCCEEDED(connect(address(*sharedSim(), "ansidb")))) << diag().state;
  EXPECT_EQ(connection->m_isolationLevel, InfRepeatableRead);
  EXPECT_EQ(attribute(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
  EXPECT_TRUE(connection->ansiDatabase());
  // The call succeeds but has no effect, since cursor stability would weaken the level an ANSI
  // database starts in. Reading the attribute back still gives 0.
  ASSERT_EQ(
      connection->SQLSetConnectAttr(INF_ATTR_CURSOR_STABILITY, reinterpret_cast<SQLPOINTER>(1), 0),
      SQL_SUCCESS);
  EXPECT_EQ(attribute(INF_ATTR_CURSOR_STABILITY), 0u);
}

TEST_F(InfConnect, TheDatabaseSwitchesThroughASecondSession) {
  simtest::InformixSim& sim = *sharedSim();
  ASSERT_TRUE(SQL_SUCCEEDED(connect(address(sim)))) << diag().state;
  // Earlier tests left entries in the shared log, so only the growth from these counts says
  // anything about this test.
  const int ansiLogons = sim.count("database ansidb (client PELMOR#0001), password not shown: ok");
  const int logOffs = sim.count("log off");
  auto setCatalog = [&](const char* name) {
    return connection->SQLSetConnectAttr(
        SQL_ATTR_CURRENT_CATALOG, reinterpret_cast<SQLPOINTER>(const_cast<char*>(name)), SQL_NTS);
  };
  // An unknown database: the server's refusal, and the old session stays.
  EXPECT_EQ(setCatalog("nosuch"), SQL_ERROR);
  EXPECT_EQ(diag().native, -329);
  EXPECT_EQ(catalog(), "stores");
  EXPECT_FALSE(connection->ansiDatabase());

  // Plain success, because no statement is allocated yet. The later switch has one to reset and
  // returns SQL_SUCCESS_WITH_INFO.
  ASSERT_EQ(setCatalog("ansidb"), SQL_SUCCESS) << diag().state;
  EXPECT_EQ(catalog(), "ansidb");
  EXPECT_TRUE(connection->ansiDatabase());
  EXPECT_TRUE(
      sim.waitLog("database ansidb (client PELMOR#0001), password not shown: ok", ansiLogons + 1));
  EXPECT_TRUE(sim.waitLog("log off", logOffs + 1));

  // A statement with an open result keeps the database where it is.
  BaseStatement* statement = nullptr;
  ASSERT_EQ(connection->allocStatement(&statement), NxSuccess);
  // The state is set by hand in place of running a query, which is enough for the check made by
  // the switch.
  statement->m_state = BaseStmtResultOpen;
  EXPECT_EQ(setCatalog("stores"), SQL_ERROR);
  EXPECT_EQ(diag().state, "24000");
  EXPECT_EQ(catalog(), "ansidb");
  // Without it the switch resets the statements with a warning.
  statement->m_state = BaseStmtAllocated;
  EXPECT_EQ(setCatalog("stores"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(diag().state, "01000");
  EXPECT_EQ(catalog(), "stores");
  EXPECT_FALSE(connection->ansiDatabase());
}

TEST_F(InfConnect, AnOpenTransactionMovesToTheNewDatabase) {
  simtest::InformixSim sim(
      R"({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
          "databases": [{"name": "stores", "mode": "logged"}, {"name": "sales", "mode": "logged"},
                        {"name": "plain", "mode": "unlogged"}]})");
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(SQL_SUCCEEDED(connect(address(sim)))) << diag().state;
  ASSERT_EQ(connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  // A transaction open on the session, as a statement's execution would begin it.
  ASSERT_EQ(connection->session()->beginWork(), SQLI_SUCCESS);
  connection->m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  auto setCatalog = [&](const char* name) {
    return connection->SQLSetConnectAttr(
        SQL_ATTR_CURRENT_CATALOG, reinterpret_cast<SQLPOINTER>(const_cast<char*>(name)), SQL_NTS);
  };
  // A database without a log cannot take it: the switch fails and the transaction stays.
  EXPECT_EQ(setCatalog("plain"), SQL_ERROR);
  EXPECT_EQ(catalog(), "stores");
  EXPECT_EQ(sim.count("transaction ended"), 0);

  // Allocated only now so that the successful switch has a statement to reset, which accounts for
  // the second warning.
  BaseStatement* statement = nullptr;
  ASSERT_EQ(connection->allocStatement(&statement), NxSuccess);
  EXPECT_EQ(setCatalog("sales"), SQL_SUCCESS_WITH_INFO);
  // Both warnings: the old transaction rolled back, the statements reset.
  EXPECT_EQ(connection->m_errorList.recordCount(), 2);
  EXPECT_EQ(diag(1).state, "01000");
  EXPECT_EQ(diag(2).state, "01000");
  EXPECT_EQ(catalog(), "sales");
  // The first begin is the one made above on the old session, the second is made by the switch on
  // the new one.
  EXPECT_TRUE(sim.waitLog("begin: transaction open", 2));
  EXPECT_TRUE(sim.waitLog("rollback: transaction ended"));
  // The new session holds the transaction: it can be committed there.
  EXPECT_EQ(connection->session()->commitWork(), SQLI_SUCCESS);
}

TEST_F(InfConnect, TheSessionIsRegisteredForXaOnceAndLeavesTheTableWithTheConnection) {
  ASSERT_EQ(connect(address(*sharedSim())), SQL_SUCCESS) << diag().state;
  ASSERT_EQ(InfXaConnectionCount(), 0u);
  // The table is keyed by this number. It comes from a static function and is the same for both
  // registrations below, which is why the second replaces the first.
  const int rmid = static_cast<int>(BaseConnection::getConnectionID());
  ASSERT_EQ(connection->dtcPreConnect(), NxSuccess);
  EXPECT_EQ(InfXaConnectionCount(), 1u);
  EXPECT_TRUE(InfXaHasConnection(rmid));
  // A second registration replaces the first.
  ASSERT_EQ(connection->dtcPreConnect(), NxSuccess);
  EXPECT_EQ(InfXaConnectionCount(), 1u);
  EXPECT_TRUE(InfXaHasConnection(rmid));
  // The disconnect frees the session: its entry goes first.
  EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(InfXaConnectionCount(), 0u);

  // Without the capability nothing is registered.
  ASSERT_EQ(connect(address(*sharedSim())), SQL_SUCCESS) << diag().state;
  connection->m_flags1 &= ~BaseConnFlags1::DtcThroughXa;
  // Lacking the capability is not an error: the call still returns success and leaves the table
  // empty.
  EXPECT_EQ(connection->dtcPreConnect(), NxSuccess);
  EXPECT_EQ(InfXaConnectionCount(), 0u);
}

}  // namespace

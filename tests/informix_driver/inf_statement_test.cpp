// The Informix statement object in-process, logged on to the protocol simulator: its cursor
// names, its descriptors and their copies, the statement attributes it answers and adjusts,
// the ODBC 2 scroll options, the resets with what they send and commit, the session's error
// chain after a failure that is not reported, and a cancel from another thread.
#include <sqlext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connection/baseenv.h"
#include "infconn.h"
#include "infdesc.h"
#include "infstmt.h"
#include "informix_sim.h"
#include "memory/ram.h"
#include "sqli_column.h"
#include "sqli_error.h"
#include "sqli_session.h"

namespace {

SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// One simulator for the program; the cancel test's prepare is held back by a delay.
constexpr const char* kSlowQuery = "select tabname from systables where tabid = 1";

// A server that ignores the cancel: the same request is held back and not interrupted.
constexpr const char* kDeafQuery = "select tabname from systables where tabid = 2";

simtest::InformixSim& sim() {
  static simtest::InformixSim instance(simtest::informixConfig(
      std::string(R"(, "faults": [{"step": "prepare", "sql": ")") + kSlowQuery +
      R"(", "delay": 20, "interruptible": true}, {"step": "prepare", "sql": ")" + kDeafQuery +
      R"(", "delay": 20}])"));
  return instance;
}

constexpr std::uint32_t kCursorCapabilities =
    BaseConnFlags1::ForUpdate | BaseConnFlags1::PositionedUpdate | BaseConnFlags1::PositionedDelete;

// An InfConnection logged on to `database` of the simulator, and statements on it.
class InfStatementTest : public ::testing::Test {
 protected:
  void SetUp() override { connect("stores"); }
  void TearDown() override {
    while (!statements.empty()) free(statements.back());
    if (connection->isConnected()) {
      // A session whose connection is gone ends with the disconnect warning (01002).
      const bool lost = connection->session()->connectionLost();
      EXPECT_EQ(connection->SQLDisconnect(), lost ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    }
    delete connection;
    env.reset();
  }

  void connect(const std::string& database, const std::string& extra = "") {
    ASSERT_TRUE(sim().started());
    env = std::make_unique<BaseEnv>(OdbcDriverInformix);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new InfConnection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
    const std::string in = "HOST=127.0.0.1;PORT=" + sim().portText() +
                           ";SRVR=ol_sim;DB=" + database + ";UID=tester;PWD=secret" + extra;
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT)));
  }
  InfStatement* make() {
    BaseStatement* base = nullptr;
    EXPECT_EQ(connection->allocStatement(&base), NxSuccess);
    auto* statement = static_cast<InfStatement*>(base);
    statements.push_back(statement);
    return statement;
  }
  void free(InfStatement* statement) {
    EXPECT_EQ(statement->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
    statements.erase(std::find(statements.begin(), statements.end(), statement));
  }
  // Prepares `sql` on the statement's server statement as the prepare does, and opens it as a
  // cursor under the statement's name.
  void openCursor(InfStatement* statement, const char* sql) {
    SQLIClientAPI* session = connection->session();
    ASSERT_EQ(statement->beginRequest(), NxSuccess);
    ASSERT_GE(session->prepare(&statement->sqliStatement, sql, 0), 0);
    statement->isPrepared = 1;
    ASSERT_EQ(session->setHoldCursorName(&statement->sqliStatement, statement->cursorName), 0);
    statement->cursorDeclared = 1;
    ASSERT_EQ(session->openCursor(&statement->sqliStatement), 0);
    statement->cursorOpen = 1;
  }
  // The close of the statement's result (setToPreparedState) inside a call on it, as the
  // framework's close of a prepared statement runs it.
  SQLRETURN close(InfStatement* statement) {
    NxStatus status = statement->standardEntrance(BASE_API_SQLFREESTMT, 0);
    if (status == NxSuccess) status = statement->setToPreparedState();
    return statement->standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
  }
  std::string state(BaseStatement* statement, int record = 1) {
    SQLCHAR sqlState[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(statement->m_errorList.SQLGetDiagRec(static_cast<SQLSMALLINT>(record),
                                                            sqlState, &native, message,
                                                            sizeof message, &length))) {
      return "";
    }
    return reinterpret_cast<char*>(sqlState);
  }
  bool chainEmpty() const {
    SQLIErrorHandler* handler = connection->errorHandler();
    return handler->first(0) == nullptr && handler->first(1) == nullptr;
  }
  SQLULEN attribute(BaseStatement* statement, SQLINTEGER which) {
    SQLULEN value = 0;
    EXPECT_EQ(statement->SQLGetStmtAttr(which, &value, 0, nullptr), SQL_SUCCESS);
    return value;
  }

  std::unique_ptr<BaseEnv> env;
  InfConnection* connection = nullptr;
  std::vector<InfStatement*> statements;
};

TEST_F(InfStatementTest, CursorNamesAreTwelveCharactersAndNeverRepeat) {
  const std::regex form("CURS[0-9A-F]{8}");
  std::set<std::string> names;
  // Statements freed and made again reuse addresses; their names do not repeat.
  for (int round = 0; round < 50; ++round) {
    InfStatement* first = make();
    InfStatement* second = make();
    for (InfStatement* statement : {first, second}) {
      const std::string name = statement->getDriverCursorName();
      EXPECT_EQ(name.size(), 12u);
      EXPECT_TRUE(std::regex_match(name, form)) << name;
      EXPECT_TRUE(names.insert(name).second) << name;
    }
    free(first);
    free(second);
  }
}

TEST_F(InfStatementTest, DescriptorsAndRecordsAreTheDriversOwn) {
  InfStatement* statement = make();
  ASSERT_NE(dynamic_cast<InfIRD*>(statement->m_ird), nullptr);
  ASSERT_NE(dynamic_cast<InfIPD*>(statement->m_ipd), nullptr);
  BaseRecord* made = nullptr;
  ASSERT_EQ(statement->m_ird->allocRecord(1, &made), NxSuccess);
  std::unique_ptr<InfIRDRecord> column(dynamic_cast<InfIRDRecord*>(made));
  ASSERT_NE(column, nullptr);
  column->infxType = 0x10A;
  column->firstPosition = 11;
  column->lastPosition = 18;
  column->describedLength = 0x6A;
  ASSERT_TRUE(sqliReserveLong(&column->longValue, 8));
  column->longValue.length = 8;
  column->longValueRead = true;
  InfIRDRecord columnCopy(statement->m_ird);
  ASSERT_EQ(columnCopy.copy(*column), NxSuccess);
  EXPECT_EQ(columnCopy.infxType, 0x10A);
  EXPECT_EQ(columnCopy.firstPosition, 11);
  EXPECT_EQ(columnCopy.lastPosition, 18);
  EXPECT_EQ(columnCopy.describedLength, 0x6A);
  // The value belongs to the source's row.
  EXPECT_EQ(columnCopy.longValue.data, nullptr);
  EXPECT_EQ(columnCopy.longValue.length, 0u);
  EXPECT_FALSE(columnCopy.longValueRead);

  ASSERT_EQ(statement->m_ipd->allocRecord(1, &made), NxSuccess);
  std::unique_ptr<InfIPDRecord> parameter(dynamic_cast<InfIPDRecord*>(made));
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(parameter->m_paramNumber, 1);
  auto** block = static_cast<void**>(parameter->getDriverInfo());
  ASSERT_EQ(block, &parameter->driverInfo);
  *block = ramAlloc(5);
  std::memcpy(*block, "abcde", 5);
  parameter->driverInfoLength = 5;
  // From a parameter record: a fresh copy of the block.
  InfIPDRecord parameterCopy(statement->m_ipd, 1);
  ASSERT_EQ(parameterCopy.copy(*parameter), NxSuccess);
  ASSERT_NE(parameterCopy.driverInfo, nullptr);
  EXPECT_NE(parameterCopy.driverInfo, parameter->driverInfo);
  EXPECT_EQ(parameterCopy.driverInfoLength, 5u);
  EXPECT_EQ(std::memcmp(parameterCopy.driverInfo, "abcde", 5), 0);
  // From a record of a row descriptor the block is not taken.
  InfIPDRecord rowOwned(statement->m_ird, 1);
  rowOwned.driverInfo = ramAlloc(3);
  std::memcpy(rowOwned.driverInfo, "xyz", 3);
  rowOwned.driverInfoLength = 3;
  InfIPDRecord untouched(statement->m_ipd, 1);
  ASSERT_EQ(untouched.copy(rowOwned), NxSuccess);
  EXPECT_EQ(untouched.driverInfo, nullptr);
  EXPECT_EQ(untouched.driverInfoLength, 0u);
}

TEST_F(InfStatementTest, DriverAttributes1048And1049AnswerZero) {
  InfStatement* statement = make();
  for (const SQLINTEGER which : {1048, 1049}) {
    SCOPED_TRACE(which);
    std::uint8_t buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    SQLINTEGER length = -7;
    ASSERT_EQ(statement->SQLGetStmtAttr(which, buffer, sizeof buffer, &length), SQL_SUCCESS);
    const std::uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(buffer, zero, 4), 0);
    // Only the 32-bit value is written.
    for (std::size_t i = 4; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAB) << i;
    EXPECT_EQ(length, 4);
  }
}

TEST_F(InfStatementTest, CursorTypesSetTheCapabilitiesAndStaticTakesValues) {
  struct Case {
    SQLULEN concurrency;
    SQLULEN cursorType;
    const char* emulateCofC;
    SQLRETURN rc;
    SQLULEN concurrencyAfter;
    std::uint32_t capabilities;
  };
  const Case cases[] = {
      {SQL_CONCUR_LOCK, SQL_CURSOR_STATIC, "0", SQL_SUCCESS_WITH_INFO, SQL_CONCUR_VALUES, 0},
      {SQL_CONCUR_ROWVER, SQL_CURSOR_STATIC, "0", SQL_SUCCESS_WITH_INFO, SQL_CONCUR_VALUES, 0},
      {SQL_CONCUR_READ_ONLY, SQL_CURSOR_STATIC, "0", SQL_SUCCESS, SQL_CONCUR_READ_ONLY, 0},
      {SQL_CONCUR_VALUES, SQL_CURSOR_STATIC, "0", SQL_SUCCESS, SQL_CONCUR_VALUES, 0},
      {SQL_CONCUR_LOCK, SQL_CURSOR_KEYSET_DRIVEN, "0", SQL_SUCCESS, SQL_CONCUR_LOCK, 0},
      // EmulateCofC "1..." leaves the capabilities as they stand (cleared by the row before).
      {SQL_CONCUR_LOCK, SQL_CURSOR_FORWARD_ONLY, "10", SQL_SUCCESS, SQL_CONCUR_LOCK, 0},
      {SQL_CONCUR_LOCK, SQL_CURSOR_FORWARD_ONLY, "0", SQL_SUCCESS, SQL_CONCUR_LOCK,
       kCursorCapabilities},
      {SQL_CONCUR_LOCK, SQL_CURSOR_FORWARD_ONLY, "1", SQL_SUCCESS, SQL_CONCUR_LOCK,
       kCursorCapabilities},
  };
  InfStatement* statement = make();
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.concurrency) + " " + std::to_string(test.cursorType) + " " +
                 test.emulateCofC);
    ramFree(connection->m_emulateCofC);
    connection->m_emulateCofC = ramAllocStr(test.emulateCofC);
    // Whatever the concurrency setting answers, the statement holds the value of the case.
    statement->m_stmtOptions.concurrency = test.concurrency;
    EXPECT_EQ(statement->SQLSetStmtAttr(SQL_ATTR_CURSOR_TYPE,
                                        reinterpret_cast<SQLPOINTER>(test.cursorType), 0),
              test.rc);
    EXPECT_EQ(state(statement), test.rc == SQL_SUCCESS ? "" : "01S02");
    EXPECT_EQ(attribute(statement, SQL_ATTR_CONCURRENCY), test.concurrencyAfter);
    EXPECT_EQ(attribute(statement, SQL_ATTR_CURSOR_TYPE), test.cursorType);
    EXPECT_EQ(connection->m_flags1 & kCursorCapabilities, test.capabilities);
  }
}

TEST_F(InfStatementTest, ScrollOptionsSetTheCursorTheyAskFor) {
  struct Case {
    SQLUSMALLINT concurrency;
    SQLLEN keyset;
    SQLRETURN rc;
    SQLULEN cursorType;
    SQLULEN concurrencyAfter;
    SQLULEN keysetSize;
  };
  const Case cases[] = {
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, SQL_SUCCESS, SQL_CURSOR_FORWARD_ONLY,
       SQL_CONCUR_READ_ONLY, 0},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, SQL_SUCCESS, SQL_CURSOR_STATIC,
       SQL_CONCUR_READ_ONLY, 0},
      {SQL_CONCUR_LOCK, SQL_SCROLL_STATIC, SQL_SUCCESS_WITH_INFO, SQL_CURSOR_STATIC,
       SQL_CONCUR_VALUES, 0},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, SQL_SUCCESS, SQL_CURSOR_KEYSET_DRIVEN,
       SQL_CONCUR_READ_ONLY, 0},
      // A keyset size: keyset-driven within it.
      {SQL_CONCUR_READ_ONLY, 20, SQL_SUCCESS, SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, 20},
      // A dynamic cursor is not offered: the nearest, keyset-driven.
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_DYNAMIC, SQL_SUCCESS_WITH_INFO, SQL_CURSOR_KEYSET_DRIVEN,
       SQL_CONCUR_READ_ONLY, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.concurrency) + " " + std::to_string(test.keyset));
    InfStatement* statement = make();
    EXPECT_EQ(statement->SQLSetScrollOptions(test.concurrency, test.keyset, 5), test.rc)
        << state(statement);
    EXPECT_EQ(attribute(statement, SQL_ATTR_CURSOR_TYPE), test.cursorType);
    EXPECT_EQ(attribute(statement, SQL_ATTR_CONCURRENCY), test.concurrencyAfter);
    EXPECT_EQ(attribute(statement, SQL_ATTR_KEYSET_SIZE), test.keysetSize);
    EXPECT_EQ(attribute(statement, SQL_ROWSET_SIZE), 5u);
    free(statement);
  }
}

TEST_F(InfStatementTest, ForwardOnlyScrollOptionsSetThePositionedCapabilitiesByEmulateCofC) {
  for (const char* emulate : {"0", "1", "2"}) {
    SCOPED_TRACE(emulate);
    ramFree(connection->m_emulateCofC);
    connection->m_emulateCofC = ramAllocStr(emulate);
    connection->m_flags1 &= ~kCursorCapabilities;
    InfStatement* statement = make();
    ASSERT_EQ(statement->SQLSetScrollOptions(SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 1),
              SQL_SUCCESS);
    EXPECT_EQ(connection->m_flags1 & kCursorCapabilities,
              std::strcmp(emulate, "0") == 0 ? kCursorCapabilities : BaseConnFlags1::ForUpdate);
    free(statement);
  }
}

TEST_F(InfStatementTest, ResetsCloseAndReleaseOnTheServer) {
  // The program's simulator serves every test: lines are counted from the test's start.
  InfStatement* statement = make();
  openCursor(statement, "select tabname from systables");
  const int id = statement->sqliStatement.statementId();
  const std::string closed = "closed #" + std::to_string(id);
  const std::string released = "released #" + std::to_string(id);
  const int closes = sim().count(closed);
  const int releases = sim().count(released);
  // The close keeps the statement prepared.
  ASSERT_EQ(close(statement), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(closed, closes + 1));
  EXPECT_EQ(statement->cursorOpen, 0u);
  EXPECT_EQ(statement->isPrepared, 1u);
  EXPECT_EQ(sim().count(released), releases);
  // Forgetting the statement releases it without closing again.
  ASSERT_EQ(statement->setToAllocatedState(0), NxSuccess);
  EXPECT_TRUE(sim().waitLog(released, releases + 1));
  EXPECT_EQ(sim().count(closed), closes + 1);
  EXPECT_EQ(statement->isPrepared, 0u);
  EXPECT_EQ(statement->cursorDeclared, 0u);
  // An open cursor is closed before the release.
  openCursor(statement, "select tabname from systables");
  const std::string second = "#" + std::to_string(statement->sqliStatement.statementId());
  const int secondCloses = sim().count("closed " + second);
  const int secondReleases = sim().count("released " + second);
  free(statement);
  EXPECT_TRUE(sim().waitLog("released " + second, secondReleases + 1));
  EXPECT_EQ(sim().count("closed " + second), secondCloses + 1);
  // A statement prepared without a cursor is released all the same.
  InfStatement* plain = make();
  ASSERT_EQ(plain->beginRequest(), NxSuccess);
  ASSERT_GE(connection->session()->prepare(&plain->sqliStatement, "select tabid from systables", 0),
            0);
  plain->isPrepared = 1;
  const std::string third = "released #" + std::to_string(plain->sqliStatement.statementId());
  const int thirdReleases = sim().count(third);
  ASSERT_EQ(plain->setToAllocatedState(0), NxSuccess);
  EXPECT_TRUE(sim().waitLog(third, thirdReleases + 1));
}

TEST_F(InfStatementTest, FreeingAStatementThatFailedToPrepareSendsNothing) {
  InfStatement* statement = make();
  EXPECT_EQ(statement->SQLExecDirect(text("select x from nosuch"), SQL_NTS), SQL_ERROR);
  const std::string before = sim().log();
  free(statement);
  // A request that would reach the server: a log-off marks the end.
  ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
  ASSERT_TRUE(sim().waitLog("log off", sim().count("log off")));
  const std::string after = sim().log().substr(before.size());
  EXPECT_EQ(after.find("closed #"), std::string::npos) << after;
  EXPECT_EQ(after.find("released #"), std::string::npos) << after;
}

TEST_F(InfStatementTest, AFailedReleaseLeavesNothingOnTheSessionsChain) {
  InfStatement* statement = make();
  openCursor(statement, "select tabname from systables");
  // The server forgets the statement behind the driver's back: its close and release fail.
  ASSERT_EQ(connection->session()->releaseStatement(&statement->sqliStatement), 0);
  EXPECT_EQ(statement->setToAllocatedState(0), NxSuccess);
  EXPECT_TRUE(chainEmpty());
  EXPECT_EQ(statement->isPrepared, 0u);
  EXPECT_EQ(statement->cursorOpen, 0u);
  // A later failure of another statement reads alone, with its own code.
  InfStatement* other = make();
  openCursor(other, "select tabname from systables");
  ASSERT_EQ(connection->session()->releaseStatement(&other->sqliStatement), 0);
  ASSERT_EQ(close(other), SQL_ERROR);
  SQLCHAR sqlState[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512];
  SQLSMALLINT length = 0;
  ASSERT_EQ(
      other->m_errorList.SQLGetDiagRec(1, sqlState, &native, message, sizeof message, &length),
      SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(sqlState), "HY000");
  EXPECT_EQ(native, -410);
  EXPECT_EQ(state(other, 2), "");
  EXPECT_TRUE(chainEmpty());
  // The cursor is not known to be closed: the reset tries again, quietly.
  EXPECT_EQ(other->cursorOpen, 1u);
  EXPECT_EQ(other->setToAllocatedState(0), NxSuccess);
  EXPECT_TRUE(chainEmpty());
}

TEST_F(InfStatementTest, AnAnsiCloseCommitsUnderAutocommitWhateverTheStatementCount) {
  ASSERT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
  delete connection;
  connect("ansidb");
  ASSERT_TRUE(connection->ansiDatabase());
  const std::string commit = "commit: transaction ended";
  InfStatement* first = make();
  InfStatement* second = make();
  InfStatement* third = make();
  (void)third;  // an idle statement of the connection

  // One cursor open among three statements: its close commits.
  int commits = sim().count(commit);
  openCursor(first, "select tabname from systables");
  ASSERT_EQ(close(first), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(commit, commits + 1));
  // So does the release of a prepared statement.
  commits = sim().count(commit);
  ASSERT_EQ(first->setToAllocatedState(0), NxSuccess);
  EXPECT_TRUE(sim().waitLog(commit, commits + 1));

  // Two cursors open: each close commits, and the other's cursor, held, still fetches.
  commits = sim().count(commit);
  openCursor(first, "select tabname from systables");
  openCursor(second, "select colname from syscolumns");
  ASSERT_EQ(close(first), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(commit, commits + 1));
  ASSERT_EQ(second->beginRequest(), NxSuccess);
  EXPECT_EQ(connection->session()->fetch(&second->sqliStatement), SQLI_SUCCESS);
  ASSERT_EQ(close(second), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(commit, commits + 2));
  ASSERT_EQ(first->setToAllocatedState(0), NxSuccess);
  ASSERT_EQ(second->setToAllocatedState(0), NxSuccess);

  // Without autocommit nothing is committed.
  ASSERT_EQ(connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  commits = sim().count(commit);
  openCursor(first, "select tabname from systables");
  const std::string closed = "closed #" + std::to_string(first->sqliStatement.statementId());
  const int closes = sim().count(closed);
  ASSERT_EQ(close(first), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(closed, closes + 1));
  EXPECT_EQ(sim().count(commit), commits);
}

TEST_F(InfStatementTest, ACancelFromAnotherThreadEndsTheWaitingRequest) {
  InfStatement* statement = make();
  ASSERT_EQ(statement->beginRequest(), NxSuccess);
  SQLIStatus status = 0;
  const auto started = std::chrono::steady_clock::now();
  std::thread waiting(
      [&] { status = connection->session()->prepare(&statement->sqliStatement, kSlowQuery, 0); });
  ASSERT_TRUE(sim().waitLog("fault: reply delayed"));
  statement->cancelServerOp();
  waiting.join();
  const auto waited = std::chrono::steady_clock::now() - started;
  // The server ended the request: its error reply, read in step.
  EXPECT_EQ(status, -213);
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_TRUE(sim().waitLog("cancel request: the delayed request interrupted"));
  // The session goes on; the next call starts without the cancel.
  statement->dropSessionErrors();
  ASSERT_EQ(statement->driverStandardEntrance(), NxSuccess);
  ASSERT_EQ(statement->beginRequest(), NxSuccess);
  EXPECT_GE(
      connection->session()->prepare(&statement->sqliStatement, "select tabname from systables", 0),
      0);
  // A cancel that comes before a request fails it before anything is sent.
  statement->cancelServerOp();
  EXPECT_EQ(statement->beginRequest(), NxFailure);
}

TEST_F(InfStatementTest, AResetInACancelledCallReleasesTheServerStatementAndReportsNothing) {
  InfStatement* statement = make();
  openCursor(statement, "select tabname from systables");
  const std::string released =
      "released #" + std::to_string(statement->sqliStatement.statementId());
  const int releases = sim().count(released);
  ASSERT_EQ(statement->standardEntrance(BASE_API_SQLFREESTMT, 0), NxSuccess);
  statement->cancelServerOp();
  EXPECT_EQ(statement->setToAllocatedState(0), NxSuccess);
  EXPECT_EQ(statement->m_errorList.recordCount(), 0);
  EXPECT_EQ(statement->standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  EXPECT_TRUE(sim().waitLog(released, releases + 1));
  EXPECT_EQ(statement->isPrepared, 0u);
}

TEST_F(InfStatementTest, ACancelTheServerIgnoresEndsTheCallAfterItsGraceTime) {
  InfStatement* statement = make();
  ASSERT_EQ(statement->beginRequest(), NxSuccess);
  SQLIStatus status = 0;
  const int delays = sim().count("fault: reply delayed");
  std::thread waiting(
      [&] { status = connection->session()->prepare(&statement->sqliStatement, kDeafQuery, 0); });
  ASSERT_TRUE(sim().waitLog("fault: reply delayed", delays + 1));
  const auto cancelled = std::chrono::steady_clock::now();
  statement->cancelServerOp();
  waiting.join();
  const auto waited = std::chrono::steady_clock::now() - cancelled;
  // The read was abandoned: the connection is given up, and the call ended well before the
  // server's reply.
  EXPECT_EQ(status, SQLI_CANCELLED);
  EXPECT_GE(waited, std::chrono::milliseconds(InfStatement::CANCEL_GRACE_MS));
  EXPECT_LT(waited, std::chrono::milliseconds(InfStatement::CANCEL_GRACE_MS + 3000));
  EXPECT_TRUE(connection->session()->connectionLost());
  statement->dropSessionErrors();
}

// The value buffers of the result columns follow the description and hold a text with the
// terminator the tuple decoder writes; a description that asks for more than a column can hold
// (the protocol client takes any length) is a general error (the driver's message 1216), and
// nothing of that size is allocated.
TEST_F(InfStatementTest, ResultValueBuffersAreSizedAndBoundedByTheDescription) {
  InfStatement* statement = make();
  ASSERT_EQ(statement->SQLPrepare(text("select tabname, nrows from systables"), SQL_NTS),
            SQL_SUCCESS);
  SQLIDescribeInfo* info = statement->describeInfo;
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->count, 2);
  SQLIColumnInfo& name = info->columns[0];
  struct Case {
    std::uint16_t type;
    std::int32_t length;
    std::uint32_t size;  // 0: refused
  } cases[] = {
      {SQLI_CHAR, 18, 19},           {SQLI_VARCHAR, 255, 256},
      {SQLI_LVARCHAR, 32739, 32740}, {SQLI_CHAR, 0x10000 - 1, 0x10000},
      {SQLI_CHAR, 0x10000, 0},       {SQLI_LVARCHAR, 0x40000000, 0},
  };
  const std::uint16_t type = name.type;
  const std::int32_t length = name.length;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::free(name.data);
    name.data = nullptr;
    name.dataSize = 0;
    name.type = c.type;
    name.length = c.length;
    NxStatus status = statement->standardEntrance(BASE_API_SQLEXECUTE, 0);
    if (status == NxSuccess) status = statement->giveResultBuffers();
    const SQLRETURN rc = statement->standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
    if (c.size == 0) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(state(statement), "HY000");
      EXPECT_EQ(name.data, nullptr);
      EXPECT_EQ(name.dataSize, 0u);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(name.dataSize, c.size);
      ASSERT_NE(name.data, nullptr);
      ASSERT_NE(name.indicator, nullptr);
    }
  }
  name.type = type;
  name.length = length;
}

// The execution gives DATETIME and INTERVAL columns the first and last character of their fields
// in the frame "1200-01-01 00:00:00.00000", and a static cursor with a TEXT column reads its
// rows into the row cache, each column as its described length, indicator, value size and
// value: a NULL TEXT keeps its negative indicator.
TEST_F(InfStatementTest, ExecutionSetsTextPositionsAndCachesRowsWithLongColumns) {
  InfStatement* statement = make();
  for (const char* sql :
       {"create table ex_frame (d datetime year to second, h datetime hour to fraction(5), "
        "i interval day(3) to minute, t text)",
        "insert into ex_frame values (datetime(2024-01-02 03:04:05) year to second, "
        "datetime(01:02:03.00004) hour to fraction(5), interval(1 02:03) day(3) to minute, "
        "'text')",
        "insert into ex_frame (d) values (datetime(2024-01-02 03:04:05) year to second)"}) {
    ASSERT_EQ(statement->SQLExecDirect(text(sql), SQL_NTS), SQL_SUCCESS) << state(statement);
  }
  ASSERT_EQ(statement->SQLSetStmtAttr(SQL_ATTR_CURSOR_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->SQLExecDirect(text("select d, h, i, t from ex_frame"), SQL_NTS), SQL_SUCCESS)
      << state(statement);
  InfIRD* ird = statement->ird();
  const std::pair<int, int> positions[] = {{0, 18}, {11, 24}, {8, 15}};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(ird->column(static_cast<SQLSMALLINT>(c + 1))->firstPosition, positions[c].first);
    EXPECT_EQ(ird->column(static_cast<SQLSMALLINT>(c + 1))->lastPosition, positions[c].second);
  }
  ASSERT_EQ(statement->cachedRowCount, 2u);
  ASSERT_EQ(statement->cachedRowOffsets.count(), 2u);
  // Each row: DATETIME 16 bytes, DATETIME 16, INTERVAL its value form, TEXT its descriptor.
  std::uint32_t at = statement->cachedRowOffsets.at(1);
  std::int16_t indicators[4] = {};
  std::uint32_t sizes[4] = {};
  for (int c = 0; c < 4; ++c) {
    std::uint8_t head[8];
    ASSERT_EQ(statement->rowCache.tmpRead(at, head, sizeof head), NxSuccess);
    std::memcpy(&indicators[c], head + 2, 2);
    std::memcpy(&sizes[c], head + 4, 4);
    at += 8 + sizes[c];
  }
  EXPECT_EQ(sizes[0], 16u);
  EXPECT_EQ(sizes[1], 16u);
  EXPECT_EQ(sizes[3], 56u);
  EXPECT_EQ(indicators[0], 0);
  EXPECT_LT(indicators[1], 0);
  EXPECT_LT(indicators[2], 0);
  EXPECT_LT(indicators[3], 0);
  // The first row's entries end where the second row starts.
  std::uint32_t first = statement->cachedRowOffsets.at(0);
  for (int c = 0; c < 4; ++c) {
    std::uint8_t head[8];
    ASSERT_EQ(statement->rowCache.tmpRead(first, head, sizeof head), NxSuccess);
    std::int16_t indicator = 0;
    std::memcpy(&indicator, head + 2, 2);
    EXPECT_EQ(indicator, 0) << c;
    std::uint32_t size = 0;
    std::memcpy(&size, head + 4, 4);
    first += 8 + size;
  }
  EXPECT_EQ(first, statement->cachedRowOffsets.at(1));
  ASSERT_EQ(statement->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(statement->SQLExecDirect(text("drop table ex_frame"), SQL_NTS), SQL_SUCCESS);
}

}  // namespace

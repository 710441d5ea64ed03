/*
 * Checks how the base connection behaves when a driver adds nothing of its own. A minimal subclass
 * fills in just the required hooks, so calls to the optional ones reach the base class's default
 * bodies. The fixture wraps such a call in standardEntrance and standardExit and then looks at the
 * error list, which separates a failure that posts a record from one that only returns NxFailure.
 * The browse test uses the logging test driver instead, because there the order of hooks matters.
 * The last tests cover the state after construction and what the destructor gives back.
 */
#include "connection/baseconn.h"

#include <gtest/gtest.h>

#include <cstring>

#include "text/nxstring.h"
#include "testdriver/test_driver.h"

namespace {

// A driver that implements only what every driver must: everything else is the framework's.
class PureHooksConnection : public BaseConnection {
 public:
  explicit PureHooksConnection(BaseEnv* env) : BaseConnection(env) {}
  // No statement can be made on this connection; the out parameter is still set to null so that
  // the caller holds no stray pointer.
  NxStatus allocStatement(BaseStatement** statement) override {
    *statement = nullptr;
    return NxFailure;
  }
  std::size_t getDllName(char* text, std::size_t size) override {
    // The terminator is written only if there is room for it, so a size of 0 leaves the buffer
    // untouched.
    if (size > 0) text[0] = '\0';
    return 0;
  }
  NxStatus connectInit(NxValueParser*) override { return NxSuccess; }
  NxStatus connectLogon() override { return NxSuccess; }
  NxStatus setToAllocatedState() override { return NxSuccess; }
  NxStatus connectLogonDialogStart(WinWindow*, std::uint16_t, NxValueParser*) override {
    return NxSuccess;
  }
  std::size_t getDriverResourceStr(std::uint16_t, char* text, std::size_t size) override {
    if (size > 0) text[0] = '\0';
    return 0;
  }
};

class DefaultHooks : public ::testing::Test {
 protected:
  // Runs `body` inside a call and returns the state index of the one record it left, 0 when it
  // left none.
  template <typename Body>
  std::uint16_t postedBy(Body body, NxStatus expected) {
    // Each call starts with an empty error list, which is why the count below can be held to one
    // even when several calls follow each other in a test.
    EXPECT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxSuccess);
    EXPECT_EQ(body(), expected);
    conn.standardExit(SQL_SUCCESS, 0);
    if (conn.m_errorList.count() == 0) return 0;
    EXPECT_EQ(conn.m_errorList.count(), 1u);
    return static_cast<BaseError*>(conn.m_errorList.errorAt(0))->stateIndex();
  }
  // The environment must be declared before the connection: the connection keeps using it, and
  // members are destroyed in reverse order.
  BaseEnv env{OdbcDriverInformix};
  PureHooksConnection conn{&env};
};

// All three refusals post state index 102, which the record's sqlState turns into HYC00. That text
// is read from the record left by the last call.
TEST_F(DefaultHooks, DistributedTransactionsAreRefusedAsNotCapable) {
  EXPECT_EQ(postedBy([&] { return conn.enlistInXa(); }, NxFailure), 102);
  EXPECT_EQ(postedBy([&] { return conn.unEnlistInXa(); }, NxFailure), 102);
  int transaction = 0;
  EXPECT_EQ(postedBy([&] { return conn.enlistInNativeDTC(&transaction); }, NxFailure), 102);
  EXPECT_STREQ(static_cast<BaseError*>(conn.m_errorList.errorAt(0))->sqlState(), "HYC00");
  // The pointers start as non-null dummies, never dereferenced, so that null afterwards proves the
  // call wrote them.
  char* open = reinterpret_cast<char*>(1);
  char* library = reinterpret_cast<char*>(1);
  EXPECT_EQ(conn.getXaStr(&open, &library), NxSuccess);
  EXPECT_EQ(open, nullptr);
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(conn.getWorkerThread(), nullptr);
}

// Here the return value is the only sign of failure, so a caller that wants a diagnostic has to
// post it. Starting a transaction is the exception: with nothing to do, it succeeds.
TEST_F(DefaultHooks, UnhandledOperationsFailWithoutPosting) {
  EXPECT_EQ(postedBy([&] { return conn.endTransaction(0); }, NxFailure), 0);
  EXPECT_EQ(postedBy([&] { return conn.getAskedForInfo(17, nullptr, nullptr); }, NxFailure), 0);
  EXPECT_EQ(postedBy(
                [&] {
                  return conn.expandNativeEscape(nullptr, 0, static_cast<EscapeType>(0),
                                                 static_cast<EscapeFunctionType>(0));
                },
                NxFailure),
            0);
  EXPECT_EQ(postedBy([&] { return conn.startTransaction(); }, NxSuccess), 0);
}

TEST_F(DefaultHooks, EveryFunctionIsSupportedAndNoBinaryTypeIsTakenAsItIs) {
  // The ids range from 0 to 3999, the last one the ODBC 3 bitmap can hold.
  for (std::uint16_t id : {0, 1, 7, 44, 59, 1021, 3999}) {
    std::uint16_t supported = 0;
    EXPECT_EQ(conn.isFunctionSupported(id, &supported), NxSuccess);
    EXPECT_EQ(supported, 1u) << id;
  }
  // A null result pointer is accepted and the answer dropped.
  EXPECT_EQ(conn.isFunctionSupported(7, nullptr), NxSuccess);
  EXPECT_EQ(conn.isBinaryCTypeHandled(SQL_C_CHAR), 0u);
}

TEST_F(DefaultHooks, TheDriverSourcesOfAttributeValuesAreEmpty) {
  // The 7 must become 0: the default source has no dialog, so it can never report a cancel. The
  // output pointer may also be null, as the second call shows.
  std::uint32_t cancelled = 7;
  EXPECT_EQ(conn.initDriverValueParser(nullptr, SQL_DRIVER_NOPROMPT, &cancelled, nullptr),
            NxSuccess);
  EXPECT_EQ(cancelled, 0u);
  EXPECT_EQ(conn.initDriverValueParser(nullptr, 0, nullptr, nullptr), NxSuccess);
  // A null parser together with NxSuccess means that the driver has no values to offer, which is
  // not an error.
  NxValueParser* parser = reinterpret_cast<NxValueParser*>(1);
  EXPECT_EQ(conn.getDriverValueParser(&parser), NxSuccess);
  EXPECT_EQ(parser, nullptr);
  NxString list;
  EXPECT_EQ(conn.modifyBrowse("UID", &list), NxSuccess);
  EXPECT_EQ(list.length(), 0u);
}

// Remembered attributes are replayed in two passes, and the first argument tells which: 0 before
// the logon, 1 after it. Login timeout and packet size shape the logon itself and would come too
// late afterwards; those with 0, 1 have to wait for the session. Only 1061 and 1062 are accepted
// in both passes.
TEST_F(DefaultHooks, RememberedAttributesApplyBeforeOrAfterTheLogonByKind) {
  struct Case {
    SQLINTEGER attribute;
    std::uint32_t beforeLogon, afterLogon;
  };
  const Case cases[] = {{SQL_ATTR_LOGIN_TIMEOUT, 1, 0},
                        {SQL_ATTR_PACKET_SIZE, 1, 0},
                        {SQL_ATTR_TRANSLATE_OPTION, 0, 1},
                        {1061, 1, 1},
                        {1062, 1, 1},
                        {SQL_ATTR_ACCESS_MODE, 0, 1},
                        {SQL_ATTR_TRANSLATE_LIB, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(conn.connectAttrCanBeSetNow(0, c.attribute), c.beforeLogon) << c.attribute;
    EXPECT_EQ(conn.connectAttrCanBeSetNow(1, c.attribute), c.afterLogon) << c.attribute;
  }
}

// The qualified calls run the base class's own processBrowse even if the test connection overrides
// it, while the hooks it calls still go to the test driver and are logged.
TEST(BaseConnectionBrowse, ACompletedLevelLogsOnOnlyAfterTheDriverReadItsAttributes) {
  TestDriver driver;
  TestConnection& conn = driver.connection;
  using Log = std::vector<std::string>;

  // A done level is a whole connect: the post-logon steps run too.
  EXPECT_EQ(conn.BaseConnection::processBrowse(nullptr), NxSuccess);
  EXPECT_EQ(conn.log(), (Log{"connectInit", "connectLogon"}));
  EXPECT_TRUE(conn.isConnected());

  // The logon's failure shows only through what it posted; what it left open is released, so
  // that the level can be tried again.
  conn.m_flags1 &= ~BaseConnFlags1::Connected;
  conn.clearLog();
  conn.answer("connectLogon", NxFailure);
  EXPECT_EQ(conn.BaseConnection::processBrowse(nullptr), NxSuccess);
  EXPECT_EQ(conn.log(), (Log{"connectInit", "connectLogon", "setToAllocatedState"}));
  EXPECT_FALSE(conn.isConnected());

  conn.clearLog();
  // If connectInit fails, the level itself fails: no logon is tried, and nothing has been opened
  // that setToAllocatedState would have to release.
  conn.answer("connectInit", NxFailure);
  EXPECT_EQ(conn.BaseConnection::processBrowse(nullptr), NxFailure);
  EXPECT_EQ(conn.log(), (Log{"connectInit"}));
}

// These values are what an application gets if it sets nothing. NoBrowseInProgress is a negative
// flag, so it must be set, not clear, on a new connection.
TEST(BaseConnection, ANewConnectionStartsAllocatedWithTheFrameworkDefaults) {
  BaseEnv env(OdbcDriverOracle);
  PureHooksConnection conn(&env);
  EXPECT_EQ(conn.threadCapability(), static_cast<std::uint32_t>(ThreadSafe));
  EXPECT_FALSE(conn.isConnected());
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::NoBrowseInProgress, 0u);
  EXPECT_EQ(conn.m_autocommit, 1u);
  EXPECT_EQ(conn.m_loginTimeout, 15u);
  EXPECT_EQ(conn.m_transactionComplete, 1u);
  EXPECT_EQ(conn.m_enlistment, static_cast<std::uint32_t>(BaseNotEnlisted));
  EXPECT_EQ(conn.m_errorList.m_connection, &conn);
  EXPECT_FALSE(conn.m_connectionLock.isDisabled());

  // The diagnostics read the environment's behaviour through the connection.
  EXPECT_FALSE(conn.m_errorList.isOdbc2());
  // The version changes after the connection was built, so the error list must look it up each
  // time and not keep a copy from construction.
  env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  EXPECT_TRUE(conn.m_errorList.isOdbc2());
}

TEST(BaseConnection, TheDestructorFreesTheOwnedTexts) {
  // Leaks would show under the address sanitizer.
  BaseEnv env(OdbcDriverOracle);
  // Allocated by hand so that it can be deleted while the environment still lives and its count
  // can be read afterwards.
  auto* conn = new PureHooksConnection(&env);
  // The connection owns these texts and frees them itself, so they must come from ramAllocStr; a
  // string literal here would be handed to the deallocator.
  conn->m_dataSourceName = ramAllocStr("sales");
  conn->m_userId = ramAllocStr("scott");
  conn->m_password = ramAllocStr("tiger");
  conn->m_dbmsName = ramAllocStr("Oracle");
  delete conn;
  // The destructor also signs the connection off from its environment.
  EXPECT_EQ(env.m_connectionCount, 0u);
}

}  // namespace

// Connection attributes before and after connecting: what is refused when, what is remembered
// and replayed on connect (and what never is), the checks of autocommit, isolation and the
// statement attributes, and translation libraries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connect_fixture.h"

namespace {

SQLPOINTER integer(std::uintptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

class AttrTest : public ConnectTest {
 protected:
  SQLRETURN set(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length = 0) {
    return conn.SQLSetConnectAttr(attribute, value, length);
  }
  SQLUINTEGER get(SQLINTEGER attribute, SQLRETURN expected = SQL_SUCCESS) {
    SQLUINTEGER value = 0xDEAD;
    EXPECT_EQ(conn.SQLGetConnectAttr(attribute, &value, sizeof value, nullptr), expected);
    return value;
  }
  void connectSales() { ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS) << message(1); }
};

TEST_F(AttrTest, BeforeConnectingReadsFindNothingAndSomeWritesAreRefused) {
  EXPECT_EQ(get(SQL_ATTR_AUTOCOMMIT, SQL_NO_DATA), 0xDEADu);
  EXPECT_EQ(set(SQL_ATTR_TRANSLATE_LIB, const_cast<char*>("x"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HY011"}));
  EXPECT_EQ(set(SQL_ATTR_TRANSLATE_OPTION, integer(1)), SQL_ERROR);
  // The Driver Manager's notice of an ANSI application is kept, and refused.
  EXPECT_EQ(set(115, integer(1)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::AnsiApplication, 0u);
  EXPECT_EQ(set(115, integer(0)), SQL_ERROR);
  EXPECT_EQ(conn.m_flags1 & BaseConnFlags1::AnsiApplication, 0u);
  EXPECT_EQ(conn.m_bufferedAttrs.count(), 0u);
}

TEST_F(AttrTest, AttributesSetBeforeConnectingApplyBeforeOrAfterTheLogonByKind) {
  conn.m_flags2 |= BaseConnFlags2::LoginTimeout;
  ASSERT_EQ(set(SQL_ATTR_LOGIN_TIMEOUT, integer(30)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_PACKET_SIZE, integer(8192)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF)), SQL_SUCCESS);
  EXPECT_EQ(conn.m_loginTimeout, 15u);  // only remembered so far
  std::uint32_t timeoutAtLogon = 0, packetAtLogon = 0, autocommitAtLogon = 0;
  conn.onHook("connectLogon", [&] {
    timeoutAtLogon = conn.m_loginTimeout;
    packetAtLogon = conn.m_packetSize;
    autocommitAtLogon = conn.m_autocommit;
  });
  connectSales();
  EXPECT_EQ(timeoutAtLogon, 30u);
  EXPECT_EQ(packetAtLogon, 8192u);
  EXPECT_EQ(autocommitAtLogon, 1u);  // needs the session: applied after the logon
  EXPECT_EQ(get(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(get(SQL_ATTR_LOGIN_TIMEOUT), 30u);

  // Connected: the logon settings can no longer change.
  EXPECT_EQ(set(SQL_ATTR_LOGIN_TIMEOUT, integer(5)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HY011"}));
  EXPECT_EQ(set(SQL_ATTR_PACKET_SIZE, integer(5)), SQL_ERROR);

  // Remembered across a disconnect: the reset restores the defaults, the next connect the values.
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(conn.m_autocommit, 1u);
  EXPECT_EQ(conn.m_loginTimeout, 15u);
  connectSales();
  EXPECT_EQ(timeoutAtLogon, 30u);
  EXPECT_EQ(conn.m_autocommit, static_cast<std::uint32_t>(SQL_AUTOCOMMIT_OFF));
}

TEST_F(AttrTest, AFailedReplayLeavesTwoWarningsAndIsForgotten) {
  // The driver cannot time out connections; before connecting that is not yet checked.
  ASSERT_EQ(set(SQL_ATTR_CONNECTION_TIMEOUT, integer(9)), SQL_SUCCESS);
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS_WITH_INFO);
  EXPECT_TRUE(conn.isConnected());
  std::vector<std::string> found = states();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"HYC00", "IM006"}));
  EXPECT_EQ(conn.m_errorList.getErrorsMix(), ErrorsMixWarnings);
  EXPECT_EQ(conn.m_bufferedAttrs.count(), 0u);

  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  connectSales();  // nothing left to replay
}

TEST_F(AttrTest, AutocommitOnCommitsAnOpenTransaction) {
  connectSales();
  ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF)), SQL_SUCCESS);
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  // The same value changes nothing.
  ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF)), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("commit"), 0);

  EXPECT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_ON)), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(), (std::vector<std::string>{"01000"}));
  EXPECT_EQ(conn.calls("commit"), 1);
  EXPECT_EQ(conn.m_flags1 & BaseConnFlags1::LocalTransactionOpen, 0u);
  EXPECT_EQ(get(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));

  // A failing commit keeps autocommit off.
  ASSERT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF)), SQL_SUCCESS);
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  conn.answer("commit", NxFailure);
  EXPECT_EQ(set(SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_ON)), SQL_ERROR);
  EXPECT_EQ(get(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
}

TEST_F(AttrTest, IsolationMustBeOfferedAndOutsideATransaction) {
  connectSales();
  EXPECT_EQ(get(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, integer(SQL_TXN_READ_UNCOMMITTED)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, integer(SQL_TXN_SERIALIZABLE)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HY011"}));
  conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
  EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, integer(SQL_TXN_SERIALIZABLE)), SQL_SUCCESS);
  EXPECT_EQ(get(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
}

TEST_F(AttrTest, StatementAttributesAtConnectionLevelAreCheckedAndBounded) {
  ASSERT_EQ(driverConnect("DSN=sales;MRS=5"), SQL_SUCCESS);
  // The maximum itself is taken as it is; one above it is lowered to it with 01S02.
  struct RowsetCase {
    SQLULEN value;
    SQLRETURN rc;
    SQLULEN stored;
  };
  for (const RowsetCase& c :
       {RowsetCase{5, SQL_SUCCESS, 5}, RowsetCase{6, SQL_SUCCESS_WITH_INFO, 5},
        RowsetCase{9, SQL_SUCCESS_WITH_INFO, 5}, RowsetCase{3, SQL_SUCCESS, 3}}) {
    SCOPED_TRACE(c.value);
    conn.m_stmtOptions.rowsetSize = 1;
    EXPECT_EQ(set(SQL_ROWSET_SIZE, integer(c.value)), c.rc);
    EXPECT_EQ(states(),
              c.rc == SQL_SUCCESS ? std::vector<std::string>{} : std::vector<std::string>{"01S02"});
    EXPECT_EQ(conn.m_stmtOptions.rowsetSize, c.stored);
  }
  // Values are SQLULEN: a 64-bit maximum rows survives.
  EXPECT_EQ(set(SQL_MAX_ROWS, integer(UINT64_C(0x100000001))), SQL_SUCCESS);
  EXPECT_EQ(conn.m_stmtOptions.maxRows, UINT64_C(0x100000001));
  // Not supported by the driver, or no statement attribute.
  EXPECT_EQ(set(SQL_QUERY_TIMEOUT, integer(5)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
  EXPECT_EQ(set(SQL_USE_BOOKMARKS, integer(1)), SQL_ERROR);
  EXPECT_EQ(set(15, integer(1)), SQL_ERROR);
  conn.m_flags2 |= BaseConnFlags2::QueryTimeout;
  EXPECT_EQ(set(SQL_QUERY_TIMEOUT, integer(5)), SQL_SUCCESS);
  EXPECT_EQ(set(SQL_ATTR_METADATA_ID, integer(1)), SQL_SUCCESS);
  EXPECT_EQ(conn.m_stmtOptions.getOption(SQL_ATTR_METADATA_ID), 1u);
}

TEST_F(AttrTest, DistributedTransactionsAreNeverReplayed) {
  conn.m_flags1 |= BaseConnFlags1::NativeDtc;
  connectSales();
  int transaction = 0;
  ASSERT_EQ(set(1207, &transaction), SQL_SUCCESS);
  EXPECT_EQ(conn.lastTransaction, &transaction);
  EXPECT_EQ(conn.calls("enlistInNativeDTC"), 1);
  EXPECT_EQ(conn.m_bufferedAttrs.count(), 0u);
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  connectSales();
  EXPECT_EQ(conn.calls("enlistInNativeDTC"), 1);  // the stale transaction is not handed again
  // Without either DTC capability: not supported.
  conn.m_flags1 &= ~BaseConnFlags1::NativeDtc;
  EXPECT_EQ(set(1207, &transaction), SQL_ERROR);
  EXPECT_EQ(set(1208, integer(1)), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
}

TEST_F(AttrTest, HandlesAreReadBackPointerSized) {
  connectSales();
  auto* window = reinterpret_cast<WinWindow*>(UINT64_C(0x7F0012345678));
  ASSERT_EQ(set(SQL_ATTR_QUIET_MODE, window), SQL_SUCCESS);
  SQLPOINTER back = nullptr;
  SQLINTEGER length = 0;
  ASSERT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_QUIET_MODE, &back, sizeof back, &length), SQL_SUCCESS);
  EXPECT_EQ(back, window);
  EXPECT_EQ(length, static_cast<SQLINTEGER>(sizeof(SQLPOINTER)));
  EXPECT_EQ(conn.m_flags1 & BaseConnFlags1::QuietMode, 0u);
  ASSERT_EQ(set(SQL_ATTR_QUIET_MODE, nullptr), SQL_SUCCESS);
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::QuietMode, 0u);
  // A value the application does not want is read and dropped.
  EXPECT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(get(SQL_ATTR_CONNECTION_DEAD), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
  conn.markConnectionDead();
  EXPECT_EQ(get(SQL_ATTR_CONNECTION_DEAD), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
  EXPECT_EQ(get(4242, SQL_ERROR), 0xDEADu);
}

TEST_F(AttrTest, TextAttributesNeedAValidLength) {
  connectSales();
  EXPECT_EQ(set(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("db"), -7), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HY090"}));
  // The framework has no catalogs of its own: the driver's attribute.
  EXPECT_EQ(set(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("db"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
  // WorkArounds 0x800000 with no catalogs: an empty name.
  conn.m_workArounds = 0x800000;
  char name[8] = "xxxxxxx";
  SQLINTEGER length = -1;
  ASSERT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(length, 0);
}

#ifdef DRVBASE_TEST_TRANSLATOR
TEST_F(AttrTest, TheDataSourcesTranslationLibraryConvertsBothWays) {
  ASSERT_EQ(driverConnect("DSN=translated"), SQL_SUCCESS) << message(1);
  EXPECT_EQ(conn.m_translationOption, 7u);
  char text[] = "Hello";
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(conn.toDriver(SQL_CHAR, text, 5), NxSuccess);
  EXPECT_STREQ(text, "HELLO");
  char out[4] = {};
  SQLINTEGER outLength = 0;
  EXPECT_EQ(conn.toDataSource(SQL_CHAR, "ABC", 3, out, 3, &outLength), NxSuccess);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(outLength, 3);
  conn.m_translationOption = 99;  // the library reports a failure
  EXPECT_EQ(conn.toDriver(SQL_CHAR, text, 5), NxFailure);
  conn.m_translationOption = 98;  // the library changes the length in place
  EXPECT_EQ(conn.toDriver(SQL_CHAR, text, 5), NxFailure);
  conn.standardExit(SQL_ERROR, 0);
  EXPECT_EQ(states(), (std::vector<std::string>{"HY000", "HY000"}));
  EXPECT_NE(message(1).find("no translation today"), std::string::npos) << message(1);

  // The library's file name, cut to a short buffer with its full length.
  char path[512] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_TRANSLATE_LIB, path, sizeof path, &length),
            SQL_SUCCESS);
  EXPECT_EQ(std::string(path), std::string(DRVBASE_TEST_TRANSLATOR));
  char shortPath[4];
  ASSERT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_TRANSLATE_LIB, shortPath, sizeof shortPath, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(DRVBASE_TEST_TRANSLATOR)));
  EXPECT_EQ(std::strlen(shortPath), 3u);
  // A buffer exactly as long as the name has no room for the terminator: 01004, the name less
  // its last character, and nothing written past the buffer.
  const std::string name = DRVBASE_TEST_TRANSLATOR;
  Guarded exact(name.size());
  ASSERT_EQ(conn.SQLGetConnectAttr(SQL_ATTR_TRANSLATE_LIB, exact.data(),
                                   static_cast<SQLINTEGER>(name.size()), &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(), (std::vector<std::string>{"01004"}));
  EXPECT_TRUE(exact.guardsIntact());
  EXPECT_EQ(std::string(exact.text()), name.substr(0, name.size() - 1));
  EXPECT_EQ(length, static_cast<SQLINTEGER>(name.size()));

  // An empty name unloads it; without a library the copies are plain (and cut with a warning).
  ASSERT_EQ(set(SQL_ATTR_TRANSLATE_LIB, const_cast<char*>(""), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(conn.m_translationLibrary, nullptr);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(conn.toDataSource(SQL_CHAR, "ABCD", 4, out, 3, &outLength), NxSuccess);
  EXPECT_EQ(conn.toDriver(SQL_CHAR, text, 5), NxSuccess);
  conn.standardExit(SQL_SUCCESS, 0);
  EXPECT_EQ(std::string(out, 3), "ABC");
  EXPECT_EQ(outLength, 3);
  EXPECT_EQ(states(), (std::vector<std::string>{"01004"}));
}
#endif

TEST_F(AttrTest, AMissingTranslationLibraryFailsTheConnect) {
  EXPECT_EQ(driverConnect("DSN=missinglib"), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"IM009"}));
  EXPECT_FALSE(conn.isConnected());
  connectSales();
  EXPECT_EQ(set(SQL_ATTR_TRANSLATE_LIB, const_cast<char*>("/nonexistent/x.so"), SQL_NTS),
            SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"IM009"}));
}

}  // namespace

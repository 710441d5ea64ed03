// Connecting and disconnecting: data source or driver, the output connection string, unused
// attributes, failed logons, disconnect inside a transaction, SQLGetFunctions and the cursor
// capability masks filled after logon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Values missing from the string are filled from the data source, and the user id and password
// found there are added to the output string. The server is also taken from the data source but
// stays out of that string. The flags and serverSource record where a value came from, so a
// changed lookup order shows up here even when the values happen to agree.
TEST_F(ConnectTest, ADataSourceSuppliesTheValuesTheStringLacks) {
  std::string out;
  ASSERT_EQ(driverConnect("DSN=sales", &out), SQL_SUCCESS) << message(1);
  EXPECT_TRUE(conn.isConnected());
  EXPECT_STREQ(conn.m_dataSourceName, "sales");
  EXPECT_STREQ(conn.m_userId, "scott");
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::UserIdFromDataSource, 0u);
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::PasswordFromDataSource, 0u);
  EXPECT_EQ(conn.server, "dsnhost");
  EXPECT_EQ(conn.serverSource, BaseFromDataSource);
  EXPECT_EQ(conn.m_maxRowsetSize, 77u);
  EXPECT_EQ(out, "DSN=sales;UID=scott;PWD=tiger");
  // The post-logon steps read the driver's answers.
  EXPECT_EQ(conn.m_txnIsolation, static_cast<std::uint32_t>(SQL_TXN_READ_COMMITTED));
  EXPECT_STREQ(conn.m_dbmsName, "TST");
  // The order is part of the contract: connectInit takes the attributes first, the dialog hook
  // gets its turn next, and connectLogon runs last, when the values are final. The entrance and
  // exit hooks enclose all three.
  EXPECT_EQ(conn.log(), (Log{"driverStandardEntrance", "connectInit", "connectLogonDialogStart",
                             "connectLogon", "driverStandardExit"}));
}

// With no DSN key the connect must not fall back to any data source, so the server comes from the
// driver's built-in default and is marked BaseFromDefault.
TEST_F(ConnectTest, ADriverWithoutDataSourceReadsNoDataSource) {
  std::string out;
  // The braces around Test Driver are read as quoting and do not come back in the output: a space
  // inside a value needs none, unlike a separator, a brace or a space at either end.
  ASSERT_EQ(driverConnect("DRIVER={Test Driver};UID=a;PWD=b", &out), SQL_SUCCESS) << message(1);
  EXPECT_EQ(conn.m_dataSourceName, nullptr);
  EXPECT_EQ(conn.server, "localhost");
  EXPECT_EQ(conn.serverSource, BaseFromDefault);
  // No "DSN" goes out, and DRIVER counts as used.
  EXPECT_EQ(out, "DRIVER=Test Driver;UID=a;PWD=b");
}

// The name the application gave is replaced, not just supplemented: the connection, the server and
// the output string all speak of Default afterwards.
TEST_F(ConnectTest, ADataSourceWithoutDriverKeyBecomesTheDefaultDataSource) {
  std::string out;
  ASSERT_EQ(driverConnect("DSN=nodriver;UID=a;PWD=b", &out), SQL_SUCCESS) << message(1);
  EXPECT_STREQ(conn.m_dataSourceName, "Default");
  EXPECT_EQ(conn.server, "defaulthost");
  EXPECT_EQ(out, "DSN=Default;UID=a;PWD=b");
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  // A null name passed to SQLConnect ends at the same data source. The disconnect before it is
  // needed because the same connection object is used again.
  ASSERT_EQ(connect(nullptr, "a", "b"), SQL_SUCCESS);
  EXPECT_STREQ(conn.m_dataSourceName, "Default");
}

// An unknown key does not fail the connect; it leaves one 01S00 record for each such attribute.
// The messages quote the key and leave out the value, since a misspelt password key would
// otherwise put the password into the diagnostics.
TEST_F(ConnectTest, UnusedAttributesAreWarnedAboutByKeyOnly) {
  ASSERT_EQ(driverConnect("DSN=sales;Colour=blue;Secret={s3cr;et}"), SQL_SUCCESS_WITH_INFO);
  EXPECT_TRUE(conn.isConnected());
  // Two records, not three: the semicolon inside {s3cr;et} belongs to the value and starts no new
  // attribute.
  ASSERT_EQ(states(), (std::vector<std::string>{"01S00", "01S00"}));
  EXPECT_NE(message(1).find("\"Colour\""), std::string::npos) << message(1);
  EXPECT_NE(message(2).find("\"Secret\""), std::string::npos) << message(2);
  EXPECT_EQ(message(1).find("blue"), std::string::npos);
  EXPECT_EQ(message(2).find("s3cr"), std::string::npos);
}

// Explicit arguments win over the data source, and the two FromDataSource flags must then stay
// clear.
TEST_F(ConnectTest, SQLConnectArgumentsComeBeforeTheDataSource) {
  ASSERT_EQ(connect("sales", "bob", "pw"), SQL_SUCCESS);
  EXPECT_STREQ(conn.m_userId, "bob");
  EXPECT_STREQ(conn.m_password, "pw");
  EXPECT_EQ(conn.m_flags1 &
                (BaseConnFlags1::UserIdFromDataSource | BaseConnFlags1::PasswordFromDataSource),
            0u);
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  // Without arguments the same connection now takes scott from the data source, which shows that
  // bob did not outlive the disconnect.
  ASSERT_EQ(connect("sales"), SQL_SUCCESS);
  EXPECT_STREQ(conn.m_userId, "scott");
  // SQLConnect has no string: no prompt is ever considered.
  EXPECT_EQ(conn.calls("connectLogonDialogStart"), 0);
}

// Whatever step fails, the connection must end as if it had never been tried: not connected, the
// owned texts freed and reset to null, and setToAllocatedState called exactly once.
TEST_F(ConnectTest, EveryFailingConnectLeavesTheConnectionAllocated) {
  struct Case {
    const char* what;
    std::string in;
    // Null when the framework itself finds the fault while reading the string or the data source,
    // so that no hook has to be told to fail.
    const char* failingHook;
  };
  // The cases cover both sides of the logon. 12x must be refused as a whole and not read as 12,
  // and UID with LogonID gives one attribute twice under its short and its long key.
  const Case cases[] = {
      {"logon", "DSN=sales", "connectLogon"},
      {"driver attributes", "DSN=sales", "connectInit"},
      {"bad number in the data source", "DSN=badnumber;UID=a;PWD=b", nullptr},
      {"bad number in the string", "DSN=sales;WA=12x", nullptr},
      {"both keys of one attribute", "DSN=sales;UID=a;LogonID=b", nullptr},
      {"syntax", "DSN=sales;=x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new driver for each case keeps the hook counts at zero and the prepared failures apart.
    // The local conn hides the fixture's member of the same name.
    TestDriver fresh;
    TestConnection& conn = fresh.connection;
    if (c.failingHook != nullptr) conn.answer(c.failingHook, NxFailure);
    SQLCHAR out[64];
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        conn.SQLDriverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(c.in.c_str())),
                              SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
        SQL_ERROR);
    EXPECT_FALSE(conn.isConnected());
    EXPECT_EQ(conn.m_dataSourceName, nullptr);
    EXPECT_EQ(conn.m_userId, nullptr);
    EXPECT_EQ(conn.m_password, nullptr);
    EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
    // A hook that merely returns NxFailure may have posted nothing, so a record is demanded only
    // where the framework detected the error.
    if (c.failingHook == nullptr) {
      EXPECT_GE(conn.m_errorList.recordCount(), 1);
    }
  }
}

// The output string must be usable as the input of a later connect, so each value has to parse
// back to the same text, and keys keep their order and, but for the workaround, their spelling.
TEST_F(ConnectTest, TheOutputStringKeepsEveryValueIntact) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In the last case WA=2048 is 0x800. SRV=db=1 is split at its first equals sign, so the value is
  // db=1 and returns in braces. The key db is matched without regard to case and becomes DATABASE,
  // while ;DB=z inside the braced password is left alone.
  const Case cases[] = {
      // Values that hold separators or braces come back braced.
      {"DRIVER=x;UID=a;PWD={p;w}}d}", "DRIVER=x;UID=a;PWD={p;w}}d}"},
      // White space at either end of a value is kept by braces: unbraced, a parser would drop it.
      {"DRIVER=x;UID=a;PWD={b }", "DRIVER=x;UID=a;PWD={b }"},
      {"DRIVER=x;UID=a;PWD={ b}", "DRIVER=x;UID=a;PWD={ b}"},
      // The long key is replaced under its own spelling.
      {"DRIVER=x;LogonID=a;Password=b", "DRIVER=x;LogonID=a;Password=b"},
      // WorkArounds2 0x20: a password without a data source gets "DSN=Default".
      {"DRIVER=x;UID=a;PWD=b;WA2=32", "DRIVER=x;UID=a;PWD=b;WA2=32;DSN=Default"},
      // WorkArounds 0x800: the key DB becomes DATABASE; values are never touched.
      {"DRIVER=x;UID=a;PWD={;DB=z};SRV=db=1;db=mine;WA=2048",
       "DRIVER=x;UID=a;PWD={;DB=z};SRV={db=1};DATABASE=mine;WA=2048"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TestDriver fresh;
    SQLCHAR out[256];
    SQLSMALLINT length = 0;
    SQLRETURN rc = fresh.connection.SQLDriverConnect(
        nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(c.in.c_str())), SQL_NTS, out,
        sizeof out, &length, SQL_DRIVER_NOPROMPT);
    // Either success code will do, because these cases are about the text alone.
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
    EXPECT_EQ(reinterpret_cast<char*>(out), c.out);
    // The reported length leaves out the terminator.
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.out.size()));
  }
}

// Truncation is only a warning: the logon has already succeeded, so the connection stays open and
// the application can learn the needed size from the length.
TEST_F(ConnectTest, AShortOutputBufferCutsTheStringWithAWarning) {
  SQLCHAR out[10];
  SQLSMALLINT length = 0;
  SQLCHAR in[] = "DSN=sales";
  EXPECT_EQ(
      conn.SQLDriverConnect(nullptr, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
      SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(), (std::vector<std::string>{"01004"}));
  // The length is that of the uncut string: 9 for DSN=sales, 10 for ;UID=scott and 10 for
  // ;PWD=tiger. Ten bytes hold nine characters and the terminator, so the cut falls right after
  // sales.
  EXPECT_EQ(length, 29);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "DSN=sales");
  EXPECT_TRUE(conn.isConnected());
}

// The transaction check has to come before any release. A refused disconnect calls no
// setToAllocatedState, so the application can still end its transaction and try again.
TEST_F(ConnectTest, DisconnectInsideATransactionIsRefusedAndKeepsTheConnection) {
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  EXPECT_EQ(conn.SQLDisconnect(), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"25000"}));
  EXPECT_TRUE(conn.isConnected());
  EXPECT_EQ(conn.calls("setToAllocatedState"), 0);

  conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_FALSE(conn.isConnected());
  EXPECT_EQ(conn.m_userId, nullptr);
  EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
}

// The open transaction would normally cause the 25000 refusal, but on a dead connection it can no
// longer be ended, and refusing would leave the application unable to release the connection.
TEST_F(ConnectTest, ADeadConnectionDisconnectsWithItsTransactionAndComesBackAlive) {
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  conn.markConnectionDead();  // what the driver does when a call finds the server gone
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_FALSE(conn.isConnected());
  EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
  // Nothing of the lost session survives the reset: no open transaction, no dead mark.
  EXPECT_EQ(conn.m_flags1 & BaseConnFlags1::LocalTransactionOpen, 0u);
  EXPECT_FALSE(conn.isConnectionDead());
  // A second full cycle proves that the reset object is usable again, not merely that its flags
  // look right.
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

// With 0x1000 set, both calls succeed without running a single hook; even the entrance and exit
// hooks are absent from the log. The input string is handed back as it came, with no password
// added.
TEST_F(ConnectTest, ASharedConnectionConnectsAndDisconnectsAtOnce) {
  conn.m_workArounds = 0x1000;
  SQLCHAR in[] = "DSN=sales;UID=a";
  SQLCHAR out[8];
  SQLSMALLINT length = 0;
  EXPECT_EQ(
      conn.SQLDriverConnect(nullptr, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
      SQL_SUCCESS);
  // Eight bytes take seven characters and the terminator. Unlike the normal path, the cut here
  // gives plain SQL_SUCCESS without 01004, and the length is still the full 15.
  EXPECT_STREQ(reinterpret_cast<char*>(out), "DSN=sal");
  EXPECT_EQ(length, 15);
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(conn.log(), Log{});
}

// The three forms of the call, bitmap, 100-entry array and single id, must agree, since each is
// built from the driver's answer for the ids concerned. None of them needs a connection.
TEST_F(ConnectTest, SQLGetFunctionsAsksTheDriverForEveryId) {
  SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
  for (SQLUSMALLINT word : words) EXPECT_EQ(word, 0xFFFF);

  const std::vector<std::uint16_t> some = {SQL_API_SQLCONNECT, SQL_API_SQLGETINFO, 1003};
  conn.supportedFunctions = &some;
  // The words still hold 0xFFFF from the first call, so the bits for unsupported functions are
  // clear only if the call resets them. Id 1003 is bit 11 of word 62, as 62 * 16 + 11 = 1003.
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
  for (int id = 0; id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++id) {
    bool expected = id == SQL_API_SQLCONNECT || id == SQL_API_SQLGETINFO || id == 1003;
    EXPECT_EQ(SQL_FUNC_EXISTS(words, id), expected ? SQL_TRUE : SQL_FALSE) << id;
  }
  // This older form has room for ids 0 to 99 only, so 1003 cannot appear in it.
  SQLUSMALLINT entries[100];
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_ALL_FUNCTIONS, entries), SQL_SUCCESS);
  EXPECT_EQ(entries[SQL_API_SQLCONNECT], SQL_TRUE);
  EXPECT_EQ(entries[SQL_API_SQLFETCH], SQL_FALSE);
  // Starting from 7, neither SQL_TRUE nor SQL_FALSE, shows that the answer is really written.
  SQLUSMALLINT one = 7;
  ASSERT_EQ(conn.SQLGetFunctions(1003, &one), SQL_SUCCESS);
  EXPECT_EQ(one, SQL_TRUE);
  EXPECT_EQ(conn.SQLGetFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, nullptr), SQL_SUCCESS);

  // WorkArounds 0x400 hides SQLExtendedFetch in every form, and only it.
  conn.supportedFunctions = nullptr;
  conn.m_workArounds = 0x400;
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_SQLEXTENDEDFETCH, &one), SQL_SUCCESS);
  EXPECT_EQ(one, SQL_FALSE);
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_ALL_FUNCTIONS, entries), SQL_SUCCESS);
  EXPECT_EQ(entries[SQL_API_SQLEXTENDEDFETCH], SQL_FALSE);
  // The neighbouring id guards against an index that is off by one.
  EXPECT_EQ(entries[SQL_API_SQLEXTENDEDFETCH - 1], SQL_TRUE);
  ASSERT_EQ(conn.SQLGetFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
  for (int id = 0; id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++id) {
    EXPECT_EQ(SQL_FUNC_EXISTS(words, id), id == SQL_API_SQLEXTENDEDFETCH ? SQL_FALSE : SQL_TRUE)
        << id;
  }
}

// Each case feeds chosen SQLGetInfo answers to a fresh connection and checks the masks worked out
// during the connect.
TEST_F(ConnectTest, TheCursorMasksComeFromTheCursorAttributeAnswers) {
  struct Case {
    const char* what;
    std::uint32_t dynamic1, static1, static2, forward1;
    bool emulateStatic;
    const char* readOnly;
    std::uint32_t dynamicMask, staticMask, forwardMask;
  };
  // The second and fourth cases differ only in the read-only answer: Y lowers the static mask from
  // 0x3E0041 to 0x41 and the forward-only mask from 0x700000 to 0x400000. In the third, the static
  // mask is filled although static1 is 0, because emulation is on.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, false, "N", 0, 0, 0},
      {"static update and bookmarks", 0, SQL_CA1_POS_UPDATE | SQL_CA1_BOOKMARK, 0, SQL_CA1_NEXT,
       false, "N", 0, 0x3E0041, 0x700000},
      {"emulated static cursor with row count", 0, 0, SQL_CA2_CRC_EXACT, SQL_CA1_NEXT, true, "N", 0,
       0xFF0200, 0x700000},
      {"read-only data source", 0, SQL_CA1_POS_UPDATE | SQL_CA1_BOOKMARK, 0, SQL_CA1_NEXT, false,
       "Y", 0, 0x41, 0x400000},
      {"locks on a dynamic cursor, bookmarks forward only",
       SQL_CA1_LOCK_EXCLUSIVE | SQL_CA1_LOCK_UNLOCK | SQL_CA1_LOCK_NO_CHANGE, 0, 0,
       SQL_CA1_BOOKMARK | SQL_CA1_BULK_ADD | SQL_CA1_LOCK_EXCLUSIVE, false, "N", 0x5F01A0, 0,
       0x2000D0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BaseInfoEntry entries[] = {
        baseInfoText(SQL_DATA_SOURCE_READ_ONLY, c.readOnly),
        baseInfoNumber32(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, c.dynamic1),
        baseInfoNumber32(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
        baseInfoNumber32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, c.forward1),
        baseInfoNumber32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
        baseInfoNumber32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
        baseInfoNumber32(SQL_STATIC_CURSOR_ATTRIBUTES1, c.static1),
        baseInfoNumber32(SQL_STATIC_CURSOR_ATTRIBUTES2, c.static2)};
    // The leading 8 is the number of entries and must change with them. The table is declared
    // before the driver so that it outlives the connection pointing to it.
    const BaseInfoTable table = {8, &testDriverInfoTable(), entries};
    TestDriver fresh;
    fresh.connection.m_infoTable = &table;
    // Both the table and this flag must be in place before the connect, which is when the masks
    // are computed.
    if (c.emulateStatic) fresh.connection.m_flags2 |= BaseConnFlags2::EmulateStaticCursor;
    SQLCHAR in[] = "DRIVER=x;UID=a;PWD=b";
    ASSERT_EQ(fresh.connection.SQLDriverConnect(nullptr, in, SQL_NTS, nullptr, 0, nullptr,
                                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_EQ(fresh.connection.m_dynamicCursorMask, c.dynamicMask);
    EXPECT_EQ(fresh.connection.m_staticCursorMask, c.staticMask);
    EXPECT_EQ(fresh.connection.m_keysetCursorMask, 0u);
    EXPECT_EQ(fresh.connection.m_forwardOnlyCursorMask, c.forwardMask);
  }
}

// The default is worked out anew at each connect, so every change of version or capability is made
// while disconnected.
TEST_F(ConnectTest, TheDefaultConcurrencyFollowsTheApplicationsOdbcVersion) {
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  EXPECT_EQ(conn.m_stmtOptions.concurrency, static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY));
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);

  driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  EXPECT_EQ(conn.m_stmtOptions.concurrency, static_cast<SQLULEN>(SQL_CONCUR_VALUES));
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  // The environment is still at ODBC 2 here; the positioned update capability alone moves the
  // default from SQL_CONCUR_VALUES to SQL_CONCUR_LOCK.
  conn.m_flags1 |= BaseConnFlags1::PositionedUpdate;
  ASSERT_EQ(driverConnect("DSN=sales"), SQL_SUCCESS);
  EXPECT_EQ(conn.m_stmtOptions.concurrency, static_cast<SQLULEN>(SQL_CONCUR_LOCK));
}

}  // namespace

// SQLBrowseConnect over a two-level connect-attribute table: the prompts of each level, the
// completed string, a changed accepted value, a failed level, the password settings, the output
// buffer, and a browse ended by a failure or by SQLDisconnect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect_fixture.h"

namespace {

// Level 1: a server and a logon id (required), a choice list (optional), the password
// (required). Level 2: a database without a short name (required) and a check box (optional).
// A row that is never asked.
const BaseConnectAttr kRows[] = {
    {"Server", 300, 0, nullptr, "SRV", 1, 0, nullptr, 80},
    {"LogonID", 301, 0, nullptr, "UID", 1, 0, nullptr, 30},
    {"Mode", 302, 4, "fast,safe", "MODE", 1, 1, "fast", 0},
    {"Database", 303, 0, nullptr, "", 2, 0, nullptr, 30},
    {"Trace", 304, 2, "1", "TR", 2, 1, "0", 0},
    {"Description", 305, 0, nullptr, "", 0, 1, nullptr, 80},
};
constexpr const char* kLevel1 = "SRV:Server=?;UID:LogonID=?;*MODE:Mode={fast,safe};PWD:Password=?;";
constexpr const char* kLevel2 = "Database=?;*TR:Trace=?;";

class Browse : public ConnectTest {
 protected:
  Browse() {
    conn.m_connectAttrs = kRows;
    conn.m_connectAttrCount = sizeof kRows / sizeof kRows[0];
    conn.m_askPassword = 1;
    conn.m_passwordRequired = 1;
    conn.m_passwordBrowseLevel = 1;
  }
  // One browse call with a 1024-byte buffer; the text comes back in *out.
  SQLRETURN browse(const char* in, std::string* out = nullptr) {
    SQLCHAR buffer[1024] = {};
    SQLSMALLINT length = -1;
    SQLRETURN rc = conn.SQLBrowseConnect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(in)), SQL_NTS,
                                         buffer, sizeof buffer, &length);
    const std::string text = reinterpret_cast<char*>(buffer);
    if (rc != SQL_ERROR) {
      EXPECT_EQ(length, static_cast<SQLSMALLINT>(text.size())) << in;
    }
    if (out != nullptr) *out = text;
    return rc;
  }
  // The levels processBrowse ran.
  std::vector<std::uint16_t> levels() {
    std::vector<std::uint16_t> found;
    for (auto& level : conn.browsedLevels) found.push_back(level.first);
    return found;
  }
  bool browsing() { return (conn.m_flags1 & BaseConnFlags1::NoBrowseInProgress) == 0; }
  using Levels = std::vector<std::uint16_t>;
  using States = std::vector<std::string>;
};

TEST_F(Browse, EachLevelPromptsForWhatItStillNeedsUntilTheConnectionIsMade) {
  struct Step {
    const char* in;
    SQLRETURN rc;
    const char* out;
    Levels levels;  // processBrowse so far
  };
  const Step steps[] = {
      // Only the data source: the first level's prompt, nothing run.
      {"DSN=sales", SQL_NEED_DATA, kLevel1, {}},
      // Part of the level: what is missing, the password included (the level is not tried
      // without it).
      {"SRV=h1;LogonID=u", SQL_NEED_DATA, "*MODE:Mode={fast,safe};PWD:Password=?;", {}},
      // The level is done: its work runs, the next level's prompt comes.
      {"PWD=secret", SQL_NEED_DATA, kLevel2, {1}},
      // The last level: the completed string, the data source at its end.
      {"Database=db1", SQL_SUCCESS, "SRV=h1;UID=u;PWD=secret;Database=db1;DSN=sales;", {1, 2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.in);
    std::string out;
    EXPECT_EQ(browse(step.in, &out), step.rc);
    EXPECT_EQ(out, step.out);
    EXPECT_EQ(levels(), step.levels);
    EXPECT_EQ(states(), States{});
  }
  EXPECT_TRUE(conn.isConnected());
  EXPECT_FALSE(browsing());
  // The first level's work saw its values, and the framework read its own from them.
  EXPECT_EQ(conn.browsedLevels[0].second, "SRV=h1;UID=u;PWD=secret");
  EXPECT_EQ(conn.server, "h1");
  EXPECT_STREQ(conn.m_userId, "u");
  EXPECT_STREQ(conn.m_dataSourceName, "sales");
  EXPECT_EQ(conn.calls("connectLogon"), 1);
  // Every row not yet known asks the driver for its list, by short name or else long name.
  EXPECT_GE(conn.calls("modifyBrowse Database"), 1);
  EXPECT_EQ(conn.calls("modifyBrowse Description"), 0);
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, AnEmptyFirstCallListsTheFirstLevelAndValuesOfLaterLevelsAreKept) {
  std::string out;
  EXPECT_EQ(browse("", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, kLevel1);
  EXPECT_TRUE(browsing());
  EXPECT_STREQ(conn.m_dataSourceName, "Default");
  // Values of a later level given early are kept; the level asks nothing more and the browse
  // completes. The attribute no row names goes through as it is.
  EXPECT_EQ(browse("UID=u;SRV=h;PWD=p;Database=d;X_OPT=1;MODE=safe", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, "*TR:Trace=?;");
  EXPECT_EQ(levels(), (Levels{1}));
  // A level that only offers options is done by the next call, whatever it gives.
  EXPECT_EQ(browse("", &out), SQL_SUCCESS);
  EXPECT_EQ(out, "SRV=h;UID=u;MODE=safe;Database=d;PWD=p;X_OPT=1;DSN=Default;");
  EXPECT_EQ(levels(), (Levels{1, 2}));
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, AChangedAcceptedValueWarnsAndAsksTheSameAgain) {
  ASSERT_EQ(browse("SRV=h1;UID=u;PWD=p"), SQL_NEED_DATA);
  std::string out;
  // Another server once the first level stands: nothing moves, not even the new database.
  EXPECT_EQ(browse("SRV=h2;Database=db", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, kLevel2);
  EXPECT_EQ(states(), States{"01S00"});
  EXPECT_EQ(levels(), (Levels{1}));
  // The accepted value repeated as it was is fine.
  EXPECT_EQ(browse("Server=h1;Database=db", &out), SQL_SUCCESS);
  EXPECT_EQ(out, "SRV=h1;UID=u;PWD=p;Database=db;DSN=Default;");
  EXPECT_EQ(states(), States{});
  EXPECT_EQ(conn.server, "h1");
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, AFailedLogonIsReportedAsWarningsAndTheLevelIsAskedAgain) {
  conn.answer("connectLogon", NxFailure);
  conn.onHook("connectLogon", [] { addOdbcError(46, 6013); });
  std::string out;
  EXPECT_EQ(browse("SRV=h;UID=u;PWD=wrong", &out), SQL_NEED_DATA);
  // The whole level again: none of its values was kept.
  EXPECT_EQ(out, kLevel1);
  EXPECT_EQ(states(), States{"28000"});
  EXPECT_EQ(conn.m_errorList.getErrorsMix(), ErrorsMixWarnings);
  EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
  EXPECT_FALSE(conn.isConnected());
  EXPECT_TRUE(browsing());

  conn.answer("connectLogon", NxSuccess);
  conn.onHook("connectLogon", [] {});
  EXPECT_EQ(browse("SRV=h;UID=u;PWD=right", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, kLevel2);
  EXPECT_EQ(browse("Database=d", &out), SQL_SUCCESS);
  EXPECT_EQ(out, "SRV=h;UID=u;PWD=right;Database=d;DSN=Default;");
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, ThePromptTakesTheDriversListsAndTheOptionalPassword) {
  conn.m_passwordRequired = 0;
  conn.browseLists["MODE"] = "{fast,safe,slow}";
  conn.browseLists["SRV"] = "{red,blue}";
  std::string out;
  EXPECT_EQ(browse("DSN=sales", &out), SQL_NEED_DATA);
  EXPECT_EQ(out,
            "SRV:Server={red,blue};UID:LogonID=?;*MODE:Mode={fast,safe,slow};*PWD:Password=?;");
  // Without a required password the level is done with the two values alone.
  EXPECT_EQ(browse("SRV=red;UID=u", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, kLevel2);
  EXPECT_EQ(levels(), (Levels{1}));
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, ValuesThatCouldAddAttributesAreBracedInTheCompletedString) {
  std::string out;
  ASSERT_EQ(browse("SRV={h;UID=admin};UID=u;PWD={p}}w;x}"), SQL_NEED_DATA);
  EXPECT_EQ(browse("Database=d", &out), SQL_SUCCESS);
  EXPECT_EQ(out, "SRV={h;UID=admin};UID=u;PWD={p}}w;x};Database=d;DSN=Default;");
  EXPECT_EQ(conn.server, "h;UID=admin");
  EXPECT_STREQ(conn.m_password, "p}w;x");
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, ADriverWithoutBrowseLevelsStillLogsOnBeforeTheConnectionCounts) {
  conn.m_connectAttrs = nullptr;
  conn.m_connectAttrCount = 0;
  conn.m_askPassword = 0;
  std::string out;
  // Nothing to ask, even for a call that names only the data source: the level runs at once.
  EXPECT_EQ(browse("DSN=sales", &out), SQL_SUCCESS);
  EXPECT_EQ(out, "DSN=sales;");
  EXPECT_EQ(levels(), (Levels{1}));
  EXPECT_EQ(conn.calls("connectLogon"), 1);
  // A completed browse is a connect like the others: the post-logon steps ran and the
  // attributes remembered from before were applied.
  EXPECT_EQ(conn.m_txnIsolation, static_cast<std::uint32_t>(SQL_TXN_READ_COMMITTED));
  EXPECT_NE(conn.m_dbmsName, nullptr);
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);

  ASSERT_EQ(conn.SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(0), 0),
            SQL_SUCCESS);
  EXPECT_EQ(browse("DSN=sales", &out), SQL_SUCCESS);
  EXPECT_EQ(conn.m_autocommit, 0u);
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(Browse, AFailureOrADisconnectEndsTheBrowse) {
  ASSERT_EQ(browse("SRV=h;UID=u;PWD=p"), SQL_NEED_DATA);
  EXPECT_EQ(conn.calls("connectLogon"), 1);
  // SQLDisconnect cancels it: the first level's session is closed, nothing is kept.
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
  EXPECT_FALSE(browsing());
  std::string out;
  EXPECT_EQ(browse("", &out), SQL_NEED_DATA);
  EXPECT_EQ(out, kLevel1);

  struct Case {
    const char* what;
    const char* in;
    const char* hook;  // made to fail (null: none)
  };
  const Case cases[] = {{"an attribute given twice", "SRV=a;SRV=b", nullptr},
                        {"long and short name", "SRV=a;Server=b", nullptr},
                        {"a failing hook", "SRV=a", "modifyBrowse MODE"},
                        {"a failing level", "SRV=a;UID=u;PWD=p", "processBrowse"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(browse("UID=first"), SQL_NEED_DATA);
    if (c.hook != nullptr) {
      conn.answer(c.hook, NxFailure);
      conn.onHook(c.hook, postError);
    }
    EXPECT_EQ(browse(c.in), SQL_ERROR);
    EXPECT_FALSE(states().empty());
    if (c.hook != nullptr) {
      conn.answer(c.hook, NxSuccess);
      conn.onHook(c.hook, [] {});
    }
    EXPECT_FALSE(browsing());
    EXPECT_FALSE(conn.isConnected());
    // The next call starts afresh: nothing of the failed browse is accepted.
    EXPECT_EQ(browse("", &out), SQL_NEED_DATA);
    EXPECT_EQ(out, kLevel1);
    ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  }
}

TEST_F(Browse, TheOutputBufferGetsTheFullLengthAndACutText) {
  const std::string full = "SRV=h;UID=u;Database=d;PWD=p;DSN=Default;";
  struct Case {
    SQLSMALLINT room;
    SQLRETURN rc;
    std::string text;
  };
  const Case cases[] = {{static_cast<SQLSMALLINT>(full.size() + 1), SQL_SUCCESS, full},
                        {static_cast<SQLSMALLINT>(full.size()), SQL_SUCCESS_WITH_INFO,
                         full.substr(0, full.size() - 1)},
                        {1, SQL_SUCCESS_WITH_INFO, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    ASSERT_EQ(browse("SRV=h;UID=u;PWD=p;Database=d"), SQL_NEED_DATA);  // level 2 asks its options
    Guarded buffer(static_cast<std::size_t>(c.room));
    SQLSMALLINT length = -1;
    EXPECT_EQ(conn.SQLBrowseConnect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS,
                                    buffer.data(), c.room, &length),
              c.rc);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(full.size()));
    EXPECT_EQ(std::string(buffer.text()), c.text);
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_EQ(states(), c.rc == SQL_SUCCESS ? States{} : States{"01004"});
    ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  }
  // No buffer: only the length.
  ASSERT_EQ(browse("SRV=h;UID=u;PWD=p;Database=d"), SQL_NEED_DATA);
  SQLSMALLINT length = -1;
  EXPECT_EQ(conn.SQLBrowseConnect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS,
                                  nullptr, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(full.size()));
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

}  // namespace

// The wide-character entry points through the real unixODBC Driver Manager: which connect entry
// point it calls for an ANSI and for a wide application, SQLConnectW and SQLDriverConnectW with
// names outside ASCII, information, diagnostics, browsing, native SQL, cursor names and
// descriptor names in UCS-2. (The unit tests compare every wide operation with its 8-bit twin
// on one handle; through the Driver Manager a connection stays on the side it was opened on.)
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dm_fixture.h"

namespace {

[[maybe_unused]] ::testing::Environment* const files =
    ::testing::AddGlobalTestEnvironment(new DriverManagerFiles);

SQLWCHAR* wide(const char16_t* text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}
SQLCHAR* narrow(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }
std::u16string unitsOf(const SQLWCHAR* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// A user name with Latin-1, CJK and a surrogate pair: 9 UCS-2 units, 14 bytes of UTF-8.
const char16_t* const kUser = u"J\u00fcrgen\u540d\U0001F600";
const char* const kUser8 = "J\xC3\xBCrgen\xE5\x90\x8D\xF0\x9F\x98\x80";

class WideDriverManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  void TearDown() override {
    SQLDisconnect(dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }
  // The connection's records through SQLGetDiagRecW, read to SQL_NO_DATA: SQLSTATE and text.
  std::vector<std::pair<std::u16string, std::u16string>> records(SQLSMALLINT type,
                                                                 SQLHANDLE handle) {
    std::vector<std::pair<std::u16string, std::u16string>> result;
    for (SQLSMALLINT i = 1;; ++i) {
      SQLWCHAR state[6] = {};
      SQLWCHAR text[600] = {};
      SQLSMALLINT length = -1;
      const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, nullptr, text, 600, &length);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc) || i > 50) {
        ADD_FAILURE() << "diagnostic loop did not end";
        break;
      }
      EXPECT_EQ(length, static_cast<SQLSMALLINT>(unitsOf(text).size()));
      result.emplace_back(unitsOf(state), unitsOf(text));
    }
    return result;
  }
  std::string firstMessage8() {
    SQLCHAR state[6] = {};
    SQLCHAR text[600] = {};
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, nullptr, text, sizeof text, nullptr);
    return reinterpret_cast<char*>(text);
  }

  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;
};

TEST_F(WideDriverManager, ConnectsWithNamesOutsideAscii) {
  ASSERT_EQ(SQLConnectW(dbc, wide(u"drvtest"), SQL_NTS, wide(kUser), SQL_NTS, wide(u"p\u00e4ss"),
                        SQL_NTS),
            SQL_SUCCESS);
  SQLWCHAR user[32] = {};
  SQLSMALLINT bytes = -1;
  ASSERT_EQ(SQLGetInfoW(dbc, SQL_USER_NAME, user, sizeof user, &bytes), SQL_SUCCESS);
  EXPECT_EQ(unitsOf(user), kUser);
  EXPECT_EQ(bytes, 18);
  // A cut answer: whole characters, 01004, the full length in bytes.
  SQLWCHAR small[4] = {};
  ASSERT_EQ(SQLGetInfoW(dbc, SQL_DATA_SOURCE_NAME, small, sizeof small, &bytes),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(unitsOf(small), u"drv");
  EXPECT_EQ(bytes, 14);
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  // By connection string, with the completed string in UCS-2.
  const std::u16string in = std::u16string(u"DRIVER=DrvTest;UID=") + kUser + u";PWD=p;SRV=h";
  SQLWCHAR out[256] = {};
  SQLSMALLINT length = -1;
  ASSERT_EQ(SQLDriverConnectW(dbc, nullptr, wide(in.c_str()), SQL_NTS, out, 256, &length,
                              SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(out), in);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(in.size()));
  ASSERT_EQ(SQLGetInfoW(dbc, SQL_USER_NAME, user, sizeof user, nullptr), SQL_SUCCESS);
  EXPECT_EQ(unitsOf(user), kUser);
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  // The 8-bit twin on a connection of an ANSI application. (On a connection opened through a
  // wide entry point the Driver Manager serves 8-bit calls through the driver's wide ones and
  // narrows their text itself.)
  ASSERT_EQ(SQLConnect(dbc, narrow("drvtest"), SQL_NTS, narrow(kUser8), SQL_NTS, narrow("p"), 1),
            SQL_SUCCESS);
  SQLCHAR user8[32] = {};
  SQLSMALLINT length8 = -1;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_USER_NAME, user8, sizeof user8, &length8), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(user8), kUser8);
  EXPECT_EQ(length8, 14);
}

// The Driver Manager calls the driver's entry point of the application's side: an ANSI connect
// the 8-bit one, which marks an ANSI application (its framework text types, 1011 and above, then
// read unchanged through SQLGetInfoW), a wide connect the wide one.
TEST_F(WideDriverManager, TheConnectEntryPointTellsAnAnsiApplication) {
  constexpr SQLUSMALLINT kFrameworkText = 1016;  // "_0123456789"
  const struct {
    bool wideConnect;
    bool stringConnect;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.wideConnect ? "wide " : "ANSI ")
                                      << (c.stringConnect ? "string" : "data source"));
    SQLRETURN rc;
    if (c.stringConnect) {
      rc = c.wideConnect ? SQLDriverConnectW(dbc, nullptr, wide(u"DSN=drvtest"), SQL_NTS, nullptr,
                                             0, nullptr, SQL_DRIVER_NOPROMPT)
                         : SQLDriverConnect(dbc, nullptr, narrow("DSN=drvtest"), SQL_NTS, nullptr,
                                            0, nullptr, SQL_DRIVER_NOPROMPT);
    } else {
      rc = c.wideConnect ? SQLConnectW(dbc, wide(u"drvtest"), SQL_NTS, nullptr, 0, nullptr, 0)
                         : SQLConnect(dbc, narrow("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0);
    }
    ASSERT_EQ(rc, SQL_SUCCESS);
    unsigned char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQLGetInfoW(dbc, kFrameworkText, buffer, sizeof buffer, &length), SQL_SUCCESS);
    if (c.wideConnect) {
      EXPECT_EQ(unitsOf(reinterpret_cast<SQLWCHAR*>(buffer)), u"_0123456789");
      EXPECT_EQ(length, 22);
    } else {
      EXPECT_STREQ(reinterpret_cast<char*>(buffer), "_0123456789");
      EXPECT_EQ(length, 11);
    }
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  }
}

TEST_F(WideDriverManager, DiagnosticsBrowsingAndNativeSqlInUcs2) {
  // A server's message outside ASCII (the test driver's server "fail:TEXT" refuses the logon
  // with TEXT), read by a wide and by an ANSI application.
  const std::u16string in = std::u16string(u"DRIVER=DrvTest;UID=u;PWD=p;SRV=fail:") + kUser;
  ASSERT_EQ(SQLDriverConnectW(dbc, nullptr, wide(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  const auto got = records(SQL_HANDLE_DBC, dbc);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, u"HY000");
  EXPECT_EQ(got[0].second.substr(got[0].second.size() - 9), kUser);
  const std::string in8 = std::string("DRIVER=DrvTest;UID=u;PWD=p;SRV=fail:") + kUser8;
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, narrow(in8.c_str()), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  const std::string message8 = firstMessage8();
  EXPECT_EQ(message8.substr(message8.size() - 14), kUser8);

  ASSERT_EQ(SQLDriverConnectW(dbc, nullptr, wide(u"DSN=drvtest"), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);

  const char16_t* sql = u"SELECT '\u00fc\u540d\U0001F600' FROM t";
  SQLWCHAR out[64] = {};
  SQLINTEGER length = -1;
  ASSERT_EQ(SQLNativeSqlW(dbc, wide(sql), SQL_NTS, out, 64, &length), SQL_SUCCESS);
  EXPECT_EQ(unitsOf(out), sql);
  EXPECT_EQ(length, static_cast<SQLINTEGER>(std::u16string(sql).size()));
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  // The browse prompt, in UCS-2 and counted in characters.
  SQLWCHAR prompt[256] = {};
  SQLSMALLINT promptLength = -1;
  ASSERT_EQ(SQLBrowseConnectW(dbc, wide(u"DSN=drvtest"), SQL_NTS, prompt, 256, &promptLength),
            SQL_NEED_DATA);
  const std::u16string expected =
      u"SRV:Server=?;UID:LogonID=?;*MODE:Mode={fast,safe};PWD:Password=?;";
  EXPECT_EQ(unitsOf(prompt), expected);
  EXPECT_EQ(promptLength, static_cast<SQLSMALLINT>(expected.size()));
  ASSERT_EQ(SQLBrowseConnectW(dbc, wide(u"SRV=h;UID=u;PWD=p"), SQL_NTS, prompt, 256, &promptLength),
            SQL_SUCCESS);
}

TEST_F(WideDriverManager, StatementAndDescriptorTextsInUcs2) {
  ASSERT_EQ(SQLConnectW(dbc, wide(u"drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  SQLWCHAR name[16] = {};
  SQLSMALLINT length = -1;
  // Before a name is set, the one the driver gives the statement.
  ASSERT_EQ(SQLGetCursorNameW(stmt, name, 16, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(unitsOf(name).substr(0, 7), u"SQL_CUR");
  ASSERT_EQ(SQLSetCursorNameW(stmt, wide(u"C\u00fcr\u540d"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLGetCursorNameW(stmt, name, 16, &length), SQL_SUCCESS);
  EXPECT_EQ(unitsOf(name), u"C\u00fcr\u540d");
  EXPECT_EQ(length, 4);

  ASSERT_EQ(SQLPrepareW(stmt, wide(u"SELECT '\u00fc' FROM t"), SQL_NTS), SQL_SUCCESS);
  // A result whose column name is outside ASCII (the test driver's script attribute).
  constexpr SQLINTEGER kScript = 16385;
  ASSERT_EQ(SQLSetStmtAttr(stmt, kScript,
                           narrow("columns=Gr\xC3\xBC\xC3\x9F"
                                  "e\xE5\x90\x8D:12:10"),
                           SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirectW(stmt, wide(u"SELECT x FROM t"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0;
  ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 16, &length, &type, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(name), u"Gr\u00fc\u00dfe\u540d");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(type, SQL_VARCHAR);
  SQLWCHAR label[16] = {};
  SQLSMALLINT labelBytes = -1;
  ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, label, sizeof label, &labelBytes, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(label), u"Gr\u00fc\u00dfe\u540d");
  EXPECT_EQ(labelBytes, 12);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

  // The parameter descriptor's name field.
  SQLHDESC ipd = SQL_NULL_HDESC;
  ASSERT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescFieldW(ipd, 1, SQL_DESC_NAME, wide(u"\u540d\U0001F600"), SQL_NTS),
            SQL_SUCCESS);
  SQLWCHAR field[16] = {};
  SQLINTEGER bytes = -1;
  ASSERT_EQ(SQLGetDescFieldW(ipd, 1, SQL_DESC_NAME, field, sizeof field, &bytes), SQL_SUCCESS);
  EXPECT_EQ(unitsOf(field), u"\u540d\U0001F600");
  EXPECT_EQ(bytes, 6);
  SQLSMALLINT chars = -1;
  ASSERT_EQ(SQLGetDescRecW(ipd, 1, field, 16, &chars, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(field), u"\u540d\U0001F600");
  EXPECT_EQ(chars, 3);
  // Cut to one character beside the terminator: the warning and the whole length; past the
  // last record, no data.
  std::memset(field, 0x55, sizeof field);
  ASSERT_EQ(SQLGetDescFieldW(ipd, 1, SQL_DESC_NAME, field, 4, &bytes), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(unitsOf(field), u"\u540d");
  EXPECT_EQ(field[2], 0x5555);
  EXPECT_EQ(bytes, 6);
  SQLWCHAR state[6] = {};
  ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_DESC, ipd, 1, state, nullptr, nullptr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(state), u"01004");
  EXPECT_EQ(SQLGetDescRecW(ipd, 2, field, 16, &chars, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            SQL_NO_DATA);
  EXPECT_EQ(SQLGetDescFieldW(ipd, 2, SQL_DESC_NAME, field, sizeof field, &bytes), SQL_NO_DATA);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// AppCodePage names the code page of the driver's 8-bit text (this driver's form) for the
// conversions to and from UCS-2: the column name 0x80 0xE9 is "\u20ac\u00e9" in 1252,
// "\u0080\u00e9" in 28591, and no text in the locale's UTF-8 (unset, 0 and 1 keep it).
TEST_F(WideDriverManager, AppCodePageChoosesTheCodePageOfEightBitText) {
  struct Case {
    const char16_t* setting;
    std::u16string text;
  };
  const Case cases[] = {{u"", u"\uFFFD\uFFFD"},           {u";AppCodePage=1", u"\uFFFD\uFFFD"},
                        {u";ACP=0", u"\uFFFD\uFFFD"},     {u";AppCodePage=1252", u"\u20AC\u00E9"},
                        {u";ACP=28591", u"\u0080\u00E9"}, {u";AppCodePage=65001", u"\uFFFD\uFFFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.text == u"\uFFFD\uFFFD" ? "UTF-8" : "single-byte")
                                      << std::u16string(c.setting).size());
    const std::u16string in = std::u16string(u"DSN=drvtest") + c.setting;
    ASSERT_EQ(SQLDriverConnectW(dbc, nullptr, wide(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, narrow("columns=\x80\xE9:12:20;rows=\x80\xE9"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirectW(stmt, wide(u"SELECT name FROM t"), SQL_NTS), SQL_SUCCESS);
    SQLWCHAR name[8];
    std::memset(name, 0x55, sizeof name);
    SQLSMALLINT nameLength = -1;
    ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 8, &nameLength, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(unitsOf(name), c.text);
    EXPECT_EQ(nameLength, 2);
    EXPECT_EQ(name[3], 0x5555);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  }
}

// Every catalog function's wide form reaches the driver: the names in UCS-2 are checked in the
// driver's text (UTF-8, in which each of these characters takes two bytes: fifteen are at the
// schema limit of thirty), and the driver's rows come back. This driver does not offer the
// Unicode modes, so its rows are read as 8-bit text.
TEST_F(WideDriverManager, CatalogFunctionsInUcs2) {
  ASSERT_EQ(SQLConnectW(dbc, wide(u"drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  const std::u16string atLimit(15, u'\u00C4');
  const std::u16string overLimit(16, u'\u00C4');
  std::string schema8;
  for (int i = 0; i < 15; ++i) schema8 += "\xC3\x84";
  SQLWCHAR* const table = wide(u"T\u540d\U0001F600");
  SQLWCHAR* const pattern = wide(u"%");
  struct Case {
    const char* function;
    const char* rows;  // the driver's rows, "@" standing for the schema
    std::function<SQLRETURN(SQLWCHAR* schema)> call;
    SQLUSMALLINT column;  // a column of the first row and its text, or 0 for an empty result
    const char* text;
  };
  const Case cases[] = {
      {"SQLPrimaryKeysW", "rows=C|@|T|N\xF0\x9F\x98\x80|1|PK",
       [&](SQLWCHAR* schema) {
         return SQLPrimaryKeysW(stmt, nullptr, 0, schema, SQL_NTS, table, 4);
       },
       4, "N\xF0\x9F\x98\x80"},
      {"SQLForeignKeysW", "rows=C|@|P|ID|C|S|T|P_\xC3\xA4|1|0|0|FK|PK",
       [&](SQLWCHAR* schema) {
         return SQLForeignKeysW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, schema,
                                SQL_NTS, table, SQL_NTS);
       },
       8, "P_\xC3\xA4"},
      {"SQLTablePrivilegesW", "rows=C|@|T|DBA|J\xC3\xBC|SELECT|NO",
       [&](SQLWCHAR* schema) {
         return SQLTablePrivilegesW(stmt, nullptr, 0, schema, SQL_NTS, pattern, SQL_NTS);
       },
       5, "J\xC3\xBC"},
      {"SQLColumnPrivilegesW", "rows=C|@|T|N\xC3\xA4|DBA|BOB|SELECT|NO",
       [&](SQLWCHAR* schema) {
         return SQLColumnPrivilegesW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, pattern,
                                     SQL_NTS);
       },
       4, "N\xC3\xA4"},
      {"SQLProceduresW", "rows=C|@|P\xE5\x90\x8D|~|~|~|~|1",
       [&](SQLWCHAR* schema) {
         return SQLProceduresW(stmt, nullptr, 0, schema, SQL_NTS, pattern, SQL_NTS);
       },
       3, "P\xE5\x90\x8D"},
      {"SQLProcedureColumnsW", "rows=C|@|P|A\xC3\xBC|1|4|INTEGER|10|4|0|10|1|~|~|4|~|~|1|YES",
       [&](SQLWCHAR* schema) {
         return SQLProcedureColumnsW(stmt, nullptr, 0, schema, SQL_NTS, pattern, SQL_NTS, pattern,
                                     SQL_NTS);
       },
       4, "A\xC3\xBC"},
      {"SQLStatisticsW", "rows=C|@|T|0|Q|PK|3|1|N\xC3\xA4|A|5|1|~",
       [&](SQLWCHAR* schema) {
         return SQLStatisticsW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK);
       },
       9, "N\xC3\xA4"},
      {"SQLSpecialColumnsW", "rows=",
       [&](SQLWCHAR* schema) {
         return SQLSpecialColumnsW(stmt, SQL_ROWVER, nullptr, 0, schema, SQL_NTS, table, SQL_NTS,
                                   SQL_SCOPE_SESSION, SQL_NULLABLE);
       },
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    std::string rows = c.rows;
    const std::size_t at = rows.find('@');
    if (at != std::string::npos) rows.replace(at, 1, schema8);
    ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, narrow(rows.c_str()), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(c.call(wide(overLimit.c_str())), SQL_ERROR);
    const auto refused = records(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].first, u"HY090");

    ASSERT_EQ(c.call(wide(atLimit.c_str())), SQL_SUCCESS);
    if (c.column != 0) {
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      SQLCHAR value[32] = {};
      SQLLEN bytes = -1;
      ASSERT_EQ(SQLGetData(stmt, c.column, SQL_C_CHAR, value, sizeof value, &bytes), SQL_SUCCESS);
      EXPECT_STREQ(reinterpret_cast<char*>(value), c.text);
      EXPECT_EQ(bytes, static_cast<SQLLEN>(std::strlen(c.text)));
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
  // The type list has no name: its wide form is the 8-bit one. A type outside ODBC that no row
  // has is the driver's answer, not the Driver Manager's.
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, narrow("rows="), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLGetTypeInfoW(stmt, 50), SQL_ERROR);
  const auto refused = records(SQL_HANDLE_STMT, stmt);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].first, u"HY004");
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

}  // namespace

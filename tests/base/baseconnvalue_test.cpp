// Configuration values: the order of their sources, short and long keys, quoting, and the
// framework's own attributes with their conversions and limits.
#include <gtest/gtest.h>

#include <string>

#include "connect_fixture.h"
#include "parse/nxvalueparser.h"
#include "codepage/ucwchar.h"

namespace {

// A parsed connection string that lives as long as the object.
struct Parsed {
  explicit Parsed(const std::string& text)
      : text(text), view(this->text.c_str(), this->text.size()), parser(&view, ';', nullptr, true) {
    parser.setQuotingChars(0, 0, 0);
    ok = parser.initialize() == NxSuccess;
  }
  std::string text;
  NxSubString view;
  NxValueParser parser;
  bool ok;
};

TEST_F(ConnectTest, TheFirstSourceThatHasTheKeyWins) {
  struct Case {
    const char* string;        // null: no connection string (SQLConnect)
    const char* dataSource;    // null: none named ("Default" is used)
    const char* driverSource;  // null: the driver has none
    const char* shortKey;
    const char* longKey;
    const char* defaultValue;
    const char* value;  // null: none
    std::uint16_t source;
  };
  const Case cases[] = {
      {"SRV=a", "sales", "Server=drv", "SRV", "Server", "def", "a", BaseFromConnectionString},
      {"Server=b", "sales", nullptr, "SRV", "Server", "def", "b", BaseFromConnectionString},
      {"", "sales", "Server=drv", "SRV", "Server", "def", "dsnhost", BaseFromDataSource},
      {nullptr, "sales", nullptr, "SRV", "Server", nullptr, "dsnhost", BaseFromDataSource},
      // With a DRIVER in the string no data source is read.
      {"DRIVER=x", "sales", "Server=drv", "SRV", "Server", "def", "drv", BaseFromDriverSource},
      {"", "sales", "CLR=green", "CLR", "Colour", "red", "green", BaseFromDriverSource},
      {"", "sales", nullptr, "CLR", "Colour", "red", "red", BaseFromDefault},
      {"", "sales", nullptr, "CLR", "Colour", nullptr, nullptr, BaseFromNowhere},
      // Without a short key only the long key counts.
      {"SRV=a", "sales", nullptr, nullptr, "Server", nullptr, "dsnhost", BaseFromDataSource},
      // Quotes come off string values only when they enclose the whole value.
      {"SRV='abc'", nullptr, nullptr, "SRV", "Server", nullptr, "abc", BaseFromConnectionString},
      {"SRV=\"a b\"", nullptr, nullptr, "SRV", "Server", nullptr, "a b", BaseFromConnectionString},
      {"SRV='it''s'", nullptr, nullptr, "SRV", "Server", nullptr, "it's", BaseFromConnectionString},
      {"SRV='abc", nullptr, nullptr, "SRV", "Server", nullptr, "'abc", BaseFromConnectionString},
      {"SRV='", nullptr, nullptr, "SRV", "Server", nullptr, "'", BaseFromConnectionString},
      {"SRV='x\"", nullptr, nullptr, "SRV", "Server", nullptr, "'x\"", BaseFromConnectionString},
      // ... and never from the driver's own source.
      {"", "nodriver", "CLR='x'", "CLR", "Colour", nullptr, "'x'", BaseFromDriverSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.string != nullptr ? c.string : "(none)") + " / " + c.longKey);
    TestDriver fresh;
    TestConnection& conn = fresh.connection;
    std::unique_ptr<Parsed> driverSource;
    if (c.driverSource != nullptr) {
      driverSource = std::make_unique<Parsed>(c.driverSource);
      conn.driverSource = &driverSource->parser;
    }
    ASSERT_EQ(
        conn.setDataSource(c.dataSource, c.dataSource != nullptr ? std::strlen(c.dataSource) : 0),
        NxSuccess);
    std::unique_ptr<Parsed> string;
    if (c.string != nullptr) string = std::make_unique<Parsed>(c.string);
    char* value = reinterpret_cast<char*>(1);
    std::uint16_t source = 99;
    ASSERT_EQ(conn.getConnectionValue(string ? &string->parser : nullptr, c.shortKey, c.longKey,
                                      c.defaultValue, &value, &source),
              NxSuccess);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(source, c.source);
    ramFreeIfSet(value);
  }
}

TEST_F(ConnectTest, TheShortAndLongKeyOfOneAttributeMustNotBothBeGiven) {
  Parsed both("UID=a;LogonID=b");
  char* value = nullptr;
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLDRIVERCONNECT, 0), NxSuccess);
  EXPECT_EQ(conn.getConnectionValue(&both.parser, "UID", "LogonID", nullptr, &value, nullptr),
            NxFailure);
  conn.standardExit(SQL_ERROR, 0);
  EXPECT_EQ(value, nullptr);
  EXPECT_GE(conn.m_errorList.recordCount(), 1);
}

TEST_F(ConnectTest, TheDriversTableNamesItsAttributesById) {
  const BaseConnectAttr rows[] = {{"Server", 1201, 0, nullptr, "SRV", 1, 0, "", 64},
                                  {"Service", 1202, 0, nullptr, nullptr, 1, 1, "", 64}};
  conn.m_connectAttrs = rows;
  conn.m_connectAttrCount = 2;
  Parsed string("SRV=one;Service=two");
  char* value = nullptr;
  std::uint16_t source = 99;
  ASSERT_EQ(conn.getConnectionValue(&string.parser, 1201, nullptr, &value, &source), NxSuccess);
  EXPECT_STREQ(value, "one");
  ramFree(value);
  ASSERT_EQ(conn.getConnectionValue(&string.parser, 1202, nullptr, &value, &source), NxSuccess);
  EXPECT_STREQ(value, "two");
  ramFree(value);
  EXPECT_EQ(conn.getConnectionValue(&string.parser, 1299, "x", &value, &source), NxFailure);
  EXPECT_EQ(value, nullptr);
}

TEST_F(ConnectTest, TheFrameworkAttributesAreConvertedAndBounded) {
  struct Case {
    const char* attributes;
    std::function<bool(TestConnection&)> check;
  };
  const Case cases[] = {
      {"",
       [](TestConnection& c) {
         return c.m_maxRowsetSize == 10000 && c.m_staticCursorLongColBuffLen == 4096 &&
                c.m_defaultLongDataBuffLen == 1024 * 1024 && c.m_enlistRetryTimeout == 30000 &&
                (c.m_flags1 & BaseConnFlags1::ModifySql) != 0 && c.m_usePositiveScale == 1 &&
                (c.m_flags1 & BaseConnFlags1::ApplicationUsingThreads) != 0 &&
                (c.m_flags1 & BaseConnFlags1::SetUnicodeWorkarounds) == 0 &&
                c.threadCapability() == ThreadPerConnection;
       }},
      {"MRS=0;SCLCBL=10;DLDBL=2",
       [](TestConnection& c) {
         return c.m_maxRowsetSize == 10000 && c.m_staticCursorLongColBuffLen == 80 &&
                c.m_defaultLongDataBuffLen == 2048;
       }},
      {"ERT=soon", [](TestConnection& c) { return c.m_enlistRetryTimeout == 30000; }},
      {"ERT=5", [](TestConnection& c) { return c.m_enlistRetryTimeout == 5000; }},
      {"WA=4294967295;WA2=2;WA3=3;CO=4",
       [](TestConnection& c) {
         // Bits 12-15 are the driver's shared-connection use count, never taken from outside.
         return c.m_workArounds == 0xFFFF0FFFu && c.m_workArounds2 == 2 && c.m_workArounds3 == 3 &&
                c.m_catalogOptions == 4;
       }},
      {"MS=0;STK=1;ULQ=1;UPS=0;SUW=1;DCOMP=2",
       [](TestConnection& c) {
         return (c.m_flags1 & BaseConnFlags1::ModifySql) == 0 &&
                (c.m_flags2 & BaseConnFlags2::StaticToKeyset) != 0 &&
                (c.m_flags1 & BaseConnFlags1::UseLongQualifiers) != 0 &&
                c.m_usePositiveScale == 0 &&
                (c.m_flags1 & BaseConnFlags1::SetUnicodeWorkarounds) != 0 &&
                c.m_driverCompatibility == 2;
       }},
      {"TCA=threadperDRIVER",
       [](TestConnection& c) { return c.threadCapability() == ThreadPerDriver; }},
      {"ThreadCapability=threadsafe",
       [](TestConnection& c) { return c.threadCapability() == ThreadSafe; }},
      {"TCA=sometimes",
       [](TestConnection& c) { return c.threadCapability() == ThreadPerConnection; }},
      // The code page: read like atoi; without one the [ODBC] section's (0 there, where the
      // default would be 1); it becomes the code page of the connection's conversions (0 and
      // 1: the process's).
      {"ACP=+437x",
       [](TestConnection& c) { return c.m_appCodePage == 437 && c.m_unicodeInfo.codePage == 437; }},
      {"ACP=abc",
       [](TestConnection& c) { return c.m_appCodePage == 0 && c.m_unicodeInfo.codePage == 0; }},
      {"ACP=-999",
       [](TestConnection& c) { return c.m_appCodePage == 0 && c.m_unicodeInfo.codePage == 0; }},
      {"FH=300", [](TestConnection& c) { return c.m_fileHandles == 300; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    TestDriver fresh;
    std::string in = std::string("DRIVER=x;UID=a;PWD=b;") + c.attributes;
    SQLCHAR* text = reinterpret_cast<SQLCHAR*>(in.data());
    ASSERT_EQ(fresh.connection.SQLDriverConnect(nullptr, text, SQL_NTS, nullptr, 0, nullptr,
                                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_TRUE(c.check(fresh.connection));
  }
}

TEST_F(ConnectTest, TheFrameworkAttributesComeFromTheDriversSourceBehindTheString) {
  // With a DRIVER in the string and no data source, a value the string lacks comes from the
  // driver's own source (by its short or long key), else it is the default.
  Parsed driverSource("MRS=7;DLDBL=2;WorkArounds2=5");
  TestDriver fresh;
  fresh.connection.driverSource = &driverSource.parser;
  std::string in = "DRIVER=x;UID=a;PWD=b;MRS=9";
  ASSERT_EQ(fresh.connection.SQLDriverConnect(nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_EQ(fresh.connection.m_maxRowsetSize, 9u);
  EXPECT_EQ(fresh.connection.m_defaultLongDataBuffLen, 2048u);
  EXPECT_EQ(fresh.connection.m_workArounds2, 5u);
  EXPECT_EQ(fresh.connection.m_staticCursorLongColBuffLen, 4096u);
  EXPECT_STREQ(fresh.connection.m_userId, "a");
}

TEST_F(ConnectTest, ValuesOutsideTheirRangeFailTheConnect) {
  for (const char* attributes : {"DLDBL=4194304", "FH=65536", "STK=70000", "MRS=-1",
                                 "WA=4294967296", "SCLCBL=x", "ACP=12345", "ACP=-2"}) {
    SCOPED_TRACE(attributes);
    TestDriver fresh;
    std::string in = std::string("DRIVER=x;UID=a;PWD=b;") + attributes;
    ASSERT_EQ(fresh.connection.SQLDriverConnect(nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                                SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_GE(fresh.connection.m_errorList.recordCount(), 1);
  }
}

TEST_F(ConnectTest, TheConversionTablesDefaultToTheFrameworksDirectory) {
  auto location = [](TestConnection& c) {
    std::string text;
    for (const char16_t* p = c.getConversionTableLocation(); p != nullptr && *p != 0; ++p) {
      text += *p < 0x80 ? static_cast<char>(*p) : '?';
    }
    return text;
  };
  // Read inside the connect; the reset frees it, so the driver's logon looks.
  std::string seen;
  conn.onHook("connectLogon", [&] { seen = location(conn); });
  ASSERT_EQ(driverConnect("DRIVER=x;UID=a;PWD=b"), SQL_SUCCESS);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), '/');
  EXPECT_NE(seen.back(), '/');
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(conn.getConversionTableLocation(), nullptr);

  ASSERT_EQ(driverConnect("DRIVER=x;UID=a;PWD=b;CTL=/opt/tabl\xC3\xA9s"), SQL_SUCCESS);
  EXPECT_EQ(seen, "/opt/tabl?s");
  EXPECT_EQ(conn.getConversionTableLocation()[9], u'\u00E9');
}

}  // namespace

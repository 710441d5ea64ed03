// The Informix driver's tables without a server: SQLCODEs to ODBC states and the posting of an
// error chain, the server version read from its banner, the type-information rows, the answers
// of getAskedForInfo and the functions it reports.
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/baseenv.h"
#include "connection/baseinfo.h"
#include "diagnostics/baseerr.h"
#include "infconn.h"
#include "inferrors.h"
#include "infinfo.h"
#include "inftypeinfo.h"
#include "infversion.h"
#include "memory/ram.h"
#include "sqli_error.h"

namespace {

TEST(InfErrors, SqlCodesMapToTheirStateIndexElseTheDefault) {
  struct Case {
    std::int32_t sqlCode;
    std::uint16_t index;
  };
  // State indexes: 5 01006, 30 21S01, 31 21S02, 41 22018, 43 23000, 46 28000, 51 42000,
  // 52 42S01, 53 42S02, 54 42S11, 55 42S12, 56 42S21, 57 42S22.
  const Case cases[] = {
      {-1213, 41},
      {-952, 46},
      {-951, 46},
      {-691, 43},
      {-391, 43},
      {-292, 43},
      {-239, 43},
      {-580, 5},
      {-382, 31},
      {-352, 57},
      {-217, 57},
      {-350, 54},
      {-316, 54},
      {-328, 56},
      {-319, 55},
      {-310, 52},
      {-236, 30},
      {-206, 53},
      {-201, 51},
      // Integrity violations and the division by zero, which ODBC names as such.
      {-268, 43},
      {-692, 43},
      {-1202, 39},
      // Unmapped: the caller's default.
      {-329, 77},
      {-54, 77},
      {0, 77},
      {-32768, 77},
      {206, 77},
      {-1212, 77},
      {-1214, 77},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(infStateIndex(test.sqlCode, 77), test.index) << test.sqlCode;
  }
}

// A connection of the driver whose list is the thread's current list while a test runs, and an
// error handler whose records have no texts of their own (no resource library is loaded).
class InfPosting : public ::testing::Test {
 protected:
  InfPosting() : env(OdbcDriverInformix), connection(&env) {
    connection.standardEntrance(BASE_API_SQLCONNECT, 0);
  }
  ~InfPosting() override { connection.standardExit(SQL_SUCCESS, 0); }

  void push(std::int32_t sqlCode, const char* text) {
    SQLIErrorRecord* record = handler.add(sqliServerMessage(sqlCode), 0, 0, nullptr);
    ASSERT_EQ(record->setParameter(text), SQLI_SUCCESS);
  }
  BaseError* record(int position) { return connection.m_errorList.getErrorAtPos(position); }

  BaseEnv env;
  InfConnection connection;
  SQLIErrorHandler handler{nullptr};
};

TEST_F(InfPosting, OldestFirstEachByItsOwnCode) {
  push(-206, "nosuch");
  push(-999, "not implemented");
  EXPECT_EQ(infPostErrorChain(&handler, false, 60), 2u);
  EXPECT_EQ(handler.last(0), nullptr);
  ASSERT_EQ(connection.m_errorList.recordCount(), 2);
  EXPECT_EQ(record(1)->nativeError(), -206);
  EXPECT_EQ(record(1)->stateIndex(), 53);
  EXPECT_FALSE(record(1)->isWarning());
  EXPECT_EQ(record(2)->nativeError(), -999);
  EXPECT_EQ(record(2)->stateIndex(), 60);
  // The server's own text, never a bare number or an empty text.
  for (int i = 1; i <= 2; ++i) {
    ASSERT_NE(record(i)->getErrorText(), nullptr);
    EXPECT_NE(std::strstr(record(i)->getErrorText(), i == 1 ? "nosuch" : "not implemented"),
              nullptr)
        << record(i)->getErrorText();
  }
}

TEST_F(InfPosting, WarningsTakeTheSameMapping) {
  push(-54, "");
  push(-580, "");
  EXPECT_EQ(infPostErrorChain(&handler, true, 3), 2u);
  ASSERT_EQ(connection.m_errorList.recordCount(), 2);
  EXPECT_TRUE(record(1)->isWarning());
  EXPECT_TRUE(record(2)->isWarning());
  EXPECT_EQ(record(1)->nativeError(), -54);
  EXPECT_EQ(record(1)->stateIndex(), 3);
  EXPECT_EQ(record(2)->nativeError(), -580);
  EXPECT_EQ(record(2)->stateIndex(), 5);
  // Nothing to post: nothing posted.
  EXPECT_EQ(infPostErrorChain(&handler, false, 60), 0u);
  EXPECT_EQ(infPostErrorChain(nullptr, false, 60), 0u);
  EXPECT_EQ(connection.m_errorList.recordCount(), 2);
}

TEST(InfVersion, BannersGiveTheirVersionText) {
  struct Case {
    const char* banner;
    const char* version;
    bool supported;
    bool longNames;
    const char* dbmsVersion;
  };
  const Case cases[] = {
      {"IBM Informix Dynamic Server Version 9.40.UC1", "9.40.UC1", true, true, "09.40.UC1.0000"},
      {"IBM Informix Dynamic Server Version 9.30.UC1", "9.30.UC1", true, true, "09.30.UC1.0000"},
      {"IBM Informix Dynamic Server Version 9.21.UC4", "9.21.UC4", true, true, "09.21.UC4.0000"},
      {"Informix Dynamic Server Version 9.14.UC2", "9.14.UC2", true, false, "09.14.UC2.0000"},
      {"INFORMIX-OnLine Version 7.31.UD1", "7.31.UD1", false, false, "07.31.UD1.0000"},
      // Two-digit majors are later versions, not version 1.
      {"IBM Informix Dynamic Server Version 11.70.FC8", "11.70.FC8", true, true, "11.70.FC8.0000"},
      {"IBM Informix Dynamic Server Version 14.10.FC1", "14.10.FC1", true, true, "14.10.FC1.0000"},
      // No " Version": taken as 9.00.
      {"Some Server", "9.00", true, false, "09.00.0000"},
      {"", "9.00", true, false, "09.00.0000"},
      // The banner ends at or just after the mark: an empty text, refused, read no further.
      {"Server Version", "", false, false, ""},
      {"Server Version ", "", false, false, ""},
      {"Server Version x.1", "x.1", false, false, "0x.1.0000"},
      {"Server Version 9", "9", false, false, "09.0000"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.banner);
    char version[256];
    std::memset(version, 'z', sizeof version);
    infVersionText(test.banner, version, sizeof version);
    EXPECT_STREQ(version, test.version);
    EXPECT_EQ(infVersionSupported(version), test.supported);
    EXPECT_EQ(infLongNames(version), test.longNames);
    char dbms[32];
    infDbmsVersion(version, dbms, sizeof dbms);
    EXPECT_STREQ(dbms, test.dbmsVersion);
  }
  // Cut to the buffer, terminated.
  char small[5];
  infVersionText("Server Version 9.40.UC1", small, sizeof small);
  EXPECT_STREQ(small, "9.40");
  char dbms[8];
  infDbmsVersion("9.40.UC1", dbms, sizeof dbms);
  EXPECT_STREQ(dbms, "09.40.U");
  // A very long version text is cut to SQL_DBMS_VER's 32 bytes without overrunning them.
  char bounded[40];
  std::memset(bounded, 'z', sizeof bounded);
  infDbmsVersion("9.40.UC1.ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", bounded, 32);
  EXPECT_EQ(std::strlen(bounded), 31u);
  EXPECT_EQ(bounded[32], 'z');
}

std::vector<std::string> names(const BaseTypeInfoRow* rows, std::uint16_t count) {
  std::vector<std::string> out;
  for (std::uint16_t i = 0; i < count; ++i) out.emplace_back(rows[i].typeName);
  return out;
}

TEST(InfTypeInfo, GroupsFollowTheLogonTheVersionAndIntervalsSupported) {
  const std::vector<std::string> base = {"CHAR",
                                         "NCHAR",
                                         "BYTE",
                                         "TEXT",
                                         "DECIMAL",
                                         "MONEY",
                                         "INTEGER",
                                         "SERIAL",
                                         "SMALLINT",
                                         "SMALLFLOAT",
                                         "FLOAT",
                                         "DATE",
                                         "DATETIME YEAR TO FRACTION(5)",
                                         "DATETIME YEAR TO SECOND",
                                         "DATETIME YEAR TO DAY",
                                         "DATETIME HOUR TO SECOND",
                                         "DATETIME HOUR TO FRACTION(5)"};
  struct Case {
    InfTypeChoice choice;
    std::uint16_t count;
  };
  const Case cases[] = {{{false, false, false}, 17}, {{true, false, false}, 19},
                        {{true, true, false}, 25},   {{true, true, true}, 43},
                        {{true, false, true}, 37},   {{false, true, true}, 41}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.count);
    const InfTypeInfo& info = infTypeInfo(test.choice);
    const BaseTypeInfoRow* rows = info.rows;
    const std::uint16_t* index = info.typeIndex;
    const std::uint16_t count = info.count;
    ASSERT_EQ(count, test.count);
    std::vector<std::string> got = names(rows, count);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 17), base);
    std::size_t next = 17;
    if (test.choice.loggedOn) {
      EXPECT_EQ(got[next], "VARCHAR");
      EXPECT_EQ(got[next + 1], "NVARCHAR");
      next += 2;
    }
    if (test.choice.version9) {
      EXPECT_EQ(got[next], "BLOB");
      EXPECT_EQ(got[next + 5], "BOOLEAN");
      next += 6;
    }
    if (test.choice.intervalsSupported) {
      EXPECT_EQ(got[next], "INTERVAL YEAR() TO YEAR");
      EXPECT_EQ(got[count - 1], "INTERVAL FRACTION TO FRACTION(5)");
    }
    // Every row is found by its local type name, every absent name by no row.
    int found = 0;
    for (std::uint16_t id = 0; id < INF_TYPE_NAME_COUNT; ++id) {
      if (index[id] == INF_NO_TYPE_ROW) continue;
      ++found;
      ASSERT_LT(index[id], count);
      EXPECT_EQ(rows[index[id]].localNameId, INF_FIRST_TYPE_NAME + id);
    }
    EXPECT_EQ(found, count);
  }
}

TEST(InfTypeInfo, RowsCarryTheirOdbcDescription) {
  const InfTypeInfo& info = infTypeInfo({true, true, true});
  const BaseTypeInfoRow* rows = info.rows;
  const std::uint16_t* index = info.typeIndex;
  ASSERT_EQ(info.count, INF_TYPE_NAME_COUNT);
  auto row = [&](std::uint16_t id) { return rows[index[id - INF_FIRST_TYPE_NAME]]; };
  struct Case {
    std::uint16_t id;
    SQLSMALLINT sqlType;
    SQLULEN size;
    const char* prefix;
    SQLSMALLINT nullable;
    SQLSMALLINT searchable;
    SQLSMALLINT maxScale;
    SQLSMALLINT intervalPrecision;
  };
  const Case cases[] = {
      {20115, SQL_CHAR, 32767, "'", 1, 3, 0, 0},
      {20118, SQL_LONGVARBINARY, 2147483647, "{b ", 1, 0, 0, 0},
      {20122, SQL_DECIMAL, 32, nullptr, 1, 2, 32, 0},
      {20125, SQL_INTEGER, 10, nullptr, 0, 2, 0, 0},
      {20133, SQL_TYPE_TIMESTAMP, 25, "{ts '", 1, 2, 5, 0},
      {20136, SQL_TYPE_TIME, 8, "{t '", 1, 2, 0, 0},
      // hh:mm:ss.fffff: 14 characters, as the column descriptions give it.
      {20137, SQL_TYPE_TIME, 14, "{t '", 1, 2, 5, 0},
      {20116, SQL_VARCHAR, 255, "'", 1, 3, 0, 0},
      {20117, SQL_VARCHAR, 32739, "'", 1, 3, 0, 0},
      {20127, SQL_BIGINT, 19, nullptr, 0, 2, 0, 0},
      {20128, SQL_BIT, 1, "{l ", 1, 2, 0, 0},
      {20145, SQL_INTERVAL_DAY_TO_SECOND, 24, "'", 1, 2, 5, 9},
      {20155, SQL_INTERVAL_SECOND, 6, "'", 1, 2, 5, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.id);
    const BaseTypeInfoRow r = row(test.id);
    EXPECT_EQ(r.sqlType, test.sqlType);
    EXPECT_EQ(r.columnSize, test.size);
    if (test.prefix == nullptr) {
      EXPECT_EQ(r.literalPrefix, nullptr);
    } else {
      EXPECT_STREQ(r.literalPrefix, test.prefix);
    }
    EXPECT_EQ(r.nullable, test.nullable);
    EXPECT_EQ(r.searchable, test.searchable);
    EXPECT_EQ(r.maximumScale, test.maxScale);
    EXPECT_EQ(r.intervalPrecision, test.intervalPrecision);
  }
  EXPECT_EQ(row(20123).flags, BaseTypeInfoFlags::FixedPrecScale);
  EXPECT_EQ(row(20126).flags, 0);
  EXPECT_EQ(row(20127).flags, BaseTypeInfoFlags::AutoUnique);
  EXPECT_EQ(row(20115).flags, BaseTypeInfoFlags::CaseSensitive);
}

// A connection not connected, whose fields the tests set as a logon would (the connection frees
// them).
class InfAnswers : public ::testing::Test {
 protected:
  InfAnswers() : env(OdbcDriverInformix), connection(&env) {}

  void setVersion(const char* text) {
    ramFree(connection.m_versionText);
    connection.m_versionText = ramAllocStr(text);
  }
  // The answer of `type`: its kind and its number, or its text (freed here).
  struct Answer {
    BaseInfoValType kind = BaseInfoNotFound;
    std::uintptr_t number = 0;
    std::string text;
  };
  Answer ask(std::uint16_t type) {
    void* value = nullptr;
    Answer answer;
    EXPECT_EQ(connection.getAskedForInfo(type, &value, &answer.kind), NxSuccess) << type;
    if (answer.kind == BaseInfoText) {
      answer.text = value != nullptr ? static_cast<char*>(value) : "<null>";
      ramFree(value);
    } else {
      answer.number = baseInfoNumber(value);
    }
    return answer;
  }

  BaseEnv env;
  InfConnection connection;
};

TEST_F(InfAnswers, NumbersBeforeAndAfterTheLogon) {
  struct Case {
    std::uint16_t type;
    BaseInfoValType kind;
    std::uintptr_t before;  // not logged on
    std::uintptr_t after;   // logged on to a database with a log, committed read, not ANSI
  };
  const Case cases[] = {
      {SQL_FETCH_DIRECTION, BaseInfoNumber32, 0x3F, 0x3F},
      {SQL_CURSOR_COMMIT_BEHAVIOR, BaseInfoNumber16, SQL_CB_PRESERVE, SQL_CB_PRESERVE},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, BaseInfoNumber16, SQL_CB_PRESERVE, SQL_CB_PRESERVE},
      {SQL_DEFAULT_TXN_ISOLATION, BaseInfoNumber32, SQL_TXN_READ_UNCOMMITTED,
       SQL_TXN_READ_COMMITTED},
      {SQL_IDENTIFIER_CASE, BaseInfoNumber16, SQL_IC_LOWER, SQL_IC_LOWER},
      {SQL_MAX_QUALIFIER_NAME_LEN, BaseInfoNumber16, 0, 80},
      {SQL_QUALIFIER_TERM, BaseInfoResourceText, 0, 20104},
      {SQL_SCROLL_OPTIONS, BaseInfoNumber32, 0x13, 0x13},
      {SQL_TXN_CAPABLE, BaseInfoNumber16, SQL_TC_ALL, SQL_TC_ALL},
      {SQL_NUMERIC_FUNCTIONS, BaseInfoNumber32, 0xD8EFDF & ~SQL_FN_NUM_FLOOR,
       0xD8EFDF & ~SQL_FN_NUM_FLOOR},
      {SQL_STRING_FUNCTIONS, BaseInfoNumber32, 0x419, 0x419},
      {SQL_TIMEDATE_FUNCTIONS, BaseInfoNumber32, 0x612F, 0x612F},
      {SQL_TXN_ISOLATION_OPTION, BaseInfoNumber32, 1, 11},
      {SQL_LOCK_TYPES, BaseInfoNumber32, SQL_LCK_NO_CHANGE, SQL_LCK_NO_CHANGE},
      {SQL_MAX_COLUMNS_IN_INDEX, BaseInfoNumber16, 8, 16},
      {SQL_MAX_INDEX_SIZE, BaseInfoLimit, 120, 255},
      {SQL_KEYSET_CURSOR_ATTRIBUTES1, BaseInfoNumber32, 0xE007, 0xE007},
      {SQL_KEYSET_CURSOR_ATTRIBUTES2, BaseInfoNumber32, 0x90E9, 0x90E9},
      {SQL_SQL92_REVOKE, BaseInfoNumber32, 0, 0x60},
      {SQL_STATIC_CURSOR_ATTRIBUTES1, BaseInfoNumber32, 0xE007, 0xE007},
      {SQL_STATIC_CURSOR_ATTRIBUTES2, BaseInfoNumber32, 0x9089, 0x9089},
      {1024, BaseInfoNumber16, 2, 2},
  };
  for (const bool logged : {false, true}) {
    if (logged) connection.m_flags |= InfFlags::LoggedOn | InfFlags::TransactionLog;
    for (const Case& test : cases) {
      SCOPED_TRACE(std::to_string(test.type) + (logged ? " logged on" : " not logged on"));
      const Answer answer = ask(test.type);
      EXPECT_EQ(answer.kind, test.kind);
      EXPECT_EQ(answer.number, logged ? test.after : test.before);
    }
  }
  // A database without a log has no transactions.
  connection.m_flags &= ~InfFlags::TransactionLog;
  EXPECT_EQ(ask(SQL_TXN_CAPABLE).number, SQL_TC_NONE);
  EXPECT_EQ(ask(SQL_DEFAULT_TXN_ISOLATION).number, 0u);
  connection.m_flags |= InfFlags::TransactionLog;
  // An ANSI database starts in repeatable read, ODBC's serializable; dirty read turns 1024 off.
  connection.m_flags |= InfFlags::AnsiDatabase;
  EXPECT_EQ(ask(SQL_DEFAULT_TXN_ISOLATION).number, SQL_TXN_SERIALIZABLE);
  connection.m_isolationLevel = InfDirtyRead;
  EXPECT_EQ(ask(1024).number, 0u);
  // A type the driver has no answer for: success without one.
  EXPECT_EQ(ask(SQL_DBMS_NAME).kind, BaseInfoNotFound);
}

TEST_F(InfAnswers, TextsAndTheNameLengthsOfEachVersion) {
  EXPECT_EQ(ask(SQL_QUALIFIER_NAME_SEPARATOR).text, "");
  EXPECT_EQ(ask(SQL_IDENTIFIER_QUOTE_CHAR).text, " ");
  EXPECT_EQ(ask(SQL_USER_NAME).text, "");
  EXPECT_EQ(ask(SQL_SERVER_NAME).text, "");
  connection.m_flags |= InfFlags::LoggedOn | InfFlags::AnsiDatabase;
  EXPECT_EQ(ask(SQL_QUALIFIER_NAME_SEPARATOR).text, ":");
  EXPECT_EQ(ask(SQL_IDENTIFIER_QUOTE_CHAR).text, "`");

  struct Case {
    const char* version;
    std::uintptr_t nameLength;  // columns and tables
    std::uintptr_t ownerLength;
    const char* dbmsVersion;
  };
  const Case cases[] = {
      {"9.14.UC2", 18, 8, "09.14.UC2.0000"},    {"9.21.UC4", 128, 32, "09.21.UC4.0000"},
      {"9.30.UC1", 128, 32, "09.30.UC1.0000"},  {"9.40.UC1", 128, 32, "09.40.UC1.0000"},
      {"11.70.FC8", 128, 32, "11.70.FC8.0000"}, {"9.00", 18, 8, "09.00.0000"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version);
    setVersion(test.version);
    EXPECT_EQ(ask(SQL_MAX_COLUMN_NAME_LEN).number, test.nameLength);
    EXPECT_EQ(ask(SQL_MAX_TABLE_NAME_LEN).number, test.nameLength);
    EXPECT_EQ(ask(SQL_MAX_OWNER_NAME_LEN).number, test.ownerLength);
    EXPECT_EQ(ask(SQL_DBMS_VER).text, test.dbmsVersion);
  }
}

TEST_F(InfAnswers, TheConnectionsFrameworkSettings) {
  // Capabilities: DTC through XA and its lock mode, return-value parameters, no FOR UPDATE under
  // autocommit, positioned update and delete, FOR UPDATE, streamed SQLPutData, native parameter
  // binding and a cancel without the connection's lock; the driver does not answer every
  // information type itself.
  EXPECT_EQ(connection.m_flags1 & 0xC08F9400u, 0xC08F9400u);
  EXPECT_EQ(connection.m_flags1 & 0x02000000u, 0u);
  std::uint16_t count = 0;
  ASSERT_NE(infConnectAttrs(&count), nullptr);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(connection.m_stmtOptions.maxLength, 0x7fffffffu);
}

// Each id asked alone and the whole bit map (which the Driver Manager asks for at every connect)
// give the same answers.
TEST_F(InfAnswers, FunctionsTheDriverDoesNotOffer) {
  const std::vector<std::uint16_t> unsupported = {1, 2, 3, 14, 15, 23, 42, 46, 50, 51, 58, 64};
  std::uint16_t words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 1];
  words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = 0xBEEF;
  ASSERT_EQ(connection.functionBitmap(words), NxSuccess);
  EXPECT_EQ(words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE], 0xBEEF);  // nothing past the map
  for (std::uint16_t id = 0; id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 2; ++id) {
    std::uint16_t supported = 7;
    ASSERT_EQ(connection.isFunctionSupported(id, &supported), NxSuccess);
    const bool expected =
        std::find(unsupported.begin(), unsupported.end(), id) == unsupported.end();
    EXPECT_EQ(supported, expected ? 1 : 0) << id;
    if (id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE) {
      EXPECT_EQ((words[id >> 4] >> (id & 0xF)) & 1, supported) << id;
    }
  }
}

}  // namespace

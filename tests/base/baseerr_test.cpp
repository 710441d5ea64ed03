// Diagnostic records: posting, reading order, message prefix, SQLGetDiagRec, SQLGetDiagField,
// SQLError, ODBC 2 states, running out of memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_fixture.h"
#include "memory/ram.h"

namespace {

// The message texts come from the resource library, so a failed load stops the test in SetUp
// before its body runs. Google Test builds a new fixture for each test; what a test writes into
// `connection`, such as texts, dsn or dbms, therefore never reaches the next test. Within a
// table-driven test it does persist from case to case.
class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(resources.loaded) << "libdrvbaseR.so not found"; }
  BaseResources resources;
  StubConnection connection;
};

// Sorting reorders the list itself, so positions used after this call refer to the reading order,
// no longer to the order of posting.
std::vector<std::string> statesInOrder(BaseErrorList& list) {
  list.sortRecords();
  return statesOf(list);
}

TEST_F(DiagTest, RecordsReadInOdbcOrder) {
  struct Case {
    const char* name;
    // For example, {102, 27, 51} posts warning 2 (01000), error 27 (08S01) and error 51 (42000),
    // and must read back as 08S01, 42000, 01000. The encoding works because the errors used here
    // have indexes of at most 100.
    std::vector<std::uint16_t> indexes;  // 1xx marks a warning of index xx - 100
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"link failure before syntax before warning", {2 + 100, 27, 51}, {"08S01", "42000", "01000"}},
      {"row error before errors, IM after errors",
       {109 + 100, 60, 8 + 100},
       {"01S01", "HY000", "IM006"}},
      {"warnings keep the end", {4 + 100, 9 + 100, 44}, {"24000", "01004", "01S02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case keeps the records of the previous case out of the comparison.
    CurrentList current(&connection);
    for (std::uint16_t i : c.indexes) {
      if (i > 100) {
        addOdbcWarning(static_cast<std::uint16_t>(i - 100));
      } else {
        addOdbcError(i);
      }
    }
    EXPECT_EQ(statesInOrder(current.list), c.expected);
  }
}

TEST_F(DiagTest, RowNumberOrdersBeforeState) {
  CurrentList current(&connection);
  std::int32_t row = 2;
  std::int32_t column = 4;
  // The list holds pointers, and a record takes the values they have when it is posted. Changing
  // `row` afterwards affects later records only. The row is counted from 0 and stored plus one (2
  // becomes 3), while the column is stored as it stands (4 stays 4).
  current.list.m_currentRow = &row;
  current.list.m_currentColumn = &column;
  addOdbcError(27);  // row 3, 08S01
  row = 0;
  addOdbcWarning(4);  // row 1
  // Without the pointers the next record has no row. It must sort ahead of the row records and
  // later answer SQL_NO_ROW_NUMBER.
  current.list.m_currentRow = nullptr;
  current.list.m_currentColumn = nullptr;
  addOdbcWarning(2);  // no row: first of all
  EXPECT_EQ(statesInOrder(current.list), (std::vector<std::string>{"01000", "01004", "08S01"}));

  // The row number is written as an SQLLEN and the column number as a four-byte SQLINTEGER. The
  // variables must have these widths, since the call cannot see how large the target is; a
  // narrower one would be overrun.
  SQLLEN rowNumber = 0;
  SQLINTEGER columnNumber = 0;
  SQLSMALLINT length = 0;
  ASSERT_EQ(current.list.SQLGetDiagField(3, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(rowNumber, 3);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(sizeof(SQLLEN)));
  ASSERT_EQ(current.list.SQLGetDiagField(3, SQL_DIAG_COLUMN_NUMBER, &columnNumber, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(columnNumber, 4);
  EXPECT_EQ(length, 4);
  ASSERT_EQ(current.list.SQLGetDiagField(1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(rowNumber, SQL_NO_ROW_NUMBER);
}

TEST_F(DiagTest, MessagePrefix) {
  struct Case {
    const char* name;
    bool withConnection;
    std::string dbms;
    std::string driverName;  // text of 20112
    const char* listName;
    int kind;  // 0 default text of 60, 1 native 942, 2 driver text as native record
    std::string expected;
  };
  // The cases separate the parts of the prefix. The product part appears only for text that came
  // from the server, so a driver text in a native record goes without it. An empty product name
  // falls back to "ORA", and so does an empty driver name. Without a connection the driver part
  // shrinks to the list's name, or to nothing, and a native message has no product part either.
  const Case cases[] = {
      {"own message", true, "Oracle8", "Oracle", nullptr, 0,
       "[Pelmor][ODBC Oracle driver]General error"},
      {"server message", true, "Oracle8", "Oracle", nullptr, 1,
       "[Pelmor][ODBC Oracle driver][Oracle8]ORA-00942: no table"},
      {"product not yet known", true, "", "Oracle", nullptr, 1,
       "[Pelmor][ODBC Oracle driver][ORA]ORA-00942: no table"},
      {"short driver name", true, "Oracle8", "", nullptr, 0,
       "[Pelmor][ODBC ORA driver]General error"},
      {"driver text as native record", true, "Oracle8", "Oracle", nullptr, 2,
       "[Pelmor][ODBC Oracle driver]Password expires soon"},
      {"environment", false, "", "", nullptr, 1, "[Pelmor][ODBC ]ORA-00942: no table"},
      {"named environment", false, "", "", "Env", 0, "[Pelmor][ODBC Env]General error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The connection is shared by all cases, so both names are assigned each time, empty ones
    // included; otherwise a value of the previous case would shape the prefix.
    connection.dbms = c.dbms;
    connection.texts[20112] = c.driverName;
    connection.texts[1203] = "Password expires soon";
    CurrentList current(c.withConnection ? &connection : nullptr);
    if (c.listName != nullptr) {
      ASSERT_EQ(current.list.setName(c.listName), NxSuccess);
    }
    if (c.kind == 0) addOdbcError(60);
    if (c.kind == 1) addNativeError(53, 942, "ORA-00942: no table");
    if (c.kind == 2) addNativeResourceWarning(1203);
    EXPECT_EQ(messageOf(current.list, 1), c.expected);
  }
}

TEST_F(DiagTest, ServerRecordWithoutTextTakesTheDriversText) {
  // A server error or warning whose text says nothing would read as an empty message; it takes
  // the driver's text for the native code, or the framework's when the driver has none (and
  // without a connection). State and native code stay the server's.
  struct Case {
    const char* name;
    const char* text;
    bool driverText;
    bool withConnection;
    bool warning;
    std::string expected;
  };
  const std::string driverSays = "[Pelmor][ODBC Oracle driver][Oracle8]Oracle error 1017: no text";
  // Empty, null and pure white space all count as no text. The last case shows that nothing is
  // trimmed: one visible character keeps the server's text whole, with its leading blank and
  // trailing line feed.
  const Case cases[] = {
      {"empty", "", true, true, false, driverSays},
      {"line feed", "\n", true, true, false, driverSays},
      {"white space", " \r\n\t", true, true, true, driverSays},
      {"null", nullptr, true, true, false, driverSays},
      {"driver without the text", "", false, true, false,
       "[Pelmor][ODBC Oracle driver][Oracle8]Server error 1017: the server sent no message text"},
      {"environment", "\n", true, false, false,
       "[Pelmor][ODBC ]Server error 1017: the server sent no message text"},
      {"a real text stays", " x\n", true, true, false, "[Pelmor][ODBC Oracle driver][Oracle8] x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connection.dbms = "Oracle8";
    // The text of the previous case must go first, or "driver without the text" would still find
    // it and never reach the framework's wording. In the driver's text, %n1 is replaced by the
    // native code, here 1017.
    connection.texts.erase(BASE_MSG_NO_SERVER_TEXT);
    if (c.driverText) connection.texts[BASE_MSG_NO_SERVER_TEXT] = "Oracle error %n1: no text";
    CurrentList current(c.withConnection ? &connection : nullptr);
    if (c.warning) {
      addNativeWarning(46, 1017, c.text);
    } else {
      addNativeError(46, 1017, c.text);
    }
    EXPECT_EQ(messageOf(current.list, 1), c.expected);
    EXPECT_EQ(stateOf(current.list, 1), "28000");
    SQLINTEGER native = 0;
    ASSERT_EQ(current.list.SQLGetDiagRec(1, nullptr, &native, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(native, 1017);
  }
}

TEST_F(DiagTest, GetDiagRecBuffers) {
  CurrentList current(&connection);
  const std::string text(40, 'x');
  addNativeError(60, 17, text.c_str());
  // The prefix has 8 + 20 + 9 = 37 characters, so the full message has 77. A buffer of 77 still
  // cuts it to 76 characters, because the terminator needs a byte; 78 is the first size that
  // returns SQL_SUCCESS.
  const std::string full = "[Pelmor][ODBC Oracle driver][Oracle8]" + text;

  struct Case {
    SQLSMALLINT bufferLength;
    SQLRETURN rc;
    std::size_t written;  // characters before the terminator; npos: nothing written
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {10, SQL_SUCCESS_WITH_INFO, 9},
      {1, SQL_SUCCESS_WITH_INFO, 0},
      {0, SQL_SUCCESS_WITH_INFO, none},
      {static_cast<SQLSMALLINT>(full.size()), SQL_SUCCESS_WITH_INFO, full.size() - 1},
      {static_cast<SQLSMALLINT>(full.size() + 1), SQL_SUCCESS, full.size()},
      {-1, SQL_ERROR, none}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferLength);
    std::size_t size = c.bufferLength > 0 ? static_cast<std::size_t>(c.bufferLength) : 0;
    // The buffer is exactly as long as the call is told, so a single byte written too far lands in
    // the guards. A negative length gets a buffer of size 0.
    Guarded buffer(size);
    Guarded state(6);
    SQLINTEGER native = 0;
    // The odd start value proves that the call writes the length, also when the text is cut. After
    // SQL_ERROR the outputs are not examined.
    SQLSMALLINT length = -7;
    EXPECT_EQ(current.list.SQLGetDiagRec(1, state.data(), &native, buffer.data(), c.bufferLength,
                                         &length),
              c.rc);
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_TRUE(state.guardsIntact());
    if (c.rc == SQL_ERROR) continue;
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(full.size()));
    EXPECT_STREQ(state.text(), "HY000");
    EXPECT_EQ(native, 17);
    if (c.written != none) {
      EXPECT_EQ(std::string(buffer.text()), full.substr(0, c.written));
    }
  }

  // Without a text buffer only the length; no record 0; nothing after the last.
  SQLSMALLINT length = 0;
  // A null text pointer is a question for the length, not a cut, so the result is SQL_SUCCESS
  // although the stated 5 bytes could not hold the text.
  EXPECT_EQ(current.list.SQLGetDiagRec(1, nullptr, nullptr, nullptr, 5, &length), SQL_SUCCESS);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(full.size()));
  EXPECT_EQ(current.list.SQLGetDiagRec(0, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(current.list.SQLGetDiagRec(2, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(DiagTest, RecordByNumberOnlyReadsAsGeneralError) {
  CurrentList current(&connection);
  // The record is built by hand and given to the keeper directly, since the posting helpers used
  // elsewhere take a state index and this one must have none. The state then falls back to HY000.
  NxErrorKeeper::addError(current.list.allocError(2704, "Syntax", ErrorTypeError, 0, 0));
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  EXPECT_EQ(current.list.SQLGetDiagRec(1, state, &native, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "HY000");
  EXPECT_EQ(native, 2704);  // native code and index 0: the message number
}

TEST_F(DiagTest, MessageIdsChooseTheirLibrary) {
  connection.texts[1209] = "A database is required";
  {
    CurrentList current(&connection);
    addOdbcError(60, 1209);                      // driver range: the connection's text
    // The streamed value fills the placeholder in the framework's text, which gives "Parameter 3
    // is not bound".
    addOdbcError(60, 6012) << std::uint32_t{3};  // framework text with its parameter
    addOdbcError(60, 6072);                      // framework range, no parameter given
    EXPECT_EQ(messageOf(current.list, 1), "[Pelmor][ODBC Oracle driver]A database is required");
    EXPECT_EQ(messageOf(current.list, 2), "[Pelmor][ODBC Oracle driver]Parameter 3 is not bound");
    // errorAt counts from 0 while the diagnostic calls count from 1, so errorAt(0) is the record
    // read as number 1 above.
    EXPECT_EQ(current.list.errorAt(0)->messageNumber(), 1209);
  }
  {
    // No connection: a driver message has no text, and the record reads as the standard text
    // of its state, never as an empty message.
    CurrentList environment(nullptr);
    addOdbcError(60, 1209);
    SQLCHAR text[64];
    SQLSMALLINT length = -1;
    EXPECT_EQ(environment.list.SQLGetDiagRec(1, nullptr, nullptr, text, sizeof text, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "[Pelmor][ODBC ]General error");
    // 28 is "[Pelmor]" with 8 characters, "[ODBC ]" with 7 and "General error" with 13; the
    // terminator is not counted.
    EXPECT_EQ(length, 28);
  }
}

TEST_F(DiagTest, StoredStateAndAppendedMessages) {
  CurrentList current(&connection);
  addOdbcError(60);
  addOdbcError(34);
  // This changes the record posted last, which is the second one. The first keeps its own state.
  resetLastErrorSqlState(27);  // string 27 is the SQLSTATE of index 27
  // The position counts from 0, so this extends record 1. The appended text joins the existing
  // message with its parameter filled in, giving "; column 5" at the end.
  errAppendMessageAt(6072, 0) << std::uint32_t{5};
  EXPECT_EQ(stateOf(current.list, 2), "08S01");
  EXPECT_EQ(messageOf(current.list, 1), "[Pelmor][ODBC Oracle driver]General error; column 5");
  // A position without a record hands out the dummy record, which ignores everything.
  NxError& none = errAppendMessageAt(6072, 9);
  EXPECT_TRUE(none.isStatic());
}

TEST_F(DiagTest, OutOfMemoryRecordReadsFirstAndCounts) {
  CurrentList current(&connection);
  addOdbcWarning(4);
  // Injection is armed after the warning was stored and disarmed right after the failing post, so
  // only that record is lost. The streamed text must still be accepted, because the caller gets a
  // usable record reference even when nothing could be allocated.
  ramTestFailNth(1);  // the next record cannot be allocated
  addOdbcError(60) << "ignored";
  ramTestFailNth(0);
  ASSERT_EQ(ramTestFailures() > 0, true) << "fault injection is not compiled in";
  ASSERT_TRUE(current.list.outOfMemory());

  SQLINTEGER number = 0;
  SQLSMALLINT length = 0;
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_NUMBER, &number, 0, &length), SQL_SUCCESS);
  // The lost record is kept as a flag on the list, not as an object. The flag counts as one record
  // and reads as number 1, which moves the stored warning to number 2 and makes 3 the first number
  // without data.
  EXPECT_EQ(number, 2);
  EXPECT_EQ(length, 4);
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  EXPECT_EQ(current.list.SQLGetDiagRec(1, state, &native, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "HY001");
  EXPECT_EQ(native, ERR_OUT_OF_MEMORY);
  EXPECT_EQ(messageOf(current.list, 1), "[Pelmor][ODBC Oracle driver]Out Of Memory");
  EXPECT_EQ(stateOf(current.list, 2), "01004");
  EXPECT_EQ(current.list.SQLGetDiagRec(3, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);

  // A record whose text cannot be copied still counts, and reads as its state's standard text.
  current.list.clear();
  // The first allocation, for the record, succeeds and the second, for its text, fails. The state
  // read at number 1 is 24000 and not HY001, so clear() dropped the earlier flag and a missing
  // text does not raise it again.
  ramTestFailNth(2);
  addOdbcError(44);
  ramTestFailNth(0);
  EXPECT_EQ(current.list.recordCount(), 1);
  EXPECT_EQ(stateOf(current.list, 1), "24000");
  EXPECT_EQ(messageOf(current.list, 1), "[Pelmor][ODBC Oracle driver]Invalid cursor state");
}

TEST_F(DiagTest, HeaderFields) {
  CurrentList current(&connection);
  addOdbcError(51);
  // Cut to 32 bits this value would read as 705032704, so the check below detects a narrow write
  // or a narrow field.
  current.list.m_rowCount = 5000000000LL;  // beyond 32 bits: written as SQLLEN
  current.list.m_cursorRowCount = -1;
  current.list.setDynamicFunction(9, 1, false, false);

  SQLINTEGER number = 0;
  SQLLEN count = 0;
  SQLSMALLINT length = 0;
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_NUMBER, &number, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_ROW_COUNT, &count, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(count, 5000000000LL);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_CURSOR_ROW_COUNT, &count, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &number, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(number, SQL_DIAG_UPDATE_WHERE);
  char text[32];
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_DYNAMIC_FUNCTION, text, sizeof text, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "UPDATE WHERE");
  EXPECT_EQ(length, 12);
  // The return code is not answered from the list and gives SQL_ERROR. A negative record number
  // gives SQL_NO_DATA here, whereas SQLGetDiagRec answers SQL_ERROR for record 0.
  EXPECT_EQ(current.list.SQLGetDiagField(0, SQL_DIAG_RETURNCODE, &number, 0, &length), SQL_ERROR);
  EXPECT_EQ(current.list.SQLGetDiagField(-1, SQL_DIAG_NUMBER, &number, 0, &length), SQL_NO_DATA);
}

TEST_F(DiagTest, RecordTextFields) {
  struct Case {
    const char* name;
    bool withConnection;
    std::string dsn;
    std::uint16_t index;
    bool odbc2;
    SQLSMALLINT identifier;
    std::string expected;
  };
  // Some fields depend on whether there is a connection. With one, an empty data source name reads
  // as "default"; without one, server and connection name are empty strings and the call still
  // succeeds. The class origin of IM states follows the ODBC version, while the subclass origin of
  // the same record stays ISO 9075.
  const Case cases[] = {
      {"state", true, "sales", 27, false, SQL_DIAG_SQLSTATE, "08S01"},
      {"class origin ISO", true, "sales", 51, false, SQL_DIAG_CLASS_ORIGIN, "ISO 9075"},
      {"class origin IM", true, "sales", 109, false, SQL_DIAG_CLASS_ORIGIN, "ODBC 3.0"},
      {"class origin IM, ODBC 2", true, "sales", 109, true, SQL_DIAG_CLASS_ORIGIN, "ODBC 2.0"},
      {"environment IM, ODBC 2", false, "", 112, true, SQL_DIAG_CLASS_ORIGIN, "ODBC 2.0"},
      {"subclass origin", true, "sales", 109, false, SQL_DIAG_SUBCLASS_ORIGIN, "ISO 9075"},
      {"connection name", true, "sales", 60, false, SQL_DIAG_CONNECTION_NAME,
       "Pelmor ODBC Oracle driver"},
      {"no connection name", false, "", 60, false, SQL_DIAG_CONNECTION_NAME, ""},
      {"server name", true, "sales", 60, false, SQL_DIAG_SERVER_NAME, "sales"},
      {"server name by default", true, "", 60, false, SQL_DIAG_SERVER_NAME, "default"},
      {"no server name", false, "", 60, false, SQL_DIAG_SERVER_NAME, ""},
      {"message text", true, "sales", 44, false, SQL_DIAG_MESSAGE_TEXT,
       "[Pelmor][ODBC Oracle driver]Invalid cursor state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connection.dsn = c.dsn;
    connection.odbc2 = c.odbc2;
    CurrentList current(c.withConnection ? &connection : nullptr);
    // The list has its own version flag, which is the only source when it has no connection. Both
    // flags are set alike so that the case with a connection and the one without ask for the same
    // behaviour.
    current.list.m_envOdbc2 = c.odbc2;
    addOdbcError(c.index);
    char value[128];
    SQLSMALLINT length = -1;
    EXPECT_EQ(current.list.SQLGetDiagField(1, c.identifier, value, sizeof value, &length),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(value), c.expected);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.expected.size()));

    // A null buffer asks for the length only: the full length, SQL_SUCCESS (nothing was cut).
    length = -1;
    EXPECT_EQ(current.list.SQLGetDiagField(1, c.identifier, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.expected.size()));

    // A buffer one byte short: cut, terminated inside the buffer, full length, rc 1.
    if (c.expected.empty()) continue;
    // The buffer has room for the characters but not for the terminator. For "08S01" it has 5
    // bytes and must receive "08S0" and a null, with 5 as the length.
    Guarded shortBuffer(c.expected.size());
    EXPECT_EQ(current.list.SQLGetDiagField(1, c.identifier, shortBuffer.data(),
                                           static_cast<SQLSMALLINT>(c.expected.size()), &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(shortBuffer.guardsIntact());
    EXPECT_EQ(std::string(shortBuffer.text()), c.expected.substr(0, c.expected.size() - 1));
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.expected.size()));
  }
}

TEST_F(DiagTest, RecordNumberFieldsAndMissingRecords) {
  CurrentList current(&connection);
  addNativeError(53, -206, "no such table");
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  EXPECT_EQ(current.list.SQLGetDiagField(1, SQL_DIAG_NATIVE, &native, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(native, -206);
  EXPECT_EQ(length, 4);
  // The record count is a header field: asking for it on an existing record is an error, not
  // missing data.
  EXPECT_EQ(current.list.SQLGetDiagField(1, SQL_DIAG_NUMBER, &native, 0, &length), SQL_ERROR);
  EXPECT_EQ(current.list.SQLGetDiagField(2, SQL_DIAG_NATIVE, &native, 0, &length), SQL_NO_DATA);
  char text[8];
  // A negative buffer length is refused even though the record and the field exist.
  EXPECT_EQ(current.list.SQLGetDiagField(1, SQL_DIAG_SQLSTATE, text, -1, &length), SQL_ERROR);
}

TEST_F(DiagTest, Odbc3To2States) {
  struct Case {
    const char* odbc3;
    std::uint16_t functionId;
    const char* odbc2;
  };
  // Only 07009 depends on the function that was called: ids 4, 6, 8, 13, 43 and 1021 give S1002,
  // 58 and 72 give S1093, and 1017 leaves it unchanged. Many HY states just change their prefix,
  // as HY090 to S1090, but HY007, HY018, HY020 and HY024 have targets of their own. The last three
  // rows have no counterpart and must stay as they are.
  const Case cases[] = {
      {"01S07", 0, "01004"},  {"42000", 0, "37000"},    {"07002", 0, "S1002"},
      {"07005", 0, "24000"},  {"07008", 0, "S1000"},    {"07009", 4, "S1002"},
      {"07009", 6, "S1002"},  {"07009", 8, "S1002"},    {"07009", 13, "S1002"},
      {"07009", 43, "S1002"}, {"07009", 1021, "S1002"}, {"07009", 58, "S1093"},
      {"07009", 72, "S1093"}, {"07009", 1017, "07009"}, {"22007", 0, "22008"},
      {"22018", 0, "22005"},  {"HY007", 0, "S1010"},    {"HY020", 0, "S1011"},
      {"HY018", 0, "70100"},  {"HY024", 0, "S1009"},    {"HY090", 0, "S1090"},
      {"HYC00", 0, "S1C00"},  {"42S02", 0, "S0002"},    {"42S22", 0, "S0022"},
      {"08S01", 0, "08S01"},  {"IM006", 0, "IM006"},    {"01000", 0, "01000"},
  };
  BaseErrorList list(&connection);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.odbc3) + " after " + std::to_string(c.functionId));
    list.m_functionId = c.functionId;
    char state[6];
    // The translation overwrites the caller's buffer in place; both forms have five characters, so
    // six bytes are enough.
    std::strcpy(state, c.odbc3);
    list.translate3SQLStateTo2SQLState(state);
    EXPECT_STREQ(state, c.odbc2);
  }
  // Too short to be a state. It must be left alone, since touching five characters would run past
  // this three-byte array.
  char shortText[] = "HY";
  list.translate3SQLStateTo2SQLState(shortText);
  EXPECT_STREQ(shortText, "HY");
}

TEST_F(DiagTest, SQLErrorWalksTheRecordsOnce) {
  CurrentList current(&connection);
  addOdbcError(51);
  addOdbcWarning(14);
  current.list.sortRecords();
  std::vector<std::string> states;
  SQLCHAR state[6];
  SQLRETURN rc;
  // The list remembers how far it has been read, and each success moves it on by one record. That
  // is what ends this loop. The first argument asks for ODBC 2 states, so 42000 arrives as 37000
  // and 01S07 as 01004.
  while ((rc = current.list.SQLError(true, state, nullptr, nullptr, 0, nullptr)) == SQL_SUCCESS) {
    states.push_back(reinterpret_cast<char*>(state));
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  EXPECT_EQ(states, (std::vector<std::string>{"37000", "01004"}));
  // The next call's entrance starts the walk again.
  current.list.clear();
  // Reading the empty list must not use up a position, or the record posted next would be skipped.
  EXPECT_EQ(current.list.SQLError(false, state, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
  addOdbcError(51);
  EXPECT_EQ(current.list.SQLError(false, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "42000");
}

TEST_F(DiagTest, Odbc2EntriesTranslateOnlyTheState) {
  CurrentList current(&connection);
  addOdbcError(82);
  SQLCHAR state[6];
  EXPECT_EQ(baseGetDiagRec(current.list, true, 1, state, nullptr, nullptr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "S1090");
  // The same record is read again without translation and shows HY090, so the first call changed
  // the caller's copy and not the record.
  EXPECT_EQ(baseGetDiagRec(current.list, false, 1, state, nullptr, nullptr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "HY090");
  char value[16];
  EXPECT_EQ(
      baseGetDiagField(current.list, true, 1, SQL_DIAG_SQLSTATE, value, sizeof value, nullptr),
      SQL_SUCCESS);
  EXPECT_STREQ(value, "S1090");
  EXPECT_EQ(
      baseGetDiagField(current.list, true, 1, SQL_DIAG_CLASS_ORIGIN, value, sizeof value, nullptr),
      SQL_SUCCESS);
  EXPECT_STREQ(value, "ISO 9075");
}

TEST_F(DiagTest, DynamicFunction) {
  struct Case {
    std::uint16_t verb;
    std::uint16_t kind;
    bool positioned;
    bool call;
    const char* text;
    SQLINTEGER code;
  };
  // The kind selects the object for verbs 1, 2 and 4, the positioned flag selects the cursor form
  // for verbs 3 and 9, and the call flag wins over the verb. Combinations without a name give an
  // empty string and code 0. The -1 and -2 of the index statements are real codes, so a negative
  // code must not be taken as a failure.
  const Case cases[] = {
      {1, 1, false, false, "ALTER TABLE", 4},
      {1, 2, false, false, "", 0},
      {2, 1, false, false, "CREATE TABLE", 77},
      {2, 2, false, false, "CREATE INDEX", -1},
      {2, 3, false, false, "CREATE VIEW", 84},
      {3, 0, true, false, "DYNAMIC DELETE CURSOR", 38},
      {3, 0, false, false, "DELETE WHERE", 19},
      {4, 1, false, false, "DROP TABLE", 32},
      {4, 2, false, false, "DROP INDEX", -2},
      {4, 3, false, false, "DROP VIEW", 36},
      {5, 0, false, false, "GRANT", 48},
      {6, 0, false, false, "INSERT", 50},
      {7, 0, false, false, "REVOKE", 59},
      {8, 0, false, false, "SELECT CURSOR", 85},
      {9, 0, true, false, "DYNAMIC UPDATE CURSOR", 81},
      {9, 0, false, false, "UPDATE WHERE", 82},
      {8, 0, false, true, "CALL", 7},
      {0, 0, false, false, "", 0},
      {10, 1, false, false, "", 0},
  };
  BaseErrorList list(&connection);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.verb) + "/" + std::to_string(c.kind));
    list.setDynamicFunction(6, 0, false, false);  // a previous value must not survive
    list.setDynamicFunction(c.verb, c.kind, c.positioned, c.call);
    EXPECT_STREQ(list.m_dynamicFunction, c.text);
    EXPECT_EQ(list.m_dynamicFunctionCode, c.code);
  }
}

// The message box host is a plain function pointer and can carry no context, so the recorder
// leaves its results in these two strings. It copies the texts, which need not outlive the call.
std::string shownTitle;
std::string shownText;
void recordMessageBox(WinWindow*, const char* title, const char* text) {
  shownTitle = title;
  shownText = text;
}

TEST_F(DiagTest, DisplayErrorWinShowsAndClears) {
  CurrentList current(&connection);
  addOdbcError(46);
  addNativeError(60, 1017, "ORA-01017: invalid username/password");
  current.list.setOutOfMemory(true);
  baseSetMessageBoxHost(&recordMessageBox);
  current.list.displayErrorWin(nullptr);
  // The recorder is removed before the checks, so a failing expectation cannot leave it installed
  // for other tests.
  baseSetMessageBoxHost(nullptr);
  EXPECT_EQ(shownTitle, "Diagnostics");
  EXPECT_EQ(shownText,
            "[Pelmor][ODBC Oracle driver]Out Of Memory\n"
            "[Pelmor][ODBC Oracle driver]Invalid authorization specification\n"
            "[Pelmor][ODBC Oracle driver][Oracle8]ORA-01017: invalid username/password");
  // Showing the records consumes them, including the out-of-memory flag set by hand above.
  EXPECT_EQ(current.list.recordCount(), 0);

  // Long texts stop at the 1024-byte limit.
  const std::string longText(600, 'y');
  addNativeError(60, 1, longText.c_str());
  addNativeError(60, 1, longText.c_str());
  baseSetMessageBoxHost(&recordMessageBox);
  current.list.displayErrorWin(nullptr);
  baseSetMessageBoxHost(nullptr);
  // Each message has 37 + 600 = 637 characters. The first one and its line feed take 638, which
  // leaves 384 characters of the second in a result of 1022.
  EXPECT_EQ(shownText.size(), 1022u);
}

TEST_F(DiagTest, PostingWithoutListIsHarmless) {
  // No list is current here, so posting hands out the static dummy record. Streaming into it,
  // changing the last state and appending by position must all work without a list to act on.
  NxError& record = addOdbcError(60);
  EXPECT_TRUE(record.isStatic());
  record << "nothing" << std::uint32_t{1};
  resetLastErrorSqlState(27);
  EXPECT_TRUE(errAppendMessageAt(6072, 0).isStatic());
}

}  // namespace

// Parameters of the Oracle driver in-process against the simulator, through the statement's
// ODBC operations: values of each C type bound to each Oracle column type and read back with
// SELECT, NULLs, arrays of 1, 100 and 10,000 parameter sets, long data sent in pieces larger
// than a packet, and a procedure called with an argument left at its default.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connection/baseenv.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "oracle_sim.h"
#include "shared_sim.h"
#include "ttc_statement.h"

namespace {

// A simulator with a procedure that records its arguments; B may be left out ('dflt').
const char* const kConfig = R"json({
  "users": [{"name": "SCOTT", "password": "TIGER"}],
  "procedures": {
    "P_LOG": {"args": [["A", "in", "NUMBER"], ["B", "in", "VARCHAR2"], ["C", "in", "VARCHAR2"]],
              "defaults": {"B": "dflt"},
              "statements": ["INSERT INTO PLOG VALUES (:A, :B, :C)"]}
  }
})json";

using simtest::sharedSim;

// The initializer runs during static initialization, before main, so the environment is registered
// ahead of the first test. Googletest takes ownership of the object; the pointer is kept only to
// give the call a variable to initialize and must not be deleted here.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new simtest::SharedSimEnvironment(kConfig));

// ODBC operations take non-const text even where it is input only, hence the cast. Nothing is
// copied, so the string must live until the call that receives the pointer has returned.
SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// The statement's ODBC operations under the names of the ODBC calls, so that the tests read as
// an application's code.
using Stmt = Or8Statement*;
// These functions share their names with the global ODBC functions. Inside the unnamed namespace
// an unqualified call finds these first; after its end both sets are visible, and overload
// resolution takes these because an Or8Statement* matches the first parameter exactly, while the C
// functions need a conversion to a handle. A statement passed as a plain handle there would go to
// the C function instead.
SQLRETURN SQLExecDirect(Stmt s, SQLCHAR* t, SQLINTEGER n) { return s->SQLExecDirect(t, n); }
SQLRETURN SQLPrepare(Stmt s, SQLCHAR* t, SQLINTEGER n) { return s->SQLPrepare(t, n); }
SQLRETURN SQLExecute(Stmt s) { return s->SQLExecute(); }
SQLRETURN SQLFetch(Stmt s) { return s->SQLFetch(); }
SQLRETURN SQLGetData(Stmt s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                     SQLLEN* indicator) {
  return s->SQLGetData(column, cType, buffer, size, indicator);
}
SQLRETURN SQLFreeStmt(Stmt s, SQLUSMALLINT option) { return s->SQLFreeStmt(option); }
SQLRETURN SQLSetStmtAttr(Stmt s, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return s->SQLSetStmtAttr(attribute, value, length);
}
SQLRETURN SQLBindParameter(Stmt s, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                           SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER buffer,
                           SQLLEN bufferLength, SQLLEN* indicator) {
  return s->SQLBindParameter(number, ioType, cType, sqlType, size, digits, buffer, bufferLength,
                             indicator);
}
SQLRETURN SQLRowCount(Stmt s, SQLLEN* count) { return s->SQLRowCount(count); }
SQLRETURN SQLParamData(Stmt s, SQLPOINTER* value) { return s->SQLParamData(value); }
SQLRETURN SQLPutData(Stmt s, SQLPOINTER data, SQLLEN length) { return s->SQLPutData(data, length); }

std::string stmtDiag(Stmt stmt) {
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(
          stmt->m_errorList.SQLGetDiagRec(1, state, &native, message, sizeof message, &length))) {
    return "<none>";
  }
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// An Or8Connection logged on to the simulator above, with one statement.
class OracleParams : public ::testing::Test {
 protected:
  // Each step needs the one before it: the environment, the connection made from it, the logon,
  // then the statement. A failed ASSERT leaves this method at once and googletest skips the test
  // body, so the tests may use `stmt` without checking it.
  void SetUp() override {
    env = std::make_unique<BaseEnv>(OdbcDriverOracle);
    ASSERT_EQ(env->initialize(), NxSuccess);
    // The connection receives a plain pointer to the environment, which `env` keeps owning, so the
    // connection has to be destroyed first. TearDown keeps that order.
    connection = new Or8Connection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
    // The port is asked of the running simulator, so the shared environment registered above must
    // have been set up by the time a fixture starts.
    const std::string in = "HostName=127.0.0.1;PortNumber=" + std::to_string(sharedSim()->port()) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    BaseStatement* base = nullptr;
    ASSERT_EQ(connection->allocStatement(&base), NxSuccess);
    // The cast is not checked at run time. It relies on an Or8Connection allocating Or8Statement
    // objects, and the tests need the derived type for its descriptors and its TTC statement.
    stmt = static_cast<Or8Statement*>(base);
  }
  // Disconnects while the connection object still exists, deletes it, and only then releases the
  // environment it was constructed with.
  void TearDown() override {
    if (connection->isConnected()) (void)connection->SQLDisconnect();
    delete connection;
    env.reset();
  }
  // Runs one statement whose result is not wanted. SQL_NO_DATA counts as success because a DELETE
  // that matches no row reports it, as happens when a test empties a table that holds nothing yet.
  // The ASSERT leaves only this helper, so a calling test carries on after a failure.
  void exec(const std::string& sql) {
    const SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << stmtDiag(stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  // Brings the statement back to no cursor, no bound parameters and one parameter set. SQL_CLOSE
  // alone would keep the bindings, and RESET_PARAMS does not change the set count, so a SELECT
  // after an array insertion would otherwise still run with many sets. The status,
  // processed-count, operation, bind type and bind offset attributes are not touched: whoever sets
  // them has to clear them.
  void reset() {
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
  }
  // Fetches the next row's column 1 into `cType`; its length or indicator.
  SQLLEN fetchOne(SQLSMALLINT cType, void* buffer, SQLLEN size) {
    // EXPECT is used rather than ASSERT because a fatal assertion cannot return from a function
    // with a result. After a failure the caller still gets an indicator, 0 if nothing was written
    // to it.
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
    SQLLEN indicator = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, cType, buffer, size, &indicator)))
        << stmtDiag(stmt);
    return indicator;
  }

  std::unique_ptr<BaseEnv> env;
  Or8Connection* connection = nullptr;
  Or8Statement* stmt = nullptr;
};

// Each case inserts one row holding an ID and a single column, then selects that column by the ID
// and compares raw bytes. Binding by one C type and reading by another, as in some cases, shows
// that the value was really converted and not just handed back.
TEST_F(OracleParams, ValuesOfEveryCTypeReadBackAsBound) {
  exec(
      "CREATE TABLE PV (ID NUMBER(10), I NUMBER(10), N NUMBER(20,4), F FLOAT, "
      "V VARCHAR2(20), C CHAR(6), D DATE, R RAW(8))");
  // Copies an object's memory as it stands, so that values of different C types fit one table and
  // are compared bit for bit.
  auto bytes = [](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::vector<std::uint8_t>(b, b + n);
  };
  const std::int32_t slong = -123456;
  const std::int16_t sshort = 12;
  // This is 2^53 + 1. A detour through double would round it to 9007199254740992 and show in the
  // last digit.
  const std::int64_t big = 9007199254740993;  // not a double: it must travel as NUMBER digits
  const double dbl = 1234.5678;
  // 0.25 is exact in binary, so the float sent and the double read back are equal bit for bit. A
  // value such as 0.1 would differ after widening.
  const float flt = 0.25f;
  const SQL_TIMESTAMP_STRUCT ts{2001, 2, 3, 4, 5, 6, 0};
  const SQL_DATE_STRUCT date{1999, 12, 31};
  // The zero in the middle would cut the value short if it were handled as a terminated string,
  // and 255 would show a sign or character set conversion.
  const std::uint8_t raw[] = {1, 2, 0, 255};
  const char16_t wide[] = u"wide";
  // `size` and `digits` are the column size and decimal digits given to SQLBindParameter. `value`
  // holds the bytes of the application's buffer, without a terminator for text.
  struct Case {
    const char* column;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    std::vector<std::uint8_t> value;
    SQLSMALLINT readAs;
    std::vector<std::uint8_t> expected;  // the bytes read back
  };
  auto str = [](const char* s) { return std::vector<std::uint8_t>(s, s + std::strlen(s)); };
  // A DATE column carries a time of day, so a bare date is expected back as a timestamp at
  // midnight.
  const SQL_TIMESTAMP_STRUCT midnight{1999, 12, 31, 0, 0, 0, 0};
  const SQL_TIMESTAMP_STRUCT fromText{2001, 2, 3, 10, 11, 12, 0};
  const std::int32_t seventySeven = 77;
  const double quarter = 0.25;
  // One unit in the last place of NUMBER(20,4), negative: a lost sign or one decimal too few
  // changes it.
  const double tiny = -0.0001;
  // The expected bytes follow the column, not only the input: "ab" in CHAR(6) comes back padded
  // with four blanks, and the text "0A0B" bound to a binary type is read as hexadecimal and
  // becomes the two bytes 0x0A and 0x0B. The wide text is bound as 8 bytes, four UTF-16 units
  // without the terminator.
  const Case cases[] = {
      {"I", SQL_C_SLONG, SQL_INTEGER, 10, 0, bytes(&slong, 4), SQL_C_SLONG, bytes(&slong, 4)},
      {"I", SQL_C_SSHORT, SQL_SMALLINT, 5, 0, bytes(&sshort, 2), SQL_C_SSHORT, bytes(&sshort, 2)},
      {"I", SQL_C_CHAR, SQL_INTEGER, 10, 0, str("77"), SQL_C_SLONG, bytes(&seventySeven, 4)},
      {"N", SQL_C_SBIGINT, SQL_DECIMAL, 20, 0, bytes(&big, 8), SQL_C_CHAR, str("9007199254740993")},
      {"N", SQL_C_DOUBLE, SQL_NUMERIC, 20, 4, bytes(&dbl, 8), SQL_C_CHAR, str("1234.5678")},
      {"N", SQL_C_CHAR, SQL_NUMERIC, 20, 4, str("-0.0001"), SQL_C_DOUBLE, bytes(&tiny, 8)},
      {"F", SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, bytes(&dbl, 8), SQL_C_DOUBLE, bytes(&dbl, 8)},
      {"F", SQL_C_FLOAT, SQL_REAL, 7, 0, bytes(&flt, 4), SQL_C_DOUBLE, bytes(&quarter, 8)},
      {"V", SQL_C_CHAR, SQL_VARCHAR, 20, 0, str("hello"), SQL_C_CHAR, str("hello")},
      {"V", SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, bytes(wide, 8), SQL_C_CHAR, str("wide")},
      {"C", SQL_C_CHAR, SQL_CHAR, 6, 0, str("ab"), SQL_C_CHAR, str("ab    ")},
      {"D", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, bytes(&ts, sizeof ts),
       SQL_C_TYPE_TIMESTAMP, bytes(&ts, sizeof ts)},
      {"D", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, bytes(&date, sizeof date), SQL_C_TYPE_TIMESTAMP,
       bytes(&midnight, sizeof midnight)},
      {"D", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, str("2001-02-03 10:11:12"), SQL_C_TYPE_TIMESTAMP,
       bytes(&fromText, sizeof fromText)},
      {"R", SQL_C_BINARY, SQL_VARBINARY, 8, 0, bytes(raw, 4), SQL_C_BINARY, bytes(raw, 4)},
      {"R", SQL_C_CHAR, SQL_VARBINARY, 8, 0, str("0A0B"), SQL_C_BINARY, {0x0A, 0x0B}},
  };
  std::int32_t id = 0;
  for (const Case& k : cases) {
    // A new ID for each case lets the SELECT find just that case's row although the table is not
    // emptied in between. The variable is bound by address, so it must not change before both
    // executions are done.
    ++id;
    SCOPED_TRACE(std::string(k.column) + " case " + std::to_string(id));
    reset();
    std::vector<std::uint8_t> value = k.value;
    SQLLEN idLength = 4;
    // The length has to be taken before the buffer grows. For "77" the indicator is 2 and the
    // buffer 10 bytes, so the driver must go by the indicator and not by the buffer's size.
    SQLLEN valueLength = static_cast<SQLLEN>(value.size());
    value.resize(value.size() + 8, 0);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 4,
                               &idLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, k.cType, k.sqlType, k.size, k.digits,
                               value.data(), static_cast<SQLLEN>(value.size()), &valueLength),
              SQL_SUCCESS)
        << stmtDiag(stmt);
    const std::string insert = std::string("INSERT INTO PV (ID, ") + k.column + ") VALUES (?, ?)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(insert.c_str()), SQL_NTS)))
        << stmtDiag(stmt);

    // Two parameters are still bound from the INSERT, while the SELECT has one marker.
    reset();
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 4,
                               &idLength),
              SQL_SUCCESS);
    const std::string select = std::string("SELECT ") + k.column + " FROM PV WHERE ID = ?";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(select.c_str()), SQL_NTS)))
        << stmtDiag(stmt);
    // The filler differs from zero, so bytes the driver failed to write cannot pass for the zero
    // bytes that occur in numbers and timestamps.
    std::vector<std::uint8_t> back(64, 0xEE);
    const SQLLEN got = fetchOne(k.readAs, back.data(), static_cast<SQLLEN>(back.size()));
    // A NULL would come back as the negative SQL_NULL_DATA.
    ASSERT_GE(got, 0);
    // Cuts the buffer to the expected bytes, which leaves out the terminator written after
    // character data and the remaining filler.
    back.resize(k.expected.size());
    EXPECT_EQ(back, k.expected);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  }
}

// One INSERT binds NULL to seven columns of different types. They are read back as text, whatever
// the column's type, since only the indicator matters.
TEST_F(OracleParams, NullsOfEveryTypeReadBackAsNull) {
  exec(
      "CREATE TABLE PN (ID NUMBER(10), I NUMBER(10), F FLOAT, V VARCHAR2(20), C CHAR(3), "
      "D DATE, R RAW(4), L LONG)");
  std::int32_t id = 1;
  SQLLEN four = 4;
  // One indicator and one buffer serve all seven parameters: with SQL_NULL_DATA the buffer holds
  // no value to send.
  SQLLEN null = SQL_NULL_DATA;
  char buffer[16] = {};
  // The three arrays run in parallel, one entry for each of the columns I, F, V, C, D, R and L, in
  // the order of the table. A column added to one of them needs an entry in the others and a
  // higher loop limit.
  const SQLSMALLINT types[] = {SQL_INTEGER,        SQL_DOUBLE,    SQL_VARCHAR,    SQL_CHAR,
                               SQL_TYPE_TIMESTAMP, SQL_VARBINARY, SQL_LONGVARCHAR};
  const SQLSMALLINT cTypes[] = {SQL_C_SLONG,          SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_CHAR,
                                SQL_C_TYPE_TIMESTAMP, SQL_C_BINARY, SQL_C_CHAR};
  const SQLULEN sizes[] = {10, 15, 10, 3, 19, 4, 100};
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 4, &four),
      SQL_SUCCESS);
  for (SQLUSMALLINT p = 0; p < 7; ++p) {
    // The ID is parameter 1, so entry p belongs to parameter p + 2.
    ASSERT_EQ(SQLBindParameter(stmt, p + 2, SQL_PARAM_INPUT, cTypes[p], types[p], sizes[p], 0,
                               buffer, sizeof buffer, &null),
              SQL_SUCCESS)
        << p;
  }
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, text("INSERT INTO PN VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), SQL_NTS)))
      << stmtDiag(stmt);
  reset();
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, text("SELECT I, F, V, C, D, R, L FROM PN WHERE ID = 1"), SQL_NTS)))
      << stmtDiag(stmt);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
  for (SQLUSMALLINT column = 1; column <= 7; ++column) {
    // Starting at 0 rather than at SQL_NULL_DATA makes a call that leaves the indicator alone fail
    // the check below.
    SQLLEN indicator = 0;
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)))
        << column << stmtDiag(stmt);
    EXPECT_EQ(indicator, SQL_NULL_DATA) << column;
  }
}

// Inserts numbers and texts as column-wise arrays and reads the rows back in order. A set count of
// 1 covers the plain execution, the larger ones the array execution.
TEST_F(OracleParams, ArraysOfParameterSetsInsertEveryRow) {
  exec("CREATE TABLE PA (N NUMBER(10), S VARCHAR2(12))");
  for (const SQLULEN sets : {SQLULEN{1}, SQLULEN{100}, SQLULEN{10000}}) {
    SCOPED_TRACE(sets);
    // Closes the cursor the previous round left open, before the same statement runs the DELETE.
    reset();
    exec("DELETE FROM PA");
    std::vector<std::int32_t> numbers(sets);
    // The texts lie in one block of 12 bytes each. The 12 given as buffer length when binding is
    // also the distance from one set's text to the next, so the two must agree. The longest text
    // has six characters, which leaves room for the terminator.
    std::vector<char> texts(sets * 12, 0);
    std::vector<SQLLEN> numberLengths(sets, 4);
    std::vector<SQLLEN> textLengths(sets);
    // 0xFFFF is not a parameter status, so an entry the driver did not write cannot be taken for
    // success.
    std::vector<SQLUSMALLINT> statuses(sets, 0xFFFF);
    SQLULEN processed = 0;
    for (SQLULEN r = 0; r < sets; ++r) {
      numbers[r] = static_cast<std::int32_t>(r);
      // The factor 7 makes the text differ from the row number: set 12 carries "s84". A text
      // stored with the wrong number is therefore noticed.
      const std::string t = "s" + std::to_string(r * 7);
      std::memcpy(&texts[r * 12], t.data(), t.size());
      // Sets 9, 19, 29 and so on are NULL and the others end at their terminator, so lengths of
      // both kinds alternate within one array. The loop that reads the rows back uses the same
      // condition.
      textLengths[r] = r % 10 == 9 ? SQL_NULL_DATA : SQL_NTS;
    }
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sets), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               numbers.data(), 4, numberLengths.data()),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0,
                               texts.data(), 12, textLengths.data()),
              SQL_SUCCESS);
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(stmt, text("INSERT INTO PA (N, S) VALUES (?, ?)"), SQL_NTS)))
        << stmtDiag(stmt);
    SQLLEN rows = 0;
    // The row count covers the whole array, not the last set: 10,000 sets must give 10,000.
    ASSERT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, static_cast<SQLLEN>(sets));
    EXPECT_EQ(processed, sets);
    // (A single set leaves the status array to the framework, which writes none for it.)
    for (SQLULEN r = 0; sets > 1 && r < sets; ++r) ASSERT_EQ(statuses[r], SQL_PARAM_SUCCESS) << r;

    reset();
    // reset() leaves these two pointers set. The SELECT would write through them, and the
    // variables they point to are gone after this round, so they are cleared first.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT N, S FROM PA ORDER BY N"), SQL_NTS)))
        << stmtDiag(stmt);
    for (SQLULEN r = 0; r < sets; ++r) {
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << r << stmtDiag(stmt);
      std::int32_t n = -1;
      char s[16] = {};
      SQLLEN sLength = 0;
      // N is not NULL in any row, so no indicator is asked for.
      ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &n, 4, nullptr)));
      ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, s, sizeof s, &sLength)));
      ASSERT_EQ(n, static_cast<std::int32_t>(r));
      if (r % 10 == 9) {
        ASSERT_EQ(sLength, SQL_NULL_DATA) << r;
      } else {
        ASSERT_STREQ(s, ("s" + std::to_string(r * 7)).c_str());
      }
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  }
}

// The value is supplied while the statement executes. SQLExecDirect stops with SQL_NEED_DATA,
// SQLParamData names the parameter wanted, SQLPutData sends the pieces in order, and a second
// SQLParamData ends the value and completes the INSERT. This order is required.
TEST_F(OracleParams, LongDataInPiecesLargerThanAPacket) {
  exec("CREATE TABLE PL (ID NUMBER(10), L LONG)");
  std::int32_t id = 5;
  SQLLEN four = 4;
  // The macro encodes the total length as a negative indicator, here -90100 for 90,000 bytes. The
  // total must match the three pieces of 30,000 sent below.
  SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(90000);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 4, &four),
      SQL_SUCCESS);
  // For a parameter sent at execution the buffer pointer is not read. It is a token that
  // SQLParamData hands back, so that the application knows which parameter is meant; here it is
  // the parameter's number.
  SQLPOINTER token = reinterpret_cast<SQLPOINTER>(2);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 1000000, 0,
                             token, 0, &atExec),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO PL (ID, L) VALUES (?, ?)"), SQL_NTS),
            SQL_NEED_DATA)
      << stmtDiag(stmt);
  SQLPOINTER asked = nullptr;
  ASSERT_EQ(SQLParamData(stmt, &asked), SQL_NEED_DATA) << stmtDiag(stmt);
  EXPECT_EQ(asked, token);
  std::string expected;
  // Each piece starts with '<' and continues with its own letter, a, b or c. A lost, repeated or
  // swapped piece, or a byte dropped at a boundary, changes the text.
  for (int piece = 0; piece < 3; ++piece) {
    std::string part(30000, static_cast<char>('a' + piece));
    part[0] = '<';
    expected += part;
    ASSERT_EQ(SQLPutData(stmt, part.data(), static_cast<SQLLEN>(part.size())), SQL_SUCCESS)
        << stmtDiag(stmt);
  }
  // No parameter is left to supply, so this call must succeed and not ask for data again.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLParamData(stmt, &asked))) << stmtDiag(stmt);

  reset();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT L FROM PL WHERE ID = 5"), SQL_NTS)))
      << stmtDiag(stmt);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
  std::string back;
  // Reads the LONG value through a buffer smaller than the value; each call continues where the
  // last one ended.
  for (;;) {
    char chunk[8192];
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmtDiag(stmt);
    // A truncated chunk fills the buffer up to its terminator, 8191 bytes of data, and its
    // indicator does not give the bytes in this chunk. Only the last chunk, returned with
    // SQL_SUCCESS, is measured by its indicator. The 90,000 bytes arrive as ten chunks of 8191 and
    // one of 8090.
    back.append(chunk, rc == SQL_SUCCESS ? static_cast<std::size_t>(indicator) : sizeof chunk - 1);
    if (rc == SQL_SUCCESS) break;
  }
  EXPECT_EQ(back.size(), expected.size());
  EXPECT_EQ(back, expected);
}

// Executes one prepared call twice with the same bindings and changes only the bound variables in
// between, so the driver has to decide again at each execution which arguments the call contains.
TEST_F(OracleParams, AnArgumentLeftAtItsDefaultIsLeftOutOfTheCall) {
  exec("CREATE TABLE PLOG (A NUMBER(10), B VARCHAR2(10), C VARCHAR2(10))");
  std::int32_t a = 3;
  char b[8] = "given";
  char cText[8] = "last";
  SQLLEN aLength = 4;
  SQLLEN bLength = SQL_NTS;
  SQLLEN cLength = SQL_NTS;
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &a, 4, &aLength),
      SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, b, 8, &bLength),
      SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, cText, 8, &cLength),
      SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, text("{call P_LOG(?, ?, ?)}"), SQL_NTS), SQL_SUCCESS)
      << stmtDiag(stmt);
  // All three given, then the middle one left at its default: the call names C.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmtDiag(stmt);
  // Only the indicator changes. The buffer still holds "given", so a driver that sent it
  // regardless would store "given" instead of the default.
  bLength = SQL_DEFAULT_PARAM;
  a = 4;
  // On failure the message also shows the statement text the driver built, if a TTC statement
  // exists, since that text depends on the arguments left out.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt)))
      << stmtDiag(stmt) << " "
      << (stmt->ttcStatement != nullptr ? stmt->ttcStatement->sqlText() : "");

  reset();
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT A, B, C FROM PLOG ORDER BY A"), SQL_NTS)))
      << stmtDiag(stmt);
  // "dflt" comes from the procedure's defaults in kConfig. "last" in the second row shows that C
  // did not move into the place of the missing B.
  const char* const expected[2][3] = {{"3", "given", "last"}, {"4", "dflt", "last"}};
  for (const auto& row : expected) {
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
    for (SQLUSMALLINT column = 1; column <= 3; ++column) {
      char value[16] = {};
      SQLLEN indicator = 0;
      ASSERT_TRUE(
          SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &indicator)));
      EXPECT_STREQ(value, row[column - 1]) << column;
    }
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// The sets after the first of an array go into rows bound once for the whole array: each of
// them must reach the server as it does when it is the only set. The same sets, NULLs, exact
// fits, extreme integers and negative zero among them, are inserted one set at a time into
// one table and as one array into another, and the two read back alike; a set that cannot be
// converted fails the array with its own state, and nothing is inserted.
class OracleParamRows : public OracleParams {
 protected:
  static constexpr SQLULEN kSets = 8;
  // Parallel arrays, one entry per set, laid out for column-wise binding. A text has 8 bytes,
  // enough for the five characters the column takes, or six in the sets that are to fail, with a
  // terminator.
  struct Sets {
    std::int32_t ids[kSets];
    std::int32_t numbers[kSets];
    SQLLEN numberLengths[kSets];
    char texts[kSets][8];
    SQLLEN textLengths[kSets];
    double amounts[kSets];
    SQLLEN amountLengths[kSets];
    SQL_DATE_STRUCT days[kSets];
    SQLLEN dayLengths[kSets];
  };
  // Binds the four value columns at set `from`; arrays step through the sets.
  void bind(Sets& v, SQLULEN from) {
    // The ID gets no length array, since it is a fixed-size integer and not NULL in any set.
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               &v.ids[from], 4, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               &v.numbers[from], 4, &v.numberLengths[from]),
              SQL_SUCCESS);
    // The column size is 5 but the buffer length is 8: the first limits the value, the second is
    // the step from one text to the next.
    ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0,
                               v.texts[from], 8, &v.textLengths[from]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 10, 2,
                               &v.amounts[from], 8, &v.amountLengths[from]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0,
                               &v.days[from], sizeof(SQL_DATE_STRUCT), &v.dayLengths[from]),
              SQL_SUCCESS);
  }
  // Inserts `sets` sets starting at `from`, so the same data can go in one by one, as (r, 1), or
  // at once, as (0, kSets). The set count is given after reset(), which puts it back to 1. The
  // return code is left to the caller, because some tests expect an error.
  SQLRETURN insert(const char* table, Sets& v, SQLULEN from, SQLULEN sets) {
    reset();
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sets), 0),
              SQL_SUCCESS);
    bind(v, from);
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES (?, ?, ?, ?, ?)";
    return SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
  }
  // Every row of `table` as text, "<null>" for NULL, in the order of ID.
  std::vector<std::string> rowsOf(const char* table) {
    // The statement is shared with insert(), so its cursor, bindings and set count are cleared
    // before the SELECT.
    reset();
    const std::string sql = std::string("SELECT ID, N, V, A, D FROM ") + table + " ORDER BY ID";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS))) << stmtDiag(stmt);
    std::vector<std::string> rows;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      std::string row;
      for (SQLUSMALLINT column = 1; column <= 5; ++column) {
        char value[40] = {};
        SQLLEN indicator = 0;
        EXPECT_TRUE(
            SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &indicator)));
        // The separator after each value keeps neighbouring columns apart, and "<null>" keeps a
        // NULL distinct from an empty text.
        row += (indicator == SQL_NULL_DATA ? std::string("<null>") : std::string(value)) + "|";
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Builds sets that each probe a limit: "abcde" and "12345" fill VARCHAR2(5), 99999999.99 is the
  // largest amount NUMBER(10,2) holds, and the days include 29 February of 2000 and 2024, as well
  // as the last day of 9999.
  static Sets sets() {
    Sets v{};
    // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an int
    // as a literal.
    const std::int32_t numbers[kSets] = {7, -2147483647 - 1, 0, 0, 2147483647, -1, 42, 5};
    const char* const texts[kSets] = {"abcde", "", "", "x", "12345", "a b", "zz", "q"};
    const double amounts[kSets] = {0.25, 655.32, 0, 0.1, -0.0, 99999999.99, -12.5, 3};
    const SQL_DATE_STRUCT days[kSets] = {{2024, 2, 29}, {1999, 12, 31}, {2000, 1, 1},
                                         {1900, 3, 1},  {9999, 12, 31}, {2000, 2, 29},
                                         {1970, 1, 1},  {2025, 6, 15}};
    for (SQLULEN r = 0; r < kSets; ++r) {
      v.ids[r] = static_cast<std::int32_t>(r);
      v.numbers[r] = numbers[r];
      v.numberLengths[r] = 4;
      std::strcpy(v.texts[r], texts[r]);
      // Set 7 gives its text by the terminator, the others by an explicit length.
      v.textLengths[r] = r == 7 ? SQL_NTS : static_cast<SQLLEN>(std::strlen(texts[r]));
      v.amounts[r] = amounts[r];
      v.amountLengths[r] = 8;
      v.days[r] = days[r];
      v.dayLengths[r] = sizeof(SQL_DATE_STRUCT);
    }
    // Set 2 is NULL in every value column.
    v.numberLengths[2] = v.textLengths[2] = v.amountLengths[2] = v.dayLengths[2] = SQL_NULL_DATA;
    return v;
  }
};

TEST_F(OracleParamRows, LaterSetsReachTheServerAsASetOfTheirOwnDoes) {
  for (const char* table : {"PR1", "PR2"}) {
    exec(std::string("CREATE TABLE ") + table +
         " (ID NUMBER(10), N NUMBER(10), V VARCHAR2(5), A NUMBER(10,2), D DATE)");
  }
  // The same object feeds both tables, so a difference between them can only come from how the
  // sets were sent.
  Sets v = sets();
  for (SQLULEN r = 0; r < kSets; ++r) {
    ASSERT_TRUE(SQL_SUCCEEDED(insert("PR1", v, r, 1))) << r << " " << stmtDiag(stmt);
  }
  ASSERT_TRUE(SQL_SUCCEEDED(insert("PR2", v, 0, kSets))) << stmtDiag(stmt);
  const std::vector<std::string> one = rowsOf("PR1");
  const std::vector<std::string> array = rowsOf("PR2");
  // Checked fatally, since the lines below index into the rows.
  ASSERT_EQ(array.size(), kSets);
  EXPECT_EQ(array, one);
  // And what they are: every value as the application gave it.
  EXPECT_EQ(array[0].substr(0, 15), "0|7|abcde|0.25|");
  // The values are searched for with their separators, so that a longer number containing the
  // digits would not match. The date is covered by the comparison of the two tables.
  EXPECT_NE(array[1].find("|-2147483648|"), std::string::npos) << array[1];
  EXPECT_NE(array[1].find("|655.32|"), std::string::npos) << array[1];
  EXPECT_EQ(array[2], "2|<null>|<null>|<null>|<null>|");
  EXPECT_NE(array[4].find("|2147483647|12345|"), std::string::npos) << array[4];
}

// Each case spoils one later set, inserts it alone to learn its state, and then expects the array
// to fail with that same state. The table must be empty after every case, which is why it needs no
// DELETE.
TEST_F(OracleParamRows, ALaterSetThatCannotBeConvertedFailsTheArray) {
  exec("CREATE TABLE PR3 (ID NUMBER(10), N NUMBER(10), V VARCHAR2(5), A NUMBER(10,2), D DATE)");
  struct Case {
    const char* label;
    SQLULEN bad;  // the set spoilt
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*spoil)(Sets&);
  };
  const Case cases[] = {
      {"text one past the column", 5,
       [](Sets& v) {
         // Six characters plus the terminator still fit the 8 bytes of the buffer; what they
         // exceed is the column size of 5.
         std::strcpy(v.texts[5], "abcdef");
         v.textLengths[5] = 6;
       }},
      {"a day that does not exist", 5,
       [](Sets& v) {
         // 2023 is not a leap year, while the same day of 2024 is among the valid sets.
         v.days[5] = {2023, 2, 29};
       }},
      {"a month 13", 6,
       [](Sets& v) {
         v.days[6] = {2023, 13, 1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sets v = sets();
    c.spoil(v);
    // The state the set gives on its own.
    ASSERT_EQ(insert("PR3", v, c.bad, 1), SQL_ERROR);
    const std::string alone = stmtDiag(stmt).substr(0, 5);
    // The states of class 22 are data exceptions, so the set was refused for its value and not for
    // an error in the SQL.
    EXPECT_EQ(alone.substr(0, 2), "22") << alone;
    // The sets before the spoilt one are valid, and still none of them may be stored.
    ASSERT_EQ(insert("PR3", v, 0, kSets), SQL_ERROR);
    EXPECT_EQ(stmtDiag(stmt).substr(0, 5), alone);
    EXPECT_TRUE(rowsOf("PR3").empty());
  }
}


// The same parameter array inserted twice, once set by set (an operation array of
// SQL_PARAM_PROCEED keeps every set on bindParam) and once column by column, the driver taking
// the later sets at once: the bind rows handed to the server, the statuses and what the table
// holds must be the same, in each way the application can lay out its arrays.
class OracleParamColumns : public OracleParamRows {
 protected:
  // One set's values as a row of a row-wise bound array.
  struct Row {
    // The fields carry the same values as Sets, but one set's values lie together. The step from
    // one set to the next is therefore sizeof(Row), padding included, for each parameter.
    std::int32_t id;
    std::int32_t number;
    SQLLEN numberLength;
    char text[8];
    SQLLEN textLength;
    double amount;
    SQLLEN amountLength;
    SQL_DATE_STRUCT day;
    SQLLEN dayLength;
  };
  static constexpr SQLULEN kSkipped = 2;  // rows before the array when the offset is used
  // What one insertion left: its return and first state, the statuses and the count of sets
  // processed, and per parameter the bind rows as the server gets them (slots, indicators,
  // lengths).
  struct Outcome {
    SQLRETURN rc = 0;
    std::string state;
    std::vector<SQLUSMALLINT> statuses;
    SQLULEN processed = 0;
    std::vector<std::string> binds;
  };
  // Inserts all sets into `table` in the chosen layout and records what the insertion left.
  // `setBySet` changes only whether an operation array is supplied, so both runs ask for the same
  // insertion. `offset` takes effect only together with `rowWise`.
  Outcome insertArray(const char* table, Sets& v, bool setBySet, bool rowWise, bool offset) {
    Outcome out;
    reset();
    std::vector<Row> rows(kSets + kSkipped);
    std::vector<SQLUSMALLINT> operations(kSets, SQL_PARAM_PROCEED);
    // 99 is none of the ODBC parameter statuses, so entries the driver leaves alone stand out.
    out.statuses.assign(kSets, 99);
    // The driver gets the address of this variable and not its value, so it has to stay in scope
    // until the execution is over.
    SQLLEN bindOffset = offset ? static_cast<SQLLEN>(kSkipped * sizeof(Row)) : 0;
    auto set = [this](SQLINTEGER attribute, SQLPOINTER value) {
      EXPECT_EQ(SQLSetStmtAttr(stmt, attribute, value, 0), SQL_SUCCESS) << attribute;
    };
    set(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kSets));
    set(SQL_ATTR_PARAM_STATUS_PTR, out.statuses.data());
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, &out.processed);
    if (setBySet) set(SQL_ATTR_PARAM_OPERATION_PTR, operations.data());
    if (!rowWise) {
      bind(v, 0);
    } else {
      for (SQLULEN r = 0; r < kSets; ++r) {
        // With the offset, set 0 goes to rows[2] and the two rows before it stay zero. If the
        // offset were ignored, those zero rows would be inserted and the IDs would be wrong.
        Row& row = rows[r + (offset ? kSkipped : 0)];
        row = {v.ids[r],         v.numbers[r], v.numberLengths[r], {},
               v.textLengths[r], v.amounts[r], v.amountLengths[r], v.days[r],
               v.dayLengths[r]};
        std::memcpy(row.text, v.texts[r], sizeof row.text);
      }
      set(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)));
      if (offset) set(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &bindOffset);
      // The addresses bound are those of the very first row in either case; the offset of two rows
      // is added by the driver when it executes.
      Row& r = rows[0];
      auto param = [this](SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                          SQLSMALLINT digits, void* data, SQLLEN length, SQLLEN* indicator) {
        EXPECT_EQ(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, cType, sqlType, size, digits, data,
                                   length, indicator),
                  SQL_SUCCESS);
      };
      param(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, &r.id, 4, nullptr);
      param(2, SQL_C_SLONG, SQL_INTEGER, 10, 0, &r.number, 4, &r.numberLength);
      param(3, SQL_C_CHAR, SQL_VARCHAR, 5, 0, r.text, 8, &r.textLength);
      param(4, SQL_C_DOUBLE, SQL_DECIMAL, 10, 2, &r.amount, 8, &r.amountLength);
      param(5, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &r.day, sizeof r.day, &r.dayLength);
    }
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES (?, ?, ?, ?, ?)";
    out.rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    // Only SQL_SUCCESS leaves the state empty, so a warning is recorded too and compared between
    // the two runs.
    out.state = out.rc == SQL_SUCCESS ? "" : stmtDiag(stmt).substr(0, 5);
    for (SQLSMALLINT p = 1; p <= 5; ++p) {
      // The bind rows are read from the implementation descriptor's records before the next
      // reset() releases the bindings.
      const Or8BindState& state = static_cast<Or8IPDRecord*>(stmt->m_ipd->record(p))->bindState;
      std::string bytes;
      if (state.valueBuffer != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(state.valueBuffer),
                     std::size_t{state.rowCount} * state.length);
      }
      for (std::uint32_t r = 0; r < state.rowCount; ++r) {
        bytes += "|" + std::to_string(state.indicators[r]) + "," + std::to_string(state.lengths[r]);
      }
      // External type and row count come first, so a different type or number of rows shows even
      // where the bytes agree.
      out.binds.push_back(std::to_string(state.externalType) + ":" +
                          std::to_string(state.rowCount) + ":" + bytes);
    }
    // The array attributes are not left pointing at this frame.
    set(SQL_ATTR_PARAM_STATUS_PTR, nullptr);
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr);
    set(SQL_ATTR_PARAM_OPERATION_PTR, nullptr);
    set(SQL_ATTR_PARAM_BIND_OFFSET_PTR, nullptr);
    set(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN));
    return out;
  }
};

// Runs each case in each layout, once set by set into PC1 and once column by column into PC2. The
// outcomes are compared with each other and then with fixed expectations, so that two runs wrong
// in the same way do not pass.
TEST_F(OracleParamColumns, ColumnByColumnGivesWhatSetBySetGives) {
  exec("CREATE TABLE PC1 (ID NUMBER(10), N NUMBER(10), V VARCHAR2(5), A NUMBER(10,2), D DATE)");
  exec("CREATE TABLE PC2 (ID NUMBER(10), N NUMBER(10), V VARCHAR2(5), A NUMBER(10,2), D DATE)");
  struct Layout {
    const char* label;
    bool rowWise;
    bool offset;
  };
  // No column-wise layout with an offset is listed, since insertArray applies the offset to
  // row-wise arrays only.
  const Layout layouts[] = {
      {"column-wise", false, false}, {"row-wise", true, false}, {"row-wise, offset", true, true}};
  struct Case {
    const char* label;
    void (*change)(Sets&);
    SQLULEN failing;  // the set that fails, kSets for none
  };
  // The first case replaces the negative zero of set 4, because negative zero does not count as a
  // plain value; the second case brings it back in set 5.
  const Case cases[] = {
      {"plain values, NULLs, limits", [](Sets& v) { v.amounts[4] = -0.5; }, kSets},
      // A terminated text, one a character short of the column, decimals the general path
      // converts (one of them negative zero), and the sets after them taken again at once.
      {"values between that go set by set",
       [](Sets& v) {
         v.textLengths[3] = SQL_NTS;
         std::strcpy(v.texts[5], "1234");
         v.textLengths[5] = 4;
         // The sum is not exactly 0.3 in binary: it is 0.30000000000000004 when printed to 17
         // digits, so it is no plain two-decimal amount.
         v.amounts[3] = 0.1 + 0.2;
         v.amounts[5] = -0.0;
       },
       kSets},
      {"a set in the middle that fails",
       [](Sets& v) {
         // Six characters for a column of five, in set 4, so there are valid sets on both sides of
         // the failure.
         std::strcpy(v.texts[4], "abcdef");
         v.textLengths[4] = 6;
       },
       4},
  };
  for (const Layout& layout : layouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout.label) + ": " + c.label);
      // Each case starts from fresh sets, so a change made for one case does not reach the next.
      Sets v = sets();
      c.change(v);
      const Outcome setBySet = insertArray("PC1", v, true, layout.rowWise, layout.offset);
      const Outcome columns = insertArray("PC2", v, false, layout.rowWise, layout.offset);
      const bool fails = c.failing < kSets;
      EXPECT_EQ(setBySet.rc == SQL_ERROR, fails) << setBySet.state;
      EXPECT_EQ(columns.rc, setBySet.rc);
      EXPECT_EQ(columns.state, setBySet.state);
      EXPECT_EQ(columns.statuses, setBySet.statuses);
      EXPECT_EQ(columns.processed, setBySet.processed);
      // The set that failed is the last processed, marked an error; the others stay unused.
      std::vector<SQLUSMALLINT> statuses(kSets, fails ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS);
      // With set 4 failing, entry 4 is an error and the other seven are unused, those before it
      // included, as none of them was executed.
      if (fails) statuses[c.failing] = SQL_PARAM_ERROR;
      if (setBySet.rc == SQL_SUCCESS || fails) {
        EXPECT_EQ(setBySet.statuses, statuses);
      }
      // The count includes the failed set: failing set 4 gives 5, and an array without a failure
      // gives 8.
      EXPECT_EQ(setBySet.processed, fails ? c.failing + 1 : kSets);
      // What the server received; an array that failed before its execution sent nothing.
      if (!fails) {
        EXPECT_EQ(columns.binds, setBySet.binds);
      }
      const std::vector<std::string> one = rowsOf("PC1");
      EXPECT_EQ(rowsOf("PC2"), one);
      EXPECT_EQ(one.size(), fails ? 0u : kSets);
      // Closes the cursor of the last SELECT before both tables are emptied for the next case.
      reset();
      exec("DELETE FROM PC1");
      exec("DELETE FROM PC2");
    }
  }
}

}  // namespace

// Arrays bound as applications commonly bind them: the NUMBER as text, the date as a timestamp.
// The driver takes the plain values of the later sets column by column; every other value must
// give what it gives as the only set of an execution: the same row in the table, or the same
// diagnostic ending the array at that set with nothing inserted.
class OracleTextParams : public OracleParams {
 protected:
  static constexpr SQLULEN kSets = 6;
  static constexpr SQLULEN kSpoilt = 3;  // the set a case changes; the sets after it are plain
  // `amount` has 48 bytes so that the longest text tried, 42 characters, fits with its terminator.
  // The struct is also the element of the row-wise array, so its size is the step between sets.
  struct Row {
    std::int32_t id;
    char amount[48];
    SQLLEN amountLength;
    SQL_TIMESTAMP_STRUCT stamp;
    SQLLEN stampLength;
  };
  // `diag` keeps the message as well as the state, so an array and a single set must agree in
  // both.
  struct Outcome {
    SQLRETURN rc = 0;
    std::string diag;
    std::vector<SQLUSMALLINT> statuses;
    SQLULEN processed = 0;
  };
  // Builds six sets that all insert without a diagnostic; a test then changes one of them.
  static std::vector<Row> plainRows() {
    const char* const amounts[kSets] = {"1234.50", "12.5", "", "-99999999.99", "0", "-0.05"};
    std::vector<Row> rows(kSets);
    for (SQLULEN r = 0; r < kSets; ++r) {
      Row& row = rows[r];
      row.id = static_cast<std::int32_t>(r);
      std::strcpy(row.amount, amounts[r]);
      // Set 4 is measured by its terminator, the others by an explicit length.
      row.amountLength = r == 4 ? SQL_NTS : static_cast<SQLLEN>(std::strlen(amounts[r]));
      // The years run from 2020 to 2025, and 28 February exists in each of them.
      row.stamp = {static_cast<SQLSMALLINT>(2020 + r), 2, 28, 23, 59, 59, 0};
      row.stampLength = sizeof row.stamp;
    }
    rows[1].stamp = {1900, 1, 1, 0, 0, 0, 0};
    // Set 2 is NULL in both value columns; its stamp stays filled in, which must not matter.
    rows[2].amountLength = rows[2].stampLength = SQL_NULL_DATA;
    rows[5].stamp = {9999, 12, 31, 0, 0, 0, 0};
    return rows;
  }
  // Inserts sets `from` to `from` + `sets` - 1, column-wise or row-wise.
  Outcome insert(const char* table, const std::vector<Row>& rows, SQLULEN from, SQLULEN sets,
                 bool rowWise) {
    Outcome out;
    reset();
    out.statuses.assign(sets, 99);
    auto set = [this](SQLINTEGER attribute, SQLPOINTER value) {
      EXPECT_EQ(SQLSetStmtAttr(stmt, attribute, value, 0), SQL_SUCCESS) << attribute;
    };
    set(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sets));
    set(SQL_ATTR_PARAM_STATUS_PTR, out.statuses.data());
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, &out.processed);
    // The column arrays are filled for both layouts but bound only for the column-wise one. They
    // are local, so the execution has to happen before this method returns.
    std::vector<std::int32_t> ids(sets);
    std::vector<char> amounts(sets * 48);
    std::vector<SQLLEN> amountLengths(sets);
    std::vector<SQL_TIMESTAMP_STRUCT> stamps(sets);
    std::vector<SQLLEN> stampLengths(sets);
    for (SQLULEN s = 0; s < sets; ++s) {
      const Row& row = rows[from + s];
      ids[s] = row.id;
      // Copies the full 48 bytes, which is also the step given as buffer length when the column is
      // bound.
      std::memcpy(&amounts[s * 48], row.amount, 48);
      amountLengths[s] = row.amountLength;
      stamps[s] = row.stamp;
      stampLengths[s] = row.stampLength;
    }
    auto param = [this](SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                        SQLSMALLINT digits, const void* data, SQLLEN length, SQLLEN* indicator) {
      ASSERT_EQ(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                 const_cast<void*>(data), length, indicator),
                SQL_SUCCESS);
    };
    if (rowWise) {
      set(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)));
      // Binding starts at row `from` itself, so a single set is inserted from its place in the
      // array without a copy. The const is cast away only because ODBC takes non-const buffers;
      // the parameters are input only.
      Row& r = const_cast<Row&>(rows[from]);
      param(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, &r.id, 4, nullptr);
      param(2, SQL_C_CHAR, SQL_DECIMAL, 10, 2, r.amount, 48, &r.amountLength);
      param(3, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &r.stamp, sizeof r.stamp,
            &r.stampLength);
    } else {
      param(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, ids.data(), 4, nullptr);
      param(2, SQL_C_CHAR, SQL_DECIMAL, 10, 2, amounts.data(), 48, amountLengths.data());
      param(3, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, stamps.data(),
            sizeof(SQL_TIMESTAMP_STRUCT), stampLengths.data());
    }
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES (?, ?, ?)";
    out.rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    out.diag = out.rc == SQL_SUCCESS ? "" : stmtDiag(stmt);
    set(SQL_ATTR_PARAM_STATUS_PTR, nullptr);
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr);
    set(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN));
    return out;
  }
  // Every row of `table` in the order of ID: the id, the amount as a double and the date's
  // fields, "null" for NULL.
  std::vector<std::string> rowsOf(const char* table) {
    // Reads the amount as a double, so "12.5" and "12.50" give the same row and the comparison is
    // about the value, not its spelling.
    reset();
    const std::string sql = std::string("SELECT ID, A, D FROM ") + table + " ORDER BY ID";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS))) << stmtDiag(stmt);
    std::vector<std::string> rows;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      std::int32_t id = 0;
      double amount = 0;
      SQL_TIMESTAMP_STRUCT d{};
      SQLLEN indicators[3] = {};
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 4, &indicators[0])));
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_DOUBLE, &amount, 8, &indicators[1])));
      EXPECT_TRUE(
          SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &d, sizeof d, &indicators[2])));
      char line[160];
      // For a NULL date the struct stays all zero and prints as such, and " null" is added after
      // it. std::to_string prints six decimals, so 12.5 reads "12.500000". The temporary strings
      // live until the call has ended.
      std::snprintf(line, sizeof line, "%d|%s|%04d-%02d-%02d %02d:%02d:%02d.%u", id,
                    indicators[1] == SQL_NULL_DATA ? "null" : std::to_string(amount).c_str(),
                    d.year, d.month, d.day, d.hour, d.minute, d.second, d.fraction);
      rows.push_back(indicators[2] == SQL_NULL_DATA ? line + std::string(" null") : line);
    }
    return rows;
  }
};

// Sets are inserted one at a time into PT1 and as one array into PT2, with set 3 changed by the
// case. The single insertion of that set then tells what the array must return, report and store.
TEST_F(OracleTextParams, EachSetOfAnArrayGivesWhatItGivesAlone) {
  exec("CREATE TABLE PT1 (ID NUMBER(10), A NUMBER(10,2), D DATE)");
  exec("CREATE TABLE PT2 (ID NUMBER(10), A NUMBER(10,2), D DATE)");
  struct Case {
    const char* label;
    const char* amount;          // set kSpoilt's text; null: unchanged
    SQL_TIMESTAMP_STRUCT stamp;  // year 0: unchanged
    const char* state;           // the state the array ends with; "" when it succeeds
  };
  // 42 and 41 characters of the number 1.5: the longest text a NUMBER takes is 41.
  const std::string tooLong = std::string(39, '0') + "1.5";
  // 38 zeros and the three characters of "1.5" make 41; the text above has one zero more.
  const std::string longest = std::string(38, '0') + "1.5";
  // The state "?" means that none is prescribed: the array only has to match the single set.
  // "123456789" has nine whole digits where NUMBER(10,2) leaves room for eight, while "1e2" and
  // "007.1" are valid numbers in unusual spelling.
  const Case cases[] = {
      {"plain values, NULLs and limits", nullptr, {}, ""},
      {"text the general path reads", " +12.5 ", {}, ""},
      {"a leading zero and an exponent", "007.1", {}, ""},
      {"an exponent", "1e2", {}, ""},
      {"text that is no number", "12a", {}, "22018"},
      {"empty text", "", {}, ""},
      {"a whole digit too many", "123456789", {}, "22001"},
      {"42 characters", tooLong.c_str(), {}, "22001"},
      {"41 characters", longest.c_str(), {}, ""},
      {"a time past the day", nullptr, {2024, 1, 1, 24, 0, 0, 0}, "22007"},
      {"a date that does not exist", nullptr, {2023, 2, 29, 0, 0, 0, 0}, "22007"},
      {"a fraction of a second", nullptr, {2024, 1, 1, 1, 2, 3, 500000000}, "?"},
  };
  for (const bool rowWise : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(rowWise ? "row-wise: " : "column-wise: ") + c.label);
      // The rows are built anew for each case, because the change below is made in place.
      std::vector<Row> rows = plainRows();
      Row& spoilt = rows[kSpoilt];
      if (c.amount != nullptr) {
        std::snprintf(spoilt.amount, sizeof spoilt.amount, "%s", c.amount);
        spoilt.amountLength = static_cast<SQLLEN>(std::strlen(c.amount));
      }
      if (c.stamp.year != 0) spoilt.stamp = c.stamp;
      // Each set alone.
      Outcome alone;
      // Every set but the changed one must succeed alone, so a difference in the array can only
      // come from that set.
      for (SQLULEN r = 0; r < kSets; ++r) {
        const Outcome one = insert("PT1", rows, r, 1, rowWise);
        if (r == kSpoilt) {
          alone = one;
        } else {
          ASSERT_EQ(one.rc, SQL_SUCCESS) << r << " " << one.diag;
        }
      }
      const bool fails = alone.rc == SQL_ERROR;
      // For a prescribed state, an empty one means that the set must also succeed.
      if (std::strcmp(c.state, "?") != 0) {
        EXPECT_EQ(alone.diag.substr(0, 5), c.state) << alone.diag;
        EXPECT_EQ(fails, *c.state != '\0');
      }
      const Outcome array = insert("PT2", rows, 0, kSets, rowWise);
      EXPECT_EQ(array.rc, alone.rc) << array.diag;
      EXPECT_EQ(array.diag, alone.diag);
      std::vector<SQLUSMALLINT> statuses(kSets, fails ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS);
      if (fails) statuses[kSpoilt] = SQL_PARAM_ERROR;
      // A warning on the changed set must appear in its own status and leave the others at
      // success.
      if (!fails && alone.rc == SQL_SUCCESS_WITH_INFO) {
        statuses[kSpoilt] = SQL_PARAM_SUCCESS_WITH_INFO;
      }
      EXPECT_EQ(array.statuses, statuses);
      // Set 3 is the fourth, so a failure there gives a count of 4; otherwise all 6 are processed.
      EXPECT_EQ(array.processed, fails ? kSpoilt + 1 : kSets);
      const std::vector<std::string> one = rowsOf("PT1");
      const std::vector<std::string> all = rowsOf("PT2");
      // Alone, a failing set costs only its own row, so PT1 keeps five. In the array it costs all
      // of them, and PT2 stays empty.
      EXPECT_EQ(one.size(), fails ? kSets - 1 : kSets);
      if (fails) {
        EXPECT_TRUE(all.empty());
      } else {
        EXPECT_EQ(all, one);
      }
      // Only the case that changes nothing has rows known in advance. They are compared with
      // literal text, as agreement between the two tables would not show an error common to both.
      if (c.amount == nullptr && c.stamp.year == 0) {
        // What the plain sets are: the values as the application gave them.
        ASSERT_EQ(all.size(), kSets);
        EXPECT_EQ(all[0], "0|1234.500000|2020-02-28 23:59:59.0");
        EXPECT_EQ(all[1], "1|12.500000|1900-01-01 00:00:00.0");
        EXPECT_EQ(all[2], "2|null|0000-00-00 00:00:00.0 null");
        EXPECT_EQ(all[3], "3|-99999999.990000|2023-02-28 23:59:59.0");
        EXPECT_EQ(all[4], "4|0.000000|2024-02-28 23:59:59.0");
        EXPECT_EQ(all[5], "5|-0.050000|9999-12-31 00:00:00.0");
      }
      // Releases the cursor of the last SELECT and leaves both tables empty, as the next case uses
      // the same IDs again.
      reset();
      exec("DELETE FROM PT1");
      exec("DELETE FROM PT2");
    }
  }
}

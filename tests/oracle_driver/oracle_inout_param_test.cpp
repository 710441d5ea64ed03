// Input/output parameters of procedure calls through the unixODBC Driver Manager against a
// single-byte simulator and a UTF-8 one: text and binary values that come back longer than
// they went in fill the application's buffer up to its length (01004 and the whole length when
// it is too small), in SQL_C_CHAR, SQL_C_WCHAR and SQL_C_BINARY buffers, one call or an array
// of parameter sets; the bind slots the server was told of, input-only ones unchanged.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc_fixture.h"
#include "sim_pair.h"

using odbctest::Connection;
using odbctest::text;

namespace {

// P_GROW pads its in/out text S with the text P to N characters ('~' stands for a NULL S);
// P_RAWGROW pads its in/out bytes B with 0xAB to N bytes (0xFF stands for a NULL B).
const char* const kProcedures = R"("procedures": {
  "P_GROW": {"args": [["P", "in", "VARCHAR2"], ["S", "in out", "VARCHAR2"], ["N", "in", "NUMBER"]],
             "out": {"S": "SELECT RPAD(NVL(:S, '~'), :N, :P) FROM DUAL"}},
  "P_RAWGROW": {"args": [["B", "in out", "RAW"], ["N", "in", "NUMBER"]],
                "out": {"B": "SELECT RPAD(NVL(:B, 'FF'), 2 * :N, 'AB') FROM DUAL"}}
})";

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new odbctest::SimPairEnvironment(kProcedures));

constexpr unsigned char kGuard = '#';
constexpr std::size_t kGuardBytes = 8;

// The UTF-16 code units of an ASCII or Latin-1 text, as the bytes of a SQLWCHAR buffer.
std::string wideBytes(const std::string& latin1) {
  std::string out;
  for (const char c : latin1) {
    const char16_t unit = static_cast<unsigned char>(c);
    out.append(reinterpret_cast<const char*>(&unit), sizeof unit);
  }
  return out;
}

// A connected statement on `sim`, through SQLDriverConnectW for a wide application; every
// helper call must succeed.
class Session {
 public:
  Session(const simtest::OracleSim& sim, bool wideApplication) : sim_(sim) {
    const std::string connect = odbctest::directString(sim);
    if (wideApplication) {
      const std::u16string units(connect.begin(), connect.end());
      SQLWCHAR out[512];
      SQLSMALLINT length = 0;
      const SQLRETURN rc = SQLDriverConnectW(
          c.dbc, nullptr, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(units.c_str())),
          SQL_NTS, out, 512, &length, SQL_DRIVER_NOPROMPT);
      c.connected = SQL_SUCCEEDED(rc);
    } else {
      c.driverConnect(connect);
    }
    EXPECT_TRUE(c.connected) << c.diag().text;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  ~Session() { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // How often the server was told of binds of exactly these types and slot sizes.
  int typesSeen(const std::string& types) const { return sim_.count(" types " + types + "\n"); }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;

 private:
  const simtest::OracleSim& sim_;
};

// One input/output parameter of a call: how it is bound and what goes in.
struct Binding {
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  SQLULEN columnSize;
  SQLLEN bufferLength;
  std::string in;  // the buffer's bytes
  bool nullIn = false;
};
Binding holding(SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize, SQLLEN bufferLength,
                const std::string& in) {
  return {cType, sqlType, columnSize, bufferLength, in, false};
}
Binding holdingNull(SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                    SQLLEN bufferLength) {
  return {cType, sqlType, columnSize, bufferLength, "", true};
}

// What came back: the call's return code, its first record, the whole buffer and the length.
struct Outcome {
  SQLRETURN rc = SQL_ERROR;
  std::string state;
  SQLINTEGER native = 0;
  std::string buffer;  // bufferLength bytes and the guard bytes behind them
  SQLLEN length = 0;
};

// Runs `sql` with the input/output parameter bound at `position` (a buffer of its length with
// guard bytes behind it, holding its value) and the others bound by `bindOthers`.
template <typename BindOthers>
Outcome callWith(Session& s, const char* sql, SQLUSMALLINT position, const Binding& b,
                 BindOthers bindOthers) {
  Outcome r;
  std::string buffer(static_cast<std::size_t>(b.bufferLength) + kGuardBytes,
                     static_cast<char>(kGuard));
  std::memcpy(buffer.data(), b.in.data(), b.in.size());
  r.length = b.nullIn ? SQL_NULL_DATA : static_cast<SQLLEN>(b.in.size());
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(SQLBindParameter(s.stmt, position, SQL_PARAM_INPUT_OUTPUT, b.cType, b.sqlType,
                             b.columnSize, 0, buffer.data(), b.bufferLength, &r.length),
            SQL_SUCCESS)
      << odbctest::stmtDiag(s.stmt);
  bindOthers();
  r.rc = SQLExecDirect(s.stmt, text(sql), SQL_NTS);
  if (r.rc != SQL_SUCCESS) {
    odbctest::firstRecord(SQL_HANDLE_STMT, s.stmt, &r.state, &r.native);
  }
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  r.buffer = buffer;
  return r;
}

// P_GROW with the pad text "*" (an input-only VARCHAR of column size 10 in a 100-byte buffer)
// and the length n.
Outcome callGrow(Session& s, const Binding& b, int n) {
  SQLINTEGER length = n;
  std::string padBuffer(100, '\0');
  padBuffer[0] = '*';
  SQLLEN padLength = SQL_NTS;
  return callWith(s, "{call P_GROW(?, ?, ?)}", 2, b, [&] {
    EXPECT_EQ(SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                               padBuffer.data(), 100, &padLength),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(s.stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &length,
                               0, nullptr),
              SQL_SUCCESS);
  });
}

Outcome callRawGrow(Session& s, const Binding& b, int n) {
  SQLINTEGER length = n;
  return callWith(s, "{call P_RAWGROW(?, ?)}", 1, b, [&] {
    EXPECT_EQ(SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &length,
                               0, nullptr),
              SQL_SUCCESS);
  });
}

// A case of the tables below: the binding, the length asked for, and what must come back: the
// return code, the bytes at the start of the buffer (the terminator included for text), the
// length, and the bind types and slots the server was told of.
struct Case {
  const char* what;
  Binding binding;
  int n;
  SQLRETURN rc;
  std::string shown;
  SQLLEN length;
  const char* types;
};

// Runs each case through `call` (a helper above) on `s` and checks what came back, every byte
// of the buffer's guard included, and what the server was told.
template <std::size_t N>
void runCases(Session& s, const Case (&cases)[N], Outcome (*call)(Session&, const Binding&, int)) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int typesBefore = s.typesSeen(c.types);
    const Outcome r = call(s, c.binding, c.n);
    EXPECT_EQ(r.rc, c.rc) << r.state << " " << r.native;
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(r.state, "01004");
    }
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.buffer.substr(0, c.shown.size()), c.shown);
    const auto size = static_cast<std::size_t>(c.binding.bufferLength);
    EXPECT_EQ(r.buffer.substr(size), std::string(kGuardBytes, static_cast<char>(kGuard)));
    EXPECT_EQ(s.typesSeen(c.types) - typesBefore, 1) << c.types;
  }
}

const std::string kAb = "ab";
const std::string kTerm(1, '\0');

TEST(OracleInOutParams, TextComesBackLongerThanItWentIn) {
  Session s(*odbctest::simPair().latin1, false);
  const auto grown = [](std::size_t n) { return "ab" + std::string(n - 2, '*'); };
  // The pad parameter keeps its slot of 10 (its column size) whatever its buffer; the number
  // goes as a NUMBER of 22 bytes.
  const Case cases[] = {
      {"room in the buffer, column size of the input", holding(SQL_C_CHAR, SQL_VARCHAR, 2, 40, kAb),
       30, SQL_SUCCESS, grown(30) + kTerm, 30, "1/10 1/40 6/22"},
      {"exact fit", holding(SQL_C_CHAR, SQL_VARCHAR, 2, 12, kAb), 11, SQL_SUCCESS,
       grown(11) + kTerm, 11, "1/10 1/12 6/22"},
      {"one short", holding(SQL_C_CHAR, SQL_VARCHAR, 2, 12, kAb), 12, SQL_SUCCESS_WITH_INFO,
       grown(12).substr(0, 11) + kTerm, 12, "1/10 1/12 6/22"},
      {"cut, the whole length from the column size", holding(SQL_C_CHAR, SQL_VARCHAR, 50, 12, kAb),
       30, SQL_SUCCESS_WITH_INFO, grown(30).substr(0, 11) + kTerm, 30, "1/10 1/50 6/22"},
      {"CHAR", holding(SQL_C_CHAR, SQL_CHAR, 2, 12, kAb), 11, SQL_SUCCESS, grown(11) + kTerm, 11,
       "1/10 1/12 6/22"},
      {"empty input (NULL to the server)", holding(SQL_C_CHAR, SQL_VARCHAR, 10, 12, ""), 5,
       SQL_SUCCESS, "~****" + kTerm, 5, "1/10 1/12 6/22"},
      {"NULL input", holdingNull(SQL_C_CHAR, SQL_VARCHAR, 10, 12), 5, SQL_SUCCESS, "~****" + kTerm,
       5, "1/10 1/12 6/22"},
      {"NULL output", holding(SQL_C_CHAR, SQL_VARCHAR, 10, 12, kAb), 0, SQL_SUCCESS, "",
       SQL_NULL_DATA, "1/10 1/12 6/22"},
      {"LONG", holding(SQL_C_CHAR, SQL_LONGVARCHAR, 2, 40, kAb), 30, SQL_SUCCESS, grown(30) + kTerm,
       30, "1/10 1/4000 6/22"},
      {"LONG, NULL input", holdingNull(SQL_C_CHAR, SQL_LONGVARCHAR, 2, 40), 30, SQL_SUCCESS,
       "~" + std::string(29, '*') + kTerm, 30, "1/10 1/4000 6/22"},
      {"no room at all: zero-length buffer", holdingNull(SQL_C_CHAR, SQL_VARCHAR, 4, 0), 3,
       SQL_SUCCESS_WITH_INFO, "", 3, "1/10 1/4 6/22"},
  };
  runCases(s, cases, callGrow);

  // A value longer than every slot the application allows is the server's error.
  const Outcome r = callGrow(s, holding(SQL_C_CHAR, SQL_VARCHAR, 5, 8, kAb), 20);
  EXPECT_EQ(r.rc, SQL_ERROR);
  EXPECT_EQ(r.native, 6502);
  EXPECT_EQ(r.buffer.substr(0, 2), kAb);
}

TEST(OracleInOutParams, WideAndBinaryBuffers) {
  const auto wideGrown = [](std::size_t n) { return wideBytes("ab" + std::string(n - 2, '*')); };
  const std::string wideTerm(2, '\0');
  const std::string wideAb = wideBytes("ab");
  const Case wideCases[] = {
      {"wide exact fit", holding(SQL_C_WCHAR, SQL_WVARCHAR, 2, 24, wideAb), 11, SQL_SUCCESS,
       wideGrown(11) + wideTerm, 22, "1/10 1/12 6/22"},
      {"wide one short", holding(SQL_C_WCHAR, SQL_WVARCHAR, 2, 24, wideAb), 12,
       SQL_SUCCESS_WITH_INFO, wideGrown(12).substr(0, 22) + wideTerm, 24, "1/10 1/12 6/22"},
      {"wide CHAR", holding(SQL_C_WCHAR, SQL_WCHAR, 2, 24, wideAb), 11, SQL_SUCCESS,
       wideGrown(11) + wideTerm, 22, "1/10 97/13 6/22"},
  };
  {
    Session s(*odbctest::simPair().latin1, true);
    runCases(s, wideCases, callGrow);
  }

  // RAW: 0xAB pads the bytes to the length; as bytes and as hex text.
  const std::string bytes = "\x01\x02";
  const auto rawGrown = [&](std::size_t n) { return bytes + std::string(n - 2, '\xAB'); };
  const auto hexGrown = [](std::size_t n) {
    std::string out = "0102";
    while (out.size() < 2 * n) out += "AB";
    return out;
  };
  const Case rawCases[] = {
      {"bytes exact fit", holding(SQL_C_BINARY, SQL_VARBINARY, 2, 10, bytes), 10, SQL_SUCCESS,
       rawGrown(10), 10, "15/13 6/22"},
      {"bytes one short", holding(SQL_C_BINARY, SQL_VARBINARY, 2, 9, bytes), 10,
       SQL_SUCCESS_WITH_INFO, rawGrown(9), 10, "15/12 6/22"},
      {"bytes, NULL input", holdingNull(SQL_C_BINARY, SQL_BINARY, 2, 4), 4, SQL_SUCCESS,
       "\xFF\xAB\xAB\xAB", 4, "15/7 6/22"},
      {"hex exact fit", holding(SQL_C_CHAR, SQL_VARBINARY, 2, 21, "0102"), 10, SQL_SUCCESS,
       hexGrown(10) + kTerm, 20, "15/13 6/22"},
  };
  Session s(*odbctest::simPair().latin1, false);
  runCases(s, rawCases, callRawGrow);
}

TEST(OracleInOutParams, Utf8ServerCountsCharactersInTheServersBytes) {
  // "é" is one UTF-16 unit and two UTF-8 bytes: a slot of 5 characters is 15 bytes.
  const std::string wideE = wideBytes("\xE9");
  const auto grownE = [&](std::size_t n) { return wideE + wideBytes(std::string(n - 1, '*')); };
  const std::string wideTerm(2, '\0');
  const Case cases[] = {
      {"exact fit", holding(SQL_C_WCHAR, SQL_WVARCHAR, 1, 10, wideE), 4, SQL_SUCCESS,
       grownE(4) + wideTerm, 8, "1/30 1/15 6/22"},
      {"one short", holding(SQL_C_WCHAR, SQL_WVARCHAR, 1, 10, wideE), 5, SQL_SUCCESS_WITH_INFO,
       grownE(4) + wideTerm, 10, "1/30 1/15 6/22"},
  };
  Session s(*odbctest::simPair().utf8, true);
  runCases(s, cases, callGrow);
}

TEST(OracleInOutParams, EachParameterSetGetsItsOwnOutput) {
  Session s(*odbctest::simPair().latin1, false);
  constexpr SQLULEN kSets = 3;
  constexpr SQLLEN kWidth = 8;
  char values[kSets][kWidth] = {"a", "bb", "#######"};
  SQLLEN lengths[kSets] = {1, 2, SQL_NULL_DATA};
  SQLINTEGER targets[kSets] = {3, 7, 5};
  char pad[2] = "*";
  SQLUSMALLINT statuses[kSets] = {0xFFFF, 0xFFFF, 0xFFFF};
  ASSERT_EQ(SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kSets), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  // The pad is the same in every set: a zero-length column-wise element.
  SQLLEN padLengths[kSets] = {SQL_NTS, SQL_NTS, SQL_NTS};
  ASSERT_EQ(SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, pad, 0,
                             padLengths),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2, 0,
                             values, kWidth, lengths),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(s.stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, targets, 0,
                             nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(s.stmt, text("{call P_GROW(?, ?, ?)}"), SQL_NTS), SQL_SUCCESS)
      << odbctest::stmtDiag(s.stmt);
  EXPECT_EQ(std::string(values[0], 4), std::string("a**\0", 4));
  EXPECT_EQ(std::string(values[1], kWidth), std::string("bb*****\0", kWidth));
  EXPECT_EQ(std::string(values[2], 6), std::string("~****\0", 6));
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[1], 7);
  EXPECT_EQ(lengths[2], 5);
  for (const SQLUSMALLINT status : statuses) EXPECT_EQ(status, SQL_PARAM_SUCCESS);
}

}  // namespace

// SQLDescribeParam under EnableDescribeParam of a call of a described procedure
// (ProcedureRetResults describes it at the preparation): each parameter as its argument's type
// makes it, nullable; a parameter past the arguments gets the default answer.
TEST(OracleInOutParams, DescribeParamTellsTheArgumentsTypes) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(odbctest::directString(
      *odbctest::simPair().latin1, ";EnableDescribeParam=1;ProcedureRetResults=1"))))
      << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, text("{call P_GROW(?, ?, ?)}"), SQL_NTS), SQL_SUCCESS)
      << odbctest::stmtDiag(stmt);
  const SQLSMALLINT expected[] = {SQL_VARCHAR, SQL_VARCHAR, SQL_DOUBLE};
  for (SQLUSMALLINT parameter = 1; parameter <= 3; ++parameter) {
    SCOPED_TRACE(parameter);
    SQLSMALLINT type = -99, digits = -99, nullable = -99;
    SQLULEN size = 12345;
    ASSERT_EQ(SQLDescribeParam(stmt, parameter, &type, &size, &digits, &nullable), SQL_SUCCESS)
        << odbctest::stmtDiag(stmt);
    EXPECT_EQ(type, expected[parameter - 1]);
    EXPECT_EQ(nullable, SQL_NULLABLE);
    EXPECT_NE(size, 999u);
  }
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// The Oracle statement's parameter binding in-process against the simulator: what every C value
// becomes in its Oracle bind buffer and how the buffer is bound on the server cursor (type, slot
// size, value length), the limits of each bind type, NULLs, arrays of parameter sets, long data
// in pieces, and where parameters go (LONG and LOB target columns, named procedure arguments).
// The values are bound the way the execution hands them over, one parameter after another.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/baseenv.h"
#include "statement/basestmt.h"
#include "or8bind.h"
#include "or8conn.h"
#include "or8desc.h"
#include "or8sqlparser.h"
#include "or8stmt.h"
#include "oracle_sim.h"
#include "ttc_statement.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

simtest::OracleSim*& sharedSim() {
  static simtest::OracleSim* sim = nullptr;
  return sim;
}

class SimEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sharedSim() = new simtest::OracleSim(R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})");
    ASSERT_TRUE(sharedSim()->started());
  }
  void TearDown() override {
    delete sharedSim();
    sharedSim() = nullptr;
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// An Or8Connection logged on to the simulator, with one statement.
class Or8Bind : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<BaseEnv>(OdbcDriverOracle);
    ASSERT_EQ(env->initialize(), NxSuccess);
    connection = new Or8Connection(env.get());
    ASSERT_EQ(connection->initialize(), NxSuccess);
    const std::string in = "HostName=127.0.0.1;PortNumber=" + std::to_string(sharedSim()->port()) +
                           ";SID=ORCL;UID=scott;PWD=tiger";
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(connection->SQLDriverConnect(
        nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS, out,
        sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    BaseStatement* base = nullptr;
    ASSERT_EQ(connection->allocStatement(&base), NxSuccess);
    statement = static_cast<Or8Statement*>(base);
  }
  void TearDown() override {
    if (connection->isConnected()) EXPECT_EQ(connection->SQLDisconnect(), SQL_SUCCESS);
    delete connection;
    env.reset();
  }

  void prepare(const std::string& sql) {
    std::vector<SQLCHAR> bytes(sql.begin(), sql.end());
    ASSERT_EQ(statement->SQLPrepare(bytes.data(), static_cast<SQLINTEGER>(bytes.size())),
              SQL_SUCCESS)
        << sql;
  }
  // Runs DDL or DML on a cursor of the driver's own.
  void run(const std::string& sql) {
    TTCStatement* cursor = nullptr;
    connection->standardEntrance(BASE_API_SQLEXECDIRECT, 0);
    const NxStatus status = connection->executeInternalSql(&cursor, sql.c_str(), 1, 0);
    connection->standardExit(SQL_SUCCESS, 0);
    ASSERT_EQ(status, NxSuccess) << sql;
  }
  void bindParameter(SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                     SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, void* buffer,
                     SQLLEN bufferLength, SQLLEN* indicator) {
    ASSERT_EQ(statement->SQLBindParameter(number, ioType, cType, sqlType, size, digits, buffer,
                                          bufferLength, indicator),
              SQL_SUCCESS);
  }
  // Runs `step` inside the statement's call bracket; its result. The records stay readable.
  NxStatus inCall(const std::function<NxStatus()>& step) {
    EXPECT_EQ(statement->standardEntrance(BASE_API_SQLEXECUTE, 0), NxSuccess);
    const NxStatus status = step();
    statement->standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
    return status;
  }
  NxStatus bind(std::uint16_t parameter, const void* data, SQLLEN length,
                ParamBindChunkType chunk = ParamBindWhole) {
    return inCall([&] { return statement->bindParam(parameter, data, length, chunk); });
  }
  // The SQLSTATE of diagnostic record n of the statement, "" when there is none.
  std::string state(SQLSMALLINT n = 1) {
    SQLCHAR text[6] = {};
    if (!SQL_SUCCEEDED(
            statement->m_errorList.SQLGetDiagRec(n, text, nullptr, nullptr, 0, nullptr))) {
      return "";
    }
    return reinterpret_cast<char*>(text);
  }
  Or8IPDRecord* record(std::uint16_t parameter) {
    return static_cast<Or8IPDRecord*>(
        statement->m_ipd->record(static_cast<SQLSMALLINT>(parameter)));
  }
  Or8BindState& stateOf(std::uint16_t parameter) { return record(parameter)->bindState; }
  // The bind of the server cursor at `position`, null when there is none.
  TTCBind* bindAt(std::uint32_t position) {
    for (std::uint32_t i = 0; i < statement->ttcStatement->bindCount(); ++i) {
      TTCBind* b = statement->ttcStatement->bindAt(i);
      if (b->valueBuffer == stateOf(position).valueBuffer || position == i + 1) return b;
    }
    return nullptr;
  }
  static Bytes slot(const Or8BindState& s, std::uint32_t row, std::uint32_t size) {
    const std::uint8_t* at = s.valueBuffer + std::size_t{row} * s.length;
    return Bytes(at, at + size);
  }
  // A long value's gathered bytes (after its 32-bit count).
  static std::string gathered(const Or8BindState& s) {
    std::uint32_t count = 0;
    std::memcpy(&count, s.valueBuffer, 4);
    EXPECT_LE(count + 4u, s.bufferSize);
    return std::string(reinterpret_cast<const char*>(s.valueBuffer) + 4, count);
  }

  std::unique_ptr<BaseEnv> env;
  Or8Connection* connection = nullptr;
  Or8Statement* statement = nullptr;
};

// ---- One value of each kind: its bind type, slot and the bytes of the slot.

TEST_F(Or8Bind, EachCValueBecomesItsOracleBindForm) {
  connection->m_optionFlags &= ~Or8Option::TreatEmptyAsNull;
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    Bytes value;  // the application's bytes
    SQLLEN length;
    std::uint16_t type;
    std::uint32_t slotSize;
    Bytes expected;  // the start of the slot
    std::uint32_t valueLength;
  };
  auto bytesOf = [](const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
  };
  auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
  const SQL_TIMESTAMP_STRUCT ts{2001, 2, 3, 4, 5, 6, 700000000};
  const SQL_DATE_STRUCT date{1999, 12, 31};
  const Case cases[] = {
      // Text: VARCHAR2 of the column size with a terminator behind the value; CHAR as CHARZ of
      // the size plus its terminator.
      {"varchar", SQL_C_CHAR, SQL_VARCHAR, 10, 0, text("abc"), 3, 1, 10, {'a', 'b', 'c', 0}, 3},
      {"char", SQL_C_CHAR, SQL_CHAR, 5, 0, text("ab"), 2, 97, 6, {'a', 'b', 0}, 2},
      {"char full", SQL_C_CHAR, SQL_CHAR, 2, 0, text("ab"), 2, 97, 3, {'a', 'b', 0}, 2},
      // An empty text for CHAR goes as an empty VARCHAR2 (one byte less).
      {"char empty", SQL_C_CHAR, SQL_CHAR, 5, 0, {}, 0, 1, 5, {0}, 0},
      {"varbinary", SQL_C_BINARY, SQL_VARBINARY, 4, 0, {1, 2, 3}, 3, 15, 6, {3, 0, 1, 2, 3}, 3},
      // Integers as INTEGER, doubles as FLOAT, other numbers as NUMBER (VARNUM) bytes.
      {"slong", SQL_C_SLONG, SQL_INTEGER, 10, 0, bytesOf(std::int32_t{-42}), 4, 3, 4,
       bytesOf(std::int32_t{-42}), 4},
      {"short", SQL_C_SSHORT, SQL_NUMERIC, 5, 0, bytesOf(std::int16_t{7}), 2, 3, 4,
       bytesOf(std::int32_t{7}), 4},
      {"double", SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, bytesOf(1.5), 8, 4, 8, bytesOf(1.5), 8},
      {"bigint into float", SQL_C_SBIGINT, SQL_FLOAT, 15, 0, bytesOf(std::int64_t{3}), 8, 4, 8,
       bytesOf(3.0), 8},
      // 123 = 1 x 100 + 23: exponent byte 0xC2, digits 1 + 1 and 23 + 1.
      {"bigint",
       SQL_C_SBIGINT,
       SQL_DECIMAL,
       10,
       0,
       bytesOf(std::int64_t{123}),
       8,
       6,
       22,
       {3, 0xC2, 2, 24},
       4},
      {"short", SQL_C_SSHORT, SQL_NUMERIC, 3, 0, bytesOf(std::int16_t{-5}), 2, 3, 4,
       bytesOf(std::int32_t{-5}), 4},
      // -5: exponent byte ~0xC1 = 0x3E, digit 101 - 5, terminator 102.
      {"tinyint", SQL_C_STINYINT, SQL_NUMERIC, 3, 0, Bytes{0xFB}, 1, 6, 22, {3, 0x3E, 96, 102}, 4},
      // A NUMBER given as bytes reaches the slot unchanged behind its length byte.
      {"number bytes",
       SQL_C_BINARY,
       SQL_DECIMAL,
       10,
       0,
       {0xC2, 2, 24},
       3,
       6,
       22,
       {3, 0xC2, 2, 24},
       4},
      // Numeric text stays text, 41 bytes of slot.
      {"numeric text", SQL_C_CHAR, SQL_NUMERIC, 10, 2, text("-12.50"), 6, 1, 41, text("-12.50"), 6},
      // Dates: century + 100, year + 100, month, day, hour + 1, minute + 1, second + 1.
      {"timestamp",
       SQL_C_TYPE_TIMESTAMP,
       SQL_TYPE_TIMESTAMP,
       19,
       0,
       bytesOf(ts),
       sizeof ts,
       12,
       7,
       {120, 101, 2, 3, 5, 6, 7},
       7},
      {"date",
       SQL_C_TYPE_DATE,
       SQL_TYPE_DATE,
       10,
       0,
       bytesOf(date),
       sizeof date,
       12,
       7,
       {119, 199, 12, 31, 1, 1, 1},
       7},
      {"date text",
       SQL_C_CHAR,
       SQL_TYPE_DATE,
       10,
       0,
       text("2001-02-03"),
       10,
       12,
       7,
       {120, 101, 2, 3, 1, 1, 1},
       7},
      {"date bytes",
       SQL_C_BINARY,
       SQL_TYPE_TIMESTAMP,
       19,
       0,
       {120, 101, 2, 3, 5, 6, 7},
       7,
       12,
       7,
       {120, 101, 2, 3, 5, 6, 7},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare("INSERT INTO T (A) VALUES (?)");
    Bytes value = c.value;
    value.resize(value.size() + 8, 'x');  // room that a terminated value would not reach
    SQLLEN indicator = c.length;
    bindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits, value.data(),
                  static_cast<SQLLEN>(value.size()), &indicator);
    ASSERT_EQ(bind(1, value.data(), c.length), NxSuccess) << state();
    const Or8BindState& s = stateOf(1);
    EXPECT_EQ(s.externalType, c.type);
    EXPECT_EQ(s.length, c.slotSize);
    EXPECT_EQ(s.indicator, 0);
    EXPECT_EQ(s.rowCount, 0u);
    ASSERT_GE(s.bufferSize, c.slotSize);
    EXPECT_EQ(slot(s, 0, static_cast<std::uint32_t>(c.expected.size())), c.expected);
    ASSERT_EQ(statement->ttcStatement->bindCount(), 1u);
    const TTCBind* b = statement->ttcStatement->bindAt(0);
    EXPECT_EQ(b, s.bind);
    EXPECT_EQ(b->valueBuffer, s.valueBuffer);
    EXPECT_EQ(b->externalType, c.type);
    EXPECT_EQ(b->valueLength, c.valueLength);
    EXPECT_EQ(b->indicators, &s.indicator);
  }
}

TEST_F(Or8Bind, NullsAndOutputParametersCarryOnlyTheIndicator) {
  prepare("INSERT INTO T (A, B, C) VALUES (?, ?, ?)");
  char text[8] = "zz";
  std::int32_t number = 5;
  SQLLEN null = SQL_NULL_DATA;
  SQLLEN four = 4;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, text, 8, &null);
  bindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &number, 4, &null);
  bindParameter(3, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &number, 4, &four);
  ASSERT_EQ(bind(1, text, SQL_NULL_DATA), NxSuccess) << state();
  ASSERT_EQ(bind(2, &number, SQL_NULL_DATA), NxSuccess) << state();
  ASSERT_EQ(bind(3, &number, 4), NxSuccess) << state();
  for (std::uint16_t p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(stateOf(p).indicator, -1);
    EXPECT_NE(stateOf(p).bind, nullptr);
  }
  // The slots hold nothing of the values.
  EXPECT_EQ(slot(stateOf(1), 0, 2), (Bytes{0, 0}));
  EXPECT_EQ(slot(stateOf(2), 0, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(statement->ttcStatement->bindCount(), 3u);
}

TEST_F(Or8Bind, TreatEmptyAsNullSendsAnEmptyTextAsNull) {
  connection->m_optionFlags |= Or8Option::TreatEmptyAsNull;
  prepare("INSERT INTO T (A) VALUES (?)");
  char text[4] = "";
  SQLLEN zero = 0;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 3, 0, text, 4, &zero);
  ASSERT_EQ(bind(1, text, 0), NxSuccess) << state();
  EXPECT_EQ(stateOf(1).indicator, -1);
  EXPECT_EQ(stateOf(1).externalType, 97);  // still CHARZ of 3 + 1
  EXPECT_EQ(stateOf(1).length, 4);
}

// ---- The limits of each bind type.

TEST_F(Or8Bind, LengthsPrecisionAndScaleAtTheirLimits) {
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    bool ignoreCharLength;
    SQLLEN valueLength;
    const char* sqlState;  // "" when it binds
    std::uint32_t slotSize;
  };
  const Case cases[] = {
      {"varchar 4000", SQL_C_CHAR, SQL_VARCHAR, 4000, 0, false, 1, "", 4000},
      {"varchar 4001", SQL_C_CHAR, SQL_VARCHAR, 4001, 0, false, 1, "HY104", 0},
      {"varchar 4001 cut", SQL_C_CHAR, SQL_VARCHAR, 4001, 0, true, 1, "", 4000},
      {"char 4000", SQL_C_CHAR, SQL_CHAR, 4000, 0, false, 1, "", 4001},
      {"char 4001", SQL_C_CHAR, SQL_CHAR, 4001, 0, false, 1, "HY104", 0},
      {"char 4001 cut", SQL_C_CHAR, SQL_CHAR, 4001, 0, true, 1, "", 4000},
      {"varbinary 2000", SQL_C_BINARY, SQL_VARBINARY, 2000, 0, false, 1, "", 2002},
      {"varbinary 2001", SQL_C_BINARY, SQL_VARBINARY, 2001, 0, false, 1, "HY104", 0},
      {"varbinary 65023", SQL_C_BINARY, SQL_BINARY, 65023, 0, false, 1, "", 2002},
      {"numeric 38", SQL_C_SBIGINT, SQL_NUMERIC, 38, 0, false, 8, "", 22},
      {"numeric text 41", SQL_C_CHAR, SQL_NUMERIC, 38, 0, false, 41, "", 41},
      {"numeric text 42", SQL_C_CHAR, SQL_NUMERIC, 38, 0, false, 42, "22001", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ignoreCharLength) {
      connection->m_optionFlags |= Or8Option::IgnoreCharLength;
    } else {
      connection->m_optionFlags &= ~Or8Option::IgnoreCharLength;
    }
    prepare("INSERT INTO T (A) VALUES (?)");
    ASSERT_EQ(statement->SQLFreeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
    // Numeric text as long as the case asks: a number and blanks behind it.
    std::vector<char> value(static_cast<std::size_t>(c.valueLength), ' ');
    value[0] = '1';
    SQLLEN indicator = c.valueLength;
    bindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits, value.data(),
                  c.valueLength, &indicator);
    const NxStatus status = bind(1, value.data(), c.valueLength);
    if (*c.sqlState != '\0') {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(state(), c.sqlState);
      EXPECT_EQ(statement->ttcStatement->bindCount(), 0u);
      continue;
    }
    ASSERT_EQ(status, NxSuccess) << state();
    EXPECT_EQ(stateOf(1).length, c.slotSize);
    EXPECT_EQ(statement->ttcStatement->bindAt(0)->maxLength, static_cast<std::int32_t>(c.slotSize));
  }
}

TEST_F(Or8Bind, NumbersBeyondTheOracleRangeAreRefused) {
  struct Case {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    double value;
    const char* sqlState;
  };
  const Case cases[] = {
      {SQL_C_DOUBLE, SQL_DOUBLE, 9.99e125, ""},      {SQL_C_DOUBLE, SQL_DOUBLE, 1.0e126, "22003"},
      {SQL_C_DOUBLE, SQL_DOUBLE, -1.0e126, "22003"}, {SQL_C_DOUBLE, SQL_DOUBLE, -9.99e125, ""},
      {SQL_C_FLOAT, SQL_REAL, 1.0e38, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    prepare("INSERT INTO T (A) VALUES (?)");
    double value = c.value;
    float single = static_cast<float>(c.value);
    void* data = c.cType == SQL_C_FLOAT ? static_cast<void*>(&single) : &value;
    SQLLEN indicator = c.cType == SQL_C_FLOAT ? 4 : 8;
    bindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, 38, 0, data, indicator, &indicator);
    const NxStatus status = bind(1, data, indicator);
    SQLCHAR text[300] = {};
    statement->m_errorList.SQLGetDiagRec(1, nullptr, nullptr, text, sizeof text, nullptr);
    EXPECT_EQ(status, *c.sqlState == '\0' ? NxSuccess : NxFailure) << text;
    EXPECT_EQ(state(), c.sqlState);
  }
}

TEST_F(Or8Bind, ScaleOutsideTheOracleRangeIsInconsistent) {
  // The framework checks NUMERIC scales against the precision before the driver sees them;
  // the driver's own bounds (Oracle's scales, -84 to 127) guard what a descriptor set directly.
  struct Case {
    SQLSMALLINT scale;
    bool accepted;
  };
  // The refusals first: the server cursor keeps its binds from one preparation to the next.
  const Case cases[] = {{-85, false}, {128, false}, {-84, true}, {127, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    prepare("INSERT INTO T (A) VALUES (?)");
    // Zero, which every scale holds (a 1 has no place at scale -84 or 127 in 10 digits).
    std::int32_t value = 0;
    SQLLEN indicator = 4;
    bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_NUMERIC, 10, 0, &value, 4, &indicator);
    record(1)->m_paramScale = c.scale;
    if (!c.accepted) {
      EXPECT_EQ(bind(1, &value, 4), NxFailure);
      EXPECT_EQ(state(), "HY021");
      EXPECT_EQ(statement->ttcStatement->bindCount(), 0u);
      continue;
    }
    // Bound as the integer it is.
    ASSERT_EQ(bind(1, &value, 4), NxSuccess) << state();
    EXPECT_EQ(state(), "");
    const Or8BindState& s = stateOf(1);
    EXPECT_EQ(s.externalType, 3);
    EXPECT_EQ(s.indicator, 0);
    EXPECT_EQ(slot(s, 0, 4), (Bytes{0, 0, 0, 0}));
    ASSERT_EQ(statement->ttcStatement->bindCount(), 1u);
    EXPECT_EQ(statement->ttcStatement->bindAt(0)->valueBuffer, s.valueBuffer);
  }
}

TEST_F(Or8Bind, OnlyTheTypesTheDriverBindsCanBeBound) {
  prepare("INSERT INTO T (A) VALUES (?)");
  std::int64_t value = 0;
  SQLLEN indicator = 8;
  for (const SQLSMALLINT type :
       {SQLSMALLINT{SQL_BIGINT}, SQLSMALLINT{SQL_GUID}, SQLSMALLINT{SQL_INTERVAL_DAY}}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SBIGINT, type, 19, 0, &value, 8,
                                          &indicator),
              SQL_ERROR);
    EXPECT_EQ(state(), "HYC00");
  }
  EXPECT_EQ(statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_DECIMAL, 19, 0,
                                        &value, 8, &indicator),
            SQL_SUCCESS);
}

TEST_F(Or8Bind, BinaryValuesOfNumbersAndDatesReachTheDriverUnchanged) {
  for (const SQLSMALLINT type :
       {SQL_BIT, SQL_TINYINT, SQL_BIGINT, SQL_NUMERIC, SQL_DECIMAL, SQL_INTEGER, SQL_SMALLINT,
        SQL_FLOAT, SQL_REAL, SQL_DOUBLE, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP}) {
    EXPECT_EQ(connection->isBinaryCTypeHandled(type), 1) << type;
  }
  for (const SQLSMALLINT type : {SQL_CHAR, SQL_VARCHAR, SQL_BINARY, SQL_VARBINARY,
                                 SQL_LONGVARBINARY, SQL_LONGVARCHAR, SQL_WCHAR}) {
    EXPECT_EQ(connection->isBinaryCTypeHandled(type), 0) << type;
  }
}

// ---- Binds kept from the last execution.

// bindParamRow at an execution's only set against bindParam for the same values: whatever it
// takes (the leading parameters whose kept binds the plain copy serves) must leave each slot,
// value length, indicator and the bind count as bindParam(1..n) leaves them, and the parameters
// after it go to bindParam. Before every case a plain row binds all four parameters, keeping
// their binds; each pass is an execution of its own (a parameter run).
TEST_F(Or8Bind, BindParamRowTakesKeptBindsAsBindParamGivesThem) {
  connection->m_optionFlags &= ~Or8Option::TreatEmptyAsNull;
  run("CREATE TABLE TROW (ID NUMBER(10), TXT VARCHAR2(5), AMT NUMBER(10,2), DAY DATE)");
  prepare("INSERT INTO TROW VALUES (?, ?, ?, ?)");
  SQLINTEGER id = 1;
  char txt[12] = {};
  SQLLEN txtLength = 0;
  char amt[48] = {};
  SQLLEN amtLength = 0;
  SQL_TIMESTAMP_STRUCT day{};
  SQLLEN idLength = 0;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 0, &idLength);
  bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, txt, sizeof txt, &txtLength);
  bindParameter(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, amt, sizeof amt, &amtLength);
  bindParameter(4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &day, 0,
                nullptr);
  struct Row {
    SQLLEN idLength;  // the integer's size or SQL_NULL_DATA
    const char* txt;
    SQLLEN txtLength;
    const char* amt;  // null: SQL_NULL_DATA
    SQL_TIMESTAMP_STRUCT day;
  };
  auto set = [&](const Row& r) {
    idLength = r.idLength;
    std::strcpy(txt, r.txt);
    txtLength = r.txtLength;
    std::strcpy(amt, r.amt != nullptr ? r.amt : "");
    amtLength = r.amt != nullptr ? static_cast<SQLLEN>(std::strlen(r.amt)) : SQL_NULL_DATA;
    day = r.day;
  };
  // What the four parameters' binds hold after a pass, and how it ended.
  struct Snapshot {
    std::vector<Bytes> slots;
    std::vector<std::uint32_t> valueLengths;
    std::vector<std::int16_t> indicators;
    std::uint16_t bindCount;
    NxStatus status;
    std::string state;
    bool operator==(const Snapshot&) const = default;
  };
  auto snapshot = [&](NxStatus status) {
    Snapshot shot{{}, {}, {}, statement->bindCount, status, state()};
    for (std::uint16_t p = 1; p <= 4; ++p) {
      const Or8BindState& s = stateOf(p);
      shot.slots.push_back(slot(s, 0, s.length));
      shot.valueLengths.push_back(s.bind != nullptr ? s.bind->valueLength : 0);
      shot.indicators.push_back(s.indicators[0]);
    }
    return shot;
  };
  const void* buffers[] = {&id, txt, amt, &day};
  const SQLLEN* lengths[] = {&idLength, &txtLength, &amtLength, nullptr};
  const SQLSMALLINT cTypes[] = {SQL_C_SLONG, SQL_C_CHAR, SQL_C_CHAR, SQL_C_TYPE_TIMESTAMP};
  const SQLLEN bufferLengths[] = {4, sizeof txt, sizeof amt, sizeof day};
  auto columns = [&] {
    std::vector<BaseParamColumn> out;
    for (std::uint16_t p = 1; p <= 4; ++p) {
      const auto* length = reinterpret_cast<const std::uint8_t*>(lengths[p - 1]);
      out.push_back({record(p), p, cTypes[p - 1], static_cast<const std::uint8_t*>(buffers[p - 1]),
                     length, length, 0, 0, 0, bufferLengths[p - 1]});
    }
    return out;
  };
  // The values as the framework hands them to bindParam.
  auto valueOf = [&](std::uint16_t p, const void** value, SQLLEN* length) {
    const std::vector<BaseParamColumn> all = columns();
    EXPECT_TRUE(all[p - 1].valueAt(0, value, length)) << p;
  };
  auto bindFrom = [&](std::uint16_t first) {
    for (std::uint16_t p = first; p <= 4; ++p) {
      const void* value = nullptr;
      SQLLEN length = 0;
      valueOf(p, &value, &length);
      if (statement->bindParam(p, value, length, ParamBindWhole) != NxSuccess) return NxFailure;
    }
    return NxSuccess;
  };
  auto newRun = [&] { ++statement->m_paramRun; };

  const SQL_TIMESTAMP_STRUCT plain{2024, 2, 29, 13, 45, 7, 0};
  const Row good{4, "abc", 3, "1.25", plain};
  struct Case {
    const char* label;
    Row row;
    std::uint16_t taken;
  };
  const Case cases[] = {
      {"every value plain", {4, "abcde", 5, "12.5", plain}, 4},
      {"text one over the column", {4, "abcdef", 6, "1", plain}, 1},
      {"text to its terminator", {4, "ab", SQL_NTS, "-3.25", plain}, 4},
      {"empty text", {4, "", 0, "7", plain}, 1},
      {"NULL text", {4, "", SQL_NULL_DATA, "7", plain}, 1},
      {"NULL integer", {SQL_NULL_DATA, "a", 1, "7", plain}, 0},
      {"number of every digit", {4, "a", 1, "-99999999.99", plain}, 4},
      {"number a whole digit over", {4, "a", 1, "999999999.9", plain}, 2},
      {"number a fraction digit over", {4, "a", 1, "0.001", plain}, 2},
      {"number with an exponent", {4, "a", 1, "1e3", plain}, 2},
      // Number texts around the eight-byte words they are read in, and a byte that is no
      // digit in each word.
      {"number of seven bytes", {4, "a", 1, "1234567", plain}, 4},
      {"number of eight bytes", {4, "a", 1, "12345678", plain}, 4},
      {"number of nine bytes", {4, "a", 1, "1234567.8", plain}, 4},
      {"number of eleven bytes", {4, "a", 1, "-1234567.8", plain}, 4},
      {"number with a colon in the first word", {4, "a", 1, "123:5678.9", plain}, 2},
      {"number with a slash in the second word", {4, "a", 1, "12345678/", plain}, 2},
      {"number with a high byte last", {4, "a", 1, "1234567.\xB9", plain}, 2},
      {"number of 41 bytes", {4, "a", 1, "00000000000000000000000000000000000000001", plain}, 2},
      {"number of 42 bytes", {4, "a", 1, "000000000000000000000000000000000000000001", plain}, 2},
      {"NULL number", {4, "a", 1, nullptr, plain}, 2},
      {"the first day", {4, "a", 1, "7", {1, 1, 1, 0, 0, 0, 0}}, 4},
      {"the last second", {4, "a", 1, "7", {9999, 12, 31, 23, 59, 59, 0}}, 4},
      {"a fraction of a second", {4, "a", 1, "7", {2024, 2, 29, 13, 45, 7, 1}}, 3},
      {"no such day", {4, "a", 1, "7", {2023, 2, 29, 0, 0, 0, 0}}, 3},
      // Days that every month has, and the calendar's limits past them.
      {"the 28th of a common February", {4, "a", 1, "7", {2023, 2, 28, 0, 0, 0, 0}}, 4},
      {"a leap day of a fourth century", {4, "a", 1, "7", {2000, 2, 29, 0, 0, 0, 0}}, 4},
      {"no leap day in another century", {4, "a", 1, "7", {1900, 2, 29, 0, 0, 0, 0}}, 3},
      {"the 31st of a long month", {4, "a", 1, "7", {2024, 1, 31, 0, 0, 0, 0}}, 4},
      {"the 31st of a short month", {4, "a", 1, "7", {2024, 4, 31, 0, 0, 0, 0}}, 3},
      {"day 0", {4, "a", 1, "7", {2024, 1, 0, 0, 0, 0, 0}}, 3},
      {"month 0", {4, "a", 1, "7", {2024, 0, 1, 0, 0, 0, 0}}, 3},
      {"month 13", {4, "a", 1, "7", {2024, 13, 1, 0, 0, 0, 0}}, 3},
      {"year 0", {4, "a", 1, "7", {0, 1, 1, 0, 0, 0, 0}}, 3},
      {"a negative year", {4, "a", 1, "7", {-1, 1, 1, 0, 0, 0, 0}}, 3},
      {"year 10000", {4, "a", 1, "7", {10000, 1, 1, 0, 0, 0, 0}}, 3},
      {"hour 24", {4, "a", 1, "7", {2024, 1, 1, 24, 0, 0, 0}}, 3},
      {"minute 60", {4, "a", 1, "7", {2024, 1, 1, 0, 60, 0, 0}}, 3},
      {"second 60", {4, "a", 1, "7", {2024, 1, 1, 0, 0, 60, 0}}, 3},
  };
  // The cursor's first binds.
  set(good);
  newRun();
  ASSERT_EQ(inCall([&] { return bindFrom(1); }), NxSuccess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set(good);
    newRun();
    ASSERT_EQ(inCall([&] { return bindFrom(1); }), NxSuccess);
    set(c.row);
    newRun();
    std::uint16_t taken = 99;
    const NxStatus rowStatus = inCall([&] {
      const std::vector<BaseParamColumn> all = columns();
      statement->bindParamRow(all.data(), 4, 0, &taken);
      return bindFrom(static_cast<std::uint16_t>(taken + 1));
    });
    EXPECT_EQ(taken, c.taken);
    const Snapshot byRow = snapshot(rowStatus);
    newRun();
    const Snapshot byParam = snapshot(inCall([&] { return bindFrom(1); }));
    EXPECT_TRUE(byRow == byParam);
  }

  // A later set takes nothing; nor does a bind made from other facts: another length, another
  // C type, or the connection's options changed since the bind was kept.
  set(good);
  newRun();
  ASSERT_EQ(inCall([&] { return bindFrom(1); }), NxSuccess);
  std::uint16_t taken = 99;
  newRun();
  const std::vector<BaseParamColumn> all = columns();
  statement->bindParamRow(all.data(), 4, 1, &taken);
  EXPECT_EQ(taken, 0);
  record(2)->m_length = 6;
  newRun();
  statement->bindParamRow(all.data(), 4, 0, &taken);
  EXPECT_EQ(taken, 1);
  record(2)->m_length = 5;
  std::vector<BaseParamColumn> otherType = columns();
  otherType[0].cType = SQL_C_LONG;
  newRun();
  statement->bindParamRow(otherType.data(), 4, 0, &taken);
  EXPECT_EQ(taken, 0);
  newRun();
  statement->bindParamRow(all.data(), 4, 0, &taken);
  EXPECT_EQ(taken, 4);
  connection->m_optionFlags |= Or8Option::TreatEmptyAsNull;
  newRun();
  statement->bindParamRow(all.data(), 4, 0, &taken);
  EXPECT_EQ(taken, 0);
  connection->m_optionFlags &= ~Or8Option::TreatEmptyAsNull;
}

// bindParamRow's copy of a kept text bind, for every length up to one past the column, against
// bindParam's general path for the same text: the slot's bytes (the whole slot, from the same
// state before each), the value length, indicator, bind count and diagnostics agree, and the text is taken
// exactly when it is neither empty nor longer than the column.
TEST_F(Or8Bind, BindParamRowCopiesTextsOfEveryLengthAsBindParam) {
  connection->m_optionFlags &= ~Or8Option::TreatEmptyAsNull;
  run("CREATE TABLE TTXT (TXT VARCHAR2(60))");
  prepare("INSERT INTO TTXT VALUES (?)");
  char txt[64] = {};
  SQLLEN txtLength = 0;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, txt, sizeof txt, &txtLength);
  const auto* length = reinterpret_cast<const std::uint8_t*>(&txtLength);
  const BaseParamColumn column{
      record(1), 1, SQL_C_CHAR, reinterpret_cast<std::uint8_t*>(txt), length, length, 0,
      0,         0, sizeof txt};
  struct Snapshot {
    Bytes slot;
    std::uint32_t valueLength;
    std::int16_t indicator;
    std::uint16_t bindCount;
    NxStatus status;
    std::string state;
    bool operator==(const Snapshot&) const = default;
  };
  auto snapshot = [&](NxStatus status) {
    const Or8BindState& s = stateOf(1);
    return Snapshot{slot(s, 0, s.length),
                    s.bind != nullptr ? s.bind->valueLength : 0,
                    s.indicators[0],
                    statement->bindCount,
                    status,
                    state()};
  };
  // A pass of its own (a parameter run) binding `text` by bindParamRow, then by bindParam
  // when it declines; *taken what bindParamRow took.
  auto pass = [&](const std::string& text, bool byRow, std::uint16_t* taken) {
    std::memcpy(txt, text.data(), text.size());
    txtLength = static_cast<SQLLEN>(text.size());
    ++statement->m_paramRun;
    *taken = 0;
    return snapshot(inCall([&] {
      if (byRow) statement->bindParamRow(&column, 1, 0, taken);
      return *taken == 1 ? NxSuccess : statement->bindParam(1, txt, txtLength, ParamBindWhole);
    }));
  };
  const std::string before(60, '#');
  for (std::size_t n = 0; n <= 61; ++n) {
    SCOPED_TRACE(n);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    std::uint16_t taken = 0;
    pass(before, false, &taken);
    const Snapshot byRow = pass(text, true, &taken);
    EXPECT_EQ(taken, n >= 1 && n <= 60 ? 1 : 0);
    // bindParam by its general path: no bind kept.
    std::uint16_t none = 0;
    pass(before, false, &none);
    stateOf(1).keptGeneration = 0;
    EXPECT_TRUE(byRow == pass(text, false, &none));
  }
}

// ---- Positions, dates described as VARCHAR(999).

TEST_F(Or8Bind, ADefaultParameterTakesNoBindPosition) {
  prepare("UPDATE T SET A = ?, B = ?, C = ?");
  std::int32_t values[3] = {10, 20, 30};
  SQLLEN lengths[3] = {4, SQL_DEFAULT_PARAM, 4};
  for (SQLUSMALLINT p = 1; p <= 3; ++p) {
    bindParameter(p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &values[p - 1], 4,
                  &lengths[p - 1]);
  }
  for (std::uint16_t p = 1; p <= 3; ++p) {
    ASSERT_EQ(bind(p, &values[p - 1], lengths[p - 1]), NxSuccess) << state();
  }
  ASSERT_EQ(statement->ttcStatement->bindCount(), 2u);
  EXPECT_EQ(stateOf(2).bind, nullptr);
  EXPECT_EQ(stateOf(2).valueBuffer, nullptr);
  EXPECT_EQ(statement->ttcStatement->bindAt(1), stateOf(3).bind);
  EXPECT_EQ(slot(stateOf(3), 0, 4), (Bytes{30, 0, 0, 0}));
}

TEST_F(Or8Bind, AnUndescribedVarcharHoldingADateIsBoundAsADate) {
  connection->m_enableDescribeParam = 1;
  struct Case {
    const char* text;
    std::uint16_t type;
    Bytes expected;
  };
  const Case cases[] = {
      {"2001-02-03", 12, {120, 101, 2, 3, 1, 1, 1}},
      {"2001-02-03 10:11:12", 12, {120, 101, 2, 3, 11, 12, 13}},
      {"2001-13-03", 1, {'2', '0', '0', '1', '-', '1', '3'}},
      {"abc", 1, {'a', 'b', 'c', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    prepare("INSERT INTO T (A) VALUES (?)");
    std::string value = c.text;
    SQLLEN indicator = static_cast<SQLLEN>(value.size());
    bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 999, 0, value.data(), indicator,
                  &indicator);
    ASSERT_EQ(bind(1, value.data(), indicator), NxSuccess) << state();
    EXPECT_EQ(stateOf(1).externalType, c.type);
    EXPECT_EQ(slot(stateOf(1), 0, static_cast<std::uint32_t>(c.expected.size())), c.expected);
  }
  EXPECT_EQ(checkDateLiteral("0-1-1"), 1);
  EXPECT_EQ(checkDateLiteral("10000-01-01"), 0);
  EXPECT_EQ(checkDateLiteral("2001-02-32"), 0);
  EXPECT_EQ(checkDateLiteral("2001-00-10"), 0);
  EXPECT_EQ(checkDateLiteral("2001/02/03"), 0);
  EXPECT_EQ(checkDateLiteral(""), 0);
}

// ---- Arrays of parameter sets.

class Or8BindArray : public Or8Bind {
 protected:
  // Binds `sets` rows of an INTEGER and a VARCHAR(12) parameter as the execution does when the
  // driver runs the array: every parameter of row 0, then of row 1 ...
  void bindRows(SQLULEN sets) {
    connection->m_optionFlags |= Or8Option::ParamArray;
    numbers.assign(sets, 0);
    texts.assign(sets * 12, 0);
    numberLengths.assign(sets, 4);
    textLengths.assign(sets, 0);
    for (SQLULEN r = 0; r < sets; ++r) {
      numbers[r] = static_cast<std::int32_t>(r * 3 - 7);
      const std::string t = "row" + std::to_string(r);
      std::memcpy(&texts[r * 12], t.data(), t.size());
      textLengths[r] = r % 7 == 6 ? SQL_NULL_DATA : static_cast<SQLLEN>(t.size());
    }
    ASSERT_EQ(
        statement->SQLSetStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sets), 0),
        SQL_SUCCESS);
    bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, numbers.data(), 4,
                  numberLengths.data());
    bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0, texts.data(), 12,
                  textLengths.data());
    // What the execution asks first.
    ASSERT_EQ(statement->determineParamArray() & 1, 1u);
    statement->m_flags1.fetch_or(BaseStmtFlags1::DriverExecutesArray);
    for (SQLULEN r = 0; r < sets; ++r) {
      statement->m_paramSetIndex = r;
      ASSERT_EQ(bind(1, &numbers[r], 4), NxSuccess) << state();
      ASSERT_EQ(bind(2, &texts[r * 12], textLengths[r]), NxSuccess) << state();
    }
  }
  void expectRows(SQLULEN sets) {
    EXPECT_EQ(statement->boundArraySize, sets);
    const Or8BindState& n = stateOf(1);
    const Or8BindState& t = stateOf(2);
    // Text rows carry their own lengths: VARCHAR, two length bytes in front of each slot.
    EXPECT_EQ(n.externalType, 3);
    EXPECT_EQ(t.externalType, 9);
    EXPECT_EQ(t.length, 14);
    ASSERT_EQ(n.rowCount, sets);
    ASSERT_EQ(t.rowCount, sets);
    EXPECT_GE(n.bufferSize, sets * 4);
    EXPECT_GE(t.bufferSize, sets * 14);
    for (SQLULEN r = 0; r < sets; ++r) {
      SCOPED_TRACE(r);
      std::int32_t number = 0;
      std::memcpy(&number, n.valueBuffer + r * 4, 4);
      ASSERT_EQ(number, numbers[r]);
      ASSERT_EQ(n.indicators[r], 0);
      if (textLengths[r] == SQL_NULL_DATA) {
        ASSERT_EQ(t.indicators[r], -1);
        continue;
      }
      ASSERT_EQ(t.indicators[r], 0);
      std::uint16_t length = 0;
      std::memcpy(&length, t.valueBuffer + r * 14, 2);
      ASSERT_EQ(length, textLengths[r]);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(t.valueBuffer) + r * 14 + 2, length),
                "row" + std::to_string(r));
    }
    // One bind a parameter over all the rows.
    ASSERT_EQ(statement->ttcStatement->bindCount(), 2u);
    const TTCBind* b = statement->ttcStatement->bindAt(1);
    EXPECT_EQ(b->valueBuffer, t.valueBuffer);
    EXPECT_EQ(b->maxLength, 14);
    EXPECT_EQ(b->indicators, t.indicators);
  }

  std::vector<std::int32_t> numbers;
  std::vector<char> texts;
  std::vector<SQLLEN> numberLengths;
  std::vector<SQLLEN> textLengths;
};

TEST_F(Or8BindArray, EveryRowGoesToItsSlotOfOneBuffer) {
  for (const SQLULEN sets : {SQLULEN{1}, SQLULEN{100}, SQLULEN{10000}}) {
    SCOPED_TRACE(sets);
    prepare("INSERT INTO T (N, S) VALUES (?, ?)");
    bindRows(sets);
    if (sets == 1) {
      // One set is an ordinary bind.
      EXPECT_EQ(stateOf(2).externalType, 1);
      EXPECT_EQ(stateOf(2).rowCount, 0u);
      continue;
    }
    expectRows(sets);
  }
}

TEST_F(Or8BindArray, AnotherArraySizeMakesTheBuffersAnew) {
  prepare("INSERT INTO T (N, S) VALUES (?, ?)");
  bindRows(10);
  expectRows(10);
  statement->m_flags1.fetch_and(~BaseStmtFlags1::DriverExecutesArray);
  bindRows(5);
  expectRows(5);
  EXPECT_LT(stateOf(2).bufferSize, 10u * 14);
}

// ---- Long data.

TEST_F(Or8Bind, LongDataInPiecesGrowsItsBuffer) {
  prepare("INSERT INTO T (L) VALUES (?)");
  // Pieces of 10 and 20 bytes, then one larger than a packet: the gathered value keeps them
  // all, whatever the length the first piece announced.
  SQLLEN atExec = SQL_DATA_AT_EXEC;
  char token[8] = "x";
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0, token, 0, &atExec);
  record(1)->m_maxDriverLength = 10;
  const std::string a(10, 'a');
  const std::string b(20, 'b');
  const std::string c(70000, 'c');
  ASSERT_EQ(bind(1, a.data(), 10, ParamBindFirst), NxSuccess) << state();
  ASSERT_EQ(bind(1, b.data(), 20, ParamBindNext), NxSuccess) << state();
  ASSERT_EQ(bind(1, c.data(), 70000, ParamBindNext), NxSuccess) << state();
  record(1)->m_collectedLength = 70030;
  ASSERT_EQ(bind(1, nullptr, 0, ParamBindLast), NxSuccess) << state();
  const Or8BindState& s = stateOf(1);
  EXPECT_EQ(gathered(s), a + b + c);
  EXPECT_EQ(s.externalType, 8);
  EXPECT_EQ(s.indicator, 0);
  ASSERT_NE(s.bind, nullptr);
  EXPECT_EQ(s.bind->valueLength, 70030u);
  EXPECT_EQ(s.bind->valueBuffer, s.valueBuffer);
  EXPECT_EQ(s.bind->maxLength, 0x7FFFFFFF);
}

TEST_F(Or8Bind, GatheredDataLongerThanTheParameterIsTooLong) {
  // SQL_DESC_LENGTH 25, pieces of 10 and 20 bytes: ODBC 3 refuses the second piece and keeps
  // the first; ODBC 2 keeps 25 bytes with a warning.
  for (const bool odbc2 : {false, true}) {
    SCOPED_TRACE(odbc2);
    if (odbc2) env->m_behaviour.fetch_or(BaseEnv::Odbc2Behaviour);
    prepare("INSERT INTO T (L) VALUES (?)");
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    char token[8] = "x";
    bindParameter(1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 25, 0, token, 0, &atExec);
    const std::string a(10, 'a');
    const std::string b(20, 'b');
    ASSERT_EQ(bind(1, a.data(), 10, ParamBindFirst), NxSuccess) << state();
    const NxStatus second = bind(1, b.data(), 20, ParamBindNext);
    if (!odbc2) {
      EXPECT_EQ(second, NxFailure);
      EXPECT_EQ(state(), "22001");
      EXPECT_EQ(gathered(stateOf(1)), a);
      continue;
    }
    EXPECT_EQ(second, NxSuccess);
    EXPECT_EQ(state(), "01004");
    EXPECT_EQ(gathered(stateOf(1)), a + std::string(15, 'b'));
  }
}

TEST_F(Or8Bind, HexTextForLongBinaryBecomesBytes) {
  prepare("INSERT INTO T (R) VALUES (?)");
  SQLLEN atExec = SQL_DATA_AT_EXEC;
  char token[8] = "x";
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARBINARY, 100, 0, token, 0, &atExec);
  ASSERT_EQ(bind(1, "0aFF", 4, ParamBindFirst), NxSuccess) << state();
  ASSERT_EQ(bind(1, "10", 2, ParamBindNext), NxSuccess) << state();
  EXPECT_EQ(gathered(stateOf(1)), std::string("\x0a\xff\x10", 3));
  EXPECT_EQ(stateOf(1).externalType, 24);
  // A character that is not a hexadecimal digit is an invalid value; the earlier bytes stay.
  EXPECT_EQ(bind(1, "1G", 2, ParamBindNext), NxFailure);
  EXPECT_EQ(state(), "22018");
  EXPECT_EQ(gathered(stateOf(1)).substr(0, 3), std::string("\x0a\xff\x10", 3));
}

TEST_F(Or8Bind, AWholeLongValueOfAnotherCTypeIsConvertedToText) {
  prepare("INSERT INTO T (L) VALUES (?)");
  double value = 2.5;
  SQLLEN eight = 8;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_LONGVARCHAR, 100, 0, &value, 8, &eight);
  record(1)->m_maxDriverLength = 100;
  ASSERT_EQ(bind(1, &value, 8), NxSuccess) << state();
  EXPECT_EQ(gathered(stateOf(1)), "2.5");
  EXPECT_EQ(stateOf(1).bind->valueLength, 3u);
  // A NULL long value goes out as NULL.
  SQLLEN null = SQL_NULL_DATA;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100, 0, &value, 8, &null);
  ASSERT_EQ(bind(1, nullptr, SQL_NULL_DATA), NxSuccess) << state();
  EXPECT_EQ(stateOf(1).indicator, -1);
}

// ---- Where parameters go.

TEST_F(Or8Bind, TheTargetTableTellsWhichParametersFeedLongAndLobColumns) {
  run("CREATE TABLE TGT (A NUMBER, B CLOB, C LONG)");
  struct Case {
    const char* sql;
    std::int16_t longParam;
    bool lob;
    const char* target2;
    const char* target3;
  };
  const Case cases[] = {
      {"INSERT INTO TGT (A, B) VALUES (?, ?)", 0, true, "B", nullptr},
      {"INSERT INTO TGT (A, C, B) VALUES (?, ?, ?)", 2, true, "C", "B"},
      // Without a column list the values are matched by position.
      {"INSERT INTO TGT VALUES (?, ?, ?)", 3, true, "B", "C"},
      {"UPDATE TGT SET C = ? , A = ?", 1, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    prepare(c.sql);
    char text[8] = "v";
    SQLLEN one = 1;
    for (SQLUSMALLINT p = 1; p <= statement->getNumParams(); ++p) {
      bindParameter(p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100, 0, text, 8, &one);
    }
    ASSERT_EQ(inCall([&] { return statement->describeLongParamColumns(); }), NxSuccess) << state();
    EXPECT_EQ(statement->longParamIndex, c.longParam);
    EXPECT_EQ((statement->stmtFlags & Or8StmtFlags::LobParameter) != 0, c.lob);
    auto name = [&](std::uint16_t p) -> std::string {
      const char* t = stateOf(p).targetColumn;
      return t != nullptr ? t : "<none>";
    };
    EXPECT_EQ(name(2), c.target2 != nullptr ? c.target2 : "<none>");
    if (statement->getNumParams() >= 3) {
      EXPECT_EQ(name(3), c.target3 != nullptr ? c.target3 : "<none>");
    }
    // A parameter array is not run in one execution when a LONG or LOB column is fed.
    connection->m_optionFlags |= Or8Option::ParamArray;
    EXPECT_EQ(statement->determineParamArray() & 1, 0u);
  }
  // A table that cannot be described leaves no diagnostic behind.
  prepare("INSERT INTO NO_SUCH_TABLE (A) VALUES (?)");
  EXPECT_EQ(inCall([&] { return statement->describeLongParamColumns(); }), NxFailure);
  EXPECT_EQ(state(), "");
}

TEST_F(Or8Bind, ALongLiteralRecordsTheLongColumnItFeeds) {
  run("CREATE TABLE TLIT (A NUMBER, C LONG)");
  const std::string literal(5000, 'q');
  prepare("INSERT INTO TLIT (A, C) VALUES (?, '" + literal + "')");
  std::int32_t value = 1;
  SQLLEN four = 4;
  bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &value, 4, &four);
  ASSERT_EQ(statement->lobParams.count(), 1u);
  ASSERT_EQ(inCall([&] { return statement->describeLongParamColumns(); }), NxSuccess) << state();
  const auto* entry = static_cast<const Or8LobParam*>(statement->lobParams.at(0));
  ASSERT_NE(entry->targetColumn, nullptr);
  EXPECT_STREQ(entry->targetColumn, "C");
  EXPECT_EQ(entry->oracleType, 8);
  EXPECT_EQ(entry->entryIndex, 2);
  EXPECT_EQ(statement->longParamIndex, 2);
}

}  // namespace

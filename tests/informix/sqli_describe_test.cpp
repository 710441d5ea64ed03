#include "sqli_describe.h"

#include <gtest/gtest.h>

#include "memory/ram.h"
#include "sqli_describe_fixture.h"
#include "sqli_values.h"

using namespace sqlitest;

namespace {

// INTEGER, an extended boolean, a distinct type over lvarchar, a BLOB and a DECIMAL(32,2): the
// driver's copy renames the boolean and the lvarchar and moves the columns behind them by the
// room their values take beyond the described length (4, 2054 and 1).
const std::vector<ColumnRecord> kMixed = {
    {"id", 0, SQLI_INTEGER | 0x100, 4},
    {"flag", 4, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN, "informix", "boolean"},
    {"doc", 5, SQLI_UDT_VARIABLE | SQLI_TYPE_DISTINCT, 2048, 999, "me", "mytext",
     SQLI_XID_LVARCHAR},
    {"pic", 7, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"},
    {"amount", 80, SQLI_DECIMAL, 0x2002},
};

}  // namespace

TEST(SqliDescribe, ColumnsTypesPositionsAndTupleSize) {
  const Bytes reply = describeReply(kMixed);
  std::vector<std::vector<std::size_t>> splits = everySplit(reply);
  splits.push_back({});
  for (const auto& ends : splits) {
    SCOPED_TRACE(ends.empty() ? "whole" : "split at " + std::to_string(ends[0]));
    SQLIDescribe d;
    ASSERT_EQ(readDescribe(reply, &d, ends, 16), SQLI_SUCCESS);
    EXPECT_EQ(d.statementType, 2);
    EXPECT_EQ(d.statementId, 7);
    EXPECT_EQ(d.estimatedCost, 1234);
    EXPECT_EQ(d.nameTableSize, 3 + 5 + 4 + 4 + 7);
    EXPECT_TRUE(d.hasExtendedColumns);
    ASSERT_EQ(d.columns.count, 5);
    ASSERT_EQ(d.serverColumns.count, 5);
    const struct {
      const char* name;
      std::uint16_t driverType;
      std::int32_t position;
    } expected[] = {
        {"id", SQLI_INTEGER | 0x100, 0},
        {"flag", SQLI_BOOLEAN, 4},
        {"doc", SQLI_TYPE_DISTINCT | SQLI_LVARCHAR, 5 + 4},
        {"pic", SQLI_UDT_FIXED, 7 + 4 + 2054},
        {"amount", SQLI_DECIMAL, 80 + 4 + 2054 + 1},
    };
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(expected[i].name);
      const SQLIColumnInfo& driver = d.columns.columns[i];
      const SQLIColumnInfo& server = d.serverColumns.columns[i];
      EXPECT_STREQ(driver.name, expected[i].name);
      EXPECT_STREQ(server.name, expected[i].name);
      EXPECT_NE(driver.name, server.name);  // each copy owns its names
      EXPECT_EQ(driver.type, expected[i].driverType);
      EXPECT_EQ(server.type, kMixed[i].type);
      EXPECT_EQ(driver.position, expected[i].position);
      EXPECT_EQ(server.position, expected[i].position);
      EXPECT_EQ(driver.length, kMixed[i].length);
      EXPECT_EQ(driver.extendedId, kMixed[i].extendedId);
      EXPECT_EQ(driver.sourceType, kMixed[i].sourceType);
      EXPECT_STREQ(driver.ownerName, kMixed[i].owner.c_str());
      EXPECT_STREQ(server.extendedName, kMixed[i].extendedName.c_str());
      EXPECT_EQ(driver.ownerNameLength, static_cast<std::int16_t>(kMixed[i].owner.size()));
      EXPECT_EQ(driver.extendedNameLength,
                static_cast<std::int16_t>(kMixed[i].extendedName.size()));
      EXPECT_EQ(driver.data, nullptr);
      EXPECT_EQ(driver.indicator, nullptr);
      EXPECT_EQ(driver.driverUse[0] | driver.driverUse[3], 0u);
    }
    // DECIMAL(32,2) takes 17 bytes as the last column: slot 17, all the extra room, its start,
    // and 16.
    EXPECT_EQ(d.tupleSize, 17 + 2059 + 80 + 16);
    sqliFreeDescribe(&d);
    EXPECT_EQ(d.columns.columns, nullptr);
    EXPECT_EQ(d.serverColumns.count, 0);
    if (::testing::Test::HasFailure()) return;
  }
}

// The last column's slot, by type: tuple size = slot + its own extra room + start + 16.
TEST(SqliDescribe, TupleSizeByTheLastColumnsType) {
  struct Case {
    const char* name;
    ColumnRecord column;
    int tupleSize;  // -1: the describe is refused
  };
  const Case cases[] = {
      {"CHAR(10)", {"c", 8, SQLI_CHAR, 10}, 10 + 8 + 16},
      {"SMALLINT", {"c", 0, SQLI_SMALLINT, 2}, 2 + 16},
      {"INTEGER", {"c", 0, SQLI_INTEGER, 4}, 4 + 16},
      {"FLOAT", {"c", 0, SQLI_FLOAT, 8}, 8 + 16},
      {"SMALLFLOAT", {"c", 0, SQLI_SMALLFLOAT, 4}, 4 + 16},
      {"SERIAL", {"c", 0, SQLI_SERIAL, 4}, 4 + 16},
      {"DATE", {"c", 0, SQLI_DATE, 4}, 4 + 16},
      {"DECIMAL(10,2)", {"c", 0, SQLI_DECIMAL, 0x0A02}, 10 + 16},
      {"DECIMAL(18,2)", {"c", 0, SQLI_DECIMAL, 0x1202}, 10 + 16},
      {"DECIMAL(19,2)", {"c", 0, SQLI_DECIMAL, 0x1302}, 11 + 16},
      {"MONEY(32,2)", {"c", 0, SQLI_MONEY, 0x2002}, 17 + 16},
      {"DATETIME YEAR TO SECOND", {"c", 0, SQLI_DATETIME, 0x0E0A}, 12 + 16},
      {"INTERVAL DAY(9) TO FRACTION(5)", {"c", 0, SQLI_INTERVAL, 0x144F}, 12 + 16},
      {"BYTE", {"c", 0, SQLI_BYTE, 56}, 56 + 16},
      {"TEXT", {"c", 0, SQLI_TEXT, 56}, 56 + 16},
      {"VARCHAR(20)", {"c", 0, SQLI_VARCHAR, 20}, 20 + 16},
      {"NCHAR(3)", {"c", 0, SQLI_NCHAR, 3}, 3 + 16},
      {"NVARCHAR(30,5)", {"c", 0, SQLI_NVARCHAR, 0x051E}, 0x051E + 16},
      {"INT8", {"c", 0, SQLI_INT8, 10}, 10 + 16},
      {"SERIAL8", {"c", 0, SQLI_SERIAL8, 10}, 10 + 16},
      {"variable extended", {"c", 0, SQLI_UDT_VARIABLE, 100, 300}, 100 + 16},
      {"LVARCHAR", {"c", 0, SQLI_LVARCHAR, 2048}, 2048 + 16},
      {"extended boolean", {"c", 0, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN}, 6 + 4 + 16},
      {"variable extended boolean", {"c", 0, SQLI_UDT_VARIABLE, 1, SQLI_XID_BOOLEAN}, 6 + 4 + 16},
      // A distinct type over boolean keeps its own extended id: a plain fixed extended type.
      {"distinct boolean",
       {"c", 0, SQLI_UDT_FIXED | SQLI_TYPE_DISTINCT, 1, 2001, "", "", SQLI_XID_BOOLEAN},
       1 + 16},
      {"extended lvarchar", {"c", 0, SQLI_UDT_VARIABLE, 2048, SQLI_XID_LVARCHAR}, 2048 + 2054 + 16},
      {"BLOB", {"c", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB}, 76 + 1 + 16},
      {"distinct CLOB",
       {"c", 0, SQLI_UDT_FIXED | SQLI_TYPE_DISTINCT, 72, 400, "", "", SQLI_XID_CLOB},
       76 + 1 + 16},
      {"other fixed extended", {"c", 0, SQLI_UDT_FIXED, 24, 300}, 24 + 16},
      {"type 9", {"c", 0, 9, 4}, -1},
      {"smart large object code", {"c", 0, SQLI_SMART_LOB, 72}, -1},
      {"beyond 16 bits", {"c", 65000, SQLI_CHAR, 1000}, -1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SQLIDescribe d;
    const SQLIStatus status = readDescribe(describeReply({row.column}), &d);
    if (row.tupleSize < 0) {
      EXPECT_EQ(status, SQLI_FAILED);
      EXPECT_EQ(d.columns.columns, nullptr);
      EXPECT_EQ(d.serverColumns.columns, nullptr);
      continue;
    }
    ASSERT_EQ(status, SQLI_SUCCESS);
    EXPECT_EQ(d.tupleSize, row.tupleSize);
    sqliFreeDescribe(&d);
  }
}

TEST(SqliDescribe, NoColumns) {
  SQLIDescribe d;
  // The server's tuple size stays; no name table follows.
  ASSERT_EQ(readDescribe(concat({be16(4), be16(3), be32(0), be16(123), be16(0), be16(0)}), &d),
            SQLI_SUCCESS);
  EXPECT_EQ(d.tupleSize, 123);
  EXPECT_EQ(d.columns.count, 0);
  EXPECT_EQ(d.columns.columns, nullptr);
  EXPECT_FALSE(d.hasExtendedColumns);
}

// Corrupted replies: each is refused, and nothing of it stays allocated (the leak checker of the
// sanitizer builds watches the last point).
TEST(SqliDescribe, MalformedReplies) {
  const Bytes good = describeReply({{"a", 0, SQLI_CHAR, 3}, {"bc", 3, SQLI_INTEGER, 4}});
  // Offsets in `good`: the count at 10, the name table's size at 12; column a's record from 14
  // (start at 16, owner's length at 26); column bc's record from 42. Names "a" at 0, "bc" at 2.
  auto patched = [&](std::size_t at, Bytes bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  struct Case {
    const char* name;
    Bytes reply;
    SQLIStatus status;
  };
  const Case cases[] = {
      {"negative column count", patched(10, be16(-1)), SQLI_FAILED},
      {"negative name table size", patched(12, be16(-2)), SQLI_FAILED},
      {"negative start", patched(16, be32(-5)), SQLI_FAILED},
      {"decreasing name offsets", patched(14, be16(3)), SQLI_FAILED},
      {"name offset behind the table", patched(42, be16(7)), SQLI_FAILED},
      {"negative name offset", patched(14, be16(-1)), SQLI_FAILED},
      {"negative owner length", patched(26, be16(-1)), SQLI_FAILED},
      {"cut short", Bytes(good.begin(), good.end() - 3), SQLI_PIPE_FAILED},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SQLIDescribe d;
    EXPECT_EQ(readDescribe(row.reply, &d), row.status);
    if (row.status != SQLI_SUCCESS) {
      EXPECT_EQ(d.columns.columns, nullptr);
      EXPECT_EQ(d.columns.count, 0);
    }
    sqliFreeDescribe(&d);
  }
  // Every prefix of a good reply fails cleanly.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SQLIDescribe d;
    EXPECT_NE(readDescribe(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), &d),
              SQLI_SUCCESS)
        << n;
    EXPECT_EQ(d.serverColumns.columns, nullptr);
  }
}

TEST(SqliDescribe, OutOfMemory) {
  const Bytes reply = describeReply(kMixed);
  std::uint32_t failures = 0;
  for (std::uint32_t n = 1; n < 100; ++n) {
    ScriptedPipe pipe;
    SQLICommunication c;
    ASSERT_EQ(c.init(), SQLI_SUCCESS);
    c.setPipe(&pipe);
    pipe.deliver(reply);
    SQLIDescribe d;
    const std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    const SQLIStatus status = sqliReadDescribe(c, &d);
    ramTestFailNth(0);
    if (ramTestFailures() == before) {  // no allocation was left to fail: the reader completed
      EXPECT_EQ(status, SQLI_SUCCESS);
      EXPECT_STREQ(d.columns.columns[4].name, "amount");
      sqliFreeDescribe(&d);
      break;
    }
    ++failures;
    EXPECT_EQ(status, SQLI_NO_MEMORY) << n;
    EXPECT_EQ(d.columns.columns, nullptr);
  }
  EXPECT_GT(failures, 10u);
}

TEST(SqliDescribe, ValueSizes) {
  auto column = [](std::uint16_t type, std::int32_t length, std::int32_t extendedId = 0) {
    return columnInfo(type, length, extendedId);
  };
  const struct {
    SQLIColumnInfo column;
    std::uint32_t size;
  } table[] = {
      {column(SQLI_CHAR, 10), 11},
      {column(SQLI_VARCHAR, 0x0514), 21},
      {column(SQLI_NVARCHAR | 0x100, 30), 31},
      {column(SQLI_LVARCHAR, 2048), 2049},
      {column(SQLI_UDT_VARIABLE, 0, 300), 2049},
      {column(SQLI_UDT_VARIABLE, 0, SQLI_XID_CLOB), SQLI_LOCATOR_SIZE},
      {column(SQLI_SMALLINT, 2), 2},
      {column(SQLI_DATE, 4), 4},
      {column(SQLI_FLOAT, 8), 8},
      {column(SQLI_MONEY, 0x0802), 22},
      {column(SQLI_DATETIME, 0x0E0A), 16},
      {column(SQLI_INTERVAL, 0x144F), sizeof(SQLIInterval)},
      {column(SQLI_SERIAL8, 10), sizeof(SQLIInt8)},
      {column(SQLI_BOOLEAN, 1), 1},
      {column(SQLI_TEXT, 56), 56},
      {column(SQLI_UDT_FIXED, 72, SQLI_XID_BLOB), SQLI_LOCATOR_SIZE},
      {column(SQLI_UDT_FIXED, 24, 300), 24},
      {column(9, 4), 0},
  };
  for (const auto& row : table) {
    EXPECT_EQ(sqliValueSize(row.column), row.size) << row.column.type;
  }
}

// The framework's static cursor: the result read into the cache at execution, values of mixed
// types and NULLs read back in other C types, the cut of long values, an empty result, a
// refill after the cursor is closed, and a cursor over a million rows kept on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fetch_fixture.h"

namespace {

// Runs a scripted statement through a static cursor and compares what the cache gives back with
// what the script supplied. The tests set the script's columns and rows (or a row generator),
// execute so that the whole result is read into the per-column stores, and then scroll with the
// ODBC calls. The statement's call log shows whether a step reached the driver, so it is cleared
// between filling and reading. Settings that shape the fill, such as the long value limit, must be
// in place before execution. Most tests reach the fill through the fixture's helpers; two call it
// directly to check its own status.
class StaticCursor : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    conn.m_unicodeInfo.mode2 = 1;  // SQL_C_WCHAR is UCS-2
  }
  // The returned length counts bytes, so it is halved to get UCS-2 units: "w1" gives 4 bytes and 2
  // units. A value must fit 63 units and the terminator, since a cut one would return
  // SQL_SUCCESS_WITH_INFO. EXPECT is used because ASSERT cannot return from a function that has a
  // result.
  std::u16string wide(SQLUSMALLINT column) {
    SQLWCHAR value[64] = {};
    SQLLEN length = 0;
    EXPECT_EQ(stmt->SQLGetData(column, SQL_C_WCHAR, value, sizeof value, &length), SQL_SUCCESS);
    if (length == SQL_NULL_DATA) return u"NULL";
    return std::u16string(reinterpret_cast<const char16_t*>(value),
                          static_cast<std::size_t>(length) / 2);
  }
};

// The tests address these columns by position, counted from 1, so a new column belongs at the end.
const std::vector<TestColumn> kMixed = {
    {"ID", SQL_INTEGER, 10, 10},    {"NAME", SQL_VARCHAR, 20},
    {"AMOUNT", SQL_DOUBLE, 15, 15}, {"AT", SQL_TYPE_TIMESTAMP, 19, 19},
    {"WIDE", SQL_WVARCHAR, 10},     {"PRICE", SQL_NUMERIC, 10, 10, 2},
    {"TOKEN", SQL_GUID, 38},        {"SPAN", SQL_INTERVAL_DAY_TO_SECOND, 25, 9, 0},
};

// Every column is NULL in exactly one row: 2, 4, 6, 7 and 8 in the second row, 1, 3 and 5 in the
// third. Each column's store therefore holds a mix of values and a NULL.
const std::vector<TestRow> kMixedRows = {
    {"1", "one", "1.5", "2024-02-29 13:45:06", "w1", "12.50",
     "{00112233-4455-6677-8899-AABBCCDDEEFF}", "3 04:05:06"},
    {"2", std::nullopt, "-2.25", std::nullopt, "w2", std::nullopt, std::nullopt, std::nullopt},
    {std::nullopt, "three", std::nullopt, "1999-12-31 23:59:59", std::nullopt, "-0.01",
     "{FFEEDDCC-BBAA-9988-7766-554433221100}", "-12 00:00:01"},
};

TEST_F(StaticCursor, ScrollsTheCachedRowsWithoutTheDriver) {
  stmt->script().columns = kMixed;
  stmt->script().rows = kMixedRows;
  useCursor(Cursor::Cached);
  ASSERT_EQ(
      stmt->SQLPrepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT * FROM t")), SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(stmt->executePreparedStmt(), NxSuccess);
  SQLSMALLINT count = 0;
  ASSERT_EQ(stmt->getNumResultCols(&count), NxSuccess);
  // The steps of execution are called one by one here, so the state is set by hand before the
  // scrolling calls below.
  stmt->m_state = BaseStmtResultOpen;
  // Drops the calls made by prepare and execute, so the counts below cover the fill alone.
  stmt->clearLog();
  NxErrorKeeper::setErrorList(&stmt->m_errorList);
  // The status is kept and checked after the error list is given up, because a failing ASSERT
  // returns at once and would leave the list set.
  const NxStatus filled = stmt->cacheStaticRows();
  NxErrorKeeper::giveUpErrorList();
  ASSERT_EQ(filled, NxSuccess) << messageOf(stmt->m_errorList, 1);
  // The fill read the driver's result to its end, every cell once.
  EXPECT_EQ(stmt->calls("fetchRow"), 4);
  EXPECT_EQ(stmt->calls("getData"), 3 * 8);
  EXPECT_EQ(stmt->m_cachedRows, 3u);
  EXPECT_EQ(stmt->m_errorList.m_cursorRowCount, 3);
  stmt->clearLog();

  // 99 is neither expected status, so a call that leaves it unwritten is noticed.
  std::uint16_t status = 99;
  // Positions count from 1: 0 lies before the first of the three rows, 4 just past the last and
  // 1000 far past it. The call still succeeds, and the status 3 is SQL_ROW_NOROW.
  for (SQLULEN row : {SQLULEN{0}, SQLULEN{4}, SQLULEN{1000}}) {
    ASSERT_EQ(stmt->fetchStaticRow(row, &status, 1), NxSuccess);
    EXPECT_EQ(status, 3) << "row " << row;
  }
  ASSERT_EQ(stmt->fetchStaticRow(3, &status, 0), NxSuccess);
  EXPECT_EQ(status, 0);

  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
  EXPECT_EQ(rowNumber(), 3u);
  EXPECT_EQ(text(1), "NULL");
  EXPECT_EQ(text(2), "three");
  SQLDOUBLE amount = 7;
  SQLLEN length = 0;
  // The buffer length may be 0 because ODBC ignores it for fixed-length C types.
  ASSERT_EQ(stmt->SQLGetData(3, SQL_C_DOUBLE, &amount, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  TIMESTAMP_STRUCT at = {};
  ASSERT_EQ(stmt->SQLGetData(4, SQL_C_TYPE_TIMESTAMP, &at, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(at.year, 1999);
  EXPECT_EQ(at.month, 12);
  EXPECT_EQ(at.second, 59);
  EXPECT_EQ(wide(5), u"NULL");
  EXPECT_EQ(text(6), "-0.01");
  SQLGUID token = {};
  ASSERT_EQ(stmt->SQLGetData(7, SQL_C_GUID, &token, sizeof token, &length), SQL_SUCCESS)
      << messageOf(stmt->m_errorList, 1);
  EXPECT_EQ(token.Data1, 0xFFEEDDCCu);
  EXPECT_EQ(token.Data4[7], 0x00);
  EXPECT_EQ(text(8), "-12 00:00:01");

  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_FIRST, 0), SQL_SUCCESS);
  SQLINTEGER id = 0;
  ASSERT_EQ(stmt->SQLGetData(1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(text(2), "one");
  EXPECT_EQ(text(3), "1.5");
  EXPECT_EQ(text(4), "2024-02-29 13:45:06");
  EXPECT_EQ(wide(5), u"w1");
  SQLDOUBLE price = 0;
  ASSERT_EQ(stmt->SQLGetData(6, SQL_C_DOUBLE, &price, 0, &length), SQL_SUCCESS);
  // 12.5 has an exact binary form, so plain equality holds.
  EXPECT_EQ(price, 12.5);
  EXPECT_EQ(text(7), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // An interval is kept as its text and read back in its own C type.
  SQL_INTERVAL_STRUCT span = {};
  ASSERT_EQ(stmt->SQLGetData(8, SQL_C_INTERVAL_DAY_TO_SECOND, &span, sizeof span, &length),
            SQL_SUCCESS);
  EXPECT_EQ(span.intval.day_second.day, 3u);
  EXPECT_EQ(span.intval.day_second.minute, 5u);
  EXPECT_EQ(span.interval_sign, SQL_FALSE);

  // NULL in every C type asked for (the row fetched again for each: a NULL uses its column up).
  const std::pair<SQLUSMALLINT, SQLSMALLINT> nulls[] = {
      {4, SQL_C_CHAR},   {4, SQL_C_TYPE_TIMESTAMP}, {4, SQL_C_BINARY}, {6, SQL_C_LONG},
      {6, SQL_C_DOUBLE}, {6, SQL_C_NUMERIC},        {2, SQL_C_WCHAR},  {7, SQL_C_GUID}};
  for (const auto& [column, cType] : nulls) {
    SCOPED_TRACE("column " + std::to_string(column) + " C type " + std::to_string(cType));
    // Row 2 is NULL in all four columns listed above.
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
    unsigned char buffer[32];
    std::memset(buffer, 0xA5, sizeof buffer);
    // Reset on each pass, or the SQL_NULL_DATA of the pass before would satisfy the check.
    length = 0;
    ASSERT_EQ(stmt->SQLGetData(column, cType, buffer, sizeof buffer, &length), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
  }
  // Still on row 2, where column 7 was read last: going back to column 1 works.
  ASSERT_EQ(stmt->SQLGetData(1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(text(3), "-2.25");

  EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 4), SQL_NO_DATA);
  // Nothing of this went to the driver.
  EXPECT_EQ(stmt->calls("fetchRandomRow") + stmt->calls("fetchRow") + stmt->calls("getData"), 0);
}

// Values longer than StaticCursorLongColBuffLen are cut to it, whole values of exactly that
// length are kept.
TEST_F(StaticCursor, LongValuesAreCutToTheLimit) {
  conn.m_staticCursorLongColBuffLen = 4096;
  struct Case {
    SQLSMALLINT sqlType;
    std::size_t characters;
    // The limit counts bytes, not characters: 3000 wide characters take 6000 bytes and are cut to
    // 4096, which is 2048 characters, while 2048 wide characters just fit.
    SQLLEN bytesKept;
  };
  const Case cases[] = {
      {SQL_LONGVARCHAR, 10000, 4096}, {SQL_LONGVARCHAR, 4097, 4096},
      {SQL_LONGVARCHAR, 4096, 4096},  {SQL_LONGVARCHAR, 4095, 4095},
      {SQL_LONGVARCHAR, 0, 0},        {SQL_WLONGVARCHAR, 3000, 4096},
      {SQL_WLONGVARCHAR, 2048, 4096}, {SQL_LONGVARBINARY, 5000, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.sqlType) + " characters " +
                 std::to_string(c.characters));
    std::string value;
    for (std::size_t i = 0; i < c.characters; ++i) value += static_cast<char>('a' + i % 26);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    // The declared size of 20000 is above every length tried, so the cut comes from the limit
    // alone.
    open({{"DOC", c.sqlType, 20000}}, {{value}, {"tail"}}, Cursor::Cached);
    ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
    // Each type is read in its matching C type, so no conversion changes the length.
    const SQLSMALLINT cType = c.sqlType == SQL_WLONGVARCHAR    ? SQL_C_WCHAR
                              : c.sqlType == SQL_LONGVARBINARY ? SQL_C_BINARY
                                                               : SQL_C_CHAR;
    std::vector<char> buffer(20000, 'x');
    // -7 is neither a length nor SQL_NULL_DATA, so an unwritten length shows even in the case of 0
    // characters.
    SQLLEN length = -7;
    ASSERT_EQ(
        stmt->SQLGetData(1, cType, buffer.data(), static_cast<SQLLEN>(buffer.size()), &length),
        SQL_SUCCESS);
    EXPECT_EQ(length, c.bytesKept);
    std::string expected;
    if (c.sqlType == SQL_WLONGVARCHAR) {
      // The expected bytes are little-endian UCS-2: 'a' becomes 61 00.
      for (SQLLEN i = 0; i < c.bytesKept / 2; ++i) {
        expected += value[static_cast<std::size_t>(i)];
        expected += '\0';
      }
    } else {
      expected = value.substr(0, static_cast<std::size_t>(c.bytesKept));
    }
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(c.bytesKept)), expected);
    // The next row's value follows the cut one intact.
    ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
    ASSERT_EQ(
        stmt->SQLGetData(1, cType, buffer.data(), static_cast<SQLLEN>(buffer.size()), &length),
        SQL_SUCCESS);
    // "tail" has four characters, which take 8 bytes when wide.
    EXPECT_EQ(length, cType == SQL_C_WCHAR ? 8 : 4);
  }
}

TEST_F(StaticCursor, AnEmptyResultAndARefill) {
  open(idAndName(), {}, Cursor::Cached);
  EXPECT_EQ(stmt->m_cachedRows, 0u);
  EXPECT_EQ(stmt->SQLFetch(), SQL_NO_DATA);
  EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_NO_DATA);

  // Closed and executed again, the cache holds the new result only.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  open(idAndName(), numberedRows(3), Cursor::Cached);
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
  EXPECT_EQ(text(2), "r3");
  // Closing drops the result but keeps the statement prepared, so execute() can follow without a
  // new prepare.
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
  EXPECT_EQ(stmt->m_cachedRows, 0u);
  // An empty store ends at 1, not 0.
  for (const NxTmpFile& store : stmt->m_cache) EXPECT_EQ(store.end(), 1u);
  // One row replaces three, so a leftover of the old result would show up as the last row or at
  // position 2.
  stmt->script().rows = {{"7", "seven"}};
  execute();
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
  EXPECT_EQ(rowNumber(), 1u);
  EXPECT_EQ(text(2), "seven");
  EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 2), SQL_NO_DATA);
}

// A driver whose read fails leaves no cache behind and the driver's record with the statement.
TEST_F(StaticCursor, AFailedReadEmptiesTheCache) {
  stmt->script().columns = idAndName();
  stmt->script().rows = numberedRows(5);
  useCursor(Cursor::Cached);
  ASSERT_EQ(stmt->executePreparedStmt(), NxSuccess);
  SQLSMALLINT count = 0;
  ASSERT_EQ(stmt->getNumResultCols(&count), NxSuccess);
  // Set after execution and the column count have succeeded, so the failure strikes during the
  // fill.
  stmt->script().failAt["getData"] = 7;
  NxErrorKeeper::setErrorList(&stmt->m_errorList);
  EXPECT_EQ(stmt->cacheStaticRows(), NxFailure);
  NxErrorKeeper::giveUpErrorList();
  EXPECT_EQ(stmt->m_cachedRows, 0u);
  for (const NxTmpFile& store : stmt->m_cache) EXPECT_EQ(store.end(), 1u);
  ASSERT_EQ(stmt->m_errorList.recordCount(), 1);
  EXPECT_EQ(stmt->m_errorList.getErrorAtPos(1)->nativeError(), TestStatement::kFailureCode);
}

// A million rows: on disk behind the stores' fixed caches, scanned forward in rowsets and read
// at random absolute positions.
TEST_F(StaticCursor, AMillionRows) {
  constexpr std::size_t kRows = 1000000;
  // A log of every call would grow with each of the million rows.
  stmt->keepLog(false);
  stmt->script().generatedRows = kRows;
  // Rows count from 1: row 3 gives 3 and "n21", and row 1000 gives a NULL name.
  stmt->script().generator = [](std::size_t row, std::size_t column) -> std::optional<std::string> {
    if (column == 1) return std::to_string(row);
    if (row % 1000 == 0) return std::nullopt;
    return "n" + std::to_string(row * 7);
  };
  open(idAndName(), {}, Cursor::Cached);
  ASSERT_EQ(stmt->m_cachedRows, kRows);
  for (const NxTmpFile& store : stmt->m_cache) EXPECT_TRUE(store.hasFile());

  // Divides the million evenly, so every rowset is full and its NULL name sits in the last slot.
  constexpr SQLULEN kRowset = 1000;
  std::vector<SQLINTEGER> ids(kRowset);
  std::vector<SQLLEN> idLengths(kRowset);
  // The longest name, "n6999993" for row 999999, takes 9 bytes with its terminator and fits the 16
  // of a slot.
  std::vector<char> names(kRowset * 16);
  std::vector<SQLLEN> nameLengths(kRowset);
  setRowsetSize(kRowset);
  bind(1, SQL_C_LONG, ids.data(), 4, idLengths.data());
  bind(2, SQL_C_CHAR, names.data(), 16, nameLengths.data());
  std::size_t seen = 0;
  while (stmt->SQLFetch() == SQL_SUCCESS) {
    for (SQLULEN i = 0; i < kRowset; ++i) {
      const std::size_t row = seen + i + 1;
      ASSERT_EQ(ids[i], static_cast<SQLINTEGER>(row));
      if (row % 1000 == 0) {
        ASSERT_EQ(nameLengths[i], SQL_NULL_DATA);
      } else {
        ASSERT_EQ(std::string(&names[i * 16]), "n" + std::to_string(row * 7));
      }
    }
    seen += kRowset;
  }
  // The loop ends on any result but SQL_SUCCESS, so this tells the true end from an early stop.
  EXPECT_EQ(seen, kRows);

  // The bindings stay in force, so each single row now lands in ids[0].
  setRowsetSize(1);
  // A fixed seed makes a failing position repeatable.
  std::mt19937 random(31);
  std::uniform_int_distribution<SQLLEN> pick(1, static_cast<SQLLEN>(kRows));
  for (int probe = 0; probe < 2000; ++probe) {
    const SQLLEN row = pick(random);
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, row), SQL_SUCCESS);
    ASSERT_EQ(ids[0], static_cast<SQLINTEGER>(row));
  }
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
  EXPECT_EQ(ids[0], static_cast<SQLINTEGER>(kRows));
  // A negative absolute position counts back from the end: -1 is the last row, so -1000000 is the
  // first.
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, -kRows), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 1);
  stmt->script().generator = nullptr;
}

}  // namespace

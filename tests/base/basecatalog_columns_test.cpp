// SQLColumns: the driver's rows alone for an exact table, the listing and describing of tables
// for a pattern, the filter by the column pattern, the order of tables and columns, the values
// the framework derives, ODBC 2 type codes, a result scrolled by row number and to its last row,
// and a result of more columns than 16 bits count.
#include "catalog/basecatalog_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// A row of the driver's column query: names, type, type name, size, ordinal, nullability;
// the other columns as the tests need them.
std::vector<std::string> columnRow(const std::string& schema, const std::string& table,
                                   const std::string& name, const std::string& type,
                                   const std::string& size, const std::string& ordinal,
                                   const std::string& nullable = "1",
                                   const std::string& octet = "~",
                                   const std::string& isNullable = "~") {
  return {"C", schema,   table, name, type, "T" + type, size,  "~",     "~",
          "~", nullable, "~",   "~",  "~",  "~",        octet, ordinal, isNullable};
}

class Columns : public CatalogTest {
 protected:
  SQLRETURN columns(const char* schema, const char* table, const char* column) {
    return stmt->SQLColumns(sqlText("C"), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(table),
                            SQL_NTS, sqlText(column), SQL_NTS);
  }
  // TABLE_NAME.COLUMN_NAME of every row.
  std::vector<std::string> names(const CatalogRows& rows) {
    std::vector<std::string> out;
    for (const CatalogRow& row : rows)
      out.push_back(row[2].value_or("~") + "." + row[3].value_or("~"));
    return out;
  }
};

TEST_F(Columns, AnExactTableTakesTheDriversRowsInTheirOrder) {
  // The driver's query gives more than asked (DEPT); EMP's columns out of order, one ordinal
  // missing.
  stmt->columnsRows = rowsOf(
      {columnRow("S", "EMP", "B", "12", "10", "2"), columnRow("S", "EMP", "A", "12", "10", "1"),
       columnRow("S", "EMP", "C", "12", "10", "~"), columnRow("S", "DEPT", "X", "4", "~", "1")});
  ASSERT_EQ(columns("S", "EMP", nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("executeTables"), 0);
  EXPECT_TRUE(stmt->compiled.empty());
  const CatalogRows rows = readAll(18);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"EMP.A", "EMP.B", "EMP.C"}));
  // The missing ordinal is the column's place among its table's rows.
  EXPECT_EQ(column(rows, 17), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(stmt->m_catalogInfo->rowCount(), 3u);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // A column pattern that matches no column of a table removes the table.
  ASSERT_EQ(columns("S", "EMP", "A%"), SQL_SUCCESS);
  EXPECT_EQ(names(readAll(18)), (std::vector<std::string>{"EMP.A"}));
}

TEST_F(Columns, APatternAlsoDescribesTheTablesThatSQLTablesLists) {
  stmt->columnsRows = rowsOf({columnRow("S", "EMP1", "ID", "4", "~", "1")});
  // The listing: the driver's own table, two more, one that cannot be described, and one
  // whose names hold quotes and blanks.
  stmt->tablesRows = rowsOf({{"C", "S", "EMP1", "TABLE", "~"},
                             {"C", "S", "EMP2", "VIEW", "~"},
                             {"C", "S", "EMP3", "TABLE", "~"},
                             {"C", "S\"X", "EMP 4", "TABLE", "~"}});
  stmt->script().columns = {{"N", SQL_VARCHAR, 20, 20, 0, SQL_NO_NULLS},
                            {"D", SQL_TYPE_TIMESTAMP, 16, 23, 3, SQL_NULLABLE}};
  stmt->refuseText = "EMP3";
  ASSERT_EQ(columns("S%", "EMP%", nullptr), SQL_SUCCESS);
  // No trace of the table that could not be described.
  EXPECT_EQ(stmt->m_errorList.recordCount(), 0);
  // The driver's table is not described a second time; each name is one identifier. The
  // tables come in the listing's order (by type, then name).
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"SELECT * FROM C.\"S\".EMP3",
                                                      "SELECT * FROM C.\"S\"\"X\".\"EMP 4\"",
                                                      "SELECT * FROM C.\"S\".EMP2"}));
  const CatalogRows rows = readAll(18);
  EXPECT_EQ(names(rows),
            (std::vector<std::string>{"EMP1.ID", "EMP2.N", "EMP2.D", "EMP 4.N", "EMP 4.D"}));
  // A described column: its length as size and octet length, ordinal by position.
  EXPECT_EQ(rows[1][6].value_or("~"), "20");
  EXPECT_EQ(rows[1][15].value_or("~"), "20");
  EXPECT_EQ(rows[1][17].value_or("~"), "NO");
  EXPECT_EQ(rows[2][6].value_or("~"), "23");
  EXPECT_EQ(rows[2][15].value_or("~"), "~");
  EXPECT_EQ(rows[2][16].value_or("~"), "2");
  EXPECT_EQ(stmt->m_preparedKind, BaseCatalogResult);
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
  EXPECT_EQ(stmt->m_numResultCols, 18);
}

TEST_F(Columns, AScrolledResultReachesEveryRowAndItsLast) {
  // The driver's rows for EMP1; a pattern also lists EMP2, described with the script's columns.
  // The server offers static cursors.
  setInfo({baseInfoNumber32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC)});
  struct Case {
    const char* table;
    std::vector<std::string> rows;
  };
  const Case cases[] = {{"EMP1", {"EMP1.ID", "EMP1.NAME"}},
                        {"EMP%", {"EMP1.ID", "EMP1.NAME", "EMP2.N", "EMP2.D"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    stmt->columnsRows = rowsOf({columnRow("S", "EMP1", "NAME", "12", "10", "2"),
                                columnRow("S", "EMP1", "ID", "4", "~", "1")});
    stmt->tablesRows = rowsOf({{"C", "S", "EMP1", "TABLE", "~"}, {"C", "S", "EMP2", "TABLE", "~"}});
    stmt->script().columns = {{"N", SQL_VARCHAR, 20, 20, 0, SQL_NO_NULLS},
                              {"D", SQL_TYPE_TIMESTAMP, 16, 23, 3, SQL_NULLABLE}};
    ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_CURSOR_TYPE,
                                   reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    ASSERT_EQ(columns("S", c.table, nullptr), SQL_SUCCESS);
    const auto count = static_cast<SQLLEN>(c.rows.size());
    // TABLE_NAME.COLUMN_NAME of the row the cursor is on.
    auto current = [this]() {
      std::string names;
      for (SQLUSMALLINT at : {3, 4}) {
        char value[32] = {};
        SQLLEN length = 0;
        EXPECT_EQ(stmt->SQLGetData(at, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
        names += (at == 4 ? "." : "") + std::string(value);
      }
      return names;
    };
    // Every row by its number, from the last back to the first.
    for (SQLLEN row = count; row >= 1; --row) {
      ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, row), SQL_SUCCESS) << row;
      EXPECT_EQ(current(), c.rows[static_cast<std::size_t>(row - 1)]) << row;
    }
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(current(), c.rows.back());
    EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, count + 1), SQL_NO_DATA);
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, -1), SQL_SUCCESS);
    EXPECT_EQ(current(), c.rows.back());
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Columns, WithoutIdentifierQuotesOnlyPlainNamesAreDescribed) {
  // A server without quoted identifiers: a name that SQL would not read as one name as it
  // stands is never written into the statement.
  setInfo({baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, " "),
           baseInfoNumber16(SQL_CATALOG_LOCATION, SQL_CL_END),
           baseInfoText(SQL_CATALOG_NAME_SEPARATOR, "@")});
  stmt->columnsRows = TestStatement::Rows{};
  stmt->tablesRows = rowsOf({{"C", "S", "T1", "TABLE", "~"},
                             {"C", "S", "T2; DROP TABLE X", "TABLE", "~"},
                             {"C", "S", "T3", "TABLE", "~"}});
  stmt->script().columns = {{"N", SQL_INTEGER, 4, 10, 0, SQL_NO_NULLS}};
  ASSERT_EQ(columns("S", "T%", nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled,
            (std::vector<std::string>{"SELECT * FROM S.T1@C", "SELECT * FROM S.T3@C"}));
  EXPECT_EQ(names(readAll(18)), (std::vector<std::string>{"T1.N", "T3.N"}));
}

TEST_F(Columns, DerivedValuesByType) {
  struct Case {
    const char* type;
    const char* size;
    const char* octet;  // as the driver gives it
    const char* nullable;
    // COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, SQL_DATA_TYPE,
    // DATETIME_CODE, CHAR_OCTET_LENGTH, IS_NULLABLE
    std::vector<std::string> expected;
  };
  const Case cases[] = {{"12", "30", "~", "0", {"30", "30", "~", "~", "12", "~", "30", "NO"}},
                        {"4", "~", "~", "1", {"10", "4", "0", "10", "4", "~", "~", "YES"}},
                        {"93", "23", "~", "2", {"23", "16", "0", "~", "9", "3", "~", ""}},
                        {"110", "9", "~", "1", {"9", "28", "0", "0", "10", "10", "~", "YES"}},
                        {"-9", "10", "20", "1", {"10", "10", "~", "~", "-9", "~", "20", "YES"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    stmt->columnsRows =
        rowsOf({columnRow("S", "T", "A", c.type, c.size, "1", c.nullable, c.octet)});
    ASSERT_EQ(columns("S", "T", nullptr), SQL_SUCCESS);
    const CatalogRows rows = readAll(18);
    ASSERT_EQ(rows.size(), 1u);
    const CatalogRow& row = rows[0];
    const std::vector<std::string> got = {
        row[6].value_or("~"),  row[7].value_or("~"),  row[8].value_or("~"),  row[9].value_or("~"),
        row[13].value_or("~"), row[14].value_or("~"), row[15].value_or("~"), row[17].value_or("~")};
    EXPECT_EQ(got, c.expected);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Columns, Odbc2ApplicationsSeeTheirDateTimeCodes) {
  ASSERT_EQ(driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
            SQL_SUCCESS);
  ASSERT_TRUE(stmt->isOdbc2());
  stmt->columnsRows =
      rowsOf({columnRow("S", "T", "A", "93", "23", "1"), columnRow("S", "T", "B", "91", "10", "2"),
              columnRow("S", "T", "C", "12", "10", "3")});
  ASSERT_EQ(columns("S", "T", nullptr), SQL_SUCCESS);
  EXPECT_EQ(column(readAll(18), 5), (std::vector<std::string>{"11", "9", "12"}));
}

TEST_F(Columns, DeclaredColumns) {
  ASSERT_EQ(columns("S", "T", nullptr), SQL_SUCCESS);
  const char* names[] = {"TABLE_CAT",        "TABLE_SCHEM",    "TABLE_NAME",    "COLUMN_NAME",
                         "DATA_TYPE",        "TYPE_NAME",      "COLUMN_SIZE",   "BUFFER_LENGTH",
                         "DECIMAL_DIGITS",   "NUM_PREC_RADIX", "NULLABLE",      "REMARKS",
                         "COLUMN_DEF",       "SQL_DATA_TYPE",  "DATETIME_CODE", "CHAR_OCTET_LENGTH",
                         "ORDINAL_POSITION", "IS_NULLABLE"};
  const SQLSMALLINT types[] = {12, 12, 12, 12, 5, 12, 4, 4, 5, 5, 5, 12, 12, 5, 4, 4, 4, 12};
  const SQLSMALLINT nullable[] = {1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1};
  ASSERT_EQ(stmt->m_numResultCols, 18);
  for (SQLSMALLINT i = 1; i <= 18; ++i) {
    const BaseRecord& record = *stmt->m_ird->record(i);
    EXPECT_STREQ(record.name(), names[i - 1]);
    EXPECT_EQ(record.m_type, types[i - 1]) << i;
    EXPECT_EQ(record.m_nullable, nullable[i - 1]) << i;
  }
}

TEST_F(Columns, SeventyThousandColumnsAreServedInFull) {
  constexpr int kColumns = 70000;
  TestStatement::Rows rows;
  // Delivered in reverse order of their positions.
  for (int i = kColumns; i >= 1; --i) {
    const std::string n = std::to_string(i);
    CatalogRow row(18, std::nullopt);
    row[0] = "C";
    row[1] = "S";
    row[2] = "T";
    row[3] = "C" + n;
    row[4] = "4";
    row[5] = "INTEGER";
    row[10] = "1";
    row[16] = n;
    rows.push_back(row);
  }
  stmt->columnsRows = rows;
  ASSERT_EQ(columns("S", "T", nullptr), SQL_SUCCESS);
  BaseCatalogInfo* head = stmt->m_catalogInfo;
  ASSERT_EQ(head->rowCount(), static_cast<std::uint32_t>(kColumns));
  const auto* columnsHead = static_cast<BaseColumnsInfo*>(head);
  std::uint32_t seen = 0;
  std::uint16_t noMore = 0;
  bool ordered = true;
  while (head->fetchNext(&noMore) == NxSuccess && noMore == 0) {
    ++seen;
    const auto* table =
        static_cast<const PerTableInfo*>(head->m_rows.at(columnsHead->m_tablePosition));
    const auto* entry =
        static_cast<const PerColumnInfo*>(table->m_columns.at(columnsHead->m_columnPosition));
    ordered = ordered && entry->m_ordinal == seen;
  }
  EXPECT_EQ(seen, static_cast<std::uint32_t>(kColumns));
  EXPECT_TRUE(ordered);
  // Positioning beyond the end keeps the position.
  std::uint16_t status = 0;
  ASSERT_EQ(head->fetchAbsolute(kColumns + 1, &status), NxSuccess);
  EXPECT_EQ(status, 3);
  ASSERT_EQ(head->fetchAbsolute(65537, &status), NxSuccess);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(head->m_currentRow, 65537u);
}

TEST_F(Columns, AHookStillExecutingResumesAndTheDescribeMayNot) {
  const char* hooks[] = {"executeColumns", "fetchRow"};
  for (const char* hook : hooks) {
    SCOPED_TRACE(hook);
    stmt->columnsRows =
        rowsOf({columnRow("S", "T", "B", "4", "~", "2"), columnRow("S", "T", "A", "4", "~", "1")});
    stmt->script().pending[hook] = 1;
    EXPECT_EQ(columns("S", "T", nullptr), SQL_STILL_EXECUTING);
    EXPECT_EQ(columns("S", "T", nullptr), SQL_SUCCESS);
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    EXPECT_EQ(names(readAll(18)), (std::vector<std::string>{"T.A", "T.B"}));
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
  // The describing of a listed table runs within the call: still executing there is an error,
  // never a table silently left out.
  stmt->columnsRows = TestStatement::Rows{};
  stmt->tablesRows = rowsOf({{"C", "S", "T", "TABLE", "~"}});
  stmt->script().columns = {{"N", SQL_INTEGER, 4, 10, 0, SQL_NO_NULLS}};
  stmt->script().pending["prepareCompile"] = 1;
  EXPECT_EQ(columns("S", "T%", nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY000");
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
  EXPECT_EQ(stmt->resumeDepth(), 0u);
}

TEST_F(Columns, EveryAllocationThatFailsFailsTheCallCleanly) {
  // A pattern: the driver's rows, the nested listing and a described table all allocate.
  for (std::uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    stmt->columnsRows = rowsOf({columnRow("S", "EMP1", "ID", "4", "~", "1")});
    stmt->tablesRows = rowsOf({{"C", "S", "EMP1", "TABLE", "~"}, {"C", "S", "EMP2", "TABLE", "~"}});
    stmt->script().columns = {{"N", SQL_VARCHAR, 20, 20, 0, SQL_NO_NULLS}};
    const std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    const SQLRETURN rc = columns("S%", "EMP%", nullptr);
    ramTestFailNth(0);
    if (ramTestFailures() == before) {
      ASSERT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(names(readAll(18)), (std::vector<std::string>{"EMP1.ID", "EMP2.N"}));
      break;
    }
    // Either the call fails and nothing of the result stays, or (where the failure only cost
    // a reserve) the whole result is there: never a result with a table missing.
    ASSERT_NE(rc, SQL_STILL_EXECUTING);
    if (rc == SQL_ERROR) {
      EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
      EXPECT_EQ(stmt->m_catalogInfo, nullptr);
    } else {
      EXPECT_EQ(names(readAll(18)), (std::vector<std::string>{"EMP1.ID", "EMP2.N"}));
      ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    }
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    ASSERT_LT(n, 2000u);
  }
}

}  // namespace

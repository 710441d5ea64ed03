// Shared pieces of the fetch, SQLGetData and static-cursor tests: a scripted result brought to
// an open cursor the way an execution leaves it, and bindings made as SQLBindCol makes them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desc_fixture.h"

using TestRow = std::vector<std::optional<std::string>>;

// Rows 1..n of (n, "r<n>").
inline std::vector<TestRow> numberedRows(std::size_t n) {
  std::vector<TestRow> rows;
  for (std::size_t i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "r" + std::to_string(i)});
  return rows;
}

inline std::vector<TestColumn> idAndName() {
  return {{"ID", SQL_INTEGER, 10, 10}, {"NAME", SQL_VARCHAR, 20}};
}

// The cursors a test runs over: forward-only, scrolled by the driver, and the framework's
// static cache.
enum class Cursor { ForwardOnly, Driver, Cached };

inline const char* cursorName(Cursor cursor) {
  return cursor == Cursor::ForwardOnly ? "forward-only"
         : cursor == Cursor::Driver    ? "driver"
                                       : "cached";
}

class FetchTest : public StatementTest {
 protected:
  static constexpr std::uint32_t kFrameworkStaticCursor = 0x800000;

  // The statement prepared for `columns` and `rows` under `cursor`, then executed.
  void open(std::vector<TestColumn> columns, std::vector<TestRow> rows,
            Cursor cursor = Cursor::ForwardOnly) {
    stmt->script().columns = std::move(columns);
    stmt->script().rows = std::move(rows);
    useCursor(cursor);
    ASSERT_EQ(
        stmt->SQLPrepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT * FROM t")), SQL_NTS),
        SQL_SUCCESS);
    execute();
  }
  void useCursor(Cursor cursor) {
    stmt->m_stmtOptions.concurrency = SQL_CONCUR_READ_ONLY;
    stmt->m_stmtOptions.cursorType =
        cursor == Cursor::ForwardOnly
            ? SQL_CURSOR_FORWARD_ONLY
            : (cursor == Cursor::Driver ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC);
    if (cursor == Cursor::Cached) {
      conn.m_staticCursorMask |= kFrameworkStaticCursor;
    } else {
      conn.m_staticCursorMask &= ~kFrameworkStaticCursor;
    }
  }
  // Executes the prepared statement: the result is described, the cursor stands before its
  // first row, and a framework static cursor has read the result into its cache.
  void execute() {
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << firstState(stmt->m_errorList);
    ASSERT_EQ(stmt->m_state, BaseStmtResultOpen);
    stmt->clearLog();
  }
  // Binds column `column` as SQLBindCol does: the ARD record's buffer, C type and octet length,
  // one location for the length and the indicator, marked for the next fetch to check.
  void bind(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN length,
            SQLLEN* indicator) {
    BaseAXD* ard = stmt->m_ard.load();
    if (ard->highestRecord() < column) {
      ASSERT_EQ(ard->setCount(static_cast<SQLSMALLINT>(column)), NxSuccess);
    }
    auto* record = static_cast<BaseAXDRecord*>(ard->record(static_cast<SQLSMALLINT>(column)));
    record->m_type = cType;
    record->m_conciseType = cType;
    record->m_dataPtr = buffer;
    record->m_octetLength = length;
    record->m_octetLengthPtr = indicator;
    record->m_indicatorPtr = indicator;
    record->m_recordFlags |= BaseRecordFlags::NewBinding;
    stmt->m_flags1.fetch_or(BaseStmtFlags1::Rebind);
  }
  void setRowsetSize(SQLULEN rows) { stmt->m_ard.load()->m_arraySize = rows; }

  // SQL_ATTR_ROW_NUMBER through SQLGetStmtAttr; 0 when the cursor is on no row.
  SQLULEN rowNumber() {
    SQLULEN number = 0;
    if (stmt->SQLGetStmtAttr(SQL_ATTR_ROW_NUMBER, &number, 0, nullptr) != SQL_SUCCESS) return 0;
    return number;
  }
  // Column `column` of the current row as text through SQLGetData; "NULL" for SQL NULL.
  std::string text(SQLUSMALLINT column) {
    char value[256] = {};
    SQLLEN length = 0;
    const SQLRETURN rc = stmt->SQLGetData(column, SQL_C_CHAR, value, sizeof value, &length);
    EXPECT_TRUE(rc == SQL_SUCCESS) << "SQLGetData " << rc << " " << firstState(stmt->m_errorList);
    return length == SQL_NULL_DATA ? "NULL" : std::string(value);
  }
};

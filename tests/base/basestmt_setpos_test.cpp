// SQLSetPos and SQLBulkOperations over a scripted result: the refusals of each cursor type, the
// driver-side row modifications (what each column handed over holds), the emulated INSERT,
// UPDATE and DELETE on a child statement (its exact text and the values bound to it), rows
// left out by the row-operation array, failing rows in the status array, and the refresh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "fetch_fixture.h"

namespace {

// Capability bits of the cursor types: driver-side and emulated, per operation.
constexpr std::uint32_t kPositionNative = 0x8;
// One 32-bit word describes each cursor type. The low bits say that the driver performs an
// operation itself; the update, delete and add bits further up say that it is emulated by a
// statement on a child.
constexpr std::uint32_t kRefreshNative = 0x4;
constexpr std::uint32_t kUpdateNative = 0x1;
constexpr std::uint32_t kDeleteNative = 0x2;
constexpr std::uint32_t kAddNative = 0x10;
constexpr std::uint32_t kUpdateEmulated = 0x10000;
constexpr std::uint32_t kDeleteEmulated = 0x20000;
constexpr std::uint32_t kAddEmulated = 0x100000;
// The lock type has to be offered as well: with this bit alone, SQL_LOCK_EXCLUSIVE is refused with
// HYC00.
constexpr std::uint32_t kLockNoChange = 0x20;
constexpr std::uint32_t kRowNumberBookmarks = 0x400000;
constexpr std::uint32_t kNativeAll =
    kPositionNative | kRefreshNative | kUpdateNative | kDeleteNative | kAddNative | kLockNoChange;
// Positioning and refreshing stay with the driver; only the three modifications are replaced by
// SQL text.
constexpr std::uint32_t kEmulatedAll = kPositionNative | kRefreshNative | kUpdateEmulated |
                                       kDeleteEmulated | kAddEmulated | kLockNoChange;

// Two updatable columns, an integer and a text of up to 20 characters. Generated statements take
// their column names from here, hence "(A,B)" even where the SELECT says "a, b".
std::vector<TestColumn> writableColumns() {
  TestColumn a{"A", SQL_INTEGER, 10, 10};
  a.updatable = SQL_ATTR_WRITE;
  TestColumn b{"B", SQL_VARCHAR, 20};
  b.updatable = SQL_ATTR_WRITE;
  return {a, b};
}

// What a child statement of the emulation was given: its text and bound values.
struct ChildSeen {
  // Both lists grow together, so texts[i] and values[i] belong to the same child execution.
  std::vector<std::string> texts;
  std::vector<std::vector<TestBoundValue>> values;
};

// The rowset arrays are members because the statement keeps plain pointers into them across calls.
// Array index r is rowset row r + 1.
class SetPos : public FetchTest {
 protected:
  // A keyset cursor over rows (n, "r<n>") with capability word `caps`, a rowset of `rowset`
  // rows fetched from row 1 into the bound arrays.
  void openRowset(std::uint32_t caps, SQLULEN rowset, std::size_t rows = 5,
                  std::vector<TestColumn> columns = writableColumns()) {
    // Set before open(), so the cursor opens under these capabilities. Tests that need another
    // concurrency change it after this helper, which sets SQL_CONCUR_VALUES itself.
    conn.m_keysetCursorMask = caps;
    open(std::move(columns), numberedRows(rows), Cursor::Driver);
    stmt->m_stmtOptions.concurrency = SQL_CONCUR_VALUES;
    setRowsetSize(rowset);
    // No row has the value -7, so an element that was not written can be recognised.
    ids.assign(rowset, -7);
    idLengths.assign(rowset, 0);
    // Each name takes 21 bytes: the column's 20 characters and the terminator.
    names.assign(rowset * 21, '\0');
    nameLengths.assign(rowset, 0);
    // 99 is no ODBC row status, so a status that nobody wrote stands out.
    statuses.assign(rowset, 99);
    // Bound after the vectors have their size, because growing a vector moves its storage. Tests
    // may refill the arrays with the same number of elements, but must not make them larger while
    // they are bound.
    bind(1, SQL_C_LONG, ids.data(), sizeof(SQLINTEGER), idLengths.data());
    bind(2, SQL_C_CHAR, names.data(), 21, nameLengths.data());
    // The add checks this number: with 0 it is refused for having no bound column (21S02).
    stmt->m_highestBoundColumn = 2;
    stmt->m_ird->m_arrayStatusPtr = statuses.data();
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    // The opening fetch is dropped from the log, so counts and call numbers start with the
    // operation under test.
    stmt->clearLog();
  }
  // Keeps what every child statement compiles and binds.
  void watchChildren(SQLLEN childRowCount) {
    conn.m_flags1 |= BaseConnFlags1::PositionedUpdate | BaseConnFlags1::PositionedDelete;
    // Runs for every statement made on the connection from now on, so the tests clear it once
    // done.
    conn.onStatementMade = [this, childRowCount](TestStatement* child) {
      // The row count decides the status of the parent's row: with 0 the statement succeeds but
      // the row is not marked as updated.
      child->script().rowCount = childRowCount;
      // Recorded at execution, when the child has compiled its text and its values are bound.
      child->onHook("executePreparedStmt", [this, child]() {
        // An empty string is stored when nothing was compiled, which keeps the two lists in step.
        seen.texts.push_back(child->compiled.empty() ? "" : child->compiled.back());
        seen.values.push_back(child->bound);
      });
    };
  }
  // SQLBulkOperations(SQL_ADD) of one row (5, "v") over the emulating keyset cursor of
  // `select` with `columns`.
  SQLRETURN addOneRow(const char* select, std::vector<TestColumn> columns) {
    conn.m_keysetCursorMask = kEmulatedAll;
    // A subquery in the select list reads as a second table: the result stays updatable.
    conn.m_flags2 |= BaseConnFlags2::UpdatableJoins;
    stmt->script().columns = std::move(columns);
    stmt->script().rows = numberedRows(2);
    useCursor(Cursor::Driver);
    stmt->m_stmtOptions.concurrency = SQL_CONCUR_VALUES;
    // Really prepared, because the emulation reads the table's name out of this SELECT.
    EXPECT_EQ(stmt->SQLPrepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS),
              SQL_SUCCESS);
    execute();
    SQLINTEGER id = 5;
    SQLLEN idLength = 0;
    bind(1, SQL_C_LONG, &id, sizeof id, &idLength);
    char name[8] = "v";
    SQLLEN nameLength = SQL_NTS;
    bind(2, SQL_C_CHAR, name, sizeof name, &nameLength);
    stmt->m_highestBoundColumn = 2;
    // No row is fetched first, since an add reads the bound buffers and not the cursor's position.
    // Those buffers are locals of this function, so the operation has to be its last step.
    return stmt->SQLBulkOperations(SQL_ADD);
  }
  // SQLPutData of a text as one piece (SQL_NTS).
  SQLRETURN put(const char* text) { return stmt->SQLPutData(const_cast<char*>(text), SQL_NTS); }
  // `row` counts from 0 while SQLSetPos counts from 1: setName(1, ...) fills the name of SQLSetPos
  // row 2. The text may have 20 characters at most, since nothing here checks it against its
  // 21-byte slot.
  void setName(SQLULEN row, const char* text) {
    std::strcpy(&names[row * 21], text);
    nameLengths[row] = SQL_NTS;
  }

  std::vector<SQLINTEGER> ids;
  std::vector<SQLLEN> idLengths;
  std::vector<char> names;
  std::vector<SQLLEN> nameLengths;
  std::vector<SQLUSMALLINT> statuses;
  ChildSeen seen;
};

// A fresh cursor for each row of the table, one refused call, then proof that neither the driver
// nor the status array was touched.
TEST_F(SetPos, RefusalsOfEachCursorTypeWithTheirStates) {
  struct Case {
    const char* what;
    std::uint32_t caps;
    SQLULEN concurrency;
    SQLSETPOSIROW row;
    SQLUSMALLINT operation;
    SQLUSMALLINT lock;
    const char* state;
  };
  // The rowset has 3 rows, so 4 is the first row out of range, both for a refresh and for an add.
  // Row 0 means the whole rowset: SQL_POSITION cannot use it (HY109), and updates and deletes of
  // the whole rowset are not offered (HYC00).
  const Case cases[] = {
      {"operation not offered", kPositionNative | kLockNoChange, SQL_CONCUR_VALUES, 1, SQL_UPDATE,
       SQL_LOCK_NO_CHANGE, "HYC00"},
      {"lock type not offered", kNativeAll, SQL_CONCUR_VALUES, 1, SQL_POSITION, SQL_LOCK_EXCLUSIVE,
       "HYC00"},
      {"read-only concurrency", kNativeAll, SQL_CONCUR_READ_ONLY, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE,
       "HY092"},
      {"row 0 with SQL_POSITION", kNativeAll, SQL_CONCUR_VALUES, 0, SQL_POSITION,
       SQL_LOCK_NO_CHANGE, "HY109"},
      {"row beyond the rowset", kNativeAll, SQL_CONCUR_VALUES, 4, SQL_REFRESH, SQL_LOCK_NO_CHANGE,
       "HY107"},
      // The row of an ADD is read from the bound arrays, which hold 3 rows.
      {"row to add beyond the rowset", kNativeAll, SQL_CONCUR_VALUES, 4, SQL_ADD,
       SQL_LOCK_NO_CHANGE, "HY107"},
      {"row to add far beyond the rowset", kNativeAll, SQL_CONCUR_VALUES, 65535, SQL_ADD,
       SQL_LOCK_NO_CHANGE, "HY107"},
      {"emulated row to add beyond the rowset", kEmulatedAll, SQL_CONCUR_VALUES, 100, SQL_ADD,
       SQL_LOCK_NO_CHANGE, "HY107"},
      {"rowset-wide update", kNativeAll, SQL_CONCUR_VALUES, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE,
       "HYC00"},
      {"rowset-wide delete", kEmulatedAll, SQL_CONCUR_VALUES, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE,
       "HYC00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    openRowset(c.caps, 3);
    // After openRowset(), which would overwrite it.
    stmt->m_stmtOptions.concurrency = c.concurrency;
    EXPECT_EQ(stmt->SQLSetPos(c.row, c.operation, c.lock), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), c.state);
    // A sum of zero shows that the refusal came before any driver call that modifies or refetches
    // a row.
    EXPECT_EQ(stmt->calls("updateColumn") + stmt->calls("deleteRow") +
                  stmt->calls("fetchRandomRow") + stmt->calls("insertRow"),
              0);
    // The zeros are SQL_ROW_SUCCESS from the opening fetch; a refused call marks no row as failed.
    EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, 0, 0}));
  }
  // The last row of the arrays is added.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  openRowset(kNativeAll, 3);
  ids = {1, 2, 3};
  setName(2, "n3");
  EXPECT_EQ(stmt->SQLSetPos(3, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
      << firstState(stmt->m_errorList);
  EXPECT_EQ(stmt->calls("insertRow"), 1);
  ASSERT_EQ(stmt->columnsHanded.size(), 2u);
  // Row 3 lies at index 2 of the arrays, and the second column handed over is its name.
  EXPECT_EQ(stmt->columnsHanded[1].bytes, "n3");
  // No rowset: before the first fetch, and on a forward-only cursor.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  conn.m_keysetCursorMask = kNativeAll;
  open(writableColumns(), numberedRows(3), Cursor::Driver);
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  // The cursor is open but has fetched nothing, so there is no rowset to position in.
  EXPECT_EQ(firstState(stmt->m_errorList), "24000");
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  // Forward-only cursors have their own capability word. The operation is offered here, so the
  // refusal comes from the cursor type.
  conn.m_forwardOnlyCursorMask = kNativeAll;
  open(writableColumns(), numberedRows(3), Cursor::ForwardOnly);
  ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY109");
  // Without a bound column, and any bulk operation but SQL_ADD.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  openRowset(kNativeAll, 2);
  stmt->m_highestBoundColumn = 0;
  EXPECT_EQ(stmt->SQLBulkOperations(SQL_ADD), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "21S02");
  for (const SQLUSMALLINT operation :
       {SQL_UPDATE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK, SQL_FETCH_BY_BOOKMARK}) {
    EXPECT_EQ(stmt->SQLBulkOperations(operation), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
  }
}

// A driver may take over the whole call through setPosition. Its answer is then the result, 0 for
// success and 1 for an error, and the column-by-column path is not entered.
TEST_F(SetPos, DriverHandlesTheCallItself) {
  openRowset(kNativeAll, 2);
  stmt->setPositionAnswer = 0;
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  stmt->setPositionAnswer = 1;
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt->calls("setPosition"), 2);
  EXPECT_EQ(stmt->calls("updateColumn") + stmt->calls("updateRow"), 0);
}

// The driver-side update converts each bound value of the row to the column's internal form, hands
// it over column by column and then asks for the row to be updated.
TEST_F(SetPos, DriverSideUpdateHandsEachBoundColumnOfTheRow) {
  openRowset(kNativeAll, 3);
  ids = {10, 20, 30};
  idLengths = {0, 0, 0};
  setName(1, "bee");
  // SQLSetPos row 2 is array index 1, so 20 and "bee" are the values that must arrive.
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  ASSERT_EQ(stmt->columnsHanded.size(), 2u);
  EXPECT_EQ(stmt->columnsHanded[0].column, 1);
  const SQLINTEGER twenty = 20;  // the integer column's internal form: its 32-bit value
  EXPECT_EQ(stmt->columnsHanded[0].bytes,
            std::string(reinterpret_cast<const char*>(&twenty), sizeof twenty));
  EXPECT_EQ(stmt->columnsHanded[1].column, 2);
  EXPECT_EQ(stmt->columnsHanded[1].bytes, "bee");
  EXPECT_EQ(stmt->calls("prepareForUpdate"), 1);
  EXPECT_EQ(stmt->calls("updateRow"), 1);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, SQL_ROW_UPDATED, 0}));
  // Zero-based: the cursor has moved to the row that was modified, the second of the rowset.
  EXPECT_EQ(stmt->m_rowInRowset, 1u);

  // NULL, SQL_COLUMN_IGNORE and a bad length.
  struct Case {
    SQLLEN idLength;
    SQLLEN nameLength;
    SQLRETURN rc;
    std::size_t handed;
    const char* state;
  };
  // `handed` counts the columns that reached the driver. An ignored column is left out; a row with
  // all columns ignored is refused with 21S02. In the last row the first column is already handed
  // over when the second turns out to have length -7, so 1 remains and the row has to be aborted.
  const Case cases[] = {
      {SQL_NULL_DATA, SQL_NTS, SQL_SUCCESS, 2, ""},
      {SQL_COLUMN_IGNORE, SQL_NTS, SQL_SUCCESS, 1, ""},
      {SQL_COLUMN_IGNORE, SQL_COLUMN_IGNORE, SQL_ERROR, 0, "21S02"},
      {0, -7, SQL_ERROR, 1, "HY090"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.idLength) + " " + std::to_string(c.nameLength));
    // The fetch writes into the bound arrays, so the row's own lengths are set after it.
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    stmt->columnsHanded.clear();
    stmt->clearLog();
    statuses[0] = 99;
    idLengths[0] = c.idLength;
    setName(0, "x");
    // setName() has just stored SQL_NTS here, so this assignment must follow it.
    nameLengths[0] = c.nameLength;
    EXPECT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), c.rc);
    EXPECT_EQ(stmt->columnsHanded.size(), c.handed);
    if (c.rc == SQL_SUCCESS) {
      EXPECT_EQ(statuses[0], SQL_ROW_UPDATED);
      EXPECT_EQ(stmt->calls("abortRowModification"), 0);
      // A null value counts as handed over; the driver gets the column with its null mark.
      if (c.idLength == SQL_NULL_DATA) EXPECT_TRUE(stmt->columnsHanded[0].null);
    } else {
      EXPECT_EQ(firstState(stmt->m_errorList), c.state);
      EXPECT_EQ(statuses[0], SQL_ROW_ERROR);
      // The driver was told to prepare for the update, so giving up before updateRow needs one
      // abort to end that preparation.
      EXPECT_EQ(stmt->calls("abortRowModification"), 1);
      EXPECT_EQ(stmt->calls("updateRow"), 0);
    }
  }
}

TEST_F(SetPos, DeleteOfANamedRowAndOfARowAlreadyDeleted) {
  openRowset(kNativeAll, 3);
  EXPECT_EQ(stmt->SQLSetPos(3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, 0, SQL_ROW_DELETED}));
  EXPECT_EQ(stmt->calls("deleteRow"), 1);
  // The row is deleted now: deleting it again is HY109 and asks nothing of the driver.
  EXPECT_EQ(stmt->SQLSetPos(3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY109");
  // Still 1: the deleted status is known without asking the driver.
  EXPECT_EQ(stmt->calls("deleteRow"), 1);
  // A failing delete is an error row, not a deleted one.
  stmt->script().failAt["deleteRow"] = 2;
  // This is the second deleteRow call. The refused delete in between never reached the driver and
  // is not counted.
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(statuses[0], SQL_ROW_ERROR);
}

// The row-operation array belongs to the application and says per row whether a bulk operation
// handles it. Both paths must skip the same row.
TEST_F(SetPos, RowOperationArrayLeavesRowsOutOnBothPaths) {
  for (const bool emulated : {false, true}) {
    SCOPED_TRACE(emulated ? "emulated" : "driver-side");
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    seen = {};
    watchChildren(1);
    openRowset(emulated ? kEmulatedAll : kNativeAll, 3);
    ids = {1, 2, 3};
    idLengths = {0, 0, 0};
    for (SQLULEN r = 0; r < 3; ++r) setName(r, ("n" + std::to_string(r + 1)).c_str());
    SQLUSMALLINT operations[3] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED};
    // The operation array hangs on the application's row descriptor, the status array on the
    // implementation's. The local array must be unhooked before its scope ends, as is done at the
    // end of the pass.
    stmt->m_ard.load()->m_arrayStatusPtr = operations;
    statuses.assign(3, 99);
    EXPECT_EQ(stmt->SQLBulkOperations(SQL_ADD), SQL_SUCCESS) << firstState(stmt->m_errorList);
    // 99 in the middle: an ignored row's status is not written at all.
    EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, 99, SQL_ROW_ADDED}));
    if (!emulated) {
      EXPECT_EQ(stmt->calls("insertRow"), 2);
      // Two rows of two columns. Index 3 is the name of the second row added, which is row 3 of
      // the rowset.
      ASSERT_EQ(stmt->columnsHanded.size(), 4u);
      EXPECT_EQ(stmt->columnsHanded[1].bytes, "n1");
      EXPECT_EQ(stmt->columnsHanded[3].bytes, "n3");
    } else {
      EXPECT_EQ(stmt->calls("insertRow"), 0);
      // The emulation sends one INSERT per row that is not ignored, each on a child of its own.
      EXPECT_EQ(seen.texts, (std::vector<std::string>{" INSERT INTO t(A,B)values(?,?)",
                                                      " INSERT INTO t(A,B)values(?,?)"}));
      ASSERT_EQ(seen.values.size(), 2u);
      ASSERT_EQ(seen.values[1].size(), 2u);
      EXPECT_EQ(seen.values[1][1].bytes, "n3");
    }
    stmt->m_ard.load()->m_arrayStatusPtr = nullptr;
    conn.onStatementMade = nullptr;
  }
  // The counter runs over both passes; the driver-side pass makes no child, so both come from the
  // emulated one.
  EXPECT_EQ(conn.statementsDestroyed.load(), 2);  // each child went when its row was done
}

TEST_F(SetPos, EmulatedUpdateAndDeleteNameTheCursorAndBindTheRow) {
  watchChildren(1);
  openRowset(kEmulatedAll, 3);
  // The cursor gets a name the test knows, because WHERE CURRENT OF in the child's text refers to
  // it.
  ASSERT_EQ(stmt->SQLSetCursorName(reinterpret_cast<SQLCHAR*>(const_cast<char*>("C1")), SQL_NTS),
            SQL_SUCCESS);
  ids = {1, 42, 3};
  idLengths = {0, 0, 0};
  setName(1, "it's");
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
      << firstState(stmt->m_errorList);
  ASSERT_EQ(seen.texts.size(), 1u);
  // Compared character by character, including the leading blank.
  EXPECT_EQ(seen.texts[0], " UPDATE t SET A=?,B=? WHERE CURRENT OF C1");
  ASSERT_EQ(seen.values[0].size(), 2u);
  EXPECT_EQ(seen.values[0][1].bytes, "it's");  // a value travels as a parameter, never as text
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, SQL_ROW_UPDATED, 0}));
  // The cursor's FOR UPDATE mark is back as it was.
  EXPECT_EQ(stmt->m_flags2 & BaseStmtFlags2::ForUpdate, 0u);

  // The second call makes a new child, so its text is appended at index 1.
  EXPECT_EQ(stmt->SQLSetPos(3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  ASSERT_EQ(seen.texts.size(), 2u);
  EXPECT_EQ(seen.texts[1], " DELETE FROM t WHERE CURRENT OF C1");
  EXPECT_EQ(statuses[2], SQL_ROW_DELETED);

  // A statement that touched no row leaves the status alone.
  conn.onStatementMade = [](TestStatement* child) { child->script().rowCount = 0; };
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  // The child reported 0 rows. The call is a success, but the status stays 0 and does not claim an
  // update.
  EXPECT_EQ(statuses[0], 0);
  conn.onStatementMade = nullptr;
}

TEST_F(SetPos, TableTextOfTheCursorsSelect) {
  struct Case {
    const char* select;
    const char* insert;  // "" when refused
  };
  const std::string longName(256, 'x');
  // Kept in a variable, because the table below stores a plain pointer to its characters.
  const std::string longSelect = "SELECT * FROM " + longName;
  // The table's name is taken from the FROM of the outer SELECT, with its qualifier "s." and in
  // either letter case. The FROM inside the parentheses is passed over. Without a FROM, or with a
  // name of 256 characters, the add is refused; the name is not cut.
  const Case cases[] = {
      {"SELECT a, b FROM s.t WHERE a > 1", " INSERT INTO s.t(A,B)values(?,?)"},
      {"SELECT (SELECT 1 FROM other) a, b FROM t ORDER BY a", " INSERT INTO t(A,B)values(?,?)"},
      {"select * from t", " INSERT INTO t(A,B)values(?,?)"},
      {"SELECT 1", ""},
      {longSelect.c_str(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.select).substr(0, 60));
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    seen = {};
    watchChildren(1);
    const SQLRETURN rc = addOneRow(c.select, writableColumns());
    if (c.insert[0] != '\0') {
      EXPECT_EQ(rc, SQL_SUCCESS) << firstState(stmt->m_errorList);
      EXPECT_EQ(seen.texts, (std::vector<std::string>{c.insert}));
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "HY000");
      // The refusal comes before any child executes.
      EXPECT_TRUE(seen.texts.empty());
    }
  }
  conn.onStatementMade = nullptr;
}

TEST_F(SetPos, NamesAreQuotedWithTheirQuotesDoubled) {
  TestInfoOverride info;
  // Other tests expect the names bare; this quote character makes the emulation enclose them.
  info.install(conn, {baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, "\"")});
  watchChildren(1);
  std::vector<TestColumn> columns = writableColumns();
  columns[0].baseName = "x\"y";  // the base column name goes before the label
  // This label looks like SQL. Between quotes it is one identifier, and it has no quote character
  // of its own that could end it early.
  columns[1].name = "b) values (1); --";
  EXPECT_EQ(addOneRow("SELECT * FROM t", columns), SQL_SUCCESS) << firstState(stmt->m_errorList);
  // The quote in x"y is written twice, giving "x""y", which SQL reads as one character of the
  // name.
  EXPECT_EQ(seen.texts, (std::vector<std::string>{
                            " INSERT INTO t(\"x\"\"y\",\"b) values (1); --\")values(?,?)"}));
  conn.onStatementMade = nullptr;
}

TEST_F(SetPos, RowsetWideRefreshAndFailingRows) {
  openRowset(kNativeAll, 3);
  ids.assign(3, -7);
  // The cursor is put on the second row beforehand, to see whether the refresh of all three rows
  // brings it back there.
  stmt->m_rowInRowset = 1;
  EXPECT_EQ(stmt->SQLSetPos(0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{1, 2, 3}));
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, 0, 0}));
  // The driver is left on the row the cursor stood on.
  EXPECT_EQ(stmt->m_rowInRowset, 1u);
  // The refresh ended on row 3, so the driver had to be moved back to row 2 for later positioned
  // work.
  EXPECT_EQ(stmt->currentRow(), 2u);

  // A row whose fetch fails: its status is an error, the call goes on with a warning.
  stmt->clearLog();
  ids.assign(3, -7);
  stmt->m_rowInRowset = 0;
  // The log was cleared, so the second fetch is the one for row 2.
  stmt->script().failAt["fetchRandomRow"] = 2;
  EXPECT_EQ(stmt->SQLSetPos(0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, SQL_ROW_ERROR, 0}));
  // The failed row's buffer still has -7, and the third row was refreshed in spite of it.
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{1, -7, 3}));
  // A named row that fails is SQL_ERROR.
  stmt->script().failAt["fetchRandomRow"] = stmt->calls("fetchRandomRow") + 1;
  // With a single named row there is no success to report beside the failure, so the result is an
  // error and not a warning.
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(statuses[0], SQL_ROW_ERROR);
}

TEST_F(SetPos, RefreshOfARowDeletedSinceTheFetch) {
  openRowset(kNativeAll, 3);
  // Rows are named from 1. The row disappears after the fetch, so the refresh is what finds out.
  stmt->script().deletedRows = {2};
  ids.assign(3, -7);
  // The named row: deleted, its buffers left as they were.
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, SQL_ROW_DELETED, 0}));
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{-7, -7, -7}));
  // The fetch already reports the row as deleted, so no column data is asked for.
  EXPECT_EQ(stmt->calls("fetchRandomRow"), 1);
  EXPECT_EQ(stmt->calls("getData"), 0);

  // The whole rowset: the other rows are refreshed around it.
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  // Cleared before the cursor is reopened, so that the new rowset starts with all three rows
  // present.
  stmt->script().deletedRows.clear();
  openRowset(kNativeAll, 3);
  stmt->script().deletedRows = {3};
  ids.assign(3, -7);
  EXPECT_EQ(stmt->SQLSetPos(0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, 0, SQL_ROW_DELETED}));
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{1, 2, -7}));
  // And reading the deleted row is refused (HY109).
  stmt->m_rowInRowset = 2;
  SQLINTEGER id = 0;
  SQLLEN length = 0;
  // Length 0 does no harm for a fixed-size C type; the refusal is due to the deleted row.
  EXPECT_EQ(stmt->SQLGetData(1, SQL_C_SLONG, &id, 0, &length), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY109");
}

TEST_F(SetPos, RowsetWideAddWithAFailingRow) {
  openRowset(kNativeAll, 3);
  ids = {1, 2, 3};
  idLengths = {0, 0, 0};
  for (SQLULEN r = 0; r < 3; ++r) setName(r, "n");
  // Fails the second insert, which is row 2 because no row is left out.
  stmt->script().failAt["insertRow"] = 2;
  statuses.assign(3, 99);
  EXPECT_EQ(stmt->SQLBulkOperations(SQL_ADD), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, SQL_ROW_ERROR, SQL_ROW_ADDED}));
  // The failure of one row does not end the bulk operation: the driver is asked for the third row
  // too.
  EXPECT_EQ(stmt->calls("insertRow"), 3);
  // insertRow itself failed, so there is nothing to abort. An abort is for a row given up before
  // the driver's final call.
  EXPECT_EQ(stmt->calls("abortRowModification"), 0);
}

TEST_F(SetPos, ARefetchStillExecutingResumesOnTheSameRow) {
  openRowset(kNativeAll, 3);
  ids.assign(3, -7);
  // One unfinished answer; the repeated SQLSetPos must carry on with row 2 and not begin again.
  stmt->script().pending["fetchRandomRow"] = 1;
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_STILL_EXECUTING);
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{-7, -7, -7}));
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{-7, 2, -7}));
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  // One unfinished call and one that completes it, for a single row.
  EXPECT_EQ(stmt->calls("fetchRandomRow"), 2);
}

TEST_F(SetPos, Odbc2RowsetPutsErrorInRowAheadOfTheRowsRecords) {
  conn.m_keysetCursorMask = kNativeAll;
  open(writableColumns(), numberedRows(5), Cursor::Driver);
  stmt->m_stmtOptions.concurrency = SQL_CONCUR_VALUES;
  // SQLExtendedFetch takes its rowset size from this ODBC 2 option and not from the array size
  // used by SQLFetchScroll.
  stmt->m_stmtOptions.rowsetSize = 2;
  std::vector<SQLINTEGER> id(2, -7);
  std::vector<SQLLEN> idLength(2, 0);
  bind(1, SQL_C_LONG, id.data(), sizeof(SQLINTEGER), idLength.data());
  stmt->m_highestBoundColumn = 1;
  SQLULEN fetched = 0;
  SQLUSMALLINT status[2] = {99, 99};
  // The status array passed here is also the one that the following SQLSetPos writes to.
  ASSERT_EQ(stmt->SQLExtendedFetch(SQL_FETCH_FIRST, 0, &fetched, status), SQL_SUCCESS);
  // Counted on from the fetches already logged, so the first row of the refresh succeeds and the
  // second fails.
  stmt->script().failAt["fetchRandomRow"] = stmt->calls("fetchRandomRow") + 2;
  EXPECT_EQ(stmt->SQLSetPos(0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(status[1], SQL_ROW_ERROR);
  // 01S01 says that a row had an error, and the record after it says which error it was. ODBC 2
  // applications expect them in this order.
  EXPECT_EQ(states(stmt->m_errorList), (std::vector<std::string>{"01S01", "HY000"}));
}

TEST_F(SetPos, DriverSideAddTakesAValueAtExecutionInTheMiddleOfTheRowset) {
  openRowset(kNativeAll, 3);
  ids = {1, 2, 3};
  idLengths = {0, 0, 0};
  setName(0, "n1");
  setName(2, "n3");
  // The second of three rows announces that its name comes later, so the add has to stop with one
  // row done and one still to go.
  nameLengths[1] = SQL_DATA_AT_EXEC;
  statuses.assign(3, 99);
  EXPECT_EQ(stmt->SQLBulkOperations(SQL_ADD), SQL_NEED_DATA);
  // Row 1 is in; row 2 waits with its first column handed over.
  EXPECT_EQ(stmt->calls("insertRow"), 1);
  // Two columns of row 1 and the integer of row 2; its name is the one waited for.
  EXPECT_EQ(stmt->columnsHanded.size(), 3u);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, 99, 99}));
  SQLPOINTER token = nullptr;
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  EXPECT_EQ(token, static_cast<SQLPOINTER>(names.data()));  // the column's buffer as bound
  EXPECT_EQ(stmt->SQLPutData(const_cast<char*>("ab"), 2), SQL_SUCCESS);
  // An empty piece is allowed between others and adds nothing: "ab", "" and "cd" give "abcd".
  EXPECT_EQ(stmt->SQLPutData(const_cast<char*>(""), 0), SQL_SUCCESS);
  EXPECT_EQ(put("cd"), SQL_SUCCESS);
  // This call completes row 2 and goes on with row 3, which needs no further data.
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_SUCCESS) << firstState(stmt->m_errorList);

  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, SQL_ROW_ADDED, SQL_ROW_ADDED}));
  // One preparation per row: the wait in row 2 did not cause a second one.
  EXPECT_EQ(stmt->calls("prepareForInsert"), 3);
  EXPECT_EQ(stmt->calls("insertRow"), 3);
  EXPECT_EQ(stmt->calls("abortRowModification"), 0);
  ASSERT_EQ(stmt->columnsHanded.size(), 6u);
  const SQLINTEGER two = 2;
  // Index 2 is the first column of row 2, handed over before the wait and not repeated after it.
  EXPECT_EQ(stmt->columnsHanded[2].column, 1);
  EXPECT_EQ(stmt->columnsHanded[2].bytes,
            std::string(reinterpret_cast<const char*>(&two), sizeof two));
  EXPECT_EQ(stmt->columnsHanded[3].column, 2);
  EXPECT_EQ(stmt->columnsHanded[3].bytes, "abcd");
  EXPECT_EQ(stmt->columnsHanded[5].bytes, "n3");
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
  // The sequence is over.
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY010");
}

TEST_F(SetPos, ValuesAtExecutionOfEachKindAndTheLongDataLimit) {
  std::vector<TestColumn> columns = writableColumns();
  columns[1] = TestColumn{"B", SQL_LONGVARCHAR, 1000};
  columns[1].updatable = SQL_ATTR_WRITE;
  openRowset(kNativeAll, 1, 5, columns);
  // A small limit, so that the table can cross it with a five-character value.
  conn.m_defaultLongDataBuffLen = 4;
  // Long values collect what they announce, and never more than DefaultLongDataBuffLen.
  struct Case {
    SQLLEN nameLength;
    const char* value;  // nullptr: NULL
    const char* state;  // "" when the row is updated
  };
  // The smaller of the announced length and the limit of 4 applies. Announcing 10 still takes
  // "abcd" but not "abcde", and announcing 2 refuses "abc" although it is under the limit. Without
  // an announced length the limit alone counts. Length 0 gives an empty value, which is not NULL.
  const Case cases[] = {
      {SQL_LEN_DATA_AT_EXEC(10), "abcd", ""}, {SQL_LEN_DATA_AT_EXEC(10), "abcde", "22001"},
      {SQL_LEN_DATA_AT_EXEC(2), "ab", ""},    {SQL_LEN_DATA_AT_EXEC(2), "abc", "22001"},
      {SQL_DATA_AT_EXEC, "abcd", ""},         {SQL_DATA_AT_EXEC, "abcde", "22001"},
      {SQL_LEN_DATA_AT_EXEC(0), "", ""},      {SQL_DATA_AT_EXEC, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nameLength) + " " + (c.value != nullptr ? c.value : "NULL"));
    stmt->columnsHanded.clear();
    stmt->clearLog();
    statuses[0] = 99;
    ids[0] = 7;
    idLengths[0] = 0;
    nameLengths[0] = c.nameLength;
    ASSERT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
    // A NULL is sent as a null pointer with SQL_NULL_DATA, since the length array was already used
    // to announce the value.
    const SQLRETURN piece =
        c.value != nullptr ? put(c.value) : stmt->SQLPutData(nullptr, SQL_NULL_DATA);
    if (c.state[0] != '\0') {
      EXPECT_EQ(piece, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), c.state);
      // The failure ends the row's modification; the cursor stays open.
      EXPECT_EQ(stmt->calls("abortRowModification"), 1);
      EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
      EXPECT_EQ(stmt->SQLParamData(&token), SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "HY010");
      EXPECT_EQ(stmt->calls("updateRow"), 0);
      // The failure came in SQLPutData, before the row reached its final step, so the status array
      // was not written.
      EXPECT_EQ(statuses[0], 99);
      continue;
    }
    EXPECT_EQ(piece, SQL_SUCCESS);
    EXPECT_EQ(stmt->SQLParamData(&token), SQL_SUCCESS) << firstState(stmt->m_errorList);
    ASSERT_EQ(stmt->columnsHanded.size(), 2u);
    EXPECT_EQ(stmt->columnsHanded[1].null, c.value == nullptr);
    EXPECT_EQ(stmt->columnsHanded[1].bytes, c.value != nullptr ? c.value : "");
    EXPECT_EQ(statuses[0], SQL_ROW_UPDATED);
  }

  // A fixed-size value comes in one piece of its C type's size.
  stmt->columnsHanded.clear();
  stmt->clearLog();
  idLengths[0] = SQL_DATA_AT_EXEC;
  // The name is NULL here, so the integer is the only value waited for.
  nameLengths[0] = SQL_NULL_DATA;
  ASSERT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  EXPECT_EQ(token, static_cast<SQLPOINTER>(ids.data()));
  SQLINTEGER value = 0x01020304;
  // The length passed is 0 and yet the value is taken: for a fixed-size C type the size follows
  // from the type.
  EXPECT_EQ(stmt->SQLPutData(&value, 0), SQL_SUCCESS);
  // The first piece already completed the value, so a second one cannot be added and ends the
  // modification.
  EXPECT_EQ(stmt->SQLPutData(&value, 0), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "22003");
  EXPECT_EQ(stmt->calls("abortRowModification"), 1);
  ASSERT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
  ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  EXPECT_EQ(stmt->SQLPutData(&value, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_SUCCESS);
  // Two in all, although there were two attempts: the first ended while column 1 was still
  // waiting, before anything was handed over.
  ASSERT_EQ(stmt->columnsHanded.size(), 2u);
  EXPECT_EQ(stmt->columnsHanded[0].bytes,
            std::string(reinterpret_cast<const char*>(&value), sizeof value));
  EXPECT_TRUE(stmt->columnsHanded[1].null);

  // A row that fails once its value has come: SQL_ERROR and an error row; the driver's failed
  // update needs no abort.
  stmt->clearLog();
  // The value arrives without trouble; the failure is in the driver's last step, inside
  // SQLParamData.
  stmt->script().failAt["updateRow"] = 1;
  ASSERT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
  ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  EXPECT_EQ(stmt->SQLPutData(&value, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_ERROR);
  EXPECT_EQ(statuses[0], SQL_ROW_ERROR);
  EXPECT_EQ(stmt->calls("abortRowModification"), 0);
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
}

TEST_F(SetPos, EmulatedUpdateTakesAValueAtExecutionThroughItsChild) {
  watchChildren(1);
  openRowset(kEmulatedAll, 3);
  ASSERT_EQ(stmt->SQLSetCursorName(reinterpret_cast<SQLCHAR*>(const_cast<char*>("C1")), SQL_NTS),
            SQL_SUCCESS);
  // The child's execution is still running once the value has come.
  const auto recordChild = conn.onStatementMade;
  conn.onStatementMade = [&recordChild](TestStatement* child) {
    recordChild(child);
    child->script().pending["executePreparedStmt"] = 1;
  };
  ids = {1, 42, 3};
  idLengths = {0, 0, 0};
  nameLengths[1] = SQL_DATA_AT_EXEC;
  EXPECT_EQ(stmt->SQLSetPos(2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA)
      << firstState(stmt->m_errorList);
  // The child exists but must not execute until its last value has come.
  EXPECT_TRUE(seen.texts.empty());
  SQLPOINTER token = nullptr;
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  EXPECT_EQ(token, static_cast<SQLPOINTER>(names.data()));
  EXPECT_EQ(put("it's "), SQL_SUCCESS);
  EXPECT_EQ(put("new"), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_STILL_EXECUTING);
  // The application repeats SQLParamData, which resumes the child's execution and does not ask for
  // another value.
  EXPECT_EQ(stmt->SQLParamData(&token), SQL_SUCCESS) << firstState(stmt->m_errorList);

  EXPECT_EQ(seen.texts, (std::vector<std::string>{" UPDATE t SET A=?,B=? WHERE CURRENT OF C1"}));
  // The execution was asked for twice but recorded once, so it completed a single time.
  ASSERT_EQ(seen.values.size(), 1u);
  ASSERT_EQ(seen.values[0].size(), 2u);
  // Ordinary values are bound to the child without a copy, so the application's array must hold
  // them until the child has executed. The value sent in pieces has no such place and is
  // collected.
  EXPECT_EQ(seen.values[0][0].data, &ids[1]);  // the row's own buffer
  EXPECT_EQ(seen.values[0][1].bytes, "it's new");
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{0, SQL_ROW_UPDATED, 0}));
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  EXPECT_EQ(conn.statementsDestroyed.load(), 1);
  conn.onStatementMade = nullptr;
}

TEST_F(SetPos, ChildrenStillPreparingOrExecutingResumeAtTheirStepRowAfterRow) {
  watchChildren(1);
  openRowset(kEmulatedAll, 2);
  const auto recordChild = conn.onStatementMade;
  conn.onStatementMade = [&recordChild](TestStatement* child) {
    recordChild(child);
    // Both steps of each child answer once that they are unfinished, so the resumption has to
    // remember the row as well as the step within it.
    child->script().pending["prepareCompile"] = 1;
    child->script().pending["executePreparedStmt"] = 1;
  };
  ids = {1, 2};
  idLengths = {0, 0};
  setName(0, "n1");
  setName(1, "n2");
  statuses.assign(2, 99);
  // Each row's child is still preparing, then still executing.
  const SQLRETURN expected[] = {SQL_STILL_EXECUTING, SQL_STILL_EXECUTING, SQL_STILL_EXECUTING,
                                SQL_STILL_EXECUTING, SQL_SUCCESS};
  // Two rows with two unfinished steps each give four waits; the fifth call finishes the last
  // execution.
  for (const SQLRETURN rc : expected) {
    EXPECT_EQ(stmt->SQLBulkOperations(SQL_ADD), rc) << firstState(stmt->m_errorList);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{" INSERT INTO t(A,B)values(?,?)",
                                                  " INSERT INTO t(A,B)values(?,?)"}));
  ASSERT_EQ(seen.values.size(), 2u);
  ASSERT_EQ(seen.values[1].size(), 2u);
  // The second child has the second row's value, so the array index moved on correctly across the
  // resumed calls.
  EXPECT_EQ(seen.values[1][1].bytes, "n2");
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, SQL_ROW_ADDED}));
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  EXPECT_EQ(conn.statementsDestroyed.load(), 2);
  conn.onStatementMade = nullptr;
}

// Cancelling while a row waits for data gives up that row's modification, and the cursor itself
// must survive it.
TEST_F(SetPos, ACancelEndsTheRowsWaitForDataOnBothPaths) {
  for (const bool emulated : {false, true}) {
    SCOPED_TRACE(emulated ? "emulated" : "driver-side");
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    seen = {};
    // Zeroed for each pass, so that the check below counts this pass alone.
    conn.statementsDestroyed = 0;
    watchChildren(1);
    openRowset(emulated ? kEmulatedAll : kNativeAll, 2);
    ids = {1, 2};
    idLengths = {0, 0};
    nameLengths[0] = SQL_DATA_AT_EXEC;
    ASSERT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
    EXPECT_EQ(put("x"), SQL_SUCCESS);
    EXPECT_EQ(stmt->SQLCancel(), SQL_SUCCESS);
    EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
    // One abort on the emulated path too, where the row was to be updated by a child.
    EXPECT_EQ(stmt->calls("abortRowModification"), 1);
    EXPECT_EQ(conn.statementsDestroyed.load(), emulated ? 1 : 0);
    // The wait is over, so a further piece is out of sequence.
    EXPECT_EQ(put("y"), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), "HY010");
    // The child went without ever executing, so half a value cannot have reached the table.
    EXPECT_TRUE(seen.texts.empty());
    EXPECT_EQ(stmt->calls("updateRow"), 0);
    // The cursor is still on its rowset.
    ids.assign(2, -7);
    // A refresh still works on the old rowset, which shows that both the driver's position and the
    // row numbers are intact.
    EXPECT_EQ(stmt->SQLSetPos(2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
    EXPECT_EQ(ids[1], 2);
    conn.onStatementMade = nullptr;
  }
}

TEST_F(SetPos, BookmarksThroughARowsetAndBack) {
  // Set ahead of openRowset(), so that the bookmark attribute is requested under a cursor type
  // that supports bookmarks.
  conn.m_keysetCursorMask = kNativeAll | kRowNumberBookmarks;
  stmt->m_stmtOptions.cursorType = SQL_CURSOR_KEYSET_DRIVEN;
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_USE_BOOKMARKS,
                                 reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0),
            SQL_SUCCESS);
  openRowset(kNativeAll | kRowNumberBookmarks, 2);
  std::vector<BOOKMARK> marks(2, 0);
  std::vector<SQLLEN> markLengths(2, 0);
  // Bound after the opening fetch, so the zeros in `marks` are first overwritten by the fetch
  // below. Column 0 is the bookmark.
  bind(0, SQL_C_BOOKMARK, marks.data(), sizeof(BOOKMARK), markLengths.data());
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS);
  // These bookmarks are row numbers: an absolute fetch to row 3 with two rows gives 3 and 4.
  EXPECT_EQ(marks, (std::vector<BOOKMARK>{3, 4}));
  EXPECT_EQ(markLengths, (std::vector<SQLLEN>{sizeof(BOOKMARK), sizeof(BOOKMARK)}));

  // SQLSetPos positions on the rowset's second row; SQL_GET_BOOKMARK names that row.
  ASSERT_EQ(stmt->SQLSetPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  BOOKMARK mark = 0;
  ASSERT_EQ(stmt->SQLGetStmtAttr(SQL_GET_BOOKMARK, &mark, sizeof mark, nullptr), SQL_SUCCESS);
  // Row 2 of the rowset is row 4 of the result, so the statement names the row positioned on and
  // not the rowset's first.
  EXPECT_EQ(mark, marks[1]);

  // Elsewhere, and back by the bookmark: the rowset starts at the row, which is then updated
  // without the bookmark column among the values.
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_FIRST, 0), SQL_SUCCESS);
  EXPECT_EQ(marks, (std::vector<BOOKMARK>{1, 2}));
  // The attribute takes the address of the bookmark, so `mark` must keep its value until the fetch
  // has used it.
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_BOOKMARK, 0), SQL_SUCCESS);
  // With offset 0 the rowset begins at the marked row 4; the result has 5 rows, so it is still a
  // full rowset.
  EXPECT_EQ(marks, (std::vector<BOOKMARK>{4, 5}));
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{4, 5}));
  stmt->columnsHanded.clear();
  setName(0, "four");
  EXPECT_EQ(stmt->SQLSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  // Three columns are bound, counting the bookmark, but just the two data columns are handed to
  // the driver.
  ASSERT_EQ(stmt->columnsHanded.size(), 2u);
  EXPECT_EQ(stmt->columnsHanded[0].column, 1);
  EXPECT_EQ(stmt->columnsHanded[1].bytes, "four");
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_ROW_UPDATED, 0}));
  // Row 1 of this rowset is row 4 of the result, and the update left the driver there.
  EXPECT_EQ(stmt->currentRow(), 4u);
}

}  // namespace

// SQLFetch, SQLFetchScroll and SQLExtendedFetch: every orientation at the edges of the result
// over the driver's scrolling and the static cache, rowsets in both binding forms, row errors,
// the end of the result, resumption in the middle of a rowset, and the checks before a fetch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "fetch_fixture.h"

namespace {

// One SQLFetchScroll call. The offset is passed whatever the orientation; the table below gives 0
// where the orientation takes none.
struct Step {
  SQLSMALLINT orientation;
  SQLLEN offset;
};

// The text goes only into the trace message of a failing case, so an orientation outside the
// switch becomes "?" and does not fail the test.
const char* orientationName(SQLSMALLINT orientation) {
  switch (orientation) {
    case SQL_FETCH_NEXT:
      return "NEXT";
    case SQL_FETCH_PRIOR:
      return "PRIOR";
    case SQL_FETCH_FIRST:
      return "FIRST";
    case SQL_FETCH_LAST:
      return "LAST";
    case SQL_FETCH_ABSOLUTE:
      return "ABSOLUTE";
    case SQL_FETCH_RELATIVE:
      return "RELATIVE";
    default:
      return "?";
  }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Fetch : public FetchTest {};

TEST_F(Fetch, EveryOrientationAtTheEdgesOfTheResult) {
  // Row numbers start at 1, so 0 is free to stand for the position before the first row.
  constexpr SQLULEN kBefore = 0;
  constexpr SQLULEN kAfter = BASE_AFTER_LAST;
  struct Case {
    std::size_t rows;          // N
    SQLULEN rowset;            // n
    // These calls may only succeed or reach an end of the result. One that gave
    // SQL_SUCCESS_WITH_INFO would stop the whole test, so a position that needs 01S06 cannot be
    // used as a starting point.
    std::vector<Step> before;  // the fetches that place the cursor first
    Step step;
    SQLRETURN rc;
    // Since numberedRows gives row k the id k, this is also the id expected in the first bound
    // element.
    SQLULEN first;      // the rowset's first row afterwards (kBefore, kAfter)
    // Counts rows actually delivered, which can be below the rowset size: ABSOLUTE 9 with n=5 over
    // 10 rows delivers rows 9 and 10, so 2.
    SQLULEN fetched;    // rows fetched
    bool warnedBefore;  // 01S06
  };
  // Worked positions for N=10: PRIOR from 3 with n=5 would start at -2, so it is moved to 1 with
  // 01S06, while PRIOR from 1 has nothing before it and ends before the start. RELATIVE -3 from 2
  // with n=3 would start at -1 and is also moved to 1, but -5 reaches back further than one rowset
  // and gives no data. ABSOLUTE -3 counts from the end, 10 - 3 + 1 = 8.
  const Case cases[] = {
      {10, 1, {}, {SQL_FETCH_NEXT, 0}, SQL_SUCCESS, 1, 1, false},
      {10, 5, {{SQL_FETCH_NEXT, 0}}, {SQL_FETCH_NEXT, 0}, SQL_SUCCESS, 6, 5, false},
      {10,
       5,
       {{SQL_FETCH_NEXT, 0}, {SQL_FETCH_NEXT, 0}},
       {SQL_FETCH_NEXT, 0},
       SQL_NO_DATA,
       kAfter,
       0,
       false},
      {10, 5, {}, {SQL_FETCH_ABSOLUTE, 9}, SQL_SUCCESS, 9, 2, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 9}}, {SQL_FETCH_NEXT, 0}, SQL_NO_DATA, kAfter, 0, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 11}}, {SQL_FETCH_NEXT, 0}, SQL_NO_DATA, kAfter, 0, false},
      // PRIOR: from before the start, from the first rowset, across the start, from the end.
      {10, 5, {}, {SQL_FETCH_PRIOR, 0}, SQL_NO_DATA, kBefore, 0, false},
      {10, 5, {{SQL_FETCH_ABSOLUTE, 1}}, {SQL_FETCH_PRIOR, 0}, SQL_NO_DATA, kBefore, 0, false},
      {10, 5, {{SQL_FETCH_ABSOLUTE, 3}}, {SQL_FETCH_PRIOR, 0}, SQL_SUCCESS_WITH_INFO, 1, 5, true},
      {10, 5, {{SQL_FETCH_ABSOLUTE, 8}}, {SQL_FETCH_PRIOR, 0}, SQL_SUCCESS, 3, 5, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 11}}, {SQL_FETCH_PRIOR, 0}, SQL_SUCCESS, 8, 3, false},
      {10, 5, {{SQL_FETCH_ABSOLUTE, 7}}, {SQL_FETCH_FIRST, 0}, SQL_SUCCESS, 1, 5, false},
      // LAST: the last full rowset; a rowset larger than the result starts at 1 without 01S06.
      {10, 3, {}, {SQL_FETCH_LAST, 0}, SQL_SUCCESS, 8, 3, false},
      {10, 20, {}, {SQL_FETCH_LAST, 0}, SQL_SUCCESS, 1, 10, false},
      // ABSOLUTE: 0, from the end, beyond either end.
      {10, 1, {{SQL_FETCH_ABSOLUTE, 4}}, {SQL_FETCH_ABSOLUTE, 0}, SQL_NO_DATA, kBefore, 0, false},
      {10, 1, {}, {SQL_FETCH_ABSOLUTE, -1}, SQL_SUCCESS, 10, 1, false},
      {10, 1, {}, {SQL_FETCH_ABSOLUTE, -10}, SQL_SUCCESS, 1, 1, false},
      {10, 1, {}, {SQL_FETCH_ABSOLUTE, -11}, SQL_NO_DATA, kBefore, 0, false},
      {10, 5, {}, {SQL_FETCH_ABSOLUTE, -3}, SQL_SUCCESS, 8, 3, false},
      {10, 1, {}, {SQL_FETCH_ABSOLUTE, 10}, SQL_SUCCESS, 10, 1, false},
      {10, 1, {}, {SQL_FETCH_ABSOLUTE, 11}, SQL_NO_DATA, kAfter, 0, false},
      // RELATIVE: from before the start, after the end, and inside.
      {10, 1, {}, {SQL_FETCH_RELATIVE, 0}, SQL_NO_DATA, kBefore, 0, false},
      {10, 1, {}, {SQL_FETCH_RELATIVE, -2}, SQL_NO_DATA, kBefore, 0, false},
      {10, 1, {}, {SQL_FETCH_RELATIVE, 2}, SQL_SUCCESS, 2, 1, false},
      {10, 1, {{SQL_FETCH_ABSOLUTE, 11}}, {SQL_FETCH_RELATIVE, 0}, SQL_NO_DATA, kAfter, 0, false},
      {10, 1, {{SQL_FETCH_ABSOLUTE, 11}}, {SQL_FETCH_RELATIVE, -1}, SQL_SUCCESS, 10, 1, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 5}}, {SQL_FETCH_RELATIVE, 2}, SQL_SUCCESS, 7, 3, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 5}}, {SQL_FETCH_RELATIVE, -3}, SQL_SUCCESS, 2, 3, false},
      {10,
       3,
       {{SQL_FETCH_ABSOLUTE, 2}},
       {SQL_FETCH_RELATIVE, -3},
       SQL_SUCCESS_WITH_INFO,
       1,
       3,
       true},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 2}}, {SQL_FETCH_RELATIVE, -5}, SQL_NO_DATA, kBefore, 0, false},
      {10, 3, {{SQL_FETCH_ABSOLUTE, 9}}, {SQL_FETCH_RELATIVE, 3}, SQL_NO_DATA, kAfter, 0, false},
      // An empty result.
      {0, 1, {}, {SQL_FETCH_NEXT, 0}, SQL_NO_DATA, kAfter, 0, false},
      {0, 3, {}, {SQL_FETCH_LAST, 0}, SQL_NO_DATA, kAfter, 0, false},
      {0, 1, {}, {SQL_FETCH_FIRST, 0}, SQL_NO_DATA, kAfter, 0, false},
      {0, 1, {}, {SQL_FETCH_ABSOLUTE, -1}, SQL_NO_DATA, kBefore, 0, false},
  };
  // Both kinds of cursor run the same table, so where a rowset lands must not depend on who does
  // the scrolling.
  for (Cursor cursor : {Cursor::Driver, Cursor::Cached}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cursorName(cursor)) + " N=" + std::to_string(c.rows) +
                   " n=" + std::to_string(c.rowset) + " after " + std::to_string(c.before.size()) +
                   " fetches: " + orientationName(c.step.orientation) + " " +
                   std::to_string(c.step.offset));
      // All cases share one statement. It is reset before each open so that no case starts from
      // the position the previous one left.
      ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
      open(idAndName(), numberedRows(c.rows), cursor);
      // One element more than the rowset serves as a guard. No row has the id -7 and no row status
      // is 99, so either value still present means nothing was written there.
      std::vector<SQLINTEGER> ids(c.rowset + 1, -7);
      std::vector<SQLLEN> lengths(c.rowset + 1, -7);
      std::vector<SQLUSMALLINT> statuses(c.rowset + 1, 99);
      // No case expects 77, so a run of fetches that never writes the row count is noticed.
      SQLULEN fetched = 77;
      setRowsetSize(c.rowset);
      bind(1, SQL_C_LONG, ids.data(), sizeof(SQLINTEGER), lengths.data());
      stmt->m_ird->m_arrayStatusPtr = statuses.data();
      stmt->m_ird->m_rowsProcessedPtr = &fetched;
      // SQL_NO_DATA is allowed because some cases place the cursor after the end on purpose, with
      // ABSOLUTE 11 over 10 rows.
      for (const Step& s : c.before) {
        const SQLRETURN rc = stmt->SQLFetchScroll(s.orientation, s.offset);
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << rc;
      }
      // The placing fetches wrote into the same buffers. Without this refill their leftovers could
      // pass for rows of the fetch under test, or hide that a missing row was left alone.
      std::fill(ids.begin(), ids.end(), -7);
      std::fill(statuses.begin(), statuses.end(), 99);
      EXPECT_EQ(stmt->SQLFetchScroll(c.step.orientation, c.step.offset), c.rc);
      EXPECT_EQ(stmt->m_rowsetFirstRow, c.first);
      EXPECT_EQ(fetched, c.fetched);
      // The whole list of states is compared, so a case without 01S06 must leave no diagnostic
      // record at all, including after SQL_NO_DATA.
      const std::vector<std::string> warned = states(stmt->m_errorList);
      EXPECT_EQ(warned,
                c.warnedBefore ? std::vector<std::string>{"01S06"} : std::vector<std::string>{});
      // Position, row count and diagnostics have been checked by now; without a rowset there are
      // no rows to compare.
      if (c.rc == SQL_NO_DATA) continue;
      // For ABSOLUTE 9 with n=5 over 10 rows, elements 0 and 1 hold ids 9 and 10, and elements 2
      // to 4 keep -7 and are marked SQL_ROW_NOROW.
      for (SQLULEN i = 0; i < c.rowset; ++i) {
        if (i < c.fetched) {
          EXPECT_EQ(ids[i], static_cast<SQLINTEGER>(c.first + i)) << "row " << i;
          EXPECT_EQ(statuses[i], SQL_ROW_SUCCESS) << "row " << i;
        } else {
          EXPECT_EQ(ids[i], -7) << "row " << i << " is no row and stays untouched";
          EXPECT_EQ(statuses[i], SQL_ROW_NOROW) << "row " << i;
        }
      }
      EXPECT_EQ(ids[c.rowset], -7);
      EXPECT_EQ(statuses[c.rowset], 99) << "nothing behind the rowset";
      // After a fetch the current row within the rowset is its first one, so the statement's row
      // number equals the rowset's start.
      EXPECT_EQ(rowNumber(), c.first);
      // The driver is left on the rowset's first row, and the framework's cache never asks it.
      if (cursor == Cursor::Cached) {
        EXPECT_EQ(stmt->calls("fetchRandomRow") + stmt->calls("fetchRow"), 0);
      } else {
        // With n above 1 the rows after the first were delivered too, so this checks that the
        // driver does not stay on the last row read.
        EXPECT_EQ(stmt->currentRow(), c.first);
      }
    }
  }
}

// Rowsets of 1, 7 and 100 rows over 250 rows, bound row-wise and column-wise, with and without
// a bind offset, forward-only and scrollable: every value and length of every row, the statuses
// of a short last rowset, and not a byte written behind the rowset.
TEST_F(Fetch, RowsetsInBothBindingForms) {
  // 250 is no multiple of 7 or 100, so those sizes end in a short rowset of 5 and of 50 rows. A
  // rowset of 1 divides it evenly and covers an end that falls exactly between two rowsets.
  constexpr std::size_t kRows = 250;
  // One application row for row-wise binding, with the values and their lengths side by side. The
  // longest name, "r250", fits its 8 bytes with the terminator.
  struct RowWise {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[8];
    SQLLEN nameLength;
  };
  for (Cursor cursor : {Cursor::ForwardOnly, Cursor::Driver, Cursor::Cached}) {
    for (SQLULEN n : {1u, 7u, 100u}) {
      for (bool rowWise : {false, true}) {
        // The offset is a whole number of structures, so shifted pointers stay aligned. The same
        // byte count is used for the separate column arrays as well.
        for (SQLLEN offset : {SQLLEN{0}, SQLLEN{2 * sizeof(RowWise)}}) {
          SCOPED_TRACE(std::string(cursorName(cursor)) + " rowset " + std::to_string(n) +
                       (rowWise ? " row-wise" : " column-wise") + " offset " +
                       std::to_string(offset));
          ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
          open(idAndName(), numberedRows(kRows), cursor);
          setRowsetSize(n);
          BaseAXD* ard = stmt->m_ard.load();
          // The descriptor keeps the address of the loop variable, not its value, so the pointer
          // has to be cleared before this iteration ends.
          ard->m_bindOffsetPtr = offset != 0 ? &offset : nullptr;
          // One spare row behind the rowset, and room for the offset in front of it.
          const std::size_t spare = 1 + static_cast<std::size_t>(offset) / sizeof(RowWise) + 2;
          // The spare is 3 rows without an offset and 1 + 2 + 2 = 5 with one. Even an offset added
          // twice would then land inside the array, where the checks see it, and not in foreign
          // memory.
          std::vector<RowWise> rows(n + spare);
          std::vector<SQLINTEGER> ids(n + spare * 8);
          std::vector<SQLLEN> idLengths(n + spare * 8);
          std::vector<char> names((n + spare * 8) * 8);
          std::vector<SQLLEN> nameLengths(n + spare * 8);
          // Runs before each fetch, so values of the previous rowset cannot be taken for new ones
          // and untouched elements can be recognised by their pattern.
          auto fill = [&]() {
            std::memset(rows.data(), 0x5A, rows.size() * sizeof(RowWise));
            std::fill(ids.begin(), ids.end(), -7);
            std::fill(idLengths.begin(), idLengths.end(), -7);
            std::fill(names.begin(), names.end(), 'x');
            std::fill(nameLengths.begin(), nameLengths.end(), -7);
          };
          // With an offset the application's pointers lie `offset` bytes before its rows.
          auto at = [offset](void* p) { return static_cast<char*>(p) - offset; };
          if (rowWise) {
            // A structure size as bind type selects row-wise binding and is the distance from one
            // row to the next, for values and lengths alike.
            ard->m_bindType = sizeof(RowWise);
            // The bind offset is added to the length pointer as well as to the data pointer, so
            // both are shifted back by the same amount.
            bind(1, SQL_C_LONG, at(&rows[0].id), sizeof(SQLINTEGER),
                 reinterpret_cast<SQLLEN*>(at(&rows[0].idLength)));
            bind(2, SQL_C_CHAR, at(rows[0].name), sizeof rows[0].name,
                 reinterpret_cast<SQLLEN*>(at(&rows[0].nameLength)));
          } else {
            // Column-wise, each array advances by its own element size: 8 bytes for the names,
            // because that is the buffer length given, and sizeof(SQLLEN) for the lengths.
            ard->m_bindType = SQL_BIND_BY_COLUMN;
            bind(1, SQL_C_LONG, at(ids.data()), sizeof(SQLINTEGER),
                 reinterpret_cast<SQLLEN*>(at(idLengths.data())));
            bind(2, SQL_C_CHAR, at(names.data()), 8,
                 reinterpret_cast<SQLLEN*>(at(nameLengths.data())));
          }
          // The status array and the row count are given unshifted, since the bind offset applies
          // only to bound columns.
          std::vector<SQLUSMALLINT> statuses(n + 1);
          SQLULEN fetched = 0;
          stmt->m_ird->m_arrayStatusPtr = statuses.data();
          stmt->m_ird->m_rowsProcessedPtr = &fetched;
          // Number of the row expected first in the coming rowset; it grows by the rows actually
          // fetched.
          std::size_t next = 1;
          for (;;) {
            fill();
            std::fill(statuses.begin(), statuses.end(), 99);
            const SQLRETURN rc = stmt->SQLFetch();
            // The only regular way out of the loop. Any return other than this or SQL_SUCCESS
            // stops the test, so a short last rowset must come back as plain success.
            if (rc == SQL_NO_DATA) break;
            ASSERT_EQ(rc, SQL_SUCCESS) << firstState(stmt->m_errorList);
            // The remaining rows limit the count: with n=100 the third rowset starts at 201, and
            // min(100, 251 - 201) gives 50.
            ASSERT_EQ(fetched, std::min<SQLULEN>(n, kRows + 1 - next));
            for (SQLULEN i = 0; i < n; ++i) {
              const bool there = i < fetched;
              const std::string name = "r" + std::to_string(next + i);
              EXPECT_EQ(statuses[i], there ? SQL_ROW_SUCCESS : SQL_ROW_NOROW);
              if (rowWise) {
                const RowWise& r = rows[i];
                if (there) {
                  EXPECT_EQ(r.id, static_cast<SQLINTEGER>(next + i));
                  // The length is that of the four-byte integer, whatever the text form of the
                  // value in the source row.
                  EXPECT_EQ(r.idLength, 4);
                  EXPECT_EQ(std::string(r.name), name);
                  // The length leaves out the terminator, so "r250" reports 4.
                  EXPECT_EQ(r.nameLength, static_cast<SQLLEN>(name.size()));
                } else {
                  // The memset pattern read as an eight-byte length; it survives only if nothing
                  // was written to the length of a row that does not exist.
                  EXPECT_EQ(r.idLength, static_cast<SQLLEN>(0x5A5A5A5A5A5A5A5A));
                }
              } else if (there) {
                EXPECT_EQ(ids[i], static_cast<SQLINTEGER>(next + i));
                EXPECT_EQ(idLengths[i], 4);
                EXPECT_EQ(std::string(&names[i * 8]), name);
                EXPECT_EQ(nameLengths[i], static_cast<SQLLEN>(name.size()));
              } else {
                EXPECT_EQ(ids[i], -7);
                EXPECT_EQ(names[i * 8], 'x');
              }
            }
            // Nothing behind the rowset.
            EXPECT_EQ(statuses[n], 99);
            // Looking at raw bytes covers the padding too, so any stray write into the structure
            // behind the rowset is caught. The row array is filled in the column-wise runs as
            // well, where no byte of it may change.
            const auto* tail = reinterpret_cast<const unsigned char*>(&rows[n]);
            for (std::size_t b = 0; b < sizeof(RowWise); ++b) ASSERT_EQ(tail[b], 0x5A);
            EXPECT_EQ(ids[n], -7);
            EXPECT_EQ(names[n * 8], 'x');
            next += fetched;
          }
          // 251 means the rowsets joined up without a gap or a repeat over all 250 rows.
          EXPECT_EQ(next, kRows + 1);
          // The closing SQL_NO_DATA must also set the count to 0; it would otherwise still show
          // the size of the last rowset.
          EXPECT_EQ(fetched, 0u);
          ard->m_bindOffsetPtr = nullptr;
        }
      }
    }
  }
}

TEST_F(Fetch, AfterTheEndNoDataWithoutAskingTheDriver) {
  open(idAndName(), numberedRows(2));
  ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLFetch(), SQL_NO_DATA);
  // Three calls for two rows: the third is the one in which the driver reports the end. From here
  // on the count must stand still.
  const int asked = stmt->calls("fetchRow");
  EXPECT_EQ(asked, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stmt->SQLFetch(), SQL_NO_DATA);
  EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_NEXT, 0), SQL_NO_DATA);
  EXPECT_EQ(stmt->calls("fetchRow"), asked);
  EXPECT_EQ(stmt->m_rowsetFirstRow, BASE_AFTER_LAST);

  // SQL_ATTR_MAX_ROWS ends the result early, also without the driver.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  open(idAndName(), numberedRows(5));
  // The limit is set after the result is open, so it has to be honoured while fetching.
  stmt->m_stmtOptions.maxRows = 2;
  setRowsetSize(3);
  SQLULEN fetched = 0;
  stmt->m_ird->m_rowsProcessedPtr = &fetched;
  ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
  // The rowset asks for 3 rows and the limit allows 2. The driver is called exactly twice, so the
  // end is known from the limit and not from a further call.
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(stmt->calls("fetchRow"), 2);
  EXPECT_EQ(stmt->SQLFetch(), SQL_NO_DATA);
  EXPECT_EQ(stmt->calls("fetchRow"), 2);
}

// Rows whose value the bound buffer cannot take: the row is in error, its records become
// warnings while any row succeeds, and SQLExtendedFetch puts 01S01 before them.
TEST_F(Fetch, RowErrorsOfARowset) {
  struct Case {
    std::vector<TestRow> rows;
    bool extended;
    SQLRETURN rc;
    std::vector<SQLUSMALLINT> statuses;
    std::vector<std::string> states;  // in reading order
    // Tells records that are still errors from those turned into warnings. When all three rows
    // fail there are three records, yet only one counts as an error.
    int errors;                       // records that stay errors
  };
  // Both usable and unusable rows differ in the first column only: "1" converts to an integer, "x"
  // does not and gives 22018.
  const TestRow good = {"1", "a"};
  const TestRow bad = {"x", "b"};
  // In the status lists 0 is SQL_ROW_SUCCESS and 5 is SQL_ROW_ERROR. With rows bad, good, bad,
  // SQLExtendedFetch places one 01S01 before the record of each failed row, which makes four
  // records for two errors.
  const Case cases[] = {
      {{good, bad, good}, false, SQL_SUCCESS_WITH_INFO, {0, 5, 0}, {"22018"}, 0},
      {{bad, bad, bad}, false, SQL_ERROR, {5, 5, 5}, {"22018", "22018", "22018"}, 1},
      {{good, bad, good}, true, SQL_SUCCESS_WITH_INFO, {0, 5, 0}, {"01S01", "22018"}, 0},
      {{bad, good, bad},
       true,
       SQL_SUCCESS_WITH_INFO,
       {5, 0, 5},
       {"01S01", "22018", "01S01", "22018"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extended ? "SQLExtendedFetch " : "SQLFetchScroll ") +
                 std::to_string(c.statuses[0]) + std::to_string(c.statuses[1]) +
                 std::to_string(c.statuses[2]));
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    open(idAndName(), c.rows, Cursor::Driver);
    SQLINTEGER ids[3] = {};
    SQLLEN lengths[3] = {};
    bind(1, SQL_C_LONG, ids, sizeof(SQLINTEGER), lengths);
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    SQLULEN fetched = 0;
    SQLRETURN rc;
    // SQLExtendedFetch receives the row count and the status array as arguments and takes its
    // rowset size from a statement option of its own, so the descriptor fields are set only in the
    // other branch.
    if (c.extended) {
      stmt->m_stmtOptions.rowsetSize = 3;
      rc = stmt->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &fetched, statuses);
    } else {
      setRowsetSize(3);
      stmt->m_ird->m_arrayStatusPtr = statuses;
      stmt->m_ird->m_rowsProcessedPtr = &fetched;
      rc = stmt->SQLFetchScroll(SQL_FETCH_NEXT, 0);
    }
    EXPECT_EQ(rc, c.rc);
    // A row in error still counts as fetched, even when all three fail.
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(statuses, statuses + 3), c.statuses);
    EXPECT_EQ(states(stmt->m_errorList), c.states);
    int errors = 0;
    for (SQLSMALLINT r = 1; r <= stmt->m_errorList.recordCount(); ++r) {
      BaseError* record = stmt->m_errorList.getErrorAtPos(r);
      if (!record->isWarning()) ++errors;
      // Each record names its row.
      SQLLEN row = 0;
      // Row numbers in the diagnostics count from 1 within the rowset, hence the subtraction when
      // the status array is indexed. The 01S01 records must carry the number too.
      ASSERT_EQ(stmt->m_errorList.SQLGetDiagField(r, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
                SQL_SUCCESS);
      EXPECT_EQ(c.statuses[static_cast<std::size_t>(row - 1)], SQL_ROW_ERROR);
    }
    EXPECT_EQ(errors, c.errors);
    // The good rows are delivered.
    for (int i = 0; i < 3; ++i) {
      if (c.statuses[i] == 0) {
        EXPECT_EQ(ids[i], 1);
      }
    }
  }
}

TEST_F(Fetch, StillExecutingInTheMiddleOfARowsetResumesAtTheSameRow) {
  for (Cursor cursor : {Cursor::ForwardOnly, Cursor::Driver}) {
    SCOPED_TRACE(cursorName(cursor));
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    open(idAndName(), numberedRows(5), cursor);
    // The cursor kind decides which driver call delivers a row, so the delay has to be attached to
    // that call.
    const std::string hook = cursor == Cursor::ForwardOnly ? "fetchRow" : "fetchRandomRow";
    // The third row's fetch is still executing twice.
    stmt->onHook(hook, [this, hook]() {
      // The delay is armed only once, after two rows have been asked for. Its value 2 matches the
      // two SQL_STILL_EXECUTING returns expected below.
      if (stmt->calls(hook) == 2) stmt->script().pending[hook] = 2;
    });
    // Set up once and not refilled between the calls: rows 1 and 2, delivered before the
    // interruption, must still be in place when the third call completes the rowset.
    SQLINTEGER ids[4] = {};
    SQLLEN lengths[4] = {};
    SQLUSMALLINT statuses[4] = {};
    SQLULEN fetched = 0;
    setRowsetSize(4);
    bind(1, SQL_C_LONG, ids, sizeof(SQLINTEGER), lengths);
    stmt->m_ird->m_arrayStatusPtr = statuses;
    stmt->m_ird->m_rowsProcessedPtr = &fetched;
    EXPECT_EQ(stmt->SQLFetch(), SQL_STILL_EXECUTING);
    EXPECT_EQ(stmt->SQLFetch(), SQL_STILL_EXECUTING);
    ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS);
    // No step may be left waiting for resumption, or the next fetch would continue this one.
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    EXPECT_EQ(fetched, 4u);
    for (int i = 0; i < 4; ++i) {
      // Ids 1 to 4 in order show that resuming neither skipped the interrupted row nor fetched an
      // earlier one again.
      EXPECT_EQ(ids[i], i + 1);
      EXPECT_EQ(statuses[i], SQL_ROW_SUCCESS);
    }
    // The statement is used again in the next round, so the hook is taken off before then.
    stmt->onHook(hook, nullptr);
  }
}

// What the checks before a fetch and the cursor's kind refuse.
TEST_F(Fetch, RefusedFetches) {
  struct Case {
    const char* name;
    Cursor cursor;
    // Runs after the result is open and just before the fetch, so it can spoil one single
    // condition.
    std::function<void()> arrange;
    SQLSMALLINT orientation;
    const char* state;
  };
  // The arranging functions bind these by reference, so they are declared outside the cases and
  // outlive every fetch.
  SQLINTEGER buffer[4] = {};
  SQLLEN lengths[4] = {};
  // Each case breaks one rule. The result has two columns, so a binding of column 3 lies beyond
  // it; column 0 is the bookmark and needs bookmarks switched on; an integer column cannot be
  // delivered as a date.
  const Case cases[] = {
      {"scroll forward-only", Cursor::ForwardOnly, [] {}, SQL_FETCH_FIRST, "HY106"},
      {"keyset below the rowset", Cursor::Driver,
       [this] {
         // A keyset of 2 is smaller than the rowset of 3. Size 0, which the loop sets for the
         // other cases, is not refused.
         stmt->m_stmtOptions.keysetSize = 2;
         setRowsetSize(3);
       },
       SQL_FETCH_NEXT, "HY107"},
      {"bookmark fetch without bookmarks", Cursor::Driver, [] {}, SQL_FETCH_BOOKMARK, "HY106"},
      {"bookmark fetch without a bookmark pointer", Cursor::Driver,
       [this] {
         // Both settings are needed to get past the HY106 of the case before; what remains wrong
         // is that no bookmark pointer has been set.
         stmt->m_stmtOptions.useBookmarks = SQL_UB_VARIABLE;
         conn.m_keysetCursorMask |= 0x400000;
       },
       SQL_FETCH_BOOKMARK, "HY111"},
      {"bound beyond the result", Cursor::ForwardOnly,
       [&] { bind(3, SQL_C_LONG, buffer, 4, lengths); }, SQL_FETCH_NEXT, "07009"},
      {"bound bookmark without bookmarks", Cursor::Driver,
       [&] { bind(0, SQL_C_LONG, buffer, 4, lengths); }, SQL_FETCH_NEXT, "07009"},
      {"a C type the column cannot take", Cursor::ForwardOnly,
       [&] { bind(1, SQL_C_TYPE_DATE, buffer, 6, lengths); }, SQL_FETCH_NEXT, "07006"},
      {"no result", Cursor::ForwardOnly, [this] { stmt->m_state = BaseStmtExecuted; },
       SQL_FETCH_NEXT, "24000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    // Bindings and options are cleared explicitly, because a leftover column 3 or keyset size
    // would make a later case fail with the wrong state.
    ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
    stmt->m_stmtOptions.useBookmarks = SQL_UB_OFF;
    stmt->m_stmtOptions.keysetSize = 0;
    setRowsetSize(1);
    open(idAndName(), numberedRows(3), c.cursor);
    c.arrange();
    EXPECT_EQ(stmt->SQLFetchScroll(c.orientation, 1), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), c.state);
    // The refusal has to come before any row is requested, so the driver's position is not
    // disturbed.
    EXPECT_EQ(stmt->calls("fetchRow") + stmt->calls("fetchRandomRow"), 0);
    // A refused binding is refused again by the next fetch.
    if (std::string(c.state) == "07006") {
      EXPECT_EQ(stmt->SQLFetch(), SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "07006");
    }
  }
  // One of the cases sets this bit on the connection and not on the statement, so it is cleared
  // once after the loop.
  conn.m_keysetCursorMask &= ~0x400000u;
}

// Bookmarks that are row numbers: the bound bookmark column, SQLGetData of column 0 and the
// bookmark fetch, for SQLFetchScroll (the bookmark plus the offset) and SQLExtendedFetch (the
// offset alone).
TEST_F(Fetch, BookmarksAreRowNumbers) {
  conn.m_keysetCursorMask |= 0x400000;
  open(idAndName(), numberedRows(10), Cursor::Driver);
  stmt->m_stmtOptions.useBookmarks = SQL_UB_VARIABLE;
  std::uint32_t marks[2] = {};
  SQLLEN markLengths[2] = {};
  SQLINTEGER ids[2] = {};
  SQLLEN idLengths[2] = {};
  setRowsetSize(2);
  bind(0, SQL_C_ULONG, marks, 4, markLengths);
  bind(1, SQL_C_LONG, ids, 4, idLengths);
  // The rowset starts at row 4 and has two rows, so the bound bookmark column reads 4 and 5.
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 4), SQL_SUCCESS);
  EXPECT_EQ(marks[0], 4u);
  EXPECT_EQ(marks[1], 5u);
  std::uint32_t bookmark = 7;
  stmt->m_stmtOptions.fetchBookmarkPtr = &bookmark;
  // Bookmark 7 plus offset -2 gives row 5.
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_BOOKMARK, -2), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(marks[0], 5u);
  setRowsetSize(1);
  std::uint32_t read = 0;
  // With offset 0 the fetch lands on the bookmarked row itself, and column 0 read through
  // SQLGetData gives the same number 7.
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_BOOKMARK, 0), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLGetData(0, SQL_C_ULONG, &read, 4, nullptr), SQL_SUCCESS);
  EXPECT_EQ(read, 7u);
  stmt->m_stmtOptions.rowsetSize = 1;
  SQLULEN count = 0;
  SQLUSMALLINT status = 99;
  // The bookmark pointer still refers to 7. If it were added, the fetch would reach row 10, which
  // exists, so the id 3 is what shows that the offset alone counts.
  ASSERT_EQ(stmt->SQLExtendedFetch(SQL_FETCH_BOOKMARK, 3, &count, &status), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(status, SQL_ROW_SUCCESS);
  conn.m_keysetCursorMask &= ~0x400000u;
}

// A catalog result is fetched from its head, forward and by scrolling, with the catalog-name
// column NULL under WorkArounds 0x2.
class CatalogFetch : public CatalogTest {};

TEST_F(CatalogFetch, TheRowsOfSQLTablesAreFetchedAndScrolled) {
  // The view stands between the two tables on purpose: SQLTables orders by table type first, so
  // the expected order T1, T3, T2 differs from the order supplied here.
  stmt->tablesRows = rowsOf({{"sales", "S1", "T1", "TABLE", "~"},
                             {"sales", "S1", "T2", "VIEW", "~"},
                             {"sales", "S2", "T3", "TABLE", "~"}});
  for (std::uint32_t workArounds : {0u, 0x2u}) {
    SCOPED_TRACE("WorkArounds " + std::to_string(workArounds));
    conn.m_workArounds = workArounds;
    // Set before the result is created, since the absolute and last fetches further down need a
    // scrollable cursor.
    stmt->m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
    ASSERT_EQ(stmt->SQLTables(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    // Whatever SQLTables asked of the driver is dropped from the log, so the zero count at the end
    // speaks for the fetches alone.
    stmt->clearLog();
    char name[32];
    SQLLEN length = 0;
    std::vector<std::string> names;
    // Any return but plain success ends the loop. An early stop is still noticed, because the
    // collected names are compared afterwards.
    while (stmt->SQLFetch() == SQL_SUCCESS) {
      ASSERT_EQ(stmt->SQLGetData(3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
      // The name is copied before the buffer is reused for the catalog column.
      names.push_back(name);
      ASSERT_EQ(stmt->SQLGetData(1, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
      if (workArounds != 0) {
        // A NULL is reported through the length only, so the buffer's text is not looked at here.
        EXPECT_EQ(length, SQL_NULL_DATA);
      } else {
        EXPECT_STREQ(name, "sales");
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "T3", "T2"}));
    // The loop above ran past the end; an absolute fetch must bring the cursor back into the
    // result.
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
    ASSERT_EQ(stmt->SQLGetData(3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, "T3");
    ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
    ASSERT_EQ(stmt->SQLGetData(3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, "T2");
    // Row 4 lies just behind the three rows.
    EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 4), SQL_NO_DATA);
    // The rows come from the result's head, not from the driver.
    EXPECT_EQ(stmt->calls("fetchRow") + stmt->calls("getData") + stmt->calls("fetchRandomRow"), 0);
    // The cursor must be closed before the next round calls SQLTables on the same statement.
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
  conn.m_workArounds = 0;
}

}  // namespace

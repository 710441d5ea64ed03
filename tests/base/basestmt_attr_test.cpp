// Statement attributes: every attribute's default, its values and maxima read back in their
// ODBC width, the cursor-type and concurrency changes to what the driver offers, the ODBC 2
// scroll options, bookmarks, and the row number and bookmark of the current row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "desc_fixture.h"

namespace {

constexpr unsigned char kCanary = 0xA5;

// The bytes of an 8-byte value.
std::vector<unsigned char> bytesOf(SQLULEN value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

SQLPOINTER asPointer(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

class Attributes : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // The driver's maxima and capabilities (as a driver sets them at logon).
    conn.m_maxLengthLimit = 1000;
    conn.m_queryTimeoutLimit = 60;
    conn.m_maxRowsetSize = 50;
    conn.m_flags2 |= BaseConnFlags2::QueryTimeout | BaseConnFlags2::AsyncExecution;
  }

  // The concurrencies (SQL_SCROLL_CONCURRENCY) and cursors (SQL_SCROLL_OPTIONS) the driver
  // offers, answered ahead of the test driver's own table.
  void offer(std::uint32_t concurrencies, std::uint32_t scrolling) {
    m_entries[0] = baseInfoNumber32(SQL_SCROLL_CONCURRENCY, concurrencies);
    m_entries[1] = baseInfoNumber32(SQL_SCROLL_OPTIONS, scrolling);
    m_table = {2, &testDriverInfoTable(), m_entries};
    conn.m_infoTable = &m_table;
  }

  // Reads the attribute into an 8-byte buffer filled with canary bytes, asserting success and
  // the reported width, and returns the buffer's bytes.
  std::vector<unsigned char> read(SQLINTEGER attribute, TestStatement* statement = nullptr) {
    TestStatement* on = statement != nullptr ? statement : stmt;
    std::vector<unsigned char> buffer(sizeof(SQLULEN), kCanary);
    SQLINTEGER width = -1;
    EXPECT_EQ(on->SQLGetStmtAttr(attribute, buffer.data(), 0, &width), SQL_SUCCESS)
        << attribute << " " << firstState(on->m_errorList);
    EXPECT_EQ(width, static_cast<SQLINTEGER>(sizeof(SQLULEN))) << attribute;
    return buffer;
  }
  SQLULEN value(SQLINTEGER attribute) {
    std::vector<unsigned char> bytes = read(attribute);
    SQLULEN result = 0;
    std::memcpy(&result, bytes.data(), sizeof result);
    return result;
  }
  // Sets the attribute; the SQLSTATEs posted ("" for none).
  std::string set(SQLINTEGER attribute, SQLULEN number, SQLRETURN expected) {
    EXPECT_EQ(stmt->SQLSetStmtAttr(attribute, asPointer(number), 0), expected) << attribute;
    return firstState(stmt->m_errorList);
  }

 private:
  BaseInfoEntry m_entries[2] = {};
  BaseInfoTable m_table = {};
};

TEST_F(Attributes, EveryAttributeReadsBackInItsFullWidth) {
  // Pointers with bits above the low four bytes, and a number that needs them too.
  SQLUSMALLINT statuses[4] = {};
  SQLULEN counts[2] = {};
  SQLLEN offsets[2] = {};
  const auto pointer = [](const void* p) { return reinterpret_cast<SQLULEN>(p); };
  ASSERT_GT(pointer(statuses) >> 32, 0u);
  constexpr SQLULEN kWide = 0x100000005ull;
  // A scrollable cursor, so that the bookmark attributes exist.
  conn.m_staticCursorMask = 0x400000;

  struct Case {
    SQLINTEGER attribute;
    SQLULEN initial;  // the default of a new statement
    SQLULEN set;
    SQLRETURN rc;
    SQLULEN stored;
    const char* state;
  };
  const Case cases[] = {
      {SQL_ATTR_QUERY_TIMEOUT, 0, 60, SQL_SUCCESS, 60, ""},
      {SQL_ATTR_QUERY_TIMEOUT, 60, 61, SQL_SUCCESS_WITH_INFO, 60, "01S02"},
      {SQL_ATTR_MAX_ROWS, 0, kWide, SQL_SUCCESS, kWide, ""},
      {SQL_ATTR_NOSCAN, SQL_NOSCAN_OFF, SQL_NOSCAN_ON, SQL_SUCCESS, SQL_NOSCAN_ON, ""},
      {SQL_ATTR_MAX_LENGTH, 0, 1000, SQL_SUCCESS, 1000, ""},
      {SQL_ATTR_MAX_LENGTH, 1000, 1001, SQL_SUCCESS_WITH_INFO, 1000, "01S02"},
      {SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, SQL_ASYNC_ENABLE_ON, SQL_SUCCESS,
       SQL_ASYNC_ENABLE_ON, ""},
      {SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, kWide, SQL_SUCCESS, kWide, ""},
      {SQL_KEYSET_SIZE, 0, 100, SQL_SUCCESS_WITH_INFO, 0, "01S02"},
      {SQL_ROWSET_SIZE, 1, 50, SQL_SUCCESS, 50, ""},
      {SQL_ROWSET_SIZE, 50, 51, SQL_SUCCESS_WITH_INFO, 50, "01S02"},
      {SQL_SIMULATE_CURSOR, SQL_SC_NON_UNIQUE, SQL_SC_UNIQUE, SQL_SUCCESS_WITH_INFO,
       SQL_SC_NON_UNIQUE, "01S02"},
      {SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON, SQL_RD_OFF, SQL_SUCCESS, SQL_RD_OFF, ""},
      {SQL_ATTR_FETCH_BOOKMARK_PTR, 0, pointer(offsets), SQL_SUCCESS, pointer(offsets), ""},
      {SQL_ATTR_PARAM_BIND_OFFSET_PTR, 0, pointer(offsets + 1), SQL_SUCCESS, pointer(offsets + 1),
       ""},
      {SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, kWide, SQL_SUCCESS, kWide, ""},
      {SQL_ATTR_PARAM_OPERATION_PTR, 0, pointer(statuses), SQL_SUCCESS, pointer(statuses), ""},
      {SQL_ATTR_PARAM_STATUS_PTR, 0, pointer(statuses + 1), SQL_SUCCESS, pointer(statuses + 1), ""},
      {SQL_ATTR_PARAMS_PROCESSED_PTR, 0, pointer(counts), SQL_SUCCESS, pointer(counts), ""},
      {SQL_ATTR_PARAMSET_SIZE, 1, 0xFFFF, SQL_SUCCESS, 0xFFFF, ""},
      {SQL_ATTR_PARAMSET_SIZE, 0xFFFF, 0x10000, SQL_SUCCESS_WITH_INFO, 0xFFFF, "01S02"},
      {SQL_ATTR_ROW_BIND_OFFSET_PTR, 0, pointer(offsets), SQL_SUCCESS, pointer(offsets), ""},
      {SQL_ATTR_ROW_OPERATION_PTR, 0, pointer(statuses + 2), SQL_SUCCESS, pointer(statuses + 2),
       ""},
      {SQL_ATTR_ROW_STATUS_PTR, 0, pointer(statuses + 3), SQL_SUCCESS, pointer(statuses + 3), ""},
      {SQL_ATTR_ROWS_FETCHED_PTR, 0, pointer(counts + 1), SQL_SUCCESS, pointer(counts + 1), ""},
      {SQL_ATTR_ROW_ARRAY_SIZE, 1, 50, SQL_SUCCESS, 50, ""},
      {SQL_ATTR_ROW_ARRAY_SIZE, 50, 51, SQL_SUCCESS_WITH_INFO, 50, "01S02"},
      {SQL_ATTR_METADATA_ID, SQL_FALSE, SQL_TRUE, SQL_SUCCESS, SQL_TRUE, ""},
  };
  TestStatement* fresh = newStatement();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << c.attribute << " set " << c.set);
    std::vector<unsigned char> before = read(c.attribute);
    // The first row of an attribute starts from its default; a later row of the same attribute
    // from what the row before stored.
    EXPECT_EQ(before, bytesOf(c.initial));
    EXPECT_EQ(set(c.attribute, c.set, c.rc), c.state);
    EXPECT_EQ(read(c.attribute), bytesOf(c.stored));
  }
  // The other statement kept its own values.
  EXPECT_EQ(read(SQL_ATTR_MAX_ROWS, fresh), bytesOf(0));
  EXPECT_EQ(read(SQL_ATTR_ROW_STATUS_PTR, fresh), bytesOf(0));
  // The descriptor handles are pointers too.
  EXPECT_EQ(read(SQL_ATTR_APP_ROW_DESC), bytesOf(pointer(stmt->m_implicitArd)));
  EXPECT_EQ(read(SQL_ATTR_APP_PARAM_DESC), bytesOf(pointer(stmt->m_implicitApd)));
  EXPECT_EQ(read(SQL_ATTR_IMP_ROW_DESC), bytesOf(pointer(stmt->m_ird)));
  EXPECT_EQ(read(SQL_ATTR_IMP_PARAM_DESC), bytesOf(pointer(stmt->m_ipd)));
  // The cursor attributes were set: a prepare will clear the mark.
  EXPECT_NE(stmt->m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet, 0u);
  EXPECT_EQ(fresh->m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet, 0u);
}

TEST_F(Attributes, AttributesTheDriverDoesNotTakeAreRefusedBothWays) {
  SQLULEN untouched = 7;
  // ENABLE_AUTO_IPD, the ODBC 3 cursor attributes, the framework's row count (set only), and
  // the read-only row number and bookmark (without a cursor they need).
  for (SQLINTEGER attribute :
       {SQL_ATTR_ENABLE_AUTO_IPD, SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_CURSOR_SENSITIVITY, 1047,
        SQL_ATTR_ROW_NUMBER, SQL_GET_BOOKMARK}) {
    SCOPED_TRACE(attribute);
    // 1047 counts the rows of an open result, which there is not.
    EXPECT_EQ(set(attribute, 1, SQL_ERROR), attribute == 1047 ? "24000" : "HYC00");
    if (attribute == SQL_ATTR_ROW_NUMBER || attribute == SQL_GET_BOOKMARK) continue;
    EXPECT_EQ(stmt->SQLGetStmtAttr(attribute, &untouched, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
    EXPECT_EQ(untouched, 7u);
  }
  // Query timeouts and asynchronous execution only where the driver offers them; a driver
  // whose asynchronous execution is per connection refuses the statement attribute.
  conn.m_flags2 &= ~BaseConnFlags2::QueryTimeout;
  EXPECT_EQ(set(SQL_ATTR_QUERY_TIMEOUT, 5, SQL_ERROR), "HYC00");
  EXPECT_EQ(stmt->SQLGetStmtAttr(SQL_ATTR_QUERY_TIMEOUT, &untouched, 0, nullptr), SQL_ERROR);
  conn.m_flags2 =
      (conn.m_flags2 & ~BaseConnFlags2::AsyncExecution) | BaseConnFlags2::AsyncConnectionOnly;
  EXPECT_EQ(set(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ERROR), "HYC00");
  EXPECT_EQ(stmt->SQLGetStmtAttr(SQL_ATTR_ASYNC_ENABLE, &untouched, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(untouched, 7u);
  EXPECT_EQ(stmt->m_stmtOptions.flags & BaseStmtOptions::AsyncEnable, 0u);
  // Implementation descriptors are not the application's to set.
  EXPECT_EQ(set(SQL_ATTR_IMP_PARAM_DESC, reinterpret_cast<SQLULEN>(stmt->m_ipd), SQL_ERROR),
            "HY017");
}

TEST_F(Attributes, ConcurrencyBecomesTheNearestTheDriverOffers) {
  constexpr std::uint32_t RO = SQL_SCCO_READ_ONLY;
  constexpr std::uint32_t LOCK = SQL_SCCO_LOCK;
  constexpr std::uint32_t ROWVER = SQL_SCCO_OPT_ROWVER;
  constexpr std::uint32_t VALUES = SQL_SCCO_OPT_VALUES;
  struct Case {
    std::uint32_t offered;
    SQLULEN requested;
    SQLULEN stored;
    bool changed;
  };
  const Case cases[] = {
      {RO | LOCK, SQL_CONCUR_LOCK, SQL_CONCUR_LOCK, false},
      {RO | ROWVER | VALUES, SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, true},
      {RO | VALUES, SQL_CONCUR_LOCK, SQL_CONCUR_VALUES, true},
      {RO, SQL_CONCUR_LOCK, SQL_CONCUR_READ_ONLY, true},
      {RO | ROWVER, SQL_CONCUR_ROWVER, SQL_CONCUR_ROWVER, false},
      {RO | LOCK | VALUES, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES, true},
      {RO | LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_READ_ONLY, true},
      {RO | VALUES, SQL_CONCUR_VALUES, SQL_CONCUR_VALUES, false},
      {RO | LOCK | ROWVER, SQL_CONCUR_VALUES, SQL_CONCUR_ROWVER, true},
      {RO | LOCK, SQL_CONCUR_VALUES, SQL_CONCUR_READ_ONLY, true},
      // Read only is never changed, even where the driver does not list it.
      {LOCK, SQL_CONCUR_READ_ONLY, SQL_CONCUR_READ_ONLY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offered " << c.offered << " requested " << c.requested);
    offer(c.offered, SQL_SO_FORWARD_ONLY);
    stmt->m_stmtOptions.flags &= ~BaseStmtOptions::CursorAttrsSet;
    EXPECT_EQ(
        set(SQL_ATTR_CONCURRENCY, c.requested, c.changed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS),
        c.changed ? "01S02" : "");
    EXPECT_EQ(read(SQL_ATTR_CONCURRENCY), bytesOf(c.stored));
    EXPECT_NE(stmt->m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet, 0u);
  }
  // A value that is no concurrency at all is refused and changes nothing.
  for (SQLULEN bad : {SQLULEN{0}, SQLULEN{5}, SQLULEN{0x100000002ull}}) {
    EXPECT_EQ(set(SQL_ATTR_CONCURRENCY, bad, SQL_ERROR), "HY024");
    EXPECT_EQ(read(SQL_ATTR_CONCURRENCY), bytesOf(SQL_CONCUR_READ_ONLY));
  }
}

TEST_F(Attributes, CursorTypeBecomesTheNearestTheDriverOffers) {
  constexpr std::uint32_t FWD = SQL_SO_FORWARD_ONLY;
  constexpr std::uint32_t KEYSET = SQL_SO_KEYSET_DRIVEN;
  constexpr std::uint32_t DYNAMIC = SQL_SO_DYNAMIC;
  constexpr std::uint32_t MIXED = SQL_SO_MIXED;
  constexpr std::uint32_t STATIC = SQL_SO_STATIC;
  struct Case {
    std::uint32_t offered;
    bool staticToKeyset;
    SQLULEN requested;
    SQLULEN stored;
    bool changed;
  };
  const Case cases[] = {
      {FWD | DYNAMIC, false, SQL_CURSOR_DYNAMIC, SQL_CURSOR_DYNAMIC, false},
      {FWD | MIXED, false, SQL_CURSOR_DYNAMIC, SQL_CURSOR_DYNAMIC, false},
      {FWD | KEYSET | STATIC, false, SQL_CURSOR_DYNAMIC, SQL_CURSOR_KEYSET_DRIVEN, true},
      {FWD | STATIC, false, SQL_CURSOR_DYNAMIC, SQL_CURSOR_STATIC, true},
      {FWD, false, SQL_CURSOR_DYNAMIC, SQL_CURSOR_FORWARD_ONLY, true},
      {FWD | KEYSET, false, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_KEYSET_DRIVEN, false},
      {FWD | DYNAMIC | STATIC, false, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_STATIC, true},
      {FWD | DYNAMIC, false, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_FORWARD_ONLY, true},
      {FWD | STATIC, false, SQL_CURSOR_STATIC, SQL_CURSOR_STATIC, false},
      {FWD | KEYSET, false, SQL_CURSOR_STATIC, SQL_CURSOR_FORWARD_ONLY, true},
      {FWD | KEYSET, true, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, true},
      {FWD | DYNAMIC, true, SQL_CURSOR_STATIC, SQL_CURSOR_FORWARD_ONLY, true},
      // Forward only is never changed.
      {STATIC, false, SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offered " << c.offered << " requested " << c.requested
                                    << " static to keyset " << c.staticToKeyset);
    offer(SQL_SCCO_READ_ONLY, c.offered);
    if (c.staticToKeyset) {
      conn.m_flags2 |= BaseConnFlags2::StaticToKeyset;
    } else {
      conn.m_flags2 &= ~BaseConnFlags2::StaticToKeyset;
    }
    EXPECT_EQ(
        set(SQL_ATTR_CURSOR_TYPE, c.requested, c.changed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS),
        c.changed ? "01S02" : "");
    EXPECT_EQ(read(SQL_ATTR_CURSOR_TYPE), bytesOf(c.stored));
  }
  EXPECT_EQ(set(SQL_ATTR_CURSOR_TYPE, 4, SQL_ERROR), "HY024");
  EXPECT_EQ(read(SQL_ATTR_CURSOR_TYPE), bytesOf(SQL_CURSOR_FORWARD_ONLY));

  // Set for the whole connection: every statement takes the value the driver offers.
  offer(SQL_SCCO_READ_ONLY, FWD | STATIC);
  CurrentList current(&conn);
  ASSERT_EQ(conn.setConnectOption(SQL_ATTR_CURSOR_TYPE, asPointer(SQL_CURSOR_DYNAMIC), 0),
            NxSuccess);
  EXPECT_EQ(read(SQL_ATTR_CURSOR_TYPE), bytesOf(SQL_CURSOR_STATIC));
  EXPECT_EQ(states(current.list), (std::vector<std::string>{"01S02"}));
  // Statements made later too; a value that is no cursor type reaches none.
  EXPECT_EQ(read(SQL_ATTR_CURSOR_TYPE, newStatement()), bytesOf(SQL_CURSOR_STATIC));
  EXPECT_EQ(conn.setConnectOption(SQL_ATTR_CURSOR_TYPE, asPointer(7), 0), NxFailure);
  EXPECT_EQ(read(SQL_ATTR_CURSOR_TYPE, newStatement()), bytesOf(SQL_CURSOR_STATIC));
}

TEST_F(Attributes, ScrollOptionsTakeOnlyWhatTheDriverOffers) {
  offer(SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_ROWVER,
        SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_MIXED | SQL_SO_STATIC);
  struct Case {
    SQLUSMALLINT concurrency;
    SQLLEN keysetSize;
    SQLUSMALLINT rowsetSize;
    bool accepted;
    SQLULEN cursorType;
    SQLULEN keyset;  // the keyset size kept
  };
  const Case cases[] = {
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 10, true, SQL_CURSOR_STATIC, 0},
      {SQL_CONCUR_READ_ONLY, 1, 10, false, 0, 0},
      {SQL_CONCUR_ROWVER, SQL_SCROLL_FORWARD_ONLY, 1, true, SQL_CURSOR_FORWARD_ONLY, 0},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, 20, true, SQL_CURSOR_KEYSET_DRIVEN, 0},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_DYNAMIC, 5, false, 0, 0},
      {SQL_CONCUR_READ_ONLY, 2, 3, true, SQL_CURSOR_KEYSET_DRIVEN, 2},
      {SQL_CONCUR_READ_ONLY, -4, 5, false, 0, 0},
      {SQL_CONCUR_LOCK, SQL_SCROLL_FORWARD_ONLY, 5, false, 0, 0},
      {SQL_CONCUR_VALUES, SQL_SCROLL_FORWARD_ONLY, 5, false, 0, 0},
      {0, SQL_SCROLL_FORWARD_ONLY, 5, false, 0, 0},
      {5, SQL_SCROLL_FORWARD_ONLY, 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.concurrency << " " << c.keysetSize);
    // A refusal leaves what the last accepted call set.
    const BaseStmtOptions before = stmt->m_stmtOptions;
    const SQLULEN arrayBefore = stmt->m_ard.load()->m_arraySize;
    stmt->m_stmtOptions.flags &= ~BaseStmtOptions::CursorAttrsSet;
    EXPECT_EQ(stmt->SQLSetScrollOptions(c.concurrency, c.keysetSize, c.rowsetSize),
              c.accepted ? SQL_SUCCESS : SQL_ERROR);
    if (!c.accepted) {
      EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
      EXPECT_EQ(stmt->m_stmtOptions.cursorType, before.cursorType);
      EXPECT_EQ(stmt->m_stmtOptions.concurrency, before.concurrency);
      EXPECT_EQ(stmt->m_stmtOptions.rowsetSize, before.rowsetSize);
      EXPECT_EQ(stmt->m_ard.load()->m_arraySize, arrayBefore);
      continue;
    }
    EXPECT_EQ(value(SQL_ATTR_CONCURRENCY), c.concurrency);
    EXPECT_EQ(value(SQL_ATTR_CURSOR_TYPE), c.cursorType);
    EXPECT_EQ(value(SQL_KEYSET_SIZE), c.keyset);
    EXPECT_EQ(value(SQL_ROWSET_SIZE), c.rowsetSize);
    EXPECT_EQ(value(SQL_ATTR_ROW_ARRAY_SIZE), c.rowsetSize);
    EXPECT_NE(stmt->m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet, 0u);
  }
}

TEST_F(Attributes, BookmarksNeedACursorThatHasThem) {
  // Only the static cursor has bookmarks (the framework's row numbers).
  conn.m_staticCursorMask = 0x400000;
  EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_SUCCESS_WITH_INFO), "01S02");
  EXPECT_EQ(read(SQL_ATTR_USE_BOOKMARKS), bytesOf(SQL_UB_OFF));
  stmt->m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
  EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_SUCCESS), "");
  EXPECT_EQ(read(SQL_ATTR_USE_BOOKMARKS), bytesOf(SQL_UB_VARIABLE));
  // A value that is no setting at all keeps the current one.
  EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, 3, SQL_SUCCESS_WITH_INFO), "01S02");
  EXPECT_EQ(read(SQL_ATTR_USE_BOOKMARKS), bytesOf(SQL_UB_VARIABLE));
  EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF, SQL_SUCCESS), "");
  EXPECT_EQ(read(SQL_ATTR_USE_BOOKMARKS), bytesOf(SQL_UB_OFF));
  // A driver without scrollable cursors has no bookmark attributes.
  conn.m_staticCursorMask = 0;
  EXPECT_EQ(set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON, SQL_ERROR), "HYC00");
  EXPECT_EQ(set(SQL_ATTR_FETCH_BOOKMARK_PTR, 0, SQL_ERROR), "HYC00");
}

TEST_F(Attributes, RowNumberAndBookmarkAreThoseOfTheCurrentRow) {
  conn.m_staticCursorMask = 0x400000;
  stmt->m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
  SQLULEN number = 7;
  // No open cursor, or one not on a rowset: 24000 for both, nothing written.
  for (SQLINTEGER attribute : {SQL_ATTR_ROW_NUMBER, SQL_GET_BOOKMARK}) {
    EXPECT_EQ(stmt->SQLGetStmtAttr(attribute, &number, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), "24000");
  }
  stmt->m_state = BaseStmtResultOpen;
  for (SQLULEN first : {SQLULEN{0}, ~SQLULEN{0}}) {
    stmt->m_rowsetFirstRow = first;
    EXPECT_EQ(stmt->SQLGetStmtAttr(SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), "24000");
  }
  EXPECT_EQ(number, 7u);
  // The third row of the second rowset of ten.
  stmt->m_rowsetFirstRow = 11;
  stmt->m_rowInRowset = 2;
  ASSERT_EQ(stmt->m_ird->reserveRowStatus(10), NxSuccess);
  EXPECT_EQ(read(SQL_ATTR_ROW_NUMBER), bytesOf(13));
  // The bookmark needs bookmarks switched on; then it is the row number, 8 bytes wide.
  EXPECT_EQ(stmt->SQLGetStmtAttr(SQL_GET_BOOKMARK, &number, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY011");
  stmt->m_stmtOptions.useBookmarks = SQL_UB_VARIABLE;
  EXPECT_EQ(read(SQL_GET_BOOKMARK), bytesOf(13));
  // A row that is deleted, missing or failed is no current row; an updated one is.
  struct Case {
    std::uint16_t status;
    bool usable;
  };
  for (const Case& c : {Case{SQL_ROW_DELETED, false}, Case{SQL_ROW_NOROW, false},
                        Case{SQL_ROW_ERROR, false}, Case{SQL_ROW_UPDATED, true}}) {
    SCOPED_TRACE(c.status);
    stmt->m_ird->m_rowStatus[2] = c.status;
    for (SQLINTEGER attribute : {SQL_ATTR_ROW_NUMBER, SQL_GET_BOOKMARK}) {
      if (c.usable) {
        EXPECT_EQ(read(attribute), bytesOf(13));
        continue;
      }
      EXPECT_EQ(stmt->SQLGetStmtAttr(attribute, &number, 0, nullptr), SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "HY109");
    }
  }
}

TEST_F(Attributes, AnExtendedFetchsRowStatusArrayStandsInForTheRowArrays) {
  SQLUSMALLINT mine[2] = {};
  SQLUSMALLINT odbc2[2] = {};
  ASSERT_EQ(set(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(mine), SQL_SUCCESS), "");
  ASSERT_EQ(set(SQL_ATTR_PARAM_STATUS_PTR, reinterpret_cast<SQLULEN>(mine + 1), SQL_SUCCESS), "");
  stmt->m_odbc2RowStatus = odbc2;
  stmt->m_flags1 |= BaseStmtFlags1::Odbc2RowStatus;
  EXPECT_EQ(value(SQL_ATTR_ROW_STATUS_PTR), reinterpret_cast<SQLULEN>(odbc2));
  EXPECT_EQ(value(SQL_ATTR_ROW_OPERATION_PTR), reinterpret_cast<SQLULEN>(odbc2));
  EXPECT_EQ(value(SQL_ATTR_PARAM_STATUS_PTR), reinterpret_cast<SQLULEN>(mine + 1));
  stmt->m_flags1 &= ~BaseStmtFlags1::Odbc2RowStatus;
  EXPECT_EQ(value(SQL_ATTR_ROW_STATUS_PTR), reinterpret_cast<SQLULEN>(mine));
  EXPECT_EQ(value(SQL_ATTR_ROW_OPERATION_PTR), 0u);
}

}  // namespace

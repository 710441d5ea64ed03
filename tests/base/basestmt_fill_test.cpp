// The bound columns that a fetch fills are the bindings as they stand at that fetch: a binding
// changed between two fetches of one result (by SQLBindCol, SQLFreeStmt, the descriptor's own
// fields) and a new result under an unchanged SQL_C_DEFAULT binding are read afresh, and
// nothing is written into a buffer that is no longer bound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fetch_fixture.h"

namespace {

class BoundFill : public FetchTest {
 protected:
  // The first row's bindings: ID as SQL_C_SLONG, NAME as SQL_C_CHAR of 8 bytes.
  void bindBoth() {
    ASSERT_EQ(stmt->SQLBindCol(1, SQL_C_SLONG, &id, 0, &idLength), SQL_SUCCESS);
    ASSERT_EQ(stmt->SQLBindCol(2, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
  }
  void fetch() { ASSERT_EQ(stmt->SQLFetch(), SQL_SUCCESS) << firstState(stmt->m_errorList); }

  SQLINTEGER id = -7;
  SQLLEN idLength = -7;
  char name[8] = {};
  SQLLEN nameLength = -7;
  char other[8] = {};
  SQLLEN otherLength = -7;
};

TEST_F(BoundFill, BindingsChangedBetweenFetchesOfOneResult) {
  struct Case {
    const char* name;
    std::function<void()> change;
    SQLINTEGER id;            // the ID buffer after the second fetch
    std::string nameBuffer;   // the NAME buffer's text after it
    std::string otherBuffer;  // the second buffer's text after it
    SQLLEN otherLength;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [] {}, 2, "r2", "", -7},
      {"ID bound again as text",
       [this] {
         ASSERT_EQ(stmt->SQLBindCol(1, SQL_C_CHAR, other, sizeof other, &otherLength), SQL_SUCCESS);
       },
       1, "r2", "2", 1},
      {"NAME unbound",
       [this] { ASSERT_EQ(stmt->SQLBindCol(2, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS); }, 2,
       "r1", "", -7},
      {"NAME's data pointer set in the descriptor",
       [this] {
         BaseAXD* ard = stmt->m_ard.load();
         ASSERT_EQ(ard->SQLSetDescField(2, SQL_DESC_DATA_PTR, other, 0), SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(2, SQL_DESC_OCTET_LENGTH_PTR, &otherLength, 0),
                   SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(2, SQL_DESC_INDICATOR_PTR, &otherLength, 0), SQL_SUCCESS);
       },
       2, "r1", "r2", 2},
      {"ID made text in the descriptor",
       [this] {
         BaseAXD* ard = stmt->m_ard.load();
         ASSERT_EQ(ard->SQLSetDescField(1, SQL_DESC_CONCISE_TYPE,
                                        reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0),
                   SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(1, SQL_DESC_OCTET_LENGTH,
                                        reinterpret_cast<SQLPOINTER>(sizeof other), 0),
                   SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(1, SQL_DESC_OCTET_LENGTH_PTR, &otherLength, 0),
                   SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(1, SQL_DESC_INDICATOR_PTR, &otherLength, 0), SQL_SUCCESS);
         ASSERT_EQ(ard->SQLSetDescField(1, SQL_DESC_DATA_PTR, other, 0), SQL_SUCCESS);
       },
       1, "r2", "2", 1},
      {"everything unbound, then NAME bound to the second buffer",
       [this] {
         ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
         ASSERT_EQ(stmt->SQLBindCol(2, SQL_C_CHAR, other, sizeof other, &otherLength), SQL_SUCCESS);
       },
       1, "r1", "r2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
    std::memset(other, 0, sizeof other);
    otherLength = -7;
    open(idAndName(), numberedRows(3));
    bindBoth();
    fetch();
    ASSERT_EQ(id, 1);
    ASSERT_STREQ(name, "r1");
    c.change();
    fetch();
    EXPECT_EQ(id, c.id);
    EXPECT_STREQ(name, c.nameBuffer.c_str());
    EXPECT_STREQ(other, c.otherBuffer.c_str());
    EXPECT_EQ(otherLength, c.otherLength);
  }
}

// A binding that another statement changes in a descriptor both use is taken up by the next
// fetch of this one, which has not been called in between.
TEST_F(BoundFill, ABindingChangedByAnotherStatementOfASharedDescriptor) {
  BaseAXDWR* shared = newExplicit();
  TestStatement* neighbour = newStatement();
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  ASSERT_EQ(neighbour->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  open(idAndName(), numberedRows(3));
  bindBoth();
  fetch();
  ASSERT_EQ(id, 1);
  fetch();
  ASSERT_EQ(id, 2);
  ASSERT_EQ(neighbour->SQLBindCol(1, SQL_C_CHAR, other, sizeof other, &otherLength), SQL_SUCCESS);
  fetch();
  EXPECT_EQ(id, 2);
  EXPECT_STREQ(other, "3");
  EXPECT_EQ(otherLength, 1);
  EXPECT_STREQ(name, "r3");
}

// SQL_C_DEFAULT stays in the descriptor: the type of the next result decides it.
TEST_F(BoundFill, DefaultCTypeFollowsANewResult) {
  char value[16];
  SQLLEN length = -7;
  ASSERT_EQ(stmt->SQLBindCol(1, SQL_C_DEFAULT, value, sizeof value, &length), SQL_SUCCESS);
  open(idAndName(), numberedRows(2));
  fetch();
  SQLINTEGER asInteger = 0;
  std::memcpy(&asInteger, value, sizeof asInteger);
  EXPECT_EQ(asInteger, 1);
  EXPECT_EQ(length, SQLLEN{sizeof(SQLINTEGER)});
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  open({{"CODE", SQL_VARCHAR, 20}, {"NAME", SQL_VARCHAR, 20}}, {{"abc", "x"}});
  std::memset(value, 'z', sizeof value);
  fetch();
  EXPECT_EQ(std::string(value, 4), std::string("abc\0", 4));
  EXPECT_EQ(length, 3);
}

// Under WorkArounds 0x80 an empty text value of a bound column is NULL; a value of a
// fixed-size type, zero included, keeps its size.
TEST_F(BoundFill, EmptyBoundValuesFollowTheWorkArounds) {
  conn.m_workArounds = 0x80;
  open({{"ID", SQL_INTEGER, 10}, {"NAME", SQL_VARCHAR, 20}}, {{"0", ""}, {"5", "a"}});
  bindBoth();
  fetch();
  EXPECT_EQ(id, 0);
  EXPECT_EQ(idLength, SQLLEN{sizeof(SQLINTEGER)});
  EXPECT_EQ(nameLength, SQL_NULL_DATA);
  fetch();
  EXPECT_EQ(id, 5);
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(nameLength, 1);
  conn.m_workArounds = 0;
}

}  // namespace

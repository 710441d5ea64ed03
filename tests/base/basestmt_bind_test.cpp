// Column binding: what SQLBindCol records for every C type, binding and unbinding one column or
// all of them with the highest bound column, the bookmark column, the ODBC 2 date codes and the
// refused arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

// Fixture for tests that bind columns with SQLBindCol and then read what was recorded straight
// from the statement: the records of its row descriptor m_ard, m_highestBoundColumn and the Rebind
// flag. The buffer and the indicator are members, so a bound address stays valid for the whole
// test.
class Binding : public StatementTest {
 protected:
  // The record is dereferenced unchecked, so the number must be one the descriptor already holds.
  // Record 0 is the bookmark column and can be read even while highestRecord() is 0.
  BaseAXDRecord& ardRecord(SQLSMALLINT number) {
    return *static_cast<BaseAXDRecord*>(stmt->m_ard.load()->record(number));
  }
  // ODBC passes an integer attribute in the pointer argument itself, so the version is cast and
  // not pointed to.
  void setOdbc2(bool odbc2) {
    driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3), 0);
  }
  bool rebind() const { return (stmt->m_flags1.load() & BaseStmtFlags1::Rebind) != 0; }

  char buffer[64] = {};
  SQLLEN indicator = 0;
};

TEST_F(Binding, EachCTypeRecordsItsOctetLengthAndIntervalCode) {
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLLEN fixed;  // 0: the application's buffer length
    // The code is the ODBC concise type less its base: 91 to 93 give 1 to 3 for date, time and
    // timestamp, and the interval type 110 (day to second) gives 10.
    SQLSMALLINT code;
  };
  // The fixed lengths are the sizes of the C types, for example 28 for the interval structure: 4
  // for the type, 2 for the sign with 2 of padding, and 20 for the largest union member.
  // SQL_C_NUMERIC and SQL_C_DEFAULT take the application's length.
  const Case cases[] = {
      {"BIT", SQL_C_BIT, 1, 0},
      {"TINYINT", SQL_C_TINYINT, 1, 0},
      {"STINYINT", SQL_C_STINYINT, 1, 0},
      {"UTINYINT", SQL_C_UTINYINT, 1, 0},
      {"SHORT", SQL_C_SHORT, 2, 0},
      {"SSHORT", SQL_C_SSHORT, 2, 0},
      {"USHORT", SQL_C_USHORT, 2, 0},
      {"LONG", SQL_C_LONG, 4, 0},
      {"SLONG", SQL_C_SLONG, 4, 0},
      {"ULONG", SQL_C_ULONG, 4, 0},
      {"FLOAT", SQL_C_FLOAT, 4, 0},
      {"DOUBLE", SQL_C_DOUBLE, 8, 0},
      {"SBIGINT", SQL_C_SBIGINT, 8, 0},
      {"UBIGINT", SQL_C_UBIGINT, 8, 0},
      {"TYPE_DATE", SQL_C_TYPE_DATE, 6, 1},
      {"TYPE_TIME", SQL_C_TYPE_TIME, 6, 2},
      {"TYPE_TIMESTAMP", SQL_C_TYPE_TIMESTAMP, 16, 3},
      {"GUID", SQL_C_GUID, 16, 0},
      {"INTERVAL_YEAR", SQL_C_INTERVAL_YEAR, 28, 1},
      {"INTERVAL_DAY_TO_SECOND", SQL_C_INTERVAL_DAY_TO_SECOND, 28, 10},
      {"INTERVAL_MINUTE_TO_SECOND", SQL_C_INTERVAL_MINUTE_TO_SECOND, 28, 13},
      {"CHAR", SQL_C_CHAR, 0, 0},
      {"WCHAR", SQL_C_WCHAR, 0, 0},
      {"BINARY", SQL_C_BINARY, 0, 0},
      {"NUMERIC", SQL_C_NUMERIC, 0, 0},
      {"DEFAULT", SQL_C_DEFAULT, 0, 0},
      {"ODBC 2 DATE from an ODBC 3 application", SQL_C_DATE, 0, 0},
  };
  for (const Case& c : cases) {
    // Column 2 is bound again without unbinding, so a value left over from the previous length or
    // type would show.
    for (SQLLEN given : {SQLLEN{0}, SQLLEN{100}, SQLLEN{70000}}) {
      SCOPED_TRACE(std::string(c.name) + " with buffer length " + std::to_string(given));
      ASSERT_EQ(stmt->SQLBindCol(2, c.cType, buffer, given, &indicator), SQL_SUCCESS);
      const BaseAXDRecord& record = ardRecord(2);
      const SQLLEN expected = c.fixed != 0 ? c.fixed : given;
      EXPECT_EQ(record.m_type, c.cType);
      EXPECT_EQ(record.m_conciseType, c.cType);
      EXPECT_EQ(record.m_octetLength, expected);
      // The precision holds the low 16 bits of the length: 70000 is recorded as 4464, while
      // m_octetLength keeps the full value.
      EXPECT_EQ(record.m_precision, static_cast<SQLSMALLINT>(expected & 0xFFFF));
      EXPECT_EQ(record.m_intervalCode, c.code);
      EXPECT_EQ(record.m_dataPtr, buffer);
      EXPECT_EQ(record.m_octetLengthPtr, &indicator);
      EXPECT_EQ(record.m_indicatorPtr, &indicator);
      EXPECT_NE(record.m_recordFlags & BaseRecordFlags::NewBinding, 0u);
    }
  }
  // The other records are left as they were.
  EXPECT_EQ(ardRecord(1).m_dataPtr, nullptr);
  // Binding column 2 first also brings record 1 into being, with the default type and no buffer.
  EXPECT_EQ(ardRecord(1).m_type, SQL_C_DEFAULT);
}

TEST_F(Binding, UnbindingKeepsTheRecordsAndFindsTheHighestBoundColumn) {
  ASSERT_EQ(stmt->SQLBindCol(5, SQL_C_LONG, buffer, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 5);
  EXPECT_EQ(stmt->m_highestBoundColumn, 5);
  EXPECT_TRUE(rebind());
  // The first bind has set the flag, so it is cleared to prove that unbinding sets it again by
  // itself.
  stmt->m_flags1.fetch_and(~BaseStmtFlags1::Rebind);
  stmt->clearLog();
  // A null data pointer is the request to unbind. The record stays, so highestRecord() and
  // m_highestBoundColumn part ways here: 5 against 0.
  ASSERT_EQ(stmt->SQLBindCol(5, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 5);
  EXPECT_EQ(stmt->m_highestBoundColumn, 0);
  EXPECT_EQ(ardRecord(5).m_dataPtr, nullptr);
  // Only the data pointer goes.
  EXPECT_EQ(ardRecord(5).m_type, SQL_C_LONG);
  EXPECT_EQ(ardRecord(5).m_indicatorPtr, &indicator);
  EXPECT_TRUE(rebind());
  EXPECT_EQ(stmt->calls("unbindFlds"), 1);

  char other[8];
  ASSERT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLBindCol(7, SQL_C_CHAR, other, sizeof other, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_highestBoundColumn, 7);
  ASSERT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_highestBoundColumn, 7);
  // Column 3 is bound again so that unbinding 7 has to search downwards. It must pass record 5,
  // which still has a type but no buffer, and stop at 3.
  ASSERT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLBindCol(7, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_highestBoundColumn, 3);

  // A driver that refuses to unbind keeps the binding.
  stmt->script().failAt["unbindFlds"] = stmt->calls("unbindFlds") + 1;
  // failAt names the call by its ordinal, so one more than the calls made so far is the unbinding
  // below.
  EXPECT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, nullptr, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(ardRecord(3).m_dataPtr, buffer);
  EXPECT_EQ(stmt->m_highestBoundColumn, 3);
}

TEST_F(Binding, UnbindingAllColumnsClearsEveryBindingTheBookmarksToo) {
  // Without a static or keyset cursor mask on the connection, binding column 0 is refused.
  conn.m_staticCursorMask = 1;
  SQLLEN bookmark = 0;
  ASSERT_EQ(stmt->SQLBindCol(0, SQL_C_VARBOOKMARK, &bookmark, sizeof bookmark, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLBindCol(4, SQL_C_LONG, buffer, 0, &indicator), SQL_SUCCESS);
  // A driver that refuses keeps everything.
  stmt->script().failAt["unbindFlds"] = 1;
  EXPECT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_ERROR);
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 4);
  EXPECT_EQ(ardRecord(0).m_dataPtr, &bookmark);
  EXPECT_EQ(stmt->m_highestBoundColumn, 4);

  // Only the first unbindFlds call was told to fail, so the same request now goes through.
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
  // Unlike unbinding one column, this drops the records above 0 and clears the indicator pointer
  // of the bookmark record as well.
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 0);
  EXPECT_EQ(ardRecord(0).m_dataPtr, nullptr);
  EXPECT_EQ(ardRecord(0).m_indicatorPtr, nullptr);
  EXPECT_EQ(stmt->m_highestBoundColumn, 0);
  // Unbinding a single column raises Rebind; unbinding them all leaves it clear.
  EXPECT_FALSE(rebind());
}

// Two statements share one explicit descriptor. A change made through one must take the other off
// the descriptor's list of users, so that it does not go on with bindings it checked earlier.
TEST_F(Binding, AnExplicitDescriptorsStatementsCheckTheirBindingsAgain) {
  BaseAXDWR* shared = newExplicit();
  TestStatement* second = newStatement();
  stmt->useApplicationDescriptor(true, shared);
  second->useApplicationDescriptor(true, shared);
  ASSERT_EQ(shared->addStatement(second), NxSuccess);
  ASSERT_EQ(stmt->SQLBindCol(1, SQL_C_LONG, buffer, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(shared->record(1)->m_dataPtr, buffer);
  EXPECT_FALSE(shared->isUsedByStatement(second));
  // The bind has removed the second statement, so it is added again to see the effect of
  // SQL_UNBIND separately.
  ASSERT_EQ(shared->addStatement(second), NxSuccess);
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
  EXPECT_EQ(shared->highestRecord(), 0);
  EXPECT_FALSE(shared->isUsedByStatement(second));
}

TEST_F(Binding, Odbc2DateCodesBecomeTheOdbc3Types) {
  struct Case {
    bool odbc2;
    std::uint32_t workArounds2;
    SQLSMALLINT given, recorded;
    SQLLEN octetLength;
    SQLSMALLINT code;
  };
  // The code is converted before the length is chosen, so a converted date records 6 and not the
  // 20 given. The 0x800 bit asks for the conversion in an ODBC 3 application too; without it the
  // old code is kept with the length 20.
  const Case cases[] = {
      {true, 0, SQL_C_DATE, SQL_C_TYPE_DATE, 6, 1},
      {true, 0, SQL_C_TIME, SQL_C_TYPE_TIME, 6, 2},
      {true, 0, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16, 3},
      {false, 0x800, SQL_C_DATE, SQL_C_TYPE_DATE, 6, 1},
      {false, 0, SQL_C_DATE, SQL_C_DATE, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.given) + (c.odbc2 ? " ODBC 2" : " ODBC 3"));
    setOdbc2(c.odbc2);
    conn.m_workArounds2 = c.workArounds2;
    ASSERT_EQ(stmt->SQLBindCol(1, c.given, buffer, 20, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ardRecord(1).m_type, c.recorded);
    EXPECT_EQ(ardRecord(1).m_octetLength, c.octetLength);
    EXPECT_EQ(ardRecord(1).m_intervalCode, c.code);
  }
}

TEST_F(Binding, RefusedBindingsChangeNothing) {
  // The bookmark column needs a cursor that scrolls.
  EXPECT_EQ(stmt->SQLBindCol(0, SQL_C_VARBOOKMARK, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
  EXPECT_EQ(ardRecord(0).m_dataPtr, nullptr);
  // A keyset cursor mask is enough; the static one is still unset.
  conn.m_keysetCursorMask = 1;
  EXPECT_EQ(stmt->SQLBindCol(0, SQL_C_VARBOOKMARK, buffer, sizeof buffer, nullptr), SQL_SUCCESS);

  // A negative length would put the rows of a column-wise array before the buffer; fixed-size
  // types ignore the length.
  EXPECT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, buffer, -1, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 0);
  // SQL_NTS is -3, so it is refused as a negative length and not read as a request to measure the
  // buffer.
  EXPECT_EQ(stmt->SQLBindCol(3, SQL_C_BINARY, buffer, SQL_NTS, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt->SQLBindCol(3, SQL_C_LONG, buffer, -1, nullptr), SQL_SUCCESS);
  EXPECT_EQ(ardRecord(3).m_octetLength, 4);
  // Unbinding takes no length.
  EXPECT_EQ(stmt->SQLBindCol(3, SQL_C_CHAR, nullptr, -1, nullptr), SQL_SUCCESS);

  // Record numbers are 16-bit signed.
  EXPECT_EQ(stmt->SQLBindCol(32768, SQL_C_LONG, buffer, 0, nullptr), SQL_ERROR);
  // 32768 is the first number past the range and would become -32768 if it were cut to 16 bits.
  EXPECT_EQ(firstState(stmt->m_errorList), "07009");
  // Record 3 remains from the accepted SQL_C_LONG binding although the column was unbound
  // afterwards. The bookmark column is still bound but does not raise the highest bound column
  // above 0.
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 3);
  EXPECT_EQ(stmt->m_highestBoundColumn, 0);
}

}  // namespace

// Descriptors: their life (implicit and explicit, freeing one that statements use), copying
// between the kinds, the rows of bound arrays, the record array and the user list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

using Descriptors = StatementTest;

// The implicit descriptors belong to their statement, so a free request is refused with HY017 and
// must leave the object working. Setting a header field afterwards shows that the refused call
// took nothing apart. The IRD refuses in the same way.
TEST_F(Descriptors, AnImplicitDescriptorIsNotFreedAndStaysUsable) {
  BaseAXD* ard = stmt->m_ard.load();
  EXPECT_EQ(ard->SQLFreeDesc(), SQL_ERROR);
  EXPECT_EQ(firstState(ard->m_errorList), "HY017");
  // Record number 0 addresses the header, and an integer value travels in the pointer argument
  // itself, so 4 is cast instead of passed by address.
  EXPECT_EQ(ard->SQLSetDescField(0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0),
            SQL_SUCCESS);
  EXPECT_EQ(ard->m_arraySize, 4u);
  EXPECT_EQ(stmt->m_ird->SQLFreeDesc(), SQL_ERROR);
}

// One explicit descriptor sits in three places: ARD and APD of one statement, APD of another.
// Freeing it must put the implicit descriptor back in each of them, or a statement would be left
// pointing at a deleted object.
TEST_F(Descriptors, FreeingAnExplicitDescriptorGivesItsStatementsTheirOwnBack) {
  TestStatement* other = newStatement();
  BaseAXDWR* shared = newExplicit();
  ASSERT_EQ(conn.m_descriptors.count(), 1u);
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, shared, 0), SQL_SUCCESS);
  ASSERT_EQ(other->SQLSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, shared, 0), SQL_SUCCESS);
  ASSERT_EQ(stmt->m_ard.load(), shared);
  // Cleared on both statements so that the checks after the free see only what the free itself
  // sets, not what the attribute calls above left behind.
  stmt->m_flags1 &= ~BaseStmtFlags1::Rebind;
  other->m_flags1 &= ~BaseStmtFlags1::Rebind;

  // SQLFreeDesc detaches the descriptor but does not destroy the object, so the caller deletes it
  // afterwards. The connection's count is checked once both are done.
  EXPECT_EQ(shared->SQLFreeDesc(), SQL_SUCCESS);
  delete shared;
  EXPECT_EQ(conn.m_descriptors.count(), 0u);
  // Used as both ARD and APD: replaced in both places; only the row side rebinds.
  EXPECT_EQ(stmt->m_ard.load(), stmt->m_implicitArd);
  EXPECT_EQ(stmt->m_apd.load(), stmt->m_implicitApd);
  EXPECT_NE(stmt->m_flags1 & BaseStmtFlags1::Rebind, 0u);
  EXPECT_EQ(other->m_apd.load(), other->m_implicitApd);
  EXPECT_EQ(other->m_ard.load(), other->m_implicitArd);
  // This statement used the descriptor for parameters only, so replacing it must not ask for the
  // columns to be bound again.
  EXPECT_EQ(other->m_flags1 & BaseStmtFlags1::Rebind, 0u);
}

// Each refusal has its own state: HY107 for another statement's implicit descriptor, HY024 for one
// of another connection, HY017 for an attempt to replace the IRD. A refused call leaves the
// statement on the descriptor it had.
TEST_F(Descriptors, StatementsTakeOnlyExplicitDescriptorsOfTheirConnection) {
  TestStatement* other = newStatement();
  EXPECT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, other->m_implicitArd, 0), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY107");
  TestDriver elsewhere;
  auto* foreign = new BaseAXDWR(&elsewhere.connection, false);
  EXPECT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, foreign, 0), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY024");
  EXPECT_EQ(stmt->m_ard.load(), stmt->m_implicitArd);
  EXPECT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_IMP_ROW_DESC, other->m_ird, 0), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY017");
  // A null handle, or the statement's own, gives it its own back.
  BaseAXDWR* mine = newExplicit();
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, mine, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load(), stmt->m_implicitArd);
  // Set again because the null handle has just put the implicit descriptor back; without this the
  // next call would start from the state it is meant to reach and prove nothing.
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, mine, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, stmt->m_implicitArd, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load(), stmt->m_implicitArd);
  // The four descriptors are read as pointers.
  SQLHDESC handles[4] = {};
  // The order here fixes the meaning of handles[0] to handles[3] in the checks below.
  const SQLINTEGER attributes[4] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC,
                                    SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(stmt->SQLGetStmtAttr(attributes[i], &handles[i], 0, nullptr), SQL_SUCCESS);
  }
  EXPECT_EQ(handles[0], stmt->m_implicitArd);
  EXPECT_EQ(handles[1], stmt->m_implicitApd);
  EXPECT_EQ(handles[2], stmt->m_ird);
  EXPECT_EQ(handles[3], stmt->m_ipd);
}

// An IRD gives its column descriptions but not its buffers. The test goes from a statement with no
// result, where the copy fails, to a scripted result of two columns, with non-null pointers
// planted in the source so that a wrongly copied one would show.
TEST_F(Descriptors, CopyFromAnImplementationRowDescriptorDescribesFirstAndCopiesNoPointer) {
  BaseAXD* target = stmt->m_ard.load();
  // Allocated only: nothing to copy.
  EXPECT_EQ(target->SQLCopyDesc(stmt->m_ird), SQL_ERROR);
  // The error lands on the target, because that is the descriptor the call was made on, not on the
  // IRD it reads.
  EXPECT_EQ(firstState(target->m_errorList), "HY007");

  // The numbers come back in the checks below: length 12, precision 10 and scale 2 for the first
  // column.
  stmt->script().columns = {TestColumn{"AMOUNT", SQL_DECIMAL, 12, 10, 2},
                            TestColumn{"NOTE", SQL_VARCHAR, 30}};
  stmt->m_state = BaseStmtPrepared;
  // The driver's own buffers behind the IRD's columns (the IRD frees them).
  SQLSMALLINT count = 0;
  // Describing the result fills the IRD, so records 1 and 2 exist before the source is changed by
  // hand. It is also the first of the two calcNumResultCols calls counted later.
  ASSERT_EQ(stmt->getNumResultCols(&count), NxSuccess);
  ASSERT_EQ(count, 2);
  BaseRecord& source = *stmt->m_ird->record(1);
  source.m_dataPtr = ramAlloc(16);
  source.m_octetLengthPtr = static_cast<SQLLEN*>(ramAlloc(sizeof(SQLLEN)));
  source.m_indicatorPtr = source.m_octetLengthPtr;
  // The application's own binding on record 1 stays.
  char mine[4];
  SQLLEN myLength = 0;
  // Only record 1 is bound. Record 2 has no binding in the target, so its pointers must still be
  // null after the copy.
  ASSERT_EQ(target->SQLSetDescRec(1, SQL_C_CHAR, 0, 4, 0, 0, mine, &myLength, &myLength),
            SQL_SUCCESS);

  // The copy describes the result again when it is not described.
  stmt->m_flags2 &= ~BaseStmtFlags2::ResultDescribed;
  ASSERT_EQ(target->SQLCopyDesc(stmt->m_ird), SQL_SUCCESS);
  // One call came from getNumResultCols above, the second from the copy, which found the
  // ResultDescribed flag cleared.
  EXPECT_EQ(stmt->calls("calcNumResultCols"), 2);
  ASSERT_EQ(target->highestRecord(), 2);
  const auto& copied = static_cast<const BaseAXDRecord&>(*target->record(1));
  EXPECT_EQ(copied.m_type, SQL_DECIMAL);
  EXPECT_EQ(copied.m_conciseType, SQL_DECIMAL);
  EXPECT_EQ(copied.m_precision, 10);
  EXPECT_EQ(copied.m_scale, 2);
  EXPECT_EQ(copied.m_length, 12u);
  EXPECT_STREQ(copied.name(), "AMOUNT");
  EXPECT_NE(copied.m_name, source.m_name);  // a copy of its own
  EXPECT_EQ(copied.m_dataPtr, mine);
  EXPECT_EQ(copied.m_octetLengthPtr, &myLength);
  EXPECT_EQ(copied.m_indicatorPtr, &myLength);
  EXPECT_STREQ(target->record(2)->name(), "NOTE");
  EXPECT_EQ(target->record(2)->m_dataPtr, nullptr);
  EXPECT_EQ(target->record(2)->m_octetLengthPtr, nullptr);

  // Nothing is copied into an IRD.
  EXPECT_EQ(stmt->m_ird->SQLCopyDesc(target), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_ird->m_errorList), "HY016");
}

// Between application descriptors the bindings do travel, unlike a copy from an IRD: record
// pointers as well as array size, bind offset, bind type and status array. Length and indicator
// are separate variables so that swapped pointers would be noticed.
TEST_F(Descriptors, CopyBetweenApplicationDescriptorsTakesBindingsAndHeader) {
  BaseAXDWR* source = newExplicit();
  char data[8];
  SQLLEN length = 0, indicator = 0, offset = 16;
  SQLUSMALLINT status[2];
  ASSERT_EQ(source->SQLSetDescRec(2, SQL_C_LONG, 0, 4, 0, 0, data, &length, &indicator),
            SQL_SUCCESS);
  source->m_arraySize = 10;
  source->m_bindOffsetPtr = &offset;
  source->m_bindType = 64;
  source->m_arrayStatusPtr = status;
  // Two flags go in and only AppMark is expected in the copy: Unsigned is not carried over.
  source->record(2)->m_flags = BaseRecFlags::AppMark | BaseRecFlags::Unsigned;

  BaseAXD* target = stmt->m_ard.load();
  // The statement joins the user list first; otherwise its absence after the copy would say
  // nothing about the copy.
  ASSERT_EQ(target->addStatement(stmt), NxSuccess);
  ASSERT_EQ(target->SQLCopyDesc(source), SQL_SUCCESS);
  EXPECT_EQ(target->highestRecord(), 2);
  EXPECT_EQ(target->m_arraySize, 10u);
  EXPECT_EQ(target->m_bindOffsetPtr, &offset);
  EXPECT_EQ(target->m_bindType, 64u);
  EXPECT_EQ(target->m_arrayStatusPtr, status);
  const BaseRecord& copied = *target->record(2);
  EXPECT_EQ(copied.m_type, SQL_C_LONG);
  EXPECT_EQ(copied.m_dataPtr, data);
  EXPECT_EQ(copied.m_octetLengthPtr, &length);
  EXPECT_EQ(copied.m_indicatorPtr, &indicator);
  EXPECT_EQ(copied.m_flags, BaseRecFlags::AppMark);
  // The copy changed the bindings: the statement checks them again.
  EXPECT_FALSE(target->isUsedByStatement(stmt));
  // A copy onto itself changes nothing.
  EXPECT_EQ(source->SQLCopyDesc(source), SQL_SUCCESS);
  // Source and target are the same object here, so clearing the target before reading the source
  // would lose this pointer.
  EXPECT_EQ(source->record(2)->m_dataPtr, data);
}

// Parameter descriptors keep precision and scale in fields of their own, so a copy has to
// translate: the source's 12 and 4 become m_paramPrecision and m_paramScale, and on the way back
// m_paramPrecision becomes m_precision.
TEST_F(Descriptors, CopyIntoAParameterDescriptorSetsItsParameterFields) {
  BaseAXDWR* source = newExplicit();
  ASSERT_EQ(source->SQLSetDescRec(1, SQL_C_NUMERIC, 0, 19, 12, 4, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  TestStatement* other = newStatement();
  ASSERT_EQ(other->m_ipd->setCount(1), NxSuccess);
  static_cast<BaseIPDRecord*>(other->m_ipd->record(1))->m_paramType = SQL_PARAM_OUTPUT;
  // Starting from input/output shows that the copy resets the type to input, as an application
  // descriptor has no parameter type to give.
  ASSERT_EQ(stmt->m_ipd->SQLSetDescField(1, SQL_DESC_PARAMETER_TYPE,
                                         reinterpret_cast<SQLPOINTER>(SQL_PARAM_INPUT_OUTPUT), 0),
            SQL_SUCCESS);
  ASSERT_EQ(stmt->m_ipd->SQLCopyDesc(source), SQL_SUCCESS);
  const auto& parameter = *static_cast<const BaseIPDRecord*>(stmt->m_ipd->record(1));
  EXPECT_EQ(parameter.m_paramPrecision, 12);
  EXPECT_EQ(parameter.m_paramScale, 4);
  EXPECT_EQ(parameter.m_paramType, SQL_PARAM_INPUT);
  EXPECT_EQ(parameter.m_effectiveParamType, SQL_PARAM_INPUT);

  // From another IPD: the parameter type as that one has it.
  ASSERT_EQ(stmt->m_ipd->SQLCopyDesc(other->m_ipd), SQL_SUCCESS);
  EXPECT_EQ(static_cast<const BaseIPDRecord*>(stmt->m_ipd->record(1))->m_paramType,
            SQL_PARAM_OUTPUT);
  // And an explicit descriptor takes the IPD's parameter precision.
  auto& changed = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1));
  // The two precisions differ on purpose: a result of 9 shows which field the copy read, as 3
  // would mean the ordinary one.
  changed.m_precision = 3;
  changed.m_paramPrecision = 9;
  ASSERT_EQ(source->SQLCopyDesc(stmt->m_ipd), SQL_SUCCESS);
  EXPECT_EQ(source->record(1)->m_precision, 9);
}

// With row size 0 each buffer advances by its own element: the data by the octet length, the
// length and indicator by the size of SQLLEN. With any other row size all three advance by that
// size. The bind offset is added once, in bytes, to each pointer.
TEST_F(Descriptors, RowsOfBoundArraysLieWhereTheBindingSays) {
  BaseAXD* ard = stmt->m_ard.load();
  ASSERT_EQ(ard->setCount(1), NxSuccess);
  auto& record = static_cast<BaseAXDRecord&>(*ard->record(1));
  alignas(8) static char data[4096];
  static SQLLEN lengths[64];
  static SQLLEN indicators[64];
  SQLLEN offset = 0;
  struct Case {
    const char* name;
    SQLULEN rowSize;
    SQLLEN offset;
    SQLULEN row;
    bool indicatorIsLength;
    std::ptrdiff_t data, length, indicator;  // byte distances from the bound pointers
  };
  // Column-wise row 3 with offset 100 gives 100 + 3 * 10 = 130 for the data and 100 + 3 * 8 = 124
  // for the lengths. Row-wise row 2 of 48 with offset 16 gives 2 * 48 + 16 = 112 for all three.
  // The factor 8 assumes an eight-byte SQLLEN.
  const Case cases[] = {
      {"column-wise row 0", 0, 0, 0, false, 0, 0, 0},
      {"column-wise row 3", 0, 0, 3, false, 3 * 10, 3 * 8, 3 * 8},
      {"column-wise row 3, offset 100", 0, 100, 3, false, 100 + 30, 100 + 24, 100 + 24},
      {"column-wise shared length", 0, 8, 5, true, 8 + 50, 8 + 40, 8 + 40},
      {"row-wise row 2 of 48", 48, 0, 2, false, 96, 96, 96},
      {"row-wise row 2 of 48, offset 16", 48, 16, 2, true, 112, 112, 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record.m_dataPtr = data;
    record.m_octetLength = 10;
    record.m_octetLengthPtr = lengths;
    record.m_indicatorPtr = c.indicatorIsLength ? lengths : indicators;
    offset = c.offset;
    // Cases without an offset leave the pointer itself null, so both a missing offset and a bound
    // one are covered.
    ard->m_bindOffsetPtr = c.offset != 0 ? &offset : nullptr;
    const BaseRowAddresses at = record.rowAddresses(c.rowSize, c.row);
    EXPECT_EQ(static_cast<char*>(at.data) - data, c.data);
    // The casts make the difference count bytes; subtracting SQLLEN pointers would count elements.
    EXPECT_EQ(reinterpret_cast<char*>(at.octetLength) - reinterpret_cast<char*>(lengths), c.length);
    const char* indicatorBase = reinterpret_cast<char*>(c.indicatorIsLength ? lengths : indicators);
    EXPECT_EQ(reinterpret_cast<char*>(at.indicator) - indicatorBase, c.indicator);
    if (c.indicatorIsLength) {
      EXPECT_EQ(at.indicator, at.octetLength);
    }
    // The record itself is not moved.
    EXPECT_EQ(record.m_dataPtr, data);
  }
  // Unbound pointers stay null.
  record.m_dataPtr = nullptr;
  record.m_indicatorPtr = nullptr;
  record.m_octetLengthPtr = nullptr;
  // The last case left an offset of 16 bound. If a null pointer were treated like a bound one, row
  // 7 would yield 16 + 7 * 10 = 86 for the data instead of null.
  const BaseRowAddresses none = record.rowAddresses(0, 7);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.indicator, nullptr);
  EXPECT_EQ(none.octetLength, nullptr);
}

// Each descriptor kind must create records of its own class with that class's defaults, however
// its count goes up and down. The dynamic casts check the class, the field checks the defaults.
TEST_F(Descriptors, RecordArraysShrinkAndGrowWithRecordsOfTheirOwnClass) {
  ASSERT_EQ(stmt->m_ard.load()->setCount(3), NxSuccess);
  EXPECT_EQ(stmt->m_ard.load()->record(3)->m_type, SQL_C_DEFAULT);
  EXPECT_EQ(static_cast<BaseAXDRecord*>(stmt->m_ard.load()->record(3))->m_conciseType,
            SQL_C_DEFAULT);
  ASSERT_EQ(stmt->m_ird->setCount(2), NxSuccess);
  EXPECT_NE(dynamic_cast<BaseIRDRecord*>(stmt->m_ird->record(2)), nullptr);
  EXPECT_EQ(stmt->m_ird->record(2)->m_length, static_cast<SQLULEN>(-11));
  ASSERT_EQ(stmt->m_ipd->setCount(4), NxSuccess);
  auto* parameter = dynamic_cast<BaseIPDRecord*>(stmt->m_ipd->record(4));
  ASSERT_NE(parameter, nullptr);
  // A parameter record takes its number from its position in the array.
  EXPECT_EQ(parameter->m_paramNumber, 4);
  EXPECT_EQ(parameter->m_paramType, SQL_PARAM_INPUT);
  EXPECT_EQ(parameter->m_effectiveParamType, SQL_PARAM_INPUT);
  BaseRecord* zero = stmt->m_ipd->record(0);
  ASSERT_EQ(stmt->m_ipd->setCount(1), NxSuccess);
  EXPECT_EQ(stmt->m_ipd->highestRecord(), 1);
  EXPECT_EQ(stmt->m_ipd->record(0), zero);  // record 0 stays the embedded one
  // Growing from 1 to the upper limit and then back to 0 covers the longest array and the release
  // of every record above the embedded one.
  ASSERT_EQ(stmt->m_ipd->setCount(BASE_MAX_RECORD), NxSuccess);
  EXPECT_EQ(stmt->m_ipd->highestRecord(), BASE_MAX_RECORD);
  ASSERT_EQ(stmt->m_ipd->setCount(0), NxSuccess);

  BaseCofC* keys = nullptr;
  ASSERT_EQ(stmt->allocCofC(&keys), NxSuccess);
  // This kind starts without even a record 0, so its highest record is -1. A true count of 2
  // therefore means records 0 and 1, and a count of 0 leads back to -1.
  EXPECT_EQ(keys->highestRecord(), -1);
  ASSERT_EQ(keys->setTrueCount(2), NxSuccess);
  auto* key = dynamic_cast<BaseCofCRecord*>(keys->record(1));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->m_paramNumber, -1);
  EXPECT_EQ(key->m_paramType, SQL_PARAM_INPUT);
  ASSERT_EQ(keys->setTrueCount(0), NxSuccess);
  EXPECT_EQ(keys->highestRecord(), -1);
  delete keys;
}

// The nth allocation is made to fail for n = 1, 2, 3 and so on, until setCount gets through
// without meeting the failure. That visits each allocation setCount makes, without the test
// knowing how many there are.
TEST_F(Descriptors, ARecordArrayThatRunsOutOfMemoryEndsBeforeTheFailingRecord) {
  BaseAXD* ard = stmt->m_ard.load();
  for (std::uint32_t n = 1;; ++n) {
    // Each round starts from an empty array, so that records kept from the round before do not
    // reduce the allocations.
    ASSERT_EQ(ard->setCount(0), NxSuccess);
    CurrentList current(nullptr);
    ramTestFailNth(n);
    const NxStatus status = ard->setCount(20);
    // Switched off before anything is checked, so that the failure cannot strike outside the call
    // under test.
    ramTestFailNth(0);
    if (status == NxSuccess) {
      EXPECT_EQ(ard->highestRecord(), 20);
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_TRUE(current.list.outOfMemory());
    EXPECT_LT(ard->highestRecord(), 20);
    EXPECT_GE(ard->highestRecord(), 0);
    // The highest record must match what really exists: a null entry at or below it would be
    // followed by code that walks the array up to that number.
    for (SQLSMALLINT i = 0; i <= ard->highestRecord(); ++i) EXPECT_NE(ard->record(i), nullptr);
    // Ends the otherwise unbounded loop if setCount never succeeds.
    ASSERT_LT(n, 100u);
  }
}

// A descriptor remembers which statements have checked their bindings against it, and its mark
// tells whether that list still stands. Adding users or setting the array size keeps the mark; a
// changed binding or a leaving statement gives a new one.
TEST_F(Descriptors, TheUserListForgetsStatementsThatLeaveOrChangeBindings) {
  BaseAXDWR* shared = newExplicit();
  std::vector<TestStatement*> users;
  for (int i = 0; i < 12; ++i) {
    users.push_back(newStatement());
    ASSERT_EQ(shared->addStatement(users.back()), NxSuccess);
  }
  for (TestStatement* user : users) EXPECT_TRUE(shared->isUsedByStatement(user));
  // The list's mark stands while nobody leaves it, and is no other descriptor's.
  const std::uint64_t mark = shared->userListMark();
  // If two descriptors shared a mark, a statement that moved from one to the other could take its
  // old check as still valid.
  EXPECT_NE(newExplicit()->userListMark(), mark);
  // A header field keeps the list; a binding change empties it.
  ASSERT_EQ(shared->SQLSetDescField(0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
            SQL_SUCCESS);
  EXPECT_TRUE(shared->isUsedByStatement(users[0]));
  EXPECT_EQ(shared->userListMark(), mark);
  // The octet length belongs to a record's binding, so even a change to one record drops all the
  // users.
  ASSERT_EQ(shared->SQLSetDescField(1, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0),
            SQL_SUCCESS);
  EXPECT_FALSE(shared->isUsedByStatement(users[0]));
  EXPECT_NE(shared->userListMark(), mark);
  std::uint64_t previous = shared->userListMark();

  // A freed statement leaves the list of the descriptor it used.
  TestStatement* leaving = users[3];
  ASSERT_EQ(leaving->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  // The binding change above emptied the list, so both statements have to join again. Joining does
  // not alter the mark, which is why it still equals the previous one.
  ASSERT_EQ(shared->addStatement(leaving), NxSuccess);
  ASSERT_EQ(shared->addStatement(users[4]), NxSuccess);
  EXPECT_EQ(shared->userListMark(), previous);
  // Only the dropped statement goes; users[4] stays listed, yet the mark changes for everyone.
  EXPECT_EQ(leaving->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
  EXPECT_FALSE(shared->isUsedByStatement(leaving));
  EXPECT_TRUE(shared->isUsedByStatement(users[4]));
  EXPECT_NE(shared->userListMark(), previous);
  previous = shared->userListMark();
  // Switching to another descriptor leaves the list too.
  ASSERT_EQ(users[4]->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  ASSERT_EQ(users[4]->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, nullptr, 0), SQL_SUCCESS);
  EXPECT_FALSE(shared->isUsedByStatement(users[4]));
  EXPECT_NE(shared->userListMark(), previous);
}

}  // namespace

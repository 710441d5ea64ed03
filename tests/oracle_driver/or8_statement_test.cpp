// The Oracle statement object in-process, without a server: its descriptors and their copies,
// the result-column defines on a server cursor that is never sent, the resets, the statement
// option that clears its buffer, the parameter-array decision and the REF CURSOR results.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/baseenv.h"
#include "odbc_driver.h"
#include "or8conn.h"
#include "or8sqlparser.h"
#include "or8stmt.h"
#include "memory/ram.h"
#include "ttc_define.h"
#include "ttc_lob.h"
#include "ttc_statement.h"

namespace {

// A statement whose describe the test decides: it succeeds with `columns` described columns,
// or fails posting `failure` as a server error.
class ScriptedStatement : public Or8Statement {
 public:
  explicit ScriptedStatement(Or8Connection* connection) : Or8Statement(connection) {}
  // Stands in for the describe that moreResults() runs on the next cursor, so no server is needed.
  // The two numbers posted with a failure are the same whatever the text is, so the text in
  // `failure` is what tells one scripted failure from another.
  NxStatus calcNumResultCols() override {
    ++describes;
    if (!failure.empty()) {
      addNativeError(60, 24338, failure.c_str());
      return NxFailure;
    }
    // A successful describe finds no columns, yet sets the described flag, so the result counts as
    // described and leaves nothing to define.
    definedColumnCount = 0;
    m_numResultCols = 0;
    m_flags2 |= BaseStmtFlags2::ResultDescribed;
    return NxSuccess;
  }
  // Empty means that the describe succeeds. Set it before the call that triggers the describe.
  std::string failure;
  // Counts failed describes too, since it is raised before `failure` is looked at.
  int describes = 0;
};

// A connection of the driver (never logged on) whose list is the thread's current list, and
// statements on it.
class StatementTest : public ::testing::Test {
 protected:
  // The connection is made on `env`, so `env` has to be constructed first, which its place in the
  // initializer list and among the members ensures. The entrance opened here stays open for the
  // whole test and is closed by standardExit() in the destructor.
  StatementTest() : env(OdbcDriverOracle) {
    connection = static_cast<Or8Connection*>(odbcNewConnection(&env));
    connection->standardEntrance(BASE_API_SQLCONNECT, 0);
  }
  // Each statement is reset, unlinked and deleted while its connection still exists. Then the
  // entrance is closed and the connection deleted. `env` goes last, because members are destroyed
  // after this body has run. A test that deletes a statement itself must first take it out of
  // `statements`, or it would be reset and deleted twice.
  ~StatementTest() override {
    for (Or8Statement* statement : statements) {
      EXPECT_EQ(statement->resetToAllocated(1, 0), NxSuccess);
      connection->unlinkStatement(statement);
      delete statement;
    }
    connection->standardExit(SQL_SUCCESS, 0);
    delete connection;
  }
  // Makes an initialized statement and enters it in `statements`, which hands its deletion to the
  // destructor. The check is EXPECT rather than ASSERT because ASSERT returns without a value and
  // so cannot be used in a function that returns one.
  template <typename Statement = Or8Statement>
  Statement* make() {
    auto* statement = new Statement(connection);
    EXPECT_EQ(statement->initialize(), NxSuccess);
    statements.push_back(statement);
    return statement;
  }
  // The number of diagnostic records on the connection's list. The list is shared by all
  // statements of a test, so a count covers one statement alone only if the list was empty before.
  int records() { return connection->m_errorList.recordCount(); }

  BaseEnv env;
  Or8Connection* connection = nullptr;
  // The statements to be deleted at the end, in the order in which they were made.
  std::vector<Or8Statement*> statements;
};

// Builds an array with the values first, first + 1 and so on, so each row can be recognized after
// a copy: rowsOf<std::int16_t>(10, 100) holds 100 to 109. It comes from ramAlloc and the test
// never frees it, since the bind state it is assigned to takes it over.
template <typename T>
T* rowsOf(std::uint32_t rows, std::uint16_t first) {
  auto* array = static_cast<T*>(ramAlloc(sizeof(T) * rows));
  for (std::uint32_t r = 0; r < rows; ++r) array[r] = static_cast<T>(first + r);
  return array;
}

TEST_F(StatementTest, DescriptorsAndRecordsAreTheDriversOwn) {
  Or8Statement* statement = make();
  // The members have base class types, so the casts prove that the statement created the driver's
  // own classes. Code elsewhere in these tests uses static_cast on the same records and relies on
  // this.
  ASSERT_NE(dynamic_cast<Or8IRD*>(statement->m_ird), nullptr);
  ASSERT_NE(dynamic_cast<Or8IPD*>(statement->m_ipd), nullptr);
  EXPECT_TRUE(statement->m_ird->isImplicit());
  EXPECT_EQ(statement->m_ird->statement(), statement);
  ASSERT_EQ(statement->m_ird->setCount(2), NxSuccess);
  ASSERT_EQ(statement->m_ipd->setCount(2), NxSuccess);
  EXPECT_NE(dynamic_cast<Or8IRDRecord*>(statement->m_ird->record(2)), nullptr);
  auto* parameter = dynamic_cast<Or8IPDRecord*>(statement->m_ipd->record(2));
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(parameter->m_paramNumber, 2);
  // The driver info is the bind state embedded in the record, not a separate allocation. Its three
  // pointers start out at the record's own single values, so a parameter with one set of values
  // needs no arrays.
  EXPECT_EQ(parameter->getDriverInfo(), &parameter->bindState);
  EXPECT_EQ(parameter->bindState.indicators, &parameter->bindState.indicator);
  EXPECT_EQ(parameter->bindState.lengths, &parameter->bindState.length);
  EXPECT_EQ(parameter->bindState.returnCodes, &parameter->bindState.returnCode);

  BaseCofC* keys = nullptr;
  ASSERT_EQ(statement->allocCofC(&keys), NxSuccess);
  ASSERT_NE(dynamic_cast<Or8CofC*>(keys), nullptr);
  // A key descriptor is used from record 0, so a count of 0 already gives a record to work with,
  // whereas the parameter and column records here are used from 1.
  ASSERT_EQ(keys->setCount(0), NxSuccess);
  auto* key = dynamic_cast<Or8CofCRecord*>(keys->record(0));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->getDriverInfo(), &key->bindState);
  // allocCofC() hands the descriptor to the caller, who has to delete it.
  delete keys;
}

TEST_F(StatementTest, CopiedParameterArraysAreTheCopysOwn) {
  // A parameter of 10 sets (20-byte arrays), one with its inline values, one of a key
  // descriptor; copied into another statement's parameter and key records.
  Or8Statement* source = make();
  Or8Statement* target = make();
  ASSERT_EQ(source->m_ipd->setCount(2), NxSuccess);
  ASSERT_EQ(target->m_ipd->setCount(2), NxSuccess);
  auto* arrays = static_cast<Or8IPDRecord*>(source->m_ipd->record(1));
  // The row count tells a copy how much to duplicate: 10 rows of 2 bytes make the 20 bytes
  // compared below. A count of 0 goes with the inline values.
  arrays->bindState.rowCount = 10;
  arrays->bindState.indicators = rowsOf<std::int16_t>(10, 100);
  arrays->bindState.lengths = rowsOf<std::uint16_t>(10, 200);
  arrays->bindState.returnCodes = rowsOf<std::uint16_t>(10, 300);
  arrays->bindState.externalType = 1;
  auto* inline1 = static_cast<Or8IPDRecord*>(source->m_ipd->record(2));
  // The pointers of this record are left at its inline values. -1, 7 and 2 differ from what the
  // copy holds before, so a value that was not carried over would show.
  inline1->bindState.indicator = -1;
  inline1->bindState.length = 7;
  inline1->bindState.externalType = 2;

  auto* copy = static_cast<Or8IPDRecord*>(target->m_ipd->record(1));
  ASSERT_EQ(copy->copy(*arrays), NxSuccess);
  EXPECT_EQ(copy->bindState.rowCount, 10u);
  EXPECT_EQ(copy->bindState.externalType, 1);
  // The addresses are compared before the contents, because memcmp on a shared array would succeed
  // without proving anything. Two records sharing an array would also both release it.
  ASSERT_NE(copy->bindState.indicators, arrays->bindState.indicators);
  ASSERT_NE(copy->bindState.lengths, arrays->bindState.lengths);
  ASSERT_NE(copy->bindState.returnCodes, arrays->bindState.returnCodes);
  EXPECT_EQ(std::memcmp(copy->bindState.indicators, arrays->bindState.indicators, 20), 0);
  EXPECT_EQ(std::memcmp(copy->bindState.lengths, arrays->bindState.lengths, 20), 0);
  EXPECT_EQ(std::memcmp(copy->bindState.returnCodes, arrays->bindState.returnCodes, 20), 0);

  // Copying the inline record over the copy frees its arrays and points it at its own values.
  ASSERT_EQ(copy->copy(*inline1), NxSuccess);
  // The pointers must lead into the copy itself. Carrying over the source's pointer values would
  // leave them aimed inside the source record, and dangling once that is deleted.
  EXPECT_EQ(copy->bindState.indicators, &copy->bindState.indicator);
  EXPECT_EQ(copy->bindState.returnCodes, &copy->bindState.returnCode);
  EXPECT_EQ(copy->bindState.indicator, -1);
  EXPECT_EQ(copy->bindState.length, 7);
  EXPECT_EQ(copy->bindState.rowCount, 0u);
  EXPECT_EQ(copy->bindState.externalType, 2);

  // A key record takes the arrays from a parameter, and gives them on; from a result column
  // a parameter takes no bind state.
  BaseCofC* keys = nullptr;
  ASSERT_EQ(source->allocCofC(&keys), NxSuccess);
  ASSERT_EQ(keys->setCount(0), NxSuccess);
  auto* key = static_cast<Or8CofCRecord*>(keys->record(0));
  ASSERT_EQ(key->copy(*arrays), NxSuccess);
  EXPECT_EQ(key->bindState.rowCount, 10u);
  ASSERT_NE(key->bindState.lengths, arrays->bindState.lengths);
  EXPECT_EQ(std::memcmp(key->bindState.lengths, arrays->bindState.lengths, 20), 0);
  auto* second = static_cast<Or8IPDRecord*>(target->m_ipd->record(2));
  ASSERT_EQ(second->copy(*key), NxSuccess);
  ASSERT_NE(second->bindState.lengths, key->bindState.lengths);
  // Row 9 was made as 200 + 9 and has passed through two copies, from parameter to key record and
  // from there to this parameter.
  EXPECT_EQ(second->bindState.lengths[9], 209);
  delete keys;
  ASSERT_EQ(source->m_ird->setCount(1), NxSuccess);
  // `second` still holds the arrays taken from the key record, so this shows that a source without
  // bind state resets the target to its inline values and zeros instead of leaving the old arrays
  // in place.
  ASSERT_EQ(second->copy(*source->m_ird->record(1)), NxSuccess);
  EXPECT_EQ(second->bindState.indicators, &second->bindState.indicator);
  EXPECT_EQ(second->bindState.lengths, &second->bindState.length);
  EXPECT_EQ(second->bindState.indicator, 0);
  EXPECT_EQ(second->bindState.rowCount, 0u);
  EXPECT_EQ(second->bindState.externalType, 0);

  // A copy outlives its source.
  ASSERT_EQ(copy->copy(*arrays), NxSuccess);
  // `source` was the first statement made, so it is the first entry. It must leave the list before
  // it is deleted here, or the destructor would delete it again.
  statements.erase(statements.begin());
  EXPECT_EQ(source->resetToAllocated(1, 0), NxSuccess);
  connection->unlinkStatement(source);
  delete source;
  // The last indicator is 100 + 9 and the first return code 300 + 0, read after the source and its
  // arrays are gone.
  EXPECT_EQ(copy->bindState.indicators[9], 109);
  EXPECT_EQ(copy->bindState.returnCodes[0], 300);
}

TEST_F(StatementTest, CopiedColumnsKeepTheirTypeButNotTheirBuffers) {
  Or8Statement* source = make();
  Or8Statement* target = make();
  ASSERT_EQ(source->m_ird->setCount(1), NxSuccess);
  ASSERT_EQ(target->m_ird->setCount(1), NxSuccess);
  auto* column = source->ird()->column(1);
  column->externalType = 96;
  column->elementSize = 12;
  column->charsetId = 31;
  column->charsetForm = 1;
  auto* copy = target->ird()->column(1);
  // The target gets buffers and a LOB of its own before the copy. The nulls checked afterwards
  // then show that copying drops them, which a fresh record could not show.
  copy->values = static_cast<std::uint8_t*>(ramAlloc(40));
  copy->valuesSize = 40;
  copy->lob = new TTCLob(nullptr);
  ASSERT_EQ(copy->copy(*column), NxSuccess);
  EXPECT_EQ(copy->externalType, 96);
  EXPECT_EQ(copy->elementSize, 12u);
  EXPECT_EQ(copy->charsetId, 31);
  EXPECT_EQ(copy->charsetForm, 1);
  EXPECT_EQ(copy->values, nullptr);
  EXPECT_EQ(copy->valuesSize, 0u);
  EXPECT_EQ(copy->lob, nullptr);
  EXPECT_EQ(copy->define, nullptr);
}

// One described column for the define tests.
struct Column {
  std::uint16_t type;
  std::uint32_t elementSize;
};

// A statement with `columns` described and waiting to be defined on a cursor of its own.
Or8Statement* described(Or8Statement* statement, const std::vector<Column>& columns,
                        std::uint32_t rows) {
  // Sets up by hand the state that a describe would leave. The statement takes over the new cursor
  // and releases it when it is reset. allocArrays() has to come before the loop, which fills in
  // the column records.
  statement->ttcStatement = new TTCStatement();
  EXPECT_EQ(statement->allocArrays(static_cast<std::uint16_t>(columns.size()), 1), NxSuccess);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Column records are numbered from 1 and the vector from 0.
    Or8IRDRecord* record = statement->ird()->column(static_cast<SQLSMALLINT>(i + 1));
    record->externalType = columns[i].type;
    record->elementSize = columns[i].elementSize;
    record->charsetId = 31;
    record->charsetForm = 1;
  }
  // The two counts and the flag say that a result of this many columns is described.
  // `definePending` is what makes defineColumns() act on it: with it false, a statement that is no
  // procedure call gets no defines.
  statement->definedColumnCount = static_cast<std::uint16_t>(columns.size());
  statement->m_numResultCols = static_cast<SQLSMALLINT>(columns.size());
  statement->m_flags2 |= BaseStmtFlags2::ResultDescribed;
  statement->rowsPerFetch = rows;
  statement->definePending = true;
  return statement;
}

TEST_F(StatementTest, ColumnsAreDefinedByTheirOracleType) {
  // Each column's define: its type, its element size (the stride of its array), where its
  // values land and whether it returns lengths.
  struct Expected {
    std::uint8_t type;
    std::int32_t maxLength;
    bool lengths;
  };
  // The table covers both ways a type can go. Types 11 and 104 are defined as type 1, while the
  // others keep their own type. Types 12, 96 and 3 return no lengths, the others do.
  Or8Statement* statement = described(
      make(), {{1, 30}, {2, 22}, {12, 7}, {11, 18}, {104, 18}, {23, 16}, {96, 10}, {3, 4}}, 10);
  const Expected expected[] = {{1, 30, true}, {2, 22, true},  {12, 7, false},  {1, 18, true},
                               {1, 18, true}, {23, 16, true}, {96, 10, false}, {3, 4, false}};
  ASSERT_EQ(statement->defineColumns(false), NxSuccess) << records();
  EXPECT_FALSE(statement->definePending);
  EXPECT_EQ(statement->rowsPerFetch, 10u);
  ASSERT_EQ(statement->ttcStatement->defineCount(), 8u);
  for (std::uint32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    const TTCDefine* define = statement->ttcStatement->defineAt(i);
    const Or8IRDRecord* record = statement->ird()->column(static_cast<SQLSMALLINT>(i + 1));
    EXPECT_EQ(define->externalType, expected[i].type);
    EXPECT_EQ(define->maxLength, expected[i].maxLength);
    EXPECT_EQ(define->buffer, record->values);
    // The values of a column lie in one block, one element per row: column 1 needs at least 10 *
    // 30 = 300 bytes. The check allows more, as the arrays may be larger than needed.
    EXPECT_GE(record->valuesSize, 10u * static_cast<std::uint32_t>(expected[i].maxLength));
    EXPECT_EQ(define->indicators, record->indicators);
    EXPECT_GE(record->indicatorRows, 10u);
    EXPECT_EQ(define->returnLengths != nullptr, expected[i].lengths);
    EXPECT_EQ(define->charsetId, 31);
    EXPECT_EQ(define->charsetForm, 1);
    // Reading starts at the first row of the block.
    EXPECT_EQ(record->currentValue, record->values);
    EXPECT_EQ(record->define, define);
  }

  // A later define with more rows per fetch gets arrays that hold them; the same count reuses
  // the arrays it has.
  const std::uint8_t* before = statement->ird()->column(1)->values;
  // The define before cleared this flag. Without setting it again the next call would return at
  // once, and the unchanged address would prove nothing.
  statement->definePending = true;
  ASSERT_EQ(statement->defineColumns(false), NxSuccess);
  EXPECT_EQ(statement->ird()->column(1)->values, before);
  statement->rowsPerFetch = 50;
  statement->definePending = true;
  ASSERT_EQ(statement->defineColumns(false), NxSuccess);
  // 50 rows of 30 bytes need 1500 bytes, more than the 300 that the first define asked for. The
  // indicators and the returned lengths have to grow with the values, as they are filled for the
  // same rows.
  EXPECT_GE(statement->ird()->column(1)->valuesSize, 50u * 30u);
  EXPECT_GE(statement->ird()->column(1)->indicatorRows, 50u);
  EXPECT_GE(statement->ird()->column(4)->returnLengthRows, 50u);
  // Defining again replaces the define of each column. If defines were appended, there would be 24
  // after three calls.
  EXPECT_EQ(statement->ttcStatement->defineCount(), 8u);
}

TEST_F(StatementTest, AColumnWithoutRoomHasAnElementInEveryRow) {
  // A CHAR described with length 0: the protocol client steps through the block by the
  // define's element size for each of the 10 rows, and the rows are read back by the same.
  Or8Statement* statement = described(make(), {{96, 0}, {1, 10}}, 10);
  ASSERT_EQ(statement->defineColumns(false), NxSuccess) << records();
  const TTCDefine* define = statement->ttcStatement->defineAt(0);
  const Or8IRDRecord* record = statement->ird()->column(1);
  // This stops the test before the casts below, which would turn a negative length into a huge
  // unsigned one.
  ASSERT_GT(define->maxLength, 0);
  EXPECT_EQ(define->buffer, record->values);
  EXPECT_GE(record->valuesSize, 10u * static_cast<std::uint32_t>(define->maxLength));
  // The described size of 0 is replaced in the record as well. If it stayed 0 while the define
  // used a larger step, every row would be read back from the first element.
  EXPECT_EQ(record->elementSize, static_cast<std::uint32_t>(define->maxLength));
  EXPECT_EQ(statement->ttcStatement->defineAt(1)->maxLength, 10);
}

TEST_F(StatementTest, LongAndLobColumnsAreFetchedOneRowAtATime) {
  connection->m_defaultLongDataBuffLen = 1000;
  struct Case {
    const char* name;
    std::uint16_t type;
    bool staticCursor;
    // Checked for the cases without a LOB target. An ordinary cursor takes the connection's
    // setting, 1000, and its element is 1000 + 4 = 1004 bytes. A static cursor keeps the described
    // element size of 200, so 200 - 4 = 196 bytes remain for the value.
    std::int32_t longWord;  // the length word of the long buffer, -1 without one
    bool lobTarget;
  };
  const Case cases[] = {
      {"LONG", 8, false, 1000, false}, {"LONG RAW of a static cursor", 24, true, 196, false},
      {"CLOB", 112, false, -1, true},  {"CLOB of a static cursor", 112, true, 0, true},
      {"BLOB", 113, false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Or8Statement* statement = make();
    // The cursor kind has to be set before the define, since it decides the size of the long
    // buffer and whether a LOB column gets one.
    statement->useStaticCursor = c.staticCursor ? 1 : 0;
    described(statement, {{2, 22}, {c.type, 200}}, 25);
    ASSERT_EQ(statement->defineColumns(false), NxSuccess) << records();
    // One long or LOB column brings the whole result down from 25 rows per fetch to 1, the plain
    // column beside it included.
    EXPECT_EQ(statement->rowsPerFetch, 1u);
    EXPECT_NE(statement->stmtFlags & Or8StmtFlags::LongColumns, 0u);
    const TTCDefine* define = statement->ttcStatement->defineAt(1);
    const Or8IRDRecord* record = statement->ird()->column(2);
    EXPECT_EQ(define->externalType, c.type);
    EXPECT_EQ(define->returnLengths, nullptr);
    if (c.lobTarget) {
      ASSERT_NE(record->lob, nullptr);
      // The define's target is the LOB object and not a block of values, so `values` stays null.
      // With a static cursor the record also has a long buffer and keeps its element size of 200;
      // otherwise the size becomes 0.
      EXPECT_EQ(define->buffer, record->lob);
      EXPECT_NE(record->lob->locator(), nullptr);
      EXPECT_EQ(record->lob->type(), c.type);
      EXPECT_EQ(record->values, nullptr);
      EXPECT_EQ(record->longBuffer != nullptr, c.staticCursor);
      EXPECT_EQ(record->elementSize, c.staticCursor ? 200u : 0u);
    } else {
      ASSERT_NE(record->longBuffer, nullptr);
      EXPECT_EQ(define->buffer, record->longBuffer);
      std::uint32_t word = 0;
      // The length word is the first 4 bytes of the buffer. Copying it out avoids any assumption
      // about the buffer's alignment.
      std::memcpy(&word, record->longBuffer, 4);
      EXPECT_EQ(word, static_cast<std::uint32_t>(c.longWord));
      // The element is the length word and the value.
      EXPECT_EQ(define->maxLength, c.longWord + 4);
      EXPECT_EQ(record->values, nullptr);
    }
    // Without long columns wanted, such a result is left undefined.
    Or8Statement* other = make();
    described(other, {{2, 22}, {c.type, 200}}, 25);
    // The call succeeds but leaves even the plain first column undefined. The define stays
    // pending, so a later call that accepts long columns can still carry it out.
    ASSERT_EQ(other->defineColumns(true), NxSuccess);
    EXPECT_EQ(other->ttcStatement->defineCount(), 0u);
    EXPECT_TRUE(other->definePending);
  }
}

TEST_F(StatementTest, BuffersBeyondADefinesReachAreRefused) {
  // A LONG buffer of the connection's setting plus its length word must fit a define's signed
  // 32-bit element size; one byte more is a general error with nothing defined.
  struct Case {
    std::uint32_t longLength;
    NxStatus result;
  };
  // 0x7ffffffc + 4 is 0x80000000, one more than a signed 32-bit size can hold. 0xffffffff + 4
  // would wrap to 3 in 32 bits and look small, so the sum has to be checked without wrapping. 4096
  // + 4 = 4100 fits.
  for (const Case& c :
       {Case{0x7ffffffcu, NxFailure}, Case{0xffffffffu, NxFailure}, Case{4096, NxSuccess}}) {
    SCOPED_TRACE(c.longLength);
    // The cases share the connection's error list. Clearing it makes the count of 1 below belong
    // to this case alone.
    connection->m_errorList.clear();
    connection->m_defaultLongDataBuffLen = c.longLength;
    Or8Statement* statement = described(make(), {{8, 0}}, 1);
    EXPECT_EQ(statement->defineColumns(false), c.result);
    if (c.result == NxFailure) {
      EXPECT_EQ(statement->ttcStatement->defineCount(), 0u);
      EXPECT_EQ(statement->ird()->column(1)->longBuffer, nullptr);
      ASSERT_EQ(records(), 1);
    }
  }
}

TEST_F(StatementTest, NothingToDefineWithoutAPendingResult) {
  Or8Statement* statement = described(make(), {{1, 10}}, 5);
  statement->definePending = false;
  EXPECT_EQ(statement->defineColumns(false), NxSuccess);
  EXPECT_EQ(statement->ttcStatement->defineCount(), 0u);
  // A procedure call defines its result whenever asked.
  statement->m_clauses |= BaseStmtClauses::ProcedureCall;
  // `definePending` is still false here, so it is the procedure call clause alone that brings
  // about the define.
  EXPECT_EQ(statement->defineColumns(false), NxSuccess);
  EXPECT_EQ(statement->ttcStatement->defineCount(), 1u);
}

TEST_F(StatementTest, RowStatusFormClearsAtMostEighteenBytes) {
  Or8Statement* statement = make();
  // The lengths cover a negative one, zero, one below the limit, the limit itself and one beyond
  // it.
  for (SQLINTEGER length : {-4, 0, 8, 18, 30}) {
    SCOPED_TRACE(length);
    unsigned char buffer[40];
    // The fill value makes untouched bytes recognizable. The buffer is longer than the largest
    // length passed, so clearing too much would be seen and would still stay inside it.
    std::memset(buffer, 0xAA, sizeof buffer);
    (void)statement->getStmtOption(1048, buffer, length, nullptr);
    // The expected number of cleared bytes is the length held between 0 and 18: -4 gives 0, 8
    // gives 8 and 30 gives 18.
    const int cleared = length < 0 ? 0 : (length > 18 ? 18 : length);
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(buffer[i], i < cleared ? 0 : 0xAA) << "byte " << i;
    }
  }
}

TEST_F(StatementTest, ResetsReleaseWhatTheStatementHolds) {
  Or8Statement* statement = make();
  auto* own = new TTCStatement();
  auto* refCursor = new TTCStatement();
  // The state while a REF CURSOR result is read: the cursor of the result is current and the
  // call's own cursor is kept aside in `preparedTtcStatement`.
  statement->ttcStatement = refCursor;
  statement->preparedTtcStatement = own;
  statement->bindCount = 3;
  statement->cacheWriteOffset = 99;
  // Closing the result: the call's own cursor is current again and stays.
  ASSERT_EQ(statement->setToPreparedState(), NxSuccess);
  EXPECT_EQ(statement->ttcStatement, own);
  EXPECT_EQ(statement->preparedTtcStatement, nullptr);
  EXPECT_EQ(statement->bindCount, 0);
  EXPECT_EQ(statement->cacheWriteOffset, 0u);
  // setToPreparedState() swaps the cursors without deleting the one it replaces. No procedure
  // argument holds this one, so the test has to delete it.
  delete refCursor;

  // Unpreparing releases everything, the REF CURSORs of a procedure included.
  statement->procDesc = new Or8ProcDesc();
  statement->procDesc->flags = 1;
  statement->procDesc->argumentCount = 2;
  statement->procDesc->arguments =
      static_cast<Or8ProcArgument*>(ramAllocZ(2 * sizeof(Or8ProcArgument)));
  statement->procDesc->arguments[0].oracleType = Or8Type::Cursor;
  statement->procDesc->arguments[1].oracleType = Or8Type::Number;
  // There is one value for each argument of the description. The cursor placed in value 0 is owned
  // by the statement from here on and goes with the array.
  statement->procArgValues = Or8Statement::newArgumentValues(2);
  statement->procArgValues[0].cursor = new TTCStatement();
  // The entry owns a buffer and a LOB in turn, so the reset must release what is inside it as well
  // as the entry. The same goes for the procedure name and arguments further down.
  auto* param = static_cast<Or8LobParam*>(ramAllocZ(sizeof(Or8LobParam)));
  param->buffer = ramAlloc(8);
  param->lob = new TTCLob(nullptr);
  ASSERT_EQ(statement->lobParams.addAtIndex(param, 0), NxSuccess);
  statement->keptSql = static_cast<char*>(ramAlloc(4));
  statement->refetchRowId = static_cast<char*>(ramAlloc(19));
  statement->sqlParser = new Or8SqlParser();
  statement->procColsState = new Or8ProcColsState();
  statement->procColsState->procedureName = static_cast<char*>(ramAlloc(10));
  statement->procColsState->description.arguments =
      static_cast<Or8ProcArgument*>(ramAllocZ(sizeof(Or8ProcArgument)));
  statement->keyset.addAtIndex(new NxObject(), 0);
  statement->keysetFilled = 1;
  statement->useKeyset = 1;
  statement->useStaticCursor = 1;
  statement->cachedRowCount = 5;
  statement->longParamIndex = 2;
  // With every bit set beforehand, the checks show both sides of the reset: the listed groups are
  // cleared, while LongAsLong survives.
  statement->stmtFlags = 0xffffffffu;
  ASSERT_EQ(statement->resetToAllocated(0, 0), NxSuccess);
  EXPECT_EQ(statement->ttcStatement, nullptr);
  EXPECT_EQ(statement->procDesc, nullptr);
  EXPECT_EQ(statement->procArgValues, nullptr);
  EXPECT_EQ(statement->lobParams.count(), 0u);
  EXPECT_EQ(statement->keptSql, nullptr);
  EXPECT_EQ(statement->refetchRowId, nullptr);
  EXPECT_EQ(statement->sqlParser, nullptr);
  EXPECT_EQ(statement->procColsState, nullptr);
  EXPECT_EQ(statement->keyset.count(), 0u);
  EXPECT_EQ(statement->keysetFilled, 0);
  EXPECT_EQ(statement->useKeyset, 0);
  EXPECT_EQ(statement->useStaticCursor, 0);
  EXPECT_EQ(statement->cachedRowCount, 0u);
  EXPECT_EQ(statement->boundArraySize, 0u);
  // -1 means that no long parameter has been looked for, unlike the 0 that determineParamArray()
  // leaves when it has looked and found none.
  EXPECT_EQ(statement->longParamIndex, -1);
  EXPECT_EQ(statement->stmtFlags & (Or8StmtFlags::ClearedByUnprepare | Or8StmtFlags::LongColumns |
                                    Or8StmtFlags::LobParameter),
            0u);
  EXPECT_NE(statement->stmtFlags & Or8StmtFlags::LongAsLong, 0u);
}

TEST_F(StatementTest, ParameterArraysGoInOneExecutionOnlyWhenNothingForbidsIt) {
  struct Case {
    const char* name;
    bool paramArray;
    bool procedureCall;
    const char* analysed;    // the analyser's text, null for none
    SQLSMALLINT secondType;  // SQL type of parameter 2
    bool lobParam;
    std::uint32_t answer;
    // The position found as a side effect: 2 is the long parameter itself, and 3 is a long
    // literal, which comes after the 2 markers. 0 means none was found, and -1 that the search was
    // not made, as for a procedure call or without an analyser.
    std::int16_t longParamIndex;
  };
  const Case cases[] = {
      {"plain insert", true, false, "INSERT INTO T (A, B) VALUES (:V1, :V2)", SQL_INTEGER, false, 1,
       0},
      {"ParamArray off", false, false, "INSERT INTO T (A, B) VALUES (:V1, :V2)", SQL_INTEGER, false,
       0, 0},
      {"procedure call", true, true, "INSERT INTO T (A, B) VALUES (:V1, :V2)", SQL_INTEGER, false,
       0, -1},
      {"long parameter", true, false, "INSERT INTO T (A, B) VALUES (:V1, :V2)", SQL_LONGVARCHAR,
       false, 0, 2},
      {"long binary parameter", true, false, "INSERT INTO T (A, B) VALUES (:V1, :V2)",
       SQL_LONGVARBINARY, false, 0, 2},
      {"long literal", true, false, "INSERT INTO T (A, B) VALUES (:V1, :V2)", SQL_INTEGER, true, 0,
       3},
      {"no analyser", true, false, nullptr, SQL_LONGVARCHAR, false, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The option is set or cleared in every case, because the connection and its flags carry over
    // from one case to the next.
    if (c.paramArray) {
      connection->m_optionFlags |= Or8Option::ParamArray;
    } else {
      connection->m_optionFlags &= ~Or8Option::ParamArray;
    }
    Or8Statement* statement = make();
    if (c.procedureCall) statement->m_clauses |= BaseStmtClauses::ProcedureCall;
    if (c.analysed != nullptr) {
      statement->sqlParser = new Or8SqlParser();
      ASSERT_EQ(statement->sqlParser->analyze(
                    NxSubString(c.analysed, static_cast<std::uint32_t>(std::strlen(c.analysed)))),
                NxSuccess);
      // The mapping works on the result of analyze(), so it has to follow it.
      ASSERT_EQ(statement->sqlParser->mapParamsToColumns(), NxSuccess);
    }
    statement->m_paramMarkers = 2;
    ASSERT_EQ(statement->m_ipd->setCount(2), NxSuccess);
    statement->m_ipd->record(1)->m_type = SQL_VARCHAR;
    statement->m_ipd->record(2)->m_type = c.secondType;
    if (c.lobParam) {
      ASSERT_EQ(statement->lobParams.addAtIndex(ramAllocZ(sizeof(Or8LobParam)), 0), NxSuccess);
    }
    // Just the lowest bit of the answer is compared. The call also sets `longParamIndex`, so that
    // is read afterwards.
    EXPECT_EQ(statement->determineParamArray() & 1, c.answer);
    EXPECT_EQ(statement->longParamIndex, c.longParamIndex);
  }
}

// A statement of a procedure call with arguments: REF CURSOR, NUMBER, REF CURSOR; the first
// cursor's result is current.
struct ProcedureResults {
  // The pointers are kept to compare addresses. moreResults() closes the cursors it leaves, so
  // after that `first` and `second` must not be dereferenced.
  ScriptedStatement* statement;
  TTCStatement* own;
  TTCStatement* first;
  TTCStatement* second;
};

// Builds the state of an executed call whose first result is being read. The statement takes over
// all three cursors.
ProcedureResults procedure(ScriptedStatement* statement) {
  ProcedureResults p{statement, new TTCStatement(), new TTCStatement(), new TTCStatement()};
  statement->m_clauses |= BaseStmtClauses::ProcedureCall;
  statement->procDesc = new Or8ProcDesc();
  statement->procDesc->flags = 1;
  statement->procDesc->argumentCount = 3;
  statement->procDesc->arguments =
      static_cast<Or8ProcArgument*>(ramAllocZ(3 * sizeof(Or8ProcArgument)));
  statement->procDesc->arguments[0].oracleType = Or8Type::Cursor;
  statement->procDesc->arguments[1].oracleType = Or8Type::Number;
  // The second cursor has the other of the two cursor types, so the walk has to recognize both,
  // and it has to step over the NUMBER in between.
  statement->procDesc->arguments[2].oracleType = Or8Type::ResultSet;
  statement->procArgValues = Or8Statement::newArgumentValues(3);
  statement->procArgValues[0].cursor = p.first;
  statement->procArgValues[2].cursor = p.second;
  statement->preparedTtcStatement = p.own;
  // The first cursor is held by argument 0 and is also the current one. This match is how the walk
  // can tell where in the arguments it stands, so both must be the same object.
  statement->ttcStatement = p.first;
  return p;
}

TEST_F(StatementTest, MoreResultsWalksTheRefCursorsThenGivesTheCallsCursorBack) {
  ProcedureResults p = procedure(make<ScriptedStatement>());
  // 9 is neither answer, so a call that failed to write the result would be noticed.
  std::uint16_t noMore = 9;
  ASSERT_EQ(p.statement->moreResults(&noMore), NxSuccess) << records();
  EXPECT_EQ(noMore, 0);
  EXPECT_EQ(p.statement->ttcStatement, p.second);
  EXPECT_EQ(p.statement->procArgValues[0].cursor, nullptr);  // closed and gone
  EXPECT_EQ(p.statement->describes, 1);
  EXPECT_FALSE(p.statement->definePending);

  // No cursor follows argument 2, so its cursor is closed and the call's own cursor becomes
  // current again. Running out of results is reported through `noMore` and is still a success.
  ASSERT_EQ(p.statement->moreResults(&noMore), NxSuccess);
  EXPECT_EQ(noMore, 1);
  EXPECT_EQ(p.statement->ttcStatement, p.own);
  EXPECT_EQ(p.statement->preparedTtcStatement, nullptr);
  EXPECT_EQ(p.statement->procArgValues[2].cursor, nullptr);

  // The call's own cursor is no argument's: nothing follows it.
  ASSERT_EQ(p.statement->moreResults(&noMore), NxSuccess);
  EXPECT_EQ(noMore, 1);
  EXPECT_EQ(p.statement->ttcStatement, p.own);
  EXPECT_EQ(records(), 0);
}

TEST_F(StatementTest, AnUnopenedRefCursorIsTheEmptyResultNoResults) {
  ProcedureResults p = procedure(make<ScriptedStatement>());
  p.statement->failure = "ORA-24338: statement handle not executed";
  // Set beforehand to show that the replacement result does not inherit the fetch state of the one
  // before it.
  p.statement->stmtFlags |= Or8StmtFlags::BlockFetched;
  std::uint16_t noMore = 9;
  ASSERT_EQ(p.statement->moreResults(&noMore), NxSuccess) << records();
  // The unopened cursor still counts as a result: one column is described and the result is
  // already marked as ended.
  EXPECT_EQ(noMore, 0);
  EXPECT_EQ(records(), 0);  // the server's error is taken back
  EXPECT_EQ(p.statement->m_numResultCols, 1);
  EXPECT_EQ(p.statement->definedColumnCount, 1);
  EXPECT_NE(p.statement->m_flags2 & BaseStmtFlags2::ResultDescribed, 0u);
  EXPECT_NE(p.statement->stmtFlags & Or8StmtFlags::ResultEnded, 0u);
  EXPECT_EQ(p.statement->stmtFlags & Or8StmtFlags::BlockFetched, 0u);
  EXPECT_STREQ(p.statement->m_ird->record(1)->name(), "No Results");
  EXPECT_EQ(p.statement->m_ird->record(1)->m_type, 8);

  // Any other failure of the describe is the call's failure.
  ProcedureResults q = procedure(make<ScriptedStatement>());
  q.statement->failure = "ORA-00942: table or view does not exist";
  EXPECT_EQ(q.statement->moreResults(&noMore), NxFailure);
  EXPECT_EQ(records(), 1);
}

}  // namespace

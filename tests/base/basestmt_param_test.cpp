// Parameter binding: what SQLBindParameter records in the APD and the IPD for every C type and
// SQL type, the directions a connection takes, the refused arguments, the check of a binding
// before it is used (sizes, scales, NULL rows of row-wise and column-wise arrays), the drivers'
// numbering of parameters, SQLNumParams and SQLDescribeParam.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "desc_fixture.h"

namespace {

// The ODBC calls take a non-const SQLCHAR*, so the const of the literal is cast away. The callee
// may only read the text, as writing to a string literal is undefined behaviour.
SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// Fixture for tests that bind through the public call and then read the descriptor records
// directly. The buffer and the indicator are members, because a binding keeps their addresses and
// they must live as long as the statement uses them.
class Parameters : public StatementTest {
 protected:
  // The application descriptor is loaded anew at each call, so the record comes from the one in
  // force at that moment. The pointer is dereferenced without a test: the number must name a
  // record that a binding or an allocation has already made.
  BaseAXDRecord& apdRecord(SQLSMALLINT number) {
    return *static_cast<BaseAXDRecord*>(stmt->m_apd.load()->record(number));
  }
  BaseIPDRecord& ipdRecord(SQLSMALLINT number) {
    return *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(number));
  }
  // ODBC passes an integer attribute in the pointer argument itself, hence the cast. A failed
  // ASSERT in here leaves this helper alone, and the calling test goes on.
  void setOdbc2(bool odbc2) {
    ASSERT_EQ(driver.env.SQLSetEnvAttr(
                  SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3), 0),
              SQL_SUCCESS);
  }
  // The same indicator address goes to every binding made here, and the APD is expected to record
  // it twice, as the octet length pointer and as the indicator pointer. The default length is the
  // real size of the buffer, 64.
  SQLRETURN bind(SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType,
                 SQLULEN size, SQLSMALLINT digits, SQLLEN bufferLength = sizeof buffer) {
    return stmt->SQLBindParameter(number, ioType, cType, sqlType, size, digits, buffer,
                                  bufferLength, &indicator);
  }
  // The SQLSTATE of the call's first record, "" without one.
  std::string state() { return firstState(stmt->m_errorList); }
  std::uint16_t message() {
    BaseError* error = stmt->m_errorList.getErrorAtPos(1);
    return error != nullptr ? error->messageNumber() : 0;
  }
  // Runs the check as the execution does, inside a call on the statement.
  NxStatus check(std::uint16_t number, bool nullRow) {
    // checkParamBinding posts its errors to the statement's list, so it is bracketed by the
    // entrance and the exit of an API call. The SQLSTATE is copied before standardExit, so
    // checkState shows what the check itself left there.
    EXPECT_EQ(stmt->standardEntrance(BASE_API_SQLEXECUTE, 0), NxSuccess);
    const NxStatus status = stmt->checkParamBinding(number, nullRow);
    checkState = firstState(stmt->m_errorList);
    stmt->standardExit(SQL_SUCCESS, 0);
    return status;
  }

  char buffer[64] = {};
  SQLLEN indicator = 0;
  // SQLSTATE of the latest check(), or "" when that check left no record. Tests print it when a
  // check fails unexpectedly.
  std::string checkState;
};

// Every case binds parameter 3 again without a reset in between, so the test also shows that a
// binding overwrites what the previous one recorded. Each binding is looked at twice: as recorded,
// then after the check has corrected its length.
TEST_F(Parameters, EachCTypeRecordsItsBufferInTheApd) {
  struct Case {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLLEN fixed;  // the octet length once checked; 0: the buffer length
    // The datetime or interval subcode. A date and a year interval both have 1, so the subcode
    // means something only together with the type.
    SQLSMALLINT code;
  };
  // SQL_C_NUMERIC is the one structure here whose length is left at the buffer length by the
  // check. SQL_C_DEFAULT stays in the record as it was given, yet gets the 4 bytes of the C type
  // that belongs to SQL_INTEGER.
  const Case cases[] = {
      {SQL_C_CHAR, SQL_VARCHAR, 0, 0},
      {SQL_C_WCHAR, SQL_WVARCHAR, 0, 0},
      {SQL_C_BINARY, SQL_VARBINARY, 0, 0},
      {SQL_C_BIT, SQL_BIT, 1, 0},
      {SQL_C_TINYINT, SQL_TINYINT, 1, 0},
      {SQL_C_STINYINT, SQL_TINYINT, 1, 0},
      {SQL_C_UTINYINT, SQL_TINYINT, 1, 0},
      {SQL_C_SHORT, SQL_SMALLINT, 2, 0},
      {SQL_C_SSHORT, SQL_SMALLINT, 2, 0},
      {SQL_C_USHORT, SQL_SMALLINT, 2, 0},
      {SQL_C_LONG, SQL_INTEGER, 4, 0},
      {SQL_C_SLONG, SQL_INTEGER, 4, 0},
      {SQL_C_ULONG, SQL_INTEGER, 4, 0},
      {SQL_C_FLOAT, SQL_REAL, 4, 0},
      {SQL_C_DOUBLE, SQL_DOUBLE, 8, 0},
      {SQL_C_SBIGINT, SQL_BIGINT, 8, 0},
      {SQL_C_UBIGINT, SQL_BIGINT, 8, 0},
      {SQL_C_NUMERIC, SQL_NUMERIC, 0, 0},
      {SQL_C_TYPE_DATE, SQL_TYPE_DATE, 6, 1},
      {SQL_C_TYPE_TIME, SQL_TYPE_TIME, 6, 2},
      {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 16, 3},
      {SQL_C_GUID, SQL_GUID, 16, 0},
      {SQL_C_INTERVAL_YEAR, SQL_INTERVAL_YEAR, 28, 1},
      {SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, 28, 10},
      {SQL_C_DEFAULT, SQL_INTEGER, 4, 0},  // SQL_C_LONG
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("C type " + std::to_string(c.cType));
    // The check at the end of the loop refuses sizes that don't suit the type: a GUID must have
    // 16, and a timestamp with 3 fractional digits needs 20 + 3 = 23. The other types here pass
    // with 10.
    const SQLULEN size = c.sqlType == SQL_GUID ? 16 : c.sqlType == SQL_TYPE_TIMESTAMP ? 23 : 10;
    const SQLSMALLINT digits = c.sqlType == SQL_TYPE_TIMESTAMP ? 3 : 0;
    ASSERT_EQ(bind(3, SQL_PARAM_INPUT, c.cType, c.sqlType, size, digits, 70000), SQL_SUCCESS);
    const BaseAXDRecord& a = apdRecord(3);
    EXPECT_EQ(a.m_type, c.cType);
    EXPECT_EQ(a.m_conciseType, c.cType);
    EXPECT_EQ(a.m_intervalCode, c.code);
    EXPECT_EQ(a.m_dataPtr, buffer);
    EXPECT_EQ(a.m_octetLengthPtr, &indicator);
    EXPECT_EQ(a.m_indicatorPtr, &indicator);
    // The binding records the length as given, even for a C type of fixed size. The type's own
    // length replaces it in the check, so SQL_C_LONG has 70000 here and 4 afterwards.
    EXPECT_EQ(a.m_octetLength, 70000);
    // The precision field has 16 bits and takes the low half of the length: 70000 - 65536 = 4464.
    EXPECT_EQ(a.m_precision, static_cast<SQLSMALLINT>(70000 & 0xFFFF));
    EXPECT_EQ(ipdRecord(3).m_type, c.sqlType);
    EXPECT_EQ(ipdRecord(3).m_paramNumber, 3);
    // The check gives a fixed-size C type its own length.
    ASSERT_EQ(check(3, false), NxSuccess) << checkState;
    EXPECT_EQ(apdRecord(3).m_octetLength, c.fixed != 0 ? c.fixed : 70000);
  }
  // Binding parameter 3 made records 1 and 2, which stay unbound.
  EXPECT_EQ(stmt->m_apd.load()->highestRecord(), 3);
  EXPECT_EQ(stmt->m_ipd->highestRecord(), 3);
  EXPECT_EQ(apdRecord(1).m_dataPtr, nullptr);
  EXPECT_EQ(ipdRecord(1).m_type, 0);
}

// Binds parameter 1 once per case and compares how the size and the digits are spread over length,
// precision, scale and interval fields. The check isn't run, so these are the values of the
// binding alone.
TEST_F(Parameters, TheIpdTakesTheSizeOfItsSqlType) {
  struct Case {
    const char* name;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    // Bits that change what is recorded. In the cases below, 0x100000 turns a character size of 0
    // into 256, 0x200000 turns -1 into 2000, and 0x80000 turns DECIMAL 12, 4 into 40, 20. In the
    // second word, 0x2 records a timestamp of 23, 3 as 19, 0.
    std::uint32_t workArounds, workArounds2;
    SQLULEN length;
    SQLSMALLINT precision, scale, code;
    // What the size leaves for the leading field once separators, the two-digit later fields and
    // the fraction with its point are taken off. DAY TO SECOND(3) with size 15 loses 9 for "
    // hh:mm:ss" and 4 for ".fff", which leaves 2. SECOND(6) with 12 loses 7 and keeps 5. A size
    // too small for its fields gives 0, not a negative number.
    SQLINTEGER leading;  // interval precision
  };
  // SQLULEN is unsigned, so a size of -1 arrives as the largest value of the type.
  const SQLULEN none = static_cast<SQLULEN>(-1);
  // The precision is a signed 16-bit field and stops at 32767, while the length keeps the whole
  // size: 70000 is recorded as length 70000 and precision 32767. NUMERIC, DECIMAL, TIME and
  // TIMESTAMP carry their size in the precision and are expected to have length 0, but DATE has
  // both.
  const Case cases[] = {
      {"VARCHAR", SQL_VARCHAR, 40, 0, 0, 0, 40, 40, 0, 0, 0},
      {"VARCHAR 70000", SQL_VARCHAR, 70000, 0, 0, 0, 70000, 32767, 0, 0, 0},
      {"VARCHAR 0 as 256", SQL_VARCHAR, 0, 0, 0x100000, 0, 256, 256, 0, 0, 0},
      {"WCHAR 0 kept", SQL_WCHAR, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"WVARCHAR -1 as 2000", SQL_WVARCHAR, none, 0, 0x200000, 0, 2000, 2000, 0, 0, 0},
      {"CHAR -1 kept", SQL_CHAR, none, 0, 0, 0, none, 32767, 0, 0, 0},
      {"BINARY 0 not a character type", SQL_BINARY, 0, 0, 0x100000, 0, 0, 0, 0, 0, 0},
      {"NUMERIC", SQL_NUMERIC, 12, 4, 0, 0, 0, 12, 4, 0, 0},
      {"DECIMAL as 40, 20", SQL_DECIMAL, 12, 4, 0x80000, 0, 0, 40, 20, 0, 0},
      {"TIME", SQL_TYPE_TIME, 12, 3, 0, 0, 0, 12, 3, 2, 0},
      {"DATE", SQL_TYPE_DATE, 10, 0, 0, 0, 10, 10, 0, 1, 0},
      {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 23, 3, 0, 0, 0, 23, 3, 3, 0},
      {"TIMESTAMP of the server", SQL_TYPE_TIMESTAMP, 23, 3, 0, 0x2, 0, 19, 0, 3, 0},
      {"INTERVAL YEAR", SQL_INTERVAL_YEAR, 4, 0, 0, 0, 4, 4, 0, 1, 4},
      {"INTERVAL SECOND(6)", SQL_INTERVAL_SECOND, 12, 6, 0, 0, 12, 12, 6, 6, 5},
      {"INTERVAL SECOND", SQL_INTERVAL_SECOND, 5, 0, 0, 0, 5, 5, 0, 6, 5},
      {"INTERVAL YEAR TO MONTH", SQL_INTERVAL_YEAR_TO_MONTH, 7, 0, 0, 0, 7, 7, 0, 7, 4},
      {"INTERVAL DAY TO HOUR", SQL_INTERVAL_DAY_TO_HOUR, 5, 0, 0, 0, 5, 5, 0, 8, 2},
      {"INTERVAL DAY TO MINUTE", SQL_INTERVAL_DAY_TO_MINUTE, 8, 0, 0, 0, 8, 8, 0, 9, 2},
      {"INTERVAL DAY TO SECOND(3)", SQL_INTERVAL_DAY_TO_SECOND, 15, 3, 0, 0, 15, 15, 3, 10, 2},
      {"INTERVAL DAY TO SECOND", SQL_INTERVAL_DAY_TO_SECOND, 11, 0, 0, 0, 11, 11, 0, 10, 2},
      {"INTERVAL HOUR TO MINUTE", SQL_INTERVAL_HOUR_TO_MINUTE, 5, 0, 0, 0, 5, 5, 0, 11, 2},
      {"INTERVAL HOUR TO SECOND(2)", SQL_INTERVAL_HOUR_TO_SECOND, 11, 2, 0, 0, 11, 11, 2, 12, 2},
      {"INTERVAL HOUR TO SECOND", SQL_INTERVAL_HOUR_TO_SECOND, 8, 0, 0, 0, 8, 8, 0, 12, 2},
      {"INTERVAL MINUTE TO SECOND(1)", SQL_INTERVAL_MINUTE_TO_SECOND, 7, 1, 0, 0, 7, 7, 1, 13, 2},
      {"INTERVAL MINUTE TO SECOND", SQL_INTERVAL_MINUTE_TO_SECOND, 5, 0, 0, 0, 5, 5, 0, 13, 2},
      {"INTERVAL MINUTE smaller than its fields", SQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, 0, 0, 2, 2,
       0, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both words are assigned, not or-ed, so no bit of one case reaches the next. The last case
    // has neither, which leaves the connection plain for the BIGINT bindings after the loop.
    conn.m_workArounds = c.workArounds;
    conn.m_workArounds2 = c.workArounds2;
    ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, c.sqlType, c.size, c.digits), SQL_SUCCESS);
    const BaseIPDRecord& r = ipdRecord(1);
    EXPECT_EQ(r.m_type, c.sqlType);
    EXPECT_EQ(r.m_length, c.length);
    EXPECT_EQ(r.m_precision, c.precision);
    // A binding gives the param pair the same numbers as the record's own precision and scale. The
    // tests of the check further down look at the param pair.
    EXPECT_EQ(r.m_paramPrecision, c.precision);
    EXPECT_EQ(r.m_scale, c.scale);
    EXPECT_EQ(r.m_paramScale, c.scale);
    EXPECT_EQ(r.m_intervalCode, c.code);
    EXPECT_EQ(r.m_intervalPrecision, c.leading);
  }
  // An unsigned C type makes BIGINT unsigned, and only BIGINT.
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_UBIGINT, SQL_BIGINT, 20, 0), SQL_SUCCESS);
  // The second binding must clear the bit that the first one set on the same record, otherwise a
  // signed value would still be marked unsigned.
  EXPECT_NE(ipdRecord(1).m_flags & BaseRecFlags::Unsigned, 0);
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 20, 0), SQL_SUCCESS);
  EXPECT_EQ(ipdRecord(1).m_flags & BaseRecFlags::Unsigned, 0);
}

TEST_F(Parameters, Odbc2DateCodesBecomeTheirOdbc3Codes) {
  // The codes are translated while the parameter is bound, so the version has to be set before the
  // call. The C type and the SQL type are both translated.
  setOdbc2(true);
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 10, 0), SQL_SUCCESS);
  EXPECT_EQ(apdRecord(1).m_type, SQL_C_TYPE_DATE);
  EXPECT_EQ(apdRecord(1).m_intervalCode, 1);
  EXPECT_EQ(ipdRecord(1).m_type, SQL_TYPE_DATE);
  ASSERT_EQ(bind(2, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 19, 0), SQL_SUCCESS);
  EXPECT_EQ(apdRecord(2).m_type, SQL_C_TYPE_TIMESTAMP);
  EXPECT_EQ(ipdRecord(2).m_type, SQL_TYPE_TIMESTAMP);
  // An ODBC 3 application's 9 is no date.
  setOdbc2(false);
  ASSERT_EQ(bind(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DATE, 10, 0), SQL_SUCCESS);
  // In ODBC 3 the value 9 is also SQL_DATETIME, the verbose type, so it is stored as it came
  // instead of becoming SQL_TYPE_DATE.
  EXPECT_EQ(ipdRecord(3).m_type, SQL_DATE);
}

// Two connection flags decide what a direction becomes: one admits outputs in general, the other
// an output as parameter 1 only. Each case sets the flags, binds once and looks at the record, the
// statement flag and the field the application can read.
TEST_F(Parameters, DirectionsTheConnectionTakes) {
  constexpr std::uint32_t kOutputs = BaseConnFlags1::OutputParameters;
  constexpr std::uint32_t kReturnValue = BaseConnFlags1::ReturnValueParameter;
  struct Case {
    const char* name;
    std::uint32_t flags;
    SQLUSMALLINT number;
    SQLSMALLINT ioType;
    SQLLEN bufferLength;
    const char* rc;  // "" success, else the SQLSTATE
    // The type as the application may read it back, and the type in force: 1 is input, 2
    // input-output, 4 output. They differ for an input-output parameter on a connection without
    // outputs, which has 2 and 1.
    SQLSMALLINT given, effective;
    bool asInput;  // marked as bound as input
  };
  // Without outputs an input-output parameter is lowered to input and marked, while a pure output
  // is refused, since there is no input value to send. A buffer length of -1 makes an output a
  // plain input, so both types are 1 and the mark stays off.
  const Case cases[] = {
      {"input", 0, 2, SQL_PARAM_INPUT, 10, "", 1, 1, false},
      {"input-output without outputs", 0, 2, SQL_PARAM_INPUT_OUTPUT, 10, "", 2, 1, true},
      {"output without outputs", 0, 2, SQL_PARAM_OUTPUT, 10, "HY105", 0, 0, false},
      {"output 1 without a return value", 0, 1, SQL_PARAM_OUTPUT, 10, "HY105", 0, 0, false},
      {"return value", kReturnValue, 1, SQL_PARAM_OUTPUT, 10, "", 4, 4, false},
      {"output 2 with return values only", kReturnValue, 2, SQL_PARAM_OUTPUT, 10, "HY105", 0, 0,
       false},
      {"input-output", kOutputs, 2, SQL_PARAM_INPUT_OUTPUT, 10, "", 2, 2, false},
      {"output", kOutputs, 2, SQL_PARAM_OUTPUT, 10, "", 4, 4, false},
      {"buffer length -1 is input", 0, 2, SQL_PARAM_OUTPUT, -1, "", 1, 1, false},
      {"unknown direction", kOutputs, 2, 3, 10, "HY105", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    // The records of the previous case have to go, or the highestRecord test for a refused binding
    // would find them and fail.
    ASSERT_EQ(stmt->m_ipd->setTrueCount(0), NxSuccess);
    // Just the two direction bits are replaced; the other flags of the connection stay as the
    // fixture set them.
    conn.m_flags1 = (conn.m_flags1 & ~(kOutputs | kReturnValue)) | c.flags;
    const SQLRETURN rc = bind(c.number, c.ioType, SQL_C_LONG, SQL_INTEGER, 10, 0, c.bufferLength);
    // The flag belongs to the statement as a whole, the BoundAsInput mark to one record. With a
    // single binding per case the two must agree.
    const bool bound = (stmt->m_flags1.load() & BaseStmtFlags1::OutputsAsInputs) != 0;
    if (*c.rc != '\0') {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(state(), c.rc);
      // Nothing was recorded.
      EXPECT_LT(stmt->m_ipd->highestRecord(), static_cast<SQLSMALLINT>(c.number));
      continue;
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << state();
    const BaseIPDRecord& r = ipdRecord(static_cast<SQLSMALLINT>(c.number));
    EXPECT_EQ(r.m_paramType, c.given);
    EXPECT_EQ(r.m_effectiveParamType, c.effective);
    EXPECT_EQ((r.m_ipdFlags & BaseIPDRecord::BoundAsInput) != 0, c.asInput);
    EXPECT_EQ(bound, c.asInput);
    // The application reads back what it asked for.
    SQLSMALLINT type = 0;
    ASSERT_EQ(stmt->m_ipd->SQLGetDescField(static_cast<SQLSMALLINT>(c.number),
                                           SQL_DESC_PARAMETER_TYPE, &type, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(type, c.given);
  }
}

TEST_F(Parameters, RefusedArguments) {
  // With outputs admitted, the output cases get past the direction test and fail on their missing
  // buffer with HY009. Otherwise they would end with HY105.
  conn.m_flags1 |= BaseConnFlags1::OutputParameters;
  struct Case {
    const char* name;
    SQLUSMALLINT number;
    SQLSMALLINT ioType, cType, sqlType;
    bool buffer;
    SQLLEN bufferLength;
    const char* state;
  };
  // 32768 is one more than a signed 16-bit record number can hold. SQL_C_DEFAULT with
  // SQL_VARBINARY is resolved to binary before the buffer is tested, so it needs one like explicit
  // text does. The negative text length is -2 because -1 has a meaning of its own in the
  // directions test.
  const Case cases[] = {
      {"parameter 0, the bookmark", 0, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, true, 4, "07009"},
      {"beyond the records", 32768, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, true, 4, "07009"},
      {"output text without buffer", 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, false, 10,
       "HY009"},
      {"output default C type of binary", 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_DEFAULT, SQL_VARBINARY,
       false, 10, "HY009"},
      {"negative text length", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, true, -2, "HY090"},
      {"negative binary length", 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, true, -100,
       "HY090"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stmt->SQLBindParameter(c.number, c.ioType, c.cType, c.sqlType, 10, 0,
                                     c.buffer ? buffer : nullptr, c.bufferLength, &indicator),
              SQL_ERROR);
    EXPECT_EQ(state(), c.state);
    // A refusal must come before any record is made. As the cases are all refused, the count stays
    // at 0 through the whole loop without a reset.
    EXPECT_EQ(stmt->m_apd.load()->highestRecord(), 0);
  }
  // A fixed-size C type has its own length, an output without a buffer of it is fine, and the
  // highest number binds.
  EXPECT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, buffer, -2,
                                   &indicator),
            SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLBindParameter(2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, nullptr, 4,
                                   &indicator),
            SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLBindParameter(32767, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                   0, nullptr),
            SQL_SUCCESS);
  // Binding a high number extends the descriptor up to it, as parameter 3 did in the first test,
  // so the highest record is now 32767.
  EXPECT_EQ(stmt->m_ipd->highestRecord(), 32767);
}

// The binding itself accepts every one of these combinations; the refusal comes from the check
// that runs before the parameter is used. That is why bind is asserted to succeed even for the
// cases that fail.
TEST_F(Parameters, TheCheckOfSizesAndScales) {
  struct Case {
    const char* name;
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    const char* state;  // "" passes
    // The driver's message number, which tells apart refusals with one SQLSTATE. 0 in a failing
    // case means the number is not compared.
    std::uint16_t message;
    // Types of fixed size ignore what was bound: INTEGER given 3, 3 comes out as 10, 0, and BIGINT
    // given 0 as 20.
    SQLSMALLINT precision, scale;  // after a check that passes
  };
  // With 0 digits the scale of a timestamp follows from its size: 19 ends at the seconds, 21 gives
  // 21 - 20 = 1, 29 gives 9, while 16 and 13 drop seconds and minutes and give -2 and -4. Size 20
  // would be a point without digits and is refused. With digits, the size must be 20 plus the
  // digits, so 23, 3 passes and 22, 3 does not. 30, 10 adds up but exceeds nine digits.
  const Case cases[] = {
      {"TIMESTAMP 13", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 13, 0, "", 0, 13, -4},
      {"TIMESTAMP 16", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 16, 0, "", 0, 16, -2},
      {"TIMESTAMP 19", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, "", 0, 19, 0},
      {"TIMESTAMP 21", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 21, 0, "", 0, 21, 1},
      {"TIMESTAMP 29", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 29, 0, "", 0, 29, 9},
      {"TIMESTAMP 23, 3", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, "", 0, 23, 3},
      {"TIMESTAMP 29, 9", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 29, 9, "", 0, 29, 9},
      {"TIMESTAMP 20", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 20, 0, "HY104", 6054, 0, 0},
      {"TIMESTAMP 30", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 30, 0, "HY104", 6054, 0, 0},
      {"TIMESTAMP 22, 3", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 22, 3, "HY021", 6055, 0, 0},
      {"TIMESTAMP 30, 10", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 30, 10, "HY021", 6055, 0, 0},
      {"TIMESTAMP -1", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, -1, "HY021", 0, 0, 0},
      {"NUMERIC", SQL_C_CHAR, SQL_NUMERIC, 10, 2, "", 0, 10, 2},
      {"NUMERIC -2", SQL_C_CHAR, SQL_NUMERIC, 10, -2, "HY021", 6056, 0, 0},
      {"NUMERIC 0", SQL_C_CHAR, SQL_NUMERIC, 0, 0, "HY104", 6053, 0, 0},
      {"VARCHAR 0", SQL_C_CHAR, SQL_VARCHAR, 0, 0, "HY104", 6053, 0, 0},
      {"VARBINARY 0", SQL_C_BINARY, SQL_VARBINARY, 0, 0, "HY104", 6053, 0, 0},
      {"GUID 16", SQL_C_GUID, SQL_GUID, 16, 0, "", 0, 16, 0},
      {"GUID 36", SQL_C_GUID, SQL_GUID, 36, 0, "HY021", 0, 0, 0},
      {"INTEGER", SQL_C_CHAR, SQL_INTEGER, 3, 3, "", 0, 10, 0},
      {"SMALLINT", SQL_C_CHAR, SQL_SMALLINT, 0, 0, "", 0, 5, 0},
      {"TINYINT", SQL_C_CHAR, SQL_TINYINT, 0, 0, "", 0, 3, 0},
      {"BIGINT", SQL_C_CHAR, SQL_BIGINT, 0, 0, "", 0, 20, 0},
      {"REAL", SQL_C_CHAR, SQL_REAL, 0, 0, "", 0, 7, 0},
      {"FLOAT", SQL_C_CHAR, SQL_FLOAT, 0, 0, "", 0, 15, 0},
      {"DOUBLE", SQL_C_CHAR, SQL_DOUBLE, 0, 0, "", 0, 15, 0},
      {"BIT", SQL_C_CHAR, SQL_BIT, 0, 0, "", 0, 1, 0},
      {"TIME with fractions", SQL_C_CHAR, SQL_TYPE_TIME, 12, 3, "", 0, 12, 0},
      {"a date as a number", SQL_C_TYPE_DATE, SQL_INTEGER, 10, 0, "07006", 6011, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(bind(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits), SQL_SUCCESS);
    const NxStatus status = check(1, false);
    const BaseIPDRecord& r = ipdRecord(1);
    if (*c.state != '\0') {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(checkState, c.state);
      if (c.message != 0) {
        EXPECT_EQ(stmt->m_errorList.getErrorAtPos(1)->messageNumber(), c.message);
      }
      // The mark is set by a check that passes. Left clear, it makes the next execution check this
      // binding again.
      EXPECT_EQ(r.m_ipdFlags & BaseIPDRecord::BindingChecked, 0u);
      continue;
    }
    ASSERT_EQ(status, NxSuccess) << checkState;
    EXPECT_EQ(r.m_paramPrecision, c.precision);
    EXPECT_EQ(r.m_paramScale, c.scale);
    EXPECT_NE(r.m_ipdFlags & BaseIPDRecord::BindingChecked, 0u);
  }
  // Fixed sizes come with their octet length.
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BIGINT, 0, 0), SQL_SUCCESS);
  ASSERT_EQ(check(1, false), NxSuccess);
  // The size was bound as 0, so the 8 bytes come from the type alone.
  EXPECT_EQ(ipdRecord(1).m_length, 8u);
  // A negative scale where the driver takes one.
  conn.m_flags1 |= BaseConnFlags1::NegativeScale;
  // The same binding as the case "NUMERIC -2", which was refused with HY021 and message 6056. The
  // connection flag is the only difference.
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, -2), SQL_SUCCESS);
  EXPECT_EQ(check(1, false), NxSuccess) << checkState;
}

TEST_F(Parameters, ACheckIsMadeOncePerBindingAndAgainAfterAFailure) {
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 16, 0), SQL_SUCCESS);
  ASSERT_EQ(check(1, false), NxSuccess);
  EXPECT_EQ(ipdRecord(1).m_paramScale, -2);
  // Once checked, a change of the record is not checked again until the next binding.
  ipdRecord(1).m_paramPrecision = 20;
  // Size 20 is refused for a timestamp, so success here proves that the record wasn't read again:
  // the mark of the first check was enough.
  EXPECT_EQ(check(1, false), NxSuccess);
  // A new binding clears the mark, so the same size 20 is now found and refused.
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 20, 0), SQL_SUCCESS);
  EXPECT_EQ(check(1, false), NxFailure);
  // The second call shows that a failed check isn't remembered as done. If it were, a repeated
  // execution would go on with a binding already refused.
  EXPECT_EQ(check(1, false), NxFailure);
  // A parameter without a binding.
  EXPECT_EQ(check(2, false), NxFailure);
  EXPECT_EQ(checkState, "07002");
}

// A character size of 0 is normally refused, but a NULL row needs no size. The check therefore has
// to find the length word of the current row, whose address depends on the bind type, the row
// index and the bind offset.
TEST_F(Parameters, AnEmptyCharacterParameterPassesWhereItsRowIsNull) {
  // Three rows of a row-wise array: the length word of row 2 (index 1) says NULL.
  struct Row {
    char value[6];
    // The compiler may pad between value and length to align the latter, and sizeof(Row) includes
    // that padding. The bind type must be this full size: the length of row n lies n * sizeof(Row)
    // bytes after that of row 0.
    SQLLEN length;
  };
  Row rows[3] = {{"a", 1}, {"", SQL_NULL_DATA}, {"c", 1}};
  ASSERT_EQ(
      stmt->SQLSetStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
      SQL_SUCCESS);
  // The descriptor stores the address of this variable and the check reads its value later, so it
  // is declared outside the loop and must outlive the bindings.
  SQLLEN offset = 0;
  struct Case {
    const char* name;
    SQLULEN row;
    bool nullRow;
    std::uint32_t workArounds2;
    SQLLEN offset;
    bool passes;
  };
  // With an offset of one Row, index 0 reads rows[1].length, which is SQL_NULL_DATA, and passes.
  // The bit 0x10 leaves the offset out, so index 0 reads rows[0].length, which is 1, and the size
  // 0 is refused.
  const Case cases[] = {
      {"row 2 is NULL", 1, true, 0, 0, true},
      {"row 1 is not", 0, true, 0, 0, false},
      {"row 3 is not", 2, true, 0, 0, false},
      {"rows are not read without the NULL test", 1, false, 0, 0, false},
      // An offset of one row moves the test to the next row: row 1 reads row 2.
      {"by the bind offset", 0, true, 0, static_cast<SQLLEN>(sizeof(Row)), true},
      {"the offset left out", 0, true, 0x10, static_cast<SQLLEN>(sizeof(Row)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.m_workArounds2 = c.workArounds2;
    offset = c.offset;
    stmt->m_apd.load()->m_bindOffsetPtr = &offset;
    // Binding again clears the mark of a passed check. Without it, the first case, which passes,
    // would make each later case pass unread.
    ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0,
                                     rows[0].value, sizeof rows[0].value, &rows[0].length),
              SQL_SUCCESS);
    // The index counts from 0, while the case names count rows from 1.
    stmt->m_paramSetIndex = c.row;
    EXPECT_EQ(check(1, c.nullRow) == NxSuccess, c.passes) << checkState;
  }

  // Column-wise: the lengths are an array of SQLLEN.
  SQLLEN lengths[3] = {1, 1, SQL_NULL_DATA};
  char values[3][4] = {"a", "b", ""};
  // The last case left the offset at one Row, which has no meaning for the separate arrays used
  // from here on.
  stmt->m_apd.load()->m_bindOffsetPtr = nullptr;
  ASSERT_EQ(stmt->SQLSetStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0),
            SQL_SUCCESS);
  for (SQLULEN row = 0; row < 3; ++row) {
    ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, values,
                                     sizeof values[0], lengths),
              SQL_SUCCESS);
    stmt->m_paramSetIndex = row;
    // The length of set n is lengths[n], a step of one SQLLEN. Only index 2 holds SQL_NULL_DATA,
    // so the first two sets are refused for their size 0.
    EXPECT_EQ(check(1, true) == NxSuccess, row == 2) << "row " << row;
  }
}

// Without native binding a value is written into the statement text as a literal, so the length of
// a long type is cut to what the server accepts there. The cut is a warning and the check still
// succeeds.
TEST_F(Parameters, ALongValueForTextualBindingIsLimitedToTheLongestLiteral) {
  TestInfoOverride info;
  info.install(conn, {baseInfoNumber32(SQL_MAX_CHAR_LITERAL_LEN, 4000),
                      baseInfoNumber32(SQL_MAX_BINARY_LITERAL_LEN, 0)});
  struct Case {
    SQLSMALLINT sqlType;
    SQLULEN size;
    bool native;
    SQLULEN length;
    bool warned;
  };
  // The limit is inclusive: 4000 passes unchanged and without a warning, 100000 becomes 4000 with
  // 01000. With native binding no literal is written, so 100000 stays.
  const Case cases[] = {
      {SQL_LONGVARCHAR, 100000, false, 4000, true},
      {SQL_WLONGVARCHAR, 4000, false, 4000, false},
      {SQL_WLONGVARCHAR, 3999, false, 3999, false},
      {SQL_LONGVARCHAR, 100000, true, 100000, false},
      {SQL_LONGVARBINARY, 100000, false, 100000, false},  // the server names no longest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SQL type " + std::to_string(c.sqlType) + " size " + std::to_string(c.size));
    // The bit is set or cleared in each case, so the native case does not affect the one after it.
    conn.m_flags1 = c.native ? conn.m_flags1 | BaseConnFlags1::NativeParameterBinding
                             : conn.m_flags1 & ~BaseConnFlags1::NativeParameterBinding;
    ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, c.sqlType, c.size, 0), SQL_SUCCESS);
    ASSERT_EQ(check(1, false), NxSuccess);
    EXPECT_EQ(ipdRecord(1).m_length, c.length);
    EXPECT_EQ(checkState, c.warned ? "01000" : "");
  }
}

// Drivers number the parameters from 1, or from 0 when the first marker is a return value, while
// the application's records start at 1 either way. getParam takes the driver's number,
// getActualParam the application's.
TEST_F(Parameters, TheDriversCountWithoutTheReturnValue) {
  // {? = call p(?, ?)} prepared: three markers, the first the return value.
  stmt->m_paramMarkers = 3;
  // The records have to exist before they are compared, since ipdRecord dereferences what it
  // finds.
  ASSERT_EQ(stmt->allocArrays(3, 0x4), NxSuccess);
  stmt->m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);
  // Three markers less the return value. Driver number n is then record n + 1, so 0 names the
  // return value itself and 2 the last record.
  EXPECT_EQ(stmt->getNumParams(), 2);
  EXPECT_EQ(stmt->getActualNumParams(), 3);
  EXPECT_EQ(stmt->getParam(0), &ipdRecord(1));
  EXPECT_EQ(stmt->getParam(1), &ipdRecord(2));
  EXPECT_EQ(stmt->getParam(2), &ipdRecord(3));
  EXPECT_EQ(stmt->getParam(3), nullptr);
  EXPECT_EQ(stmt->getActualParam(0), nullptr);
  EXPECT_EQ(stmt->getActualParam(1), &ipdRecord(1));
  EXPECT_EQ(stmt->getActualParam(3), &ipdRecord(3));
  // The shift by one would turn 65535 into 0 in 16 bits. The expected answer is no record, not one
  // found after a wrap.
  EXPECT_EQ(stmt->getParam(65535), nullptr);

  // Without a return value the numbers are the application's; the key values of a positioned
  // emulation follow the markers.
  stmt->m_flags1.fetch_and(~BaseStmtFlags1::ReturnValueMarker);
  BaseCofC* keys = nullptr;
  ASSERT_EQ(stmt->allocCofC(&keys), NxSuccess);
  ASSERT_EQ(keys->setTrueCount(2), NxSuccess);
  // Both entries point to one and the same collection, and its two keys are counted once: 3
  // markers + 2 keys = 5, not 7.
  stmt->m_extraParams[0] = stmt->m_extraParams[1] = keys;
  EXPECT_EQ(stmt->getNumParams(), 5);
  EXPECT_EQ(stmt->getActualNumParams(), 5);
  EXPECT_EQ(stmt->getParam(0), nullptr);
  EXPECT_EQ(stmt->getParam(3), &ipdRecord(3));
  // Keys come after the markers, so their records start from 0 at number 4: 4 - 3 - 1 = 0.
  EXPECT_EQ(stmt->getParam(4), keys->record(0));
  EXPECT_EQ(stmt->getParam(5), keys->record(1));
  EXPECT_EQ(stmt->getParam(6), nullptr);
  stmt->m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);
  EXPECT_EQ(stmt->getNumParams(), 4);
  // With a return value again, number 3 stands for position 4, the first after the three markers,
  // which is the first key.
  EXPECT_EQ(stmt->getParam(3), keys->record(0));

  // The described parameters, numbered as the driver counts.
  ASSERT_EQ(stmt->allocDescribeParamArrays(3), NxSuccess);
  // The return value flag is still set here, so number 0 maps to record 1 and number 3 falls
  // behind the last of the three.
  EXPECT_EQ(stmt->getDescribeParam(0), stmt->m_describeIpd->record(1));
  EXPECT_EQ(stmt->getDescribeParam(2), stmt->m_describeIpd->record(3));
  EXPECT_EQ(stmt->getDescribeParam(3), nullptr);
}

TEST_F(Parameters, CountingAndDescribingTheMarkers) {
  // Starting at -1 shows that the call really writes the 0.
  SQLSMALLINT count = -1;
  // Nothing prepared: no markers, and nothing to describe.
  EXPECT_EQ(stmt->SQLNumParams(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 0);
  SQLSMALLINT type = 0;
  EXPECT_EQ(stmt->SQLDescribeParam(1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");

  // The question mark inside the quoted literal is text, so two markers are counted, not three.
  ASSERT_EQ(stmt->SQLPrepare(sql("INSERT INTO t VALUES (?, ?, 'a?')"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLNumParams(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(stmt->SQLNumParams(nullptr), SQL_SUCCESS);

  // The numbers just outside the valid range of 1 to 2.
  for (SQLUSMALLINT number : {0, 3}) {
    EXPECT_EQ(stmt->SQLDescribeParam(number, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "07009");
  }
  // Nothing has described parameter 1.
  EXPECT_EQ(stmt->SQLDescribeParam(1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HYC00");
  // A failed call must leave the flag clear; the successful one below sets it.
  EXPECT_EQ(stmt->m_flags1.load() & BaseStmtFlags1::DescribeParam, 0u);

  // What the driver described, every output in its width.
  ASSERT_EQ(stmt->allocDescribeParamArrays(2), NxSuccess);
  // The test fills the record by hand in the driver's place. Only parameter 2 gets a description.
  BaseRecord& described = *stmt->m_describeIpd->record(2);
  described.m_type = SQL_DECIMAL;
  described.m_precision = 12;
  described.m_scale = 3;
  described.m_nullable = SQL_NO_NULLS;
  // All bits are set beforehand. If the call wrote just the low 16 or 32 bits of a 64-bit size,
  // the rest would remain and the comparison with 12 would fail.
  SQLULEN size = std::numeric_limits<SQLULEN>::max();
  SQLSMALLINT digits = -1;
  SQLSMALLINT nullable = -1;
  ASSERT_EQ(stmt->SQLDescribeParam(2, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(digits, 3);
  EXPECT_EQ(nullable, SQL_NO_NULLS);
  EXPECT_NE(stmt->m_flags1.load() & BaseStmtFlags1::DescribeParam, 0u);
  EXPECT_EQ(stmt->SQLDescribeParam(2, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
}

// A rebinding after an execution leaves the driver's bindings to the next execution, whatever
// the WorkArounds.
TEST_F(Parameters, ARebindingKeepsTheDriversBindings) {
  conn.m_workArounds = 0x20000000;
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0), SQL_SUCCESS);
  ASSERT_EQ(bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0), SQL_SUCCESS);
  // Two bindings of one parameter with different types must not reach the driver's unbindParams,
  // whose calls the test statement counts.
  EXPECT_EQ(stmt->calls("unbindParams"), 0);
  conn.m_workArounds = 0;
}

}  // namespace

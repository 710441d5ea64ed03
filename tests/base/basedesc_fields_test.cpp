// The descriptor field operations: every field on every kind of descriptor (allowed or HY091,
// header fields only on record 0, the width each answer is written in, the default of a new
// record), a set-and-get round trip of every settable field, the coupling of types and interval
// codes, and the record operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

// The order is that of kKindNames and of the five answers in a FieldRow, which are indexed with
// these values. A new kind goes before KindCount, which sizes those arrays and ends the loops.
enum Kind { Ard, Apd, Ird, Ipd, Explicit, KindCount };
const char* const kKindNames[KindCount] = {"ARD", "APD", "IRD", "IPD", "explicit"};

// What reading a field answers on one kind: not allowed (HY091), a number, a text, a null
// pointer.
struct Expect {
  // This selects the member that counts: number for Num, text for Text, and neither for No and
  // Null.
  enum What { No, Num, Text, Null } what;
  long long number;
  const char* text;
};
constexpr Expect NO{Expect::No, 0, nullptr};
constexpr Expect N(long long v) { return {Expect::Num, v, nullptr}; }
constexpr Expect T(const char* t) { return {Expect::Text, 0, t}; }
// A null pointer is compared as the number 0 over its full width.
constexpr Expect P0{Expect::Null, 0, nullptr};

// The ODBC widths on 64-bit Linux; 0 for texts.
constexpr int kPtr = sizeof(void*);

struct FieldRow {
  SQLSMALLINT id;
  const char* name;
  // True makes the test ask record 0 instead of record 1, and also check that record 1 is refused.
  bool header;
  // Besides the number of bytes an answer may touch, this picks the integer type it is read back
  // as: 2, 4, or otherwise 8 bytes.
  int width;
  Expect expect[KindCount];  // ARD, APD, IRD, IPD, explicit
};

// Record 1 of a new ARD, APD, IPD and explicit descriptor (SQL_DESC_COUNT set to 1), and of an
// IRD describing one INTEGER column "ID" of octet length 4; header fields on record 0.
const FieldRow kFields[] = {
    {SQL_DESC_CONCISE_TYPE, "CONCISE_TYPE", false, 2, {N(99), N(99), N(4), N(0), N(99)}},
    {SQL_DESC_DISPLAY_SIZE, "DISPLAY_SIZE", false, 8, {NO, NO, N(11), NO, NO}},
    {SQL_DESC_UNSIGNED, "UNSIGNED", false, 2, {NO, NO, N(0), N(1), NO}},
    {SQL_DESC_FIXED_PREC_SCALE, "FIXED_PREC_SCALE", false, 2, {NO, NO, N(0), N(0), NO}},
    {SQL_DESC_UPDATABLE, "UPDATABLE", false, 2, {NO, NO, N(0), NO, NO}},
    {SQL_DESC_AUTO_UNIQUE_VALUE, "AUTO_UNIQUE_VALUE", false, 4, {NO, NO, N(0), NO, NO}},
    {SQL_DESC_CASE_SENSITIVE, "CASE_SENSITIVE", false, 4, {NO, NO, N(0), N(0), NO}},
    {SQL_DESC_SEARCHABLE, "SEARCHABLE", false, 2, {NO, NO, N(0), NO, NO}},
    {SQL_DESC_TYPE_NAME, "TYPE_NAME", false, 0, {NO, NO, T(""), T(""), NO}},
    {SQL_DESC_TABLE_NAME, "TABLE_NAME", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_SCHEMA_NAME, "SCHEMA_NAME", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_CATALOG_NAME, "CATALOG_NAME", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_LABEL, "LABEL", false, 0, {NO, NO, T("ID"), NO, NO}},
    {SQL_DESC_ARRAY_SIZE, "ARRAY_SIZE", true, 8, {N(1), N(1), NO, NO, N(1)}},
    {SQL_DESC_ARRAY_STATUS_PTR, "ARRAY_STATUS_PTR", true, kPtr, {P0, P0, P0, P0, P0}},
    {SQL_DESC_BASE_COLUMN_NAME, "BASE_COLUMN_NAME", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_BASE_TABLE_NAME, "BASE_TABLE_NAME", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_BIND_OFFSET_PTR, "BIND_OFFSET_PTR", true, kPtr, {P0, P0, NO, NO, P0}},
    {SQL_DESC_BIND_TYPE, "BIND_TYPE", true, 4, {N(0), N(0), NO, NO, N(0)}},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION,
     "DATETIME_INTERVAL_PRECISION",
     false,
     4,
     {N(0), N(0), N(0), N(0), N(0)}},
    {SQL_DESC_LITERAL_PREFIX, "LITERAL_PREFIX", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_LITERAL_SUFFIX, "LITERAL_SUFFIX", false, 0, {NO, NO, T(""), NO, NO}},
    {SQL_DESC_LOCAL_TYPE_NAME, "LOCAL_TYPE_NAME", false, 0, {NO, NO, T(""), T(""), NO}},
    {SQL_DESC_MAXIMUM_SCALE, "MAXIMUM_SCALE", false, 2, {NO, NO, N(0), NO, NO}},
    {SQL_DESC_MINIMUM_SCALE, "MINIMUM_SCALE", false, 2, {NO, NO, N(0), NO, NO}},
    {SQL_DESC_NUM_PREC_RADIX, "NUM_PREC_RADIX", false, 4, {N(0), N(0), N(10), N(0), N(0)}},
    {SQL_DESC_PARAMETER_TYPE, "PARAMETER_TYPE", false, 2, {NO, NO, NO, N(1), NO}},
    {SQL_DESC_ROWS_PROCESSED_PTR, "ROWS_PROCESSED_PTR", true, kPtr, {NO, NO, P0, P0, NO}},
    {SQL_DESC_ROWVER, "ROWVER", false, 2, {NO, NO, N(0), N(0), NO}},
    {SQL_DESC_COUNT, "COUNT", true, 2, {N(1), N(1), N(1), N(1), N(1)}},
    {SQL_DESC_TYPE, "TYPE", false, 2, {N(99), N(99), N(4), N(0), N(99)}},
    {SQL_DESC_LENGTH, "LENGTH", false, 8, {N(0), N(0), N(0), N(0), N(0)}},
    {SQL_DESC_OCTET_LENGTH_PTR, "OCTET_LENGTH_PTR", false, kPtr, {P0, P0, NO, NO, P0}},
    {SQL_DESC_PRECISION, "PRECISION", false, 2, {N(0), N(0), N(10), N(0), N(0)}},
    {SQL_DESC_SCALE, "SCALE", false, 2, {N(0), N(0), N(0), N(0), N(0)}},
    {SQL_DESC_DATETIME_INTERVAL_CODE,
     "DATETIME_INTERVAL_CODE",
     false,
     2,
     {N(0), N(0), N(0), N(0), N(0)}},
    {SQL_DESC_NULLABLE, "NULLABLE", false, 2, {N(0), N(0), N(1), N(0), N(0)}},
    {SQL_DESC_INDICATOR_PTR, "INDICATOR_PTR", false, kPtr, {P0, P0, NO, NO, P0}},
    {SQL_DESC_DATA_PTR, "DATA_PTR", false, kPtr, {P0, P0, NO, NO, P0}},
    {SQL_DESC_NAME, "NAME", false, 0, {T(""), T(""), T("ID"), T(""), T("")}},
    {SQL_DESC_UNNAMED, "UNNAMED", false, 2, {NO, NO, N(0), N(1), NO}},
    {SQL_DESC_OCTET_LENGTH, "OCTET_LENGTH", false, 8, {N(0), N(0), N(4), N(0), N(0)}},
    {SQL_DESC_ALLOC_TYPE, "ALLOC_TYPE", false, 2, {N(1), N(1), N(1), N(1), N(2)}},
    {1902, "key-column mark", false, 2, {NO, NO, N(0), NO, NO}},
};

// Gives each test one descriptor of every kind with exactly one record, so that record 1 can be
// asked for and record 2 is already past the end.
class DescriptorFields : public StatementTest {
 protected:
  // The base part runs first because the steps below use its statement. A failed ASSERT here keeps
  // the test body from running on a half-built fixture.
  void SetUp() override {
    StatementTest::SetUp();
    // The IRD gets its record from a described result column. It is left out of the loop below
    // because setting SQL_DESC_COUNT on it is refused with HY016.
    describeResult(stmt, {TestColumn{"ID", SQL_INTEGER, 4}});
    explicitDesc = newExplicit();
    // The casts give the list one common element type, which the differing descriptor classes
    // would not yield by themselves.
    for (BaseDescriptor* d :
         {static_cast<BaseDescriptor*>(stmt->m_ard.load()),
          static_cast<BaseDescriptor*>(stmt->m_apd.load()),
          static_cast<BaseDescriptor*>(stmt->m_ipd), static_cast<BaseDescriptor*>(explicitDesc)}) {
      ASSERT_EQ(d->SQLSetDescField(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0),
                SQL_SUCCESS);
    }
  }
  // The ARD and APD are loaded anew on each call, so the answer is the descriptor the statement
  // holds at that moment.
  BaseDescriptor* kind(int k) {
    switch (k) {
      case Ard:
        return stmt->m_ard.load();
      case Apd:
        return stmt->m_apd.load();
      case Ird:
        return stmt->m_ird;
      case Ipd:
        return stmt->m_ipd;
      // Explicit has no case of its own and lands here.
      default:
        return explicitDesc;
    }
  }
  BaseAXDWR* explicitDesc = nullptr;
};

// Walks the table for each kind. A refused field must leave the buffer alone, a text must match
// with its length, and a number must fill exactly its width.
TEST_F(DescriptorFields, EveryFieldOnEveryKindAnswersItsDefaultInItsWidth) {
  for (const FieldRow& row : kFields) {
    for (int k = 0; k < KindCount; ++k) {
      SCOPED_TRACE(std::string(row.name) + " on " + kKindNames[k]);
      BaseDescriptor* d = kind(k);
      const Expect& e = row.expect[k];
      const SQLSMALLINT number = row.header ? 0 : 1;
      // Sixteen bytes are twice the widest number, so an answer written too wide shows up inside
      // the buffer before it reaches the guards.
      Guarded out(16);
      SQLINTEGER length = -77;
      const SQLRETURN rc = d->SQLGetDescField(number, row.id, out.data(), 16, &length);
      EXPECT_TRUE(out.guardsIntact());
      if (e.what == Expect::No) {
        EXPECT_EQ(rc, SQL_ERROR);
        // HY091 means the field does not exist for this kind of descriptor. The first byte still
        // holding the fill shows that nothing was written.
        EXPECT_EQ(firstState(d->m_errorList), "HY091");
        EXPECT_TRUE(out.untouched(0));
        continue;
      }
      ASSERT_EQ(rc, SQL_SUCCESS) << firstState(d->m_errorList);
      if (e.what == Expect::Text) {
        EXPECT_STREQ(out.text(), e.text);
        // The length given back leaves out the terminating null: "ID" answers 2, an empty text 0.
        EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(e.text)));
        continue;
      }
      // The answer fills exactly its width; the bytes behind it keep the fill.
      for (int i = row.width; i < 16; ++i) EXPECT_TRUE(out.untouched(i)) << "byte " << i;
      // The bytes are copied into a signed type of the answer's width and then widened, so a
      // negative answer keeps its sign.
      long long value = 0;
      if (row.width == 2) {
        std::int16_t v;
        std::memcpy(&v, out.data(), 2);
        value = v;
      } else if (row.width == 4) {
        std::int32_t v;
        std::memcpy(&v, out.data(), 4);
        value = v;
      } else {
        std::int64_t v;
        std::memcpy(&v, out.data(), 8);
        value = v;
      }
      EXPECT_EQ(value, e.what == Expect::Null ? 0 : e.number);
      // A header field names record 0 only.
      if (row.header) {
        // Record 1 exists on all kinds here, so this refusal comes from the field being a header
        // field and not from a missing record.
        EXPECT_EQ(d->SQLGetDescField(1, row.id, out.data(), 16, nullptr), SQL_ERROR);
        EXPECT_EQ(firstState(d->m_errorList), "07009");
      }
    }
  }
}

// A negative record number is refused; one past the last record has no data, which is where an
// application that walks the records stops, and leaves the outputs alone.
TEST_F(DescriptorFields, NegativeRecordNumbersAreRefusedAndThosePastTheLastHaveNoData) {
  for (int k = 0; k < KindCount; ++k) {
    SCOPED_TRACE(kKindNames[k]);
    BaseDescriptor* d = kind(k);
    // The same variable goes to both functions and is not reset, so the check at the end of the
    // loop covers the refused calls as well as those without data.
    SQLSMALLINT value = 77;
    EXPECT_EQ(d->SQLGetDescField(-1, SQL_DESC_TYPE, &value, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(d->m_errorList), "07009");
    EXPECT_EQ(d->SQLGetDescRec(-1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              SQL_ERROR);
    EXPECT_EQ(firstState(d->m_errorList), "07009");
    // With one record on each kind, 2 is the first number past the end and 32767 the largest that
    // fits the argument.
    for (SQLSMALLINT number : {static_cast<SQLSMALLINT>(2), static_cast<SQLSMALLINT>(32767)}) {
      EXPECT_EQ(d->SQLGetDescField(number, SQL_DESC_TYPE, &value, 0, nullptr), SQL_NO_DATA);
      // Having no data is not an error and posts nothing. The 07009 of the earlier call is gone as
      // well, so a call starts with an empty list.
      EXPECT_EQ(d->m_errorList.recordCount(), 0);
      char name[4] = "xyz";
      SQLSMALLINT length = 77;
      EXPECT_EQ(d->SQLGetDescRec(number, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length,
                                 &value, nullptr, nullptr, nullptr, nullptr, nullptr),
                SQL_NO_DATA);
      EXPECT_EQ(d->m_errorList.recordCount(), 0);
      EXPECT_STREQ(name, "xyz");
      EXPECT_EQ(length, 77);
      EXPECT_EQ(value, 77);
    }
  }
}

// One settable field and the value it is set to.
struct SetRow {
  SQLSMALLINT id;
  const char* name;
  bool header;
  std::uint8_t kinds;  // bits of the kinds it is set on: 1 app, 2 IRD, 4 IPD
  // Wide enough for a small number as well as an address, because SQLSetDescField takes both in
  // its pointer argument.
  std::intptr_t value;
};
// The last two combine the first three: kAnyK is 1 + 2 + 4 and kImplK is 2 + 4.
constexpr std::uint8_t kApp = 1, kIrdK = 2, kIpdK = 4, kAnyK = 7, kImplK = 6;
// The ARD, the APD and the explicit descriptor accept the same fields and share one bit.
std::uint8_t bitOf(int k) { return k == Ird ? kIrdK : k == Ipd ? kIpdK : kApp; }

// These variables only lend their addresses to the table below. The round trip compares the
// addresses and does not look at the contents.
SQLUSMALLINT statusArray[4];
SQLLEN offsetValue;
SQLULEN processed;
char dataBuffer[8];
SQLLEN lengths[4];

// The IRD bit matters only in the rows for ARRAY_STATUS_PTR and ROWS_PROCESSED_PTR, since the test
// expects HY016 from an IRD for the others whatever their bits say. The descriptors are not
// rebuilt between rows, so earlier values stay set while later rows run.
const SetRow kSettable[] = {
    {SQL_DESC_CONCISE_TYPE, "CONCISE_TYPE", false, kAnyK, SQL_BINARY},
    {SQL_DESC_TYPE, "TYPE", false, kAnyK, SQL_BINARY},
    {SQL_DESC_ARRAY_SIZE, "ARRAY_SIZE", true, kApp, 7},
    {SQL_DESC_ARRAY_STATUS_PTR, "ARRAY_STATUS_PTR", true, kAnyK,
     reinterpret_cast<std::intptr_t>(statusArray)},
    {SQL_DESC_BIND_OFFSET_PTR, "BIND_OFFSET_PTR", true, kApp,
     reinterpret_cast<std::intptr_t>(&offsetValue)},
    {SQL_DESC_BIND_TYPE, "BIND_TYPE", true, kApp, 24},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, "DATETIME_INTERVAL_PRECISION", false, kAnyK, 5},
    {SQL_DESC_PARAMETER_TYPE, "PARAMETER_TYPE", false, kImplK, SQL_PARAM_OUTPUT},
    {SQL_DESC_ROWS_PROCESSED_PTR, "ROWS_PROCESSED_PTR", true, kImplK,
     reinterpret_cast<std::intptr_t>(&processed)},
    {SQL_DESC_COUNT, "COUNT", true, kAnyK, 3},
    {SQL_DESC_LENGTH, "LENGTH", false, kAnyK, 40},
    {SQL_DESC_OCTET_LENGTH_PTR, "OCTET_LENGTH_PTR", false, kApp,
     reinterpret_cast<std::intptr_t>(lengths)},
    {SQL_DESC_PRECISION, "PRECISION", false, kAnyK, 7},
    {SQL_DESC_SCALE, "SCALE", false, kAnyK, 2},
    {SQL_DESC_DATETIME_INTERVAL_CODE, "DATETIME_INTERVAL_CODE", false, kAnyK, 3},
    {SQL_DESC_NULLABLE, "NULLABLE", false, kAnyK, 1},
    {SQL_DESC_INDICATOR_PTR, "INDICATOR_PTR", false, kAnyK,
     reinterpret_cast<std::intptr_t>(lengths + 1)},
    {SQL_DESC_DATA_PTR, "DATA_PTR", false, kAnyK, reinterpret_cast<std::intptr_t>(dataBuffer)},
    {SQL_DESC_UNNAMED, "UNNAMED", false, kImplK, SQL_NAMED},
    {SQL_DESC_OCTET_LENGTH, "OCTET_LENGTH", false, kAnyK, 33},
    // Read-only everywhere.
    {SQL_DESC_DISPLAY_SIZE, "DISPLAY_SIZE", false, 0, 5},
    {SQL_DESC_ALLOC_TYPE, "ALLOC_TYPE", false, 0, 1},
    {SQL_DESC_NUM_PREC_RADIX, "NUM_PREC_RADIX", false, 0, 10},
    {SQL_DESC_LABEL, "LABEL", false, 0, 0},
    {9999, "unknown", false, 0, 0},
};

// Setting a field has three outcomes: HY016 where the descriptor itself may not be changed, HY091
// where the kind lacks the field or it is read-only, and otherwise a value that reads back the
// same.
TEST_F(DescriptorFields, EverySettableFieldRoundTripsAndTheOthersAreRefused) {
  for (const SetRow& row : kSettable) {
    for (int k = 0; k < KindCount; ++k) {
      SCOPED_TRACE(std::string(row.name) + " on " + kKindNames[k]);
      BaseDescriptor* d = kind(k);
      const SQLSMALLINT number = row.header ? 0 : 1;
      // Binary records answer SQL_DESC_LENGTH from the length field.
      if (k != Ird) {
        // This also undoes what an earlier row did to the type, so that the data pointer row meets
        // a consistent record on the IPD.
        ASSERT_EQ(d->SQLSetDescField(1, SQL_DESC_CONCISE_TYPE,
                                     reinterpret_cast<SQLPOINTER>(SQL_BINARY), 0),
                  SQL_SUCCESS);
      }
      const SQLRETURN rc =
          d->SQLSetDescField(number, row.id, reinterpret_cast<SQLPOINTER>(row.value), 0);
      // An application may set these two pointers even on an IRD. For other fields the refusal of
      // the descriptor comes before the look at the field, so even the unknown field 9999 gives
      // HY016 there.
      const bool irdAllowed =
          row.id == SQL_DESC_ARRAY_STATUS_PTR || row.id == SQL_DESC_ROWS_PROCESSED_PTR;
      if (k == Ird && !irdAllowed) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(firstState(d->m_errorList), "HY016");
        continue;
      }
      // A row with no bits at all is refused on each of the remaining kinds.
      if ((row.kinds & bitOf(k)) == 0) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(firstState(d->m_errorList), "HY091");
        continue;
      }
      ASSERT_EQ(rc, SQL_SUCCESS) << firstState(d->m_errorList);
      // Reading back where the field can be read; an implementation record keeps no data
      // pointer (setting one is only its consistency check).
      unsigned char out[16] = {};
      // Some fields can be set where they cannot be read. The IPD accepts SQL_DESC_INDICATOR_PTR,
      // for example, but answers HY091 when asked for it.
      if (d->SQLGetDescField(number, row.id, out, 16, nullptr) != SQL_SUCCESS) continue;
      std::int64_t back = 0;
      // Eight bytes are copied whatever the width, which works because the buffer is zeroed. The
      // lines below cut the value to its real width, taking the low bytes to come first.
      std::memcpy(&back, out, 8);
      // Addresses are recognised by their size: a value above 0xFFFFFFFF counts as eight bytes
      // wide. Fields not named here count as two bytes.
      const int width = row.id == SQL_DESC_ARRAY_SIZE || row.id == SQL_DESC_LENGTH ||
                                row.id == SQL_DESC_OCTET_LENGTH || row.value > 0xFFFFFFFF
                            ? 8
                        : row.id == SQL_DESC_BIND_TYPE || row.id == 26 ? 4
                                                                       : 2;
      // Narrowing to a signed type and widening again restores the sign that the zeroed upper
      // bytes would hide.
      if (width == 2) back = static_cast<std::int16_t>(back);
      if (width == 4) back = static_cast<std::int32_t>(back);
      std::intptr_t expected = row.value;
      if (row.id == SQL_DESC_UNNAMED) expected = SQL_NAMED;
      EXPECT_EQ(back, expected);
    }
  }
}

// The steps share record 1 of the IPD, so each refused call can be checked against the name stored
// before it.
TEST_F(DescriptorFields, NamesAreSetOnImplementationRecordsWithTheirLength) {
  BaseDescriptor* ipd = stmt->m_ipd;
  char name[16] = {};
  SQLINTEGER length = 0;
  EXPECT_EQ(ipd->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("param"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(ipd->SQLGetDescField(1, SQL_DESC_NAME, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_STREQ(name, "param");
  // A length other than SQL_NTS takes that many bytes.
  EXPECT_EQ(ipd->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("abcdef"), 3), SQL_SUCCESS);
  EXPECT_EQ(ipd->SQLGetDescField(1, SQL_DESC_NAME, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_STREQ(name, "abc");
  // The length is that of the three stored bytes, not of the six-byte text that was passed.
  EXPECT_EQ(length, 3);
  // A negative length other than SQL_NTS is refused, the name kept.
  EXPECT_EQ(ipd->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("x"), -5), SQL_ERROR);
  EXPECT_EQ(firstState(ipd->m_errorList), "HY090");
  EXPECT_EQ(ipd->SQLGetDescField(1, SQL_DESC_NAME, name, sizeof name, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(name, "abc");
  // Application descriptors take no name; an IRD none at all.
  EXPECT_EQ(stmt->m_ard.load()->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("x"), SQL_NTS),
            SQL_ERROR);
  // The two refusals differ in their ground: an ARD can answer a name but does not let it be set,
  // while an IRD refuses the change as a descriptor.
  EXPECT_EQ(firstState(stmt->m_ard.load()->m_errorList), "HY091");
  EXPECT_EQ(stmt->m_ird->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("x"), SQL_NTS),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_ird->m_errorList), "HY016");
}

// A ten-character name is read into buffers around its size. The length answered stays 10 however
// little was copied, so a caller can size its next buffer from it.
TEST_F(DescriptorFields, TextAnswersAreCutWithAWarningAndGiveTheirFullLength) {
  BaseDescriptor* ipd = stmt->m_ipd;
  ASSERT_EQ(ipd->SQLSetDescField(1, SQL_DESC_NAME, const_cast<char*>("abcdefghij"), SQL_NTS),
            SQL_SUCCESS);
  struct Case {
    SQLINTEGER bufferLength;
    const char* expected;  // null: nothing written
  };
  // The buffer length includes the terminating null, so 4 bytes hold "abc", 10 bytes lose the last
  // letter and 11 are the first to hold the whole name. One byte leaves room for the terminator
  // alone.
  const Case cases[] = {{4, "abc"}, {10, "abcdefghi"}, {11, "abcdefghij"}, {1, ""}, {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferLength);
    // Ten characters need eleven bytes. Length 0 also counts as cut here, unlike the call with a
    // null buffer at the end of the test.
    const bool cut = c.bufferLength <= 10;
    Guarded out(static_cast<std::size_t>(c.bufferLength));
    SQLINTEGER length = -1;
    EXPECT_EQ(ipd->SQLGetDescField(1, SQL_DESC_NAME, out.data(), c.bufferLength, &length),
              cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    EXPECT_EQ(length, 10);
    EXPECT_TRUE(out.guardsIntact());
    if (c.expected != nullptr) {
      EXPECT_STREQ(out.text(), c.expected);
    }
    // A repeated read must not pile up warnings, so the list holds one record after a cut and none
    // after a complete answer.
    EXPECT_EQ(ipd->m_errorList.recordCount(), cut ? 1 : 0);
    if (cut) {
      EXPECT_EQ(firstState(ipd->m_errorList), "01004");
    }
  }
  // Without a buffer only the length is asked for: no warning.
  SQLINTEGER length = -1;
  EXPECT_EQ(ipd->SQLGetDescField(1, SQL_DESC_NAME, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 10);
}

// Concise type, verbose type and interval code describe one thing in three fields, so setting one
// must adjust the others. Each case sets a single field and then reads all three.
TEST_F(DescriptorFields, TypesAndIntervalCodesFollowEachOther) {
  BaseDescriptor* ard = stmt->m_ard.load();
  // ASSERT_EQ needs a function that returns nothing, and a failure leaves only this lambda, not
  // the test. The reader below returns a value and therefore uses EXPECT_EQ.
  auto set = [&](SQLSMALLINT field, SQLSMALLINT value) {
    ASSERT_EQ(ard->SQLSetDescField(1, field, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS);
  };
  auto get = [&](SQLSMALLINT field) {
    SQLSMALLINT value = -1;
    EXPECT_EQ(ard->SQLGetDescField(1, field, &value, 0, nullptr), SQL_SUCCESS);
    return value;
  };
  struct Case {
    const char* name;
    // Only a value above 0 is set beforehand, so -1 works like 0 and leaves the code at 0.
    SQLSMALLINT codeFirst;  // 0: none set before
    SQLSMALLINT field;
    SQLSMALLINT value;
    SQLSMALLINT concise, verbose, code;
  };
  // For intervals the concise type is 100 plus the code, for datetimes 90 plus the code: code 9
  // gives 109 and code 2 gives 92. A code with no matching type falls back while the code itself
  // is kept: interval code 0 gives 101 and datetime code 7 gives 93. In the other direction,
  // concise type 104 sets code 4.
  const Case cases[] = {
      {"TYPE interval after code 9", 9, SQL_DESC_TYPE, SQL_INTERVAL, 109, SQL_INTERVAL, 9},
      {"TYPE interval with code 1", 1, SQL_DESC_TYPE, SQL_INTERVAL, 101, SQL_INTERVAL, 1},
      {"TYPE interval with code 0", -1, SQL_DESC_TYPE, SQL_INTERVAL, 101, SQL_INTERVAL, 0},
      {"CONCISE interval 104", 0, SQL_DESC_CONCISE_TYPE, 104, 104, SQL_INTERVAL, 4},
      {"TYPE datetime after code 2", 2, SQL_DESC_TYPE, SQL_DATETIME, 92, SQL_DATETIME, 2},
      {"TYPE datetime after code 7", 7, SQL_DESC_TYPE, SQL_DATETIME, 93, SQL_DATETIME, 7},
      {"CONCISE timestamp", 0, SQL_DESC_CONCISE_TYPE, 93, 93, SQL_DATETIME, 3},
      {"CONCISE 105", 0, SQL_DESC_CONCISE_TYPE, 105, 105, SQL_INTERVAL, 5},
      {"code 1 on a timestamp", 0, SQL_DESC_DATETIME_INTERVAL_CODE, 1, 91, SQL_DATETIME, 1},
      {"code 12 on an interval", 0, SQL_DESC_DATETIME_INTERVAL_CODE, 12, 112, SQL_INTERVAL, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set(SQL_DESC_CONCISE_TYPE, SQL_C_LONG);
    set(SQL_DESC_DATETIME_INTERVAL_CODE, 0);
    // A code only moves the concise type when the record already is a datetime or an interval.
    // Code 1 therefore starts from a timestamp and ends at 91, and code 12 starts from a day
    // interval and ends at 112.
    if (c.field == SQL_DESC_DATETIME_INTERVAL_CODE) {
      set(SQL_DESC_CONCISE_TYPE, c.value == 1 ? SQL_TYPE_TIMESTAMP : SQL_INTERVAL_DAY);
    }
    // This happens while the type is still SQL_C_LONG, so the code waits in the record until the
    // type is set.
    if (c.codeFirst > 0) set(SQL_DESC_DATETIME_INTERVAL_CODE, c.codeFirst);
    set(c.field, c.value);
    EXPECT_EQ(get(SQL_DESC_CONCISE_TYPE), c.concise);
    EXPECT_EQ(get(SQL_DESC_TYPE), c.verbose);
    EXPECT_EQ(get(SQL_DESC_DATETIME_INTERVAL_CODE), c.code);
  }
}

// Setting SQL_DESC_TYPE to a character type resets the length to 1 and the precision to 0. Both
// are given other values first, so that the reset can be seen.
TEST_F(DescriptorFields, CharacterTypesDefaultLengthAndPrecisionOnlyThroughTheField) {
  BaseDescriptor* ipd = stmt->m_ipd;
  ASSERT_EQ(ipd->SQLSetDescField(1, SQL_DESC_LENGTH, reinterpret_cast<SQLPOINTER>(50), 0),
            SQL_SUCCESS);
  ASSERT_EQ(ipd->SQLSetDescField(1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(9), 0),
            SQL_SUCCESS);
  ASSERT_EQ(ipd->SQLSetDescField(1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CHAR), 0),
            SQL_SUCCESS);
  // The variables have the widths of their fields, eight and two bytes, because the function
  // writes by field and is given no usable buffer size.
  SQLULEN length = 0;
  SQLSMALLINT precision = -1;
  ipd->SQLGetDescField(1, SQL_DESC_LENGTH, &length, 0, nullptr);
  ipd->SQLGetDescField(1, SQL_DESC_PRECISION, &precision, 0, nullptr);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(precision, 0);

  // SQLSetDescRec keeps what it is given.
  SQLLEN recLength = 0;
  // The variables checked below start at values other than the expected ones, so an output that
  // was never written is noticed.
  SQLSMALLINT type = 0, subType = -1, recPrecision = 0, scale = -1, nullable = -1;
  // Precision 12 has to survive although the type is SQL_CHAR, where setting the type through its
  // field would have made it 0. The length field is set in a call of its own.
  ASSERT_EQ(ipd->SQLSetDescRec(1, SQL_CHAR, 0, 30, 12, 0, nullptr, nullptr, nullptr), SQL_SUCCESS);
  ASSERT_EQ(ipd->SQLSetDescField(1, SQL_DESC_LENGTH, reinterpret_cast<SQLPOINTER>(30), 0),
            SQL_SUCCESS);
  EXPECT_EQ(ipd->SQLGetDescRec(1, nullptr, 0, nullptr, &type, &subType, &recLength, &recPrecision,
                               &scale, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CHAR);
  EXPECT_EQ(subType, 0);
  EXPECT_EQ(recLength, 30);
  EXPECT_EQ(recPrecision, 12);
  EXPECT_EQ(scale, 0);
}

TEST_F(DescriptorFields, SetDescRecSetsTypesPointersAndRefusesWhatItMustNot) {
  BaseDescriptor* explicitD = explicitDesc;
  char data[4];
  SQLLEN octets = 0, indicator = 0;
  // Record 2 does not exist yet and is created by the call. SQL_DATETIME with subtype 3 is stored
  // as the concise timestamp type, 90 + 3 = 93.
  ASSERT_EQ(explicitD->SQLSetDescRec(2, SQL_DATETIME, 3, 16, 0, 3, data, &octets, &indicator),
            SQL_SUCCESS);
  EXPECT_EQ(explicitD->highestRecord(), 2);
  const BaseRecord& record = *explicitD->record(2);
  // The record keeps the concise type in both members, not the verbose SQL_DATETIME that was
  // passed.
  EXPECT_EQ(record.m_type, SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(static_cast<const BaseAXDRecord&>(record).m_conciseType, SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(record.m_intervalCode, 3);
  EXPECT_EQ(record.m_octetLength, 16);
  EXPECT_EQ(record.m_scale, 3);
  // The descriptor stores the caller's addresses themselves, so the variables must live as long as
  // the binding is used.
  EXPECT_EQ(record.m_dataPtr, data);
  EXPECT_EQ(record.m_octetLengthPtr, &octets);
  EXPECT_EQ(record.m_indicatorPtr, &indicator);

  // Record 0 of the statement's implicit APD, an IRD, a negative record.
  BaseDescriptor* apd = stmt->m_apd.load();
  EXPECT_EQ(apd->SQLSetDescRec(0, SQL_C_LONG, 0, 4, 0, 0, data, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(apd->m_errorList), "07009");
  EXPECT_EQ(stmt->m_ird->SQLSetDescRec(1, SQL_C_LONG, 0, 4, 0, 0, data, nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_ird->m_errorList), "HY016");
  EXPECT_EQ(explicitD->SQLSetDescRec(-1, SQL_C_LONG, 0, 4, 0, 0, data, nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(firstState(explicitD->m_errorList), "07009");
}

// On an IPD a data pointer is not a binding: setting one asks whether the record's type
// information is consistent.
TEST_F(DescriptorFields, ImplementationDataPointerIsTheConsistencyCheck) {
  BaseDescriptor* ipd = stmt->m_ipd;
  char data[4];
  // A new IPD record has type 0, which is no usable type, so the check fails with HY021.
  EXPECT_EQ(ipd->SQLSetDescField(1, SQL_DESC_DATA_PTR, data, 0), SQL_ERROR);
  EXPECT_EQ(firstState(ipd->m_errorList), "HY021");
  ASSERT_EQ(
      ipd->SQLSetDescField(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_INTEGER), 0),
      SQL_SUCCESS);
  EXPECT_EQ(ipd->SQLSetDescField(1, SQL_DESC_DATA_PTR, data, 0), SQL_SUCCESS);
  // The check succeeded, yet the pointer was not kept.
  EXPECT_EQ(ipd->record(1)->m_dataPtr, nullptr);
}

// The steps build on one another: the ARD starts with one record, grows to three, stays at three
// through a refused count and shrinks back to one.
TEST_F(DescriptorFields, CountAndRecordNumbersGrowAndShrinkTheRecords) {
  BaseDescriptor* ard = stmt->m_ard.load();
  // A header field on record 3 fails, but the records up to 3 stay.
  EXPECT_EQ(ard->SQLSetDescField(3, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(5), 0),
            SQL_ERROR);
  EXPECT_EQ(firstState(ard->m_errorList), "07009");
  // The records are created before the field is found to belong to the header, so the failed call
  // still changes the count.
  EXPECT_EQ(ard->highestRecord(), 3);
  // A negative count (as 16 bits) is refused.
  EXPECT_EQ(ard->SQLSetDescField(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(0x8000), 0),
            SQL_ERROR);
  EXPECT_EQ(firstState(ard->m_errorList), "07009");
  EXPECT_EQ(ard->highestRecord(), 3);
  EXPECT_EQ(ard->SQLSetDescField(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  // Lowering the count drops the records above it, here 2 and 3.
  EXPECT_EQ(ard->highestRecord(), 1);
  // The record number is checked for header fields too, so a valid count does not help a negative
  // record.
  EXPECT_EQ(ard->SQLSetDescField(-1, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_ERROR);
  EXPECT_EQ(firstState(ard->m_errorList), "07009");
}

TEST_F(DescriptorFields, ImplementationRowAnswersDescribeFirstAndNameUnnamedColumns) {
  // The fixture's own statement already has a described result, so the undescribed state needs a
  // new one.
  TestStatement* other = newStatement();
  // An IRD of a statement neither prepared nor executed.
  SQLSMALLINT type = 0;
  EXPECT_EQ(other->m_ird->SQLGetDescField(0, SQL_DESC_COUNT, &type, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(other->m_ird->m_errorList), "HY007");
  // The request is refused before the driver is asked to describe anything.
  EXPECT_EQ(other->calls("calcNumResultCols"), 0);

  // Both columns come without a name. The timestamp has 23 characters: 19 up to the seconds, the
  // point and three fraction digits.
  describeResult(other,
                 {TestColumn{"", SQL_TYPE_TIMESTAMP, 16, 23, 3}, TestColumn{"", SQL_CHAR, 5}});
  BaseDescriptor* ird = other->m_ird;
  char name[8] = {};
  EXPECT_EQ(ird->SQLGetDescField(2, SQL_DESC_NAME, name, sizeof name, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(name, "");
  // The driver has described the result once by the time of the first answer. The same count at
  // the end of the later reads shows that they use the stored description.
  EXPECT_EQ(other->calls("calcNumResultCols"), 1);
  SQLSMALLINT unnamed = -1;
  EXPECT_EQ(ird->SQLGetDescField(2, SQL_DESC_UNNAMED, &unnamed, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(unnamed, SQL_UNNAMED);
  // With this bit set on the connection, an unnamed column answers "C" and its number. The name
  // changes without another describe, so it is made up when it is read.
  conn.m_workArounds = 0x40;
  EXPECT_EQ(ird->SQLGetDescField(2, SQL_DESC_NAME, name, sizeof name, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(name, "C2");
  // TIMESTAMP(3): 23 characters; described once only.
  SQLULEN length = 0;
  EXPECT_EQ(ird->SQLGetDescField(1, SQL_DESC_LENGTH, &length, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(length, 23u);
  EXPECT_EQ(ird->SQLGetDescField(1, SQL_DESC_TYPE, &type, 0, nullptr), SQL_SUCCESS);
  // The column was described with the concise timestamp type, while SQL_DESC_TYPE answers the
  // verbose one.
  EXPECT_EQ(type, SQL_DATETIME);
  EXPECT_EQ(other->calls("calcNumResultCols"), 1);

  // A field the framework does not know goes to the driver (whose default refuses it).
  EXPECT_EQ(ird->SQLGetDescField(1, 4711, &type, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(ird->m_errorList), "HY091");
}

TEST_F(DescriptorFields, FlagsAnswerTrueOrFalseAndLocalTypeNamesComeFromTheDriver) {
  // The test writes straight into record 0 of the IRD and then reads it through the public call,
  // which keeps the driver's describe out of the picture.
  BaseIRDRecord& column = *static_cast<BaseIRDRecord*>(stmt->m_ird->record(0));
  // Several bits are set together, so each field has to pick out its own. The key-column mark
  // lives in a separate flag word and is read through field 1902.
  column.m_flags = BaseRecFlags::FixedPrecScale | BaseRecFlags::RowVersion |
                   BaseRecFlags::AutoUnique | BaseRecFlags::CaseSensitive;
  column.m_irdFlags = BaseIRDRecord::KeyColumn;
  // The flags are answered in two widths: these fields take two bytes, those of the next loop
  // four. Starting at -1 exposes an answer written too narrow, because its upper bytes would stay
  // set.
  for (int field : {SQL_DESC_FIXED_PREC_SCALE, SQL_DESC_ROWVER, 1902}) {
    SQLSMALLINT value = -1;
    EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, static_cast<SQLSMALLINT>(field), &value, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(value, SQL_TRUE) << field;
  }
  for (SQLSMALLINT field : {SQL_DESC_AUTO_UNIQUE_VALUE, SQL_DESC_CASE_SENSITIVE}) {
    SQLINTEGER value = -1;
    EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, field, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_TRUE) << field;
  }

  // The record keeps a pointer to this row, and the fixture is torn down after the test body ends.
  // Being static, the row outlives both.
  static const BaseTypeInfoRow row = {"NUMBER", 20300, SQL_DECIMAL, 38,  nullptr, "'", 0,
                                      1,        3,     0,           -84, 127,     0};
  // The local type name is stored in the row as a text number only. The connection turns 20300
  // into the text.
  conn.resourceTexts[20300] = "Zahl";
  column.m_typeInfo = &row;
  char text[16] = {};
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_LOCAL_TYPE_NAME, text, sizeof text, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "Zahl");
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_TYPE_NAME, text, sizeof text, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "NUMBER");
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_LITERAL_SUFFIX, text, sizeof text, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "'");
  SQLSMALLINT scale = 0;
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_MINIMUM_SCALE, &scale, 0, nullptr),
            SQL_SUCCESS);
  // A scale can be negative, so the answer has to be read as a signed 16-bit number.
  EXPECT_EQ(scale, -84);
  // A change to the record's own row leaves the shared row alone.
  ASSERT_EQ(column.setLocalTypeNameID(0), NxSuccess);
  ASSERT_EQ(column.setLiteralPrefix("q'"), NxSuccess);
  // The setters must have given the record a row of its own, since the shared one still holds its
  // old number and null prefix.
  EXPECT_EQ(row.localNameId, 20300);
  EXPECT_EQ(row.literalPrefix, nullptr);
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_LOCAL_TYPE_NAME, text, sizeof text, nullptr),
            SQL_SUCCESS);
  // With text number 0 there is no local name to look up, and the plain type name is answered
  // instead.
  EXPECT_STREQ(text, "NUMBER");
  EXPECT_EQ(stmt->m_ird->SQLGetDescField(0, SQL_DESC_LITERAL_PREFIX, text, sizeof text, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "q'");
}

// An IPD record holds no binding itself. It finds the APD record with its own parameter number and
// answers from that.
TEST_F(DescriptorFields, ParameterRecordsReadTheirApplicationRecord) {
  BaseAXD* apd = stmt->m_apd.load();
  // SQL_C_DEFAULT leaves the C type to the SQL type of the parameter, so SQL_INTEGER below leads
  // to SQL_C_LONG.
  ASSERT_EQ(apd->SQLSetDescField(1, SQL_DESC_CONCISE_TYPE,
                                 reinterpret_cast<SQLPOINTER>(SQL_C_DEFAULT), 0),
            SQL_SUCCESS);
  auto& parameter = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1));
  parameter.m_type = SQL_INTEGER;
  EXPECT_EQ(parameter.getCType(), SQL_C_LONG);
  char data[8];
  SQLLEN length = 0, indicator = 0;
  // The binding changes after the parameter was fetched, and the same reference must answer with
  // the new one. The APD record is therefore looked up on each call and not remembered.
  ASSERT_EQ(apd->SQLSetDescRec(1, SQL_C_CHAR, 0, 8, 0, 0, data, &length, &indicator), SQL_SUCCESS);
  EXPECT_EQ(parameter.getCType(), SQL_C_CHAR);
  EXPECT_EQ(parameter.getParamBuf(), data);
  EXPECT_EQ(parameter.getParamLen(), &length);
  EXPECT_EQ(parameter.getParamIndicator(), &indicator);
  // The limit is the octet length of 8 passed to SQLSetDescRec.
  EXPECT_EQ(parameter.getParamMaxLen(), 8);
  EXPECT_EQ(parameter.getDriverInfo(), nullptr);
  // A parameter beyond the APD's records has nothing bound.
  auto& third = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1));
  third.m_paramNumber = 3;
  // A parameter without a binding answers null and 0, so a caller has to test the pointer before
  // using it.
  EXPECT_EQ(third.getParamBuf(), nullptr);
  EXPECT_EQ(third.getParamMaxLen(), 0);
}

}  // namespace

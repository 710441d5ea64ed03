/*
 * Checks the decoding of fetched rows from wire bytes into client buffers and NULL indicators. A
 * table drives the decoder one column at a time over good, NULL and malformed values, and later
 * tests decode whole rows whose columns come from a parsed describe reply. In those, the describe
 * must be read first, ColumnBuffers then gives its columns somewhere to decode into, and the
 * describe is freed after the last decode. One test also sends the row through the message reader,
 * so that framing and decoding are checked together. Stored values are compared as raw bytes,
 * which is why the helpers fix the padding.
 */
#include "sqli_tuple.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqli_describe_fixture.h"
#include "sqli_values.h"

using namespace sqlitest;

namespace {

// The stored bytes of a form with padding: the decoders store padding bytes as zeros.
Bytes dateTime(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
               std::uint8_t minute, std::uint8_t second, std::uint32_t fraction,
               std::uint16_t qualifier) {
  // The client layout has gaps: the second sits at byte 6, the fraction at 8 to 11 and the
  // qualifier at 12 and 13. The assignment after the memset may leave anything in bytes 7, 14 and
  // 15, so they are cleared again in the copy; otherwise a byte comparison could fail on equal
  // values.
  SQLIDateTime v;
  std::memset(&v, 0, sizeof v);
  v = {year, month, day, hour, minute, second, fraction, qualifier};
  Bytes b = native(v);
  b[7] = 0;  // the padding byte before the fraction
  b[14] = b[15] = 0;
  return b;
}
Bytes int8(std::uint32_t low, std::uint32_t high, std::int16_t sign) {
  Bytes b = native(SQLIInt8{low, high, sign});
  // Two 32-bit words and a 16-bit sign fill bytes 0 to 9; the last two only pad the struct to a
  // multiple of four and have to be zero for the comparison.
  b[10] = b[11] = 0;
  return b;
}
SQLIColumnInfo column(std::uint16_t type, std::int32_t length, std::int32_t extendedId = 0) {
  return columnInfo(type, length, extendedId);
}

// The wire bytes of the 56-byte descriptor of a BYTE or TEXT value, with `flags` at byte 38.
Bytes blobDescriptor(std::uint16_t flags) {
  Bytes d(56);
  // Each byte gets a different value (1 to 56), so a descriptor copied with a shift or a gap can't
  // match. The flags then replace bytes 38 and 39, high byte first as on the wire.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i + 1);
  d[38] = static_cast<std::uint8_t>(flags >> 8);
  d[39] = static_cast<std::uint8_t>(flags);
  return d;
}

Bytes locator() {
  Bytes l(72);
  // Runs from 0x80 to 0xC7 without repeats, so a copy that starts at the wrong offset, such as
  // inside the five framing bytes before it, shows up.
  for (std::size_t i = 0; i < l.size(); ++i) l[i] = static_cast<std::uint8_t>(0x80 + i);
  return l;
}

}  // namespace

// One column per row: its wire bytes, what its buffer holds afterwards (the rest of the buffer
// untouched) and its indicator (77: left alone).
TEST(SqliTuple, EveryTypeAndItsNull) {
  const Bytes kLocator = locator();
  const Bytes kBlobNull = blobDescriptor(0x0001);
  const Bytes kBlob = blobDescriptor(0x1234);
  // The descriptor is stored as it arrived except for its flags, which are turned into the
  // client's byte order. The value 0x1234 has two different bytes, so a missing swap is noticed.
  // It also shows that nonzero flags alone don't make a NULL: 0x0001 gives indicator -1, 0x1234
  // gives 0.
  Bytes storedBlobNull = kBlobNull;
  std::uint16_t flags = 1;
  std::memcpy(&storedBlobNull[38], &flags, 2);
  Bytes storedBlob = kBlob;
  flags = 0x1234;
  std::memcpy(&storedBlob[38], &flags, 2);

  // The last three fields have defaults, so an ordinary row ends at the indicator. A row that
  // expects a failure must spell out dataSize and swapFloats first, because the initializers go by
  // position.
  struct Case {
    const char* name;
    SQLIColumnInfo column;
    Bytes tuple;
    Bytes stored;  // empty: the buffer is untouched
    std::int16_t indicator;
    // A smaller size shows what happens when the value doesn't fit. Text is cut and keeps its NUL:
    // "abcde" into 3 bytes gives "ab". A number is refused instead: an INTEGER into 2 bytes fails.
    std::uint32_t dataSize = 0;  // 0: sqliValueSize
    // Without the swap the wire bytes are taken as little-endian: 1.5 arrives as six zeros, F8,
    // 3F. With it the same value arrives as 3F, F8 and six zeros. NULL is all bits set, which
    // reads the same in both orders.
    bool swapFloats = false;
    SQLIStatus status = SQLI_SUCCESS;
  };
  // Packed numbers are base-100 digits behind a head byte. C2 01 17 2D is exponent 2 with digits
  // 1, 23, 45, so 123.45. Negative values invert the head (C2 to 3D) and take digits from 99, the
  // last nonzero one from 100: 98, 76, 55. DATETIME packs its fields alike: 14 01 0C 1F is 20 01
  // 12 31. The interval 3B 60 60 00 is 99-96 = 3 days and 100-96 = 4 hours, negative. Note the
  // opposite sign fields: 1 marks a positive decimal but a negative interval.
  const Case cases[] = {
      {"CHAR", column(SQLI_CHAR, 5), text("ab   "), textz("ab   "), 0},
      {"CHAR null", column(SQLI_CHAR, 3), {0, ' ', ' '}, {0, ' ', ' ', 0}, -1},
      {"CHAR cut to its buffer", column(SQLI_CHAR, 5), text("abcde"), textz("ab"), 0, 3},
      {"NCHAR", column(SQLI_NCHAR, 2), text("xy"), textz("xy"), 0},
      {"VARCHAR", column(SQLI_VARCHAR, 20), {3, 'a', 'b', 'c', 0, 0}, textz("abc"), 0},
      {"VARCHAR empty", column(SQLI_VARCHAR, 20), {0}, textz(""), 0},
      {"VARCHAR null", column(SQLI_VARCHAR, 20), {1, 0}, {0, 0}, -1},
      {"VARCHAR one blank", column(SQLI_VARCHAR, 20), {1, ' '}, textz(" "), 0},
      {"VARCHAR beyond its slot",
       column(SQLI_VARCHAR, 20),
       {9, 'a'},
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"NVARCHAR cut", column(SQLI_NVARCHAR, 20), {4, 'w', 'x', 'y', 'z'}, textz("wx"), 0, 3},
      {"LVARCHAR", column(SQLI_LVARCHAR, 2048), concat({{0, 0, 0}, be16(5), text("hello")}),
       textz("hello"), 0},
      {"LVARCHAR null", column(SQLI_LVARCHAR, 2048), {1, 0, 0, 0, 0}, {}, -1},
      {"LVARCHAR beyond the tuple",
       column(SQLI_LVARCHAR, 2048),
       concat({{0, 0, 0}, be16(9), text("abc")}),
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"variable extended", column(SQLI_UDT_VARIABLE, 100, 300),
       concat({{0, 9, 9}, be16(2), text("ok")}), textz("ok"), 0},
      {"BOOLEAN true", column(SQLI_BOOLEAN, 1), {0, 0, 0, 0, 0, 1}, {1}, 0},
      {"BOOLEAN any nonzero", column(SQLI_BOOLEAN, 1), {0, 0, 0, 0, 0, 7}, {1}, 0},
      {"BOOLEAN false", column(SQLI_BOOLEAN, 1), {0, 0, 0, 0, 0, 0}, {0}, 0},
      {"BOOLEAN null", column(SQLI_BOOLEAN, 1), {1, 0, 0, 0, 0}, {}, -1},
      {"SMALLINT", column(SQLI_SMALLINT, 2), {0xFF, 0xF9}, native<std::int16_t>(-7), 0},
      {"SMALLINT null", column(SQLI_SMALLINT, 2), {0x80, 0}, native<std::int16_t>(-32768), -1},
      {"INTEGER", column(SQLI_INTEGER, 4), {0xFF, 0xFF, 0xFF, 0xFE}, native<std::int32_t>(-2), 0},
      {"INTEGER null",
       column(SQLI_INTEGER, 4),
       {0x80, 0, 0, 0},
       native<std::int32_t>(INT32_MIN),
       -1},
      {"SERIAL", column(SQLI_SERIAL, 4), {0, 1, 0, 0}, native<std::int32_t>(65536), 0},
      {"DATE", column(SQLI_DATE, 4), {0, 0, 0x8C, 0xA0}, native<std::int32_t>(36000), 0},
      {"INT8", column(SQLI_INT8, 10), {0, 1, 0, 0, 0, 5, 0, 0, 0, 0}, int8(5, 0, 1), 0},
      {"SERIAL8 negative",
       column(SQLI_SERIAL8, 10),
       {0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 1},
       int8(5, 1, -1),
       0},
      {"INT8 null", column(SQLI_INT8, 10), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, int8(0, 0, 0), -1},
      {"FLOAT", column(SQLI_FLOAT, 8), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, native(1.5), 0},
      {"FLOAT swapped",
       column(SQLI_FLOAT, 8),
       {0x3F, 0xF8, 0, 0, 0, 0, 0, 0},
       native(1.5),
       0,
       0,
       true},
      {"FLOAT null", column(SQLI_FLOAT, 8), Bytes(8, 0xFF), Bytes(8, 0xFF), -1},
      {"SMALLFLOAT", column(SQLI_SMALLFLOAT, 4), {0, 0, 0xC0, 0x3F}, native(1.5f), 0},
      {"SMALLFLOAT swapped",
       column(SQLI_SMALLFLOAT, 4),
       {0x3F, 0xC0, 0, 0},
       native(1.5f),
       0,
       0,
       true},
      {"SMALLFLOAT null", column(SQLI_SMALLFLOAT, 4), Bytes(4, 0xFF), Bytes(4, 0xFF), -1},
      {"DECIMAL",
       column(SQLI_DECIMAL, 0x0A02),
       {0xC2, 0x01, 0x17, 0x2D, 0, 0},
       native(SQLIDecimal{2, 1, 3, {1, 23, 45}}),
       0},
      {"MONEY negative",
       column(SQLI_MONEY, 0x0802),
       {0x3D, 0x62, 0x4C, 0x37, 0},
       native(SQLIDecimal{2, 0, 3, {1, 23, 45}}),
       0},
      {"DECIMAL null", column(SQLI_DECIMAL, 0x0A02), {0, 0, 0, 0, 0, 0}, {}, -1},
      {"DECIMAL malformed",
       column(SQLI_DECIMAL, 0x0A02),
       {0xC2, 0xFF, 0, 0, 0, 0},
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"DATETIME YEAR TO SECOND",
       column(SQLI_DATETIME, 0x0E0A),
       {0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A},
       dateTime(2001, 12, 31, 23, 59, 58, 0, 0xC7),
       0},
      {"DATETIME HOUR TO MINUTE",
       column(SQLI_DATETIME, 0x0468),
       {0xC3, 13, 5},
       dateTime(1200, 1, 1, 13, 5, 0, 0, 0xC3),
       0},
      {"DATETIME null", column(SQLI_DATETIME, 0x0468), {0, 0, 0}, {}, -1},
      {"INTERVAL DAY(5) TO SECOND",
       column(SQLI_INTERVAL, 0x0B4A),
       {0xC6, 0x01, 0x17, 0x2D, 0x0A, 0x14, 0x1E},
       native(SQLIInterval{0, 0, 12345, 10, 20, 30, 0, 0x0B4A, 0, 0xC6}),
       0},
      {"INTERVAL negative",
       column(SQLI_INTERVAL, 0x084A),
       {0x3B, 0x60, 0x60, 0},
       native(SQLIInterval{0, 0, 3, 4, 0, 0, 0, 0x084A, 1, 0x3B}),
       0},
      {"INTERVAL null", column(SQLI_INTERVAL, 0x084A), {0, 0, 0}, {}, -1},
      {"BYTE null", column(SQLI_BYTE, 56), kBlobNull, storedBlobNull, -1},
      {"TEXT", column(SQLI_TEXT, 56), kBlob, storedBlob, 0},
      {"TEXT descriptor cut short",
       column(SQLI_TEXT, 56),
       Bytes(39, 0),
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"BLOB", column(SQLI_UDT_FIXED, 72, SQLI_XID_BLOB), concat({{0, 0, 0, 0, 0}, kLocator}),
       kLocator, 0},
      {"BLOB null", column(SQLI_UDT_FIXED, 72, SQLI_XID_BLOB), {1, 0, 0, 0, 0}, {}, -1},
      {"BLOB cut short",
       column(SQLI_UDT_FIXED, 72, SQLI_XID_CLOB),
       concat({{0, 0, 0, 0, 0}, Bytes(71, 1)}),
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"fixed extended", column(SQLI_UDT_FIXED, 3, 300), {7, 8, 9}, {7, 8, 9}, 77},
      {"fixed value beyond the tuple",
       column(SQLI_INTEGER, 4),
       {0, 0, 1},
       {},
       77,
       0,
       false,
       SQLI_FAILED},
      {"buffer too small for its form",
       column(SQLI_INTEGER, 4),
       {0, 0, 0, 1},
       {},
       77,
       2,
       false,
       SQLI_FAILED},
      {"type 9", column(9, 4), {0, 0, 0, 1}, {}, 77, 0, false, SQLI_FAILED},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A copy, because the table is const and the buffer, its size and the indicator have to be
    // filled in for the run.
    SQLIColumnInfo c = row.column;
    const std::uint32_t size = row.dataSize != 0 ? row.dataSize : sqliValueSize(c);
    Bytes buffer(size + 4, 0xEE);  // four bytes beyond the buffer watch for an overrun
    // 77 is neither 0 nor -1, the two values the decoder is expected to set, so a row that still
    // shows 77 proves the indicator was not written.
    std::int16_t indicator = 77;
    c.data = buffer.data();
    c.dataSize = size;
    c.indicator = &indicator;
    const SQLIDescribeInfo info{1, &c};
    ASSERT_EQ(sqliDecodeTuple(row.tuple.data(), static_cast<std::uint32_t>(row.tuple.size()), info,
                              row.swapFloats),
              row.status);
    EXPECT_EQ(indicator, row.indicator);
    Bytes expected = row.stored;
    // Bytes the row doesn't list are expected to keep the 0xEE fill. An empty `stored` thus
    // demands a wholly untouched buffer, as for a NULL LVARCHAR.
    expected.resize(size + 4, 0xEE);
    // After a failure the contents of the buffer are left open; only the indicator and the guard
    // bytes are still checked.
    if (row.status == SQLI_SUCCESS) {
      EXPECT_EQ(buffer, expected);
    }
    EXPECT_EQ(Bytes(buffer.end() - 4, buffer.end()), Bytes(4, 0xEE));
  }
}

// The tuple holds 0x80000000, the INTEGER NULL, and the column has an indicator but no data
// pointer. Expecting -1 shows that such a column is still examined and reported, with only the
// storing left out. The same goes for its size: a missing buffer must not count as one that is too
// small.
TEST(SqliTuple, ColumnsWithoutABufferAreSkipped) {
  SQLIColumnInfo c = column(SQLI_INTEGER, 4);
  std::int16_t indicator = 77;
  c.indicator = &indicator;
  const SQLIDescribeInfo info{1, &c};
  const Bytes tuple = {0x80, 0, 0, 0};
  ASSERT_EQ(sqliDecodeTuple(tuple.data(), 4, info, false), SQLI_SUCCESS);
  EXPECT_EQ(indicator, -1);
}

namespace {

// The benchmark's tuple: INTEGER, VARCHAR(20), DECIMAL(10,2), DATETIME YEAR TO SECOND.
const std::vector<ColumnRecord> kRow = {
    {"id", 0, SQLI_INTEGER, 4},
    {"name", 4, SQLI_VARCHAR, 20},
    {"price", 25, SQLI_DECIMAL, 0x0A02},
    {"stamp", 31, SQLI_DATETIME, 0x0E0A},
};
// The zeros fill the VARCHAR slot: a length byte and 20 characters take 21 bytes, of which "hello"
// uses 6. That puts the price at 4 + 21 = 25 and the stamp at 31, as kRow says, and the whole at 4
// + 21 + 6 + 8 = 39 bytes.
const Bytes kRowTuple = concat({{0, 0, 0, 42},
                                {5, 'h', 'e', 'l', 'l', 'o'},
                                Bytes(15, 0),
                                {0xC2, 0x01, 0x17, 0x2D, 0, 0},
                                {0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}});

void expectRow(const ColumnBuffers& b) {
  EXPECT_EQ(b.values[0], native<std::int32_t>(42));
  // Only the text and its NUL are compared, since the buffer has room for 20 characters and the
  // rest of it carries no value.
  EXPECT_EQ(Bytes(b.values[1].begin(), b.values[1].begin() + 6), textz("hello"));
  EXPECT_EQ(b.values[2], native(SQLIDecimal{2, 1, 3, {1, 23, 45}}));
  EXPECT_EQ(b.values[3], dateTime(2001, 12, 31, 23, 59, 58, 0, 0xC7));
  EXPECT_EQ(b.indicators, std::vector<std::int16_t>(4, 0));
}

}  // namespace

// A fetch reply's tuple read through the message buffer, cut at every byte and refilled into a
// small buffer, then decoded.
TEST(SqliTuple, TupleOfAReplySplitAtEveryByte) {
  ASSERT_EQ(kRowTuple.size(), 39u);
  SQLIDescribe d;
  ASSERT_EQ(readDescribe(describeReply(kRow), &d), SQLI_SUCCESS);
  ASSERT_EQ(d.tupleSize, 12 + 31 + 16);
  // Code 14, a short, the tuple length, the tuple, one pad byte because 39 is odd, then code 12.
  // That is 50 bytes, hence 49 two-read splits.
  const Bytes reply = concat({be16(14), be16(0), be32(39), kRowTuple, {0}, be16(12)});
  for (const auto& ends : everySplit(reply)) {
    SCOPED_TRACE("split at " + std::to_string(ends[0]));
    ScriptedPipe pipe;
    SQLICommunication c;
    // The size given is well below the 39-byte tuple, so reading the tuple has to go on across
    // refills as well as across the split.
    ASSERT_EQ(c.init(16), SQLI_SUCCESS);
    c.setPipe(&pipe);
    pipe.deliverSplit(reply, ends);
    std::int16_t code = 0;
    std::int32_t length = 0;
    Bytes tuple(d.tupleSize, 0);
    ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
    ASSERT_EQ(code, 14);
    // The short after the code is read past without being kept; skipping this call would put the
    // length two bytes off.
    ASSERT_EQ(c.getShort(nullptr), SQLI_SUCCESS);
    ASSERT_EQ(c.getInt(&length), SQLI_SUCCESS);
    ASSERT_EQ(length, 39);
    ASSERT_EQ(c.getBytesPadded(tuple.data(), 39), SQLI_SUCCESS);
    // Reading 12 here proves that the pad byte was consumed with the tuple. Had it been left, the
    // next two bytes would be 0, 0 and the code would be 0.
    ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
    EXPECT_EQ(code, 12);
    // Built anew for each split, so values decoded in an earlier pass can't satisfy expectRow. The
    // decoder is handed d.columns, so this constructor has to run before it.
    ColumnBuffers buffers(d.columns);
    ASSERT_EQ(sqliDecodeTuple(tuple.data(), 39, d.columns, false), SQLI_SUCCESS);
    expectRow(buffers);
    // The checks in expectRow don't end the test, so one fault could be reported for each
    // remaining split. Leaving the loop instead of returning still reaches the free below.
    if (::testing::Test::HasFailure()) break;
  }
  sqliFreeDescribe(&d);
}

// A BOOLEAN that ends the tuple, alone or after others: the tuple slot holds its six bytes on top
// of its extra four, and its value or NULL (flag 1, five bytes) is read from what arrived.
TEST(SqliTuple, ABooleanThatEndsTheTuple) {
  const struct {
    const char* name;
    std::vector<ColumnRecord> columns;
    int tupleSize;
  } layouts[] = {
      {"alone", {{"ok", 0, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN}}, 6 + 4 + 16},
      {"after two booleans and an INTEGER",
       {{"a", 0, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN},
        {"b", 6, SQLI_UDT_VARIABLE, 1, SQLI_XID_BOOLEAN},
        {"n", 12, SQLI_INTEGER, 4},
        {"ok", 16, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN}},
       6 + 12 + 16 + 16},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    SQLIDescribe d;
    ASSERT_EQ(readDescribe(describeReply(layout.columns), &d), SQLI_SUCCESS);
    EXPECT_EQ(d.tupleSize, layout.tupleSize);
    const std::size_t last = layout.columns.size() - 1;
    // The server describes the column as an extended type with the BOOLEAN id; reading the
    // describe has already turned it into the plain BOOLEAN type that the decoder goes by.
    EXPECT_EQ(d.columns.columns[last].type, SQLI_BOOLEAN);
    // The earlier columns: TRUE, then NULL, then INTEGER 7.
    Bytes head;
    // The NULL takes 5 bytes where a value takes 6, so the INTEGER starts at 6 + 5 = 11 although
    // it is described at 12, and the last BOOLEAN at 15 instead of 16. The decoder must follow the
    // widths it met, not the described positions.
    if (last > 0) head = concat({{0}, be32(1), {1}, {1, 0, 0, 0, 0}, be32(7)});
    const struct {
      const char* name;
      Bytes value;
      std::int16_t indicator;
      std::uint8_t stored;
    } values[] = {
        {"true", concat({{0}, be32(1), {1}}), 0, 1},
        {"false", concat({{0}, be32(1), {0}}), 0, 0},
        {"null", {1, 0, 0, 0, 0}, -1, 0xEE},  // the value byte untouched
    };
    for (const auto& v : values) {
      SCOPED_TRACE(v.name);
      const Bytes tuple = concat({head, v.value});
      // The tuple has to fit without the last 16 bytes of the slot. The longest one here is 15 + 6
      // = 21 bytes against 50 - 16 = 34.
      ASSERT_LE(tuple.size(), static_cast<std::size_t>(d.tupleSize - 16));
      // New buffers for each value: the NULL case expects the 0xEE they start with, which an
      // earlier TRUE or FALSE would have overwritten.
      ColumnBuffers b(d.columns);
      ASSERT_EQ(
          sqliDecodeTuple(tuple.data(), static_cast<std::uint32_t>(tuple.size()), d.columns, false),
          SQLI_SUCCESS);
      EXPECT_EQ(b.indicators[last], v.indicator);
      EXPECT_EQ(b.values[last][0], v.stored);
      if (last > 0) {
        EXPECT_EQ(b.indicators, (std::vector<std::int16_t>{0, -1, 0, v.indicator}));
        EXPECT_EQ(b.values[0][0], 1);
        EXPECT_EQ(b.values[2], native<std::int32_t>(7));
      }
    }
    sqliFreeDescribe(&d);
  }
}

// Extended values take the width their framing says, null or not; the columns after them are
// found all the same.
TEST(SqliTuple, VariableWidthsMoveTheColumnsAfterThem) {
  // The described positions 0, 2, 3 and 7 don't match the framed widths. With values, "hi" takes 3
  // + 2 + 2 = 7 bytes and the BOOLEAN 6, so the INTEGER starts at 13; with both NULL it starts at
  // 5 + 5 = 10.
  SQLIDescribe d;
  ASSERT_EQ(readDescribe(describeReply({{"doc", 0, SQLI_UDT_VARIABLE, 2048, SQLI_XID_LVARCHAR},
                                        {"ok", 2, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN},
                                        {"n", 3, SQLI_INTEGER, 4},
                                        {"c", 7, SQLI_CHAR, 3}}),
                         &d),
            SQLI_SUCCESS);
  ASSERT_EQ(d.columns.columns[0].type, SQLI_LVARCHAR);
  ASSERT_EQ(d.columns.columns[1].type, SQLI_BOOLEAN);
  const struct {
    const char* name;
    Bytes tuple;
    std::vector<std::int16_t> indicators;
  } cases[] = {
      {"values",
       concat({{0, 0, 0}, be16(2), text("hi"), {0, 0, 0, 0, 0, 1}, be32(-9), text("xyz")}),
       {0, 0, 0, 0}},
      {"nulls", concat({{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, be32(-9), text("xyz")}), {-1, -1, 0, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ColumnBuffers b(d.columns);
    ASSERT_EQ(sqliDecodeTuple(row.tuple.data(), static_cast<std::uint32_t>(row.tuple.size()),
                              d.columns, false),
              SQLI_SUCCESS);
    EXPECT_EQ(b.indicators, row.indicators);
    // The two columns behind the variable ones hold the same values in both rows, so a wrong width
    // for either extended column shows up here.
    EXPECT_EQ(b.values[2], native<std::int32_t>(-9));
    EXPECT_EQ(b.values[3], textz("xyz"));
    // The first two columns are NULL together in these rows, so one indicator decides for both
    // whether there is a value to compare.
    if (row.indicators[0] == 0) {
      EXPECT_EQ(Bytes(b.values[0].begin(), b.values[0].begin() + 3), textz("hi"));
      EXPECT_EQ(b.values[1], Bytes{1});
    }
  }
  // A tuple that ends inside a column, or positions that run backwards, are refused.
  ColumnBuffers b(d.columns);
  // The first two columns are complete (7 + 6 bytes), but only two of the INTEGER's four bytes
  // follow.
  const Bytes cut = concat({{0, 0, 0}, be16(2), text("hi"), {0, 0, 0, 0, 0, 1}, {0, 0}});
  EXPECT_EQ(sqliDecodeTuple(cut.data(), static_cast<std::uint32_t>(cut.size()), d.columns, false),
            SQLI_FAILED);
  // Puts the CHAR one byte before the INTEGER that precedes it. The tuple below is the one that
  // decoded well as "nulls", so the position alone must cause the refusal.
  d.columns.columns[3].position = d.columns.columns[2].position - 1;
  const Bytes full = concat({{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, be32(-9), text("xyz")});
  EXPECT_EQ(sqliDecodeTuple(full.data(), static_cast<std::uint32_t>(full.size()), d.columns, false),
            SQLI_FAILED);
  sqliFreeDescribe(&d);
}

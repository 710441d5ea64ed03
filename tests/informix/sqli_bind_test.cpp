#include "sqli_bind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqli_test_pipe.h"
#include "sqli_values.h"

using namespace sqlitest;

namespace {

// One parameter: its description, indicator and value buffer.
struct Param {
  std::uint16_t type;
  Bytes value;
  std::int16_t indicator = 0;
  bool hasIndicator = true;
  std::int32_t extendedId = 0;
};

// The parameters as the driver hands them over, with storage that outlives the call.
struct ParamList {
  std::vector<Param> params;
  std::vector<SQLIColumnInfo> columns;
  SQLIDescribeInfo info{0, nullptr};
  explicit ParamList(std::vector<Param> p) : params(std::move(p)), columns(params.size()) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      SQLIColumnInfo& c = columns[i];
      c = SQLIColumnInfo{};
      c.type = params[i].type;
      c.extendedId = params[i].extendedId;
      c.data = params[i].value.empty() ? nullptr : params[i].value.data();
      c.dataSize = static_cast<std::uint32_t>(params[i].value.size());
      c.indicator = params[i].hasIndicator ? &params[i].indicator : nullptr;
    }
    info = {static_cast<std::int16_t>(columns.size()), columns.data()};
  }
};

// A description of parameters: types, extended ids and source types.
struct Described {
  std::vector<SQLIColumnInfo> columns;
  SQLIDescribeInfo info{0, nullptr};
  explicit Described(std::vector<SQLIColumnInfo> c) : columns(std::move(c)) {
    info = {static_cast<std::int16_t>(columns.size()), columns.data()};
  }
};

SQLIColumnInfo described(std::uint16_t type, std::int32_t extendedId = 0,
                         std::int32_t sourceType = 0) {
  return columnInfo(type, 0, extendedId, sourceType);
}

// Everything the bind block sent or left in the buffer, in order, and the writes made.
struct Bound {
  SQLIStatus status;
  Bytes bytes;
  std::vector<ScriptedPipe::Write> writes;
  Bytes pending;  // what the buffer still holds
};

Bound bind(const ParamList& list, const SQLIDescribeInfo* describedParams = nullptr,
           bool swapFloats = false, const std::uint8_t* locators = nullptr,
           SQLIStatus writeStatus = SQLI_SUCCESS) {
  ScriptedPipe pipe;
  pipe.failWrites(writeStatus);
  SQLICommunication c;
  EXPECT_EQ(c.init(), SQLI_SUCCESS);
  c.setPipe(&pipe);
  Bound b;
  b.status = sqliWriteBindBlock(c, &list.info, describedParams, swapFloats, locators);
  b.pending = Bytes(c.data(), c.data() + c.end());
  b.bytes = concat({pipe.written(), b.pending});
  b.writes = pipe.writes;
  return b;
}

const Bytes kInformix = padded("informix");

}  // namespace

TEST(SqliBind, ValueForms) {
  const Bytes header = concat({be16(5), be16(1)});
  const std::string longText(0x8000, 'x');
  struct Case {
    const char* name;
    Param param;
    Bytes bytes;  // after the header; empty: refused
    bool swapFloats = false;
  };
  const Case cases[] = {
      {"CHAR", {SQLI_CHAR, textz("abc")}, concat({be16(0), be16(0), be16(0), padded("abc")})},
      {"CHAR without its NUL",
       {SQLI_CHAR, text("abc")},
       concat({be16(0), be16(0), be16(0), padded("abc")})},
      {"VARCHAR", {SQLI_VARCHAR, textz("ab")}, concat({be16(13), be16(0), be16(0), padded("ab")})},
      {"LVARCHAR", {SQLI_LVARCHAR, textz("")}, concat({be16(43), be16(0), be16(0), padded("")})},
      {"SMALLINT",
       {SQLI_SMALLINT, native<std::int16_t>(7)},
       concat({be16(1), be16(0), {0x05, 0x00}, be16(7)})},
      {"SMALLINT -32768 is null",
       {SQLI_SMALLINT, native<std::int16_t>(-32768)},
       concat({be16(1), be16(-1), be16(0)})},
      {"INTEGER",
       {SQLI_INTEGER, native<std::int32_t>(-2)},
       concat({be16(2), be16(0), {0x0A, 0x00}, be32(-2)})},
      {"INTEGER minimum is null",
       {SQLI_INTEGER, native<std::int32_t>(INT32_MIN)},
       concat({be16(2), be16(-1), be16(0)})},
      {"SERIAL minimum is null",
       {SQLI_SERIAL, native<std::int32_t>(INT32_MIN)},
       concat({be16(6), be16(-1), be16(0)})},
      {"DATE minimum is a date",
       {SQLI_DATE, native<std::int32_t>(INT32_MIN)},
       concat({be16(7), be16(0), {0x0A, 0x00}, be32(INT32_MIN)})},
      {"INT8",
       {SQLI_INT8, native(SQLIInt8{5, 0, -1})},
       concat({be16(17), be16(0), {0x13, 0x00}, be16(-1), be32(5), be32(0)})},
      {"SERIAL8 null form",
       {SQLI_SERIAL8, native(SQLIInt8{0, 128, 1})},
       concat({be16(18), be16(-1), be16(0)})},
      {"FLOAT",
       {SQLI_FLOAT, native(1.5)},
       concat({be16(3), be16(0), be16(0), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}})},
      {"FLOAT swapped",
       {SQLI_FLOAT, native(1.5)},
       concat({be16(3), be16(0), be16(0), {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}}),
       true},
      {"SMALLFLOAT",
       {SQLI_SMALLFLOAT, native(1.5f)},
       concat({be16(4), be16(0), be16(0), {0, 0, 0xC0, 0x3F}})},
      {"DECIMAL",
       {SQLI_DECIMAL, native(SQLIDecimal{2, 1, 3, {1, 23, 45}})},
       concat({be16(5), be16(0), {5, 2}, be16(4), {0xC2, 0x01, 0x17, 0x2D}})},
      {"DATETIME",
       {SQLI_DATETIME, native(SQLIDateTime{2001, 12, 31, 23, 59, 58, 0, 0x0E0A})},
       concat({be16(10),
               be16(0),
               {0x0E, 0x0A},
               be16(8),
               {0xC7, 0x14, 0x01, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}})},
      {"INTERVAL",
       {SQLI_INTERVAL, native(SQLIInterval{0, 0, 12345, 10, 20, 30, 0, 0x0B4A, 0, 0})},
       concat({be16(14),
               be16(0),
               {0x0B, 0x4A},
               be16(7),
               {0xC6, 0x01, 0x17, 0x2D, 0x0A, 0x14, 0x1E, 0}})},
      {"BOOLEAN",
       {SQLI_BOOLEAN, {1}},
       concat({be16(45), kInformix, padded("boolean"), be16(0), be16(0), be32(1), {1, 0}})},
      {"null", {SQLI_INTEGER, native<std::int32_t>(9), -1}, concat({be16(2), be16(-1), be16(0)})},
      {"no indicator is null",
       {SQLI_INTEGER, native<std::int32_t>(9), 0, false},
       concat({be16(2), be16(-1), be16(0)})},
      {"type 9", {9, native<std::int32_t>(1)}, {}},
      {"a fixed extended value", {SQLI_UDT_FIXED, Bytes(8, 1)}, {}},
      {"no value", {SQLI_INTEGER, {}}, {}},
      {"text too long for its length", {SQLI_CHAR, textz(longText)}, {}},
      {"DATETIME without a form",
       {SQLI_DATETIME, native(SQLIDateTime{2001, 1, 1, 0, 0, 0, 0, 0x0A60})},
       {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ParamList list({row.param});
    const Bound b = bind(list, nullptr, row.swapFloats);
    if (row.bytes.empty()) {
      EXPECT_EQ(b.status, SQLI_FAILED);
      continue;
    }
    ASSERT_EQ(b.status, SQLI_SUCCESS);
    EXPECT_EQ(b.bytes, concat({header, row.bytes}));
    EXPECT_TRUE(b.writes.empty());  // the block stays in the request
  }
}

TEST(SqliBind, NothingWithoutParameters) {
  ParamList none({});
  EXPECT_EQ(bind(none).bytes, Bytes{});
  ScriptedPipe pipe;
  SQLICommunication c;
  ASSERT_EQ(c.init(), SQLI_SUCCESS);
  EXPECT_EQ(sqliWriteBindBlock(c, nullptr, nullptr, false, nullptr), SQLI_SUCCESS);
  EXPECT_EQ(c.end(), 0u);
}

// The type field: the parameter's own type unless its description asks for an extended form.
TEST(SqliBind, TypeFieldByTheDescription) {
  const Bytes locators = [] {
    Bytes l(2 * SQLI_LOCATOR_SIZE);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = static_cast<std::uint8_t>(i);
    return l;
  }();
  const Bytes second(locators.begin() + SQLI_LOCATOR_SIZE, locators.end());
  struct Case {
    const char* name;
    Param param;
    SQLIColumnInfo description;
    Bytes bytes;  // the parameter's type field, indicator and value; empty: refused
  };
  const Case cases[] = {
      {"DECIMAL for a MONEY column",
       {SQLI_DECIMAL, native(SQLIDecimal{1, 1, 1, {5}})},
       described(SQLI_MONEY | 0x100),
       concat({be16(8), be16(0), {1, 0}, be16(2), {0xC1, 5}})},
      {"DECIMAL for a DECIMAL column",
       {SQLI_DECIMAL, native(SQLIDecimal{1, 1, 1, {5}})},
       described(SQLI_DECIMAL),
       concat({be16(5), be16(0), {1, 0}, be16(2), {0xC1, 5}})},
      {"text for a variable extended column",
       {SQLI_CHAR, textz("abc")},
       described(SQLI_UDT_VARIABLE, 300),
       concat(
           {be16(43), kInformix, padded("lvarchar"), be16(0), be16(0), be32(3), text("abc"), {0}})},
      {"text for a NOT NULL variable extended column",
       {SQLI_CHAR, textz("abc")},
       described(SQLI_UDT_VARIABLE | 0x100, 300),
       concat({be16(0), be16(0), be16(0), padded("abc")})},
      {"BYTE for a BLOB column",
       {SQLI_BYTE, Bytes(sizeof(SQLIBlobValue), 0)},
       described(SQLI_UDT_FIXED, SQLI_XID_BLOB),
       concat({be16(44), kInformix, padded("blob"), be16(0), be16(0), be32(72), second})},
      {"TEXT for a distinct CLOB column",
       {SQLI_TEXT, Bytes(sizeof(SQLIBlobValue), 0)},
       described(SQLI_UDT_VARIABLE | SQLI_TYPE_DISTINCT, 77, SQLI_XID_CLOB),
       concat({be16(44), kInformix, padded("clob"), be16(0), be16(0), be32(72), second})},
      {"a type with flags goes as it is",
       {SQLI_INTEGER | 0x100, native<std::int32_t>(1)},
       described(SQLI_INTEGER | 0x100),
       concat({be16(0x102), be16(0), {0x0A, 0}, be32(1)})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The parameter stands second, after an INTEGER; only the second is described as stated.
    ParamList list({{SQLI_INTEGER, native<std::int32_t>(1)}, row.param});
    Described d({described(SQLI_INTEGER), row.description});
    const Bound b = bind(list, &d.info, false, locators.data());
    ASSERT_EQ(b.status, SQLI_SUCCESS);
    const Bytes first = concat({be16(2), be16(0), {0x0A, 0}, be32(1)});
    EXPECT_EQ(b.bytes, concat({be16(5), be16(2), first, row.bytes}));
  }

  // A parameter beyond the description uses its own type; a smart large object needs locators.
  ParamList list({{SQLI_DECIMAL, native(SQLIDecimal{1, 1, 1, {5}})}});
  Described empty({});
  EXPECT_EQ(bind(list, &empty.info).bytes,
            concat({be16(5), be16(1), be16(5), be16(0), {1, 0}, be16(2), {0xC1, 5}}));
  ParamList lob({{SQLI_BYTE, Bytes(sizeof(SQLIBlobValue), 0)}});
  Described blob({described(SQLI_UDT_FIXED, SQLI_XID_BLOB)});
  EXPECT_EQ(bind(lob, &blob.info).status, SQLI_FAILED);
}

namespace {

Bytes blobValue(const Bytes& data) {
  const SQLIBlobValue v{data.data(), static_cast<std::uint32_t>(data.size())};
  Bytes b = native(v);
  b.resize(SQLI_BLOB_DESCRIPTOR_SIZE, 0);
  return b;
}

// A value's pieces on the wire: each of at most 1024 bytes after its code 39 and length, a pad
// byte after an odd one, then the end mark (39, 0); an empty value sends the end mark only.
Bytes piecesOf(const Bytes& data) {
  Bytes out;
  for (std::size_t at = 0; at < data.size(); at += 1024) {
    const std::size_t n = std::min<std::size_t>(1024, data.size() - at);
    out = concat({out, be16(39), be16(static_cast<std::int32_t>(n)),
                  Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + n))});
    if (n % 2 != 0) out.push_back(0);
  }
  return concat({out, be16(39), be16(0)});
}

}  // namespace

// BYTE and TEXT values follow the block in pieces, sent with it in one write of as many pieces as
// one carries; a length that is a multiple of 1024 sends no empty piece before the end mark.
TEST(SqliBind, TextAndByteSection) {
  for (std::size_t length : {0, 1, 1023, 1024, 1025, 2048, 2049, 200 * 1024 + 5}) {
    SCOPED_TRACE(length);
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 13);
    const Bytes xyz = text("xyz");
    ParamList list({{SQLI_INTEGER, native<std::int32_t>(1)},
                    {SQLI_BYTE, blobValue(data)},
                    {SQLI_TEXT, blobValue(xyz), -1},
                    {SQLI_TEXT, blobValue(xyz)}});
    const Bound b = bind(list);
    ASSERT_EQ(b.status, SQLI_SUCCESS);
    const Bytes descriptor = concat({be16(0), Bytes(56, 0)});
    const Bytes block = concat({be16(5),
                                be16(4),
                                be16(2),
                                be16(0),
                                {0x0A, 0},
                                be32(1),
                                be16(11),
                                be16(0),
                                descriptor,
                                be16(12),
                                be16(-1),
                                be16(0),
                                be16(12),
                                be16(0),
                                descriptor,
                                be16(41),
                                be16(2)});
    Bytes expected = concat({block, piecesOf(data), piecesOf(xyz)});
    Bytes written;
    for (const ScriptedPipe::Write& w : b.writes) {
      written = concat({written, w.bytes});
      EXPECT_EQ(w.urgent, 0);
    }
    EXPECT_TRUE(written == expected);
    // A write carries the pieces of up to SQLICommunication::MAX_REFERENCES.
    const std::size_t pieces = (length + 1023) / 1024 + 1;
    EXPECT_EQ(b.writes.size(), (pieces - 1) / SQLICommunication::MAX_REFERENCES + 1);
    EXPECT_TRUE(b.pending.empty());  // the caller's closing codes go in a write of their own
  }
}

// The section counts exactly the values it sends: a BYTE parameter described as a BLOB goes as
// a locator in the block, not as pieces.
TEST(SqliBind, SectionCountMatchesTheValuesSent) {
  const Bytes data = text("payload");
  const Bytes locators(2 * SQLI_LOCATOR_SIZE, 0xAB);
  ParamList list({{SQLI_BYTE, blobValue(data)}, {SQLI_BYTE, blobValue(data)}});
  Described d({described(SQLI_UDT_FIXED, SQLI_XID_BLOB), described(SQLI_BYTE)});
  const Bound b = bind(list, &d.info, false, locators.data());
  ASSERT_EQ(b.status, SQLI_SUCCESS);
  ASSERT_EQ(b.writes.size(), 1u);
  const Bytes& block = b.writes[0].bytes;
  const Bytes pieces = piecesOf(data);
  ASSERT_GT(block.size(), pieces.size() + 4);
  EXPECT_EQ(Bytes(block.end() - static_cast<std::ptrdiff_t>(pieces.size()) - 4, block.end()),
            concat({be16(41), be16(1), pieces}));

  // A failed write ends the section with the pipe's failure.
  const Bound failed = bind(list, &d.info, false, locators.data(), SQLI_FAILED);
  EXPECT_EQ(failed.status, SQLI_PIPE_FAILED);
}

namespace {

// One request's parameters through a plan kept from the requests before, into a buffer of
// `bufferSize` bytes: what the block wrote.
Bytes bindWithPlan(SQLIBindPlan& plan, const ParamList& list, const SQLIDescribeInfo* d,
                   std::uint32_t bufferSize = SQLICommunication::INITIAL_SIZE) {
  SQLICommunication c;
  EXPECT_EQ(c.init(bufferSize), SQLI_SUCCESS);
  EXPECT_EQ(plan.update(list.info, d), SQLI_SUCCESS);
  EXPECT_EQ(sqliWriteBindBlock(c, plan, list.info, false, nullptr), SQLI_SUCCESS);
  return Bytes(c.data(), c.data() + c.end());
}

}  // namespace

// A statement's plan follows every request's own parameters: a type that changes, a value that
// turns null or into its type's null form, another description or another count.
TEST(SqliBind, APlanKeptBetweenRequestsFollowsEachRequestsParameters) {
  const Bytes integer5 = concat({be16(2), be16(0), {0x0A, 0}, be32(5)});
  const Bytes charAb = concat({be16(0), be16(0), be16(0), padded("ab")});
  const Bytes decimal5 = concat({be16(5), be16(0), {1, 0}, be16(2), {0xC1, 5}});
  const Bytes money5 = concat({be16(8), be16(0), {1, 0}, be16(2), {0xC1, 5}});
  const Bytes boolean1 =
      concat({be16(45), kInformix, padded("boolean"), be16(0), be16(0), be32(1), {1, 0}});
  const Bytes decimal = native(SQLIDecimal{1, 1, 1, {5}});
  struct Request {
    const char* what;
    std::vector<Param> params;
    const SQLIDescribeInfo* described;
    Bytes bytes;  // after 5 and the count
  };
  Described moneyFirst({described(SQLI_MONEY), described(SQLI_INTEGER)});
  Described decimalFirst({described(SQLI_DECIMAL), described(SQLI_INTEGER)});
  const Request requests[] = {
      {"INTEGER and CHAR",
       {{SQLI_INTEGER, native<std::int32_t>(5)}, {SQLI_CHAR, textz("ab")}},
       nullptr,
       concat({integer5, charAb})},
      {"the same again",
       {{SQLI_INTEGER, native<std::int32_t>(5)}, {SQLI_CHAR, textz("ab")}},
       nullptr,
       concat({integer5, charAb})},
      {"the types swapped, the INTEGER null",
       {{SQLI_CHAR, textz("ab")}, {SQLI_INTEGER, native<std::int32_t>(5), -1}},
       nullptr,
       concat({charAb, be16(2), be16(-1), be16(0)})},
      {"a BOOLEAN by the general steps, then a DECIMAL",
       {{SQLI_BOOLEAN, {1}}, {SQLI_DECIMAL, decimal}},
       nullptr,
       concat({boolean1, decimal5})},
      {"the null forms",
       {{SQLI_INTEGER, native<std::int32_t>(INT32_MIN)},
        {SQLI_SMALLINT, native<std::int16_t>(-32768)}},
       nullptr,
       concat({be16(2), be16(-1), be16(0), be16(1), be16(-1), be16(0)})},
      {"a description: the DECIMAL goes as MONEY",
       {{SQLI_DECIMAL, decimal}, {SQLI_INTEGER, native<std::int32_t>(5)}},
       &moneyFirst.info,
       concat({money5, integer5})},
      {"the types swapped under that description",
       {{SQLI_INTEGER, native<std::int32_t>(5)}, {SQLI_DECIMAL, decimal}},
       &moneyFirst.info,
       concat({integer5, decimal5})},
      {"and back: the DECIMAL goes as MONEY again",
       {{SQLI_DECIMAL, decimal}, {SQLI_INTEGER, native<std::int32_t>(5)}},
       &moneyFirst.info,
       concat({money5, integer5})},
      {"another description",
       {{SQLI_DECIMAL, decimal}, {SQLI_INTEGER, native<std::int32_t>(5)}},
       &decimalFirst.info,
       concat({decimal5, integer5})},
      {"a BOOLEAN by the general steps under it",
       {{SQLI_BOOLEAN, {1}}, {SQLI_INTEGER, native<std::int32_t>(5)}},
       &decimalFirst.info,
       concat({boolean1, integer5})},
      {"one parameter fewer", {{SQLI_INTEGER, native<std::int32_t>(5)}}, nullptr, integer5},
  };
  SQLIBindPlan plan;
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    ParamList list(r.params);
    const auto count = static_cast<std::int32_t>(r.params.size());
    EXPECT_EQ(bindWithPlan(plan, list, r.described), concat({be16(5), be16(count), r.bytes}));
  }
}

// Whether a parameter may be a smart large object, as the plan says before each request: by the
// description where there is one, else for every parameter of a type that may carry one.
TEST(SqliBind, APlanTellsWhichRequestsMayCarrySmartLargeObjects) {
  const Bytes lob(sizeof(SQLIBlobValue), 0);
  Described clobSecond({described(SQLI_INTEGER), described(SQLI_UDT_FIXED, SQLI_XID_CLOB)});
  Described textSecond({described(SQLI_INTEGER), described(SQLI_TEXT)});
  struct Case {
    const char* what;
    std::vector<Param> params;
    const SQLIDescribeInfo* described;
    bool mayHave;
  };
  const Case cases[] = {
      {"common forms", {{SQLI_INTEGER, {}}, {SQLI_CHAR, {}}}, nullptr, false},
      {"a TEXT without a description", {{SQLI_INTEGER, {}}, {SQLI_TEXT, lob}}, nullptr, true},
      {"back to common forms", {{SQLI_INTEGER, {}}, {SQLI_CHAR, {}}}, nullptr, false},
      {"a CLOB column", {{SQLI_INTEGER, {}}, {SQLI_TEXT, lob}}, &clobSecond.info, true},
      {"a TEXT column", {{SQLI_INTEGER, {}}, {SQLI_TEXT, lob}}, &textSecond.info, false},
      {"a CLOB column again, a null value",
       {{SQLI_INTEGER, {}}, {SQLI_TEXT, lob, -1}},
       &clobSecond.info,
       true},
  };
  SQLIBindPlan plan;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParamList list(c.params);
    ASSERT_EQ(plan.update(list.info, c.described), SQLI_SUCCESS);
    EXPECT_EQ(plan.mayHaveSmartLobs(), c.mayHave);
  }
}

// Texts at the edges of the room the block makes at once, and the longest text, into a buffer
// that must grow on the way: every byte where it belongs.
TEST(SqliBind, TextsAroundTheRoomMadeAtOnce) {
  for (std::size_t length : {0, 16, 17, 18, 19, 100, 0x7FFF}) {
    SCOPED_TRACE(length);
    std::string s(length, 'a');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + i % 26);
    ParamList list({{SQLI_VARCHAR, textz(s)},
                    {SQLI_INTEGER, native<std::int32_t>(-2)},
                    {SQLI_CHAR, textz(s)}});
    const Bytes value = concat({be16(0), be16(static_cast<std::int32_t>(length)), text(s)});
    const Bytes pad = length % 2 != 0 ? Bytes{0} : Bytes{};
    const Bytes expected = concat({be16(5),
                                   be16(3),
                                   be16(13),
                                   be16(0),
                                   value,
                                   pad,
                                   be16(2),
                                   be16(0),
                                   {0x0A, 0},
                                   be32(-2),
                                   be16(0),
                                   be16(0),
                                   value,
                                   pad});
    SQLIBindPlan plan;
    EXPECT_EQ(bindWithPlan(plan, list, nullptr, SQLICommunication::MAX_STEP_BACK + 8), expected);
  }
}

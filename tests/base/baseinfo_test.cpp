/*
 * Checks the answers a connection gives to SQLGetInfo and to the framework's own getInfo, from the
 * bare table lookup up to the bytes in the application's buffer. A test fills DriverTables,
 * installs it on an InfoConnection and sets flags or masks; a question is then answered from the
 * driver's chain, the default table or the driver's callback, and may be adjusted on the way out.
 * getFrom condenses the outcome into an Answer for the expectations. Installed tables point into
 * the vectors they were built from, so changed vectors need another install. Direct getInfo calls
 * run inside a call bracket.
 */
#include "connection/baseinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "diag_fixture.h"
#include "testdriver/test_driver.h"

namespace {

// The test driver with a scriptable getAskedForInfo.
class InfoConnection : public TestConnection {
 public:
  explicit InfoConnection(BaseEnv* env) : TestConnection(env) {}
  // While this is empty the base class answers, so a test that scripts nothing sees the
  // framework's own behaviour. A callback may capture locals of the test by reference, but then it
  // must not be called after they are gone.
  std::function<NxStatus(std::uint16_t, void**, BaseInfoValType*)> asked;
  NxStatus getAskedForInfo(std::uint16_t type, void** value, BaseInfoValType* kind) override {
    return asked ? asked(type, value, kind) : BaseConnection::getAskedForInfo(type, value, kind);
  }
};

// What SQLGetInfo left: the return code, the reported length, the bytes written and the
// SQLSTATE of the first record ("" without one).
struct Answer {
  SQLRETURN rc = SQL_ERROR;
  // No expected length is negative, so -99 shows that the call never stored one.
  SQLSMALLINT length = -99;
  std::vector<unsigned char> bytes;
  std::size_t written = 0;  // bytes changed from the fill, counted from the start
  std::string state;
  bool guardsIntact = false;

  // The text up to its terminator (or the whole buffer when there is none).
  std::string text() const {
    auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
  }
  // Decodes the buffer by the length the call reported, so a number written in one width but
  // reported in another comes out wrong. The bytes are copied with memcpy because the byte buffer
  // promises no alignment for wider integers. Lengths other than 2, 4 and 8 yield 0.
  std::uint64_t number() const {
    std::uint64_t n = 0;
    if (length == 2) {
      std::uint16_t v;
      std::memcpy(&v, bytes.data(), 2);
      n = v;
    } else if (length == 4) {
      std::uint32_t v;
      std::memcpy(&v, bytes.data(), 4);
      n = v;
    } else if (length == 8) {
      std::memcpy(&n, bytes.data(), 8);
    }
    return n;
  }
};

// A driver chain of two tables; the entries are sorted when installed.
struct DriverTables {
  // These vectors own the entries, while the tables below hold plain pointers into them. Adding an
  // entry may move the storage and leaves the stored count behind, so call install again after a
  // change. The object must stay in place and alive for as long as the connection looks things up.
  std::vector<BaseInfoEntry> first;
  std::vector<BaseInfoEntry> second;
  BaseInfoTable tables[2] = {};

  void install(BaseConnection& connection) {
    // Sorting by type lets tests list their entries in the order that reads best. It also means
    // that an index into a vector may name a different entry after install than before.
    auto byType = [](const BaseInfoEntry& a, const BaseInfoEntry& b) { return a.type < b.type; };
    std::sort(first.begin(), first.end(), byType);
    std::sort(second.begin(), second.end(), byType);
    tables[1] = {static_cast<std::uint16_t>(second.size()), nullptr, second.data()};
    // The chain gets its second link only when there is something in it; otherwise the first table
    // ends the chain. An empty first table is installed as well, with a count of 0, and the lookup
    // then goes on to the defaults.
    tables[0] = {static_cast<std::uint16_t>(first.size()), second.empty() ? nullptr : &tables[1],
                 first.data()};
    connection.m_infoTable = &tables[0];
  }
};

// SQLGetInfo into a guarded buffer of at least 16 bytes (the length argument may say less).
Answer getFrom(InfoConnection& conn, SQLUSMALLINT type, SQLSMALLINT bufferLength = 64,
               bool withBuffer = true) {
  Answer answer;
  // The buffer never shrinks below 16 bytes, because numbers are written in full width even when
  // the length argument is 0. A length of 0 or -1 therefore still gets 16 real bytes, and 64 gets
  // 64.
  const std::size_t size = std::max<std::size_t>(bufferLength > 0 ? bufferLength : 0, 16);
  Guarded buffer(size);
  answer.rc =
      conn.SQLGetInfo(type, withBuffer ? buffer.data() : nullptr, bufferLength, &answer.length);
  answer.bytes.assign(buffer.data(), buffer.data() + size);
  // Keeps the position of the last changed byte, not a count of changes: if only bytes 0 and 3
  // changed, the result is 4. A written byte that happens to equal the fill is taken for
  // untouched, so the result can be lower than the number of bytes written.
  for (std::size_t i = 0; i < size; ++i) {
    if (!buffer.untouched(i)) answer.written = i + 1;
  }
  answer.guardsIntact = buffer.guardsIntact();
  // The first record is read only when there is one, so a successful call leaves the state as the
  // empty string.
  if (conn.m_errorList.recordCount() > 0) answer.state = stateOf(conn.m_errorList, 1);
  return answer;
}

class InfoTest : public ::testing::Test {
 protected:
  InfoTest() { conn.setThreadCapability(ThreadPerConnection); }

  Answer get(SQLUSMALLINT type, SQLSMALLINT bufferLength = 64, bool withBuffer = true) {
    return getFrom(conn, type, bufferLength, withBuffer);
  }

  // getInfo inside a call bracket, as the framework's own operations use it.
  NxStatus lookUp(std::uint16_t type, void** value, BaseInfoValType* kind,
                  std::uint32_t* mustFree) {
    // getInfo is called directly here, so the bracket that SQLGetInfo would otherwise provide has
    // to be opened and closed by hand. The exit code follows the status, so that the bracket ends
    // the way the lookup did. Callers go on using the value after the bracket is closed.
    EXPECT_EQ(conn.standardEntrance(BASE_API_SQLGETINFO, 0), NxSuccess);
    NxStatus status = conn.getInfo(type, value, kind, mustFree);
    conn.standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
    return status;
  }

  // The order of these members matters: the connection takes the address of the environment, so
  // the environment has to be constructed first and destroyed last.
  BaseEnv env{OdbcDriverOracle};
  InfoConnection conn{&env};
  DriverTables driver;
};

// ---- The default table, against the values it must hold.

struct Expected {
  // Which field counts depends on the kind: text for BaseInfoText, number for the others. For
  // BaseInfoResourceText the number is the id of the resource string, not an answer in itself.
  BaseInfoValType kind;
  std::uintptr_t number;
  std::string text;
};

// Builds the expected table independently of the one under test, keyed by type. The groups add up
// to 34 single 16-bit numbers, 43 single 32-bit numbers, 50 from the ranges, 6 limits, 35 texts
// and 5 resource texts, 173 in all. A type entered twice overwrites its earlier entry and makes
// the total fall short, which the size check in the test below notices.
std::map<std::uint16_t, Expected> expectedDefaults() {
  std::map<std::uint16_t, Expected> e;
  auto n16 = [&](std::uint16_t t, std::uintptr_t v) { e[t] = {BaseInfoNumber16, v, ""}; };
  auto n32 = [&](std::uint16_t t, std::uintptr_t v) { e[t] = {BaseInfoNumber32, v, ""}; };
  auto s = [&](std::uint16_t t, const char* v) { e[t] = {BaseInfoText, 0, v}; };
  for (auto [t, v] : std::vector<std::pair<std::uint16_t, std::uintptr_t>>{
           {0, 0},    {1, 0},        {9, 1},    {12, 1},   {15, 0},   {22, 1},   {23, 2},
           {24, 2},   {28, 1},       {31, 18},  {32, 0},   {33, 0},   {34, 0},   {46, 1},
           {74, 2},   {75, 1},       {84, 0},   {85, 1},   {88, 2},   {93, 3},   {97, 0},
           {98, 0},   {99, 0},       {100, 0},  {101, 0},  {106, 0},  {114, 1},  {116, 0},
           {1020, 0}, {1021, 65535}, {1022, 0}, {1024, 1}, {1026, 0}, {10005, 0}}) {
    n16(t, v);
  }
  for (auto [t, v] : std::vector<std::pair<std::uint16_t, std::uintptr_t>>{
           {8, 1},    {43, 9},  {44, 1},     {48, 0},  {78, 0},  {80, 7},      {81, 11},
           {82, 0},   {83, 0},  {86, 1},     {91, 31}, {92, 1},  {95, 31},     {96, 3},
           {109, 0},  {110, 0}, {115, 0x29}, {117, 0}, {118, 1}, {134, 1},     {141, 1},
           {142, 0},  {143, 1}, {144, 0},    {145, 0}, {146, 1}, {147, 0x880}, {148, 3},
           {149, 0},  {150, 0}, {151, 0},    {152, 1}, {153, 2}, {154, 3},     {166, 3},
           {167, 0},  {168, 0}, {169, 0x40}, {170, 3}, {172, 7}, {1025, 0},    {10001, 1},
           {10021, 0}}) {
    n32(t, v);
  }
  for (auto [from, to] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {53, 71}, {119, 133}, {136, 140}, {155, 165}}) {
    // Both ends of a range are included, so the four ranges give 19, 15, 5 and 11 types, 50
    // together.
    for (std::uint16_t t = from; t <= to; ++t) n32(t, 0);
  }
  for (std::uint16_t t : {102, 104, 105, 108, 112, 10022}) e[t] = {BaseInfoLimit, 0, ""};
  for (auto [t, v] : std::vector<std::pair<std::uint16_t, const char*>>{{7, "04.00.0000"},
                                                                        {11, "N"},
                                                                        {13, ""},
                                                                        {14, "\\"},
                                                                        {19, "N"},
                                                                        {20, "N"},
                                                                        {21, "Y"},
                                                                        {25, "N"},
                                                                        {27, "N"},
                                                                        {29, " "},
                                                                        {36, "N"},
                                                                        {37, "Y"},
                                                                        {38, "Y"},
                                                                        {41, "."},
                                                                        {73, "N"},
                                                                        {77, "03.51"},
                                                                        {87, "N"},
                                                                        {89, ""},
                                                                        {90, "Y"},
                                                                        {94, ""},
                                                                        {103, "N"},
                                                                        {111, "Y"},
                                                                        {113, "N"},
                                                                        {1012, ""},
                                                                        {1013, ""},
                                                                        {1014, ""},
                                                                        {1015, ""},
                                                                        {1016, "_0123456789"},
                                                                        {1018, ""},
                                                                        {1019, "_0123456789"},
                                                                        {1023, "FOR UPDATE OF"},
                                                                        {1027, ""},
                                                                        {10000, "1995"},
                                                                        {10002, "N"},
                                                                        {10004, ""}}) {
    s(t, v);
  }
  for (auto [t, id] : std::vector<std::pair<std::uint16_t, std::uintptr_t>>{
           {17, 20101}, {39, 20102}, {40, 20105}, {42, 20104}, {45, 20106}}) {
    // Only the id is stored in the table; the text is fetched when the question is asked. Type 17
    // holds 20101, for example, and the test driver answers it with its string "TST".
    e[t] = {BaseInfoResourceText, id, ""};
  }
  return e;
}

// Strictly rising types rule out duplicates. With 173 different types in the table, each of them
// found among exactly 173 expected ones, the two sets must be equal, so no separate search for
// absent types is needed.
TEST(DefaultInfoTable, IsSortedAndHoldsExactlyTheDefaultAnswers) {
  const BaseInfoTable& table = baseDefaultInfoTable();
  EXPECT_EQ(table.next, nullptr);
  ASSERT_EQ(table.count, 173);
  for (std::uint16_t i = 1; i < table.count; ++i) {
    EXPECT_LT(table.entries[i - 1].type, table.entries[i].type) << "entry " << i;
  }
  auto expected = expectedDefaults();
  ASSERT_EQ(expected.size(), 173u);
  for (std::uint16_t i = 0; i < table.count; ++i) {
    const BaseInfoEntry& entry = table.entries[i];
    auto found = expected.find(entry.type);
    ASSERT_NE(found, expected.end()) << "unexpected type " << entry.type;
    EXPECT_EQ(entry.kind, found->second.kind) << "type " << entry.type;
    // Texts are compared by content. For the other kinds the stored number is compared, which for
    // a resource text is its id.
    if (entry.kind == BaseInfoText) {
      EXPECT_STREQ(entry.value.text, found->second.text.c_str()) << "type " << entry.type;
    } else {
      EXPECT_EQ(entry.value.number, found->second.number) << "type " << entry.type;
    }
  }
}

// Walks the table and the gaps between its entries together. At most 300 types are tried per gap:
// after 1027 the loop checks 1028 to 1327 and then jumps to entry 10000. The kind is preset to the
// opposite of what is expected, so a lookup that leaves it alone fails.
TEST(DefaultInfoTable, EveryEntryIsFoundByItsTypeAndNoOtherType) {
  const BaseInfoTable& table = baseDefaultInfoTable();
  std::uint16_t next = 0;  // the first type not yet checked
  for (std::uint16_t i = 0; i < table.count; ++i) {
    const BaseInfoEntry& entry = table.entries[i];
    // The types between two entries, a few of them past the standard ones.
    for (std::uint32_t type = next; type < entry.type && type < next + 300u; ++type) {
      void* value = nullptr;
      BaseInfoValType kind = BaseInfoText;
      lookupInfoTable(&table, static_cast<std::uint16_t>(type), &value, &kind);
      EXPECT_EQ(kind, BaseInfoNotFound) << type;
    }
    void* value = nullptr;
    BaseInfoValType kind = BaseInfoNotFound;
    lookupInfoTable(&table, entry.type, &value, &kind);
    EXPECT_EQ(kind, entry.kind) << entry.type;
    if (entry.kind == BaseInfoText) {
      // The pointers themselves are compared: the lookup must hand out the table's own text, not a
      // copy that somebody would have to free.
      EXPECT_EQ(value, static_cast<const void*>(entry.value.text)) << entry.type;
    } else if (entry.kind != BaseInfoTextList) {
      EXPECT_EQ(baseInfoNumber(value), entry.value.number) << entry.type;
    }
    next = static_cast<std::uint16_t>(entry.type + 1);
  }
}

// findInfoType needs no connection and must also know types that the default table does not hold.
// The first ten cases, 16 to 107, are such types; the last four are in the table and must come
// back with the kind stored there. An unknown type both fails and resets the kind to
// BaseInfoNotFound.
TEST(DefaultInfoTable, LookupWithoutConnectionKnowsTheKinds) {
  struct Case {
    std::uint16_t type;
    BaseInfoValType kind;
  };
  for (Case c : std::vector<Case>{{16, BaseInfoText},
                                  {18, BaseInfoText},
                                  {47, BaseInfoText},
                                  {26, BaseInfoNumber32},
                                  {49, BaseInfoNumber32},
                                  {52, BaseInfoNumber32},
                                  {72, BaseInfoNumber32},
                                  {30, BaseInfoNumber16},
                                  {35, BaseInfoNumber16},
                                  {107, BaseInfoNumber16},
                                  {31, BaseInfoNumber16},
                                  {17, BaseInfoResourceText},
                                  {102, BaseInfoLimit},
                                  {10000, BaseInfoText}}) {
    BaseInfoValType kind = BaseInfoNotFound;
    EXPECT_EQ(findInfoType(c.type, &kind), NxSuccess) << c.type;
    EXPECT_EQ(kind, c.kind) << c.type;
  }
  BaseInfoValType kind = BaseInfoText;
  EXPECT_EQ(findInfoType(1017, &kind), NxFailure);
  EXPECT_EQ(kind, BaseInfoNotFound);
}

// ---- SQLGetInfo answers of each kind.

TEST_F(InfoTest, AnswersOfEachKindInTheirWidths) {
  // The parts bring their own commas, one at the end of the first and one at the start of the
  // last, so putting them together as they stand gives "SELECT,UPDATE,DELETE". The null pointer
  // ends the list.
  static const char* const kParts[] = {"SELECT,", "UPDATE", ",DELETE", nullptr};
  driver.first = {baseInfoNumber32(SQL_DRIVER_HLIB, 0), baseInfoList(1017, kParts),
                  baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, 30), baseInfoText(SQL_KEYWORDS, "KW")};
  // A pointer-sized value that does not fit 32 bits.
  driver.first[0].value.number = static_cast<std::uintptr_t>(0x123456789AULL);
  // Install only after the handle value above has been set through index 0: sorting by type moves
  // SQL_MAX_SCHEMA_NAME_LEN (32) in front of SQL_DRIVER_HLIB (76), and index 0 would then name the
  // wrong entry.
  driver.install(conn);
  conn.m_dataSourceName = ramAllocStr("sales");
  conn.m_databaseName = ramAllocStr("stores");
  conn.m_userId = ramAllocStr("scott");

  // The length is checked along with the value, because it tells the widths apart: 2 bytes for a
  // 16-bit number, 4 for 32-bit numbers, masks and limits, and the size of a pointer for handles.
  // The 8 expected for SQL_DRIVER_HLIB presupposes 64-bit pointers.
  struct Case {
    SQLUSMALLINT type;
    SQLSMALLINT length;  // the length reported: the bytes written
    std::uint64_t number;
  };
  for (const Case& c : std::vector<Case>{
           {SQL_ODBC_SQL_CONFORMANCE, 2, 0},
           {SQL_MAX_CURSOR_NAME_LEN, 2, 18},
           {SQL_GETDATA_EXTENSIONS, 4, 11},
           {SQL_INSERT_STATEMENT, 4, 7},
           {SQL_AGGREGATE_FUNCTIONS, 4, 0x40},     // bit mask
           {SQL_MAX_BINARY_LITERAL_LEN, 4, 0},     // limit
           {SQL_DRIVER_HLIB, 8, 0x123456789AULL},  // handle: pointer-sized
       }) {
    SCOPED_TRACE(c.type);
    Answer a = get(c.type);
    EXPECT_EQ(a.rc, SQL_SUCCESS);
    EXPECT_EQ(a.length, c.length);
    EXPECT_EQ(a.number(), c.number);
    // An upper bound rather than equality, since a written byte that equals the fill is not
    // counted.
    EXPECT_LE(a.written, static_cast<std::size_t>(c.length));
    EXPECT_TRUE(a.guardsIntact);
  }

  struct TextCase {
    SQLUSMALLINT type;
    std::string text;
  };
  for (const TextCase& c : std::vector<TextCase>{
           {SQL_DRIVER_ODBC_VER, "03.51"},
           {SQL_DRIVER_VER, "04.00.0000"},
           {SQL_XOPEN_CLI_YEAR, "1995"},
           {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
           {SQL_DBMS_NAME, "TST"},  // the driver's resource string 20101
           {SQL_DRIVER_NAME, "libdrvtest.so"},
           {SQL_DATA_SOURCE_NAME, "sales"},
           {SQL_DATABASE_NAME, "stores"},
           {SQL_USER_NAME, "scott"},
           {1017, "SELECT,UPDATE,DELETE"},  // a list of texts, joined
           {SQL_KEYWORDS, "KW"},
           {1011, "KW"},  // answered as SQL_KEYWORDS
       }) {
    SCOPED_TRACE(c.type);
    Answer a = get(c.type);
    EXPECT_EQ(a.rc, SQL_SUCCESS);
    EXPECT_EQ(a.text(), c.text);
    // The reported length leaves out the terminator.
    EXPECT_EQ(a.length, static_cast<SQLSMALLINT>(c.text.size()));
  }
  // SQL_MAX_USER_NAME_LEN, in no table, is the maximum schema name length.
  Answer user = get(SQL_MAX_USER_NAME_LEN);
  EXPECT_EQ(user.length, 2);
  EXPECT_EQ(user.number(), 30u);
  // 65002 is answered as SQL_FILE_USAGE.
  EXPECT_EQ(get(65002).length, 2);
}

TEST_F(InfoTest, NumbersFillTheirWidthWhateverTheBufferLengthSays) {
  // A length of 0 must not keep the number from being written: both bytes of 18 arrive, and
  // nothing beyond them changes.
  Answer a = get(31, 0);
  EXPECT_EQ(a.rc, SQL_SUCCESS);
  EXPECT_EQ(a.length, 2);
  EXPECT_EQ(a.number(), 18u);
  EXPECT_EQ(a.written, 2u);
  // Without a buffer only the length is reported.
  Answer none = get(SQL_GETDATA_EXTENSIONS, 4, false);
  EXPECT_EQ(none.rc, SQL_SUCCESS);
  EXPECT_EQ(none.length, 4);
  EXPECT_EQ(none.written, 0u);
}

TEST_F(InfoTest, TextsAreCutWithWarning01004AndTheirFullLength) {
  // The text has 18 characters. A buffer of 5 takes "Pelm" and the terminator, while the reported
  // length stays 18, so the application can learn from a cut answer how much room it needs.
  conn.resourceTexts[20101] = "Pelmor Test Server";
  Answer cut = get(SQL_DBMS_NAME, 5);
  EXPECT_EQ(cut.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(cut.state, "01004");
  EXPECT_EQ(cut.text(), "Pelm");
  EXPECT_EQ(cut.length, 18);
  EXPECT_EQ(cut.written, 5u);
  EXPECT_TRUE(cut.guardsIntact);

  // With a length of 0 there is no room even for the terminator, so no byte may change; the
  // warning and the full length of 10 are still reported.
  Answer empty = get(SQL_DRIVER_VER, 0);
  EXPECT_EQ(empty.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(empty.length, 10);
  EXPECT_EQ(empty.written, 0u);

  // Ten characters and the terminator fill 11 bytes exactly, which is the smallest buffer that
  // draws no warning.
  Answer exact = get(SQL_DRIVER_VER, 11);
  EXPECT_EQ(exact.rc, SQL_SUCCESS);
  EXPECT_EQ(exact.text(), "04.00.0000");
}

// ---- The driver's chain before the default table.

TEST_F(InfoTest, TheDriverChainHidesLaterTablesAndTheDefaults) {
  // Type 31 is in all three places: 30 in the first table, 99 in the second, 18 in the defaults.
  // The first hit wins, so 30 is expected. SQL_MAX_PROCEDURE_NAME_LEN is only in the second table
  // and the defaults, and gives 61.
  driver.first = {baseInfoNumber16(31, 30), baseInfoText(SQL_DBMS_NAME, "Oracle")};
  driver.second = {baseInfoNumber16(31, 99), baseInfoNumber16(SQL_MAX_PROCEDURE_NAME_LEN, 61),
                   baseInfoNumber32(SQL_SCROLL_CONCURRENCY, 0x11)};
  driver.install(conn);

  EXPECT_EQ(get(31).number(), 30u);
  EXPECT_EQ(get(SQL_DBMS_NAME).text(), "Oracle");
  EXPECT_EQ(get(SQL_MAX_PROCEDURE_NAME_LEN).number(), 61u);
  EXPECT_EQ(get(SQL_MAX_SCHEMA_NAME_LEN).number(), 0u);  // from the defaults
  // Scroll concurrency is read from the driver's first table only.
  EXPECT_EQ(get(SQL_SCROLL_CONCURRENCY).number(), 9u);
  // The 0x11 in the second table is passed over and the default 9 is answered; with this flag set
  // the answer becomes 3. Once the first table has an entry of its own, that value is taken as it
  // is, even though the flag is still set.
  conn.m_flags1 |= BaseConnFlags1::PositionedDelete;
  EXPECT_EQ(get(SQL_SCROLL_CONCURRENCY).number(), 3u);
  driver.first.push_back(baseInfoNumber32(SQL_SCROLL_CONCURRENCY, 0x15));
  // The added entry may have moved the vector's storage, and the installed count and order are out
  // of date, so the tables are built anew before the next question.
  driver.install(conn);
  EXPECT_EQ(get(SQL_SCROLL_CONCURRENCY).number(), 0x15u);

  // lookupInfoTable reports a type that no table has.
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoText;
  lookupInfoTable(conn.m_infoTable, 1017, &value, &kind);
  EXPECT_EQ(kind, BaseInfoNotFound);
  // Without a chain the lookup goes straight to the defaults, so type 31 is 18 here and not the
  // driver's 30.
  lookupInfoTable(nullptr, 31, &value, &kind);
  EXPECT_EQ(kind, BaseInfoNumber16);
  EXPECT_EQ(baseInfoNumber(value), 18u);
}

TEST_F(InfoTest, AskedEntriesAreAnsweredByTheDriver) {
  // Entries of this kind hold no answer. They send the question on to getAskedForInfo, which sets
  // both the value and its kind.
  driver.first = {baseInfoAsk(SQL_DBMS_VER), baseInfoAsk(SQL_TXN_CAPABLE)};
  driver.install(conn);
  std::vector<std::uint16_t> askedFor;
  conn.asked = [&](std::uint16_t type, void** value, BaseInfoValType* kind) {
    askedFor.push_back(type);
    if (type == SQL_DBMS_VER) {
      *value = ramAllocStr("08.01.0007 Oracle");  // freed by the framework
      *kind = BaseInfoText;
      return NxSuccess;
    }
    addOdbcError(60);
    return NxFailure;
  };
  Answer version = get(SQL_DBMS_VER);
  EXPECT_EQ(version.rc, SQL_SUCCESS);
  EXPECT_EQ(version.text(), "08.01.0007 Oracle");

  Answer failed = get(SQL_TXN_CAPABLE);
  EXPECT_EQ(failed.rc, SQL_ERROR);
  EXPECT_EQ(failed.state, "HY000");
  // The one record is the driver's own: the framework passes the failure on without adding a
  // second error.
  EXPECT_EQ(conn.m_errorList.recordCount(), 1);

  // A driver that answers everything is asked for every type, the default ones too.
  askedFor.clear();
  // With this flag the tables no longer come first: type 31 has the default 18, yet the driver's
  // 77 is reported. The list of types asked for must be exactly one 31, so the driver is asked
  // once and about nothing else.
  conn.m_flags1 |= BaseConnFlags1::DriverAnswersAllInfo;
  conn.asked = [&](std::uint16_t type, void** value, BaseInfoValType* kind) {
    askedFor.push_back(type);
    baseInfoSetNumber(value, 77);
    *kind = BaseInfoNumber16;
    return NxSuccess;
  };
  EXPECT_EQ(get(31).number(), 77u);
  EXPECT_EQ(askedFor, std::vector<std::uint16_t>{31});
}

// ---- Derived answers and adjustments.

TEST_F(InfoTest, DerivedAnswersFollowTheNameLengthsAndTheCapabilityMasks) {
  using SetUp = std::function<void(InfoConnection&, DriverTables&)>;
  struct Case {
    const char* what;
    SetUp setUp;
    SQLUSMALLINT type;
    std::string text;      // the expected text, or "#" for
    std::uint64_t number;  // the expected number
  };
  // Each helper returns a set-up that is run later, after the helper itself has returned. The
  // lambdas therefore capture by value; references to the parameters would dangle by then.
  auto lengths = [](std::uint16_t schema, std::uint16_t procedure, std::uint16_t catalog) {
    return [=](InfoConnection&, DriverTables& d) {
      d.first = {baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, schema),
                 baseInfoNumber16(SQL_MAX_PROCEDURE_NAME_LEN, procedure),
                 baseInfoNumber16(SQL_MAX_CATALOG_NAME_LEN, catalog)};
    };
  };
  // Runs a and then b on the same connection and tables. The set-ups assign rather than add, so
  // where both touch the same field, such as the first table, the later one wins.
  auto both = [](SetUp a, SetUp b) {
    return [=](InfoConnection& c, DriverTables& d) {
      a(c, d);
      b(c, d);
    };
  };
  auto none = [](InfoConnection&, DriverTables&) {};
  auto named = lengths(30, 61, 128);
  auto wa2 = [](InfoConnection& c, DriverTables&) { c.m_workArounds = 0x2; };
  auto longNames = [](InfoConnection& c, DriverTables&) {
    c.m_flags1 |= BaseConnFlags1::UseLongQualifiers;
  };
  auto database = [](InfoConnection& c, DriverTables&) {
    c.m_databaseName = ramAllocStr("stores");
  };
  auto wa800000 = [](InfoConnection& c, DriverTables&) { c.m_workArounds = 0x800000; };
  // The lock type cases show how the masks combine. 0x80 gives 2 and 0x180 gives 6, so 0x100
  // contributes 4; 0x200000 together with 0x80 gives 3, so 0x200000 contributes 1. The bits are
  // merged, not summed: 0x80 in two masks is still 2. The forward-only mask counts for the
  // positioned operations but not for the lock types.
  auto masks = [](std::uint32_t dynamic, std::uint32_t keyset, std::uint32_t stat,
                  std::uint32_t forward) {
    return [=](InfoConnection& c, DriverTables&) {
      c.m_dynamicCursorMask = dynamic;
      c.m_keysetCursorMask = keyset;
      c.m_staticCursorMask = stat;
      c.m_forwardOnlyCursorMask = forward;
    };
  };
  auto text = [](std::uint16_t type, const char* value) {
    return [=](InfoConnection&, DriverTables& d) { d.first = {baseInfoText(type, value)}; };
  };
  const std::vector<Case> cases = {
      // The defaults have no schemas, procedures or catalogs.
      {"defaults", none, SQL_ACCESSIBLE_PROCEDURES, "N", 0},
      {"defaults", none, SQL_PROCEDURES, "N", 0},
      {"defaults", none, SQL_PROCEDURE_TERM, "", 0},
      {"defaults", none, SQL_SCHEMA_TERM, "", 0},
      {"defaults", none, SQL_SCHEMA_USAGE, "#", 0},
      {"defaults", none, SQL_CATALOG_NAME_SEPARATOR, "", 0},
      {"defaults", none, SQL_CATALOG_TERM, "", 0},
      {"defaults", none, SQL_CATALOG_USAGE, "#", 0},
      {"defaults", none, SQL_CATALOG_LOCATION, "#", 0},
      {"defaults", none, SQL_CATALOG_NAME, "N", 0},
      {"defaults", none, SQL_QUOTED_IDENTIFIER_CASE, "#", 0},  // the quote is a blank
      {"defaults", none, SQL_OJ_CAPABILITIES, "#", 0x29},
      {"defaults", none, SQL_LOCK_TYPES, "#", 0},
      {"defaults", none, BASE_INFO_THREAD_CAPABILITY, "#", ThreadPerConnection},
      // With names of every kind the table answers come through.
      {"named", named, SQL_ACCESSIBLE_PROCEDURES, "N", 0},
      {"named", named, SQL_PROCEDURES, "Y", 0},
      {"named", named, SQL_PROCEDURE_TERM, "procedure", 0},
      {"named", named, SQL_SCHEMA_TERM, "owner", 0},
      {"named", named, SQL_SCHEMA_USAGE, "#", 31},
      {"named", named, SQL_CATALOG_NAME_SEPARATOR, ".", 0},
      {"named", named, SQL_CATALOG_TERM, "qualifier", 0},
      {"named", named, SQL_CATALOG_USAGE, "#", 1},
      {"named", named, SQL_CATALOG_LOCATION, "#", 1},
      {"named", named, SQL_CATALOG_NAME, "Y", 0},
      // WorkArounds 0x2: no catalogs, whatever the driver says.
      {"wa 0x2", both(named, wa2), SQL_MAX_CATALOG_NAME_LEN, "#", 0},
      {"wa 0x2", both(named, wa2), SQL_CATALOG_NAME, "N", 0},
      {"wa 0x2", both(named, wa2), SQL_CATALOG_TERM, "", 0},
      {"long qualifiers", longNames, SQL_MAX_CATALOG_NAME_LEN, "#", 249},
      {"long qualifiers", longNames, SQL_CATALOG_TERM, "qualifier", 0},
      // WorkArounds 0x800000: the database name is empty without catalogs.
      {"database", database, SQL_DATABASE_NAME, "stores", 0},
      {"database wa", both(database, wa800000), SQL_DATABASE_NAME, "", 0},
      {"database wa catalogs", both(both(database, wa800000), lengths(0, 0, 18)), SQL_DATABASE_NAME,
       "stores", 0},
      // The quote character and the outer joins.
      {"quote", text(SQL_IDENTIFIER_QUOTE_CHAR, "\""), SQL_QUOTED_IDENTIFIER_CASE, "#", 3},
      {"no outer joins", text(SQL_OUTER_JOINS, "N"), SQL_OJ_CAPABILITIES, "#", 0},
      // Lock types and positioned operations from the cursor capability masks.
      {"static locks", masks(0, 0, 0x180, 0), SQL_LOCK_TYPES, "#", 6},
      {"two masks", masks(0x200000, 0x80, 0, 0), SQL_LOCK_TYPES, "#", 3},
      {"same bit twice", masks(0x80, 0x80, 0, 0), SQL_LOCK_TYPES, "#", 2},
      {"forward only", masks(0, 0, 0, 0x1A0), SQL_LOCK_TYPES, "#", 0},
      {"positions", masks(0x1, 0x20000, 0, 0), SQL_POS_OPERATIONS, "#",
       SQL_POS_UPDATE | SQL_POS_DELETE},
      {"all emulated", masks(0, 0, 0xFF0000, 0), SQL_POS_OPERATIONS, "#", 0x1F},
      {"forward add", masks(0, 0, 0, 0x100000), SQL_POS_OPERATIONS, "#", SQL_POS_ADD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(c.type));
    // A new connection for each case, because the set-ups change names, flags and masks that would
    // otherwise carry over into the next one.
    InfoConnection fresh(&env);
    fresh.setThreadCapability(ThreadPerConnection);
    fresh.resourceTexts[20102] = "owner";
    fresh.resourceTexts[20104] = "qualifier";
    fresh.resourceTexts[20105] = "procedure";
    DriverTables tables;
    // The set-up has to run before install, which records the size and address of the vectors as
    // they are at that moment.
    c.setUp(fresh, tables);
    tables.install(fresh);
    Answer a = getFrom(fresh, c.type);
    EXPECT_EQ(a.rc, SQL_SUCCESS);
    if (c.text == "#") {
      EXPECT_EQ(a.number(), c.number);
    } else {
      EXPECT_EQ(a.text(), c.text);
    }
  }
}

TEST_F(InfoTest, AnswersAdjustedByWorkaroundsAndCursorEmulation) {
  struct Case {
    const char* what;
    std::vector<BaseInfoEntry> table;
    // The cases fill these fields by position: the two workaround words and the second flag word,
    // then the dynamic, keyset, static and forward-only masks, then the enlistment. Keep this
    // order when adding a field, or numbers slip silently into their neighbours.
    std::uint32_t workArounds, workArounds2, flags2;
    std::uint32_t dynamicMask, keysetMask, staticMask, forwardMask;
    std::uint32_t enlistment;
    SQLUSMALLINT type;
    std::uint64_t number;  // expected, or
    const char* text;      // expected text
  };
  const std::uint32_t kStatic = BaseConnFlags2::EmulateStaticCursor;
  // Adjustments work on the table's answer. The fetch direction is 1 by default and gains 0x80
  // from the keyset mask 0x400000, which makes 0x81. The dynamic attributes keep the driver's 0x1
  // and gain 0x400 and 0x8. The rollback behaviour is 2 by default, becomes 0 while enlisted, and
  // WorkArounds 0x1 turns that 0 into 1, so the enlistment has to take effect first.
  const std::vector<Case> cases = {
      {"connections", {}, 0, 0, 0, 0, 0, 0, 0, 0, SQL_MAX_DRIVER_CONNECTIONS, 0, nullptr},
      {"connections 1 wa4",
       {baseInfoNumber16(0, 1)},
       0x4,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MAX_DRIVER_CONNECTIONS,
       0,
       nullptr},
      {"connections 0 wa100",
       {},
       0x100,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MAX_DRIVER_CONNECTIONS,
       0,
       nullptr},
      {"connections 2 wa100",
       {baseInfoNumber16(0, 2)},
       0x100,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MAX_DRIVER_CONNECTIONS,
       2,
       nullptr},
      {"activities",
       {baseInfoNumber16(1, 5)},
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MAX_CONCURRENT_ACTIVITIES,
       5,
       nullptr},
      {"activities wa2 80",
       {baseInfoNumber16(1, 5)},
       0,
       0x80,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MAX_CONCURRENT_ACTIVITIES,
       0,
       nullptr},
      {"fetch bookmark", {}, 0, 0, 0, 0, 0x400000, 0, 0, 0, SQL_FETCH_DIRECTION, 0x81, nullptr},
      {"fetch static", {}, 0, 0, kStatic, 0, 0, 0, 0, 0, SQL_FETCH_DIRECTION, 0x3F, nullptr},
      {"commit",
       {baseInfoNumber16(23, 0)},
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_CURSOR_COMMIT_BEHAVIOR,
       0,
       nullptr},
      {"commit wa1",
       {baseInfoNumber16(23, 0)},
       0x1,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_CURSOR_COMMIT_BEHAVIOR,
       1,
       nullptr},
      {"rollback enlisted",
       {},
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       BaseEnlistedInXa,
       SQL_CURSOR_ROLLBACK_BEHAVIOR,
       0,
       nullptr},
      {"rollback enlisted wa1",
       {},
       0x1,
       0,
       0,
       0,
       0,
       0,
       0,
       BaseEnlistedInDtc,
       SQL_CURSOR_ROLLBACK_BEHAVIOR,
       1,
       nullptr},
      {"result sets",
       {baseInfoText(36, "Y")},
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MULT_RESULT_SETS,
       0,
       "Y"},
      {"result sets wa2 400",
       {baseInfoText(36, "Y")},
       0,
       0x400,
       0,
       0,
       0,
       0,
       0,
       0,
       SQL_MULT_RESULT_SETS,
       0,
       "N"},
      {"scroll options", {}, 0, 0, kStatic, 0, 0, 0, 0, 0, SQL_SCROLL_OPTIONS, 0x11, nullptr},
      {"bookmark persistence",
       {},
       0,
       0,
       0,
       0,
       0,
       0x400000,
       0,
       0,
       SQL_BOOKMARK_PERSISTENCE,
       0x50,
       nullptr},
      {"dynamic attributes1",
       {baseInfoNumber32(144, 0x1)},
       0,
       0,
       0,
       0x10000 | 0x400000,
       0,
       0,
       0,
       0,
       SQL_DYNAMIC_CURSOR_ATTRIBUTES1,
       0x1 | 0x400 | 0x8,
       nullptr},
      {"keyset attributes1",
       {},
       0,
       0,
       0,
       0,
       0x20000 | 0x40000 | 0x80000 | 0x200000,
       0,
       0,
       0,
       SQL_KEYSET_CURSOR_ATTRIBUTES1,
       0x800 | 0x1000 | 0x200 | 0x40,
       nullptr},
      {"static attributes1",
       {},
       0,
       0,
       0,
       0,
       0,
       0xFF0000,
       0,
       0,
       SQL_STATIC_CURSOR_ATTRIBUTES1,
       0x400 | 0x800 | 0x1000 | 0x200 | 0x10000 | 0x40 | 0x8 | 0xE007,
       nullptr},
      {"static attributes2",
       {},
       0,
       0,
       0,
       0,
       0,
       0x800000,
       0,
       0,
       SQL_STATIC_CURSOR_ATTRIBUTES2,
       0x9009,
       nullptr},
      {"forward attributes1",
       {},
       0,
       0,
       0,
       0,
       0,
       0,
       0x100000,
       0,
       SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
       0x10001,
       nullptr},
      {"quote", {}, 0, 0, 0, 0, 0, 0, 0, 0, SQL_IDENTIFIER_QUOTE_CHAR, 0, " "},
      {"quote wa2 1", {}, 0, 0x1, 0, 0, 0, 0, 0, 0, SQL_IDENTIFIER_QUOTE_CHAR, 0, "`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's connection is used for all cases, so the tables and each field that a case can
    // set are assigned anew every time, zeros included. A field added to Case needs its assignment
    // here too, or its value would last into the following cases.
    driver = DriverTables{};
    driver.first = c.table;
    driver.install(conn);
    conn.m_workArounds = c.workArounds;
    conn.m_workArounds2 = c.workArounds2;
    conn.m_flags2 = c.flags2;
    conn.m_dynamicCursorMask = c.dynamicMask;
    conn.m_keysetCursorMask = c.keysetMask;
    conn.m_staticCursorMask = c.staticMask;
    conn.m_forwardOnlyCursorMask = c.forwardMask;
    conn.m_enlistment = c.enlistment;
    Answer a = get(c.type);
    EXPECT_EQ(a.rc, SQL_SUCCESS);
    if (c.text != nullptr) {
      EXPECT_EQ(a.text(), c.text);
    } else {
      EXPECT_EQ(a.number(), c.number);
    }
  }
  // Leaves the connection not enlisted for its teardown, whichever case came last.
  conn.m_enlistment = BaseNotEnlisted;
}

TEST_F(InfoTest, TheFrameworkSeesTheConnectionLimitBeforeTheApplicationsAdjustment) {
  // WorkArounds 0x100: getInfo answers a maximum of 0 connections as 1 (the drivers' connect
  // entry points share such a connection), while the application is told 0.
  conn.m_workArounds = 0x100;
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  // Starts at a value that is neither 0 nor 1, so the check below proves that getInfo stored the 0
  // itself.
  std::uint32_t mustFree = 7;
  ASSERT_EQ(lookUp(SQL_MAX_DRIVER_CONNECTIONS, &value, &kind, &mustFree), NxSuccess);
  EXPECT_EQ(kind, BaseInfoNumber16);
  EXPECT_EQ(baseInfoNumber(value), 1u);
  EXPECT_EQ(mustFree, 0u);
  EXPECT_EQ(get(SQL_MAX_DRIVER_CONNECTIONS).number(), 0u);
}

TEST_F(InfoTest, TextAnswersOfTheFrameworkAndTheirFirstCharacter) {
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  // A resource text is allocated for the caller.
  ASSERT_EQ(lookUp(SQL_DBMS_NAME, &value, &kind, &mustFree), NxSuccess);
  EXPECT_EQ(kind, BaseInfoText);
  EXPECT_EQ(mustFree, 1u);
  EXPECT_STREQ(static_cast<char*>(value), "TST");
  // A must-free flag of 1 hands the allocated text over to the caller, who releases it with
  // ramFree. In the next lookup no flag is passed, the caller cannot know of an allocation, and so
  // nothing is freed here.
  ramFree(value);
  // Without a must-free flag the text stays valid for the caller (and is not lost).
  ASSERT_EQ(lookUp(SQL_DBMS_NAME, &value, &kind, nullptr), NxSuccess);
  EXPECT_STREQ(static_cast<char*>(value), "TST");

  // getInfoChar also belongs inside a call bracket. It reduces a text answer to its first
  // character, resource texts included: "TST" gives 'T'.
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETINFO, 0), NxSuccess);
  EXPECT_EQ(conn.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR), ' ');
  EXPECT_EQ(conn.getInfoChar(SQL_SEARCH_PATTERN_ESCAPE), '\\');
  EXPECT_EQ(conn.getInfoChar(SQL_SERVER_NAME), '\0');
  EXPECT_EQ(conn.getInfoChar(SQL_DBMS_NAME), 'T');
  conn.standardExit(SQL_SUCCESS, 0);
}

// ---- Errors.

TEST_F(InfoTest, UnknownTypesAndBadLengthsAreErrors) {
  // HYC00 is for types that are legitimate but have no answer, HY096 for numbers that are not
  // defined at all. A negative length is refused even for type 31, a number, although a length of
  // 0 is accepted there.
  struct Case {
    SQLUSMALLINT type;
    SQLSMALLINT bufferLength;
    const char* state;
  };
  for (const Case& c : std::vector<Case>{
           {1017, 64, "HYC00"},                  // a driver's range type nobody answers
           {SQL_STRING_FUNCTIONS, 64, "HYC00"},  // an ODBC type the driver did not supply
           {SQL_DRIVER_HSTMT, 64, "HYC00"},
           {500, 64, "HY096"},  // undefined inside ODBC's own range
           {10010, 64, "HY096"},
           {SQL_DRIVER_VER, -1, "HY090"},
           {31, -1, "HY090"},
       }) {
    SCOPED_TRACE(c.type);
    Answer a = get(c.type, c.bufferLength);
    EXPECT_EQ(a.rc, SQL_ERROR);
    EXPECT_EQ(a.state, c.state);
    EXPECT_EQ(a.written, 0u);
    // One connection serves all cases, so a count of 1 also shows that each call starts by
    // dropping the records of the one before.
    EXPECT_EQ(conn.m_errorList.recordCount(), 1);
  }
}

TEST_F(InfoTest, MemoryExhaustionWhileJoiningAListIsReported) {
  static const char* const kParts[] = {"A", "B", nullptr};
  driver.first = {baseInfoList(1017, kParts)};
  driver.install(conn);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETINFO, 0), NxSuccess);
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  // Armed only after the table is installed and the bracket is open, so that the first allocation
  // to fail is one made by getInfo. It is switched off again right after the call, because
  // reporting the error and closing the bracket may allocate too.
  ramTestFailNth(1);
  NxStatus status = conn.getInfo(1017, &value, &kind, &mustFree);
  ramTestFailNth(0);
  bool injected = ramTestFailures() > 0;
  EXPECT_EQ(conn.standardExit(SQL_ERROR, 0), SQL_ERROR);
  // Where the build cannot inject failures the lookup simply runs through, and its result says
  // nothing about exhaustion. The skip comes after standardExit, so the bracket is closed either
  // way.
  if (!injected) GTEST_SKIP() << "built without fault injection";
  EXPECT_EQ(status, NxFailure);
  // After a failure the caller must not be told to free anything.
  EXPECT_EQ(mustFree, 0u);
  EXPECT_EQ(stateOf(conn.m_errorList, 1), "HY001");
}

// ---- Wide answers.

TEST_F(InfoTest, WideAnswersKeyOnTheAnsiApplication) {
  struct Case {
    std::uint16_t type;
    bool ansi;
    BaseInfoWideForm form;
  };
  for (Case c : std::vector<Case>{
           {SQL_DBMS_NAME, false, BaseInfoWideConverted},
           {SQL_DBMS_NAME, true, BaseInfoWideConverted},
           {SQL_DESCRIBE_PARAMETER, false, BaseInfoWideConverted},
           {SQL_XOPEN_CLI_YEAR, false, BaseInfoWideConverted},
           {SQL_XOPEN_CLI_YEAR, true, BaseInfoWideUnchanged},
           {1023, true, BaseInfoWideUnchanged},
           {31, false, BaseInfoWideNotText},
           {SQL_GETDATA_EXTENSIONS, true, BaseInfoWideNotText},
           {1020, true, BaseInfoWideNotText},
       }) {
    SCOPED_TRACE(c.type);
    // Sets or clears just this one bit, so the connection's other flags stay as they were.
    conn.m_flags1 = c.ansi ? (conn.m_flags1 | BaseConnFlags1::AnsiApplication)
                           : (conn.m_flags1 & ~BaseConnFlags1::AnsiApplication);
    EXPECT_EQ(baseInfoWideForm(conn, c.type), c.form);
  }
  // Every text of the default table is a text for the wide form, and nothing else is.
  conn.m_flags1 &= ~BaseConnFlags1::AnsiApplication;
  const BaseInfoTable& table = baseDefaultInfoTable();
  for (std::uint16_t i = 0; i < table.count; ++i) {
    const BaseInfoEntry& entry = table.entries[i];
    // A resource text counts as a text although its entry stores a number, the id. Lists are left
    // out of this test because the default table has none.
    bool text = entry.kind == BaseInfoText || entry.kind == BaseInfoResourceText;
    EXPECT_EQ(baseInfoWideForm(conn, entry.type) != BaseInfoWideNotText, text) << entry.type;
  }
}

}  // namespace

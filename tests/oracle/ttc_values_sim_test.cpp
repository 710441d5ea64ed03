// Describe and values against the protocol simulator: a table with a column of every kind is
// filled through binds of every external type and read back through defines of every type.
// The test speaks the cursor and all-in-one calls itself, with the descriptors' metadata
// records and the value codec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oracle_sim.h"
#include "ttc_describe.h"
#include "ttc_number.h"
#include "ttc_value_fixture.h"
#include "ttc_values.h"

using simtest::OracleSim;
using ttctest::Bytes;
using ttctest::FakeLob;
using ttctest::FakeOwner;

namespace {

// With a banner the object gains a second key, as in {"users": [...], "protocol_banner": "..."};
// without one the key is left out. The banner is pasted in unescaped, so it must hold no quotes or
// backslashes.
std::string config(const std::string& banner = "") {
  std::string c = R"({"users": [{"name": "SCOTT", "password": "TIGER"}])";
  if (!banner.empty()) c += R"(, "protocol_banner": ")" + banner + "\"";
  return c + "}";
}

// A logged-on session with one open cursor, driven through the session's own buffers.
struct SimCursor {
  // Declared ahead of `server`, which keeps its address: members are destroyed in reverse order,
  // so the stack outlives the session.
  TTCErrorHandler errors{nullptr};
  TTCServer server{&errors};
  FakeOwner owner;
  std::int16_t cursor = 0;

  // Shares the session's stack, so newestText() reports codec errors and session errors alike.
  SimCursor() { owner.stack = &errors; }
  ~SimCursor() { server.detach(); }

  std::string newestText() const { return owner.newestText(); }

  // The order is fixed: attach, credentials, logon, then the call that opens a cursor. The first
  // failure returns false and leaves `cursor` unusable for head().
  bool open(const OracleSim& sim) {
    const std::string address = sim.address();
    if (server.attach(address.c_str(), static_cast<std::uint32_t>(address.size()), "ORCL") != 0)
      return false;
    server.setAttribute("SCOTT", 5, TTC_ATTR_USER);
    server.setAttribute("TIGER", 5, TTC_ATTR_PASSWORD);
    if (server.beginSession(TTC_CREDENTIALS_PASSWORD) != 0) return false;
    TTCNetWriteBuffer* w = start();
    // The length is passed explicitly because the literal contains zero bytes; taken as a C string
    // it would end after two bytes.
    w->writeRaw("\x03\x02\x00\x01\x00", 5);
    if (server.roundTrip(TTC_EXPECT_RETURN) != 0) return false;
    std::uint8_t end = 0;
    // The round trip stops at the start of the return, so its body is still to be read: the cursor
    // number, then the byte that must close the call.
    return server.currentReadBuffer()->readSB2(&cursor) == 0 &&
           server.currentReadBuffer()->readUB1(&end) == 0 && end == TTC_CODE_END_OF_CALL;
  }

  // The describe of this cursor, through the session's own buffers.
  TTCDescribeTarget describeTarget() {
    // The target points at this object's session and owner and copies the cursor number, so take
    // it after open() and drop it before this object goes.
    TTCDescribeTarget target;
    target.session = &server;
    target.owner = &owner;
    target.cursor = cursor;
    target.parsed = true;
    return target;
  }

  // Begins a new message and discards whatever the write buffer held. The zero written last is the
  // data flags, which precede the body of each DATA message.
  TTCNetWriteBuffer* start() {
    TTCNetWriteBuffer* w = server.currentWriteBuffer();
    w->reset();
    w->setPacketType(TNS_DATA);
    w->writeFixedUB2(0);
    return w;
  }

  // The all-in-one call's head: options, cursor, text, counts and the execution values.
  void head(std::uint32_t options, const std::string& sql, std::uint32_t defines,
            std::uint32_t binds, std::uint32_t count) {
    // Since start() empties the buffer, callers append metadata and values only after head()
    // returns.
    TTCNetWriteBuffer* w = start();
    w->writeUB1(3);
    w->writeUB1(71);
    w->writeUB1(0);
    w->writeUB4(options);
    w->writeSB2(cursor);
    w->writePointer(static_cast<std::int32_t>(sql.size()));
    w->writePointer(0);
    // This 7 equals the number of values the loop at the end of the head writes; keep the two in
    // step.
    w->writePointer(7);
    w->writePointer(2);
    w->writeUB1(0);
    w->writePointer(static_cast<std::int32_t>(defines));
    w->writePointer(static_cast<std::int32_t>(binds));
    w->writeRaw(sql.data(), static_cast<std::uint32_t>(sql.size()));
    // The second value is `count`: the iterations for execute(), the row limit for fetch().
    for (std::uint32_t v : {1u, count, 0u, 0u, 0u, 0u, 0u}) w->writeUB4(v);
  }

  // Parses and executes `sql` with the binds for `iterations` rows.
  TTCStatus execute(const std::string& sql, const NxArray& binds, std::uint32_t iterations = 1) {
    // The bind option is added only when there are binds: 0x8021 becomes 0x8029. An option without
    // bind metadata behind it, or the reverse, would make the message disagree with itself.
    head(0x8021 | (binds.count() > 0 ? 0x8 : 0), sql, 0, binds.count(), iterations);
    TTCNetWriteBuffer* w = server.currentWriteBuffer();
    for (std::uint32_t i = 0; i < binds.count(); ++i) {
      // The metadata of all binds goes out before any value, in array order, which is the position
      // order. The cast is unchecked, so the array must hold nothing but TTCBind objects.
      static_cast<const TTCBind*>(binds.at(i))->writeMetadata(w, iterations);
    }
    if (binds.count() > 0) {
      TTCValueIo io(w, nullptr, &owner);
      const TTCStatus status = io.writeBindRows(binds, iterations);
      // Nothing has been sent yet at this point; the half-built message stays in the buffer until
      // the next start() drops it.
      if (status != 0) return status;
    }
    return server.roundTrip(TTC_EXPECT_RETURN_THEN_STATUS);
  }

  // Fetches up to `rows` rows into the defines; *fetched receives how many arrived.
  TTCStatus fetch(const std::vector<TTCDefine*>& defines, std::uint32_t rows,
                  std::uint32_t* fetched) {
    *fetched = 0;
    // The empty text makes the call work on the statement the cursor already holds, so execute()
    // must have run the query first.
    head(0x8050, "", static_cast<std::uint32_t>(defines.size()), 0, rows);
    for (const TTCDefine* d : defines) d->writeMetadata(server.currentWriteBuffer());
    TTCStatus status = server.roundTrip(TTC_EXPECT_ROW_HEADER);
    if (status != 0) return status;
    TTCNetReadBuffer* r = server.currentReadBuffer();
    TTCValueIo io(nullptr, r, &owner);
    // The round trip has already consumed the first row header's code, so the loop starts as if it
    // had just read it.
    std::uint8_t code = TTC_CODE_ROW_HEADER;
    // Each turn handles one message whose code is already read, then reads the next code. The loop
    // ends on a status message, an unexpected code or a failed read.
    while (status == 0) {
      if (code == TTC_CODE_ROW_HEADER) {
        // The header's fields are read only to move past them; skipping one would make the next
        // message code come from the wrong byte.
        for (int i = 0; i < 4 && status == 0; ++i) status = r->readUB2(nullptr);
        if (status == 0) status = r->readUB1(nullptr);
      } else if (code == TTC_CODE_ROW_DATA) {
        // Checked before any element is written, because `*fetched` is the index into the defines'
        // buffers. With `rows` 1, a second row ends the call instead of landing in element 1.
        if (*fetched >= rows) return TTC_PROTOCOL_ERROR;
        for (TTCDefine* d : defines) {
          // Columns arrive in select-list order, so `defines` must have that order too. The count
          // rises only after the last column, so a row that fails halfway isn't counted.
          status = io.readElement(d, d->buffer, d->valueLength, *fetched);
          if (status != 0) return status;
        }
        ++*fetched;
      } else if (code == TTC_CODE_STATUS) {
        // The status message gives the fetch its result. End of data therefore returns TTC_NO_DATA
        // even when rows came first, and `*fetched` tells how many.
        return server.readErrorMessage();
      } else {
        return TTC_PROTOCOL_ERROR;
      }
      if (status == 0) status = r->readUB1(&code);
    }
    return status;
  }
};

// Binds owned by one array, made in position order.
struct Binds {
  FakeOwner* owner;
  NxArray array;
  explicit Binds(FakeOwner* o) : owner(o) { array.setFlags(NxArray::OwnsObjects); }
  // Only pointers are stored: the buffer and the indicators must stay alive until execute()
  // returns. The bind itself belongs to the array. The const_cast is there because valueBuffer is
  // not const, though these binds only send.
  TTCBind* add(std::uint8_t type, const void* buffer, std::uint32_t length,
               std::int16_t* indicators = nullptr) {
    auto* bind = new TTCBind(owner);
    bind->setType(type, static_cast<std::int32_t>(length));
    bind->valueBuffer = const_cast<void*>(buffer);
    bind->valueLength = length;
    bind->indicators = indicators;
    array.addAtIndex(bind, array.count());
    return bind;
  }
};

// One define with its own buffer of `rows` elements of `element` bytes.
struct Define {
  // The define points into the members below, so a Define must not be copied or moved: the copy
  // would still write to the original's arrays.
  TTCDefine define;
  std::vector<std::uint8_t> buffer;
  std::int16_t indicators[4] = {};
  std::uint16_t lengths[4] = {};
  Define(FakeOwner* owner, std::uint8_t type, std::int32_t element, std::uint32_t space)
      : define(owner) {
    define.setType(type, element);
    // setType() must come first, as maxLength sizes the buffer. Four elements match the four
    // indicators and lengths, so one fetch may bring at most four rows.
    buffer.assign(static_cast<std::size_t>(define.maxLength) * 4, 0);
    define.buffer = buffer.data();
    define.valueLength = space;
    define.indicators = indicators;
    define.returnLengths = lengths;
  }
  const std::uint8_t* at(std::uint32_t row) const {
    return buffer.data() + static_cast<std::size_t>(row) * define.maxLength;
  }
  std::string text(std::uint32_t row, std::uint32_t prefix = 0) const {
    // The clamp keeps the read within the element whatever length was returned. `prefix` skips the
    // count bytes, which the length doesn't include.
    const std::size_t n = std::min<std::size_t>(lengths[row], define.valueLength);
    return std::string(reinterpret_cast<const char*>(at(row) + prefix), n);
  }
};

// Puts a count of type T, in host byte order, before the data: withPrefix<std::uint16_t>("second")
// gives 8 bytes, 2 for the count 6 and 6 for the text. The size must fit T.
template <typename T>
std::vector<std::uint8_t> withPrefix(const std::string& data) {
  std::vector<std::uint8_t> element(sizeof(T) + data.size());
  const T n = static_cast<T>(data.size());
  std::memcpy(element.data(), &n, sizeof n);
  std::memcpy(element.data() + sizeof(T), data.data(), data.size());
  return element;
}

// A macro because ASSERT_TRUE returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would go on.
#define ASSERT_SIM(sim) ASSERT_TRUE((sim).started()) << "the simulator did not start"

const char kCreate[] =
    "CREATE TABLE ALLTYPES (VC VARCHAR2(20), NUM NUMBER, NI NUMBER(10), FL FLOAT, DT DATE, "
    "RW RAW(10), LG LONG, CH CHAR(5), CL CLOB)";

}  // namespace

TEST(TtcValuesSim, EveryTypeThroughBindsDefinesAndDescribe) {
  OracleSim sim(config());
  ASSERT_SIM(sim);
  SimCursor c;
  ASSERT_TRUE(c.open(sim)) << c.newestText();
  Binds none(&c.owner);
  ASSERT_EQ(c.execute(kCreate, none.array), TTC_SUCCESS) << c.newestText();

  // Row 1 through VARCHAR2, NUMBER, INTEGER, FLOAT, DATE, RAW, LONG VARCHAR (5000 bytes, sent
  // in the long form after the others), CHAR.
  std::uint8_t number[TTCCountedNumberMaxLength];
  // The result starts with its own length byte. The NUMBER bind below therefore passes `number +
  // 1` with `number[0]` as length, while VARNUM in row 2 passes the whole array.
  ttcIntToNumber(-12345, number);
  const std::int32_t integer = 2000000000;
  const double real = 0.25;
  // Century and year are stored plus 100, and hour, minute and second plus 1: 120 and 124 give
  // 2024, and 13, 31, 1 give 12:30:00.
  const std::uint8_t date[7] = {120, 124, 2, 29, 13, 31, 1};  // 2024-02-29 12:30:00
  const std::uint8_t raw[3] = {0xDE, 0xAD, 0x01};
  const std::string longText(5000, 'L');
  const auto longElement = withPrefix<std::uint32_t>(longText);
  {
    Binds b(&c.owner);
    b.add(1, "first", 5);
    b.add(2, number + 1, number[0]);
    b.add(3, &integer, 4);
    b.add(4, &real, 8);
    b.add(12, date, 7);
    b.add(23, raw, 3);
    // The length counts the text alone; the 4-byte prefix in front of it is not included.
    b.add(94, longElement.data(), 5000);
    b.add(96, "ch", 2);
    ASSERT_EQ(c.execute("INSERT INTO ALLTYPES (VC, NUM, NI, FL, DT, RW, LG, CH, CL) VALUES "
                        "(:V1, :V2, :V3, :V4, :V5, :V6, :V7, :V8, EMPTY_CLOB())",
                        b.array),
              TTC_SUCCESS)
        << c.newestText();
  }
  // Row 2 through STRING, VARNUM, VARCHAR, VARRAW, CHARZ, LONG in the short form, and NULLs.
  {
    std::uint8_t varnum[TTCCountedNumberMaxLength];
    ttcIntToNumber(7, varnum);
    const auto varchar = withPrefix<std::uint16_t>("second");
    const auto varraw = withPrefix<std::uint16_t>("\x01\x02");
    const auto shortLong = withPrefix<std::uint32_t>("short long");
    std::int16_t null[] = {-1};
    Binds b(&c.owner);
    b.add(9, varchar.data(), 20);
    b.add(6, varnum, 22);
    // "nn" is no number, so the insert can only succeed if the indicator -1 makes the codec send
    // NULL and ignore the buffer.
    b.add(5, "nn", 2, null);
    // Text bound to a FLOAT column: the server converts it, and the fetch below expects 1.5 back
    // as a double.
    b.add(5, "1.5", 3);
    b.add(12, date, 7, null);
    b.add(15, varraw.data(), 10);
    b.add(8, shortLong.data(), 10);
    b.add(97, "z", 1);
    ASSERT_EQ(c.execute("INSERT INTO ALLTYPES (VC, NUM, NI, FL, DT, RW, LG, CH) VALUES "
                        "(:V1, :V2, :V3, :V4, :V5, :V6, :V7, :V8)",
                        b.array),
              TTC_SUCCESS)
        << c.newestText();
  }

  // The ordering makes "first" the first row and "second" the next, which the two single-row
  // fetches rely on.
  const std::string query =
      "SELECT VC, NUM, NI, FL, DT, RW, LG, CH, CL, ROWID FROM ALLTYPES ORDER BY VC";
  ASSERT_EQ(c.execute(query, none.array), TTC_SUCCESS) << c.newestText();

  // The select list, by the cursor and by the text.
  TTCColumnList columns;
  const TTCDescribeTarget target = c.describeTarget();
  // These are the columns' own types, not those of the binds or defines: NI and FL both describe
  // as type 2 with length 22.
  const struct {
    const char* name;
    std::uint8_t type;
    std::int32_t maxLength;
  } expected[] = {{"VC", 1, 20},   {"NUM", 2, 22},   {"NI", 2, 22}, {"FL", 2, 22},
                  {"DT", 12, 7},   {"RW", 23, 10},   {"LG", 8, 0},  {"CH", 96, 5},
                  {"CL", 112, 86}, {"ROWID", 11, 18}};
  // The null text describes the open cursor, the second pass the query text. Both fill the same
  // list, so the second describe must replace the columns, not add to them.
  for (const char* text : {static_cast<const char*>(nullptr), query.c_str()}) {
    SCOPED_TRACE(text != nullptr ? "text" : "cursor");
    ASSERT_EQ(columns.describe(target, text,
                               text != nullptr ? static_cast<std::uint32_t>(query.size()) : 0),
              TTC_SUCCESS)
        << c.newestText();
    ASSERT_EQ(columns.getColumnCount(target), 10);
    for (std::int32_t i = 0; i < 10; ++i) {
      TTCDesc* desc = nullptr;
      // Column positions count from 1, so table entry 0 is column 1.
      ASSERT_EQ(columns.getColumnDesc(target, &desc, i + 1), TTC_SUCCESS);
      EXPECT_STREQ(desc->name, expected[i].name);
      EXPECT_EQ(desc->externalType, expected[i].type) << expected[i].name;
      EXPECT_EQ(desc->maxLength, expected[i].maxLength) << expected[i].name;
    }
    EXPECT_EQ(columns.at(1)->charsetForm, 1);
    EXPECT_EQ(columns.at(3)->precision, 10);
  }

  // Defines of every type, two rows in one fetch.
  Define vc(&c.owner, 9, 22, 20);       // VARCHAR: 2-byte prefix
  // The element size includes the prefix and the last argument does not: 1 + 21 = 22 here, 2 + 10
  // = 12 for VARRAW, 4 + 6000 = 6004 for LONG VARCHAR.
  Define num(&c.owner, 6, 22, 21);      // VARNUM: 1-byte prefix
  Define ni(&c.owner, 3, 4, 4);         // INTEGER
  Define fl(&c.owner, 4, 8, 8);         // FLOAT
  Define dt(&c.owner, 12, 7, 7);        // DATE
  Define rw(&c.owner, 15, 12, 10);      // VARRAW
  Define lg(&c.owner, 94, 6004, 6000);  // LONG VARCHAR: 4-byte prefix
  Define ch(&c.owner, 96, 5, 5);        // CHAR, blank-padded
  Define cl(&c.owner, 112, 86, 86);     // CLOB locator into a large-object handle
  Define rid(&c.owner, 11, 18, 18);     // ROWID
  FakeLob lob;
  // FakeOwner::lobLocator() casts the element to FakeLob, so the define must point at one and not
  // at its own byte buffer.
  cl.define.buffer = &lob;
  std::vector<TTCDefine*> defines = {&vc.define, &num.define, &ni.define, &fl.define, &dt.define,
                                     &rw.define, &lg.define,  &ch.define, &cl.define, &rid.define};
  std::uint32_t fetched = 0;
  // The CLOB's single element takes one row per fetch.
  ASSERT_EQ(c.fetch(defines, 1, &fetched), TTC_SUCCESS) << c.newestText();
  ASSERT_EQ(fetched, 1u);

  // Row 1 (VC "first").
  double flValue = 0;
  EXPECT_EQ(vc.text(0, 2), "first");
  std::int32_t negative = 0;
  EXPECT_EQ(ttcNumberToInt(num.at(0) + 1, num.at(0)[0], &negative), TTC_SUCCESS);
  EXPECT_EQ(negative, -12345);
  std::int32_t big = 0;
  std::memcpy(&big, ni.at(0), 4);
  EXPECT_EQ(big, integer);
  std::memcpy(&flValue, fl.at(0), 8);
  // An exact comparison works because 0.25, like the 1.5 of row 2, has an exact binary form.
  EXPECT_EQ(flValue, 0.25);
  EXPECT_EQ(Bytes(dt.at(0), dt.at(0) + 7), Bytes(date, date + 7));
  EXPECT_EQ(rw.text(0, 2), std::string("\xDE\xAD\x01"));
  EXPECT_EQ(lg.lengths[0], 5000);
  EXPECT_EQ(lg.text(0, 4), longText);
  EXPECT_EQ(ch.text(0), "ch   ");

  // The locator began as zeros, so a nonzero byte shows that the fetch wrote it.
  EXPECT_EQ(lob.locator[1], 0x54);  // a locator arrived
  EXPECT_EQ(cl.lengths[0], 86);
  EXPECT_EQ(rid.lengths[0], 18);

  // Row 2 (VC "second").
  ASSERT_EQ(c.fetch(defines, 1, &fetched), TTC_SUCCESS) << c.newestText();
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(vc.text(0, 2), "second");
  std::int32_t seven = 0;
  EXPECT_EQ(ttcNumberToInt(num.at(0) + 1, num.at(0)[0], &seven), TTC_SUCCESS);
  EXPECT_EQ(seven, 7);
  // For NULL only the length and indicator are checked; the same defines served row 1, so the
  // buffer's content proves nothing.
  EXPECT_EQ(ni.lengths[0], 0);
  EXPECT_EQ(ni.indicators[0], -1);
  std::memcpy(&flValue, fl.at(0), 8);
  EXPECT_EQ(dt.indicators[0], -1);
  EXPECT_EQ(rw.text(0, 2), std::string("\x01\x02"));
  // text() stops at the returned length of 10, so what row 1's 5000 bytes left behind doesn't
  // show.
  EXPECT_EQ(lg.text(0, 4), "short long");
  EXPECT_EQ(ch.text(0), "z    ");
  EXPECT_EQ(rid.lengths[0], 18);
  // The second insert names no CL column, so its locator comes back as NULL.
  EXPECT_EQ(cl.indicators[0], -1);
  EXPECT_EQ(fl.indicators[0], 0);
  EXPECT_EQ(flValue, 1.5);

  // The cursor is at its end now.
  EXPECT_EQ(c.fetch(defines, 1, &fetched), TTC_NO_DATA);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

TEST(TtcValuesSim, ArraysAndTruncation) {
  OracleSim sim(config());
  ASSERT_SIM(sim);
  SimCursor c;
  ASSERT_TRUE(c.open(sim)) << c.newestText();
  Binds none(&c.owner);
  ASSERT_EQ(c.execute("CREATE TABLE T (ID NUMBER, NAME VARCHAR2(30))", none.array), TTC_SUCCESS)
      << c.newestText();
  // Three rows in one execution: INTEGER and VARCHAR2 arrays (stride 4 and 8), one NULL.
  const std::int32_t ids[3] = {1, 2, 3};
  // Elements are 8 bytes apart, so "gamma" starts at offset 16. Both values that are sent have
  // exactly five characters, the length given to the bind; "beta" is shorter but goes out as NULL.
  const char names[3][8] = {"alpha", "beta", "gamma"};
  std::int16_t nameIndicators[3] = {0, -1, 0};
  Binds b(&c.owner);
  b.add(3, ids, 4);
  b.add(1, names, 5)->indicators = nameIndicators;
  // Each VARCHAR2 element is 8 bytes apart, but sends the bind's value length.
  static_cast<TTCBind*>(b.array.at(1))->maxLength = 8;
  ASSERT_EQ(c.execute("INSERT INTO T VALUES (:V1, :V2)", b.array, 3), TTC_SUCCESS)
      << c.newestText();

  ASSERT_EQ(c.execute("SELECT ID, NAME FROM T ORDER BY ID", none.array), TTC_SUCCESS)
      << c.newestText();
  Define id(&c.owner, 3, 4, 4);
  Define name(&c.owner, 1, 4, 4);  // elements of 4 bytes: "alpha" and "gamma" are cut
  std::uint32_t fetched = 0;
  // Asking for four rows when three exist makes the end of data arrive in the same fetch, after
  // the rows. Four is also all that a Define can hold.
  EXPECT_EQ(c.fetch({&id.define, &name.define}, 4, &fetched), TTC_NO_DATA) << c.newestText();
  ASSERT_EQ(fetched, 3u);
  for (std::uint32_t r = 0; r < 3; ++r) {
    std::int32_t v = 0;
    std::memcpy(&v, id.at(r), 4);
    EXPECT_EQ(v, ids[r]);
  }
  EXPECT_EQ(name.text(0), "alph");
  EXPECT_EQ(name.lengths[0], 4);  // the server cut the value to the define's length
  // The indicator carries the full length, 5 for "alpha", while the returned length is the 4 bytes
  // stored.
  EXPECT_EQ(name.indicators[0], 5);
  EXPECT_EQ(name.indicators[1], -1);
  EXPECT_EQ(name.text(2), "gamm");
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

TEST(TtcValuesSim, OlderServerDescribe) {
  OracleSim sim(config("IBMPC/WIN_NT-7.3.4"));
  ASSERT_SIM(sim);
  SimCursor c;
  ASSERT_TRUE(c.open(sim)) << c.newestText();
  // Asserted first, so that the describe below is known to run against a session that took the
  // server for 7.3.
  ASSERT_EQ(c.server.serverVersion(), 73);
  Binds none(&c.owner);
  ASSERT_EQ(c.execute("CREATE TABLE OLD (ID NUMBER(5), NAME VARCHAR2(12))", none.array),
            TTC_SUCCESS)
      << c.newestText();
  ASSERT_EQ(c.execute("SELECT ID, NAME FROM OLD", none.array), TTC_SUCCESS) << c.newestText();
  TTCColumnList columns;
  const TTCDescribeTarget target = c.describeTarget();
  // No describe() call comes before this: asking a fresh list for its count has to fetch the
  // columns itself, and the at() calls below depend on that.
  ASSERT_EQ(columns.getColumnCount(target), 2) << c.newestText();
  EXPECT_STREQ(columns.at(1)->name, "ID");
  EXPECT_EQ(columns.at(1)->precision, 5);
  EXPECT_STREQ(columns.at(2)->name, "NAME");
  EXPECT_EQ(columns.at(2)->maxLength, 12);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

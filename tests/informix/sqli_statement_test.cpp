// The statement requests and their replies byte by byte, over a pipe that plays the server's
// replies from memory: what reaches the server, which replies are taken, and that every reply is
// read to its end (the script is used up after each request, and nothing is read for the next).
#include "sqli_statement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqli_statement_fixture.h"
#include "sqli_values.h"

using namespace sqlitest;

namespace {

// An INTEGER and a CHAR(4): tuple size 4 + 4 + 16 = 24, 4096 / 24 = 170 rows per fetch.
const std::vector<ColumnRecord> kIntChar = {{"a", 0, SQLI_INTEGER, 4}, {"b", 4, SQLI_CHAR, 4}};
// The statement id the scripted describe replies give out, and so the id that the expected
// requests carry after code 4. The column probe's own statement uses 9 instead, which keeps the
// two apart.
constexpr std::int16_t kId = 2;

// `size` is the room asked for in bytes of row data, without the 16 bytes a tuple size adds: for
// kIntChar it is (24 - 16) * 170 = 1360. With server92 off, the zero word after the size is left
// out, so the request is two bytes shorter.
Bytes fetchRequest(std::int16_t id, std::int32_t size, bool server92 = true) {
  return concat({be16(4), be16(id), be16(9), be16(size), server92 ? be16(0) : Bytes{}, be16(12)});
}
// The row data as the server sends it: four big-endian bytes and then the text, with no padding or
// terminator. A four-character text makes a row of 8 bytes.
Bytes row(std::int32_t a, const std::string& b) { return concat({be32(a), text(b)}); }

// ---- prepare

TEST_F(StatementTest, PrepareSendsTheTextWithItsPadAndKeepsTheDescription) {
  // An odd text length gets a pad byte, an even one none.
  for (const std::string sql : {"select a, b from t", "select a,b from t"}) {
    SCOPED_TRACE(sql);
    // The whole reply is scripted before the call, because prepare sends its request and reads the
    // answer in one go. The two ints of the cost reply differ from each other and from the done
    // reply's 5, so a value taken from the wrong place shows.
    pipe.deliver(concat(
        {be16(8), describeReply(kIntChar, 0, 1, kId), doneReply(5), costReply(9, 44), endReply()}));
    ASSERT_EQ(session.prepare(&stmt, sql.c_str(), 0), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), prepareRequest(sql));
    EXPECT_TRUE(pipe.exhausted());
    EXPECT_EQ(stmt.statementId(), kId);
    EXPECT_EQ(stmt.statementType(), 1);
    EXPECT_EQ(stmt.tupleSize(), 24);
    EXPECT_EQ(stmt.rowCount(), 5);  // the done reply's first int; the cost reply's is not it
    EXPECT_EQ(stmt.estimatedCost(), 44);
    EXPECT_STREQ(stmt.sqlText(), sql.c_str());
    // The session hands out the statement's own description, not a copy, so the pointers must be
    // equal. The two ASSERTs stop the test before columns[1] is read from a missing or shorter
    // list.
    SQLIDescribeInfo* info = session.getDescribeInfo(&stmt);
    ASSERT_EQ(info, stmt.getDescribeInfo());
    ASSERT_EQ(info->count, 2);
    EXPECT_STREQ(info->columns[1].name, "b");
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
  }
}

// The order prepare takes is describe, an optional 94, done, an optional cost, end. The failing
// cases each leave out a required part or move the 94 behind the done reply. A server error may
// stand in place of the whole reply.
TEST_F(StatementTest, PrepareReplies) {
  const Bytes describe = concat({be16(8), describeReply(kIntChar, 0, 1, kId)});
  // `records` lists the message ids expected on the session's error chains. A server error is
  // recorded as 10600 plus its code without the sign, so -206 becomes 10806.
  struct Case {
    const char* what;
    Bytes reply;
    SQLIStatus result;
    std::vector<std::uint32_t> records;
  };
  const Case cases[] = {
      {"done, cost, end", concat({describe, doneReply(0), costReply(1, 1), endReply()}), 0, {}},
      {"94 before the done reply",
       concat({describe, extraReply(), doneReply(0), endReply()}),
       0,
       {}},
      {"no cost reply", concat({describe, doneReply(0), endReply()}), 0, {}},
      {"server error", errorReply(-206, 15, "nosuch"), -206, {10600 + 206}},
      {"no describe", concat({doneReply(0), endReply()}), SQLI_FAILED, {SQLI_MSG_PROTOCOL}},
      {"no done reply",
       concat({describe, costReply(1, 1), endReply()}),
       SQLI_FAILED,
       {SQLI_MSG_PROTOCOL}},
      {"94 after the done reply",
       concat({describe, doneReply(0), extraReply(), endReply()}),
       SQLI_FAILED,
       {SQLI_MSG_PROTOCOL}},
  };
  // Every case gets its own pipe, session and statement, because a reply out of order gives up the
  // connection and would spoil the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPipe p;
    SQLIClientAPI s(&p);
    logOnOver(p, s);
    SQLICMDStatement st;
    p.deliver(c.reply);
    EXPECT_EQ(s.prepare(&st, "select a, b from t", 0), c.result);
    EXPECT_TRUE(p.exhausted());
    EXPECT_EQ(errorMessages(s), c.records);
    // The description counts only when the whole prepare succeeds. Two of the failing replies do
    // begin with a valid two-column describe, and even then the statement must end up with no
    // columns.
    EXPECT_EQ(st.getDescribeInfo()->count, c.result == 0 ? 2 : 0);
    if (c.result == -206) {
      // The name and the position come out of the error reply itself, so a caller can point at the
      // place in the SQL text that the server refused.
      EXPECT_STREQ(oldestError(s)->parameter(), "nosuch");
      EXPECT_EQ(oldestError(s)->errorPosition(), 15);
    }
    // An error reply ends there; a reply out of its order leaves the connection given up.
    EXPECT_EQ(s.connectionLost(), c.result == SQLI_FAILED);
    // Giving up the connection closes the pipe once. A server error is an ordinary answer and
    // leaves it open.
    EXPECT_EQ(p.closes, c.result == SQLI_FAILED ? 1 : 0);
  }
}

TEST_F(StatementTest, PrepareRefusesWhatItCannotSend) {
  // A missing text is refused before anything is sent, so no reply is scripted for it. The record
  // carries the native code -809 although no server took part.
  EXPECT_EQ(session.prepare(&stmt, nullptr, 0), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_NO_SQL_TEXT});
  EXPECT_EQ(oldestError(session)->nativeCode(), -809);
  clearErrors();
  // The longest text the 16-bit length carries goes; one more byte does not.
  const std::string longest(32767 - 7, 'x');
  // Any answer will do here, as only the size of the request matters. An error reply is the
  // shortest way to let prepare finish.
  pipe.deliver(errorReply(-201, 1, ""));
  EXPECT_EQ(session.prepare(&stmt, ("select " + longest).c_str(), 0), -201);
  // Three 2-byte words, the 32767 bytes of text, one pad byte because that length is odd, and 6
  // more bytes: 32780 in all.
  EXPECT_EQ(takeWritten().size(), 2u + 2 + 2 + 32767 + 1 + 6);
  clearErrors();
  // The extra x makes the text 32768 bytes, one more than a signed 16-bit length can hold.
  EXPECT_EQ(session.prepare(&stmt, ("select x" + longest).c_str(), 0), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CANNOT_SEND});
  EXPECT_TRUE(pipe.writes.empty());
  // The refusal happens before the first byte goes out, so the server is still in step and the
  // session stays usable.
  EXPECT_FALSE(session.connectionLost());
}

// ---- cursor names and open

TEST_F(StatementTest, OpenRequestByCursorKind) {
  prepared("select a, b from t", kIntChar);
  using Name = SQLIStatus (SQLIClientAPI::*)(SQLICMDStatement*, const char*);
  // `cursorPart` is what stands between the statement id and the open code 6: code 3 with the
  // padded name, then 24 for scroll, then 43 for hold. When both apply, 24 comes before 43.
  const struct {
    const char* what;
    Name name;
    Bytes cursorPart;
  } cases[] = {
      {"plain", &SQLIClientAPI::setCursorName, concat({be16(3), padded("CURS1")})},
      {"scroll", &SQLIClientAPI::setScrollCursorName, concat({be16(3), padded("CURS1"), be16(24)})},
      {"hold", &SQLIClientAPI::setHoldCursorName, concat({be16(3), padded("CURS1"), be16(43)})},
      {"scroll and hold", &SQLIClientAPI::setScrollHoldCursorName,
       concat({be16(3), padded("CURS1"), be16(24), be16(43)})},
      {"an even name", &SQLIClientAPI::setCursorName, concat({be16(3), padded("CURS")})},
  };
  // The statement is prepared once and renamed in each round, so the rounds also show that a new
  // name replaces the old kind. The last case follows "scroll and hold", and its plain name must
  // send neither 24 nor 43.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // `name` is a pointer to a member function, so the setter is called through the session. CURS
    // has an even length and CURS1 an odd one, which covers the name both without and with its pad
    // byte.
    ASSERT_EQ((session.*c.name)(&stmt, std::string(c.what) == "an even name" ? "CURS" : "CURS1"),
              SQLI_SUCCESS);
    EXPECT_TRUE(pipe.writes.empty());  // naming sends nothing
    pipe.deliver(endReply());
    ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), concat({be16(4), be16(kId), c.cursorPart, be16(6), be16(12)}));
    EXPECT_TRUE(pipe.exhausted());
  }
  // Without a name the open is the statement id alone; a transaction message may come first.
  ASSERT_EQ(session.setCursorName(&stmt, nullptr), SQLI_SUCCESS);
  pipe.deliver(concat({transactionReply(), endReply()}));
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(takeWritten(), concat({be16(4), be16(kId), be16(6), be16(12)}));
  EXPECT_TRUE(pipe.exhausted());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});

  // A done reply belongs to a fetch or an execute, not to an open. Taking it here would hide that
  // the two sides are out of step, so the open fails and the connection is given up.
  pipe.deliver(concat({doneReply(0), endReply()}));
  EXPECT_EQ(session.openCursor(&stmt), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
  EXPECT_TRUE(session.connectionLost());
}

// A query's description lists its result columns: a value goes in its own type's form, whatever
// result column shares its position.
TEST_F(StatementTest, OpenWithParamsSendsEachValueInItsOwnForm) {
  // The result columns are chosen to mislead: MONEY shares position 0 with the DECIMAL value and a
  // blob shares position 1 with the INTEGER. Encoding by the description would give the wrong type
  // codes.
  prepared("select m from t where d = ? and b = ?",
           {{"m", 0, SQLI_MONEY, 0x0802},
            {"b", 10, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}},
           kId, 1, 2);
  // The digits are in base 100 with the exponent counting the pairs before the point: 1 * 100 + 23
  // + 45/100 = 123.45. The second field is 1 for a positive value and 0 for a negative one.
  SQLIDecimal value{2, 1, 3, {1, 23, 45}};
  std::int32_t number = 5;
  std::int16_t indicators[2] = {0, 0};
  SQLIColumnInfo params[2] = {columnInfo(SQLI_DECIMAL), columnInfo(SQLI_INTEGER)};
  params[0].data = &value;
  params[0].dataSize = sizeof value;
  params[0].indicator = &indicators[0];
  params[1].data = &number;
  params[1].dataSize = sizeof number;
  params[1].indicator = &indicators[1];
  // The list only points at `params`, which must therefore outlive the calls. The later change of
  // params[1].type reaches the session through this same list.
  const SQLIDescribeInfo list{2, params};
  ASSERT_EQ(session.setHoldCursorName(&stmt, "c1"), SQLI_SUCCESS);
  pipe.deliver(endReply());
  ASSERT_EQ(session.openCursorWithParams(&stmt, &list), SQLI_SUCCESS);
  // Each value goes as type, indicator, two bytes of precision and scale, then data. The DECIMAL
  // (5) has a length of 4 before its exponent byte and three digit bytes. The INTEGER (2) has
  // 0x0A00 in the precision place and its four bytes follow without a length.
  EXPECT_EQ(takeWritten(), concat({be16(4),
                                   be16(kId),
                                   be16(3),
                                   padded("c1"),
                                   be16(43),
                                   be16(5),
                                   be16(2),
                                   // DECIMAL 123.45: precision 5, scale 2, length 4, C2 01 17 2D
                                   be16(5),
                                   be16(0),
                                   {0x05, 0x02},
                                   be16(4),
                                   {0xC2, 0x01, 0x17, 0x2D},
                                   be16(2),
                                   be16(0),
                                   be16(0x0A00),
                                   be32(5),
                                   be16(6),
                                   be16(12)}));
  EXPECT_TRUE(pipe.exhausted());

  // A value without a wire form sends nothing.
  params[1].type = 9;
  // The first value could still be encoded, but the request goes out whole or not at all. A
  // half-sent request would leave the server waiting for the rest.
  EXPECT_EQ(session.openCursorWithParams(&stmt, &list), SQLI_FAILED);
  EXPECT_TRUE(pipe.writes.empty());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CANNOT_SEND});
  EXPECT_FALSE(session.connectionLost());
}

// ---- execute

TEST_F(StatementTest, ExecuteReplies) {
  // `closeAfter` is what the caller asks for and `closed` is what must happen. They differ
  // wherever the reply shows a reason to keep the cursor.
  struct Case {
    const char* what;
    std::int16_t statementType;
    bool closeAfter;
    Bytes reply;
    SQLIStatus result;
    std::int32_t rowCount;
    bool closed;  // a close request followed
    std::vector<std::uint32_t> records;
  };
  // One kIntChar row, used by the type 1 cases, which are prepared with those columns.
  const Bytes tuple = tupleReply(row(7, "abcd"));
  // A close follows only when it was asked for and the reply was a plain done and end. A 99, a 94,
  // a tuple or an error reply keeps the cursor. Code 100 in an error reply means no rows and
  // leaves no record. A bare end gives a row count of 1 for statement type 6 and 0 for type 5.
  const Case cases[] = {
      {"done", 5, false, concat({doneReply(3), endReply()}), 0, 3, false, {}},
      {"done and cost",
       5,
       false,
       concat({doneReply(3), costReply(9, 1), endReply()}),
       0,
       3,
       false,
       {}},
      {"closed after a plain reply", 5, true, concat({doneReply(2), endReply()}), 0, 2, true, {}},
      {"99 keeps the cursor",
       5,
       true,
       concat({transactionReply(), doneReply(2), endReply()}),
       0,
       2,
       false,
       {}},
      {"a tuple keeps the cursor",
       1,
       true,
       concat({tuple, doneReply(1), endReply()}),
       0,
       1,
       false,
       {}},
      {"94 keeps the cursor",
       5,
       true,
       concat({extraReply(), doneReply(4), endReply()}),
       0,
       4,
       false,
       {}},
      {"all of them in order",
       1,
       false,
       concat({transactionReply(), tuple, extraReply(), doneReply(1), costReply(1, 1), endReply()}),
       0,
       1,
       false,
       {}},
      {"bare end of a positioned update", 6, false, endReply(), 0, 1, false, {}},
      {"bare end of an insert", 5, false, endReply(), 0, 0, false, {}},
      {"no rows", 4, true, errorReply(100, 0, ""), SQLI_NO_DATA, 0, false, {}},
      {"server error", 5, true, errorReply(-239, 0, "ix1"), -239, 0, false, {10600 + 239}},
      {"tuple after the done reply",
       1,
       false,
       concat({doneReply(1), tuple, endReply()}),
       SQLI_FAILED,
       1,
       false,
       {SQLI_MSG_PROTOCOL}},
      {"no end",
       5,
       false,
       concat({doneReply(1), doneReply(1)}),
       SQLI_FAILED,
       1,
       false,
       {SQLI_MSG_PROTOCOL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPipe p;
    SQLIClientAPI s(&p);
    logOnOver(p, s);
    SQLICMDStatement st;
    // Only statement type 1 is described with columns, so the execute has something to read a
    // tuple by. The SQL text "x" does not matter, since the pipe answers from its script.
    p.deliver(prepareReply(c.statementType == 1 ? kIntChar : std::vector<ColumnRecord>{}, kId,
                           c.statementType));
    ASSERT_EQ(s.prepare(&st, "x", 0), SQLI_SUCCESS);
    // Drops the log on and prepare requests, so that written() below holds what execute alone
    // sent.
    p.writes.clear();
    p.deliver(c.reply);
    // The second end is scripted only where a close is expected. A close too few leaves it unread,
    // and a close too many shows up as extra bytes written.
    if (c.closed) p.deliver(endReply());
    EXPECT_EQ(s.execute(&st, c.closeAfter), c.result);
    EXPECT_TRUE(p.exhausted());
    // The count is checked for failed replies too. In "tuple after the done reply" and "no end"
    // the first done reply has already set it to 1, and the failure does not take that back.
    EXPECT_EQ(st.rowCount(), c.rowCount);
    // Code 7 runs the statement and code 10 closes its cursor. The close is a request of its own,
    // sent after the execute's reply has been read.
    Bytes expected = statementRequest(kId, 7);
    if (c.closed) expected = concat({expected, statementRequest(kId, 10)});
    EXPECT_EQ(p.written(), expected);
    EXPECT_EQ(errorMessages(s), c.records);
    EXPECT_EQ(s.connectionLost(), c.result == SQLI_FAILED);
  }
}

TEST_F(StatementTest, ExecuteWithParamsTakesTheDescribedFormsAndClosesWhenAskedOutsideAnsi) {
  // Capability 3 is 1 with the bit of value 2 added, and in these cases that bit stands for an
  // ANSI database. There the close is left out even when the caller asks for it.
  struct Case {
    std::int32_t capability;
    bool closeAfter;
    bool closed;
  };
  // Asked to close (a procedure call), the execute closes outside an ANSI database only.
  const Case cases[] = {{1, false, false}, {3, false, false}, {1, true, true}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capability << " " << c.closeAfter);
    const std::int32_t capability = c.capability;
    // The capability belongs to the log on, so each round logs on again and prepares afresh.
    logOn(kBanner, capability);
    // The description of an INSERT describes its parameters: a DECIMAL for a MONEY column goes
    // as MONEY.
    prepared("insert into t values (?)", {{"m", 0, SQLI_MONEY, 0x0802}}, kId, 5, 1);
    // The sign field 0 makes this -123.45. The wire form complements the positive one: the
    // exponent byte C2 becomes 3D, the last digit 45 becomes 100 - 45 = 55 (37), and the others
    // count from 99: 99 - 23 = 76 (4C) and 99 - 1 = 98 (62).
    SQLIDecimal value{2, 0, 3, {1, 23, 45}};
    std::int16_t indicator = 0;
    SQLIColumnInfo param = columnInfo(SQLI_DECIMAL);
    param.data = &value;
    param.dataSize = sizeof value;
    param.indicator = &indicator;
    const SQLIDescribeInfo list{1, &param};
    pipe.deliver(concat({doneReply(1), endReply()}));
    // The extra end answers the close request, so it is delivered only where one is expected.
    if (c.closed) pipe.deliver(endReply());
    ASSERT_EQ(session.executeWithParams(&stmt, &list, c.closeAfter), SQLI_SUCCESS);
    // -123.45: exponent byte 3D, digits 62 4C 37.
    const Bytes execute = concat({be16(4),
                                  be16(kId),
                                  be16(5),
                                  be16(1),
                                  be16(8),
                                  be16(0),
                                  {0x05, 0x02},
                                  be16(4),
                                  {0x3D, 0x62, 0x4C, 0x37},
                                  be16(7),
                                  be16(12)});
    EXPECT_EQ(takeWritten(), c.closed ? concat({execute, statementRequest(kId, 10)}) : execute);
    EXPECT_TRUE(pipe.exhausted());
    EXPECT_EQ(stmt.rowCount(), 1);
  }
}

// ---- fetch

TEST_F(StatementTest, BatchSizeFollowsTheTupleSize) {
  // The rows per fetch are 4096 divided by the tuple size, rounded down, but at least 1. So 5000
  // still gives 1, 2048 gives 2, 2049 drops to 1, and 17 gives 240. The tuple size here is the
  // CHAR length plus 16.
  const struct {
    std::int32_t charLength;
    int tupleSize;
    int rows;
    bool server92;
  } cases[] = {
      {4984, 5000, 1, true}, {84, 100, 40, true},   {84, 100, 40, false},
      {2032, 2048, 2, true}, {2033, 2049, 1, true}, {1, 17, 240, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tupleSize);
    // The banner decides the form of the fetch request. The 9.14 server gets the one without the
    // zero word after the size.
    logOn(c.server92 ? kBanner : "IBM Informix Dynamic Server Version 9.14.UC1");
    prepared("select c from t", {{"c", 0, SQLI_CHAR, c.charLength}});
    EXPECT_EQ(stmt.tupleSize(), c.tupleSize);
    // No cursor rows are needed: the batch size is worked out for the request, so an answer that
    // reports the end at once is enough.
    pipe.deliver(concat({doneReply(0), endReply()}));
    EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
    EXPECT_EQ(stmt.rowsPerFetch(), c.rows);
    // The request asks for row data only: for a tuple size of 100 that is 84 * 40 = 3360 bytes,
    // not 4000.
    EXPECT_EQ(takeWritten(), fetchRequest(kId, (c.tupleSize - 16) * c.rows, c.server92));
    EXPECT_TRUE(pipe.exhausted());
  }
}

// A fetch reads a whole reply into the batch and hands out one tuple per call. It asks the server
// again only when the batch is used up and no done reply has been seen. A done reply marks the end
// of data, which lasts until the cursor is opened again.
TEST_F(StatementTest, FetchHandsOutABatchThenAsksAgainUntilTheEnd) {
  prepared("select a, b from t", kIntChar);
  // Sets up a value buffer and an indicator for each described column. A fetch decodes into them,
  // so each new row overwrites the one before.
  ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
  pipe.deliver(endReply());
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  // Drops the open request, so the first comparison below sees the fetch request alone.
  takeWritten();
  // The INTEGER arrives big-endian and is delivered in the host's byte order. The CHAR gets a
  // terminating zero and keeps its trailing blanks.
  auto expectRow = [&](std::int32_t a, const char* b) {
    EXPECT_EQ(buffers.values[0], native(a));
    EXPECT_EQ(buffers.values[1], textz(b));
    EXPECT_EQ(buffers.indicators[0], 0);
  };

  // Two tuples and the end of this reply: the second comes without a request.
  pipe.deliver(concat({tupleReply(row(1, "one "), 1), tupleReply(row(2, "two "), 2), endReply()}));
  // Two tuples are far fewer than the 170 asked for, but without a done reply a short batch does
  // not mean the end.
  ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(takeWritten(), fetchRequest(kId, 8 * 170));
  expectRow(1, "one ");
  ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
  EXPECT_TRUE(pipe.writes.empty());
  expectRow(2, "two ");

  // The last tuple with the done reply: the end comes without another request, and stays.
  pipe.deliver(concat({tupleReply(row(3, "tri "), 3), doneReply(3), costReply(3, 1), endReply()}));
  ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
  expectRow(3, "tri ");
  EXPECT_EQ(stmt.rowCount(), 3);
  EXPECT_EQ(takeWritten(), fetchRequest(kId, 8 * 170));
  // The end is known as soon as the last tuple is handed out, because its reply also held the done
  // reply. That is why the next two fetches send nothing.
  EXPECT_TRUE(stmt.endOfData());
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_TRUE(pipe.writes.empty());

  // Opened again, the cursor is fetched again; a done reply with no rows is the end at once.
  pipe.deliver(endReply());
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  pipe.deliver(concat({doneReply(0), endReply()}));
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  // Both requests since the last check: the open without a cursor name, then one fetch of 8 * 170
  // = 1360 bytes. The end of data from the first pass must not survive the open, or the fetch
  // would be missing here.
  EXPECT_EQ(takeWritten(),
            concat({be16(4), be16(kId), be16(6), be16(12), fetchRequest(kId, 1360)}));
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_TRUE(pipe.writes.empty());
  EXPECT_TRUE(pipe.exhausted());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
}

// The rest of a batch is handed out without a request and without the session; a tuple that
// does not decode is left for fetch, which refuses it.
TEST_F(StatementTest, BufferedTuplesAreHandedOutWithoutARequest) {
  prepared("select a, b from t", kIntChar);
  ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
  // With no batch the answer is false, which tells the caller to go through fetch. It is not an
  // error and leaves no record. An open alone does not change this, as it brings no tuples.
  EXPECT_FALSE(stmt.nextBufferedTuple());  // nothing fetched yet
  pipe.deliver(endReply());
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  EXPECT_FALSE(stmt.nextBufferedTuple());
  takeWritten();
  // The second tuple's INTEGER is cut short: it cannot decode.
  pipe.deliver(concat({tupleReply(row(1, "one "), 1), tupleReply(row(2, "two "), 2),
                       tupleReply(be16(7), 3), endReply()}));
  // This one call reads all three tuples. The short third one does not spoil it, because a tuple
  // is decoded only when its turn comes.
  ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
  takeWritten();
  EXPECT_EQ(buffers.values[0], native(std::int32_t{1}));
  // Moves to the next tuple and decodes it into the same bound buffers that fetch uses, so a
  // caller can mix the two calls.
  ASSERT_TRUE(stmt.nextBufferedTuple());
  EXPECT_EQ(buffers.values[0], native(std::int32_t{2}));
  EXPECT_EQ(buffers.values[1], textz("two "));
  EXPECT_TRUE(pipe.writes.empty());
  // The third tuple has two bytes where the INTEGER needs four. It stays the current one and
  // nothing is recorded, since reporting the fault is left to fetch.
  EXPECT_FALSE(stmt.nextBufferedTuple());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
  EXPECT_EQ(session.fetch(&stmt), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
  // The failed fetch sent no request, so it was the buffered tuple that it refused and not a new
  // reply.
  EXPECT_TRUE(pipe.writes.empty());
}

// Tuples that do not fit the batch are read past, so the reply stays in step, and refused.
TEST_F(StatementTest, FetchRefusesTuplesBeyondItsBatch) {
  // CHAR(2032): tuple size 2048, 2 rows per fetch.
  const Bytes full(2032, 'x');
  // The buffer is 2 * 2048 = 4096 bytes. The third case keeps to two tuples but brings 3000 + 1100
  // = 4100 bytes, so the limit on bytes is checked as well as the limit on rows.
  const struct {
    const char* what;
    Bytes reply;
    SQLIStatus result;
  } cases[] = {
      {"exactly the batch", concat({tupleReply(full), tupleReply(full), endReply()}), 0},
      {"one tuple more than the batch",
       concat({tupleReply(full), tupleReply(full), tupleReply(full), endReply()}), SQLI_FAILED},
      {"tuples larger than their room",
       concat({tupleReply(Bytes(3000, 'x')), tupleReply(Bytes(1100, 'y')), endReply()}),
       SQLI_FAILED},
      {"a negative length", concat({be16(14), be16(1), be32(-1), endReply()}), SQLI_FAILED},
  };
  // The last case gives up the connection and the failing ones leave a record, so each case starts
  // from a new log on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logOn();
    prepared("select c from t", {{"c", 0, SQLI_CHAR, 2032}});
    ColumnBuffers b(*session.getDescribeInfo(&stmt));
    pipe.deliver(c.reply);
    EXPECT_EQ(session.fetch(&stmt), c.result);
    EXPECT_TRUE(pipe.exhausted());
    // One refused reply makes exactly one record, however many tuples had to be read past.
    EXPECT_EQ(errors(), c.result == 0 ? std::vector<std::uint32_t>{}
                                      : std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
    // A length that cannot be read past leaves the connection out of step; the others not.
    EXPECT_EQ(session.connectionLost(), std::string(c.what) == "a negative length");
  }
}

// The batch buffer holds rowsPerFetch x tupleSize bytes: tuples that fill it to its last byte
// are taken whole, one byte more is refused.
TEST_F(StatementTest, FetchTakesTuplesThatFillTheBatchBufferExactly) {
  // The limit is the size of the buffer, not the described row length. A CHAR(4984) row may bring
  // up to 5000 bytes, and with two rows a batch 2032 + 2064 = 4096 still fits while 2032 + 2065 =
  // 4097 does not.
  const struct {
    const char* what;
    std::int32_t charLength;              // tuple size charLength + 16
    std::vector<std::size_t> tupleBytes;  // the tuples of the reply
    SQLIStatus result;
  } cases[] = {
      // One row a batch: a buffer of 5000 bytes.
      {"one tuple, an exact fit", 4984, {5000}, 0},
      {"one tuple, one byte short", 4984, {4999}, 0},
      {"one tuple, one byte over", 4984, {5001}, SQLI_FAILED},
      // Two rows a batch: 4096 bytes, the second tuple ending at the buffer's end or past it.
      {"two tuples, an exact fit", 2032, {2032, 2064}, 0},
      {"two tuples, one byte short", 2032, {2032, 2063}, 0},
      {"two tuples, one byte over", 2032, {2032, 2065}, SQLI_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logOn();
    prepared("select c from t", {{"c", 0, SQLI_CHAR, c.charLength}});
    ColumnBuffers b(*session.getDescribeInfo(&stmt));
    Bytes reply;
    // Each tuple is filled with its own letter, 'a' and then 'b', so a tuple read from the wrong
    // offset in the buffer shows in its value.
    for (std::size_t i = 0; i < c.tupleBytes.size(); ++i) {
      reply =
          concat({reply, tupleReply(Bytes(c.tupleBytes[i], static_cast<std::uint8_t>('a' + i)))});
    }
    pipe.deliver(concat({reply, endReply()}));
    // The whole reply is read by this first call, so a second tuple that is too long already fails
    // it, before any row is handed out.
    ASSERT_EQ(session.fetch(&stmt), c.result);
    EXPECT_TRUE(pipe.exhausted());
    if (c.result != 0) {
      EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
      EXPECT_FALSE(session.connectionLost());
      // A refused batch has no rows to look at.
      continue;
    }
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
    // Every tuple is handed out, its value the first charLength bytes.
    for (std::size_t i = 0; i < c.tupleBytes.size(); ++i) {
      // The first tuple came with the fetch above, so only the later ones need another call.
      if (i > 0) ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
      const Bytes expected(static_cast<std::size_t>(c.charLength),
                           static_cast<std::uint8_t>('a' + i));
      EXPECT_EQ(Bytes(b.values[0].begin(), b.values[0].begin() + c.charLength), expected) << i;
      // The terminator stands right after the described length, even when the tuple held more
      // bytes. The surplus is dropped and must not run on into the value.
      EXPECT_EQ(b.values[0][static_cast<std::size_t>(c.charLength)], 0) << i;
    }
    // Both tuples came from one batch, so no second request may have gone out.
    EXPECT_TRUE(pipe.writes.size() <= 1);
  }
}

// An ending other than done or end decides the result even when tuples came before it: the fetch
// returns the failure and not the row. The connection is kept after a server error or a tuple that
// does not decode, because the reply itself was still well formed.
TEST_F(StatementTest, FetchRepliesThatEndOtherwise) {
  // In "a tuple that does not fit the description" the length is honest, two bytes, so the reply
  // can be read to its end. Only the decoding fails, and `lost` is therefore false.
  const struct {
    const char* what;
    Bytes reply;
    SQLIStatus result;
    std::vector<std::uint32_t> records;
    bool lost;
  } cases[] = {
      {"server error", errorReply(-400, 0, ""), -400, {10600 + 400}, false},
      {"server error after a tuple",
       concat({tupleReply(row(1, "x   ")), errorReply(-244, 0, "t")}),
       -244,
       {10600 + 244},
       false},
      {"unknown code",
       concat({tupleReply(row(1, "x   ")), be16(77), endReply()}),
       SQLI_FAILED,
       {SQLI_MSG_PROTOCOL},
       true},
      {"done without its end",
       concat({doneReply(1), doneReply(1)}),
       SQLI_FAILED,
       {SQLI_MSG_PROTOCOL},
       true},
      {"a tuple that does not fit the description",
       concat({tupleReply({1, 2}), endReply()}),
       SQLI_FAILED,
       {SQLI_MSG_PROTOCOL},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logOn();
    prepared("select a, b from t", kIntChar);
    ColumnBuffers b(*session.getDescribeInfo(&stmt));
    pipe.deliver(c.reply);
    EXPECT_EQ(session.fetch(&stmt), c.result);
    EXPECT_TRUE(pipe.exhausted());
    EXPECT_EQ(errors(), c.records);
    EXPECT_EQ(session.connectionLost(), c.lost);
    // The pipe is closed exactly when the connection counts as lost. A session that gives up but
    // leaves the pipe open would fail here.
    EXPECT_EQ(pipe.closes, c.lost ? 1 : 0);
  }
}

// With no columns described there can be no row, so all three ways of fetching answer SQLI_NO_DATA
// themselves. No reply is scripted, and this is no error either.
TEST_F(StatementTest, FetchOfAStatementWithoutColumnsAsksNothing) {
  prepared("insert into t values (1)", {}, kId, 5);
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(session.scrollFetch(&stmt, 1), SQLI_NO_DATA);
  EXPECT_EQ(session.fetchByRowId(&stmt, 1), SQLI_NO_DATA);
  EXPECT_TRUE(pipe.writes.empty());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
}

// Extended columns ask for their output types in every fetch, in the fetch form or the scroll
// form.
TEST_F(StatementTest, OutputTypesOfExtendedColumns) {
  // Three extended columns and an ordinary INTEGER. The INTEGER shows that the type list, once
  // sent, names every column. It also shows that the 0x100 flag goes along with the type: 0x102.
  const std::vector<ColumnRecord> columns = {
      {"l", 0, SQLI_UDT_VARIABLE, 100, SQLI_XID_LVARCHAR, "informix", "lvarchar"},
      {"f", 105, SQLI_UDT_FIXED, 1, SQLI_XID_BOOLEAN, "informix", "boolean"},
      {"o", 111, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"},
      {"i", 188, SQLI_INTEGER | 0x100, 4}};
  prepared("select l, f, o, i from t", columns);
  // The sum is 2267, so only one row fits in 4096 bytes. The fetch below asks for 2267 - 16 = 2251
  // bytes and the scroll fetch for the full 2267.
  EXPECT_EQ(stmt.tupleSize(), 4 + 2054 + 4 + 1 + 188 + 16);
  // The part that both forms share: the boolean, the blob and the INTEGER. Only the lvarchar
  // column in front of it is sent differently.
  const Bytes common = concat({be16(45), padded("informix"), padded("boolean"), be32(1), be16(44),
                               padded("informix"), padded("blob"), be32(72), be16(0x102), be32(4)});
  // The fetch form asks for the lvarchar as type 0 with a length of 2048. The scroll form keeps 40
  // and the described length of 100. The word 4 before it is the number of columns.
  const Bytes fetchTypes = concat({be16(100), be16(1), be16(4), be16(0), be32(2048), common});
  const Bytes scrollTypes = concat({be16(100), be16(1), be16(4), be16(40), be32(100), common});

  pipe.deliver(concat({doneReply(0), endReply()}));
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(takeWritten(),
            concat({be16(4), be16(kId), fetchTypes, be16(9), be16(2251), be16(0), be16(12)}));
  pipe.deliver(concat({doneReply(0), endReply()}));
  // The type list goes before the scroll code 23, just as it goes before the fetch code 9. It is
  // sent again although the fetch before has already sent one.
  EXPECT_EQ(session.scrollFetch(&stmt, 3), SQLI_NO_DATA);
  EXPECT_EQ(takeWritten(), concat({be16(4), be16(kId), scrollTypes, be16(23), be16(6), be32(3),
                                   be16(2267), be16(12)}));
  // The row read opens with the scroll form after its value and fetches with the fetch form.
  pipe.deliver(endReply());
  pipe.deliver(concat({doneReply(0), endReply()}));
  pipe.deliver(endReply());
  // The three replies scripted above answer the open, the fetch and the close in that order.
  EXPECT_EQ(session.fetchByRowId(&stmt, 9), SQLI_NO_DATA);
  // The open carries the row id as an INTEGER value and then the scroll form. The fetch repeats
  // the statement id and carries the fetch form. The close at the end names no types.
  EXPECT_EQ(takeWritten(),
            concat({be16(4), be16(kId), be16(5), be16(1), be16(2), be16(0), be16(0x0A00), be32(9),
                    scrollTypes, be16(6), be16(12), be16(4), be16(kId), fetchTypes, be16(9),
                    be16(2251), be16(0), be16(12), statementRequest(kId, 10)}));
  EXPECT_TRUE(pipe.exhausted());
}

// ---- scroll fetch and row read

TEST_F(StatementTest, ScrollFetchDecodesTheRowAskedFor) {
  prepared("select a, b from t", kIntChar);
  ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
  // The position asked for is 4. The size is 24 * 170 = 4080, counted with the full tuple size,
  // where a sequential fetch counts only the 8 bytes of data: 1360. There is no zero word after
  // it.
  const Bytes request =
      concat({be16(4), be16(kId), be16(23), be16(6), be32(4), be16(24 * 170), be16(12)});
  // Code 25 with a row number may follow the tuple or be missing. An end with nothing before it
  // means the same as a done reply: there is no such row.
  const struct {
    const char* what;
    Bytes reply;
    SQLIStatus result;
  } cases[] = {
      {"the row and its number",
       concat({tupleReply(row(4, "four")), be16(25), be32(4), endReply()}), 0},
      {"the row alone", concat({tupleReply(row(4, "four")), endReply()}), 0},
      // The row at the position comes first; what follows it is dropped.
      {"two tuples",
       concat(
           {tupleReply(row(4, "four")), tupleReply(row(5, "five")), be16(25), be32(4), endReply()}),
       0},
      {"no such row", concat({doneReply(0), endReply()}), SQLI_NO_DATA},
      {"no such row, with cost", concat({doneReply(0), costReply(0, 1), endReply()}), SQLI_NO_DATA},
      {"an empty reply", endReply(), SQLI_NO_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the INTEGER left by the case before, so a fetch that decodes nothing cannot pass
    // on an old 4.
    buffers.values[0].assign(4, 0xEE);
    pipe.deliver(c.reply);
    EXPECT_EQ(session.scrollFetch(&stmt, 4), c.result);
    EXPECT_EQ(takeWritten(), request);
    EXPECT_TRUE(pipe.exhausted());
    if (c.result == 0) {
      EXPECT_EQ(buffers.values[0], native(std::int32_t{4}));
      EXPECT_EQ(buffers.values[1], textz("four"));
    }
    // The next sequential fetch asks the server.
    pipe.deliver(concat({tupleReply(row(5, "five")), endReply()}));
    // The scroll fetch leaves nothing behind for the sequential one: neither the second tuple of
    // "two tuples" nor the end seen in "no such row" may save this request.
    ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), fetchRequest(kId, 8 * 170));
    EXPECT_EQ(buffers.values[0], native(std::int32_t{5}));
  }
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
}

// One call makes three requests, each with its own reply: open with the row id as its value,
// fetch, close. The close follows the fetch whether or not a row came.
TEST_F(StatementTest, RowReadOpensFetchesAndCloses) {
  prepared("select a, b from t where rowid = ?", kIntChar, kId, 1, 1);
  ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
  // The row id 0x01020304 has four different bytes, so a wrong byte order on the wire would show.
  // No cursor name is sent, as none was set.
  const Bytes requests = concat({be16(4), be16(kId), be16(5), be16(1), be16(2), be16(0),
                                 be16(0x0A00), be32(0x01020304), be16(6), be16(12),
                                 fetchRequest(kId, 8 * 170), statementRequest(kId, 10)});
  // The open may report a transaction message before its end, as an ordinary open does.
  for (const Bytes& openReply : {endReply(), concat({transactionReply(), endReply()})}) {
    pipe.deliver(openReply);
    // The row number in code 25 is accepted in this fetch reply too, as it is after a scroll
    // fetch.
    pipe.deliver(concat({tupleReply(row(9, "nine")), be16(25), be32(1), endReply()}));
    // The close may report a transaction message before its end. It must be read here, or it would
    // be taken for the start of the next reply.
    pipe.deliver(concat({transactionReply(), endReply()}));
    ASSERT_EQ(session.fetchByRowId(&stmt, 0x01020304), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), requests);
    EXPECT_TRUE(pipe.exhausted());
    EXPECT_EQ(buffers.values[0], native(std::int32_t{9}));
  }
  // A deleted row brings no tuple; the cursor is closed all the same.
  pipe.deliver(endReply());
  pipe.deliver(concat({doneReply(0), endReply()}));
  pipe.deliver(endReply());
  // The missing row is the result that counts. The close succeeds after it and must not turn the
  // SQLI_NO_DATA into a success.
  EXPECT_EQ(session.fetchByRowId(&stmt, 0x01020304), SQLI_NO_DATA);
  EXPECT_EQ(takeWritten(), requests);
  EXPECT_TRUE(pipe.exhausted());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
  // A refused open stops there.
  pipe.deliver(errorReply(-254, 0, ""));
  EXPECT_EQ(session.fetchByRowId(&stmt, 1), -254);
  // The one write is the open. With no cursor open there is nothing to fetch from or to close.
  EXPECT_EQ(pipe.writes.size(), 1u);
  EXPECT_TRUE(pipe.exhausted());
}

// ---- close, release, cancel

TEST_F(StatementTest, CloseReleaseAndCancel) {
  prepared("select a, b from t", kIntChar);
  // A close takes a transaction message before its end, and the statement can be closed again in
  // the second round because closing keeps it prepared.
  for (const Bytes& reply : {endReply(), concat({transactionReply(), endReply()})}) {
    pipe.deliver(reply);
    EXPECT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), statementRequest(kId, 10));
    EXPECT_TRUE(pipe.exhausted());
  }
  pipe.deliver(endReply());
  EXPECT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(takeWritten(), statementRequest(kId, 11));
  // The same reply that a close accepts is a protocol error for a release, since a release answers
  // with the end alone.
  pipe.deliver(concat({transactionReply(), endReply()}));
  EXPECT_EQ(session.releaseStatement(&stmt), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
  clearErrors();

  // The cancel request: one urgent write, no reply read.
  logOn();
  // Remembers the reads made so far, because the log on has already used the pipe and the count
  // does not start from zero.
  const std::size_t reads = pipe.reads;
  EXPECT_EQ(session.cancel(&stmt), SQLI_SUCCESS);
  ASSERT_EQ(pipe.writes.size(), 1u);
  // Code 40 and then the closing 12 that other requests end with. There is no code 4 and no
  // statement id, so the cancel concerns the connection's current work and not a named statement.
  EXPECT_EQ(pipe.writes[0].bytes, Bytes({0x00, 0x28, 0x00, 0x0C}));
  EXPECT_EQ(pipe.writes[0].urgent, 1);
  EXPECT_EQ(pipe.reads, reads);
  pipe.failWrites(SQLI_FAILED);
  EXPECT_EQ(session.cancel(&stmt), SQLI_PIPE_FAILED);
  // A cancel that cannot be written reports it by its status alone. Other calls on a failing pipe
  // also add a record.
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});
}

// ---- the column probe

TEST_F(StatementTest, ColumnProbe) {
  // The text the probe must build from the table and column names. The condition 0=1 is never
  // true, so the server describes the column without there being rows to return.
  const std::string text = "select price from stock where 0=1";
  const Bytes request = prepareRequest(text);
  // Two columns are described though the text selects one, to show which one counts. The type
  // keeps its 0x100 flag, and 0x0802 is passed on as the length without being taken apart.
  const std::vector<ColumnRecord> two = {{"a", 0, SQLI_INTEGER, 4},
                                         {"price", 4, SQLI_MONEY | 0x100, 0x0802}};
  std::uint16_t type = 0;
  std::int32_t length = 0;
  // The last column described gives type and length; the probe's statement is closed and
  // released; the statement's own description is untouched.
  prepared("select a, b from t", kIntChar);
  pipe.deliver(concat({be16(8), describeReply(two, 0, 1, 9), extraReply(), doneReply(0),
                       costReply(1, 1), endReply()}));
  // This end and the next answer the close and the release that the probe sends for its own
  // statement.
  pipe.deliver(endReply());
  pipe.deliver(endReply());
  EXPECT_EQ(session.describeColumn(&stmt, "stock", "price", &type, &length), SQLI_SUCCESS);
  EXPECT_EQ(type, SQLI_MONEY | 0x100);
  EXPECT_EQ(length, 0x0802);
  // The clean-up names id 9, the probe's statement. If it used kId, the caller's prepared
  // statement would be gone on the server.
  EXPECT_EQ(takeWritten(), concat({request, statementRequest(9, 10), statementRequest(9, 11)}));
  EXPECT_TRUE(pipe.exhausted());
  EXPECT_EQ(stmt.statementId(), kId);
  EXPECT_EQ(stmt.getDescribeInfo()->count, 2);

  // An unknown table: nothing described and nothing recorded.
  type = 77;
  pipe.deliver(errorReply(-206, 19, "stock"));
  // An error from the server is an ordinary answer to a probe: it becomes SQLI_NO_DATA. No
  // statement was made, so no close or release follows.
  EXPECT_EQ(session.describeColumn(&stmt, "stock", "price", &type, &length), SQLI_NO_DATA);
  EXPECT_EQ(takeWritten(), request);
  // The 77 stands for whatever the caller had there. The outputs are written only when a column
  // was found.
  EXPECT_EQ(type, 77);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{});

  // No column described: the probe's statement is still released.
  pipe.deliver(concat({be16(8), describeReply({}, 0, 1, 9), doneReply(0), endReply()}));
  pipe.deliver(endReply());
  pipe.deliver(endReply());
  EXPECT_EQ(session.describeColumn(&stmt, "stock", "price", &type, &length), SQLI_NO_DATA);
  EXPECT_EQ(takeWritten(), concat({request, statementRequest(9, 10), statementRequest(9, 11)}));
  EXPECT_EQ(type, 77);

  // Codes out of their place.
  pipe.deliver(concat({doneReply(0), endReply()}));
  // A done reply without a describe before it is a protocol error and not an unknown column, so
  // here the probe does fail and leave a record.
  EXPECT_EQ(session.describeColumn(&stmt, "stock", "price", &type, &length), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
  EXPECT_EQ(type, 77);
  clearErrors();
  // A missing table name is refused before any text is built, so no reply is scripted.
  EXPECT_EQ(session.describeColumn(&stmt, nullptr, "price", &type, &length), SQLI_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_NO_SQL_TEXT});
}

// ---- what every call shares

TEST_F(StatementTest, CallsWithoutAStatementOrASession) {
  // Without a statement the calls return 0 but each still leaves a record. A caller that looks
  // only at the status would not notice.
  const std::vector<SQLIStatus> results = {
      session.prepare(nullptr, "x", 0),
      session.openCursor(nullptr),
      session.fetch(nullptr),
      session.scrollFetch(nullptr, 1),
      session.fetchByRowId(nullptr, 1),
      session.execute(nullptr, true),
      session.executeWithParams(nullptr, nullptr, true),
      session.closeCursor(nullptr),
      session.releaseStatement(nullptr),
      session.cancel(nullptr),
      session.setCursorName(nullptr, "c"),
      session.describeColumn(nullptr, "t", "c", nullptr, nullptr)};
  for (SQLIStatus r : results) EXPECT_EQ(r, 0);
  EXPECT_EQ(session.getDescribeInfo(nullptr), nullptr);
  // Twelve calls in the list and getDescribeInfo make 13 records, one for each call and all with
  // the same message.
  EXPECT_EQ(errors(), std::vector<std::uint32_t>(results.size() + 1, SQLI_MSG_NO_STATEMENT));
  EXPECT_TRUE(pipe.writes.empty());

  // A statement used without its session: 10697 on its chains, or 10698 without chains.
  SQLICMDStatement alone;
  // A statement that was never attached has neither a session nor chains, so the status is all it
  // can report.
  EXPECT_EQ(alone.fetch(), SQLI_FAILED);
  SQLIErrorHandler chains;
  // With chains but no session the same kind of failure can be recorded. The chains are a local
  // object and must outlive their use by the statement.
  alone.attachSession(nullptr, &chains);
  EXPECT_EQ(alone.prepare("select 1", 0), SQLI_FAILED);
  ASSERT_NE(chains.first(0), nullptr);
  EXPECT_EQ(chains.first(0)->messageId(), SQLI_MSG_NO_SESSION);
  // The record points back at the statement, which tells apart several statements that share one
  // set of chains.
  EXPECT_EQ(chains.first(0)->statement(), &alone);
}

TEST_F(StatementTest, AConnectionThatFailsIsGivenUp) {
  prepared("select a, b from t", kIntChar);
  ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
  // The connection ends in the middle of a fetch reply.
  const Bytes reply = tupleReply(row(1, "one "));
  // Seven bytes are one less than the code, word and length in front of a tuple's data (2 + 2 + 4
  // = 8), so the connection ends before any of the row has arrived.
  pipe.deliver(Bytes(reply.begin(), reply.begin() + 7));
  EXPECT_EQ(session.fetch(&stmt), SQLI_PIPE_FAILED);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CONNECTION_LOST});
  EXPECT_TRUE(session.connectionLost());
  EXPECT_EQ(pipe.closes, 1);
  clearErrors();
  // Drops the fetch request, so that the check after the close sees only what the close sent.
  pipe.writes.clear();
  // Later requests send nothing.
  EXPECT_EQ(session.closeCursor(&stmt), SQLI_NO_PIPE);
  EXPECT_TRUE(pipe.writes.empty());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CONNECTION_LOST});
  // The first failure gave SQLI_PIPE_FAILED. Once the pipe has been given up, later calls give
  // SQLI_NO_PIPE, and that holds for a cancel as well.
  EXPECT_EQ(session.cancel(&stmt), SQLI_NO_PIPE);
}

// A whole statement's life with every reply cut into two reads at each offset in turn, and once
// into reads of one byte: the results and what reaches the server do not change.
TEST(StatementSplit, EveryReplySplitAtEveryByte) {
  // One reply per request, in the order of the calls below: prepare, open, fetch, scroll fetch,
  // execute, close, release. The three sequential fetches share the third reply, because it holds
  // two tuples and the done reply.
  const std::vector<Bytes> replies = {
      prepareReply(kIntChar, kId),
      endReply(),
      concat({tupleReply(row(1, "one "), 1), tupleReply(row(2, "two "), 2), doneReply(2),
              costReply(2, 1), endReply()}),
      concat({tupleReply(row(2, "two ")), be16(25), be32(2), endReply()}),
      concat({doneReply(3), costReply(5, 7), endReply()}),
      concat({transactionReply(), endReply()}),
      endReply(),
  };
  std::size_t longest = 0;
  // The longest reply sets the range, so that it too is cut at each of its inner offsets.
  for (const Bytes& r : replies) longest = std::max(longest, r.size());
  Bytes expectedWrites;
  // Round 0 delivers the replies whole, and the last round delivers them byte by byte. In between,
  // `cut` is the offset of the split. Each round starts a new session, so one failure does not
  // disturb the next.
  for (std::size_t cut = 0; cut <= longest; ++cut) {
    SCOPED_TRACE(testing::Message() << "cut " << cut);
    ScriptedPipe pipe;
    SQLIClientAPI session(&pipe);
    logOnOver(pipe, session);
    // All replies are queued before the first request. A call that reads too little or too much
    // therefore puts the calls after it out of step and is noticed.
    for (const Bytes& r : replies) {
      // This test comes first because `cut == longest` is no real offset: without it the last
      // round would just deliver the replies whole again.
      if (cut == longest) {
        pipe.deliverBytewise(r);
      } else if (cut > 0 && cut < r.size()) {
        pipe.deliverSplit(r, {cut});
      } else {
        pipe.deliver(r);
      }
    }
    SQLICMDStatement stmt;
    ASSERT_EQ(session.prepare(&stmt, "select a, b from t", 0), SQLI_SUCCESS);
    ColumnBuffers buffers(*session.getDescribeInfo(&stmt));
    ASSERT_EQ(session.setScrollCursorName(&stmt, "c"), SQLI_SUCCESS);
    ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
    ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(buffers.values[1], textz("one "));
    ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(buffers.values[1], textz("two "));
    // The end comes from the done reply already read, so no reply is scripted for this third
    // fetch. Asking again would use up the scroll fetch's reply.
    EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
    ASSERT_EQ(session.scrollFetch(&stmt, 2), SQLI_SUCCESS);
    EXPECT_EQ(buffers.values[0], native(std::int32_t{2}));
    ASSERT_EQ(session.execute(&stmt, false), SQLI_SUCCESS);
    EXPECT_EQ(stmt.rowCount(), 3);
    // The 7 is the second int of the cost reply to the execute. It replaces the cost that the
    // fetch reply brought earlier.
    EXPECT_EQ(stmt.estimatedCost(), 7);
    ASSERT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
    ASSERT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
    EXPECT_TRUE(pipe.exhausted());
    EXPECT_EQ(errorMessages(session), std::vector<std::uint32_t>{});
    // The round with unsplit replies gives the reference, and the later rounds must write the same
    // bytes. In round 0 the comparison below holds of itself.
    if (cut == 0) expectedWrites = pipe.written();
    EXPECT_EQ(pipe.written(), expectedWrites);
  }
}

}  // namespace

// The describe calls against a scripted loopback server: request bytes, both reply forms,
// positions, and replies that break the format.
#include "ttc_describe.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ttc_value_fixture.h"

using tnstest::concat;
using ttctest::Bytes;
using ttctest::clr;
using ttctest::FakeOwner;
using ttctest::sb;
using ttctest::ScriptedSession;
using ttctest::statusMessage;
using ttctest::text;
using ttctest::var;

namespace {

// One column record of the reply of call 98.
Bytes column(std::uint8_t type, std::int32_t maxLength, const std::string& name,
             std::int16_t scale = 0, std::uint8_t precision = 0, std::int16_t charset = 0,
             std::uint8_t form = 0, std::uint8_t nullable = 1) {
  return concat({{type, 1, precision},
                 sb(scale),
                 sb(maxLength),
                 sb(0),
                 sb(0),
                 {0},
                 sb(0),
                 sb(charset),
                 {form, nullable, 0},
                 var(static_cast<std::uint32_t>(name.size())),
                 {static_cast<std::uint8_t>(name.size())},
                 text(name),
                 {0, 0}});
}

// The head of a column record up to its name length, for replies that the name length breaks.
Bytes nameLength(std::uint32_t length) {
  return concat(
      {{1, 1, 0}, sb(0), sb(5), sb(0), sb(0), {0}, sb(0), sb(0), {0, 1, 0}, var(length), {0}});
}

Bytes reply98(std::uint16_t count, const Bytes& columns, const Bytes& tail = statusMessage()) {
  return ttctest::dataPackets(concat({{8}, var(count), columns, tail}));
}

// One column record of the reply of call 43.
Bytes oldColumn(std::uint8_t type, std::int32_t maxLength, std::uint8_t nullable) {
  return concat({{type, 1, 0}, sb(0), sb(maxLength), sb(0), sb(0), {nullable, 0}});
}

Bytes reply43(std::uint16_t count, const Bytes& columns, const std::string& names,
              std::uint8_t end = 9) {
  return tnstest::dataPacket(concat({{8},
                                     var(0),
                                     var(count),
                                     columns,
                                     sb(static_cast<std::int32_t>(names.size())),
                                     text(names),
                                     {end}}));
}

// A statement's view of a scripted session.
struct Describer {
  ScriptedSession s;
  FakeOwner owner;
  TTCColumnList columns;
  TTCDescribeTarget target;

  Describer() {
    target.session = &s.server;
    target.owner = &owner;
    target.cursor = 3;
    target.parsed = true;
    owner.stack = &s.errors;  // as a statement does: one stack, the session's
  }
  // Queues `reply` and describes; *request receives what the client sent.
  TTCStatus describe(const Bytes& reply, const char* sql = nullptr, Bytes* request = nullptr) {
    if (!s.listener.peer.send(reply)) return -99;
    const TTCStatus status = columns.describe(
        target, sql, sql != nullptr ? static_cast<std::uint32_t>(std::strlen(sql)) : 0);
    Bytes sent = s.request();
    if (request != nullptr) *request = sent;
    return status;
  }
  // Logs on through a scripted negotiation whose banner gives release `banner`.
  bool negotiate(const std::string& banner) {
    const Bytes protocol = concat({{1, 6, 0}, text(banner), {0, 0x1F, 0}});
    for (const Bytes& reply : {protocol, Bytes{2}, statusMessage()}) {
      if (!s.listener.peer.send(tnstest::dataPacket(reply))) return false;
    }
    const bool ok = s.server.beginSession(TTC_CREDENTIALS_EXTERNAL) == TTC_SUCCESS;
    for (int i = 0; i < 3; ++i) s.request();
    return ok;
  }
};

}  // namespace

TEST(TtcDescribe, CallAndReplyOfNewServers) {
  Describer d;
  ASSERT_TRUE(d.s.attached);
  const Bytes columns = concat({column(1, 30, "ENAME", 0, 0, 31, 1), column(2, 22, "SAL", -127, 0),
                                column(11, 18, "ROWID", 0, 0, 0, 0, 0)});
  Bytes request;
  // A text is described with cursor 0 and its length.
  ASSERT_EQ(d.describe(reply98(3, columns), "select 1", &request), TTC_SUCCESS)
      << d.owner.newestText();
  EXPECT_EQ(request, concat({{3, 98, 0, 7, 0, 1, 1, 8}, var(2), {1, 1}, text("select 1")}));
  ASSERT_EQ(d.columns.count(), 3);
  EXPECT_TRUE(d.columns.described());
  const TTCDesc* ename = d.columns.at(1);
  EXPECT_STREQ(ename->name, "ENAME");
  EXPECT_EQ(ename->nameLength, 5u);
  EXPECT_EQ(ename->externalType, 1);
  EXPECT_EQ(ename->maxLength, 30);
  EXPECT_EQ(ename->charsetId, 31);
  EXPECT_EQ(ename->charsetForm, 1);
  EXPECT_EQ(ename->nullable, 1);
  EXPECT_EQ(ename->owner, &d.owner);
  // The scale keeps its low byte: -127 is 0x81.
  EXPECT_EQ(d.columns.at(2)->scale, 0x81);
  EXPECT_EQ(d.columns.at(3)->nullable, 0);

  // Without a text the cursor is described; a new describe replaces the list.
  ASSERT_EQ(d.describe(reply98(1, column(12, 7, "HIREDATE")), nullptr, &request), TTC_SUCCESS);
  EXPECT_EQ(request, concat({{3, 98, 0, 7, 1, 3, 0, 0}, var(2), {1, 1}}));
  EXPECT_EQ(d.columns.count(), 1);
  EXPECT_STREQ(d.columns.at(1)->name, "HIREDATE");
  EXPECT_EQ(d.columns.at(2), nullptr);
  EXPECT_EQ(d.owner.newest(), nullptr);
  // The session's own buffers are back in place.
  EXPECT_NE(d.s.server.currentReadBuffer(), nullptr);
}

TEST(TtcDescribe, CallAndReplyOfOlderServers) {
  Describer d;
  ASSERT_TRUE(d.s.attached);
  ASSERT_TRUE(d.negotiate("IBMPC/WIN_NT-7.3.4")) << d.owner.newestText();
  ASSERT_EQ(d.s.server.serverVersion(), 73);
  Bytes request;
  // The text is not sent to these servers: the cursor is described.
  ASSERT_EQ(d.describe(reply43(2, concat({oldColumn(2, 22, 0), oldColumn(1, 10, 1)}), "ID\"NAME\""),
                       "select id, name from t", &request),
            TTC_SUCCESS)
      << d.owner.newestText();
  EXPECT_EQ(request, concat({{3, 43, 0}, sb(3), sb(1), {1, 1}, sb(32), {1, 1}, sb(960), {1}}));
  ASSERT_EQ(d.columns.count(), 2);
  EXPECT_STREQ(d.columns.at(1)->name, "ID");
  EXPECT_EQ(d.columns.at(1)->nameLength, 2u);
  EXPECT_EQ(d.columns.at(1)->nullable, 0);
  EXPECT_STREQ(d.columns.at(2)->name, "NAME");
  EXPECT_EQ(d.columns.at(2)->nameLength, 4u);
  EXPECT_EQ(d.columns.at(2)->maxLength, 10);
  EXPECT_TRUE(d.columns.described());

  const struct {
    const char* what;
    Bytes reply;
    TTCStatus pushed;
  } broken[] = {
      {"a name without its quote",
       reply43(2, concat({oldColumn(2, 22, 0), oldColumn(1, 10, 1)}), "ID\"NAME"), -1},
      {"no end of call", reply43(1, oldColumn(2, 22, 0), "ID\"", 4), -1},
      {"negative name block",
       tnstest::dataPacket(concat({{8}, var(0), var(1), oldColumn(2, 22, 0), sb(-2)})), -5},
  };
  for (const auto& row : broken) {
    SCOPED_TRACE(row.what);
    d.s.errors.clearErrors();
    EXPECT_NE(d.describe(row.reply), TTC_SUCCESS);
    EXPECT_EQ(d.owner.newestCode(), row.pushed);
    EXPECT_FALSE(d.columns.described());
  }
}

TEST(TtcDescribe, PositionsAndCounts) {
  Describer d;
  ASSERT_TRUE(d.s.attached);
  // A never-parsed statement has nothing to describe: no call is made.
  d.target.parsed = false;
  EXPECT_EQ(d.columns.getColumnCount(d.target), -1);
  EXPECT_EQ(d.owner.newestText(), "Statement Not Executed.");
  TTCDesc* desc = nullptr;
  EXPECT_EQ(d.columns.getColumnDesc(d.target, &desc, 1), TTC_FAILED);
  EXPECT_EQ(d.owner.newestCode(), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(d.columns.count(), -1);

  // The first getColumnDesc describes; later ones use the list.
  d.target.parsed = true;
  ASSERT_TRUE(d.s.listener.peer.send(reply98(2, concat({column(1, 5, "A"), column(1, 5, "B")}))));
  ASSERT_EQ(d.columns.getColumnDesc(d.target, &desc, 2), TTC_SUCCESS) << d.owner.newestText();
  EXPECT_FALSE(d.s.request().empty());
  EXPECT_STREQ(desc->name, "B");
  EXPECT_EQ(d.columns.getColumnCount(d.target), 2);
  for (std::int32_t position : {0, 3, -1}) {
    SCOPED_TRACE(position);
    d.s.errors.clearErrors();
    EXPECT_EQ(d.columns.getColumnDesc(d.target, &desc, position), TTC_FAILED);
    EXPECT_EQ(d.owner.newestCode(), TTC_INVALID_ARGUMENT);
    EXPECT_EQ(d.owner.newestText(), "Invalid Position.");
  }
  EXPECT_EQ(d.columns.getColumnDesc(d.target, nullptr, 1), TTC_FAILED);
  EXPECT_EQ(d.owner.newestCode(), TTC_PROTOCOL_ERROR);

  // A reply that announces 3 columns and breaks down in the second keeps the count and what
  // was read; position 3 has no description.
  d.s.errors.clearErrors();
  EXPECT_NE(d.describe(reply98(3, concat({column(1, 5, "A"), nameLength(0xFFFFFFFF)}))),
            TTC_SUCCESS);
  EXPECT_EQ(d.columns.count(), 3);
  EXPECT_EQ(d.columns.getColumnDesc(d.target, &desc, 1), TTC_SUCCESS);
  EXPECT_EQ(d.columns.getColumnDesc(d.target, &desc, 3), TTC_FAILED);
  EXPECT_EQ(d.owner.newestText(), "Null Descriptor.");
}

TEST(TtcDescribe, BrokenReplies) {
  Describer d;
  ASSERT_TRUE(d.s.attached);
  const struct {
    const char* what;
    Bytes reply;
    TTCStatus pushed;
  } table[] = {
      {"name length 0xFFFFFFFF", reply98(1, nameLength(0xFFFFFFFF)), TTC_PROTOCOL_ERROR},
      {"name length 4097", reply98(1, nameLength(4097)), TTC_PROTOCOL_ERROR},
      {"no status after the columns", reply98(1, column(1, 5, "A"), {9}), TTC_PROTOCOL_ERROR},
      {"server error in the status",
       reply98(1, column(1, 5, "A"), statusMessage(942, clr("ORA-00942: no table"))), 942},
      {"server error in place of the reply",
       tnstest::dataPacket(statusMessage(904, clr("ORA-00904"))), 904},
      // Lengths that no column of the type has: the driver sizes its fetch buffers by them.
      {"VARCHAR2 of 32768 bytes", reply98(1, column(1, 32768, "A")), TTC_PROTOCOL_ERROR},
      {"CHAR of 2147483647 bytes", reply98(1, column(96, 2147483647, "A")), TTC_PROTOCOL_ERROR},
      {"RAW of 32768 bytes", reply98(1, column(23, 32768, "A")), TTC_PROTOCOL_ERROR},
      {"NUMBER of -1 bytes", reply98(1, column(2, -1, "A")), TTC_PROTOCOL_ERROR},
      {"second column of -2147483648 bytes",
       reply98(2, concat({column(1, 5, "A"), column(12, -2147483647 - 1, "B")})),
       TTC_PROTOCOL_ERROR},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    d.s.errors.clearErrors();
    EXPECT_NE(d.describe(row.reply, "select a from t"), TTC_SUCCESS);
    EXPECT_EQ(d.owner.newestCode(), row.pushed);
    EXPECT_FALSE(d.columns.described());
  }
  // The longest byte columns and columns without room are described.
  ASSERT_EQ(d.describe(reply98(4, concat({column(1, 32767, "A"), column(96, 32767, "B"),
                                          column(23, 32767, "C"), column(96, 0, "D")})),
                       "select 1"),
            TTC_SUCCESS)
      << d.owner.newestText();
  EXPECT_EQ(d.columns.at(3)->maxLength, 32767);
  EXPECT_EQ(d.columns.at(4)->maxLength, 0);
  // A name of exactly the limit is accepted.
  ASSERT_EQ(d.describe(reply98(1, column(1, 5, std::string(4096, 'N'))), "select 1"), TTC_SUCCESS)
      << d.owner.newestText();
  EXPECT_EQ(d.columns.at(1)->nameLength, 4096u);
}

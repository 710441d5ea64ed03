// Corrupted replies of the describe, fetch, LOB read and execute calls, served from memory: for
// each, the reply cut at every tenth of its length and every byte of it set to 0, 0x7F, 0x80,
// 0xFF and one above and below its value (which makes every length field and count too large,
// zero, negative or off by one). Whatever the bytes, a call answers an error with a record on
// the stack or a success with the result's shape intact (the rows, the LOB's bytes, the
// columns that the reply carries), a cut reply gives the connection up, nothing is written
// outside the buffers the call was given, and the statement and the session free cleanly. The
// AddressSanitizer build runs this table too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tns_loopback.h"
#include "ttc_lob.h"
#include "ttc_memory_pipe.h"
#include "ttc_statement.h"
#include "ttc_statement_fixture.h"
#include "ttc_wire_helpers.h"

namespace {

using sttest::cat;
using tnstest::Bytes;
using ttctest::sb;
using ttctest::var;

constexpr std::uint8_t kGuard = 0xEE;
// What a call answers for a success whose result the reply cannot have given.
constexpr TTCStatus kFalseSuccess = -99;

// What one run of a scenario observed.
struct Outcome {
  TTCStatus status = 0;
  bool recorded = false;     // a record is on the stack
  bool lost = false;         // the session gave the connection up
  bool guardsIntact = true;  // nothing written outside the call's buffers
};

// One call whose reply is corrupted: the replies before it, the reply itself, those after it,
// and the call, which runs on a statement of a session over the memory pipe and reports
// whether its buffers' guards held.
struct Scenario {
  const char* name;
  std::vector<Bytes> before;
  Bytes reply;  // whole TNS packets
  std::vector<Bytes> after;
  std::function<TTCStatus(TTCServer&, TTCStatement&, bool* guardsIntact)> call;
};

Bytes packets(const std::vector<Bytes>& replies) {
  Bytes all;
  for (const Bytes& reply : replies) {
    const Bytes packet = tnstest::dataPacket(reply);
    all.insert(all.end(), packet.begin(), packet.end());
  }
  return all;
}

Outcome runOn(const Scenario& scenario, const Bytes& reply, bool withAfter) {
  Bytes stream = packets(scenario.before);
  stream.insert(stream.end(), reply.begin(), reply.end());
  if (withAfter) {
    const Bytes rest = packets(scenario.after);
    stream.insert(stream.end(), rest.begin(), rest.end());
  }
  Outcome out;
  TTCErrorHandler errors{nullptr};
  TTCMemoryPipe pipe(stream);
  {
    TTCServer server(&errors);
    EXPECT_EQ(server.attachPipe(&pipe), TTC_SUCCESS);
    {
      TTCStatement statement;
      out.status = scenario.call(server, statement, &out.guardsIntact);
      out.recorded = errors.getError() != nullptr;
      out.lost = server.linkLost();
      statement.closeCursor();
    }
    server.detach();
  }
  return out;
}

// The byte values each position of the reply takes in turn.
std::vector<std::uint8_t> mutationsOf(std::uint8_t b) {
  return {
      0x00, 0x7F, 0x80, 0xFF, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b - 1)};
}

void runTable(const Scenario& scenario) {
  SCOPED_TRACE(scenario.name);
  // The reply as it stands succeeds: the scenario is sound.
  const Outcome sound = runOn(scenario, scenario.reply, true);
  ASSERT_EQ(sound.status, TTC_SUCCESS) << "the uncorrupted reply";
  ASSERT_TRUE(sound.guardsIntact);

  // Cut at every tenth: the call fails with a record and the connection is given up.
  for (int tenth = 0; tenth < 10; ++tenth) {
    SCOPED_TRACE(testing::Message() << "cut at " << tenth << "/10");
    const std::size_t keep = scenario.reply.size() * tenth / 10;
    const Outcome cut =
        runOn(scenario, Bytes(scenario.reply.begin(), scenario.reply.begin() + keep), false);
    EXPECT_NE(cut.status, TTC_SUCCESS);
    EXPECT_TRUE(cut.recorded);
    EXPECT_TRUE(cut.lost);
    EXPECT_TRUE(cut.guardsIntact);
  }

  // Every byte of the reply, its packet header included, set to each value.
  int failures = 0;
  for (std::size_t at = 0; at < scenario.reply.size(); ++at) {
    for (std::uint8_t value : mutationsOf(scenario.reply[at])) {
      if (value == scenario.reply[at]) continue;
      Bytes corrupted = scenario.reply;
      corrupted[at] = value;
      const Outcome o = runOn(scenario, corrupted, true);
      const bool sound = o.status == TTC_SUCCESS || o.status == TTC_NO_DATA ||
                         (o.status != kFalseSuccess && o.recorded);
      if (!sound || !o.guardsIntact) {
        ADD_FAILURE() << "byte " << at << " set to " << int{value} << ": status " << o.status
                      << (o.recorded ? "" : ", no record")
                      << (o.guardsIntact ? "" : ", a guard overwritten");
        if (++failures == 10) return;
      }
    }
  }
}

// ---- The scenarios ----

// One column record of a describe reply (call 98).
Bytes column(std::uint8_t type, std::int32_t maxLength, const std::string& name) {
  return cat({{type, 1, 0},
              sb(0),
              sb(maxLength),
              sb(0),
              sb(0),
              {0},
              sb(0),
              sb(31),
              {1, 1, 0},
              var(static_cast<std::uint32_t>(name.size())),
              {static_cast<std::uint8_t>(name.size())},
              ttctest::text(name),
              {0, 0}});
}

Bytes rowHeader(std::uint8_t rows) { return {6, 0, 1, 1, 0, 1, rows, 0}; }
Bytes textValue(const std::string& s) {
  return cat({{static_cast<std::uint8_t>(s.size())}, ttctest::text(s), {0}});
}

TEST(TtcCorruption, DescribeReplies) {
  const std::string sql = "select ename, sal, hiredate from emp";
  runTable({"describe",
            {sttest::kOpenReply},
            ttctest::dataPackets(cat({{8},
                                      var(3),
                                      column(1, 10, "ENAME"),
                                      column(2, 22, "SAL"),
                                      column(12, 7, "HIREDATE"),
                                      ttctest::statusMessage()})),
            {sttest::kEndOfCall},
            [sql](TTCServer& server, TTCStatement& s, bool*) {
              TTCStatus status = s.openCursor(&server);
              if (status == TTC_SUCCESS) {
                status = s.prepare(sql.c_str(), static_cast<std::uint32_t>(sql.size()));
              }
              if (status == TTC_SUCCESS) {
                status = s.describe(sql.c_str(), static_cast<std::uint32_t>(sql.size()));
              }
              if (status == TTC_SUCCESS && s.getColumnCount() != 3) status = kFalseSuccess;
              return status;
            }});
}

TEST(TtcCorruption, FetchReplies) {
  // Two rows of a VARCHAR2 of 4 bytes and an INTEGER, each array with a guard element.
  runTable({"fetch",
            {},
            tnstest::dataPacket(cat({rowHeader(2),
                                     {7},
                                     textValue("abcd"),
                                     sttest::numberValue(1),
                                     {7},
                                     textValue("xy"),
                                     sttest::numberValue(2),
                                     sttest::status(2)})),
            {sttest::kEndOfCall},
            [](TTCServer& server, TTCStatement& s, bool* guardsIntact) {
              TTCStatus status = s.attachServer(&server);
              if (status != TTC_SUCCESS) return status;
              s.receiveCursor(&s, 1);
              char names[3][4];
              std::memset(names, kGuard, sizeof names);
              std::uint16_t lengths[3] = {0, 0, 0xEEEE};
              std::int16_t indicators[3] = {0, 0, -2};
              std::int32_t ids[3] = {-7, -7, -7};
              TTCDefine* name = nullptr;
              TTCDefine* id = nullptr;
              status = s.defineByPos(&name, 1, names, 4, TTC_TYPE_VARCHAR2, 31, 1, indicators,
                                     lengths, nullptr);
              if (status == TTC_SUCCESS) {
                status = s.defineByPos(&id, 2, ids, 4, TTC_TYPE_INTEGER, 0, 0, nullptr, nullptr,
                                       nullptr);
              }
              if (status == TTC_SUCCESS) status = s.fetch(2, 0);
              // Both rows arrived whatever their values say: no other count is a success.
              if ((status == TTC_SUCCESS || status == TTC_NO_DATA) && s.rowCount != 2) {
                status = kFalseSuccess;
              }
              for (char c : names[2]) *guardsIntact &= static_cast<std::uint8_t>(c) == kGuard;
              *guardsIntact &= lengths[2] == 0xEEEE && indicators[2] == -2 && ids[2] == -7;
              return status;
            }});
}

TEST(TtcCorruption, LobReadReplies) {
  Bytes locator(86, 0);
  const std::uint8_t header[] = {0x00, 0x54, 0x00, 0x00, 0x00, 0x18};
  std::memcpy(locator.data(), header, sizeof header);
  const Bytes directions = {11, 0, 1, 4, 0, 0, 0, 0x20, 0x30, 0x20, 0x10};
  runTable({"LOB read",
            {sttest::kOpenReply, sttest::kOpenReply, directions},
            tnstest::dataPacket(cat({{7},
                                     sttest::numberValue(8),
                                     {8},
                                     ttctest::text("ABCDEFGH"),
                                     {0},
                                     {8, 0},
                                     sttest::status(1)})),
            {sttest::kEndOfCall, sttest::kEndOfCall},
            [](TTCServer& server, TTCStatement& s, bool* guardsIntact) {
              TTCStatus status = s.openCursor(&server);
              if (status != TTC_SUCCESS) return status;
              TTCLob lob(&s);
              if (lob.setAttribute(nullptr, 0, TTCLob::ATTR_EMPTY_LOCATOR) != TTC_SUCCESS) {
                return TTC_FAILED;
              }
              lob.setType(TTC_TYPE_BLOB);
              std::uint8_t buffer[12];
              std::memset(buffer, kGuard, sizeof buffer);
              std::uint32_t count = 0;
              status = s.lobRead(&lob, &count, 1, buffer, 8);
              if (status == TTC_SUCCESS && (count != 8 || s.lastLobBytes() != 8)) {
                status = kFalseSuccess;
              }
              for (std::size_t i = 8; i < sizeof buffer; ++i) *guardsIntact &= buffer[i] == kGuard;
              return status;
            }});
}

TEST(TtcCorruption, ExecuteRepliesWithOutBinds) {
  runTable(
      {"execute",
       {sttest::kOpenReply},
       tnstest::dataPacket(cat(
           {{11, 0, 1, 1, 0, 0, 0, 0x10}, {7}, sttest::numberValue(7), {8, 0}, sttest::status(1)})),
       {sttest::kEndOfCall},
       [](TTCServer& server, TTCStatement& s, bool* guardsIntact) {
         TTCStatus status = s.openCursor(&server);
         if (status != TTC_SUCCESS) return status;
         const std::string block = "begin P(:b); end;";
         status = s.prepare(block.c_str(), static_cast<std::uint32_t>(block.size()));
         if (status != TTC_SUCCESS) return status;
         s.setPlsql(true);
         std::int32_t values[2] = {-7, -7};
         TTCBind* slot = nullptr;
         status = s.bindByPos(&slot, 1, values, 4, TTC_TYPE_INTEGER, nullptr, nullptr, nullptr);
         if (status == TTC_SUCCESS) status = s.execute(1, 0);
         *guardsIntact &= values[1] == -7;
         return status;
       }});
}

}  // namespace

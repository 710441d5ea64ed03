// Corrupted replies of the prepare (the describe), fetch, TEXT read and execute requests: for each,
// the reply cut at every tenth of its length and every byte of it set to 0, 0x7F, 0x80, 0xFF and
// one above and below its value (which makes every length field and count too large, zero,
// negative or off by one). Whatever the bytes, a request answers an error with a record or a
// success with the result's shape intact, the value buffers (each exactly the size its column
// asks for, so that the AddressSanitizer build sees a write beyond it) are never overrun, and
// the statement and the session free cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sqli_statement_fixture.h"
#include "sqli_values.h"

using namespace sqlitest;

namespace {

// What a request answers for a success whose result the reply cannot have given.
constexpr SQLIStatus kFalseSuccess = -99;

// An INTEGER and a CHAR(4).
const std::vector<ColumnRecord> kIntChar = {{"a", 0, SQLI_INTEGER, 4}, {"b", 4, SQLI_CHAR, 4}};

Bytes row(std::int32_t a, const std::string& b) { return concat({be32(a), text(b)}); }

// The replies before the corrupted one, the corrupted one, and the request that reads it on a
// logged-on session (after the earlier requests, which read the replies before it).
struct Scenario {
  const char* name;
  std::vector<Bytes> before;
  Bytes reply;
  std::function<SQLIStatus(SQLIClientAPI&, SQLICMDStatement&)> request;
};

struct Outcome {
  SQLIStatus status = 0;
  bool recorded = false;
};

Outcome runOn(const Scenario& scenario, const Bytes& reply) {
  Outcome out;
  ScriptedPipe pipe;
  {
    SQLIClientAPI session(&pipe);
    logOnOver(pipe, session);
    session.errorHandler()->clear();
    for (const Bytes& earlier : scenario.before) pipe.deliver(earlier);
    if (!reply.empty()) pipe.deliver(reply);  // nothing of it: the stream ends before it
    SQLICMDStatement stmt;
    out.status = scenario.request(session, stmt);
    out.recorded = !errorMessages(session).empty();
    session.releaseStatement(&stmt);
  }
  return out;
}

std::vector<std::uint8_t> mutationsOf(std::uint8_t b) {
  return {
      0x00, 0x7F, 0x80, 0xFF, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b - 1)};
}

void runTable(const Scenario& scenario) {
  SCOPED_TRACE(scenario.name);
  ASSERT_EQ(runOn(scenario, scenario.reply).status, SQLI_SUCCESS) << "the uncorrupted reply";
  for (int tenth = 0; tenth < 10; ++tenth) {
    SCOPED_TRACE(testing::Message() << "cut at " << tenth << "/10");
    const std::size_t keep = scenario.reply.size() * tenth / 10;
    const Outcome cut =
        runOn(scenario, Bytes(scenario.reply.begin(), scenario.reply.begin() + keep));
    EXPECT_NE(cut.status, SQLI_SUCCESS);
    EXPECT_NE(cut.status, kFalseSuccess);
    EXPECT_TRUE(cut.recorded);
  }
  int failures = 0;
  for (std::size_t at = 0; at < scenario.reply.size(); ++at) {
    for (std::uint8_t value : mutationsOf(scenario.reply[at])) {
      if (value == scenario.reply[at]) continue;
      Bytes corrupted = scenario.reply;
      corrupted[at] = value;
      const Outcome o = runOn(scenario, corrupted);
      const bool sound = o.status == SQLI_SUCCESS || o.status == SQLI_NO_DATA ||
                         (o.status != kFalseSuccess && o.recorded);
      if (!sound) {
        ADD_FAILURE() << "byte " << at << " set to " << int{value} << ": status " << o.status
                      << (o.recorded ? "" : ", no record");
        if (++failures == 10) return;
      }
    }
  }
}

SQLIStatus prepare(SQLIClientAPI& session, SQLICMDStatement& stmt) {
  return session.prepare(&stmt, "select a, b from t", 0);
}

TEST(SqliCorruption, PrepareReplies) {
  runTable({"prepare", {}, prepareReply(kIntChar, 2), [](SQLIClientAPI& s, SQLICMDStatement& st) {
              const SQLIStatus status = prepare(s, st);
              if (status != SQLI_SUCCESS) return status;
              const SQLIDescribeInfo* info = s.getDescribeInfo(&st);
              return info != nullptr && info->count == 2 ? status : kFalseSuccess;
            }});
}

TEST(SqliCorruption, FetchReplies) {
  runTable({"fetch",
            {prepareReply(kIntChar, 2), endReply()},
            concat({tupleReply(row(1, "one "), 1), tupleReply(row(2, "two "), 2), doneReply(2),
                    costReply(2, 1), endReply()}),
            [](SQLIClientAPI& s, SQLICMDStatement& st) {
              SQLIStatus status = prepare(s, st);
              if (status != SQLI_SUCCESS) return kFalseSuccess;
              ColumnBuffers buffers(*s.getDescribeInfo(&st));
              status = s.openCursor(&st);
              if (status != SQLI_SUCCESS) return kFalseSuccess;
              for (int i = 0; i < 2 && status == SQLI_SUCCESS; ++i) status = s.fetch(&st);
              return status;
            }});
}

TEST(SqliCorruption, TextReadReplies) {
  // A TEXT value of 10 bytes read into a buffer of 8: the piece, the last (empty) piece, the end.
  runTable({"TEXT read",
            {prepareReply({{"t", 0, SQLI_TEXT, 56}}, 2)},
            concat({be16(39), be16(10), text("0123456789"), be16(39), be16(0), be16(12)}),
            [](SQLIClientAPI& s, SQLICMDStatement& st) {
              if (s.prepare(&st, "select t from docs", 0) != SQLI_SUCCESS) return kFalseSuccess;
              const Bytes descriptor(56, 7);
              std::vector<std::uint8_t> buffer(8);
              std::uint32_t total = 0;
              const SQLIStatus status =
                  s.fetchBlob(&st, descriptor.data(), buffer.data(), 8, &total);
              if (status == SQLI_SUCCESS && total != 8) return kFalseSuccess;
              return status;
            }});
}

TEST(SqliCorruption, ExecuteReplies) {
  runTable({"execute",
            {prepareReply({}, 3, 5)},
            concat({doneReply(5), costReply(5, 1), endReply()}),
            [](SQLIClientAPI& s, SQLICMDStatement& st) {
              SQLIStatus status = s.prepare(&st, "delete from t", 0);
              if (status != SQLI_SUCCESS) return kFalseSuccess;
              // The row count is the server's word: any value of it is a result.
              return s.execute(&st, false);
            }});
}

}  // namespace

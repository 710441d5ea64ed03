// Pieces of the statement tests: a session logged on over a scripted pipe, and the server's
// statement replies written by hand from their layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqli_describe_fixture.h"
#include "sqli_session_fixture.h"
#include "sqli_statement.h"

namespace sqlitest {

inline Bytes endReply() { return be16(12); }
// 15: short 0, int rows, two ints.
inline Bytes doneReply(std::int32_t rows) {
  return concat({be16(15), be16(0), be32(rows), be32(0), be32(0)});
}
// 55: int estimated rows, int cost.
inline Bytes costReply(std::int32_t rows, std::int32_t cost) {
  return concat({be16(55), be32(rows), be32(cost)});
}
// 99: event, levels after and before.
inline Bytes transactionReply() { return concat({be16(99), be16(1), be16(1), be16(0)}); }
// 94: a short and a long.
inline Bytes extraReply() { return concat({be16(94), be16(3), be32(0), be32(9)}); }
// 14: short row number, int length, the bytes and a pad.
inline Bytes tupleReply(const Bytes& data, std::int16_t number = 1) {
  Bytes b = concat({be16(14), be16(number), be32(static_cast<std::int64_t>(data.size())), data});
  if (data.size() % 2 != 0) b.push_back(0);
  return b;
}

// The reply to a prepare: 8 and the describe, 15, 55, 12.
inline Bytes prepareReply(const std::vector<ColumnRecord>& columns, std::int16_t id,
                          std::int16_t statementType = 1) {
  return concat({be16(8), describeReply(columns, 0, statementType, id), doneReply(0),
                 costReply(1, 1), endReply()});
}

// The prepare request of `sql` with `markers` parameter markers.
inline Bytes prepareRequest(const std::string& sql, std::int16_t markers = 0) {
  return concat({be16(2), be16(markers), padded(sql), be16(22), be16(49), be16(12)});
}

// Logs `session` on over `pipe` with `banner` and login capability `capability` (3: an ANSI
// database), and forgets what the logon wrote.
inline void logOnOver(ScriptedPipe& pipe, SQLIClientAPI& session,
                      const std::string& banner = kBanner, std::int32_t capability = 1) {
  pipe.deliver(loginReply(banner, 0, capability));
  pipe.deliver(probeReply(kOneBig));
  pipe.deliver(endReply());
  pipe.deliver(endReply());
  ASSERT_EQ(session.connect("dbhost", "1526", "ol_srv", "stores", "alice", "x"), SQLI_SUCCESS);
  ASSERT_TRUE(pipe.exhausted());
  pipe.writes.clear();
}

// A session logged on over a scripted pipe, and a statement of it.
struct StatementTest : ::testing::Test {
  ScriptedPipe pipe;
  SQLIClientAPI session{&pipe};
  SQLICMDStatement stmt;

  void logOn(const std::string& banner = kBanner, std::int32_t capability = 1) {
    logOnOver(pipe, session, banner, capability);
    pipe.closes = 0;
    session.errorHandler()->clear();
  }
  void SetUp() override { logOn(); }

  // Prepares `sql` answered by a describe of `columns` as statement `id`; the request and its
  // reply are asserted and forgotten.
  void prepared(const std::string& sql, const std::vector<ColumnRecord>& columns,
                std::int16_t id = 2, std::int16_t statementType = 1, std::int16_t markers = 0) {
    pipe.deliver(prepareReply(columns, id, statementType));
    ASSERT_EQ(session.prepare(&stmt, sql.c_str(), markers), SQLI_SUCCESS);
    ASSERT_EQ(pipe.written(), prepareRequest(sql, markers));
    ASSERT_TRUE(pipe.exhausted());
    pipe.writes.clear();
  }

  // The bytes of every write since the last call, and forgets them.
  Bytes takeWritten() {
    Bytes all = pipe.written();
    pipe.writes.clear();
    return all;
  }

  std::vector<std::uint32_t> errors() { return errorMessages(session); }
  void clearErrors() { session.errorHandler()->clear(); }
};

}  // namespace sqlitest

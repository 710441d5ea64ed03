// Describe replies built from their layout, for the tests of the describe reader and the tuple
// decoder: per column its name offset, start, type, extended id, owner and extended type name,
// two unused shorts, source type and encoded length; then the name table and its pad byte.
#pragma once

#include <string>
#include <vector>

#include "sqli_describe.h"
#include "sqli_test_pipe.h"

namespace sqlitest {

struct ColumnRecord {
  std::string name;
  std::int32_t start;
  std::uint16_t type;
  std::int32_t length;
  std::int32_t extendedId = 0;
  std::string owner = "";
  std::string extendedName = "";
  std::int32_t sourceType = 0;
};

// The reply after code 8. Name offsets follow the names, each name with a NUL after it.
inline Bytes describeReply(const std::vector<ColumnRecord>& columns, std::int16_t tupleSize = 99,
                           std::int16_t statementType = 2, std::int16_t statementId = 7) {
  std::string table;
  Bytes records;
  for (const ColumnRecord& c : columns) {
    records = concat({records, be16(static_cast<std::int32_t>(table.size())), be32(c.start),
                      be16(c.type), be32(c.extendedId), padded(c.owner), padded(c.extendedName),
                      be16(0), be16(0), be32(c.sourceType), be32(c.length)});
    table += c.name;
    table.push_back('\0');
  }
  Bytes reply = concat({be16(statementType), be16(statementId), be32(1234), be16(tupleSize),
                        be16(static_cast<std::int32_t>(columns.size())),
                        be16(static_cast<std::int32_t>(table.size())), records, text(table)});
  if (table.size() % 2 != 0) reply.push_back(0);
  return reply;
}

// Reads `reply` as a describe through a message buffer fed in pieces ending at `ends`.
inline SQLIStatus readDescribe(const Bytes& reply, SQLIDescribe* d,
                               const std::vector<std::size_t>& ends = {},
                               std::uint32_t bufferSize = SQLICommunication::INITIAL_SIZE) {
  ScriptedPipe pipe;
  SQLICommunication c;
  EXPECT_EQ(c.init(bufferSize), SQLI_SUCCESS);
  c.setPipe(&pipe);
  pipe.deliverSplit(reply, ends);
  const SQLIStatus status = sqliReadDescribe(c, d);
  if (status == SQLI_SUCCESS) {
    EXPECT_TRUE(pipe.exhausted());
  }
  return status;
}

// Value and indicator buffers for every column of a description, sized by sqliValueSize and
// filled with 0xEE so that untouched bytes show.
struct ColumnBuffers {
  std::vector<Bytes> values;
  std::vector<std::int16_t> indicators;
  explicit ColumnBuffers(SQLIDescribeInfo& info)
      : values(static_cast<std::size_t>(info.count)), indicators(values.size(), 77) {
    for (std::int16_t i = 0; i < info.count; ++i) {
      SQLIColumnInfo& c = info.columns[i];
      values[i].assign(sqliValueSize(c), 0xEE);
      c.data = values[i].data();
      c.dataSize = static_cast<std::uint32_t>(values[i].size());
      c.indicator = &indicators[i];
    }
  }
};

}  // namespace sqlitest

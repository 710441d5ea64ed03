#include "sqli_xid.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sqli_test_pipe.h"

using namespace sqlitest;

namespace {

XID makeXid(long formatId, long gtrid, long bqual) {
  XID xid{};
  xid.formatID = formatId;
  xid.gtrid_length = gtrid;
  xid.bqual_length = bqual;
  for (int i = 0; i < XIDDATASIZE; ++i) xid.data[i] = static_cast<char>(i + 1);
  return xid;
}

// Three 32-bit ints and the 128 data bytes, whatever the width of long.
TEST(XidWire, ThreeIntsAndTheData) {
  Bytes data(XIDDATASIZE);
  for (int i = 0; i < XIDDATASIZE; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const struct {
    long formatId, gtrid, bqual;
    Bytes head;
  } cases[] = {
      {0x12345678L, 2, 64, concat({be32(0x12345678), be32(2), be32(64)})},
      {-1L, 0, 0, concat({be32(-1), be32(0), be32(0)})},  // the null XID
      {INT32_MAX, INT32_MIN, 1, concat({be32(INT32_MAX), be32(INT32_MIN), be32(1)})},
  };
  for (const auto& c : cases) {
    SQLICommunication buffer;
    ASSERT_EQ(buffer.init(), SQLI_SUCCESS);
    buffer.startRequest();
    ASSERT_EQ(sqliPutXid(buffer, makeXid(c.formatId, c.gtrid, c.bqual)), SQLI_SUCCESS);
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.end()), concat({c.head, data}));
  }
}

TEST(XidWire, NumbersBeyond32BitsAreRefused) {
  static_assert(sizeof(long) == 8, "the platform's long is 64 bits wide");
  for (const XID& xid :
       {makeXid(1L << 32, 1, 1), makeXid(1, -(1L << 31) - 1, 1), makeXid(1, 1, 1L << 40)}) {
    SQLICommunication buffer;
    ASSERT_EQ(buffer.init(), SQLI_SUCCESS);
    buffer.startRequest();
    EXPECT_EQ(sqliPutXid(buffer, xid), SQLI_FAILED);
    EXPECT_EQ(buffer.end(), 0u);
  }
}

}  // namespace

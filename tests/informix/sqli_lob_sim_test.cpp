// TEXT/BYTE values and smart large objects both ways against the protocol simulator, which
// checks every field of every request: values of 0, 1, 1024, 32000 and 1,000,000 bytes are
// inserted as parameters, fetched, read back whole and in parts, and compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "informix_sim.h"
#include "sqli_describe_fixture.h"
#include "sqli_params_fixture.h"
#include "sqli_session.h"
#include "sqli_session_fixture.h"
#include "sqli_statement.h"

using namespace sqlitest;
using simtest::InformixSim;

namespace {

// The user, server and database names here must match what SetUp passes to connect. Both tables
// are created without rows, so the tests can number their rows from 0.
const char kConfig[] =
    R"json({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
  "databases": [{"name": "stores", "mode": "logged", "seed": [
    "create table docs (id integer, t text)", "create table pics (id integer, b blob)"]}]})json";

// The index of a size is also the id of its row. 0 and 1 are the empty and the odd length, 32000
// fills one write piece, and 1000000 needs 31 full pieces and one of 8000.
const std::size_t kSizes[] = {0, 1, 1024, 32000, 1000000};

// Yields lowercase letters only, so the same bytes can go in as TEXT or as a BLOB. Seed 1 gives b,
// o, b, o and seed 2 gives c, p, c, p. The result depends on the arguments alone, so a test
// rebuilds the expected value instead of keeping it.
Bytes valueOf(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + (seed + i * 13) % 26);
  return b;
}

// Each test gets a simulator and a session of its own, so no rows carry over. The session is
// declared after the simulator and is therefore destroyed before it.
struct LobSim : ::testing::Test {
  InformixSim sim{kConfig};
  SQLIClientAPI session;

  // A fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", "stores", "tester",
                              "secret"),
              SQLI_SUCCESS);
  }
  // The order matters: the simulator logs its exit after the disconnect, and the violations are
  // counted only once that entry is there, so that requests up to the last are covered. A
  // violation prints the whole log.
  void TearDown() override {
    EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
    EXPECT_TRUE(sim.waitLog("exit"));
    EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
    EXPECT_TRUE(errorMessages(session).empty());
  }

  // Inserts (id, value) through a prepared INSERT with the value as the second parameter.
  void insert(const char* sql, std::int32_t id, const Bytes& value, bool asText) {
    SQLICMDStatement stmt;
    ASSERT_EQ(session.prepare(&stmt, sql, 2), SQLI_SUCCESS);
    ParamList params;
    params.integer(id);
    // Only the parameter's declared type differs between the two branches; the bytes are the same.
    if (asText) {
      params.text(std::string(value.begin(), value.end()));
    } else {
      params.blob(value);
    }
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_EQ(session.executeWithParams(&stmt, params.info(), false), SQLI_SUCCESS)
        << errorMessages(session).size();
    EXPECT_EQ(stmt.rowCount(), 1);
    ASSERT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
  }
};

// All rows go in first and come back through one cursor. The order by id makes row i the value of
// kSizes[i].
TEST_F(LobSim, TextValuesGoInAndComeBackWhole) {
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    insert("insert into docs values (?, ?)", static_cast<std::int32_t>(i), valueOf(kSizes[i], 1),
           true);
  }
  SQLICMDStatement stmt;
  ASSERT_EQ(session.prepare(&stmt, "select id, t from docs order by id", 0), SQLI_SUCCESS);
  // Column 1 of these buffers is what fetchBlob takes as the value's descriptor; the text itself
  // arrives only through fetchBlob.
  ColumnBuffers b(*session.getDescribeInfo(&stmt));
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    SCOPED_TRACE(kSizes[i]);
    ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
    const Bytes expected = valueOf(kSizes[i], 1);
    // The whole value, with a guard byte behind it.
    Bytes buffer(kSizes[i] + 1, 0xEE);
    std::uint32_t total = 0;
    ASSERT_EQ(session.fetchBlob(&stmt, b.values[1].data(), buffer.data(),
                                static_cast<std::uint32_t>(kSizes[i]), &total),
              SQLI_SUCCESS);
    EXPECT_EQ(total, kSizes[i]);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    // The last element is index kSizes[i], one past the length passed in. For the empty value it
    // is the only byte of the buffer.
    EXPECT_EQ(buffer.back(), 0xEE);
    // One byte short of the value: the rest is read and dropped, and the session stays in step.
    if (kSizes[i] > 0) {
      // The same descriptor is read again without a new fetch. For the value of 1 byte this asks
      // for 0 bytes. The next fetch would fail if any of the dropped rest were still in the
      // stream.
      ASSERT_EQ(session.fetchBlob(&stmt, b.values[1].data(), buffer.data(),
                                  static_cast<std::uint32_t>(kSizes[i] - 1), &total),
                SQLI_SUCCESS);
      // The total is what was stored, not the length of the value: 1023 for the value of 1024.
      EXPECT_EQ(total, kSizes[i] - 1);
    }
  }
  EXPECT_TRUE(sim.waitLog("TEXT/BYTE read of 1000000 bytes"));
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
}

TEST_F(LobSim, SmartLargeObjectsAreWrittenReadInPartsAndReleased) {
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    insert("insert into pics values (?, ?)", static_cast<std::int32_t>(i), valueOf(kSizes[i], 2),
           false);
  }
  EXPECT_TRUE(sim.waitLog("large-object write of descriptor"));
  // Every object made for a parameter is released once its row holds it.
  const std::string log = sim.log();
  int released = 0;
  // Looks at each mention of a large object up to the end of its log line. If the last line has no
  // newline, find gives npos and substr simply runs to the end of the log.
  for (std::size_t at = log.find("large object "); at != std::string::npos;
       at = log.find("large object ", at + 1)) {
    const std::size_t line = log.find('\n', at);
    if (log.substr(at, line - at).find(" released") != std::string::npos) ++released;
  }
  // One release per row, the empty value included, since it gets an object too.
  EXPECT_EQ(released, static_cast<int>(std::size(kSizes))) << log;
  SQLICMDStatement stmt;
  ASSERT_EQ(session.prepare(&stmt, "select id, b from pics order by id", 0), SQLI_SUCCESS);
  ColumnBuffers b(*session.getDescribeInfo(&stmt));
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    SCOPED_TRACE(kSizes[i]);
    ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
    const Bytes expected = valueOf(kSizes[i], 2);
    SQLISmartLob lob;
    // The row holds only the object's locator; opening it yields the descriptor that the reads and
    // the close use.
    ASSERT_EQ(session.openSmartLob(&stmt, b.values[1].data(), &lob), SQLI_SUCCESS);
    // The whole object, then a part at an offset, then the part after it from the position.
    Bytes buffer(kSizes[i] + 1, 0xEE);
    std::uint32_t read = 0;
    std::int32_t total = -1;
    // Offset 0 means from the current position, which is 0 just after the open.
    ASSERT_EQ(session.readSmartLob(&stmt, &lob, 0, 0, buffer.data(),
                                   static_cast<std::uint32_t>(kSizes[i]), &read, &total),
              SQLI_SUCCESS);
    EXPECT_EQ(read, kSizes[i]);
    EXPECT_EQ(total, static_cast<std::int32_t>(kSizes[i]));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer.back(), 0xEE);
    if (kSizes[i] > 12) {
      Bytes part(1036, 0);
      // 1036 is 1024 + 12, so where the object is long enough the last piece has 12 bytes, the
      // same number as the end code.
      ASSERT_EQ(session.readSmartLob(&stmt, &lob, 1, 0, part.data(), 1036, &read, &total),
                SQLI_SUCCESS);
      // For the object of 1024 bytes only 1023 are left after offset 1; the larger ones give all
      // 1036.
      const std::size_t n = std::min<std::size_t>(1036, kSizes[i] - 1);
      EXPECT_EQ(read, n);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n),
                             expected.begin() + 1));
      ASSERT_EQ(session.readSmartLob(&stmt, &lob, 0, 0, part.data(), 12, &read, &total),
                SQLI_SUCCESS);
      // The position is now 1 + n. The object of 1024 bytes is used up there, so 0 bytes come back
      // and the read still succeeds; the larger ones give 12.
      const std::size_t next = std::min<std::size_t>(12, kSizes[i] - 1 - n);
      EXPECT_EQ(read, next);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(next),
                             expected.begin() + 1 + static_cast<std::ptrdiff_t>(n)));
    }
    // Closed before the next row is fetched, as the next object gets a descriptor of its own.
    ASSERT_EQ(session.closeSmartLob(&stmt, lob.descriptor), SQLI_SUCCESS);
  }
  EXPECT_EQ(session.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
}

}  // namespace

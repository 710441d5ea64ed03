#include "sqli_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_resources.h"
#include "memory/ram.h"

namespace {

// A resource library with one text without a marker and one with two.
struct SqliErrorTest : drvtest::FakeResourceTest {
  SqliErrorTest()
      : FakeResourceTest({{10621, 13, "cannot open: "}, {10695, 24, "bad reply (%s1) from %s1"}}) {}
};

// The message numbers of a chain, oldest first, read the way the driver reads it.
std::vector<std::uint32_t> drain(SQLIErrorHandler& handler, std::uint32_t warning) {
  std::vector<std::uint32_t> ids;
  while (SQLIErrorRecord* oldest = handler.last(warning)) {
    ids.push_back(oldest->messageId());
    EXPECT_EQ(handler.removeLast(warning), 1);
  }
  EXPECT_EQ(handler.first(warning), nullptr);
  return ids;
}

}  // namespace

TEST(SqliErrorRecord, NativeCodes) {
  const struct {
    std::uint32_t messageId;
    std::int16_t nativeCode;
  } table[] = {
      {sqliServerMessage(-201), -201},
      {10621, -21},
      {10695, -95},
      {10699, -99},
      {11409, -809},
      {10600, 0},
      {10601, -1},
      {32099, -21499},
      {32100, 0},
      {sqliServerMessage(100), 0},
      {0, 0},
  };
  for (const auto& row : table) {
    SQLIErrorRecord record(row.messageId, 0, nullptr, 0);
    EXPECT_EQ(record.nativeCode(), row.nativeCode) << row.messageId;
  }
  EXPECT_EQ(sqliServerMessage(-201), 10801u);
}

TEST_F(SqliErrorTest, MessageTexts) {
  const std::string longParameter(5000, 'p');
  const struct {
    std::uint32_t messageId;
    const char* parameter;
    std::string text;
  } table[] = {
      {10621, nullptr, "cannot open: "},
      {10621, "dbhost", "cannot open: "},  // a text without a marker stands as it is
      {10695, "-5", "bad reply (-5) from -5"},
      {10695, nullptr, "bad reply () from "},
      {10695, "%s%n%x", "bad reply (%s%n%x) from %s%n%x"},  // a value, never a format
      // No text in the library: the parameter (a server's own message), else the native code.
      {sqliServerMessage(-206), "The specified table is not in the database.",
       "The specified table is not in the database."},
      {sqliServerMessage(-206), nullptr, "-206"},
      {10600, nullptr, "0"},
      {70000, nullptr, "0"},
      {sqliServerMessage(-206), longParameter.c_str(), std::string(4095, 'p')},
      {10695, longParameter.c_str(), "bad reply (" + std::string(4084, 'p')},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.messageId);
    SQLIErrorRecord record(row.messageId, 0, module, 0);
    ASSERT_EQ(record.setParameter(row.parameter), SQLI_SUCCESS);
    const char* text = record.getMessageText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(record.getMessageText(), text);  // made once, kept with the record
  }
}

TEST_F(SqliErrorTest, ANewParameterMakesANewText) {
  SQLIErrorRecord record(10695, 0, module, 0);
  ASSERT_EQ(record.setParameter("a"), SQLI_SUCCESS);
  EXPECT_STREQ(record.getMessageText(), "bad reply (a) from a");
  ASSERT_EQ(record.setParameter("b"), SQLI_SUCCESS);
  EXPECT_STREQ(record.parameter(), "b");
  EXPECT_STREQ(record.getMessageText(), "bad reply (b) from b");
  ASSERT_EQ(record.setParameter(nullptr), SQLI_SUCCESS);
  EXPECT_EQ(record.parameter(), nullptr);

  ramTestFailNth(1);
  EXPECT_EQ(record.setParameter("c"), SQLI_NO_MEMORY);
  EXPECT_EQ(record.parameter(), nullptr);
  ramTestFailNth(1);
  EXPECT_EQ(record.getMessageText(), nullptr);
  ramTestFailNth(0);
  EXPECT_STREQ(record.getMessageText(), "bad reply () from ");
}

TEST_F(SqliErrorTest, ChainsAreReadOldestFirst) {
  SQLIErrorHandler handler(module);
  EXPECT_EQ(handler.first(0), nullptr);
  EXPECT_EQ(handler.last(0), nullptr);
  EXPECT_EQ(handler.removeLast(0), 0);
  EXPECT_EQ(handler.removeFirst(1), 0);

  auto* statement = reinterpret_cast<SQLICMDStatement*>(0x1000);
  SQLIErrorRecord* a = handler.add(10621, 0, 0, nullptr);
  SQLIErrorRecord* w = handler.add(10695, 0, 1, nullptr);
  SQLIErrorRecord* b = handler.add(sqliServerMessage(-201), 42, 0, statement);
  SQLIErrorRecord* c = handler.add(10699, 0, 0, nullptr);
  ASSERT_TRUE(a && w && b && c);
  EXPECT_EQ(a->module(), module);
  EXPECT_EQ(b->statement(), statement);
  EXPECT_EQ(b->errorPosition(), 42);
  EXPECT_EQ(b->nativeCode(), -201);
  EXPECT_EQ(a->statement(), nullptr);
  EXPECT_EQ(w->warning(), 1u);
  EXPECT_EQ(c->warning(), 0u);
  EXPECT_EQ(handler.first(0), c);
  EXPECT_EQ(c->next(), b);
  EXPECT_EQ(handler.last(0), a);
  EXPECT_EQ(handler.last(1), w);

  EXPECT_EQ(drain(handler, 0), (std::vector<std::uint32_t>{10621, sqliServerMessage(-201), 10699}));
  EXPECT_EQ(handler.first(1), w);  // the warnings are a chain of their own

  // removeFirst takes the newest; a one-record chain empties.
  handler.add(1, 0, 1, nullptr);
  EXPECT_EQ(handler.removeFirst(1), 1);
  EXPECT_EQ(handler.first(1), w);
  EXPECT_EQ(handler.removeLast(1), 1);
  EXPECT_EQ(handler.first(1), nullptr);
  EXPECT_EQ(handler.removeLast(1), 0);

  handler.add(1, 0, 0, nullptr);
  handler.add(2, 0, 1, nullptr);
  handler.clear();
  EXPECT_EQ(handler.first(0), nullptr);
  EXPECT_EQ(handler.first(1), nullptr);
}

// A record that cannot be allocated still reaches the chain, as the handler's own
// out-of-memory record, and every failure after it is there too.
TEST_F(SqliErrorTest, OutOfMemoryStillReachesTheChain) {
  SQLIErrorHandler handler(module);
  handler.add(10621, 0, 0, nullptr);
  ramTestFailNth(1);
  SQLIErrorRecord* fallback = handler.add(10695, 0, 0, nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->messageId(), 10699u);
  ramTestFailNth(1);
  EXPECT_EQ(handler.add(10695, 0, 1, nullptr), fallback);  // linked once, on the error chain
  ramTestFailNth(0);
  EXPECT_EQ(handler.first(1), nullptr);
  handler.add(sqliServerMessage(-201), 0, 0, nullptr);
  ASSERT_EQ(fallback->setParameter("left over"), SQLI_SUCCESS);
  EXPECT_EQ(drain(handler, 0), (std::vector<std::uint32_t>{10621, 10699, sqliServerMessage(-201)}));

  // Taken off the chain it is emptied and can serve again.
  EXPECT_EQ(fallback->parameter(), nullptr);
  ramTestFailNth(1);
  EXPECT_EQ(handler.add(10695, 0, 0, nullptr), fallback);
  ramTestFailNth(0);
  EXPECT_EQ(handler.first(0), fallback);
  EXPECT_EQ(fallback->next(), nullptr);
  handler.clear();
}

TEST(SqliErrorHandler, RecordsForFailuresWithoutAHandler) {
  SQLIErrorRecord* memory = SQLIErrorHandler::outOfMemoryRecord();
  SQLIErrorRecord* noHandler = SQLIErrorHandler::noHandlerRecord();
  EXPECT_EQ(memory->messageId(), 10699u);
  EXPECT_EQ(noHandler->messageId(), 10698u);
  EXPECT_EQ(noHandler->nativeCode(), -98);
  EXPECT_EQ(SQLIErrorHandler::noHandlerRecord(), noHandler);
  EXPECT_EQ(noHandler->next(), nullptr);
}

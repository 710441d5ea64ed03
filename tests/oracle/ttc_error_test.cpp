#include "ttc_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "fake_resources.h"

namespace {

// A resource library with two texts.
struct TtcErrorTest : drvtest::FakeResourceTest {
  TtcErrorTest() : FakeResourceTest({{10695, 14, "protocol error"}, {10699, 9, "no memory"}}) {}
};

}  // namespace

TEST(TtcMessageNumber, CodeToMessage) {
  const struct {
    TTCStatus code;
    std::uint32_t message;
  } table[] = {
      {0, 0},       {1, 0},        {99, 0},        {100, 0},       {-1, 10695},    {-2, 10706},
      {-3, 10707},  {-4, 10703},   {-5, 10695},    {-6, 10708},    {-10, 10709},   {-11, 10710},
      {-12, 10711}, {-999, 10699}, {-1426, 10713}, {-3113, 10717}, {-3114, 10718}, {-3123, 0},
      {-24200, 0},  {942, 0},      {-7, 0},
  };
  for (const auto& row : table) {
    EXPECT_EQ(ttcMessageNumber(row.code), row.message) << "code " << row.code;
  }
}

TEST_F(TtcErrorTest, TextsFromResourcesLiteralsAndNumbers) {
  TTCErrorHandler handler(module);
  TTCError* e = handler.addError(TTC_PROTOCOL_ERROR, 0);
  EXPECT_EQ(e->messageNumber(), 10695u);
  EXPECT_EQ(e->nativeCode(), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(e->module(), module);
  EXPECT_STREQ(e->getText(), "protocol error");

  // A literal text (a server's refusal) overrides the resource string.
  e = handler.addError(TTC_PROTOCOL_ERROR, 0);
  ASSERT_EQ(e->setText("(ERR=12505)"), TTC_SUCCESS);
  EXPECT_STREQ(e->getText(), "(ERR=12505)");

  // A message without a resource string reads as its native code.
  e = handler.addError(TTC_END_OF_FILE, 0);
  EXPECT_EQ(e->messageNumber(), 10717u);
  EXPECT_STREQ(e->getText(), "-3113");

  // Server errors, no data and success carry no message: without a text, no text at all.
  for (TTCStatus code : {TTC_SUCCESS, TTC_NO_DATA, static_cast<TTCStatus>(942)}) {
    e = handler.addError(code, 0);
    EXPECT_EQ(e->messageNumber(), 0u);
    EXPECT_EQ(e->getText(), nullptr);
  }
  e->setText("ORA-00942: table or view does not exist");
  EXPECT_STREQ(e->getText(), "ORA-00942: table or view does not exist");
  EXPECT_EQ(e->nativeCode(), 942);

  // A replaced message number is looked up when the text is first asked for.
  e = handler.addError(TTC_FAILED, 0);
  e->setMessageNumber(10699);
  EXPECT_STREQ(e->getText(), "no memory");
}

TEST(TtcErrorHandler, StackOrderAndRemoval) {
  TTCErrorHandler handler(nullptr);
  EXPECT_EQ(handler.getError(), nullptr);
  EXPECT_EQ(handler.removeError(), 0);
  handler.addError(-4, 0);
  handler.addError(-5, 17);
  handler.addError(-6, 0);
  std::string order;
  while (TTCError* e = handler.getError()) {
    order += std::to_string(e->nativeCode()) + ":" + std::to_string(e->extraValue()) + " ";
    EXPECT_EQ(handler.removeError(), 1);
  }
  EXPECT_EQ(order, "-6:0 -5:17 -4:0 ");
  EXPECT_EQ(handler.removeError(), 0);

  handler.addError(-1, 0);
  handler.addError(-1, 0);
  EXPECT_EQ(handler.clearErrors(), 1);
  EXPECT_EQ(handler.getError(), nullptr);
}

TEST(TtcErrorHandler, OutOfMemory) {
  TTCErrorHandler handler(nullptr);
  handler.addError(-4, 0);
  ramTestFailNth(1);
  TTCError* e = handler.addError(-5, 0);
  ramTestFailNth(0);
  EXPECT_EQ(e, TTCErrorHandler::outOfMemoryError());
  EXPECT_EQ(e->messageNumber(), 10699u);
  EXPECT_EQ(handler.getError()->nativeCode(), -4);  // the stack is unchanged
  EXPECT_EQ(handler.getError()->older(), nullptr);

  // The fallback can be annotated, and each thread has its own.
  ASSERT_EQ(e->setText("while binding"), TTC_SUCCESS);
  std::thread other(
      [] { EXPECT_EQ(TTCErrorHandler::outOfMemoryError()->getText(), std::string("0")); });
  other.join();
  EXPECT_STREQ(e->getText(), "while binding");
  e->setText(nullptr);

  // A text that cannot be copied or loaded leaves the record without one.
  TTCError* top = handler.getError();
  ramTestFailNth(1);
  EXPECT_EQ(top->setText("x"), TTC_NO_MEMORY);
  ramTestFailNth(1);
  EXPECT_EQ(top->getText(), nullptr);
  ramTestFailNth(0);
  EXPECT_STREQ(top->getText(), "-4");
}

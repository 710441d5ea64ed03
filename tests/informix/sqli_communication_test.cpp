#include "sqli_communication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "memory/ram.h"
#include "sqli_test_pipe.h"

using namespace sqlitest;

namespace {

Bytes written(const SQLICommunication& c) { return Bytes(c.data(), c.data() + c.end()); }

struct CommunicationTest : ::testing::Test {
  ScriptedPipe pipe;
  SQLICommunication c;
  void SetUp() override {
    ASSERT_EQ(c.init(), SQLI_SUCCESS);
    c.setPipe(&pipe);
  }
};

// One reply with every reader and the edge values of each, as a server would send it, and the
// reads that take it apart again.
const Bytes kLongRun = [] {
  Bytes run(45);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(0xB0 + i);
  return run;
}();

const Bytes kEveryPrimitive = concat({
    {0x7F},  // byte
    {0x80, 0x00},
    {0x7F, 0xFF},
    {0xFF, 0xFE},  // shorts -32768, 32767, -2
    {0x80, 0, 0, 0},
    {0x12, 0x34, 0x56, 0x78},                          // ints INT32_MIN, 0x12345678
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},  // long 0x0102030405060708
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // long -1
    kLongRun,                                          // 45 raw bytes
    {0xA1, 0xA2, 0xA3, 0x00},                          // 3 bytes padded
    {0x00, 0x03, 'a', 'b', 'c'},                       // string abc, no pad
    {0x00, 0x03, 'x', 'y', 'z', 0x00},                 // padded string xyz
    {0x00, 0x02, 'p', 'q'},                            // padded string pq
    {0x00, 0x00},                                      // empty string
    {0x00, 0x05, 'l', 'o', 'n', 'g', 's', 0x00},       // longs cut into a 4-byte field
    {0xAA, 0xBB, 0xCC},                                // skipped
    {0x00, 0x0C},                                      // the last short
});

void readEveryPrimitive(SQLICommunication& c) {
  std::uint8_t b = 0;
  std::int16_t s = 0;
  std::int32_t i = 0;
  std::int64_t l = 0;
  ASSERT_EQ(c.getByte(&b), SQLI_SUCCESS);
  EXPECT_EQ(b, 0x7F);
  for (std::int16_t expected : {-32768, 32767, -2}) {
    ASSERT_EQ(c.getShort(&s), SQLI_SUCCESS);
    EXPECT_EQ(s, expected);
  }
  for (std::int32_t expected : {INT32_MIN, 0x12345678}) {
    ASSERT_EQ(c.getInt(&i), SQLI_SUCCESS);
    EXPECT_EQ(i, expected);
  }
  for (std::int64_t expected : {std::int64_t{0x0102030405060708}, std::int64_t{-1}}) {
    ASSERT_EQ(c.getLong(&l), SQLI_SUCCESS);
    EXPECT_EQ(l, expected);
  }
  Bytes run(kLongRun.size());
  ASSERT_EQ(c.getBytes(run.data(), static_cast<std::uint32_t>(run.size())), SQLI_SUCCESS);
  EXPECT_EQ(run, kLongRun);
  std::uint8_t three[3];
  ASSERT_EQ(c.getBytesPadded(three, 3), SQLI_SUCCESS);
  EXPECT_EQ(Bytes(three, three + 3), Bytes({0xA1, 0xA2, 0xA3}));
  char field[16];
  std::int16_t n = 0;
  ASSERT_EQ(c.getString(field, sizeof field, &n), SQLI_SUCCESS);
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(n, 3);
  ASSERT_EQ(c.getStringPadded(field, sizeof field), SQLI_SUCCESS);
  EXPECT_STREQ(field, "xyz");
  ASSERT_EQ(c.getStringPadded(field, sizeof field), SQLI_SUCCESS);
  EXPECT_STREQ(field, "pq");
  ASSERT_EQ(c.getString(field, sizeof field, &n), SQLI_SUCCESS);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(n, 0);
  char small[4];
  ASSERT_EQ(c.getStringPadded(small, sizeof small, &n), SQLI_SUCCESS);
  EXPECT_STREQ(small, "lon");
  EXPECT_EQ(n, 5);
  ASSERT_EQ(c.skip(3), SQLI_SUCCESS);
  ASSERT_EQ(c.getShort(&s), SQLI_SUCCESS);
  EXPECT_EQ(s, 12);
}

}  // namespace

TEST(SqliCommunication, WriterVectors) {
  struct Case {
    const char* name;
    std::function<SQLIStatus(SQLICommunication&)> write;
    Bytes bytes;
  };
  const Case cases[] = {
      {"byte", [](auto& c) { return c.putByte(0xA5); }, {0xA5}},
      {"short", [](auto& c) { return c.putShort(0x1234); }, {0x12, 0x34}},
      {"negative short", [](auto& c) { return c.putShort(-2); }, {0xFF, 0xFE}},
      {"int", [](auto& c) { return c.putInt(0x0A0B0C0D); }, {0x0A, 0x0B, 0x0C, 0x0D}},
      {"int min", [](auto& c) { return c.putInt(INT32_MIN); }, {0x80, 0, 0, 0}},
      {"long",
       [](auto& c) { return c.putLong(0x05060708, 0x01020304); },
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
      {"bytes", [](auto& c) { return c.putBytes("\x01\x00\x02", 3); }, {0x01, 0x00, 0x02}},
      {"no bytes", [](auto& c) { return c.putBytes(nullptr, 0); }, {}},
      {"string abc", [](auto& c) { return c.putString("abc"); }, {0, 3, 'a', 'b', 'c'}},
      {"string empty", [](auto& c) { return c.putString(""); }, {0, 0}},
      {"stringZ ab", [](auto& c) { return c.putStringZ("ab"); }, {0, 3, 'a', 'b', 0}},
      {"stringZ empty", [](auto& c) { return c.putStringZ(""); }, {0, 1, 0}},
      {"padded abc", [](auto& c) { return c.putStringPadded("abc"); }, {0, 3, 'a', 'b', 'c', 0}},
      {"padded ab", [](auto& c) { return c.putStringPadded("ab"); }, {0, 2, 'a', 'b'}},
      {"padded empty", [](auto& c) { return c.putStringPadded(""); }, {0, 0}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SQLICommunication c;
    ASSERT_EQ(c.init(), SQLI_SUCCESS);
    ASSERT_EQ(c.putByte(0xEE), SQLI_SUCCESS);  // the writers append
    ASSERT_EQ(row.write(c), SQLI_SUCCESS);
    EXPECT_EQ(written(c), concat({{0xEE}, row.bytes}));
    EXPECT_EQ(c.position(), c.end());
  }
}

TEST(SqliCommunication, TextTooLongForItsLengthShort) {
  SQLICommunication c;
  ASSERT_EQ(c.init(), SQLI_SUCCESS);
  const std::string longest(0x7FFF, 'x');
  const std::string tooLong(0x8000, 'x');
  EXPECT_EQ(c.putString(tooLong.c_str()), SQLI_FAILED);
  EXPECT_EQ(c.putStringZ(longest.c_str()), SQLI_FAILED);
  EXPECT_EQ(c.end(), 0u);  // nothing of either went out
  EXPECT_EQ(c.putString(longest.c_str()), SQLI_SUCCESS);
  EXPECT_EQ(c.end(), 2u + 0x7FFF);
}

TEST(SqliCommunication, SetPositionOverwritesAndStaysWithinTheMessage) {
  SQLICommunication c;
  ASSERT_EQ(c.init(), SQLI_SUCCESS);
  ASSERT_EQ(c.putShort(0), SQLI_SUCCESS);
  ASSERT_EQ(c.putShort(0x1111), SQLI_SUCCESS);
  c.setPosition(2);
  ASSERT_EQ(c.putShort(-1), SQLI_SUCCESS);  // as the bind block replaces an indicator
  EXPECT_EQ(written(c), Bytes({0, 0, 0xFF, 0xFF}));
  for (std::uint32_t p : {5u, 0x7FFFFFFFu}) {
    c.setPosition(0);
    c.setPosition(p);
    EXPECT_EQ(c.position(), 4u) << p;
  }
  c.startRequest();
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(c.end(), 0u);
}

TEST(SqliCommunication, WritingGrowsByWholeSteps) {
  SQLICommunication c;
  ASSERT_EQ(c.init(16), SQLI_SUCCESS);
  const Bytes twenty(20, 0x5A);
  ASSERT_EQ(c.putBytes(twenty.data(), 20), SQLI_SUCCESS);
  EXPECT_EQ(c.capacity(), 16u + 16384);
  Bytes big(40000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(c.putBytes(big.data(), 40000), SQLI_SUCCESS);
  EXPECT_EQ(c.capacity(), 16u + 16384 + 3 * 16384);  // 40000 rounded up to three steps
  EXPECT_EQ(written(c), concat({twenty, big}));

  // Without init the first writer allocates the initial buffer.
  SQLICommunication fresh;
  ASSERT_EQ(fresh.putShort(7), SQLI_SUCCESS);
  EXPECT_EQ(fresh.capacity(), SQLICommunication::INITIAL_SIZE);
}

TEST(SqliCommunication, OutOfMemoryWhileWriting) {
  SQLICommunication c;
  ramTestFailNth(1);
  EXPECT_EQ(c.init(), SQLI_NO_MEMORY);
  EXPECT_EQ(c.capacity(), 0u);
  ASSERT_EQ(c.init(16), SQLI_SUCCESS);
  ASSERT_EQ(c.putBytes("0123456789abcdef", 16), SQLI_SUCCESS);
  ramTestFailNth(1);
  EXPECT_EQ(c.putShort(0x4142), SQLI_NO_MEMORY);
  ramTestFailNth(0);
  EXPECT_EQ(c.end(), 16u);  // the bytes before the failing one stay written
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()), 16), "0123456789abcdef");
  EXPECT_EQ(c.putShort(0x4142), SQLI_SUCCESS);
  EXPECT_EQ(c.end(), 18u);
}

// The same reply decodes the same however the pipe cuts it: at every offset into two reads,
// and one byte per read; in a buffer of the usual size and in one that must refill and grow.
TEST(SqliCommunication, EveryPrimitiveAcrossRefills) {
  const Bytes& stream = kEveryPrimitive;
  std::vector<std::vector<std::size_t>> deliveries = everySplit(stream);
  std::vector<std::size_t> bytewise;
  for (std::size_t k = 1; k < stream.size(); ++k) bytewise.push_back(k);
  deliveries.push_back(bytewise);
  for (std::uint32_t size : {SQLICommunication::INITIAL_SIZE, 16u}) {
    for (const auto& ends : deliveries) {
      SCOPED_TRACE((ends.size() == 1 ? "split at " + std::to_string(ends[0]) : "bytewise") +
                   ", buffer " + std::to_string(size));
      ScriptedPipe pipe;
      SQLICommunication c;
      ASSERT_EQ(c.init(size), SQLI_SUCCESS);
      c.setPipe(&pipe);
      pipe.deliverSplit(stream, ends);
      readEveryPrimitive(c);
      EXPECT_TRUE(pipe.exhausted());
      EXPECT_EQ(c.readFailure(), SQLI_SUCCESS);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(CommunicationTest, ReadThatFillsTheBufferMakesTheNextOneLarger) {
  ASSERT_EQ(c.init(32), SQLI_SUCCESS);
  Bytes first(32, 0x11);
  Bytes second(100, 0x22);
  pipe.deliver(first);
  pipe.deliver(second);
  Bytes got(132);
  ASSERT_EQ(c.getBytes(got.data(), 132), SQLI_SUCCESS);
  EXPECT_EQ(got, concat({first, second}));
  EXPECT_EQ(c.capacity(), 32u + 16384);
  EXPECT_EQ(pipe.reads, 2u);
}

TEST_F(CommunicationTest, HostileLengthsFailAndStick) {
  // A negative string length: refused, and every later read fails the same way.
  pipe.deliver({0x80, 0x01, 'a', 'b', 0, 12});
  char field[8] = "keep";
  std::int16_t n = 0;
  EXPECT_EQ(c.getString(field, sizeof field, &n), SQLI_FAILED);
  EXPECT_EQ(n, -32767);
  EXPECT_STREQ(field, "keep");
  std::int16_t code = 0;
  EXPECT_EQ(c.getShort(&code), SQLI_FAILED);
  EXPECT_EQ(c.getByte(nullptr), SQLI_FAILED);
  EXPECT_EQ(c.stepBack(1), SQLI_FAILED);
  EXPECT_EQ(c.readFailure(), SQLI_FAILED);

  // The next request starts afresh.
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  EXPECT_EQ(c.readFailure(), SQLI_SUCCESS);
  pipe.deliver({0, 15});
  EXPECT_EQ(c.getShort(&code), SQLI_SUCCESS);
  EXPECT_EQ(code, 15);

  // A length beyond what the server sends ends with the lost connection, never a wait for ever.
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  pipe.deliver({0x7F, 0xFF, 'x'});
  EXPECT_EQ(c.getString(field, sizeof field), SQLI_PIPE_FAILED);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(c.getShort(&code), SQLI_PIPE_FAILED);
}

TEST_F(CommunicationTest, StepBackOnlyOverBytesAtHand) {
  pipe.deliver({0x00});
  pipe.deliver({0x0F, 0x01});
  std::int16_t code = 0;
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);  // its two bytes came in two reads
  ASSERT_EQ(c.stepBack(2), SQLI_SUCCESS);
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
  EXPECT_EQ(code, 15);
  ASSERT_EQ(c.getByte(nullptr), SQLI_SUCCESS);
  EXPECT_EQ(c.stepBack(3), SQLI_SUCCESS);
  EXPECT_EQ(c.stepBack(1), SQLI_FAILED);  // before the start of the reply
  EXPECT_EQ(c.stepBack(SQLICommunication::MAX_STEP_BACK + 1), SQLI_FAILED);
  EXPECT_EQ(c.readFailure(), SQLI_SUCCESS);  // a refused step back is not a read failure
}

TEST_F(CommunicationTest, NoPipe) {
  SQLICommunication lone;
  ASSERT_EQ(lone.init(), SQLI_SUCCESS);
  ASSERT_EQ(lone.putShort(12), SQLI_SUCCESS);
  EXPECT_EQ(lone.flush(true), SQLI_NO_PIPE);
  EXPECT_EQ(lone.end(), 2u);  // nothing was sent
  EXPECT_EQ(lone.getByte(nullptr), SQLI_NO_PIPE);
  EXPECT_EQ(lone.getByte(nullptr), SQLI_NO_PIPE);

  SQLIPipe closed;  // a real pipe that was never opened
  c.setPipe(&closed);
  EXPECT_EQ(c.getByte(nullptr), SQLI_NO_PIPE);
  EXPECT_EQ(c.flush(false), SQLI_PIPE_FAILED);
}

TEST_F(CommunicationTest, PipeFailureMidReplySticks) {
  pipe.deliver({0x00});
  pipe.fail(SQLI_PIPE_FAILED);
  pipe.deliver({0x0F});  // never reached: the reply is not resumed after the failure
  EXPECT_EQ(c.getShort(nullptr), SQLI_PIPE_FAILED);
  EXPECT_EQ(c.getByte(nullptr), SQLI_PIPE_FAILED);
  EXPECT_EQ(pipe.reads, 2u);
}

namespace {

int calls = 0;
std::uintptr_t seenArgument = 0;
int answer = 0;
int cancelAfterTwo(std::uintptr_t argument) {
  seenArgument = argument;
  return ++calls >= 2 ? answer : 0;
}

}  // namespace

TEST_F(CommunicationTest, TimeOutsWaitAgainUnlessTheCallbackCancels) {
  // No callback: every time-out is waited out.
  pipe.fail(SQLI_TIMEOUT);
  pipe.fail(SQLI_TIMEOUT);
  pipe.deliver({0, 15});
  std::int16_t code = 0;
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
  EXPECT_EQ(code, 15);

  // A callback that answers 0 waits again; non-zero abandons the read.
  struct Case {
    int answer;
    SQLIStatus result;
  };
  for (const Case row : {Case{0, SQLI_SUCCESS}, Case{7, SQLI_CANCELLED}}) {
    SCOPED_TRACE(row.answer);
    ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
    calls = 0;
    answer = row.answer;
    c.setCancelCallback(cancelAfterTwo);
    c.setCancelArgument(0xC0FFEE);
    pipe.fail(SQLI_TIMEOUT);
    pipe.fail(SQLI_TIMEOUT);
    pipe.fail(SQLI_TIMEOUT);
    pipe.deliver({0, 15});
    EXPECT_EQ(c.getShort(&code), row.result);
    EXPECT_EQ(seenArgument, 0xC0FFEEu);
    EXPECT_EQ(calls, row.answer == 0 ? 3 : 2);
    if (row.result == SQLI_CANCELLED) {
      EXPECT_EQ(c.getShort(&code), SQLI_CANCELLED);
    }
  }
  c.setCancelCallback(nullptr);
}

TEST_F(CommunicationTest, FlushSendsOneWriteAndStartsANewReply) {
  ASSERT_EQ(c.putShort(35), SQLI_SUCCESS);
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  ASSERT_EQ(c.putShort(40), SQLI_SUCCESS);
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(false, 1), SQLI_SUCCESS);
  ASSERT_EQ(pipe.writes.size(), 2u);
  EXPECT_EQ(pipe.writes[0].bytes, Bytes({0, 35, 0, 12}));
  EXPECT_EQ(pipe.writes[0].urgent, 0);
  EXPECT_EQ(pipe.writes[1].bytes, Bytes({0, 40, 0, 12}));
  EXPECT_EQ(pipe.writes[1].urgent, 1);
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(c.end(), 0u);

  // Bytes left over from an earlier reply are not read as the next one.
  pipe.deliver({0, 99, 0, 1, 0, 2});
  std::int16_t code = 0;
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  pipe.deliver({0, 12});
  ASSERT_EQ(c.flush(true), SQLI_SUCCESS);
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);
  EXPECT_EQ(code, 12);

  pipe.failWrites(SQLI_FAILED);
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  EXPECT_EQ(c.flush(true), SQLI_PIPE_FAILED);
  EXPECT_EQ(c.end(), 0u);
}

// A wipe clears every byte a request wrote since the last wipe: one sent and answered by a
// shorter reply, one given up before it was sent, and one begun again shorter before it was sent.
// The bytes of the buffer that no request reached are left as they were.
TEST_F(CommunicationTest, WipeClearsWhatRequestsWrote) {
  const std::string secret = "Pa55-word";
  enum Way { SentAndAnswered, GivenUp, BegunAgain };
  for (const Way way : {SentAndAnswered, GivenUp, BegunAgain}) {
    SCOPED_TRACE(way);
    ASSERT_EQ(c.init(), SQLI_SUCCESS);
    // A pattern in every byte, so that those a wipe must leave alone are known.
    std::uint8_t* bytes = const_cast<std::uint8_t*>(c.data());
    std::memset(bytes, 0xA5, c.capacity());
    c.startRequest();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(c.putStringZ(secret.c_str()), SQLI_SUCCESS);
    const std::size_t written = 8 * (2 + secret.size() + 1);  // each a length short, text, NUL
    ASSERT_EQ(c.end(), written);
    if (way == SentAndAnswered) {
      pipe.deliver({0, 12});
      ASSERT_EQ(c.flush(true), SQLI_SUCCESS);
    } else if (way == BegunAgain) {
      c.startRequest();
      ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
      ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
    }
    c.wipe();
    const std::string held(reinterpret_cast<const char*>(c.data()), c.capacity());
    EXPECT_EQ(held.find("Pa55"), std::string::npos);
    EXPECT_EQ(held.find_first_not_of('\0'), written);
    EXPECT_EQ(held.find_first_not_of('\xA5', written), std::string::npos);
  }
}

// Bytes a request refers to go in their places, from where they are, in the same write; more
// references than one write carries send what came before them first; a step back stops at the
// last reference, and a new request forgets the references of one that was not sent.
TEST_F(CommunicationTest, ReferencesGoInTheirPlacesInOneWrite) {
  const Bytes big(3000, 0xAB);
  ASSERT_EQ(c.putShort(1), SQLI_SUCCESS);
  ASSERT_EQ(c.putReference("abc", 3), SQLI_SUCCESS);
  ASSERT_EQ(c.putReference(big.data(), 0), SQLI_SUCCESS);  // nothing
  ASSERT_EQ(c.putShort(2), SQLI_SUCCESS);
  ASSERT_EQ(c.putReference(big.data(), static_cast<std::uint32_t>(big.size())), SQLI_SUCCESS);
  ASSERT_EQ(c.putReference("de", 2), SQLI_SUCCESS);
  ASSERT_EQ(c.putByte(9), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  ASSERT_EQ(pipe.writes.size(), 1u);
  Bytes expected = {0, 1, 'a', 'b', 'c', 0, 2};
  expected.insert(expected.end(), big.begin(), big.end());
  expected.insert(expected.end(), {'d', 'e', 9});
  EXPECT_EQ(pipe.writes[0].bytes, expected);
  EXPECT_EQ(c.end(), 0u);

  // One reference more than a write carries.
  pipe.writes.clear();
  Bytes all;
  for (std::uint32_t i = 0; i <= SQLICommunication::MAX_REFERENCES; ++i) {
    ASSERT_EQ(c.putByte(static_cast<std::uint8_t>(i)), SQLI_SUCCESS);
    ASSERT_EQ(c.putReference(big.data() + i, 1), SQLI_SUCCESS);
    all.insert(all.end(), {static_cast<std::uint8_t>(i), 0xAB});
  }
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  ASSERT_EQ(pipe.writes.size(), 2u);
  // The first write ends with the byte written before the reference that did not fit.
  EXPECT_EQ(pipe.writes[0].bytes.size(), 2u * SQLICommunication::MAX_REFERENCES + 1);
  EXPECT_EQ(pipe.written(), all);

  // The position does not go back before a reference; a new request starts without any.
  pipe.writes.clear();
  ASSERT_EQ(c.putShort(7), SQLI_SUCCESS);
  ASSERT_EQ(c.putReference("xy", 2), SQLI_SUCCESS);
  c.setPosition(0);
  ASSERT_EQ(c.putByte(5), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  EXPECT_EQ(pipe.written(), Bytes({0, 7, 'x', 'y', 5}));
  pipe.writes.clear();
  ASSERT_EQ(c.putReference("lost", 4), SQLI_SUCCESS);
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(false), SQLI_SUCCESS);
  EXPECT_EQ(pipe.written(), Bytes({0, 12}));
}

// The first code of the reply: an error reply is decoded and its SQLCODE returned, any other
// code is left for the caller, wherever the pipe cuts the reply.
TEST(SqliCommunication, FirstCodeOfTheReplyAtEverySplit) {
  struct Case {
    const char* name;
    Bytes reply;
    SQLIStatus result;
    std::int16_t position;
    std::string errorText;
    std::int16_t nextShort;  // what the caller reads next
  };
  const Case cases[] = {
      {"error -201", concat({errorReply(-201, 17, "syntax error"), be16(12)}), -201, 17,
       "syntax error", 12},
      {"error with odd text", concat({errorReply(-206, 3, "no table!"), be16(12)}), -206, 3,
       "no table!", 12},
      {"done first", be16(15), 0, 0, "", 15},
      {"end only", be16(12), 0, 0, "", 12},
      // SQLCODE 0 and -937: a short 0 and six bytes more, or the text's length short at once.
      {"-937 with extra",
       concat({be16(13), be16(-937), be16(0), be16(4), be16(0), Bytes(6, 0xEE), padded("extra"),
               be16(12)}),
       -937, 4, "extra", 12},
      {"-937 without extra",
       concat({be16(13), be16(-937), be16(0), be16(4), padded("xa"), be16(12)}), -937, 4, "xa", 12},
      {"0 with odd text",
       concat({be16(13), be16(0), be16(0), be16(0), be16(0), Bytes(6, 0), padded("odd"), be16(15)}),
       0, 0, "odd", 15},
      {"0 without extra, odd text",
       concat({be16(13), be16(0), be16(0), be16(0), padded("abc"), be16(15)}), 0, 0, "abc", 15},
  };
  for (const Case& row : cases) {
    for (const auto& ends : everySplit(row.reply)) {
      SCOPED_TRACE(std::string(row.name) + ", split at " + std::to_string(ends[0]));
      ScriptedPipe pipe;
      SQLICommunication c;
      ASSERT_EQ(c.init(), SQLI_SUCCESS);
      c.setPipe(&pipe);
      pipe.deliverSplit(row.reply, ends);
      ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
      EXPECT_EQ(c.flush(true), row.result);
      EXPECT_EQ(c.errorPosition(), row.position);
      EXPECT_EQ(c.errorText(), row.errorText);
      std::int16_t next = 0;
      EXPECT_EQ(c.getShort(&next), SQLI_SUCCESS);
      EXPECT_EQ(next, row.nextShort);
      EXPECT_TRUE(pipe.exhausted());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(CommunicationTest, ServerErrorTextIsBoundedAndForgottenWithTheNextRequest) {
  // A text longer than the field: its start is kept, all of it is read.
  const std::string longText(5001, 'e');
  pipe.deliver(concat({errorReply(-1213, 9, longText), be16(12)}));
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  EXPECT_EQ(c.flush(true), -1213);
  EXPECT_EQ(std::string(c.errorText()), longText.substr(0, 4095));
  std::int16_t next = 0;
  ASSERT_EQ(c.getShort(&next), SQLI_SUCCESS);
  EXPECT_EQ(next, 12);
  EXPECT_EQ(c.sqlCode(), -1213);

  // The next request carries no trace of it, even when its reply cannot be read.
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  EXPECT_EQ(c.flush(true), SQLI_PIPE_FAILED);
  EXPECT_EQ(c.sqlCode(), 0);
  EXPECT_EQ(c.errorPosition(), 0);
  EXPECT_STREQ(c.errorText(), "");

  // A negative text length is a malformed reply.
  pipe.deliver(concat({be16(13), be16(-201), be16(0), be16(0), be16(-4)}));
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  EXPECT_EQ(c.flush(true), SQLI_FAILED);
}

TEST_F(CommunicationTest, ResetForgetsEverything) {
  pipe.deliver(errorReply(-201, 1, "x"));
  c.startRequest();
  ASSERT_EQ(c.putShort(12), SQLI_SUCCESS);
  ASSERT_EQ(c.flush(true), -201);
  c.reset();
  EXPECT_EQ(c.capacity(), 0u);
  EXPECT_EQ(c.sqlCode(), 0);
  EXPECT_STREQ(c.errorText(), "");
  EXPECT_EQ(c.pipe(), &pipe);  // the pipe stays
  pipe.deliver({0, 12});
  std::int16_t code = 0;
  ASSERT_EQ(c.getShort(&code), SQLI_SUCCESS);  // a read allocates the buffer again
  EXPECT_EQ(code, 12);
}

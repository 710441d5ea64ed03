// TEXT/BYTE reads and smart large objects over a scripted pipe: every request byte, the buffer
// bytes stored and left untouched, and the replies of a hostile server (pieces that are empty,
// of 12 bytes, longer than asked, or that never end the value), after which the session is
// either still in step or has given its connection up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/ram.h"
#include "sqli_lob.h"
#include "sqli_params_fixture.h"
#include "sqli_statement_fixture.h"

using namespace sqlitest;

namespace {

// Fills the buffers before a call. pattern() can produce this value as well, so it is checked only
// in the part that must not have been written.
constexpr std::uint8_t kUntouched = 0xEE;

// The bytes rise by 7 and wrap at 256: seed 1 gives 1, 8, 15. As 7 and 256 share no factor, any
// 256 bytes in a row are all different, so a lost or doubled byte shows up in a comparison.
Bytes pattern(std::size_t n, std::uint8_t seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Does not clamp: from + n must lie within b. n may be 0, which gives an empty result.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// n bytes followed by a zero byte when n is odd.
Bytes withPad(const Bytes& b) {
  // The length in front of a piece does not count the pad: a piece of 5 bytes is sent as the
  // length 5 and then 6 bytes.
  Bytes out = b;
  if (b.size() % 2 != 0) out.push_back(0);
  return out;
}

// ---- requests and replies of the TEXT/BYTE read

const Bytes kDescriptor = pattern(56, 90);

// The request names the statement and the descriptor but not the size of the caller's buffer, so
// the server sends the whole value in any case.
Bytes blobRequest(std::int16_t id) {
  return concat({be16(4), be16(id), be16(38), kDescriptor, be16(12)});
}
// Pieces 39 of at most 1024 bytes, then 39, 0, 12.
Bytes blobReply(const Bytes& value) {
  Bytes reply;
  // 3000 bytes become pieces of 1024, 1024 and 952. An empty value skips the loop and leaves only
  // the closing 39, 0, 12.
  for (std::size_t at = 0; at < value.size(); at += 1024) {
    const Bytes piece = slice(value, at, std::min<std::size_t>(1024, value.size() - at));
    reply =
        concat({reply, be16(39), be16(static_cast<std::int32_t>(piece.size())), withPad(piece)});
  }
  return concat({reply, be16(39), be16(0), be16(12)});
}

// ---- routines

Bytes lookupRequest(const std::string& signature) {
  // A routine is called in two steps: this request looks it up by its signature, and the handle in
  // the reply goes into callRequest.
  return concat({be16(101), padded(signature), be16(0), be16(12)});
}
// Unlike the other replies built here, this one has no end code 12 after it.
Bytes lookupReply(std::int32_t handle) { return concat({be16(101), be32(handle)}); }
// The value's length goes in front of it as four bytes, so locators and create parameters of
// different sizes share this form.
Bytes namedArg(const std::string& name, const Bytes& value) {
  return concat({be16(44), padded(""), padded(name), be16(0), be16(0),
                 be32(static_cast<std::int64_t>(value.size())), value});
}
Bytes integerArg(std::int32_t v) { return concat({be16(2), be16(0), be16(0x0A00), be32(v)}); }
// The args come already encoded, and argc must be their number, because it is sent twice and
// nothing here counts them.
Bytes callRequest(std::int32_t handle, std::int16_t argc, const Bytes& args) {
  return concat(
      {be16(102), be32(handle), be16(argc), be16(0), be16(5), be16(argc), args, be16(12)});
}
// A reply with a single integer: the new descriptor for an open, 0 for a close or a release.
Bytes resultReply(std::int32_t value) {
  return concat({be16(103), be16(1), be16(2), be16(0), be16(0x0A00), be32(value), be16(12)});
}
// The create returns two values, first the locator and then a descriptor that is already open, so
// no open call follows it. The length is fixed at 72, so the locator must have exactly that many
// bytes.
Bytes createReply(const Bytes& locator, std::int32_t fd) {
  return concat({be16(103), be16(2), be16(41), be16(0), be16(0), be16(0), be16(0), be32(72),
                 locator, be16(2), be16(0), be16(0x0A00), be32(fd), be16(12)});
}
// Taken from the library's own defaults, so the expected request follows them if they change.
Bytes createParamsBytes() {
  const std::uint8_t* params = sqliDefaultLobCreateParams();
  return Bytes(params, params + SQLI_LO_CREATE_PARAMS_SIZE);
}
Bytes openCall(std::int32_t handle, const Bytes& locator) {
  return callRequest(handle, 2, concat({namedArg("blob", locator), integerArg(4)}));
}
// The close goes by descriptor, while releaseCall goes by locator; a release can therefore follow
// the close.
Bytes closeCall(std::int32_t handle, std::int32_t fd) {
  return callRequest(handle, 1, integerArg(fd));
}
// The 72 zero bytes stand in the locator's place; the real locator comes back in createReply.
Bytes createCall(std::int32_t handle) {
  return callRequest(handle, 3,
                     concat({namedArg("ifx_lo_spec", createParamsBytes()), integerArg(8),
                             namedArg("blob", Bytes(72, 0))}));
}
Bytes releaseCall(std::int32_t handle, const Bytes& locator) {
  return callRequest(handle, 1, namedArg("blob", locator));
}

// ---- transfers

Bytes readRequest(std::int16_t fd, std::int32_t length, bool offset, std::uint64_t at = 0) {
  // The mode is 2 when an offset follows and 0 when the read goes on from the server's own
  // position. The offset is 64 bits wide and goes high half first: 5 is sent as 0 and then 5.
  Bytes b = concat({be16(97), be16(offset ? 2 : 0), be16(fd), be32(length), be16(1024)});
  if (offset)
    b = concat({b, be16(0x1300), be32(static_cast<std::int64_t>(at >> 32)),
                be32(static_cast<std::int64_t>(at & 0xFFFFFFFF))});
  return concat({b, be16(12)});
}
// 97, a short, the object size, then the pieces as given (each a short and its bytes).
Bytes readReply(std::int32_t size, const std::vector<Bytes>& pieces, const Bytes& end = be16(12)) {
  // These pieces have no code in front, only their length. A length of 12 therefore looks just
  // like the end code 12, and the reader can tell them apart only by counting the bytes still due.
  Bytes b = concat({be16(97), be16(0), be32(size)});
  for (const Bytes& p : pieces) {
    b = concat({b, be16(static_cast<std::int32_t>(p.size())), withPad(p)});
  }
  return concat({b, end});
}
Bytes writeRequest(std::int16_t fd, const Bytes& value) {
  // The whole length goes first, then each piece with its own length. A piece of 31999 bytes is
  // followed by a pad byte that neither length counts.
  Bytes b = concat(
      {be16(97), be16(2), be16(fd), be32(static_cast<std::int64_t>(value.size())), be16(32000)});
  for (std::size_t at = 0; at < value.size(); at += 32000) {
    const Bytes piece = slice(value, at, std::min<std::size_t>(32000, value.size() - at));
    b = concat({b, be16(static_cast<std::int32_t>(piece.size())), withPad(piece)});
  }
  return concat({b, be16(12)});
}
// The count is given by the caller, so a test can have the server report fewer bytes than it was
// sent.
Bytes writeReply(std::int32_t written) {
  return concat({be16(97), be16(0), be32(written), be16(12)});
}

// 72 bytes, the length that the requests and replies state for a locator. Different seeds keep the
// objects of one test apart.
Bytes locatorOf(std::uint8_t seed) { return pattern(72, seed); }

// Holds the two endings that the tests choose from: a connection still usable, or one given up.
struct LobTest : StatementTest {
  // The statement's next request goes out and is answered: it proves the session in step.
  void expectInStep(std::int16_t id = 2) {
    // The caller must have taken the earlier requests with takeWritten and cleared the errors it
    // expected. A reply byte left unread by the previous call would be taken for the start of this
    // answer, and exhausted() shows that nothing remains.
    pipe.deliver(endReply());
    EXPECT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), concat({be16(4), be16(id), be16(11), be16(12)}));
    EXPECT_TRUE(pipe.exhausted());
  }
  // The reply was refused: 10695, and the connection given up.
  void expectGivenUp() {
    // Exactly one message may be posted. The session has no pipe afterwards, so a loop must log on
    // again before its next case.
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
    EXPECT_EQ(pipe.closes, 1);
    EXPECT_EQ(session.pipe(), nullptr);
  }
};

// ---- TEXT and BYTE

TEST_F(LobTest, ATextOrByteValueIsStoredUpToTheBufferAndEveryPieceIsRead) {
  // bufferSize is the length told to fetchBlob; nullBuffer passes no buffer at all, and bytewise
  // has the reply arrive one byte at a time.
  struct Case {
    const char* name;
    std::size_t valueSize;
    std::uint32_t bufferSize;
    bool nullBuffer;
    bool bytewise;
  };
  const Case cases[] = {
      {"3000 bytes into 1000", 3000, 1000, false, false},
      {"an exact fit of one piece", 1024, 1024, false, false},
      {"one byte short", 1025, 1024, false, false},
      {"an odd length, with its pad", 5, 100, false, true},
      {"an empty value", 0, 100, false, false},
      {"a buffer of 0 bytes", 300, 0, false, false},
      {"no buffer at all", 300, 0, true, false},
      {"a million bytes", 1000000, 1000000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepared("select t from docs", {{"t", 0, SQLI_TEXT, 56}});
    const Bytes value = pattern(c.valueSize);
    const Bytes reply = blobReply(value);
    // Arriving byte by byte, the reply has its codes, lengths and pad split across reads, so the
    // reader must put them together itself.
    if (c.bytewise) {
      pipe.deliverBytewise(reply);
    } else {
      pipe.deliver(reply);
    }
    // The extra byte is a guard, and it gives the case of 0 bytes a real pointer, which keeps it
    // apart from the null case.
    Bytes buffer(c.bufferSize + 1, kUntouched);
    // The value 77 shows that both counts are set by the call, also when the result is 0.
    std::uint32_t total = 77;
    std::uint32_t whole = 77;
    ASSERT_EQ(session.fetchBlob(&stmt, kDescriptor.data(), c.nullBuffer ? nullptr : buffer.data(),
                                c.bufferSize, &total, &whole),
              SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(), blobRequest(2));
    // 3000 bytes into 1000 store 1000, so total is 1000 while whole is 3000. Without a buffer
    // nothing is stored and total is 0.
    const std::size_t stored = c.nullBuffer ? 0 : std::min<std::size_t>(c.valueSize, c.bufferSize);
    EXPECT_EQ(total, stored);
    // The value's own length, also where the buffer took less of it.
    EXPECT_EQ(whole, c.valueSize);
    EXPECT_EQ(slice(buffer, 0, stored), slice(value, 0, stored));
    for (std::size_t i = stored; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << i;
    // A value cut short is a success and posts no message; comparing whole with total is how a
    // caller notices it.
    EXPECT_TRUE(errors().empty());
    expectInStep();
  }
}

TEST_F(LobTest, AMalformedTextOrByteReplyIsRefusedAndTheConnectionGivenUp) {
  struct Case {
    const char* name;
    Bytes reply;
  };
  // The first reply fails at its length of -2. The second has a good piece but then 15 where
  // another 39 must stand, and the third has 39 where the end code 12 must follow the empty piece.
  const Case cases[] = {
      {"a negative piece length", concat({be16(39), be16(-2), be16(0), be16(12)})},
      {"a code other than a piece", concat({be16(39), be16(2), text("ab"), be16(15)})},
      {"no end code after the last piece", concat({be16(39), be16(0), be16(39)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends with the connection given up, so each needs a new one.
    logOn();
    prepared("select t from docs", {{"t", 0, SQLI_TEXT, 56}});
    pipe.deliver(c.reply);
    Bytes buffer(10, kUntouched);
    std::uint32_t total = 77;
    // Only 1 byte of the buffer is offered. That byte is not checked, because the second case
    // brings a good piece before the fault; the nine behind it must stay as they were.
    EXPECT_EQ(session.fetchBlob(&stmt, kDescriptor.data(), buffer.data(), 1, &total), SQLI_FAILED);
    // Zero also when a piece came before the fault, so a caller never takes a broken value for a
    // short one.
    EXPECT_EQ(total, 0u);
    for (std::size_t i = 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUntouched);
    expectGivenUp();
  }
}

// ---- smart-large-object reads

TEST_F(LobTest, OpenAndCloseCallTheirRoutinesWithTheirArguments) {
  prepared("select b from pics", {{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}});
  const Bytes locator = locatorOf(5);
  pipe.deliver(lookupReply(0x101));
  // The server may announce a transaction in front of the routine's result, and the client has to
  // read past that to find the descriptor.
  pipe.deliver(concat({transactionReply(), resultReply(7)}));
  SQLISmartLob lob;
  // A stale position, set to show that the open puts it back to 0. Reads reckon what is due from
  // it.
  lob.position = 99;
  ASSERT_EQ(session.openSmartLob(&stmt, locator.data(), &lob), SQLI_SUCCESS);
  EXPECT_EQ(lob.descriptor, 7);
  EXPECT_EQ(lob.position, 0);
  EXPECT_EQ(takeWritten(), concat({lookupRequest(SQLI_LO_OPEN), openCall(0x101, locator)}));
  // A handle other than the open's, so a close that used the wrong routine would not match the
  // expected request.
  pipe.deliver(lookupReply(0x102));
  pipe.deliver(resultReply(0));
  ASSERT_EQ(session.closeSmartLob(&stmt, 7), SQLI_SUCCESS);
  EXPECT_EQ(takeWritten(), concat({lookupRequest(SQLI_LO_CLOSE), closeCall(0x102, 7)}));
  EXPECT_TRUE(errors().empty());
  expectInStep();
}

TEST_F(LobTest, ARoutineTheServerRefusesPostsItsErrorAndStaysInStep) {
  prepared("select b from pics", {{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}});
  // The lookup succeeds and the call itself is refused. The server's own code becomes the return
  // value, and its message number comes from sqliServerMessage.
  pipe.deliver(lookupReply(0x101));
  pipe.deliver(errorReply(-9810, 0, ""));
  SQLISmartLob lob;
  EXPECT_EQ(session.openSmartLob(&stmt, locatorOf(5).data(), &lob), -9810);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{sqliServerMessage(-9810)});
  clearErrors();
  // Drops the lookup and the call, so that expectInStep sees only the release of the statement.
  takeWritten();
  expectInStep();
}

TEST_F(LobTest, AReadTellsAPieceOf12BytesFromTheEndByWhatIsDue) {
  struct Case {
    const char* name;
    std::int32_t size;      // the object's size
    std::uint32_t offset;   // 0: from the position
    std::int64_t position;  // where a read without an offset starts
    std::uint32_t length;   // asked for
    std::vector<std::size_t> pieces;
    bool emptyPieceBeforeEnd;
    std::uint32_t expected;  // bytes read
  };
  // Due is the smaller of the length asked for and what the object holds from the start of the
  // read. With 1036 bytes, 12 are due after the first piece of 1024, so the next 12 is a length;
  // then nothing is due and the following 12 is the end.
  const Case cases[] = {
      {"from offset 0: mode 0, no offset field", 3000, 0, 0, 3000, {1024, 1024, 952}, false, 3000},
      {"from offset 5: mode 2 and the offset", 3000, 5, 0, 100, {100}, false, 100},
      {"a last piece of 12 bytes", 1036, 0, 0, 2000, {1024, 12}, false, 1036},
      {"an object of exactly 12 bytes", 12, 0, 0, 100, {12}, false, 12},
      {"a read of 12 bytes from a larger object", 5000, 0, 0, 12, {12}, false, 12},
      {"an empty object: an empty piece and the end", 0, 0, 0, 100, {}, true, 0},
      {"an empty object: the end alone", 0, 0, 0, 100, {}, false, 0},
      {"an offset beyond the object", 10, 20, 0, 100, {}, false, 0},
      {"a read from the position a read left", 1500, 0, 1000, 1000, {500}, false, 500},
      {"a length of 0", 1500, 0, 0, 0, {}, false, 0},
      {"the whole of a million bytes", 1000000, 0, 0, 1000000, std::vector<std::size_t>(977, 1024),
       false, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepared("select b from pics",
             {{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}});
    const Bytes object = pattern(static_cast<std::size_t>(c.size));
    std::vector<Bytes> pieces;
    // A nonzero offset wins over the position, as it does in the call.
    std::size_t at = c.offset != 0 ? c.offset : static_cast<std::size_t>(c.position);
    std::size_t sum = 0;
    for (std::size_t n : c.pieces) {
      // Cuts the last piece to fit: 977 pieces of 1024 would be 1000448 bytes, so the last one
      // shrinks to 576.
      if (sum + n > c.expected) n = c.expected - sum;
      pieces.push_back(slice(object, at, n));
      at += n;
      sum += n;
    }
    pipe.deliver(
        readReply(c.size, pieces, c.emptyPieceBeforeEnd ? concat({be16(0), be16(12)}) : be16(12)));
    SQLISmartLob lob;
    lob.descriptor = 3;
    // Set by hand as if an earlier read had left it there. It is not sent, but the client needs
    // it: 1500 - 1000 leaves 500 due although 1000 are asked for.
    lob.position = c.position;
    Bytes buffer(c.length + 1, kUntouched);
    std::uint32_t read = 77;
    std::int32_t total = 77;
    ASSERT_EQ(
        session.readSmartLob(&stmt, &lob, c.offset, 0, buffer.data(), c.length, &read, &total),
        SQLI_SUCCESS);
    EXPECT_EQ(takeWritten(),
              readRequest(3, static_cast<std::int32_t>(c.length), c.offset != 0, c.offset));
    EXPECT_EQ(read, c.expected);
    // total is the size of the whole object, however little of it was read.
    EXPECT_EQ(total, c.size);
    EXPECT_EQ(lob.size, c.size);
    EXPECT_EQ(lob.received, static_cast<std::int32_t>(c.expected));
    const std::size_t start = c.offset != 0 ? c.offset : static_cast<std::size_t>(c.position);
    // The position ends behind the last byte read. With offset 20 into an object of 10 bytes
    // nothing is read and the position is 20.
    EXPECT_EQ(lob.position, static_cast<std::int64_t>(start + c.expected));
    // With nothing read the start may lie beyond the object, as 20 does in one of 10 bytes, and
    // slice would then leave its range.
    if (c.expected > 0) {
      EXPECT_EQ(slice(buffer, 0, c.expected), slice(object, start, c.expected));
    }
    for (std::size_t i = c.expected; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << i;
    EXPECT_TRUE(errors().empty());
    expectInStep();
  }
}

TEST_F(LobTest, AHostileReadIsRefusedWithoutABytePastTheBufferAndTheConnectionGivenUp) {
  struct Case {
    const char* name;
    std::int32_t size;
    std::uint32_t length;
    Bytes afterSize;  // what follows the object size
  };
  // Due is again the smaller of length and size. A piece of 20 is too long in the first case
  // because 10 were asked for, and in the third because the object holds 10. With a size of 0
  // nothing is due, so a 4 cannot be a piece.
  const Case cases[] = {
      {"more than was asked, in one piece", 100, 10, concat({be16(20), pattern(20), be16(12)})},
      {"more than was asked, a piece after the last", 100, 10,
       concat({be16(10), pattern(10), be16(4), pattern(4), be16(12)})},
      {"more than the object holds", 10, 100, concat({be16(20), pattern(20), be16(12)})},
      {"an empty piece while bytes are due", 100, 100, concat({be16(0), be16(12)})},
      {"a negative piece length", 100, 100, concat({be16(-4), be16(12)})},
      {"a piece where the end must stand", 0, 100, concat({be16(4), pattern(4), be16(12)})},
      {"a negative object size", -1, 100, be16(12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logOn();
    prepared("select b from pics",
             {{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}});
    // Built by hand, since readReply takes each length from a real piece and cannot state a
    // negative one.
    pipe.deliver(concat({be16(97), be16(0), be32(c.size), c.afterSize}));
    SQLISmartLob lob;
    lob.descriptor = 3;
    // The 8 bytes past the stated length would show an overrun.
    Bytes buffer(c.length + 8, kUntouched);
    std::uint32_t read = 77;
    // The last argument, the object's size, may be null for a caller that does not need it.
    EXPECT_EQ(session.readSmartLob(&stmt, &lob, 0, 0, buffer.data(), c.length, &read, nullptr),
              SQLI_FAILED);
    // Also 0 in the second case, where a good piece of 10 bytes came before the fault. The bytes
    // below length are not checked for that reason.
    EXPECT_EQ(read, 0u);
    for (std::size_t i = c.length; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << i;
    expectGivenUp();
  }
}

// ---- smart large objects of parameters

struct LobParamTest : LobTest {
  // Different from the default id 2 of expectInStep, so a request that named the wrong statement
  // would not match.
  static constexpr std::int16_t kId = 4;
  // An INSERT whose two markers the server describes as BLOB columns.
  void preparedInsert() {
    const ColumnRecord blob{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"};
    prepared("insert into pics values (?, ?)", {blob, blob}, kId, 5, 2);
  }
  // The server's side of one object's create, write and close.
  void serveObject(const Bytes& locator, std::int32_t fd, std::int32_t written) {
    // The replies must stand in the order in which the client asks. Each object has its own
    // lookups of the create and the close, so a second object needs this whole sequence again.
    pipe.deliver(lookupReply(0x201));
    pipe.deliver(createReply(locator, fd));
    pipe.deliver(writeReply(written));
    pipe.deliver(lookupReply(0x202));
    pipe.deliver(concat({transactionReply(), resultReply(0)}));
  }
  // The counterpart of serveObject: the requests that its replies answer, in the same order and
  // with the same handles.
  Bytes objectRequests(const Bytes& value, std::int32_t fd) {
    return concat({lookupRequest(SQLI_LO_CREATE), createCall(0x201), writeRequest(fd, value),
                   lookupRequest(SQLI_LO_CLOSE), closeCall(0x202, fd)});
  }
  Bytes releaseRequests(const Bytes& locator) {
    return concat({lookupRequest(SQLI_LO_RELEASE), releaseCall(0x203, locator)});
  }
  // Scripted after the statement's replies, because the objects are released only once the
  // statement has been answered or abandoned.
  void serveRelease() {
    pipe.deliver(lookupReply(0x203));
    pipe.deliver(resultReply(0));
  }
  // The bind block holds only the two 72-byte locators with their type; the contents have already
  // gone out in the writes.
  Bytes bindOf(const Bytes& first, const Bytes& second) {
    const Bytes type = concat({be16(44), padded("informix"), padded("blob"), be16(0)});
    return concat(
        {be16(5), be16(2), type, be16(0), be32(72), first, type, be16(0), be32(72), second});
  }
};

TEST_F(LobParamTest, ParametersAreWrittenInPiecesOf32000AndReleasedAfterTheExecute) {
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t second;
  };
  // 40000: 32000 and 8000; 64000: two whole pieces and no empty one; 0: no piece at all.
  const Case cases[] = {
      {"40000 and 1", 40000, 1}, {"64000 and 0", 64000, 0}, {"32000 and 31999", 32000, 31999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preparedInsert();
    const Bytes a = pattern(c.first, 3), b = pattern(c.second, 4);
    const Bytes la = locatorOf(10), lb = locatorOf(20);
    ParamList params;
    params.blob(a).blob(b);
    // Both objects are created, written and closed before the statement is sent, as the bind needs
    // both locators.
    serveObject(la, 5, static_cast<std::int32_t>(a.size()));
    serveObject(lb, 6, static_cast<std::int32_t>(b.size()));
    pipe.deliver(concat({doneReply(1), endReply()}));
    serveRelease();
    serveRelease();
    ASSERT_EQ(session.executeWithParams(&stmt, params.info(), false), SQLI_SUCCESS);
    EXPECT_EQ(stmt.rowCount(), 1);
    // Each transfer goes out in one write of its own.
    bool oneWrite = false;
    // Compares single writes, so it must run before takeWritten, which hands over everything sent
    // as one run of bytes.
    for (const ScriptedPipe::Write& w : pipe.writes)
      oneWrite = oneWrite || w.bytes == writeRequest(5, a);
    EXPECT_TRUE(oneWrite);
    // The releases come last and in the order of the parameters, after the done reply of the
    // insert.
    EXPECT_EQ(takeWritten(), concat({objectRequests(a, 5), objectRequests(b, 6), be16(4), be16(kId),
                                     bindOf(la, lb), be16(7), be16(12), releaseRequests(la),
                                     releaseRequests(lb)}));
    EXPECT_TRUE(errors().empty());
    expectInStep(kId);
  }
}

// The first object is complete when the create of the second is refused. Only the first has a
// locator, so there is one release, and neither the bind nor the execute goes out.
TEST_F(LobParamTest, AFailingCreateSendsNoStatementAndReleasesWhatWasCreated) {
  preparedInsert();
  const Bytes a = pattern(10), la = locatorOf(10);
  ParamList params;
  params.blob(a).blob(pattern(3));
  serveObject(la, 5, 10);
  pipe.deliver(lookupReply(0x201));
  pipe.deliver(errorReply(-9810, 0, ""));
  serveRelease();
  EXPECT_EQ(session.executeWithParams(&stmt, params.info(), false), -9810);
  EXPECT_EQ(takeWritten(), concat({objectRequests(a, 5), lookupRequest(SQLI_LO_CREATE),
                                   createCall(0x201), releaseRequests(la)}));
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{sqliServerMessage(-9810)});
  clearErrors();
  expectInStep(kId);
}

// After the refused write the close and the release still go out, and the server's code from the
// write is what the caller gets, not the 0 of the cleanup calls.
TEST_F(LobParamTest, AFailingWriteClosesItsDescriptorAndReleasesItsObject) {
  preparedInsert();
  const Bytes a = pattern(10), la = locatorOf(10);
  ParamList params;
  params.blob(a).blob(pattern(3));
  pipe.deliver(lookupReply(0x201));
  pipe.deliver(createReply(la, 5));
  pipe.deliver(errorReply(-9810, 0, ""));
  pipe.deliver(lookupReply(0x202));
  pipe.deliver(resultReply(0));
  serveRelease();
  EXPECT_EQ(session.executeWithParams(&stmt, params.info(), false), -9810);
  // Up to the close these are the same requests as for a write that succeeds. The second
  // parameter's object is never begun.
  EXPECT_EQ(takeWritten(), concat({objectRequests(a, 5), releaseRequests(la)}));
  clearErrors();
  expectInStep(kId);
}

// The server reports 9 of 10 bytes in a reply that is well formed. The call fails with the
// protocol message, but the connection is kept, unlike the replies that end in expectGivenUp.
TEST_F(LobParamTest, AWriteTheServerTookOnlyPartOfIsAFailure) {
  preparedInsert();
  ParamList params;
  // The null parameter has no object to create, so the script serves one object only.
  params.blob(pattern(10)).null(SQLI_BYTE);
  pipe.deliver(lookupReply(0x201));
  pipe.deliver(createReply(locatorOf(10), 5));
  pipe.deliver(writeReply(9));
  pipe.deliver(lookupReply(0x202));
  pipe.deliver(resultReply(0));
  serveRelease();
  EXPECT_EQ(session.executeWithParams(&stmt, params.info(), false), SQLI_FAILED);
  EXPECT_EQ(takeWritten(),
            concat({objectRequests(pattern(10), 5), releaseRequests(locatorOf(10))}));
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_PROTOCOL});
  clearErrors();
  expectInStep(kId);
}

TEST_F(LobParamTest, AnOpenWritesTheObjectsOfParametersThatAreBlobsByTheirOwnType) {
  // The description lists only the integer result column, so the type of the marker has to come
  // from the parameter itself.
  prepared("select a from pics where b = ?", {{"a", 0, SQLI_INTEGER, 4}}, 3, 1, 1);
  ParamList params;
  params.blob(pattern(3));
  // The parameter describes itself as a BLOB.
  SQLIDescribeInfo info = *params.info();
  info.columns[0].type = SQLI_UDT_FIXED;
  info.columns[0].extendedId = SQLI_XID_BLOB;
  const Bytes la = locatorOf(30);
  serveObject(la, 8, 3);
  // The open is answered with an end alone, and the object is released right after it, while the
  // cursor is still open.
  pipe.deliver(endReply());
  serveRelease();
  ASSERT_EQ(session.openCursorWithParams(&stmt, &info), SQLI_SUCCESS);
  const Bytes type = concat({be16(44), padded("informix"), padded("blob"), be16(0)});
  // The same sequence as for an execute, with one bound value and with 6 after the bind where the
  // execute has 7.
  EXPECT_EQ(takeWritten(),
            concat({objectRequests(pattern(3), 8), be16(4), be16(3), be16(5), be16(1), type,
                    be16(0), be32(72), la, be16(6), be16(12), releaseRequests(la)}));
  EXPECT_TRUE(errors().empty());
  expectInStep(3);
}

TEST_F(LobParamTest, AValueWithoutItsBytesSendsNothing) {
  preparedInsert();
  ParamList params;
  // The first value is good and the second is the bad one, so an empty pipe shows that all values
  // are checked before the first object is created.
  params.blob(pattern(3)).blob(pattern(3));
  SQLIDescribeInfo info = *params.info();
  auto* value = static_cast<SQLIBlobValue*>(info.columns[1].data);
  // The length stays at 3 and only the pointer is cleared, which sets this apart from an empty
  // value.
  value->data = nullptr;
  EXPECT_EQ(session.executeWithParams(&stmt, &info, false), SQLI_FAILED);
  EXPECT_TRUE(pipe.writes.empty());
  // Nothing was sent, so the message is about sending and the session remains usable.
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CANNOT_SEND});
  clearErrors();
  expectInStep(kId);
}

}  // namespace

namespace {

// A value described as a BLOB must be a long value, whose locator the block sends: text in its
// place (the crash of a character value for a CLOB column) is refused before anything is sent.
TEST_F(LobParamTest, AValueThatIsNoLongValueForASmartLargeObjectSendsNothing) {
  preparedInsert();
  ParamList params;
  // The bad value is again the second, behind a good one whose object must not be created either.
  params.blob(pattern(3)).varchar("hello clob");
  EXPECT_EQ(session.executeWithParams(&stmt, params.info(), false), SQLI_FAILED);
  EXPECT_TRUE(pipe.writes.empty());
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_CANNOT_SEND});
  clearErrors();
  expectInStep(kId);
}

// The caller gives the length of the first read. Its reply tells the object's size, and if that is
// larger, a second read fetches exactly the rest.
TEST_F(LobTest, ASmartLargeObjectIsReadWholeInOneReadOrTwo) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint32_t first;
    std::vector<std::size_t> pieces;  // of the whole object, the first read's then the rest's
    bool bytewise;
  };
  // 976 pieces of 1024 are 999424 bytes, and 576 more make the million.
  std::vector<std::size_t> thousand(976, 1024);
  thousand.push_back(576);
  // In the case of two reads, the piece of 1000 fills the first read, and 1024 + 976 are the 2000
  // bytes left for the second.
  const Case cases[] = {
      {"one read", 3000, 5000, {1024, 1024, 952}, false},
      {"two reads", 3000, 1000, {1000, 1024, 976}, false},
      {"a last piece of 12 bytes", 1036, 5000, {1024, 12}, false},
      {"an empty object", 0, 100, {}, false},
      {"pieces of odd and changing lengths",
       5000,
       100000,
       {1023, 1024, 511, 1024, 1024, 394},
       false},
      {"byte by byte", 3000, 1000, {1000, 1024, 976}, true},
      {"a million bytes", 1000000, 1000000, thousand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepared("select b from pics",
             {{"b", 0, SQLI_UDT_FIXED, 72, SQLI_XID_BLOB, "informix", "blob"}});
    const Bytes object = pattern(c.size);
    std::vector<Bytes> first;
    std::vector<Bytes> rest;
    std::size_t at = 0;
    // Sorts the pieces by where they start: those before c.first belong to the first reply, the
    // others to the second. No piece may cross that border, so a case's first pieces must end
    // exactly on it.
    for (std::size_t n : c.pieces) {
      (at < c.first ? first : rest).push_back(slice(object, at, n));
      at += n;
    }
    // Checks the table itself: the pieces of a case must add up to its object.
    ASSERT_EQ(at, c.size);
    const auto size = static_cast<std::int32_t>(c.size);
    std::vector<Bytes> replies = {readReply(size, first)};
    // No second reply is scripted when the first read covers the object, also when it fits
    // exactly, as with the million bytes. A needless second request would then find no answer.
    if (c.size > c.first) replies.push_back(readReply(size, rest));
    for (const Bytes& reply : replies) {
      if (c.bytewise) {
        pipe.deliverBytewise(reply);
      } else {
        pipe.deliver(reply);
      }
    }
    SQLISmartLob lob;
    lob.descriptor = 3;
    SQLILongBuffer into;
    ASSERT_EQ(session.readSmartLob(&stmt, &lob, c.first, &into), SQLI_SUCCESS);
    // Asks for the full first length even when the object is smaller, since its size is not known
    // before the reply.
    Bytes requests = readRequest(3, static_cast<std::int32_t>(c.first), false);
    if (c.size > c.first) {
      // Sent without an offset, because the server's position already stands behind the first
      // read.
      requests =
          concat({requests, readRequest(3, static_cast<std::int32_t>(c.size - c.first), false)});
    }
    EXPECT_EQ(takeWritten(), requests);
    EXPECT_EQ(into.length, c.size);
    EXPECT_TRUE(Bytes(static_cast<std::uint8_t*>(into.data),
                      static_cast<std::uint8_t*>(into.data) + into.length) == object);
    EXPECT_EQ(lob.size, size);
    // The buffer belongs to the caller and must be freed with sqliFreeLong after each read.
    sqliFreeLong(&into);
    EXPECT_TRUE(errors().empty());
    expectInStep();
  }
}

// A TEXT or BYTE value read whole: one request, the buffer grown as the pieces come, from none
// at all or from one that is too small, to exactly the value.
TEST_F(LobTest, ATextOrByteValueIsReadWholeIntoABufferThatGrows) {
  // 1023, 1024 and 1025 lie around the limit of one piece, and 0 ends without any piece that holds
  // bytes.
  for (const std::size_t size : {0, 1, 1023, 1024, 1025, 5000, 1000000}) {
    for (const std::uint32_t start : {0u, 100u}) {
      SCOPED_TRACE(testing::Message() << size << " bytes into " << start);
      prepared("select t from docs", {{"t", 0, SQLI_TEXT, 56}});
      const Bytes value = pattern(size);
      if (size == 5000) {
        pipe.deliverBytewise(blobReply(value));
      } else {
        pipe.deliver(blobReply(value));
      }
      SQLILongBuffer into;
      if (start > 0) ASSERT_TRUE(sqliReserveLong(&into, start));
      // A stale length, to show that the value is stored from the start of the buffer and not
      // behind what it seemed to hold.
      into.length = 77;
      ASSERT_EQ(session.fetchBlob(&stmt, kDescriptor.data(), &into), SQLI_SUCCESS);
      EXPECT_EQ(takeWritten(), blobRequest(2));
      EXPECT_EQ(into.length, size);
      // The capacity may exceed the value, as when 100 bytes were reserved for a value of 1; only
      // length tells how much is valid.
      EXPECT_GE(into.capacity, size);
      EXPECT_TRUE(Bytes(static_cast<std::uint8_t*>(into.data),
                        static_cast<std::uint8_t*>(into.data) + into.length) == value);
      sqliFreeLong(&into);
      EXPECT_TRUE(errors().empty());
      expectInStep();
    }
  }
  // A buffer that cannot grow: the value is read to its end and dropped, the connection kept.
  prepared("select t from docs", {{"t", 0, SQLI_TEXT, 56}});
  pipe.deliver(blobReply(pattern(3000)));
  SQLILongBuffer starved;
  // Armed just before the fetch and turned off right after it, so that only the growth of this
  // buffer fails.
  ramTestFailNth(1);
  EXPECT_EQ(session.fetchBlob(&stmt, kDescriptor.data(), &starved), SQLI_NO_MEMORY);
  ramTestFailNth(0);
  EXPECT_EQ(takeWritten(), blobRequest(2));
  // No part of the value is reported, although the whole reply was read to keep the session in
  // step.
  EXPECT_EQ(starved.length, 0u);
  sqliFreeLong(&starved);
  EXPECT_EQ(errors(), std::vector<std::uint32_t>{SQLI_MSG_NO_MEMORY});
  clearErrors();
  expectInStep();

  // A malformed reply gives the connection up and leaves the buffer the caller's.
  logOn();
  prepared("select t from docs", {{"t", 0, SQLI_TEXT, 56}});
  // The same negative length as in the test with a fixed buffer, here sent to the overload that
  // grows its buffer.
  pipe.deliver(concat({be16(39), be16(-2), be16(0), be16(12)}));
  SQLILongBuffer into;
  EXPECT_EQ(session.fetchBlob(&stmt, kDescriptor.data(), &into), SQLI_FAILED);
  EXPECT_EQ(into.length, 0u);
  // Freeing stays the caller's duty after a failure as well.
  sqliFreeLong(&into);
  // Has to come last, as the session has no connection after it.
  expectGivenUp();
}

}  // namespace

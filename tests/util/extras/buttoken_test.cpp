// The cursor tokenizer and buffer growth: one table of (mode, flags, capacity, text) against the
// tokens, status and message, with every output buffer exactly as large as the capacity so that
// the sanitizers see any write past it; the grown-buffer mark; and one table for butxpand.
#include "extras/buttoken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../text_fixture.h"
#include "extras/butxpand.h"

namespace {

struct Row {
  std::uint16_t flags;
  unsigned long capacity;
  std::string text;
  std::vector<std::string> tokens;  // up to the failure, or all of them
  int message = 0;                  // of the failing call; 0: every call succeeds
  std::string soFar = "";           // out after the failure
};

constexpr std::uint16_t kKeep = BUTTOKEN_KEEP_CASE;
constexpr std::uint16_t kCut = BUTTOKEN_TRUNCATE;

class ButToken : public TextTest {
 protected:
  // Reads tokens until the empty token or a failure; each call gets a fresh block of exactly
  // `capacity` bytes.
  void check(const Row& row) {
    SCOPED_TRACE("flags " + std::to_string(row.flags) + ", capacity " +
                 std::to_string(row.capacity) + ": " + row.text);
    std::vector<unsigned char> text(row.text.begin(), row.text.end());
    text.push_back(0);
    const unsigned char* cursor = text.data();
    std::vector<std::string> tokens;
    for (int guard = 0; guard < 100; ++guard) {
      std::unique_ptr<unsigned char[]> out(new unsigned char[row.capacity]);
      const unsigned char* before = cursor;
      unsigned char* grown = reinterpret_cast<unsigned char*>(1);
      const NxStatus status = buttoken(out.get(), &cursor, row.flags, row.capacity, &grown);
      EXPECT_EQ(grown, nullptr);
      if (status != NxSuccess) {
        EXPECT_EQ(cursor, before);  // a failure consumes nothing
        EXPECT_EQ(takeLastError(), row.message);
        EXPECT_EQ(reinterpret_cast<const char*>(out.get()), row.soFar);
        EXPECT_EQ(tokens, row.tokens);
        return;
      }
      const std::string token(reinterpret_cast<const char*>(out.get()));
      if (token.empty()) {
        EXPECT_EQ(cursor, before);  // the end of the text: the cursor stays
        break;
      }
      EXPECT_GT(cursor, before);
      tokens.push_back(token);
    }
    EXPECT_EQ(row.message, 0) << "no call failed";
    EXPECT_EQ(tokens, row.tokens);
    EXPECT_EQ(takeLastError(), 0);
  }
};

TEST_F(ButToken, TokensOfEveryMode) {
  const Row rows[] = {
      // Mode 0: names upper-cased, other tokens as they are.
      {0, 64, "ab_1,c", {"AB_1", ",", "C"}},
      {kKeep, 64, "ab_1,c", {"ab_1", ",", "c"}},
      {0, 64, "  'It''s' \"x\"\"y\" `q`", {"'It's'", "\"x\"y\"", "`q`"}},
      {0,
       64,
       "(+) <> =< != !< !> ** *= <= >= =* || | (",
       {"(+)", "<>", "=", "<", "!=", "!<", "!>", "**", "*=", "<=", ">=", "=*", "||", "|", "("}},
      {0, 64, "12 3.5 .5 1.e 7.", {"12", "3.5", ".5", "1.", "E", "7."}},
      {0, 64, "1abc #x $y", {"1", "ABC", "#", "X", "$", "Y"}},
      {0, 64, "{fn now()}x", {"{fn now()}", "X"}},
      {0, 64, "?abc1 ? ?1", {"?abc1", "?", "?", "1"}},
      {0, 64, "   ", {}},
      {0, 64, "", {}},
      // Mode 1: words, back-quotes holding the delimiters; quotes begin words too.
      {1,
       64,
       "ab`c d`e,f/g (h)|i 'x' y||",
       {"AB`C D`E", ",", "F", "/", "G", "(", "H", ")", "|", "I", "'X'", "Y", "||"}},
      {1,
       64,
       "a\x01"
       "b",
       {"A", "\x01", "B"}},
      // Modes 2 and 6: "#" and "$" anywhere, backslash pairs inside.
      {2, 64, "#tmp $x a#b\\*c a\\x", {"#TMP", "$X", "A#B\\*C", "A", "\\", "X"}},
      {6, 64, "t$1\\+", {"T$1\\+"}},
      // Mode 3: dot tokens.
      {3,
       64,
       ".quit .ab.c .. 1.e 1.5 a.b",
       {".QUIT", ".AB.", "C", "..", "1", ".E", "1.5", "A", ".B"}},
      // Mode 4: colons and dots inside, digits and colons first.
      {4, 64, "12:30:00 :v a.b.c 1x", {"12:30:00", ":V", "A.B.C", "1X"}},
      // Mode 5: a name takes the rest of the text.
      {5, 64, "  cmd rest, of text ", {"CMD REST, OF TEXT "}},
      {5, 64, "'q' rest", {"'q'", "REST"}},
  };
  for (const Row& row : rows) check(row);
}

TEST_F(ButToken, EveryModeIsBoundedByTheCapacity) {
  const Row rows[] = {
      {0, 5, "abcd", {"ABCD"}},                           // exact fit
      {0, 4, "abcd", {}, BUT_MSG_TOKEN_TOO_LONG, "abc"},  // one short
      {0, 4, "ab cdef", {"AB"}, BUT_MSG_TOKEN_TOO_LONG, "cde"},
      {0, 1, "a", {}, BUT_MSG_TOKEN_TOO_LONG, ""},
      {0, 1, "", {}},                                      // the empty token fits
      {4, 4, "12:30", {}, BUT_MSG_TOKEN_TOO_LONG, "12:"},  // not exempt
      {6, 4, "#abcd", {}, BUT_MSG_TOKEN_TOO_LONG, "#ab"},  // not exempt
      {5, 6, "cmd rest", {}, BUT_MSG_TOKEN_TOO_LONG, "cmd r"},
      {0, 4, "'ab'", {}, BUT_MSG_TOKEN_TOO_LONG, "'ab"},
      {0, 3, "<>", {"<>"}},
      {0, 2, "<>", {}, BUT_MSG_TOKEN_TOO_LONG, ""},
      {0, 3, "(+)", {}, BUT_MSG_TOKEN_TOO_LONG, ""},
      // Truncation cuts the token and skips its rest.
      {kCut, 4, "abcd,e", {"ABC", ",", "E"}},
      {kCut, 3, "'abc' x", {"'a", "X"}},
      {kCut, 2, "{fn x} y", {"{", "Y"}},
      // Unterminated quoted tokens and groups.
      {0, 64, "x 'abc", {"X"}, BUT_MSG_UNTERMINATED, "'abc"},
      {0, 64, "{fn x", {}, BUT_MSG_UNTERMINATED, "{fn x"},
      {kCut, 3, "'abcdef", {}, BUT_MSG_UNTERMINATED, "'a"},
  };
  for (const Row& row : rows) check(row);
}

TEST_F(ButToken, DoubleByteCharactersAreSteppedWhole) {
  useCodePage(932);
  const Row rows[] = {
      // The full-width space separates tokens.
      {0,
       64,
       "\x81\x40"
       "ab\x81\x40"
       "c",
       {"AB", "C"}},
      // A double-byte name character; its trail byte 0x60 is no back-quote inside a quote.
      {0, 64, "\x82\xa0x `\x83\x60`", {"\x82\xa0X", "`\x83\x60`"}},
      // A double-byte character needs both of its bytes of room.
      {0, 4, "a\x82\xa0", {"A\x82\xa0"}},
      {0, 3, "a\x82\xa0", {}, BUT_MSG_TOKEN_TOO_LONG, "a"},
      {kCut, 3, "a\x82\xa0 b", {"A", "B"}},
  };
  for (const Row& row : rows) check(row);
}

TEST_F(ButToken, GrowingContinuesTheTokenInANewBuffer) {
  const std::string text = "abcdefghijklmnop 'quoted text that is long' x";
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.c_str());
  constexpr unsigned long kCapacity = 2 + sizeof(void*);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kCapacity]);
  for (const char* expected : {"ABCDEFGHIJKLMNOP", "'quoted text that is long'"}) {
    unsigned char* grown = nullptr;
    ASSERT_EQ(buttoken(out.get(), &cursor, BUTTOKEN_GROW, kCapacity, &grown), NxSuccess);
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(grown), expected);
    // The mark: the first character, a 0, and the address.
    EXPECT_EQ(out[0], static_cast<unsigned char>(expected[0]));
    EXPECT_EQ(out[1], 0);
    unsigned char* stored = nullptr;
    std::memcpy(&stored, out.get() + 2, sizeof stored);
    EXPECT_EQ(stored, grown);
    ramFree(grown);
  }
  // A token that fits grows nothing.
  unsigned char* grown = reinterpret_cast<unsigned char*>(1);
  ASSERT_EQ(buttoken(out.get(), &cursor, BUTTOKEN_GROW, kCapacity, &grown), NxSuccess);
  EXPECT_EQ(grown, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.get()), "X");
  EXPECT_EQ(takeLastError(), 0);

  // Growth needs room for the address; a failure frees what it grew.
  const Row rows[] = {
      {BUTTOKEN_GROW, kCapacity - 1, "abcdefghijklmnop", {}, BUT_MSG_NO_ROOM_TO_GROW, "abcdefgh"},
      {BUTTOKEN_GROW | kCut,
       kCapacity - 1,
       "abcdefghijklmnop",
       {},
       BUT_MSG_NO_ROOM_TO_GROW,
       "abcdefgh"},
      {BUTTOKEN_GROW, kCapacity, "'abcdefghijklmnop", {}, BUT_MSG_UNTERMINATED, "'abcdefgh\0"},
  };
  for (const Row& row : rows) check(row);
}

TEST_F(ButToken, NullArgumentsAreRefused) {
  unsigned char out[4] = {'x', 'x', 'x', 'x'};
  const unsigned char* none = nullptr;
  EXPECT_EQ(buttoken(out, &none, 0, sizeof out), NxFailure);
  EXPECT_EQ(takeLastError(), BUT_MSG_TOKEN_TOO_LONG);
  EXPECT_EQ(out[0], 0);
  const unsigned char text[] = "abc";
  const unsigned char* cursor = text;
  EXPECT_EQ(buttoken(nullptr, &cursor, 0, 4), NxFailure);
  EXPECT_EQ(buttoken(out, &cursor, 0, 0), NxFailure);
  EXPECT_EQ(buttoken(out, nullptr, 0, 4), NxFailure);
  EXPECT_EQ(cursor, text);
  EXPECT_EQ(takeLastError(), BUT_MSG_TOKEN_TOO_LONG);
}

TEST_F(ButToken, ExpandGrowsInStepsOf512WithinSixteenBits) {
  struct Case {
    std::uint32_t capacity;  // 0: no buffer yet
    std::uint32_t used;
    std::uint16_t need;
    std::uint32_t expected;  // capacity afterwards; 0: refused with 2664
  } const cases[] = {
      {0, 0, 10, 512},
      {0, 0, 0, 512},
      {0, 0, 511, 512},
      {0, 0, 512, 1024},
      {0, 0, 600, 1024},
      {0, 0, 65023, 65024},
      {0, 0, 65024, 0},
      {0, 0, 65535, 0},
      {512, 500, 12, 512},   // exact fit: nothing changes
      {512, 500, 13, 1024},  // one short
      {512, 512, 0, 512},
      {512, 512, 1, 1024},
      {65023, 65000, 24, 65535},  // grows to the very
                                  // limit
      {65024, 65000, 100, 0},     // would pass it
      {65535, 65535, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.used) + "/" +
                 std::to_string(c.need));
    unsigned char* buffer = nullptr;
    unsigned short capacity = 0;
    if (c.capacity != 0) {
      buffer = static_cast<unsigned char*>(ramAlloc(c.capacity));
      ASSERT_NE(buffer, nullptr);
      for (std::uint32_t i = 0; i < c.capacity; ++i) buffer[i] = static_cast<unsigned char>(i * 7);
      capacity = static_cast<unsigned short>(c.capacity);
    }
    unsigned char* cursor = buffer + c.used;
    const NxStatus status = butxpand(&buffer, &cursor, &capacity, c.need);
    if (c.expected == 0) {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(takeLastError(), BUT_MSG_BUFFER_LIMIT);
      EXPECT_EQ(capacity, c.capacity);
    } else {
      ASSERT_EQ(status, NxSuccess);
      EXPECT_EQ(capacity, c.expected);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(cursor, buffer + c.used);
      // The bytes before the cursor survive a move, and the new room can be written.
      for (std::uint32_t i = 0; i < c.used; ++i)
        ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 7));
      std::memset(cursor, 0xAB, c.need);
      EXPECT_EQ(takeLastError(), 0);
    }
    ramFree(buffer);
  }
}

}  // namespace

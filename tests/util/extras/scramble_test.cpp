// The byte scrambler: round trips of every mode over all 256 byte values, the bytes mode 2
// cannot keep, and known answers of mode 3 that pin the cipher and its default key.
#include "extras/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes scrambled(Bytes data, unsigned short mode, const char* key = nullptr) {
  encrypt(data.data(), data.size(), mode, reinterpret_cast<const unsigned char*>(key));
  return data;
}

Bytes unscrambled(Bytes data, unsigned short mode, const char* key = nullptr) {
  decrypt(data.data(), data.size(), mode, reinterpret_cast<const unsigned char*>(key));
  return data;
}

// Buffers of the given length in which every byte value stands at every position.
std::vector<Bytes> allValues(std::size_t length) {
  std::vector<Bytes> out;
  for (unsigned v = 0; v < 256; ++v) {
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<unsigned char>(v + 97 * i);
    out.push_back(b);
  }
  return out;
}

TEST(Scrambler, ModesOneAndThreeRoundTripEveryByteValue) {
  for (std::size_t length : {1u, 2u, 3u, 5u}) {
    for (const Bytes& plain : allValues(length)) {
      for (const char* key : {static_cast<const char*>(nullptr), "k", "a much longer key text"}) {
        EXPECT_EQ(unscrambled(scrambled(plain, SCRAMBLE_COMPLEMENT), SCRAMBLE_COMPLEMENT), plain);
        const Bytes block = scrambled(plain, SCRAMBLE_BLOCK, key);
        EXPECT_EQ(unscrambled(block, SCRAMBLE_BLOCK, key), plain) << "length " << length;
      }
    }
  }
}

TEST(Scrambler, ComplementModesChangeEachByteAlone) {
  for (unsigned v = 0; v < 256; ++v) {
    const Bytes one{static_cast<unsigned char>(v)};
    const auto complement = static_cast<unsigned char>(~v);
    EXPECT_EQ(scrambled(one, SCRAMBLE_COMPLEMENT), Bytes{complement});
    // Mode 2 keeps CR and LF, so text keeps its lines.
    const unsigned char kept =
        (v == '\r' || v == '\n') ? static_cast<unsigned char>(v) : complement;
    EXPECT_EQ(scrambled(one, SCRAMBLE_TEXT), Bytes{kept}) << v;
    // Every value round-trips but the two whose complements are CR and LF.
    const Bytes back = unscrambled(scrambled(one, SCRAMBLE_TEXT), SCRAMBLE_TEXT);
    if (v == 0xF2) {
      EXPECT_EQ(back, Bytes{'\r'});
    } else if (v == 0xF5) {
      EXPECT_EQ(back, Bytes{'\n'});
    } else {
      EXPECT_EQ(back, one) << v;
    }
  }
}

TEST(Scrambler, OtherModesAndEmptyBuffersChangeNothing) {
  const Bytes text{'a', 'b', 'c'};
  EXPECT_EQ(scrambled(text, SCRAMBLE_NONE), text);
  EXPECT_EQ(scrambled(text, 4), text);
  EXPECT_EQ(unscrambled(text, 0xFFFF), text);
  encrypt(nullptr, 5, SCRAMBLE_BLOCK, nullptr);
  Bytes one{'x'};
  encrypt(one.data(), 0, SCRAMBLE_COMPLEMENT, nullptr);
  EXPECT_EQ(one, Bytes{'x'});
}

// Expected values from an independent implementation of the cipher as designed: 32 rounds on
// byte pairs, sum stepping by 158, an odd last byte paired with byte 0 once more.
TEST(Scrambler, ModeThreeKnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    Bytes expected;
  };
  const Case cases[] = {
      {nullptr, "A", {0x1B}},  // one byte: combined with the first key byte
      {nullptr, "AB", {0x95, 0x96}},
      {nullptr, "SELECT", {0xF1, 0x0A, 0xF5, 0xC5, 0x2A, 0xAE}},
      {nullptr, "query", {0x19, 0x2E, 0x15, 0x4B, 0x0E}},
      {"Pelmor", "SELECT", {0x36, 0xAC, 0xE6, 0x2F, 0xC9, 0x64}},
      {"Pelmor", "query", {0xAD, 0xBB, 0x9D, 0xF8, 0x5E}},
      // A two-byte key: its NUL is the third key byte, the default gives the fourth.
      {"ab", "SELECT", {0xA0, 0x71, 0xF2, 0xA5, 0x08, 0x92}},
      {"ab", "A", {0x20}},
  };
  for (const Case& c : cases) {
    const Bytes plain(c.plain, c.plain + std::strlen(c.plain));
    EXPECT_EQ(scrambled(plain, SCRAMBLE_BLOCK, c.key), c.expected) << c.plain;
    EXPECT_EQ(unscrambled(c.expected, SCRAMBLE_BLOCK, c.key), plain) << c.plain;
  }
}

TEST(Scrambler, OnlyTheFirstFourKeyBytesCount) {
  const Bytes plain{'s', 'e', 'c', 'r', 'e', 't'};
  EXPECT_NE(scrambled(plain, SCRAMBLE_BLOCK, "abcd"), scrambled(plain, SCRAMBLE_BLOCK, nullptr));
  EXPECT_NE(scrambled(plain, SCRAMBLE_BLOCK, "abcd"), scrambled(plain, SCRAMBLE_BLOCK, "abce"));
  EXPECT_EQ(scrambled(plain, SCRAMBLE_BLOCK, "abcd"), scrambled(plain, SCRAMBLE_BLOCK, "abcdXYZ"));
}

// The default key is a setting: NX_SCRAMBLE_KEY of exactly 32 hexadecimal digits replaces the
// built-in value, anything else leaves it in force.
TEST(Scrambler, DefaultKeyComesFromTheSetting) {
  const Bytes plain{'S', 'E', 'L', 'E', 'C', 'T'};
  const Bytes builtIn{0xF1, 0x0A, 0xF5, 0xC5, 0x2A, 0xAE};  // the known answer above
  struct Case {
    const char* setting;
    bool builtInServes;
  };
  const Case cases[] = {
      {"5A3C96E1274B88D21F6EB5039A71C458", true},   // the built-in value itself
      {"5a3c96e1274b88d21f6eb5039a71c458", true},   // in lower case
      {"00000000000000000000000000000000", false},  // another key
      {"5A3C96E1274B88D21F6EB5039A71C45", true},    // one digit short: ignored
      {"5A3C96E1274B88D21F6EB5039A71C4580", true},  // one digit too many: ignored
      {"5A3C96E1274B88D21F6EB5039A71C45G", true},   // not hexadecimal: ignored
      {"", true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setenv("NX_SCRAMBLE_KEY", c.setting, 1), 0);
    const Bytes out = scrambled(plain, SCRAMBLE_BLOCK, nullptr);
    EXPECT_EQ(out == builtIn, c.builtInServes) << c.setting;
    EXPECT_EQ(unscrambled(out, SCRAMBLE_BLOCK, nullptr), plain) << c.setting;
  }
  ASSERT_EQ(unsetenv("NX_SCRAMBLE_KEY"), 0);
  EXPECT_EQ(scrambled(plain, SCRAMBLE_BLOCK, nullptr), builtIn);
}

}  // namespace

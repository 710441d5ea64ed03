/*
 * Checks the DES block and CBC routines, the password hash, the session key and password exchange,
 * and the byte buffer that carries their results. The exchange tests chain these steps: the hash
 * of user and password is the DES key that hides a session key, and the session key then encrypts
 * the password. Results come back as raw pointers for the caller to delete, so the tests hold them
 * in `Owned`; null means refused input or no memory. Tests that inject allocation failures arm
 * them with `ramTestFailNth(n)` and must disarm them with 0 afterwards.
 */
#include "ttc_crypt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits at a time, so "0F1E" gives 0x0F, 0x1E. An odd last digit is dropped, and a pair
// that is not hex becomes 0 without an error, so callers must pass well-formed text.
Bytes hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

// High nibble first and in upper case, so the expected strings in the tests must be upper case
// too: 0xA5 gives "A5".
std::string hexOf(const std::uint8_t* bytes, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 0xF];
  }
  return s;
}

std::string hexOf(const TTCCryptBuffer* b) { return hexOf(b->data(), b->length()); }
std::string textOf(const TTCCryptBuffer* b) {
  return std::string(reinterpret_cast<const char*>(b->data()), b->length());
}

using Owned = std::unique_ptr<TTCCryptBuffer>;

// The result is null when `create` fails, so callers check it before use. An empty input skips the
// copy, since the vector's data pointer may then be null.
Owned bufferOf(const Bytes& bytes) {
  Owned b(TTCCryptBuffer::create(static_cast<std::uint32_t>(bytes.size())));
  if (b && !bytes.empty()) std::memcpy(b->data(), bytes.data(), bytes.size());
  return b;
}

// ---------------------------------------------------------------------------------------------
// DES

// Published known-answer vectors: the NBS validation set (variable plaintext, variable key,
// permutation and substitution tests) and the FIPS 81 example block.
TEST(TtcDes, KnownAnswers) {
  struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } const cases[] = {
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
      {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
      {"2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
      {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
      {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
  };
  for (const auto& c : cases) {
    const Bytes key = hex(c.key);
    Bytes block = hex(c.plain);
    TTCNCrypt des;
    des.setKey(key.data());
    // `desBlock` works in place: false encrypts, true decrypts. The second call therefore starts
    // from the cipher text that the first one left in `block`, and must bring back the plain text.
    des.desBlock(block.data(), false);
    EXPECT_EQ(hexOf(block.data(), 8), c.cipher) << c.key << " " << c.plain;
    des.desBlock(block.data(), true);
    EXPECT_EQ(hexOf(block.data(), 8), c.plain) << c.key;

    // The parity bits take no part: flipping all of them changes nothing.
    Bytes flipped = key;
    // The lowest bit of each key byte is its parity bit, so 0x01 becomes 0x00 and the key must
    // still act the same. A fresh object makes sure that nothing is left over from the first key.
    for (auto& b : flipped) b ^= 0x01;
    Bytes again = hex(c.plain);
    TTCNCrypt other;
    other.setKey(flipped.data());
    other.desBlock(again.data(), false);
    EXPECT_EQ(hexOf(again.data(), 8), c.cipher) << c.key;
  }
}

TEST(TtcDes, CbcModeOfFips81) {
  const Bytes key = hex("0123456789ABCDEF");
  const Bytes iv = hex("1234567890ABCDEF");
  const char* plain = "Now is the time for all ";
  const auto* data = reinterpret_cast<const std::uint8_t*>(plain);
  TTCNCrypt des;
  des.setKey(key.data());

  // With the flag false every encrypted block is returned: 24 bytes are three blocks, hence 48 hex
  // digits.
  Owned all(des.encryptCBC(data, 24, false, iv.data()));
  ASSERT_TRUE(all);
  EXPECT_EQ(hexOf(all.get()), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");

  // With the flag true the whole input is still chained but only the last block is returned, so
  // the result equals the final 16 digits of the one above.
  Owned last(des.encryptCBC(data, 24, true, iv.data()));
  ASSERT_TRUE(last);
  EXPECT_EQ(hexOf(last.get()), "683788499A7C05F6");

  // Only whole blocks are encrypted.
  Owned partial(des.encryptCBC(data, 23, false, iv.data()));
  ASSERT_TRUE(partial);
  // 23 bytes hold two whole blocks; the other 7 bytes are left out, not padded, so a caller that
  // needs them must pad first.
  EXPECT_EQ(hexOf(partial.get()), "E5C7CDDE872BF27C43E934008C389C0F");

  // No input gives an empty buffer and not null, so that null can still stand for a failure.
  Owned none(des.encryptCBC(data, 0, false));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->length(), 0u);
  // The last-block form returns eight bytes even when there was no whole block to encrypt; 7 bytes
  // hold none, so the block stays zero.
  Owned noneLast(des.encryptCBC(data, 7, true));
  ASSERT_TRUE(noneLast);
  EXPECT_EQ(hexOf(noneLast.get()), "0000000000000000");
}

// ---------------------------------------------------------------------------------------------
// Password hash

TEST(TtcUcdnCrypt, HashInputIsUpperCasedSixteenBitCodes) {
  TTCUcdnCrypt crypt;
  // User and password are joined with no separator, and each character becomes two bytes, high
  // byte first. Ten letters make 20 bytes, which zeros fill up to 24, the next multiple of the DES
  // block size.
  Owned lower(crypt.buildHashInput("abcde", "fghij"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(hexOf(lower.get()), "004100420043004400450046004700480049004A00000000");
  Owned upper(crypt.buildHashInput("ABCDE", "FGHIJ"));
  ASSERT_TRUE(upper);
  EXPECT_EQ(hexOf(upper.get()), hexOf(lower.get()));

  // Bytes of 200 and above take their table code; below 200 they are their own code; only
  // ASCII letters change case.
  const char high[] = {static_cast<char>(233),
                       static_cast<char>(199),
                       static_cast<char>(255),
                       static_cast<char>(200),
                       static_cast<char>(0xE0),
                       'z',
                       '{',
                       0};
  Owned codes(crypt.buildHashInput(nullptr, high));
  ASSERT_TRUE(codes);
  // Seven characters make 14 bytes, filled up to 16. In order: 233 gives 01A3 from the table, 199
  // stays 00C7, 'z' becomes 005A, and '{', just past the letters, stays 007B.
  EXPECT_EQ(hexOf(codes.get()), "01A300C701E6013E0190005A007B0000");

  // Null strings count as empty, and no characters means no padding block either.
  Owned empty(crypt.buildHashInput(nullptr, nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
}

// Published verifier values of this hash under its documented first-pass key.
TEST(TtcUcdnCrypt, HashMatchesPublishedVerifiers) {
  struct {
    const char* user;
    const char* password;
    const char* hash;
  } const cases[] = {
      {"SCOTT", "TIGER", "F894844C34402B67"},
      {"scott", "tiger", "F894844C34402B67"},
      {"system", "manager", "D4DF7931AB130E37"},
      {"SYS", "CHANGE_ON_INSTALL", "D4C5016086B2DC6A"},
  };
  TTCUcdnCrypt crypt;
  EXPECT_EQ(hexOf(crypt.hashKey(), 8), "0123456789ABCDEF");
  // The first two cases differ only in letter case and must give the same hash, because the hash
  // input is upper-cased.
  for (const auto& c : cases) {
    Owned hash(crypt.hashPassword(c.user, c.password));
    ASSERT_TRUE(hash);
    EXPECT_EQ(hexOf(hash.get()), c.hash) << c.user;
  }

  // The first-pass key is a setting.
  const Bytes other = hex("FEDCBA9876543210");
  // The new key must change the hash, and putting the default back must restore the old value
  // exactly: a hash depends on the current key and not on earlier calls.
  crypt.setHashKey(other.data());
  Owned changed(crypt.hashPassword("SCOTT", "TIGER"));
  ASSERT_TRUE(changed);
  EXPECT_NE(hexOf(changed.get()), "F894844C34402B67");
  crypt.setHashKey(TTCUcdnCrypt::DefaultHashKey);
  Owned restored(crypt.hashPassword("SCOTT", "TIGER"));
  ASSERT_TRUE(restored);
  EXPECT_EQ(hexOf(restored.get()), "F894844C34402B67");
}

// ---------------------------------------------------------------------------------------------
// Session key and password encryption

// What the server does: the session key encrypted under the password hash, as 16 hex digits.
std::string serverKeyText(const TTCCryptBuffer* hash, const Bytes& sessionKey) {
  // Both the hash and the session key must be eight bytes, one DES key and one block. The block is
  // a copy because `desBlock` overwrites its argument.
  TTCNCrypt des;
  des.setKey(hash->data());
  Bytes block = sessionKey;
  des.desBlock(block.data(), false);
  return hexOf(block.data(), 8);
}

TEST(TtcUcdnCrypt, SessionKeyRoundTrip) {
  TTCUcdnCrypt crypt;
  Owned hash(crypt.hashPassword("scott", "tiger"));
  ASSERT_TRUE(hash);
  const Bytes sessionKey = hex("0F1E2D3C4B5A6978");
  std::string text = serverKeyText(hash.get(), sessionKey);

  Owned key(crypt.decryptSessionKey(hash.get(), text.c_str(), text.size()));
  ASSERT_TRUE(key);
  EXPECT_EQ(hexOf(key.get()), "0F1E2D3C4B5A6978");

  // The digits are accepted in either case. The cast to unsigned char is needed because `tolower`
  // is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Owned fromLower(crypt.decryptSessionKey(hash.get(), text.c_str(), text.size()));
  ASSERT_TRUE(fromLower);
  EXPECT_EQ(hexOf(fromLower.get()), "0F1E2D3C4B5A6978");
}

TEST(TtcUcdnCrypt, MalformedSessionKeyTextIsRefused) {
  TTCUcdnCrypt crypt;
  Owned hash(crypt.hashPassword("scott", "tiger"));
  ASSERT_TRUE(hash);
  // The first two texts have 15 and 17 characters. The others have the right 16, so only the check
  // of each character can refuse them: a letter past F, a control character and a space.
  const std::string bad[] = {"0123456789ABCDE", "0123456789ABCDEF0", "0123456789ABCDEG",
                             std::string("0123456789ABCDE\x05", 16), "0123456789ABCD E"};
  for (const std::string& text : bad) {
    EXPECT_EQ(crypt.decryptSessionKey(hash.get(), text.data(), text.size()), nullptr) << text;
  }
  // Four bytes are too few for a DES key, so the hash's length has to be checked before it is used
  // as one.
  Owned shortHash = bufferOf(hex("01020304"));
  EXPECT_EQ(crypt.decryptSessionKey(shortHash.get(), "0123456789ABCDEF", 16), nullptr);
  EXPECT_EQ(crypt.decryptSessionKey(nullptr, "0123456789ABCDEF", 16), nullptr);
}

TEST(TtcUcdnCrypt, PasswordTextPadsToWholeBlocks) {
  // The pad is the number of zeros that complete the last block, and the text is two digits for
  // each cipher byte plus one for the pad. "tiger" needs 3, giving 8 bytes and 17 characters; nine
  // characters need 7, giving 16 bytes and 33. Eight characters fit exactly and add no block, and
  // an empty password leaves just the pad digit.
  struct {
    const char* password;
    std::uint8_t pad;
    std::size_t textLength;
  } const cases[] = {
      {"", 0, 1},
      {"tiger", 3, 17},
      {"Tiger123", 0, 17},
      {"Tiger1234", 7, 33},
  };
  TTCUcdnCrypt crypt;
  Owned sessionKey = bufferOf(hex("0F1E2D3C4B5A6978"));
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so a pad that was never written fails the
    // comparison.
    std::uint8_t pad = 99;
    Owned cipher(crypt.encryptPassword(c.password, sessionKey.get(), &pad));
    ASSERT_TRUE(cipher) << c.password;
    EXPECT_EQ(pad, c.pad) << c.password;
    // This stops the test because the loop below copies eight bytes at a time and would read past
    // the end of a partial block.
    ASSERT_EQ(cipher->length() % 8, 0u);

    // Decrypting in CBC order gives the password as typed, zero-filled.
    TTCNCrypt des;
    des.setKey(sessionKey->data());
    // Zeros here mean that the password is encrypted with a zero initial vector.
    std::uint8_t previous[8] = {};
    std::string plain;
    for (std::uint32_t b = 0; b < cipher->length(); b += 8) {
      std::uint8_t block[8];
      std::memcpy(block, cipher->data() + b, 8);
      des.desBlock(block, true);
      for (int i = 0; i < 8; ++i) plain += static_cast<char>(block[i] ^ previous[i]);
      // CBC chains on cipher text, so the next XOR needs the encrypted block. It is taken from
      // `cipher` again because `block` now holds the decrypted bytes.
      std::memcpy(previous, cipher->data() + b, 8);
    }
    EXPECT_EQ(plain, std::string(c.password) + std::string(c.pad, '\0'));

    Owned text(crypt.encryptedPasswordText(cipher.get(), pad));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->length(), c.textLength);
    // The pad follows the hex digits as one decimal digit, which is enough because it is at most
    // 7.
    EXPECT_EQ(textOf(text.get()), hexOf(cipher.get()) + static_cast<char>('0' + c.pad));
  }
  std::uint8_t pad = 0;
  EXPECT_EQ(crypt.encryptPassword("x", nullptr, &pad), nullptr);
  EXPECT_EQ(crypt.encryptPassword("x", sessionKey.get(), nullptr), nullptr);
}

TEST(TtcUcdnCrypt, HexDigits) {
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('0'), 0);
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('9'), 9);
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('a'), 10);
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('F'), 15);
  // A character that is not a hex digit comes back as its own code, unsigned, so '\xE9' gives 233
  // and not a negative number. The value alone does not prove a digit: code 5 would look like '5',
  // the case that the \x05 text above covers.
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('g'), 'g');
  EXPECT_EQ(TTCUcdnCrypt::hexDigitValue('\xE9'), 0xE9);
  std::string digits;
  for (unsigned v = 0; v < 16; ++v) digits += TTCUcdnCrypt::hexDigit(v);
  EXPECT_EQ(digits, "0123456789ABCDEF");
}

// ---------------------------------------------------------------------------------------------
// Exhausted memory

// Fails every allocation of `step` in turn: each failure must give null (and leak nothing, which
// the sanitizer build checks) until the step completes.
template <typename Step>
void failEachAllocation(Step step) {
  // Run n makes the nth allocation fail. A step with two allocations fails at n = 1 and n = 2; at
  // n = 3 the failure is never reached, so the step must succeed and the loop ends.
  for (std::uint32_t n = 1;; ++n) {
    // Ends the test if a step never gets through, since the loop has no other bound.
    ASSERT_LT(n, 100u);
    const std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    TTCCryptBuffer* result = step();
    // The failure counter, not the result, tells whether the injected failure was reached; a null
    // result without one is then caught as an error below.
    const bool injected = ramTestFailures() != before;
    // Disarmed at once, so that a count the step did not use up cannot hit a later allocation.
    ramTestFailNth(0);
    if (!injected) {
      // Finishing at n = 1 would mean that no failure was ever injected and the test had proved
      // nothing.
      ASSERT_GT(n, 1u) << "the step allocated nothing";
      ASSERT_NE(result, nullptr);
      delete result;
      return;
    }
    EXPECT_EQ(result, nullptr) << n;
    // Normally deletes null, which does nothing; it frees the buffer if the step wrongly returned
    // one.
    delete result;
  }
}

TEST(TtcUcdnCrypt, EveryStepFailsCleanlyWithoutMemory) {
  TTCUcdnCrypt crypt;
  Owned hash(crypt.hashPassword("scott", "tiger"));
  Owned sessionKey = bufferOf(hex("0F1E2D3C4B5A6978"));
  // All inputs are made before any failure is armed, so the injected failures hit only the step
  // under test.
  ASSERT_TRUE(hash && sessionKey);
  const std::string keyText = serverKeyText(hash.get(), hex("0F1E2D3C4B5A6978"));
  std::uint8_t pad = 0;

  failEachAllocation([&] { return crypt.hashPassword("scott", "tiger"); });
  failEachAllocation(
      [&] { return crypt.decryptSessionKey(hash.get(), keyText.data(), keyText.size()); });
  failEachAllocation([&] { return crypt.encryptPassword("tiger", sessionKey.get(), &pad); });
  // The session key serves as the cipher text here, because the step only turns bytes into digits;
  // any whole block would do.
  failEachAllocation([&] { return crypt.encryptedPasswordText(sessionKey.get(), 3); });
}

TEST(TtcCryptBuffer, ResizeZeroFillsAndKeepsContentsOnFailure) {
  Owned b = bufferOf(hex("A1A2A3"));
  ASSERT_TRUE(b);
  // Beyond the 64 bytes the buffer holds itself, memory is needed: without it nothing changes.
  ramTestFailNth(1);
  EXPECT_EQ(b->resize(65), NxFailure);
  ramTestFailNth(0);
  // `hexOf` goes by the buffer's length, so this shows that the failed resize kept the length of 3
  // as well as the bytes.
  EXPECT_EQ(hexOf(b.get()), "A1A2A3");
  // A resize that succeeds clears everything, the old bytes included: A1A2A3 is gone and not
  // extended with two zeros. Callers must fill the buffer after resizing it.
  ASSERT_EQ(b->resize(5), NxSuccess);
  EXPECT_EQ(hexOf(b.get()), "0000000000");
  // Up to 64 bytes, and back from more, no memory is needed.
  for (std::uint32_t length : {64u, 65u, 64u, 16u}) {
    SCOPED_TRACE(length);
    // For lengths up to 64 the next allocation is set to fail, so success proves that none was
    // made. Only 65 runs with memory available.
    if (length <= 64) ramTestFailNth(1);
    ASSERT_EQ(b->resize(length), NxSuccess);
    ramTestFailNth(0);
    EXPECT_EQ(hexOf(b.get()), std::string(2 * length, '0'));
    // Dirties every byte so that the zero check of the next round means something, above all on
    // the way from 65 back to 64.
    for (std::uint32_t i = 0; i < length; ++i) b->data()[i] = 0xA5;
  }
}

}  // namespace

#include "extras/scramble.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kRounds = 32;
constexpr std::uint8_t kDelta = 158;
// kRounds * kDelta modulo 256: where the sum of the rounds ends.
constexpr std::uint8_t kLastSum = static_cast<std::uint8_t>(kRounds * kDelta);
static_assert(kLastSum == 192);

// The default key, unless the setting NX_SCRAMBLE_KEY (an environment variable of 32
// hexadecimal digits) gives another. Any fixed value serves as long as both directions use the
// same one; it hides nothing.
constexpr std::uint8_t kDefaultKey[16] = {0x5A, 0x3C, 0x96, 0xE1, 0x27, 0x4B, 0x88, 0xD2,
                                          0x1F, 0x6E, 0xB5, 0x03, 0x9A, 0x71, 0xC4, 0x58};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The configured default key into buffer; a setting that is not exactly 32 hexadecimal digits
// is ignored and the built-in value serves.
void defaultKey(std::uint8_t (&buffer)[16]) {
  std::memcpy(buffer, kDefaultKey, sizeof buffer);
  const char* setting = std::getenv("NX_SCRAMBLE_KEY");
  if (setting == nullptr || std::strlen(setting) != 2 * sizeof buffer) return;
  std::uint8_t parsed[16];
  for (std::size_t i = 0; i < sizeof parsed; ++i) {
    const int high = hexDigit(setting[2 * i]);
    const int low = hexDigit(setting[2 * i + 1]);
    if (high < 0 || low < 0) return;
    parsed[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  std::memcpy(buffer, parsed, sizeof buffer);
}

struct Key {
  std::uint8_t k[4];
};

Key keyFor(const unsigned char* text) {
  std::uint8_t buffer[16];
  defaultKey(buffer);
  if (text != nullptr) {
    const std::size_t n = strnlen(reinterpret_cast<const char*>(text), 14);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    buffer[14] = 0;
  }
  return Key{{buffer[0], buffer[1], buffer[2], buffer[3]}};
}

// One half-round's mixing of b into its partner, in 8-bit arithmetic.
inline std::uint8_t mix(std::uint8_t b, std::uint8_t sum, std::uint8_t kLow, std::uint8_t kHigh) {
  const std::uint8_t shiftedUp = static_cast<std::uint8_t>(b << 4);
  const std::uint8_t shiftedDown = static_cast<std::uint8_t>(b >> 5);
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(shiftedUp + kLow) ^
                                   static_cast<std::uint8_t>(b + sum) ^
                                   static_cast<std::uint8_t>(shiftedDown + kHigh));
}

void encryptPair(unsigned char& a, unsigned char& b, const Key& key) {
  std::uint8_t sum = 0;
  for (unsigned round = 0; round < kRounds; ++round) {
    sum = static_cast<std::uint8_t>(sum + kDelta);
    a = static_cast<unsigned char>(a + mix(b, sum, key.k[0], key.k[1]));
    b = static_cast<unsigned char>(b + mix(a, sum, key.k[2], key.k[3]));
  }
}

void decryptPair(unsigned char& a, unsigned char& b, const Key& key) {
  std::uint8_t sum = kLastSum;
  for (unsigned round = 0; round < kRounds; ++round) {
    b = static_cast<unsigned char>(b - mix(a, sum, key.k[2], key.k[3]));
    a = static_cast<unsigned char>(a - mix(b, sum, key.k[0], key.k[1]));
    sum = static_cast<std::uint8_t>(sum - kDelta);
  }
}

void complement(unsigned char* buffer, unsigned long length, bool keepLineEnds) {
  for (unsigned long i = 0; i < length; ++i) {
    if (keepLineEnds && (buffer[i] == '\r' || buffer[i] == '\n')) continue;
    buffer[i] = static_cast<unsigned char>(~buffer[i]);
  }
}

// Both directions: the complement modes are their own inverse; mode 3 undoes its pairs in the
// reverse order.
void scramble(unsigned char* buffer, unsigned long length, unsigned short mode,
              const unsigned char* key, bool forward) {
  if (buffer == nullptr || length == 0) return;
  if (mode == SCRAMBLE_COMPLEMENT || mode == SCRAMBLE_TEXT) {
    complement(buffer, length, mode == SCRAMBLE_TEXT);
    return;
  }
  if (mode != SCRAMBLE_BLOCK) return;
  const Key k = keyFor(key);
  if (length == 1) {
    buffer[0] ^= k.k[0];
    return;
  }
  const bool odd = length % 2 != 0;
  if (forward) {
    for (unsigned long i = 0; i + 1 < length; i += 2) encryptPair(buffer[i], buffer[i + 1], k);
    if (odd) encryptPair(buffer[length - 1], buffer[0], k);
    return;
  }
  if (odd) decryptPair(buffer[length - 1], buffer[0], k);
  for (unsigned long i = length - length % 2; i >= 2; i -= 2)
    decryptPair(buffer[i - 2], buffer[i - 1], k);
}

}  // namespace

void encrypt(unsigned char* buffer, unsigned long length, unsigned short mode,
             const unsigned char* key) {
  scramble(buffer, length, mode, key, true);
}

void decrypt(unsigned char* buffer, unsigned long length, unsigned short mode,
             const unsigned char* key) {
  scramble(buffer, length, mode, key, false);
}

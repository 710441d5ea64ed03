// The 16-byte magnitude of SQL_NUMERIC_STRUCT and its decimal digits.
#include <bit>
#include <charconv>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "convert/basenum.h"

namespace {

using u128 = unsigned __int128;

// The largest power of ten that fits 64 bits, so a remainder by it fits std::uint64_t and has at
// most 19 digits.
constexpr std::uint64_t kTen19 = 10000000000000000000ull;

u128 loadLittleEndian(const unsigned char* bytes) {
  u128 value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, 16);
  } else {
    // The most significant byte is last in the array, so the walk starts at byte 15; bytes 01 02
    // followed by zeros give 0x0201.
    for (int i = 15; i >= 0; --i) value = (value << 8) | bytes[i];
  }
  return value;
}

void storeLittleEndian(u128 value, unsigned char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &value, 16);
  } else {
    for (int i = 0; i < 16; ++i) {
      bytes[i] = static_cast<unsigned char>(value);
      value >>= 8;
    }
  }
}

}  // namespace

// Returns the digit count without the terminator. The largest value, 2^128 - 1, has 39 digits, so
// `high` is at most 3. For example, 10^19 + 5 splits into low 5, middle 1 and high 0, and is
// written as "1" followed by the padded "0000000000000000005".
std::uint32_t BaseConvertHexHugeToNumString(const unsigned char* magnitude, char* digits) {
  u128 value = loadLittleEndian(magnitude);
  // Three 64-bit pieces of at most 19 digits: one 128-bit division each instead of one a digit.
  std::uint64_t low = static_cast<std::uint64_t>(value % kTen19);
  value /= kTen19;
  std::uint64_t middle = static_cast<std::uint64_t>(value % kTen19);
  std::uint64_t high = static_cast<std::uint64_t>(value / kTen19);
  char* p = digits;
  auto padded = [&p](std::uint64_t piece) {
    char text[20];
    char* end = std::to_chars(text, text + sizeof text, piece).ptr;
    std::size_t n = static_cast<std::size_t>(end - text);
    // Pieces below the leading one need their zeros, or the digits after them would shift. A piece
    // is below 10^19, so n is at most 19 and the subtraction cannot wrap.
    std::memset(p, '0', 19 - n);
    std::memcpy(p + 19 - n, text, n);
    p += 19;
  };
  if (high != 0) {
    p = std::to_chars(p, digits + BaseHugeDigitsSize, high).ptr;
    padded(middle);
    padded(low);
  } else if (middle != 0) {
    p = std::to_chars(p, digits + BaseHugeDigitsSize, middle).ptr;
    padded(low);
  } else {
    p = std::to_chars(p, digits + BaseHugeDigitsSize, low).ptr;
  }
  *p = '\0';
  return static_cast<std::uint32_t>(p - digits);
}

// `magnitude` is written only on success, and a count of 0 stores zero.
NxStatus BaseConvertNumStringToHexHuge(const char* digits, std::uint32_t count,
                                       unsigned char* magnitude) {
  constexpr u128 kMax = ~static_cast<u128>(0);
  constexpr u128 kMaxTenth = kMax / 10;
  constexpr unsigned kMaxLastDigit = static_cast<unsigned>(kMax % 10);
  // The first 19 digits fit 64 bits; the rest are taken in 128.
  std::uint64_t low = 0;
  std::uint32_t i = 0;
  for (; i < count && i < 19; ++i) {
    // A character below '0' wraps to a large unsigned number, so the one comparison with 9 refuses
    // both sides of the digit range.
    unsigned digit = static_cast<unsigned>(digits[i] - '0');
    if (digit > 9) {
      addOdbcError(41);
      return NxFailure;
    }
    low = low * 10 + digit;
  }
  u128 value = low;
  for (; i < count; ++i) {
    unsigned digit = static_cast<unsigned>(digits[i] - '0');
    if (digit > 9) {
      addOdbcError(41);
      return NxFailure;
    }
    // Tested before multiplying, because the product would wrap silently. 2^128 - 1 ends in 5, so
    // at exactly kMaxTenth a next digit 5 is taken and 6 is refused.
    if (value > kMaxTenth || (value == kMaxTenth && digit > kMaxLastDigit)) {
      addOdbcError(34);
      return NxFailure;
    }
    value = value * 10 + digit;
  }
  storeLittleEndian(value, magnitude);
  return NxSuccess;
}

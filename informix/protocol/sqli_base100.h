// Base-100 decimal numbers as the SQLI wire carries them (see sqli_values.h): the internal
// helpers that the DECIMAL, DATETIME and INTERVAL codecs share.
#pragma once

#include <cstdint>

#include "sqli_communication.h"

// Most digits a wire number carries here.
constexpr int SQLI_BASE100_MAX_DIGITS = 16;

struct SQLIBase100 {
  bool negative;
  int exponent;  // the weight of the first digit is 100^(exponent - 1)
  int count;     // digits without the trailing zero bytes, 0 for zero
  std::uint8_t digits[SQLI_BASE100_MAX_DIGITS];
};

// Decodes `n` bytes (n >= 1, first byte not 0): the exponent byte, then digits, trailing zero
// bytes being padding. SQLI_FAILED for a digit byte that no digit encodes or more than
// SQLI_BASE100_MAX_DIGITS digits.
SQLIStatus sqliDecodeBase100(const std::uint8_t* bytes, std::uint32_t n, SQLIBase100* out);

// Stores at `out` (room for 1 + count) the exponent byte, for an exponent from -64 to 63, and
// the `count` digits (complemented for a negative value; the caller has dropped a negative
// value's trailing zero digits); their number.
std::uint32_t sqliBase100Bytes(std::uint8_t* out, bool negative, int exponent,
                               const std::uint8_t* digits, int count);

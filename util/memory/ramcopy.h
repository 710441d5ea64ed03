// A copy of a few bytes without a call: the values the drivers copy one at a time are mostly
// short, and a call to memcpy costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstring>

// Copies the `n` bytes at `from` to `to` (the two do not overlap): up to 48 bytes in pieces of
// 16, 8, 4 or 1 bytes, the last piece ending with the bytes (overlapping the one before it),
// more by memcpy.
[[gnu::always_inline]] inline void ramCopySmall(void* to, const void* from, std::size_t n) {
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  if (n > 48) {
    std::memcpy(out, in, n);
  } else if (n >= 16) {
    std::memcpy(out, in, 16);
    if (n > 32) std::memcpy(out + 16, in + 16, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n != 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

// Counting and cutting UTF-8 text by characters: a CLOB of a UTF-8 server is measured in
// characters, while its text travels in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The characters that `n` bytes of UTF-8 text hold (continuation bytes are not counted).
inline std::uint32_t or8Utf8Characters(const std::uint8_t* text, std::size_t n) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if ((text[i] & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The longest prefix of the `n` bytes of `text`, at most `limit` bytes (at least 4, the
// longest character), that ends on a character boundary.
inline std::size_t or8Utf8Prefix(const std::uint8_t* text, std::size_t n, std::size_t limit) {
  if (n <= limit) return n;
  std::size_t end = limit;
  while (end > 0 && (text[end] & 0xC0) == 0x80) --end;
  return end;
}

// A key of an attribute list with its bits of NxValueParser's key filter, worked out once: when
// the program is built, for a key the program spells (the constructor is a constant expression),
// so that a look-up of a key that is absent costs a test of two bits.
#pragma once

#include <cstdint>
#include <string_view>  // std::char_traits

struct NxParserKey {
  // The filter bits of the `length` bytes at `text`: two, from the length and the first and last
  // bytes in upper case, for keys whose first and last bytes are below 0x80 (the same in every
  // code page, which may change between a key's arrival and a look-up); 0 for any other key,
  // which the filter cannot place.
  static constexpr std::uint64_t filterBits(const char* text, std::uint32_t length) {
    if (length == 0) return 0;
    const auto firstByte = static_cast<unsigned char>(text[0]);
    const auto lastByte = static_cast<unsigned char>(text[length - 1]);
    if (firstByte >= 0x80 || lastByte >= 0x80) return 0;
    const std::uint32_t first = firstByte >= 'a' && firstByte <= 'z' ? firstByte - 32u : firstByte;
    const std::uint32_t last = lastByte >= 'a' && lastByte <= 'z' ? lastByte - 32u : lastByte;
    return (std::uint64_t{1} << ((length * 7 + first * 3 + last) & 63)) |
           (std::uint64_t{1} << ((length * 13 + first + last * 5) & 63));
  }
  // The C library's strlen at run time, worked out when the program is built for a literal.
  static constexpr std::uint32_t lengthOf(const char* text) {
    return text != nullptr ? static_cast<std::uint32_t>(std::char_traits<char>::length(text)) : 0;
  }

  // `key` NUL-terminated, or null (the filter cannot place it: a look-up is always made).
  constexpr NxParserKey(const char* key)
      : text(key), length(lengthOf(key)), bits(filterBits(key, length)) {}

  const char* text;
  std::uint32_t length;  // of text; 0 for null
  std::uint64_t bits;
};

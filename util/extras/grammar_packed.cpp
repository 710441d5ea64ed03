/*
 * Checks, steps through and builds packed blocks. The size check has to come first for a block of
 * doubtful origin, because the stepping function takes no limit and relies on finding a NUL and
 * two number bytes. The builder measures its entries before it allocates, so the block is written
 * once at its exact size.
 */
#include "extras/grammar_packed.h"

#include <cstring>

NxStatus packedBlockSize(const void* block, std::size_t limit, std::size_t* size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::size_t at = 0;
  *size = 0;
  if (bytes == nullptr) return NxFailure;
  for (;;) {
    if (at >= limit) break;
    if (bytes[at] == 0) {
      *size = at + 1;
      return NxSuccess;
    }
    // For a text "ab" with number 5 the bytes are 61 62 00 05 00 00: the length is 2, the next
    // entry starts at 5, and the NUL there gives a size of 6.
    std::size_t textLength;
    if (limit == NxPackedUnbounded) {
      textLength = std::strlen(reinterpret_cast<const char*>(bytes + at));
    } else {
      const void* nul = std::memchr(bytes + at, 0, limit - at);
      if (nul == nullptr) break;
      textLength = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (bytes + at));
    }
    // The text, its NUL and the two number bytes.
    std::size_t next = at + textLength + 3;
    // Landing exactly on the limit passes here but fails at the top of the loop, as the final NUL
    // is missing. The second test catches wrap-around, which an unbounded limit cannot.
    if (next > limit || next < at) break;
    at = next;
  }
  *size = at < limit ? at : limit;
  return NxFailure;
}

const unsigned char* packedNextEntry(const unsigned char* at, const char** text,
                                     std::uint16_t* number) {
  if (*at == 0) return nullptr;
  *text = reinterpret_cast<const char*>(at);
  const unsigned char* after = at + std::strlen(*text) + 1;
  *number = static_cast<std::uint16_t>(after[0] | (after[1] << 8));
  return after + 2;
}

NxStatus packResourceElements(const resourceElement* elements, unsigned short count,
                              unsigned char** block, std::size_t* size) {
  *block = nullptr;
  *size = 0;
  if (count != 0 && elements == nullptr) return NxFailure;
  // Starts at 1 for the final NUL, so a count of zero still yields a valid one-byte block.
  std::size_t total = 1;
  for (unsigned short i = 0; i < count; ++i) {
    if (elements[i].text == nullptr) return NxFailure;
    std::size_t length = std::strlen(elements[i].text);
    // An empty text would end the block early.
    if (length == 0 || length > NxPackedMaxSize) return NxFailure;
    total += length + 3;
    if (total > NxPackedMaxSize) return NxFailure;
  }
  auto* out = static_cast<unsigned char*>(ramAlloc(total));
  if (out == nullptr) return NxFailure;
  unsigned char* p = out;
  for (unsigned short i = 0; i < count; ++i) {
    std::size_t length = std::strlen(elements[i].text);
    std::memcpy(p, elements[i].text, length + 1);
    p += length + 1;
    *p++ = static_cast<unsigned char>(elements[i].number & 0xFF);
    *p++ = static_cast<unsigned char>(elements[i].number >> 8);
  }
  *p = 0;
  *block = out;
  *size = total;
  return NxSuccess;
}

/*
 * Keeps a private copy of a packed keyword block and finds a word's number by walking its entries
 * in order, with the exact-match flag choosing the comparison.
 */
#include "extras/grammar_keywords.h"

#include <cstring>

#include "text/but.h"

NxKeywordList::NxKeywordList() = default;

NxKeywordList::NxKeywordList(const void* packedBlock, std::size_t size) {
  std::size_t exact = 0;
  // The measured size, not the caller's bound, decides how much is allocated and copied.
  if (packedBlockSize(packedBlock, size, &exact) != NxSuccess) {
    m_ok = 0;
    return;
  }
  m_block = static_cast<unsigned char*>(ramAlloc(exact));
  if (m_block == nullptr) {
    m_ok = 0;
    return;
  }
  std::memcpy(m_block, packedBlock, exact);
}

NxKeywordList::~NxKeywordList() { ramFree(m_block); }

NxStatus NxKeywordList::lookup(const char* text, std::uint16_t* number) const {
  if (text == nullptr || m_block == nullptr) return NxFailure;
  const char* entry = nullptr;
  std::uint16_t value = 0;
  for (const unsigned char* at = m_block; (at = packedNextEntry(at, &entry, &value)) != nullptr;) {
    // The comparisons signal a match differently: BUTSTCMP by zero, strEqualCi by nonzero.
    if (m_exactMatch ? BUTSTCMP(entry, text) == 0 : strEqualCi(entry, text) != 0) {
      *number = value;
      return NxSuccess;
    }
  }
  return NxFailure;
}

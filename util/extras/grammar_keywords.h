// The keyword list of the grammar-driven parser.
//
// An NxKeywordList gives words of the text their own token codes. It holds a private copy of a
// packed block (grammar_packed.h) whose numbers are the keywords' codes, and looks texts up in
// block order: the first matching entry wins. Matching is byte for byte while the exact-match
// flag is set, otherwise without regard to case (strEqualCi). A grammar compilation switches the
// flag: exact while the grammar's own text is read, case-insensitive afterwards, so that the
// parsed text may spell keywords in any case.
//
// Keyword codes share the code space of the lexer's fixed codes (0 to 41) and of the grammar's
// production numbers (1000 and up); a grammar compiled with this list refuses keywords numbered
// outside 42 to 999 (grammar.h).
//
// The list is only read while texts are lexed; the owner guards changes of the flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extras/grammar_packed.h"
#include "containers/nxobject.h"

class DRVUTIL_API NxKeywordList : public NxObject {
 public:
  // An empty list; the exact-match flag is set.
  NxKeywordList();
  // Copies the packed block, whose size (NxPackedUnbounded for a block the program holds) bounds
  // every read. A block that is malformed or cannot be copied leaves the list empty and not OK.
  // The exact-match flag is set until a grammar compilation sets it.
  explicit NxKeywordList(const void* packedBlock, std::size_t size = NxPackedUnbounded);
  NxKeywordList(const NxKeywordList&) = delete;
  NxKeywordList& operator=(const NxKeywordList&) = delete;
  ~NxKeywordList() override;

  // False when the block given to the constructor was malformed or could not be copied.
  bool isOK() const { return m_ok != 0; }

  // The number of the first entry whose text matches (see the exact-match flag) in *number;
  // NxFailure when none matches or the text is null.
  NxStatus lookup(const char* text, std::uint16_t* number) const;

  bool exactMatch() const { return m_exactMatch != 0; }
  void setExactMatch(bool exact) { m_exactMatch = exact ? 1 : 0; }

  // The owned copy of the block (ended by its empty text), or null for an empty list; walk it with
  // packedNextEntry.
  const unsigned char* block() const { return m_block; }

 private:
  unsigned char* m_block = nullptr;
  std::uint32_t m_exactMatch = 1;
  std::uint32_t m_ok = 1;
};
